/*
 * Carries out the DIMM fonts feature of the memory dialog and its collate check box, and at static
 * initialization installs factories for both into GFontDimmItem. SetValue records the printer's
 * font storage flags before a dialog's first switch and again after every switch. On cancel,
 * DialogEnded writes back only the parts that still match what the switches left, so a change a
 * DIMM dialog made meanwhile survives. GFontManagerItem wraps a GFontManager so the memory
 * dialog's fonts group reaches it through the GFontDimmItem interface.
 */
#include "fonts/pages/GFontManager.h"

#include "fonts/pages/FontDimmDialogs.h"
#include "fonts/storage/FontLocations.h"
#include "model/ModelKeys.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GConfigWrappers.h"
#include "winnt40/GUIDriver.h"

namespace {

// The flag as it is now, or as it was before the switches where they left it.
std::optional<DWORD> PutBack(const std::optional<DWORD>& now, const std::optional<DWORD>& switched,
                             const std::optional<DWORD>& before) {
    // Example: before 0, switched 1, now 1 gives 0; now 2 gives 2, because something else wrote it
    // after the switch.
    return now == switched ? before : now;
}

// "DisabledMSDs" location by location, as PutBack: a state a DIMM dialog changed after the
// switch stays.
std::optional<DWORD> PutBackStates(const std::optional<DWORD>& now,
                                   const std::optional<DWORD>& switched,
                                   const std::optional<DWORD>& before) {
    // As the states read: a missing value and 0xFFFFFFFF hold no state.
    auto states = [](const std::optional<DWORD>& value) {
        return !value || *value == 0xFFFFFFFF ? DWORD(0) : *value;
    };
    DWORD merged = 0;
    // Each DIMM location has a two-bit field, 16 in all. Example: before 0x0, switched 0x0A, now
    // 0x06: field 0 still equals the switched 2 and takes before's 0, field 1 (now 1, switched 2)
    // keeps 1, so merged is 0x04.
    for (int shift = 0; shift < 32; shift += 2) {
        const DWORD mask = DWORD(3) << shift;
        const DWORD kept =
            (states(now) & mask) == (states(switched) & mask) ? states(before) : states(now);
        merged |= kept & mask;
    }
    // The optional itself is handed back when nothing changed, so a missing value or 0xFFFFFFFF
    // stays as it was instead of turning into a plain number.
    if (merged == states(before))
        return before;
    return merged == states(now) ? now : std::optional<DWORD>(merged);
}

} // namespace

int GFontManager::SetValue(SHORT value) {
    // No switch is made and before_ and switched_ are left as they are.
    if (value == CurrentValue())
        return 1;
    if (GPrinterContext* printer = Printer()) {
        // Taken once per dialog, so that several toggles still go back to the state before the
        // first one; DialogEnded clears it.
        if (!before_)
            before_ = ReadFontStorageFlags(*printer);
        if (value == 1)
            SwitchDimmFontsOn(*printer);
        else
            SwitchDimmFontsOff(*printer);
        // Lets DialogEnded tell which flags the switch wrote and nothing has changed since.
        switched_ = ReadFontStorageFlags(*printer);
    }
    // Without a printer the value is still stored, but no flags are switched.
    return GFeatureItem::SetValue(value);
}

void GFontManager::DialogEnded(bool kept) {
    // Session is checked first because Printer dereferences it unchecked.
    GPrinterContext* printer = Session() ? Printer() : nullptr;
    // On OK, or when nothing was switched in this dialog, the printer's flags are not touched.
    if (!kept && before_ && printer) {
        const GFontStorageFlags now = ReadFontStorageFlags(*printer);
        WriteFontStorageFlags(
            *printer,
            {PutBackStates(now.disabledMSDs, switched_.disabledMSDs, before_->disabledMSDs),
             PutBack(now.massStorageFonts, switched_.massStorageFonts, before_->massStorageFonts)});
    }
    // Cleared on both outcomes, so the next dialog captures afresh.
    before_.reset();
}

int GFontManager::AreFontDimmsOffered() {
    SHORT value = 0;
    // A failed read and any value other than 1 both give 0.
    return Session()->MakeCapabilityAccessor().GetValue(keys::kFontDimmsOffered, value) &&
                   value == 1
               ? 1
               : 0;
}

LONG GFontManager::DimmFontCapability() {
    SHORT value = 0;
    // A failed read leaves 0; the SHORT is sign-extended, so -1 stays -1.
    Session()->MakeCapabilityAccessor().GetValue(keys::kDimmFontCapability, value);
    return LONG(value);
}

int GFontManager::IsMassStorageFontsOn() {
    GPrinterContext* printer = Printer();
    return printer && ::IsMassStorageFontsOn(*printer) ? 1 : 0;
}

GPrinterContext* GFontManager::Printer() { return Session()->DriverObject(); }

void GFontManager::SwitchDimmFontsOn(GPrinterContext& printer) {
    SetMassStorageFontsEnabled(1, printer);
    // The loop covers kFirstDimmLocation through kLastDimmLocation inclusive.
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
        SetMassStorageDeviceState(printer, index,
                                  GetFontLocationPath(printer, index).isNull() ? kMassStorageNoFile
                                                                               : kMassStorageInUse);
}

void GFontManager::SwitchDimmFontsOff(GPrinterContext& printer) {
    // Unlike SwitchDimmFontsOn, the MassStorageFonts flag is left alone.
    for (int index = kFirstDimmLocation; index <= kLastDimmLocation; ++index)
        SetMassStorageDeviceState(printer, index, kMassStorageOff);
}

void GAppCollateCheckGroup::UpdateControls(int) {
    SHORT collates = 0;
    feature_->Session()->MakeAccessor().GetValue(keys::kPrinterCollates, collates);
    HWND box = GetDlgItem(DialogWindow(), ControlIdAt(0));
    // While the printer does not collate, the box is disabled and shown unchecked even if the
    // feature holds 1; the stored value is not changed.
    const bool usable = collates == 1;
    EnableControl(0, usable ? 1 : 0);
    SendMessageW(box, BM_SETCHECK,
                 usable && feature_->CurrentValue() == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void GAppCollateCheckGroup::OnCommand() {
    HWND box = GetDlgItem(DialogWindow(), ControlIdAt(0));
    feature_->SetValue(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
}

namespace {

// The font manager as the memory dialog's fonts group sees it.
class GFontManagerItem : public GFontDimmItem {
public:
    explicit GFontManagerItem(GUISession& session) : GFontDimmItem(&session), manager_(&session) {}
    int Offered() override { return manager_.AreFontDimmsOffered(); }
    SHORT Value() override { return manager_.CurrentValue(); }
    int SetValue(SHORT value) override { return manager_.SetValue(value); }
    INT_PTR RunDimmDialog(HWND owner) override {
        return FontDimmDialogs::RunConfigDialog(*Session(), owner);
    }
    void DialogEnded(bool kept) override { manager_.DialogEnded(kept); }

private:
    GFontManager manager_;
};

// The lambda runs during this file's static initialization; kInstalled exists only to force that
// call.
const bool kInstalled = [] {
    GFontDimmItem::InstalledMaker() = [](GUISession& session) -> std::unique_ptr<GFontDimmItem> {
        return std::make_unique<GFontManagerItem>(session);
    };
    GFontDimmItem::InstalledCollateMaker() =
        [](GUISession& session, const GControlEntry* table) -> std::unique_ptr<GControlGroup> {
        return std::make_unique<GAppCollateCheckGroup>(&session, table);
    };
    return true;
}();

} // namespace
