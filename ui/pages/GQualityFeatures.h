// The print resolution and quality controls of the finishing page and its quality options
// dialog: the resolution as one list of named modes over the settings' dots per inch, bit
// depth and enhancement, the compression choice, the page-sending choice, the quality
// options, and the factory and custom quality presets the options dialog keeps.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GDialogButtonWrapper.h"
#include "ui/pages/GOptionFeatures.h"
#include "ui/pages/GQualityPresetItem.h"

#include <memory>
#include <vector>

struct GPageBuild;

class GResolutionFeature : public GUIElement {
public:
    // The record is extended when the settings hold 910.
    explicit GResolutionFeature(GUISession* session);

    // True only when every number was read; the numbers keep what they held otherwise
    // (callers start from 600, 600, 1 and 0).
    bool ReadResolution(SHORT& x, SHORT& y, SHORT& bits, SHORT& enhancement);
    SHORT ModeOf(SHORT x, SHORT y, SHORT bits, SHORT enhancement) const;
    SHORT Mode();
    void SetMode(SHORT mode);
    // The mode of each record of the device's resolution list, in its order.
    void Modes(std::vector<SHORT>& modes);
    int Changed();
    bool Extended() const { return extended_; }

private:
    bool extended_;
};

class GResolutionWrapper : public GControlGroup {
public:
    // The combo is the first control of the table.
    GResolutionWrapper(std::unique_ptr<GResolutionFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    void Fill();

private:
    std::unique_ptr<GResolutionFeature> feature_;
    GComboBoxItem combo_;
};

class GCompressionFeature : public GFeatureItem {
public:
    explicit GCompressionFeature(GUISession* session)
        : GFeatureItem(session, keys::kCompressionChoice) {}
};

class GCompressionWrapper : public GControlGroup {
public:
    GCompressionWrapper(std::unique_ptr<GCompressionFeature> feature, const GControlEntry* table);
    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GCompressionFeature> feature_;
    GComboBoxItem combo_;
};

class GQualityChoiceFeature : public GFeatureItem {
public:
    explicit GQualityChoiceFeature(GUISession* session)
        : GFeatureItem(session, keys::kOutputMode) {}
};

// Entry 0 of the table frames the four radio buttons of entries 1 to 4.
class GQualityChoiceWrapper : public GControlGroup {
public:
    GQualityChoiceWrapper(std::unique_ptr<GQualityChoiceFeature> feature,
                          const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;

private:
    std::unique_ptr<GQualityChoiceFeature> feature_;
};

class GQualityCheckWrapper : public GOptionCheckWrapper {
public:
    using GOptionCheckWrapper::GOptionCheckWrapper;
};

class GQualityOptionFeature : public GFeatureItem {
public:
    explicit GQualityOptionFeature(GUISession* session)
        : GFeatureItem(session, keys::kWatermarkGrayscale) {}
};

class GQualityPresetFeature : public GUIElement {
public:
    explicit GQualityPresetFeature(GUISession* session);
    // 0 and 1 the factory presets, 2 the custom one.
    void CopyIn(int which);
    void CopyOut();
    // 0 or 1 when the settings equal that factory preset, else 2.
    int Preset();
    int Changed();

private:
    bool Matches(uint32_t preset);
    bool extended_;
};

// The quality options button: the dialog's settings, when they are no factory preset after
// OK, become the custom preset.
class GQualityOptionsButtonWrapper : public GDialogButtonWrapper {
public:
    GQualityOptionsButtonWrapper(std::unique_ptr<GQualityPresetFeature> feature,
                                 const GControlEntry* table, std::unique_ptr<GModalDialog> dialog);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Dialog 9000 with its groups, run by the quality options button of the finishing page.
std::unique_ptr<GModalDialog> MakeQualityOptionsDialog(GUISession& session, HWND owner);
// The finishing page's quality options button with its dialog.
void AddQualityGroups(GPageBuild& build);
