// The orientation of the 1000 page: a radio pair (portrait, landscape) and a check box that
// turns either by a half turn (0, 90, 180, 270 degrees in setting 265). A quarter turn also
// flips the duplex binding (253) between long and short edge, so the binding stays on the
// same edge of the paper.
#pragma once

#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>

// The rotation angle of the settings.
class GNumberEditFeature : public GFeatureItem {
public:
    using GFeatureItem::GFeatureItem;
};

class GOrientationWrapper : public GControlGroup {
public:
    GOrientationWrapper(std::unique_ptr<GNumberEditFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    // Whether the media pool has the paper of the settings turned by a half turn.
    bool HalfTurnAllowed();

private:
    std::unique_ptr<GNumberEditFeature> feature_;
};
