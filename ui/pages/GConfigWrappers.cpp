/*
 * Binds configuration-page controls to printer settings: each wrapper copies a feature's current
 * value into its controls in UpdateControls and writes the user's input back through that feature
 * in OnCommand or OnMessage. Feature subclasses attach side effects to a write. The Multiloom
 * feature also chooses the work area and can set collation, and the paper override puts the
 * driver's paper back when a tray holds it. The number and decimal entries pair an edit with an
 * up-down: typed text is parsed and clamped or range-checked, and a spin click steps from the
 * stored value. The font DIMM group works through an item that decides whether DIMMs are offered
 * and runs their dialog.
 */
#include "ui/pages/GConfigWrappers.h"
#include "ui/pages/GNumberEditWrapper.h"

#include "model/ModelKeys.h"
#include "platform/registry/Profile.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPaperSizeCheck.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>

namespace {

// Any non-zero state, including BST_INDETERMINATE, counts as checked, so callers only ever see 0
// or 1.
int IsChecked(HWND dialog, DWORD id) { return IsDlgButtonChecked(dialog, int(id)) ? 1 : 0; }

void Check(HWND dialog, DWORD id, bool on) {
    CheckDlgButton(dialog, int(id), on ? BST_CHECKED : BST_UNCHECKED);
}

// The edit's text, at most the entry's length.
std::u16string EntryText(HWND dialog, DWORD id) {
    // The buffer has room for kEntryLength characters plus the terminator, so longer text is cut
    // short. Zero-filling it means a failed read yields an empty string.
    WCHAR text[GEntryText::kEntryLength + 1] = {};
    GetDlgItemTextW(dialog, int(id), text, int(GEntryText::kEntryLength + 1));
    return text;
}

} // namespace

// --- Features ---------------------------------------------------------------------------

int GMultiloomFeature::SetValue(SHORT value) {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    // The built-in default (414 or 1157) is replaced only when both stored work-area keys exist.
    // If either one is missing, the defaults are kept.
    SHORT workArea = value ? kMultiloomWorkArea : kPlainWorkArea;
    if (settings.Exists(keys::kWorkAreaWithoutMultiloom) &&
        settings.Exists(keys::kWorkAreaWithMultiloom))
        workArea =
            GetSettingValue(value ? keys::kWorkAreaWithMultiloom : keys::kWorkAreaWithoutMultiloom);
    settings.SetValue(keys::kWorkArea, workArea);
    // Collation follows the Multiloom only when that flag is exactly 1. Both the printer-collates
    // and collate settings then mirror the new value.
    if (settings.Exists(keys::kCollationFollowsMultiloom) &&
        GetSettingValue(keys::kCollationFollowsMultiloom) == 1) {
        settings.SetValue(keys::kPrinterCollates, value ? 1 : 0);
        settings.SetValue(keys::kCollate, value ? 1 : 0);
    }
    // The installed flag is written last, and only its result is returned. The results of the
    // earlier writes are discarded.
    return settings.SetValue(keys::kMultiloomInstalled, value);
}

int GMultiloomFeature::Exists() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // The feature counts as present when its own key exists or when held jobs or memory has a
    // change record, even if the key itself is absent.
    return settings.Exists(keys::kMultiloomInstalled) ||
                   settings.HasChangeRecord(keys::kHeldJobs) ||
                   settings.HasChangeRecord(keys::kMemory)
               ? 1
               : 0;
}

// Reads from the device accessor rather than the settings. The value stays 0 when there is no
// session.
SHORT GMultiloomFeature::DeviceValue(uint32_t key) {
    SHORT value = 0;
    if (Session())
        Session()->MakeDeviceAccessor().GetValue(key, value);
    return value;
}

SHORT GMultiloomFeature::OptionValue() {
    // Held jobs must be exactly 1 in the device's values; any other value makes the option read as
    // 0.
    return DeviceValue(keys::kHeldJobs) == 1 ? GetSettingValue(keys::kJobStorageOption) : 0;
}

int GMultiloomFeature::SetOptionValue(SHORT value) {
    // While the device does not report held jobs at 1, the write is dropped and 0 is returned.
    if (!Session() || DeviceValue(keys::kHeldJobs) != 1)
        return 0;
    return Session()->MakeAccessor().SetValue(keys::kJobStorageOption, value);
}

int GMultiloomFeature::AnyChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    return settings.HasChangeRecord(keys::kMultiloomInstalled) ||
                   settings.HasChangeRecord(keys::kHeldJobs) ||
                   settings.HasChangeRecord(keys::kMemory)
               ? 1
               : 0;
}

