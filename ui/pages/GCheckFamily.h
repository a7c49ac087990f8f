// Check boxes bound to one setting, the hint button beside a locked feature with the pair of
// interlock values it reads, the finishing page's radio pair and its note, and the
// installed-configuration combo of the configuration page.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GOptionFeatures.h"
#include "ui/pages/GQualityPresetItem.h"

#include <cstdint>
#include <memory>

// TrueType fonts printed as bitmaps (293); locked by rule 77.
class GKey293Feature : public GFeatureItem {
public:
    explicit GKey293Feature(GUISession* session)
        : GFeatureItem(session, keys::kTrueTypeAsBitmaps) {}
    SHORT State() override;
};

class GKey277Feature : public GFeatureItem {
public:
    explicit GKey277Feature(GUISession* session) : GFeatureItem(session, keys::kRasterOption) {}
};

// Collation in the printer (310), which needs the Multiloom and 64 MB; its copy 292 follows.
class GKey310Feature : public GFeatureItem {
public:
    static constexpr SHORT kMemoryNeeded = 64;
    explicit GKey310Feature(GUISession* session) : GFeatureItem(session, keys::kPrinterCollates) {}
    int SetValue(SHORT value) override;
    SHORT State() override;
};

class GKey293CheckWrapper : public GOptionCheckWrapper {
public:
    GKey293CheckWrapper(std::unique_ptr<GKey293Feature> feature, const GControlEntry* table)
        : GOptionCheckWrapper(std::move(feature), table) {}
};

class GKey277CheckWrapper : public GOptionCheckWrapper {
public:
    GKey277CheckWrapper(std::unique_ptr<GKey277Feature> feature, const GControlEntry* table)
        : GOptionCheckWrapper(std::move(feature), table) {}
};

// A disabled collation box is cleared, and so is the setting: collation the printer cannot
// do must not reach the job.
class GKey310CheckWrapper : public GOptionCheckWrapper {
public:
    GKey310CheckWrapper(std::unique_ptr<GKey310Feature> feature, const GControlEntry* table)
        : GOptionCheckWrapper(std::move(feature), table) {}
    void UpdateState() override;
};

// The lock state and reason of one lockable feature, read for its hint button: shown while
// the feature is locked for a reason worth telling, or free with an information text.
class GFixedPairItem : public GUIElement {
public:
    // The reason that needs no hint: the feature's own switch is what turns it off.
    static constexpr SHORT kSilentReason = 11902;
    static constexpr SHORT kFirstInformation = 5300;
    static constexpr SHORT kLastInformation = 5399;

    GFixedPairItem(GUISession* session, uint32_t stateKey, uint32_t reasonKey)
        : GUIElement(session), stateKey_(stateKey), reasonKey_(reasonKey) {}
    // The pair of feature n.
    static std::unique_ptr<GFixedPairItem> ForFeature(GUISession* session, uint32_t feature);
    SHORT State() override;
    SHORT Reason();
    uint32_t StateKey() const { return stateKey_; }
    uint32_t ReasonKey() const { return reasonKey_; }

private:
    uint32_t stateKey_;
    uint32_t reasonKey_;
};

// Table: 0 the owner-drawn hint button.
class GHintWrapper : public GControlGroup {
public:
    static constexpr UINT kPicture = 11280;
    static constexpr UINT kPictureSelected = 11281;
    static constexpr UINT kSmallPicture = 11282;
    static constexpr UINT kSmallPictureSelected = 11283;
    static constexpr WORD kHandCursor = 11270;
    static constexpr UINT kCaption = 11901;
    static constexpr UINT kMessageFlags = 0x40;

    GHintWrapper(std::unique_ptr<GFixedPairItem> item, const GControlEntry* table, WORD style = 0);
    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override { SetState(item_->State()); }

private:
    std::unique_ptr<GFixedPairItem> item_;
    WORD style_;
    HCURSOR hand_ = nullptr;
};

// Table: 0 the static note under the quality radios.
class GDefaultSettingNoteWrapper : public GControlGroup {
public:
    static constexpr UINT kCustomNote = 11908;
    static constexpr UINT kDefaultNote = 11903;
    GDefaultSettingNoteWrapper(std::unique_ptr<GQualityPresetItem> item, const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(0); }

private:
    std::unique_ptr<GQualityPresetItem> item_;
};

// Table: 0 "По умолчанию", 1 "Нестандартное".
class GFinishingRadioWrapper : public GControlGroup {
public:
    GFinishingRadioWrapper(std::unique_ptr<GQualityPresetItem> item, const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(item_->State()); }

private:
    std::unique_ptr<GQualityPresetItem> item_;
};

// The installed configuration (927): choosing one takes over the settings of its entry of
// the capabilities' list (369) and hands them to the driver.
class GKey927Feature : public GFeatureItem {
public:
    static constexpr uint32_t kCopiedKeys[] = {
        keys::kMemory,          keys::kWorkAreaWithoutMultiloom, keys::kWorkAreaWithMultiloom,
        keys::kWorkArea,        keys::kMultiloomInstalled,       keys::kDuplexAvailable,
        keys::kPrinterCollates, keys::kJobStorageOption};
    // The combo's codes of the first four entries (later ones share the last).
    static constexpr SHORT kFirstCode = 8000;
    static constexpr SHORT kLastCode = 8003;

    explicit GKey927Feature(GUISession* session)
        : GFeatureItem(session, keys::kInstalledConfiguration) {}
    int SetValue(SHORT id) override;
    int WasChanged() override;
};

// Table: 0 the combo.
class GKey927ComboWrapper : public GControlGroup {
public:
    static constexpr SHORT kNoSelection = 7;

    GKey927ComboWrapper(std::unique_ptr<GKey927Feature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GKey927Feature> feature_;
    GComboBoxItem combo_;
};
