/*
 * Builds the PostScript page's groups and runs its features and wrappers. Each feature is a
 * GPSSettingsFeature over a fixed list of 16-bit setting keys, which it creates with 0 when it is
 * made. Each wrapper attaches its combo boxes in OnAttach and fills them with resource strings
 * whose item data is the setting value. UpdateControls selects or checks by value, and user
 * actions write the value back through the feature. UpdateControls does nothing unless the caller
 * reports a change or one of the feature's keys has a change record. The job-control group lives
 * in a modal dialog, and the page's advanced button owns that dialog.
 */
#include "ui/pages/GPostScriptPage.h"

#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GModalDialog.h"
#include "winnt40/GUIDriver.h"

// --- Features -----------------------------------------------------------------------------------

GPSSettingsFeature::GPSSettingsFeature(GUISession* session, std::initializer_list<uint32_t> keys)
    : GUIElement(session), keys_(keys) {
    // Without a session the keys are still kept but nothing is created, so Write and Exists both
    // return 0 later.
    if (!session)
        return;
    // One accessor serves every key; CreateValue is given 0, the value that settings missing from
    // the defaults count as.
    GSettingsAccessor view = session->MakeAccessor();
    for (uint32_t key : keys_)
        view.CreateValue(key, 0);
}

int GPSSettingsFeature::Write(uint32_t key, SHORT value) {
    // Each write makes a fresh accessor and passes on its SetValue result.
    return Session() ? Session()->MakeAccessor().SetValue(key, value) : 0;
}

int GPSSettingsFeature::Exists() {
    if (!Session())
        return 0;
    // Stops at the first key in list order that has a change record.
    for (uint32_t key : keys_)
        if (Session()->MatchChangeRecord(key, nullptr))
            return 1;
    return 0;
}

GPSFontFeature::GPSFontFeature(GUISession* session)
    : GPSSettingsFeature(
          session, {keys::kPSTrueTypeFormat, keys::kPSSubstitution, keys::kPSFontGroupExtra}) {
    GUIDriver* driver = session ? session->DriverObject() : nullptr;
    // Read once at construction; a session without a driver object counts as not bitmap-only.
    bitmapOnly_ = driver && driver->GetBitmapFontsOnly() != 0;
}

void GPSFontFeature::SetTrueTypeFormat(SHORT value) {
    Write(keys::kPSTrueTypeFormat, value);
    // The bitmaps flag follows the format: it is 1 for kBitmap (1), and also on a bitmap-only
    // printer, so storing kType42 (0) there still writes 1.
    Write(keys::kTrueTypeAsBitmaps, value == kBitmap || bitmapOnly_ ? 1 : 0);
}

SHORT GPSFontFeature::TrueTypeFormat() const {
    // A bitmap-only printer always reports kBitmap, whatever format is stored.
    return bitmapOnly_ ? kBitmap : Value(keys::kPSTrueTypeFormat);
}

// --- Font group ---------------------------------------------------------------------------------

bool GPSFontWrapper::Type1Offered() {
    KvWString text;
    // Only the string's length decides; a missing or empty string means outline fonts are not
    // offered.
    return UIHelpers::LoadResourceString(kType1Text, text) > 0;
}

void GPSFontWrapper::OnAttach() {
    format_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    substitution_.Attach(DialogWindow(), WORD(ControlIdAt(3)));
    // Computed once and used both to force the stored format and to build the list, so the two
    // agree.
    const bool type1 = Type1Offered();
    // Only bitmaps are offered then: the stored format says so too, or the output would
    // read a format the page never showed.
    if (!type1 || feature_->BitmapOnly())
        feature_->SetTrueTypeFormat(GPSFontFeature::kBitmap);
    // Each item's data is the setting value, so SelectByData and SelectedData translate between
    // list entries and settings without depending on position.
    auto add = [](GComboBoxItem& combo, UINT id, SHORT data) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        combo.AddStringWithData(text, LPARAM(data));
    };
    format_.Clear();
    if (type1 && !feature_->BitmapOnly()) {
        add(format_, kType1Text, GPSFontFeature::kType1);
        add(format_, kType42Text, GPSFontFeature::kType42);
    }
    // Bitmap is always the last entry, and the only one on a bitmap-only printer or a library
    // without the outline text.
    add(format_, kBitmapText, GPSFontFeature::kBitmap);
    substitution_.Clear();
    // The data does not follow display order: all fonts 0, level 2 is 2, no substitution 1.
    add(substitution_, kAllFontsText, 0);
    add(substitution_, kLevel2Text, 2);
    add(substitution_, kNoSubstitutionText, 1);
}

void GPSFontWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->Exists())
        return;
    // TrueTypeFormat gives kBitmap on a bitmap-only printer, which matches the only entry there.
    format_.SelectByData(LPARAM(feature_->TrueTypeFormat()));
    substitution_.SelectByData(LPARAM(feature_->Value(keys::kPSSubstitution)));
}

