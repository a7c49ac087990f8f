// A combo box filled from a value list of the capabilities (an association list of values and
// the string ids of their texts), showing and writing one setting through its item.
#pragma once

#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/pages/GSettingValueItem.h"

#include <memory>

class GValueComboWrapper : public GControlGroup {
public:
    GValueComboWrapper(std::unique_ptr<GSettingValueItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Empties the combo box and adds one entry per value, up to the first whose text does
    // not load.
    void Fill();
    GComboBoxItem& Combo() { return combo_; }

private:
    std::unique_ptr<GSettingValueItem> feature_;
    GComboBoxItem combo_;
};
