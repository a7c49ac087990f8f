// The configuration page's entries and its "memory and disk" dialog: the device update
// button, the memory and work-area entries, the check boxes and radio pairs bound to one
// setting, the Multiloom and paper-override features with their side effects, and the font
// DIMM group.
#pragma once

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GEntryText.h"

#include <cstdint>
#include <memory>

class GModalDialog;

// The Multiloom (239): installing it also chooses the work area (307) and, on printers
// that tie them to it, the collation settings (310, 292).
class GMultiloomFeature : public GFeatureItem {
public:
    static constexpr SHORT kPlainWorkArea = 414;
    static constexpr SHORT kMultiloomWorkArea = 1157;

    explicit GMultiloomFeature(GUISession* session)
        : GFeatureItem(session, keys::kMultiloomInstalled) {}
    int SetValue(SHORT value) override;
    int Exists();
    // 520, which means something only while the device offers it (441 of the device's
    // defaults is 1): 0 otherwise, and writes are then dropped.
    SHORT OptionValue();
    int SetOptionValue(SHORT value);
    SHORT DeviceValue(uint32_t key);
    // 0 when absent.
    SHORT Memory() { return GetSettingValue(keys::kMemory); }
    // 1 when the feature, 441 or 925 changed in the open action.
    int AnyChanged();
};

// Switching the paper override (915) off takes the printer's default paper back when a
// tray holds it.
class GPaperOverrideFeature : public GFeatureItem {
public:
    explicit GPaperOverrideFeature(GUISession* session)
        : GFeatureItem(session, keys::kPaperOverride) {}
    int SetValue(SHORT value) override;
};

// The duplex unit (308). While the configuration is the one the printer reported (313 at 2),
// the printer's answer stands over the user's: the box shows, disabled.
class GDuplexUnitFeature : public GFeatureItem {
public:
    static constexpr SHORT kFromPrinter = 2;

    explicit GDuplexUnitFeature(GUISession* session)
        : GFeatureItem(session, keys::kDuplexAvailable) {}
    SHORT State() override {
        return GetSettingValue(keys::kDeviceQueryStatus) == kFromPrinter ? 1 : 0;
    }
};

// Table: 0 the "update now" button. The element gives the lock; 313 tells whether the
// printer can be asked at all.
class GDeviceUpdateWrapper : public GControlGroup {
public:
    static constexpr UINT kCaption = 11909;
    static constexpr UINT kModelMismatch = 11059;
    static constexpr UINT kLinkFailed = 11058;
    static constexpr WORD kModelMismatchCode = 8;

    GDeviceUpdateWrapper(std::unique_ptr<GUIElement> element, const GControlEntry* table)
        : GControlGroup(element.get(), table), element_(std::move(element)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override;

private:
    std::unique_ptr<GUIElement> element_;
};

// Table: 0 the edit, 1 its up-down.
class GNumberEntryWrapper : public GControlGroup {
public:
    GNumberEntryWrapper(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table,
                        const GNumberRule& rule)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)), rule_(rule) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    const GNumberRule& Rule() const { return rule_; }

private:
    std::unique_ptr<GFeatureItem> feature_;
    GNumberRule rule_;
};

// Table: 0 the edit, 1 its up-down. The value is in hundredths, shown with the locale's
// decimal separator.
class GDecimalEntryWrapper : public GControlGroup {
public:
    static constexpr SHORT kFallback = 414;

    GDecimalEntryWrapper(std::unique_ptr<GRangeFeatureItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

    // The locale's separator ("." when the profile has none).
    static KvWString Separator();

private:
    void Store(long value);
    std::unique_ptr<GRangeFeatureItem> feature_;
};

// Table: 0 the check box; it shows the setting at 1 and writes 1 or 0. With read-back the
// box is set again from the setting when the write was not taken as it was.
class GConfigCheckWrapper : public GControlGroup {
public:
    GConfigCheckWrapper(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table,
                        bool readBack = false)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)), readBack_(readBack) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

protected:
    GFeatureItem& Feature() { return *feature_; }

private:
    std::unique_ptr<GFeatureItem> feature_;
    bool readBack_;
};

// Table: 0 the Multiloom check box, 1 the box of its option (520).
class GMultiloomCheckWrapper : public GConfigCheckWrapper {
public:
    GMultiloomCheckWrapper(std::unique_ptr<GMultiloomFeature> feature, const GControlEntry* table);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;

private:
    GMultiloomFeature& Multiloom();
};

// Table: 0 the radio of 0, 1 the radio of any other value.
class GConfigRadioWrapper : public GControlGroup {
public:
    GConfigRadioWrapper(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }

private:
    std::unique_ptr<GFeatureItem> feature_;
};

// What the font DIMM group asks of font management, which provides the item: whether font
// DIMMs are offered, whether one is installed, and its dialog.
class GFontDimmItem : public GUIElement {
public:
    using GUIElement::GUIElement;
    virtual int Offered() = 0;
    // 1 when a font DIMM is installed.
    virtual SHORT Value() = 0;
    virtual int SetValue(SHORT value) = 0;
    // Runs the DIMM dialog modally over the owner; its result.
    virtual INT_PTR RunDimmDialog(HWND owner) = 0;
    // The dialog of the group has ended: kept, or cancelled (its settings were put back),
    // and what SetValue wrote beside the settings goes back with them.
    virtual void DialogEnded(bool kept) { (void)kept; }

    using Maker = std::unique_ptr<GFontDimmItem> (*)(GUISession& session);
    // The item's maker font management installs; until then no font DIMMs are offered.
    static Maker& InstalledMaker();
    // The memory dialog's "do not collate in the application" box, which font management
    // also makes; until it is installed the box has no group.
    using CollateGroupMaker = std::unique_ptr<GControlGroup> (*)(GUISession& session,
                                                                 const GControlEntry* table);
    static CollateGroupMaker& InstalledCollateMaker();
};

// Table: 0 the group box, 1 the "font DIMM" check box, 2 the "configure" button.
class GFontDimmWrapper : public GControlGroup {
public:
    GFontDimmWrapper(std::unique_ptr<GFontDimmItem> item, const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;

private:
    std::unique_ptr<GFontDimmItem> item_;
    // The next check of the box installs a DIMM: its configuration is asked for at once.
    bool firstInstallation_ = false;
};