int GPaperOverrideFeature::SetValue(SHORT value) {
    GUISession* session = Session();
    if (!session)
        return 0;
    // Only switching the override off does extra work, and only when the driver's paper fits a
    // tray. The base write then runs for every value.
    if (value == 0) {
        const WORD paper = session->QueryDriverWord();
        if (GPaperSizeCheck(session).IsSizeInTray(paper)) {
            GSettingsAccessor settings = session->MakeAccessor();
            settings.SetValue(keys::kPaperSize, SHORT(paper));
            settings.SetValue(keys::kPrintOnOtherPaper, 0);
        }
    }
    return GFeatureItem::SetValue(value);
}

// --- Device update ----------------------------------------------------------------------

LRESULT GDeviceUpdateWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only a click on control 0 is handled. Anything else returns 0 so default handling continues,
    // while a click with no session still counts as handled.
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != BN_CLICKED)
        return 0;
    GUISession* session = element_->Session();
    if (!session)
        return 1;
    // The wait cursor covers only the tool run and is restored before any message box appears.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const WORD code = session->StartNetworkTool();
    SetCursor(previous);
    // A zero code shows nothing. kModelMismatchCode picks the mismatch text, and any other
    // non-zero code picks the link-failure text.
    if (code == 0)
        return 1;
    KvWString text, caption;
    UIHelpers::LoadResourceString(code == kModelMismatchCode ? kModelMismatch : kLinkFailed, text);
    UIHelpers::LoadResourceString(kCaption, caption);
    MessageBoxW(DialogWindow(), text.data(), caption.data(), MB_ICONHAND);
    return 1;
}

void GDeviceUpdateWrapper::UpdateState() {
    const SHORT state = element_->State();
    SetState(state);
    // The button's enabling is touched only in state 0, where it is enabled when the device query
    // status is at least 1.
    if (state == 0)
        EnableControl(0, element_->GetSettingValue(keys::kDeviceQueryStatus) >= 1 ? 1 : 0);
}

// --- Number entry -----------------------------------------------------------------------

// The up-down's own range runs upwards, so that its up arrow reports a positive step.
static void SetSpinRange(HWND dialog, DWORD id, long minimum, long maximum) {
    // UDM_SETRANGE takes the upper bound in the low word and the lower bound in the high word. The
    // maximum is capped at 32767 and negative minimums become 0, so a rule of -5..50000 gives
    // 0..32767.
    SendDlgItemMessageW(dialog, int(id), UDM_SETRANGE, 0,
                        MAKELPARAM(WORD(std::min(maximum, 32767L)), WORD(std::max(minimum, 0L))));
}

void GNumberEntryWrapper::OnAttach() {
    SetSpinRange(DialogWindow(), ControlIdAt(1), rule_.Minimum(), rule_.Maximum());
}

void GNumberEntryWrapper::OnCommand() {
    // Text that is not a whole number writes nothing and leaves the stored value as it was.
    // Readable text is clamped to the rule before it is written.
    const std::u16string text = EntryText(DialogWindow(), ControlIdAt(0));
    if (auto typed = GEntryText::ReadWholeNumber(text.data(), text.size()))
        feature_->SetValue(rule_.Clamp(*typed));
}

LRESULT GNumberEntryWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    int delta = 0;
    // Typed text is taken first, so the spin steps from what the user typed. The stored value is
    // clamped again before stepping by delta.
    if (message == WM_NOTIFY && SpinDeltaFrom(*this, lParam, delta)) {
        OnCommand();
        feature_->SetValue(rule_.Step(rule_.Clamp(feature_->CurrentValue()), delta));
        return 1;
    }
    LRESULT result = 0;
    // Every other message goes to the shared edit handling, and result stays 0 unless that
    // handling sets it.
    EntryEditMessage(*this, message, wParam, lParam, result);
    return result;
}

void GNumberEntryWrapper::UpdateControls(int changed) {
    // The edit is rewritten only when forced or when the feature changed, so typing is not
    // overwritten on unrelated updates. The TRUE argument shows negative values with a minus sign.
    if (!changed && !feature_->WasChanged())
        return;
    SetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), UINT(int(feature_->CurrentValue())), TRUE);
}

// --- Decimal entry ----------------------------------------------------------------------

KvWString GDecimalEntryWrapper::Separator() {
    WCHAR separator[8] = {};
    // Reads the decimal separator from the intl section of the profile into 8 characters. Forcing
    // the last one to zero keeps the string terminated even when the profile value is longer.
    GetProfileStringW(u"intl", u"sDecimal", u".", separator, 8);
    separator[7] = 0;
    return KvWString(separator[0] ? separator : u".");
}

