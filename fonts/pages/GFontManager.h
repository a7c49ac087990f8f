// The font manager of the device sheet's memory dialog: the feature that switches the fonts
// of every font DIMM on or off (setting 317), and the check box of that dialog that keeps the
// application from collating (setting 451, usable only while the printer collates, 310).
#pragma once

#include "fonts/storage/FontLocations.h"
#include "model/ModelKeys.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>
#include <optional>

class GPrinterContext;

class GFontManager : public GFeatureItem {
public:
    explicit GFontManager(GUISession* session) : GFeatureItem(session, keys::kMassStorageFonts) {}

    // A value other than the current one switches the DIMM fonts first (on for 1, off for
    // anything else), then stores it.
    int SetValue(SHORT value) override;
    // The dialog the check box is on has ended: kept (OK), the switches stay; cancelled,
    // the settings go back, and so does what the switches wrote into the printer's data,
    // where nothing wrote over it since (a DIMM dialog confirmed meanwhile keeps its own).
    void DialogEnded(bool kept);
    // Capability 237 reads 1: the printer takes font DIMMs.
    virtual int AreFontDimmsOffered();
    // Capability 568, sign-extended; 0 when absent.
    virtual LONG DimmFontCapability();
    // "MassStorageFonts" of the sheet's printer reads 1.
    virtual int IsMassStorageFontsOn();
    // The sheet's printer, or null without a driver object.
    GPrinterContext* Printer();

    // Stores "MassStorageFonts" 1 and gives every DIMM location with a path state 1, every
    // one without state 0.
    static void SwitchDimmFontsOn(GPrinterContext& printer);
    // Gives every DIMM location state 2; "MassStorageFonts" stays.
    static void SwitchDimmFontsOff(GPrinterContext& printer);

private:
    // What the printer's data held before the first switch of the dialog, and after the
    // last.
    std::optional<GFontStorageFlags> before_;
    GFontStorageFlags switched_;
};

// The check box "do not collate in the application" (7062) over setting 451.
class GAppCollateCheckGroup : public GControlGroup {
public:
    GAppCollateCheckGroup(GUISession* session, const GControlEntry* table)
        : GAppCollateCheckGroup(
              std::make_unique<GFeatureItem>(session, keys::kNoApplicationCollation), table) {}
    GAppCollateCheckGroup(std::unique_ptr<GFeatureItem> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override {}

private:
    std::unique_ptr<GFeatureItem> feature_;
};
