// A check box that writes one of two values of its feature: the checked value when it is
// checked, else the unchecked value; it shows checked exactly when the setting holds the
// checked value.
#pragma once

#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>

class GCheckValueWrapper : public GControlGroup {
public:
    GCheckValueWrapper(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table,
                       WORD checkedValue, WORD uncheckedValue)
        : GControlGroup(feature.get(), table), checked_(checkedValue), unchecked_(uncheckedValue),
          feature_(std::move(feature)) {}

    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

    GFeatureItem& Feature() { return *feature_; }

private:
    WORD checked_;
    WORD unchecked_;
    std::unique_ptr<GFeatureItem> feature_;
};