void GDecimalEntryWrapper::Store(long value) {
    // Out-of-range values are not clamped. They are replaced by the work-area-without-Multiloom
    // setting when it exists, otherwise by kFallback, so 6000 against a maximum of 5000 stores one
    // of those instead.
    if (value < long(feature_->RangeMinimum()) || value > long(feature_->RangeMaximum())) {
        GSettingsAccessor settings = feature_->Session()->MakeAccessor();
        value = settings.Exists(keys::kWorkAreaWithoutMultiloom)
                    ? feature_->GetSettingValue(keys::kWorkAreaWithoutMultiloom)
                    : kFallback;
    }
    feature_->SetValue(SHORT(value));
}

void GDecimalEntryWrapper::OnAttach() {
    SetSpinRange(DialogWindow(), ControlIdAt(1), feature_->RangeMinimum(),
                 feature_->RangeMaximum());
}

void GDecimalEntryWrapper::OnCommand() {
    if (!feature_->Session())
        return;
    const std::u16string text = EntryText(DialogWindow(), ControlIdAt(0));
    const KvWString separator = Separator();
    // Unreadable text stores nothing. Readable text is taken as hundredths and goes through
    // Store's range check.
    if (auto value = GEntryText::ReadHundredths(text.data(), text.size(), separator.data()))
        Store(*value);
}

LRESULT GDecimalEntryWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    int delta = 0;
    if (message == WM_NOTIFY && SpinDeltaFrom(*this, lParam, delta)) {
        if (!feature_->Session())
            return 0;
        const long step = feature_->RangeStep();
        // The current value is widened through WORD, so a stored negative turns into a large
        // positive number before stepping. Because the result passes through Store, stepping past
        // either end gives the fallback rather than the bound.
        Store(long(WORD(feature_->CurrentValue())) + (delta > 0 ? step : -step));
        return 1;
    }
    LRESULT result = 0;
    EntryEditMessage(*this, message, wParam, lParam, result);
    return result;
}

void GDecimalEntryWrapper::UpdateControls(int changed) {
    GUISession* session = feature_->Session();
    if (!session)
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    // Besides forced updates and an existing key, a change record for the Multiloom also refreshes
    // the text, because installing the Multiloom rewrites the work area.
    if (!changed && !settings.Exists(feature_->Key()) &&
        !settings.HasChangeRecord(keys::kMultiloomInstalled))
        return;
    WCHAR text[32] = {};
    // The value is formatted as unsigned hundredths with the locale's separator.
    GEntryText::FormatHundredths(long(WORD(feature_->CurrentValue())), Separator().data(), text,
                                 32);
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(0)), KvWString(text));
}

// --- Check boxes and radios -------------------------------------------------------------

void GConfigCheckWrapper::UpdateControls(int changed) {
    GUISession* session = feature_->Session();
    // The box is refreshed only when forced or when its key exists, and it shows checked only for
    // a value of exactly 1.
    if (!session || (!changed && !session->MakeAccessor().Exists(feature_->Key())))
        return;
    Check(DialogWindow(), ControlIdAt(0), feature_->CurrentValue() == 1);
}

void GConfigCheckWrapper::OnCommand() {
    const int checked = IsChecked(DialogWindow(), ControlIdAt(0));
    feature_->SetValue(SHORT(checked));
    // With read-back on, a feature that stored something other than the box's state causes a
    // forced refresh, so the box shows what was actually kept.
    if (readBack_ && feature_->CurrentValue() != checked)
        UpdateControls(1);
}

GMultiloomCheckWrapper::GMultiloomCheckWrapper(std::unique_ptr<GMultiloomFeature> feature,
                                               const GControlEntry* table)
    : GConfigCheckWrapper(std::move(feature), table) {}

GMultiloomFeature& GMultiloomCheckWrapper::Multiloom() {
    // The cast holds because the only constructor accepts nothing but a GMultiloomFeature.
    return static_cast<GMultiloomFeature&>(Feature());
}

void GMultiloomCheckWrapper::UpdateControls(int changed) {
    GMultiloomFeature& feature = Multiloom();
    if (!changed && !feature.AnyChanged())
        return;
    HWND dialog = DialogWindow();
    const bool installed = feature.CurrentValue() == 1;
    Check(dialog, ControlIdAt(0), installed);
    // With no held jobs, the option box is hidden and the option cleared. It is shown and enabled
    // only when the Multiloom is installed with at least 64 memory; otherwise it is shown
    // unchecked and disabled.
    if (feature.DeviceValue(keys::kHeldJobs) == 0) {
        ShowControl(1, 0);
        feature.SetOptionValue(0);
    } else if (installed && feature.Memory() >= 64) {
        ShowControl(1, 1);
        EnableControl(1, 1);
        Check(dialog, ControlIdAt(1), feature.OptionValue() == 1);
    } else {
        // Too little memory for the option, or the feature is not installed.
        ShowControl(1, 1);
        Check(dialog, ControlIdAt(1), false);
        EnableControl(1, 0);
    }
}

