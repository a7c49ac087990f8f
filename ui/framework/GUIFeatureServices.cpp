#include "ui/framework/GUIFeatureServices.h"

#include "ui/framework/GInterlockRule.h"

// A single instance, made on first use and shared, so every layer fills the same fields.
GUIFeatureServices& GUIFeatureServices::Installed() {
    static GUIFeatureServices services;
    return services;
}
