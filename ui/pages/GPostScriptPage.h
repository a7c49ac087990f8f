// The PostScript page of the document sheet and its advanced dialog: how TrueType fonts are
// sent and which fonts may be substituted, the font-handling optimisation, mirror and
// negative image, and the job-control switches. The page shows only when the printer's
// output driver writes PostScript.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GDialogButtonWrapper.h"

#include <initializer_list>
#include <memory>
#include <vector>

struct GPageBuild;

// A feature over a few 16-bit settings of the PostScript output. Settings the printer's
// defaults lack count as 0 and are added as 0 when the feature is made, so that every later
// write is recorded and a cancelled dialog puts it back.
class GPSSettingsFeature : public GUIElement {
public:
    GPSSettingsFeature(GUISession* session, std::initializer_list<uint32_t> keys);
    SHORT Value(uint32_t key) const { return GetSettingValue(key); }
    int Write(uint32_t key, SHORT value);
    // 1 when any of its settings changed in the open action.
    int Exists();

private:
    std::vector<uint32_t> keys_;
};

class GPSFontFeature : public GPSSettingsFeature {
public:
    static constexpr SHORT kType42 = 0;
    static constexpr SHORT kBitmap = 1;
    static constexpr SHORT kType1 = 2;
    // Reads the printer's bitmap-only flag once.
    explicit GPSFontFeature(GUISession* session);
    void SetTrueTypeFormat(SHORT value);
    SHORT TrueTypeFormat() const;
    bool BitmapOnly() const { return bitmapOnly_; }

private:
    bool bitmapOnly_ = false;
};

// Controls: 0 label, 1 format combo, 2 label, 3 substitution combo.
class GPSFontWrapper : public GControlGroup {
public:
    static constexpr UINT kType42Text = 13501;
    static constexpr UINT kBitmapText = 13502;
    static constexpr UINT kType1Text = 13503;
    static constexpr UINT kAllFontsText = 13504;
    static constexpr UINT kNoSubstitutionText = 13505;
    static constexpr UINT kLevel2Text = 13506;
    GPSFontWrapper(std::unique_ptr<GPSFontFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    GPSFontFeature& Feature() { return *feature_; }

protected:
    // Whether the resource library has the outline-font text: a library without it offers
    // only bitmaps.
    virtual bool Type1Offered();

private:
    void OnControl(WORD index);
    std::unique_ptr<GPSFontFeature> feature_;
    GComboBoxItem format_;
    GComboBoxItem substitution_;
};

class GPSOptimizeFeature : public GPSSettingsFeature {
public:
    explicit GPSOptimizeFeature(GUISession* session)
        : GPSSettingsFeature(session, {keys::kPSOptimisation, keys::kPSMirror, keys::kPSNegative}) {
    }
};

// Controls: 0 label, 1 optimisation combo, 2 mirror check box, 3 negative check box.
class GPSOptimizeWrapper : public GControlGroup {
public:
    static constexpr UINT kFastText = 13508;
    static constexpr UINT kCompatibleText = 13509;
    GPSOptimizeWrapper(std::unique_ptr<GPSOptimizeFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GPSOptimizeFeature> feature_;
    GComboBoxItem combo_;
};

class GPSJobControlFeature : public GPSSettingsFeature {
public:
    static constexpr uint32_t kKeys[] = {keys::kPSByteBefore, keys::kPSByteAfter,
                                         keys::kJobControlCommands, keys::kPSBitmapCompression,
                                         keys::kPSErrorInformation};
    explicit GPSJobControlFeature(GUISession* session)
        : GPSSettingsFeature(session,
                             {keys::kPSByteBefore, keys::kPSByteAfter, keys::kJobControlCommands,
                              keys::kPSBitmapCompression, keys::kPSErrorInformation}) {}
    // The lock state of the job-control commands.
    SHORT LockState();
};

// Five check boxes, one per setting: Ctrl-D before and after the job, job-control commands,
// bitmap compression, error information.
class GPSJobControlWrapper : public GControlGroup {
public:
    static constexpr WORD kCommandsBox = 2;
    GPSJobControlWrapper(std::unique_ptr<GPSJobControlFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;

private:
    std::unique_ptr<GPSJobControlFeature> feature_;
};

// The button that opens the advanced dialog; its state follows its element.
class GPSAdvancedButton : public GDialogButtonWrapper {
public:
    using GDialogButtonWrapper::GDialogButtonWrapper;
};

namespace postscriptpage {
inline constexpr WORD kPageTemplate = 6500;
inline constexpr WORD kPageHelp = 800;
inline constexpr WORD kAdvancedDialog = 6700;
inline constexpr WORD kAdvancedDialogHelp = 332;
} // namespace postscriptpage

// Adds the groups of page 6500.
void BuildPostScriptPage(GPageBuild& build);