// Left empty because clicks are handled in OnMessage, which has to know which of the two boxes was
// clicked.
void GMultiloomCheckWrapper::OnCommand() {}

LRESULT GMultiloomCheckWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    GMultiloomFeature& feature = Multiloom();
    HWND dialog = DialogWindow();
    const int first = IsChecked(dialog, ControlIdAt(0));
    const int second = IsChecked(dialog, ControlIdAt(1));
    // Tied means the device requires the Multiloom for job storage.
    const bool tied = feature.DeviceValue(keys::kJobStorageNeedsMultiloom) != 0;
    if (LOWORD(wParam) == ControlIdAt(0)) {
        feature.SetValue(SHORT(first));
        // Checking the Multiloom also turns the option on. Unchecking it keeps the option only
        // when not tied and the option box is checked, so tied with the option box checked gives
        // 0.
        feature.SetOptionValue(first || (!tied && second) ? 1 : 0);
    } else if (LOWORD(wParam) == ControlIdAt(1)) {
        // When tied, the option is kept only while the Multiloom value is 1. Any of these writes
        // is dropped unless the device reports held jobs.
        if (tied)
            feature.SetOptionValue(feature.CurrentValue() == 1 && second ? 1 : 0);
        else
            feature.SetOptionValue(SHORT(second));
    } else {
        return 0;
    }
    return 1;
}

void GConfigRadioWrapper::UpdateControls(int changed) {
    GUISession* session = feature_->Session();
    if (!session || (!changed && !session->MakeAccessor().Exists(feature_->Key())))
        return;
    const int first = int(ControlIdAt(0)), second = int(ControlIdAt(1));
    // CheckRadioButton needs the lower id first, so min and max make the table's order irrelevant.
    // The second radio is chosen for any non-zero value.
    CheckRadioButton(DialogWindow(), std::min(first, second), std::max(first, second),
                     feature_->CurrentValue() == 0 ? first : second);
}

void GConfigRadioWrapper::OnCommand() {
    // Writes 0 when the first radio is checked and 1 otherwise.
    feature_->SetValue(IsChecked(DialogWindow(), ControlIdAt(0)) ? 0 : 1);
}

// --- Font DIMM --------------------------------------------------------------------------

GFontDimmItem::Maker& GFontDimmItem::InstalledMaker() {
    // A function-local static that stays null until something assigns to it through the returned
    // reference.
    static Maker maker = nullptr;
    return maker;
}

GFontDimmItem::CollateGroupMaker& GFontDimmItem::InstalledCollateMaker() {
    static CollateGroupMaker maker = nullptr;
    return maker;
}

void GFontDimmWrapper::OnCommand() {
    const int checked = IsChecked(DialogWindow(), ControlIdAt(1));
    // A checked box writes 1 only while DIMMs are offered; otherwise it writes 0.
    item_->SetValue(checked && item_->Offered() ? 1 : 0);
}

// Ignores the changed flag and always redraws from the item's value.
void GFontDimmWrapper::UpdateControls(int) {
    const bool installed = item_->Value() == 1;
    Check(DialogWindow(), ControlIdAt(1), installed);
    EnableControl(2, installed ? 1 : 0);
}

void GFontDimmWrapper::UpdateState() {
    if (!item_->Offered()) {
        // When DIMMs are not offered, state 2 is set and the controls are left alone.
        SetState(2);
        return;
    }
    SetState(0);
    const bool installed = item_->Value() == 1;
    EnableControl(2, installed ? 1 : 0);
    // While no DIMM is installed, the next check of the box opens the DIMM dialog.
    if (!installed)
        firstInstallation_ = true;
}

LRESULT GFontDimmWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = DialogWindow();
    if (LOWORD(wParam) == ControlIdAt(1)) {
        const int checked = IsChecked(dialog, ControlIdAt(1));
        // The value is written before the configure button's enabling follows the box. The dialog
        // opens only on the first check after UpdateState saw no DIMM installed.
        OnCommand();
        EnableControl(2, checked);
        if (checked && firstInstallation_) {
            firstInstallation_ = false;
            item_->RunDimmDialog(dialog);
        }
        return 1;
    }
    if (LOWORD(wParam) == ControlIdAt(2)) {
        // The configure button opens the dialog at any time, without changing the
        // first-installation flag.
        item_->RunDimmDialog(dialog);
        return 1;
    }
    return 0;
}