void GPSFontWrapper::OnControl(WORD index) {
    if (index == 1) {
        const LRESULT data = format_.SelectedData();
        // A negative result means no selection; the format then falls back to Type 1 when its text
        // exists, otherwise to bitmap.
        if (data >= 0)
            feature_->SetTrueTypeFormat(SHORT(data));
        else
            feature_->SetTrueTypeFormat(Type1Offered() ? GPSFontFeature::kType1
                                                       : GPSFontFeature::kBitmap);
    } else if (index == 3) {
        const LRESULT data = substitution_.SelectedData();
        // With no selection, 0 (all fonts) is written.
        feature_->Write(keys::kPSSubstitution, data >= 0 ? SHORT(data) : 0);
    }
}

LRESULT GPSFontWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only selection changes of the two combos are handled here; every message, handled or not,
    // still goes on to the base class.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        if (LOWORD(wParam) == ControlIdAt(1))
            OnControl(1);
        else if (LOWORD(wParam) == ControlIdAt(3))
            OnControl(3);
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- Optimisation group -------------------------------------------------------------------------

void GPSOptimizeWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    combo_.Clear();
    SHORT data = 0;
    for (UINT id : {kFastText, kCompatibleText}) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        // Data is assigned by position: fast is 0, compatible is 1.
        combo_.AddStringWithData(text, LPARAM(data++));
    }
}

void GPSOptimizeWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->Exists())
        return;
    combo_.SelectByData(LPARAM(feature_->Value(keys::kPSOptimisation)));
    // A box is checked only when its value is exactly 1; any other value shows it unchecked.
    CheckDlgButton(DialogWindow(), int(ControlIdAt(2)),
                   feature_->Value(keys::kPSMirror) == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(DialogWindow(), int(ControlIdAt(3)),
                   feature_->Value(keys::kPSNegative) == 1 ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT GPSOptimizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const WORD id = LOWORD(wParam);
        // The combo reacts only to a selection change, but the check boxes react to any WM_COMMAND
        // they send and store their current check state.
        if (id == ControlIdAt(1) && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT data = combo_.SelectedData();
            feature_->Write(keys::kPSOptimisation, data >= 0 ? SHORT(data) : 0);
        } else if (id == ControlIdAt(2) || id == ControlIdAt(3)) {
            const bool checked = IsDlgButtonChecked(DialogWindow(), int(id)) != 0;
            feature_->Write(id == ControlIdAt(2) ? keys::kPSMirror : keys::kPSNegative,
                            checked ? 1 : 0);
        }
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- Job control --------------------------------------------------------------------------------

SHORT GPSJobControlFeature::LockState() {
    SHORT state = 0;
    // The state starts at 0 and stays 0 when there is no session.
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kPSJobControlLock, state);
    return state;
}

void GPSJobControlWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->Exists())
        return;
    // Control i shows kKeys[i], so the table must list the boxes in the key order: byte before,
    // byte after, commands, compression, error information.
    for (WORD i = 0; i < ControlCount(); ++i)
        CheckDlgButton(DialogWindow(), int(ControlIdAt(i)),
                       feature_->Value(GPSJobControlFeature::kKeys[i]) == 1 ? BST_CHECKED
                                                                            : BST_UNCHECKED);
}

void GPSJobControlWrapper::OnCommand() {
    // Every box is written on each command, not just the one that was clicked.
    for (WORD i = 0; i < ControlCount(); ++i)
        feature_->Write(GPSJobControlFeature::kKeys[i],
                        IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(i))) ? 1 : 0);
}

void GPSJobControlWrapper::UpdateState() {
    SetState(feature_->State());
    // Only the commands box depends on the lock: a lock state of exactly 1 disables it, and any
    // other value enables it.
    EnableControl(kCommandsBox, feature_->LockState() != 1 ? 1 : 0);
}

// --- The page -----------------------------------------------------------------------------------

namespace {

constexpr GControlEntry kFontTable[] = {{6528, 0}, {6514, 0}, {6529, 0}, {6515, 0}, {0, 0}};
constexpr GControlEntry kOptimizeTable[] = {{6527, 0}, {6523, 0}, {6041, 808}, {6042, 809}, {0, 0}};
// The advanced button's table has one control, the button itself.
constexpr GControlEntry kAdvancedTable[] = {{6530, 321}, {0, 0}};
constexpr GControlEntry kJobControlTable[] = {{6704, 813}, {6705, 814}, {6706, 815},
                                              {6701, 810}, {6702, 811}, {0, 0}};

} // namespace

// Groups are added in order: fonts, optimisation, then the advanced button. The button takes
// ownership of the dialog, which already holds the job-control group.
void BuildPostScriptPage(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(
        std::make_unique<GPSFontWrapper>(std::make_unique<GPSFontFeature>(session), kFontTable));
    build.page.AddGroup(std::make_unique<GPSOptimizeWrapper>(
        std::make_unique<GPSOptimizeFeature>(session), kOptimizeTable));
    // No owner window is passed to the dialog here.
    auto dialog = std::make_unique<GModalDialog>(postscriptpage::kAdvancedDialog, session, nullptr,
                                                 postscriptpage::kAdvancedDialogHelp);
    dialog->AddGroup(std::make_unique<GPSJobControlWrapper>(
        std::make_unique<GPSJobControlFeature>(session), kJobControlTable));
    build.page.AddGroup(std::make_unique<GPSAdvancedButton>(std::make_unique<GUIElement>(session),
                                                            kAdvancedTable, std::move(dialog)));
}
