// A group that keeps the controls of a template hidden on printers without the feature.
#pragma once

#include "ui/framework/GControlGroup.h"

#include <memory>

class GHiddenGroup : public GControlGroup {
public:
    GHiddenGroup(std::unique_ptr<GUIElement> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override { SetState(2); }

private:
    std::unique_ptr<GUIElement> feature_;
};
