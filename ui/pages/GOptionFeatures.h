// Option check boxes of the finishing and output pages and the rules that switch three of
// them off when the chosen paper or device does not allow them.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GFeatureLocks.h"

#include <memory>

// One three-way choice kept in two settings: off, on, and on with its companion.
class GPairedOptionFeature : public GUIElement {
public:
    explicit GPairedOptionFeature(GUISession* session) : GUIElement(session) {}
    int SetValue(SHORT value);
    SHORT Value();
    int Changed();
};

// A feature item whose writes mark the session changed, so the page settles and refreshes.
class GNotifyingFeature : public GFeatureItem {
public:
    using GFeatureItem::GFeatureItem;
    int SetValue(SHORT value) override;
};

class GKey900Feature : public GNotifyingFeature {
public:
    explicit GKey900Feature(GUISession* session) : GNotifyingFeature(session, keys::kGloss) {}
};

// Usable only while setting 579 is set.
class GKey703Feature : public GNotifyingFeature {
public:
    explicit GKey703Feature(GUISession* session) : GNotifyingFeature(session, keys::kCleaning) {}
    SHORT State() override;
};

// A check box over a feature item: checked while the value is 1; a click writes 1 or 0. Its
// lock state is the item's.
class GOptionCheckWrapper : public GControlGroup {
public:
    GOptionCheckWrapper(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    GFeatureItem& Feature() { return *feature_; }

private:
    std::unique_ptr<GFeatureItem> feature_;
};

class GKey900CheckWrapper : public GOptionCheckWrapper {
public:
    GKey900CheckWrapper(std::unique_ptr<GKey900Feature> feature, const GControlEntry* table)
        : GOptionCheckWrapper(std::move(feature), table) {}
};

class GKey703CheckWrapper : public GOptionCheckWrapper {
public:
    GKey703CheckWrapper(std::unique_ptr<GKey703Feature> feature, const GControlEntry* table)
        : GOptionCheckWrapper(std::move(feature), table) {}
};

// Option 245: not on heavy paper, not into the second bin, not while 579 blocks it.
class GFeatureLock32 : public GFeatureLockRule {
public:
    explicit GFeatureLock32(GUISession* session);
    void Evaluate() override;
    // The texts the rule gives the user; each leaves the option off.
    void ShowHeavyPaperMessage();
    void ShowBlockedMessage();
    void ShowBinMessage();

private:
    bool blocking_;
};

// Option 703: not while 579 blocks it.
class GFeatureLock35 : public GFeatureLockRule {
public:
    explicit GFeatureLock35(GUISession* session);
    void Evaluate() override;

private:
    bool blocking_;
};

// Option 702 needs setting 239: when the user asks for it without, the reason is shown and
// the option switched off.
class GFeatureLock38 : public GFeatureLockRule {
public:
    explicit GFeatureLock38(GUISession* session) : GFeatureLockRule(session, 38) {}
    void Evaluate() override;
    void ShowMessage5113();
};
