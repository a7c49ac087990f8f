/*
 * Keeps one process-wide server pointer; a dying server clears it only while it is still the
 * recorded instance.
 */
#include "winnt40/services/GDriverServerControl.h"

namespace {
GDriverServerControl* gInstance = nullptr;
}

GDriverServerControl* GDriverServerControl::Instance() { return gInstance; }

GDriverServerControl::~GDriverServerControl() {
    if (gInstance == this)
        gInstance = nullptr;
}

void GDriverServerControl::SetInstance(GDriverServerControl* server) { gInstance = server; }
