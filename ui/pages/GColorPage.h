// The colour page of the document sheet: the automatic colour adjustment (Tintara) tied to
// the media types of the first and the other pages, the manual adjustment dialog with its
// object tabs, grayscale printing, and the calibration and emulation controls of printers
// that offer them.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GTabStrip.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GOptionFeatures.h"

#include <memory>

struct GPageBuild;
class GTintaraAttribute;

// The colour treatment (setting 304) and the Tintara bytes (setting 295) that go with it:
// 6 is manual, 7 to 10 automatic with the preset that the media types call for.
class GColorTreatmentItem : public GUIElement {
public:
    static constexpr SHORT kManual = 6;
    static constexpr SHORT kNoTransparency = 7;
    static constexpr SHORT kBothTransparency = 8;
    static constexpr SHORT kFirstTransparency = 9;
    static constexpr SHORT kSecondTransparency = 10;

    explicit GColorTreatmentItem(GUISession* session) : GUIElement(session) {}
    // 7 to 10 choose the automatic treatment the media types call for (whichever of them is
    // asked) and copy its preset into the Tintara bytes; anything else is manual.
    void SetTreatment(SHORT value);
    // Manual whenever the Tintara bytes left the preset of the media types; the stored
    // treatment is brought to agree either way.
    SHORT GetTreatment();
    int HasChanged();
    static bool IsAutomatic(SHORT treatment) {
        return treatment >= kNoTransparency && treatment <= kSecondTransparency;
    }

private:
    SHORT AutomaticTreatment();
    GTintaraAttribute* SettingsTintara();
    GTintaraAttribute* Preset(uint32_t key);
};

// The automatic and manual radio buttons with the picture beside them.
class GTintaraModeWrapper : public GControlGroup {
public:
    static constexpr UINT kPicture = 14113;
    static constexpr UINT kPictureMask = 14114;
    GTintaraModeWrapper(std::unique_ptr<GColorTreatmentItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(0); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GColorTreatmentItem> feature_;
};

// The note that names the mode in force.
class GTintaraModeTextWrapper : public GControlGroup {
public:
    static constexpr UINT kAutomaticText = 11360;
    static constexpr UINT kManualText = 11361;
    GTintaraModeTextWrapper(std::unique_ptr<GColorTreatmentItem> feature,
                            const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(0); }

private:
    std::unique_ptr<GColorTreatmentItem> feature_;
};

// The object tab shown in the manual dialog (0 text, 1 graphics, 2 photos), kept with the
// page state so that the dialog opens again where it was left.
class GTintaraTabItem : public GUIElement {
public:
    explicit GTintaraTabItem(GUISession* session);
    SHORT CurrentValue();
    int SetValue(SHORT value);
    int WasChanged();
};

// The owner-drawn tab strip of the manual dialog. The control is subclassed so that it keeps
// the arrow keys and moves among the tabs with them.
class GTintaraTabsWrapper : public GControlGroup {
public:
    static constexpr UINT kTabTexts[] = {13551, 13552, 13553};
    static constexpr int kTabTextLength = 20;
    GTintaraTabsWrapper(std::unique_ptr<GTintaraTabItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    // Puts the control's own procedure back before the wrapper leaves the map.
    ~GTintaraTabsWrapper() override;
    void OnAttach() override;
    void Update(int changed) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    GTabStrip& Tabs() { return tabs_; }
    // Whether the tab control has the focus (the strip then draws its focus mark).
    int Focused() const { return focused_; }

    __attribute__((visibility("default"))) static LRESULT CALLBACK ClrTabProc(HWND window,
                                                                              UINT message,
                                                                              WPARAM wParam,
                                                                              LPARAM lParam);
    // The number of tab controls subclassed now (for tests and diagnostics).
    static size_t SubclassedCount();

private:
    void Unsubclass();
    std::unique_ptr<GTintaraTabItem> feature_;
    GTabStrip tabs_;
    HWND control_ = nullptr;
    int focused_ = 0;
    bool keyMove_ = false;
};

// Grayscale printing: setting 296, 1 when checked.
class GKey296Feature : public GFeatureItem {
public:
    explicit GKey296Feature(GUISession* session) : GFeatureItem(session, keys::kColourMode) {}
};

class GGrayscaleCheckWrapper : public GControlGroup {
public:
    GGrayscaleCheckWrapper(std::unique_ptr<GKey296Feature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GKey296Feature> feature_;
};

// The colour-management choice: three entries whose index is the element's value (none, on
// the computer, on the printer).
class GIcmModeComboWrapper : public GControlGroup {
public:
    static constexpr UINT kTexts[] = {13556, 13557, 13558};
    GIcmModeComboWrapper(std::unique_ptr<GPairedOptionFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GPairedOptionFeature> feature_;
    GComboBoxItem combo_;
};

namespace colorpage {
inline constexpr WORD kPageTemplate = 14000;
inline constexpr WORD kPageHelp = 900;
inline constexpr WORD kManualDialog = 14501;
inline constexpr WORD kManualDialogHelp = 1212;
// Whether the configuration offers calibration and emulation: the feature's attribute holds
// a value other than 0.
bool HasColourSetup(GUISession& session);
} // namespace colorpage

// Adds the groups of page 14000.
void BuildColorPage(GPageBuild& build);
