/*
 * Runs the job storage dialog: five mode radios, a PIN check box and edits for the job name, user
 * and PIN, backed by GJobStorageFeature, which reads and writes the settings. Edit text passes
 * through the GEntryText checks. OnCommand writes the radios, check box and edits to the settings,
 * and UpdateControls reads them back, filling empty fields with defaults through CompleteJobData.
 * GLockStateItem reads a value through the interlock accessor. GDestinationFeaturesWrapper lists
 * feature names in a combo, opens a modal dialog from a button, and shows, disables or hides that
 * button by the job storage settings and the lock state.
 */
#include "ui/pages/GJobStorage.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/registry/Account.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GModalDialog.h"

#include <memory>

namespace {

using GEntryText::kJobFieldLength;
// Room for one character more than a field holds, plus the terminator; the EN_CHANGE read needs
// both.
constexpr size_t kBuffer = kJobFieldLength + 2;

KvWString Untitled() {
    KvWString text;
    UIHelpers::LoadResourceString(GJobStorageWrapper::kUntitled, text);
    return text;
}

} // namespace

// --- Feature ----------------------------------------------------------------------------

int GJobStorageFeature::Exists() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // The feature counts as present when the job storage value exists or the stored PIN or name
    // has a change record.
    return settings.Exists(keys::kJobStorage) || settings.HasChangeRecord(keys::kStoredJobPin) ||
                   settings.HasChangeRecord(keys::kStoredJobName)
               ? 1
               : 0;
}

KvWString GJobStorageFeature::Text(uint32_t key) {
    KvWString text;
    if (Session())
        Session()->MakeAccessor().GetString(key, text);
    return text;
}

int GJobStorageFeature::SetText(uint32_t key, const KvWString& text) {
    GUISession* session = Session();
    // Bit 0 of the session's access mode blocks writing, and 0 is returned.
    if (!session || (session->AccessMode() & 1))
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    // A missing string attribute is added empty first, so SetString has one to write to.
    if (!settings.FindString(key) && settings.Composite())
        settings.Composite()->AddChild(std::make_unique<GStringAttribute>("", key));
    return settings.SetString(key, text);
}

int GJobStorageFeature::SetPinRequired(SHORT value) {
    return Session() ? Session()->MakeAccessor().SetValue(keys::kStoredJobPrivate, value) : 0;
}

SHORT GJobStorageFeature::IsMultiloom() {
    SHORT value = 0;
    if (Session())
        Session()->MakeCapabilityAccessor().GetValue(keys::kMultiloomStorage, value);
    return value;
}

// --- Dialog group -----------------------------------------------------------------------

int GJobStorageWrapper::CheckUserName(WCHAR* text, int complete) {
    WCHAR login[kJobFieldLength + 2] = {};
    const WCHAR* name = nullptr;
    // Only a completing check on an empty text is offered the login name as a default; otherwise
    // name stays null.
    if (complete == 1 && text && !text[0]) {
        // The system may hand back more than the buffer or nothing terminated: the buffer
        // gets one character more than asked for, always zero.
        DWORD size = kJobFieldLength + 1;
        if (GetUserNameW(login, &size) && login[0])
            name = login;
        login[kJobFieldLength + 1] = 0;
    }
    const KvWString untitled = Untitled();
    // kBuffer is passed as the size because every caller's array has that length.
    return GEntryText::CheckUserName(text, kBuffer, complete, untitled.data(), name);
}

int GJobStorageWrapper::CheckJobName(WCHAR* text, int complete) {
    const KvWString untitled = Untitled();
    return GEntryText::CheckJobName(text, kBuffer, complete, untitled.data());
}

int GJobStorageWrapper::CheckPin(WCHAR* text, int complete) {
    return GEntryText::CheckPin(text, kBuffer, complete);
}

void GJobStorageWrapper::CompleteJobData() {
    struct Field {
        uint32_t key;
        WORD index;
    };
    for (const Field field :
         {Field{keys::kStoredJobName, kJobEdit}, Field{keys::kStoredJobUser, kUserEdit},
          Field{keys::kStoredJobPin, kPinEdit}}) {
        // Only empty stored fields are filled: each runs a completing check on an empty buffer,
        // and the result is stored whatever the check returns.
        if (feature_->Text(field.key).length() != 0)
            continue;
        WCHAR text[kBuffer] = {};
        RunCheck(field.index, text, 1);
        feature_->SetText(field.key, KvWString(text));
    }
}

int GJobStorageWrapper::RunCheck(WORD index, WCHAR* text, int complete) {
    switch (index) {
    case kJobEdit:
        return CheckJobName(text, complete);
    case kUserEdit:
        return CheckUserName(text, complete);
    case kPinEdit:
        return CheckPin(text, complete);
    default:
        // An index without a check returns 0 and leaves the text alone.
        return 0;
    }
}

bool GJobStorageWrapper::IsChecked(WORD index) {
    return IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(index))) != 0;
}

void GJobStorageWrapper::ReadEdit(WORD index, WCHAR* text, size_t length) {
    text[0] = 0;
    // GetDlgItemTextW counts the terminator, so length + 1 reads at most length characters; the
    // extra zero caps the text even if the call fails. With length kJobFieldLength + 1, that zero
    // lands at kBuffer - 1, the last element.
    GetDlgItemTextW(DialogWindow(), int(ControlIdAt(index)), text, int(length + 1));
    text[length] = 0;
}

LRESULT GJobStorageWrapper::OnEditNotification(WORD index, WORD code) {
    HWND dialog = DialogWindow();
    const int id = int(ControlIdAt(index));
    WCHAR text[kBuffer] = {};
    switch (code) {
    case EN_KILLFOCUS:
        ReadEdit(index, text, kJobFieldLength);
        // Leaving an edit runs a completing check and shows the text when the check returns
        // nonzero, then stores every field and refreshes.
        if (RunCheck(index, text, 1))
            SetDlgItemTextW(dialog, id, text);
        OnCommand();
        UpdateControls(1);
        return 1;
    case EN_CHANGE: {
        // One character more than a field holds is read, so that it can be refused.
        ReadEdit(index, text, index == kPinEdit ? kJobFieldLength : kJobFieldLength + 1);
        // A check returning 0 leaves the edit as typed; the job name is not stored here, only when
        // focus leaves the edit.
        if (!RunCheck(index, text, 0))
            return 0;
        if (index == kUserEdit)
            feature_->SetText(keys::kStoredJobUser, KvWString(text));
        else if (index == kPinEdit)
            feature_->SetText(keys::kStoredJobPin, KvWString(text));
        DWORD start = 0, end = 0;
        // The selection is saved and restored around the text reset, so the caret does not jump.
        SendDlgItemMessageW(dialog, id, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        SetDlgItemTextW(dialog, id, text);
        SendDlgItemMessageW(dialog, id, EM_SETSEL, start, LPARAM(end));
        return 1;
    }
    case EN_SETFOCUS:
        // Entering an edit selects all of its text.
        SendDlgItemMessageW(dialog, id, EM_SETSEL, 0, GetWindowTextLengthW(GetDlgItem(dialog, id)));
        return 1;
    default:
        return 0;
    }
}

LRESULT GJobStorageWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only leaving the page (PSN_KILLACTIVE) stores the values; other notifications return 0.
        if (!header || header->code != UINT(PSN_KILLACTIVE))
            return 0;
        OnCommand();
        return 1;
    }
    if (message != WM_COMMAND)
        return 0;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    for (WORD index : {kJobEdit, kUserEdit, kPinEdit})
        if (id == ControlIdAt(index))
            return OnEditNotification(index, code);
    for (WORD index :
         {kOffRadio, kQuickCopyRadio, kProofRadio, kStoredRadio, kPrivateRadio, kPinCheck}) {
        if (id != ControlIdAt(index))
            continue;
        // A click stores and refreshes; other codes from these buttons still return 1.
        if (code == BN_CLICKED) {
            OnCommand();
            UpdateControls(1);
        }
        return 1;
    }
    return 0;
}

void GJobStorageWrapper::OnAttach() {
    // changed 1 forces the first refresh even when the feature does not exist.
    UpdateControls(1);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void GJobStorageWrapper::OnCommand() {
    SHORT mode = -1;
    const WORD radios[] = {kOffRadio, kQuickCopyRadio, kProofRadio, kStoredRadio, kPrivateRadio};
    // The mode is the position of the first checked radio, or -1 when none is checked; -1 leaves
    // the stored mode alone.
    for (SHORT m = 0; m < 5 && mode < 0; ++m)
        if (IsChecked(radios[m]))
            mode = m;
    if (mode == GJobStorageFeature::kOff || mode == GJobStorageFeature::kQuickCopy ||
        mode == GJobStorageFeature::kProofAndHold)
        feature_->SetPinRequired(0);
    // The PIN box wins when checked; when it is unchecked, the flag is cleared unless the private
    // radio is on.
    if (IsChecked(kPinCheck))
        feature_->SetPinRequired(1);
    else if (!IsChecked(kPrivateRadio))
        feature_->SetPinRequired(0);
    if (mode >= 0)
        feature_->SetValue(mode);
    struct Field {
        uint32_t key;
        WORD index;
    };
    for (const Field field :
         {Field{keys::kStoredJobUser, kUserEdit}, Field{keys::kStoredJobName, kJobEdit},
          Field{keys::kStoredJobPin, kPinEdit}}) {
        WCHAR text[kBuffer] = {};
        ReadEdit(field.index, text, kJobFieldLength);
        // Fields are checked without completing and stored even when empty; the check's result is
        // ignored.
        RunCheck(field.index, text, 0);
        feature_->SetText(field.key, KvWString(text));
    }
}

void GJobStorageWrapper::UpdateControls(int changed) {
    // Unless a change is forced, a missing feature leaves the controls as they are.
    if (!changed && !feature_->Exists())
        return;
    HWND dialog = DialogWindow();
    const SHORT mode = feature_->CurrentValue();
    const bool offered = feature_->DiskModesOffered();
    WORD radio = kOffRadio;
    bool anyRadio = true;
    switch (mode) {
    case GJobStorageFeature::kQuickCopy:
        radio = kQuickCopyRadio;
        // Quick copy and stored job show a checked radio only when disk modes are offered;
        // otherwise all five radios are cleared, as for a stored-job mode without disk modes.
        anyRadio = offered;
        break;
    case GJobStorageFeature::kProofAndHold:
        radio = kProofRadio;
        break;
    case GJobStorageFeature::kStoredJob:
        radio = kStoredRadio;
        anyRadio = offered;
        break;
    case GJobStorageFeature::kPrivate:
        radio = kPrivateRadio;
        break;
    default:
        break;
    }
    for (WORD index : {kOffRadio, kQuickCopyRadio, kProofRadio, kStoredRadio, kPrivateRadio})
        CheckDlgButton(dialog, int(ControlIdAt(index)),
                       anyRadio && index == radio ? BST_CHECKED : BST_UNCHECKED);
    const bool storedJob = mode == GJobStorageFeature::kStoredJob && offered;
    const bool pinFields =
        storedJob ? feature_->PinRequired() != 0 : mode == GJobStorageFeature::kPrivate;
    for (WORD index : {kQuickCopyRadio, kStoredRadio, kPinCheck})
        ShowControl(index, offered ? 1 : 0);

    // Descriptions are consecutive resources from a base chosen by the Multiloom capability; a
    // mode outside 0 to 4 shows the first one.
    const SHORT described = mode >= 0 && mode <= 4 ? mode : 0;
    KvWString description;
    UIHelpers::LoadResourceString(
        (feature_->IsMultiloom() ? kFirstMultiloomDescription : kFirstDescription) +
            UINT(described),
        description);
    UIHelpers::UpdateControlText(dialog, int(ControlIdAt(kDescription)), description);

    // Any mode but off fills empty job fields with defaults before their text is shown below.
    if (mode != GJobStorageFeature::kOff)
        CompleteJobData();
    for (WORD index : {kUserEdit, kJobEdit, kUserNote, kUserLabel, kJobLabel, kJobBox})
        EnableControl(index, mode != GJobStorageFeature::kOff ? 1 : 0);
    for (WORD index : {kPinLabel, kPinEdit, kPinNote})
        EnableControl(index, pinFields ? 1 : 0);
    EnableControl(kStoredRadio, offered ? 1 : 0);
    EnableControl(kPinCheck, storedJob ? 1 : 0);

    CheckDlgButton(dialog, int(ControlIdAt(kPinCheck)),
                   feature_->PinRequired() ? BST_CHECKED : BST_UNCHECKED);
    // The edit being typed in keeps its text: the job name is stored only when the person
    // is done with it, and the stored one would otherwise undo every key.
    HWND focus = GetFocus();
    const struct {
        WORD index;
        uint32_t key;
    } fields[] = {{kPinEdit, keys::kStoredJobPin},
                  {kUserEdit, keys::kStoredJobUser},
                  {kJobEdit, keys::kStoredJobName}};
    for (const auto& field : fields)
        if (ControlWindow(field.index) != focus)
            UIHelpers::UpdateControlText(dialog, int(ControlIdAt(field.index)),
                                         feature_->Text(field.key));
}

// --- Destination launcher ---------------------------------------------------------------

SHORT GLockStateItem::State() {
    SHORT value = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(key_, value);
    return value;
}

GDestinationFeaturesWrapper::GDestinationFeaturesWrapper(std::unique_ptr<GLockStateItem> lock,
                                                         const GControlEntry* table,
                                                         std::unique_ptr<GModalDialog> dialog,
                                                         WORD count)
    : GControlGroup(lock.get(), table), lock_(std::move(lock)), dialog_(std::move(dialog)),
      count_(count) {}

GDestinationFeaturesWrapper::~GDestinationFeaturesWrapper() = default;

void GDestinationFeaturesWrapper::FillList() {
    combo_.Clear();
    // Names come from consecutive resources starting at kFirstFeatureName, and each entry carries
    // its index as data.
    for (WORD i = 0; i < count_; ++i) {
        KvWString text;
        UIHelpers::LoadResourceString(kFirstFeatureName + i, text);
        combo_.AddStringWithData(text, LPARAM(i));
    }
}

void GDestinationFeaturesWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    FillList();
    combo_.SelectByData(0);
}

LRESULT GDestinationFeaturesWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(2) || HIWORD(wParam) != BN_CLICKED)
        return 0;
    // Returns 1 only when the dialog returns 1; other messages and controls return 0.
    return dialog_->RunDialog(DialogWindow(), 1) == 1 ? 1 : 0;
}

void GDestinationFeaturesWrapper::UpdateState() {
    // With the job storage option at 0, the whole group is hidden.
    if (!lock_->GetSettingValue(keys::kJobStorageOption)) {
        ShowAll(0);
        return;
    }
    // Shown first: the lock state may then hide the button alone.
    ShowAll(1);
    SetState(lock_->State());
    GSettingsAccessor settings = lock_->Session()->MakeAccessor();
    // When job control commands exist and are not 1, the button is shown disabled whatever the
    // lock state.
    if (settings.Exists(keys::kJobControlCommands) &&
        lock_->GetSettingValue(keys::kJobControlCommands) != 1)
        ApplyLockState(1);
}

void GDestinationFeaturesWrapper::SetState(SHORT state) {
    // The group as a whole gets state 0, and only the button (control 2) follows the lock state.
    GControlGroup::SetState(0);
    ApplyLockState(state);
}

void GDestinationFeaturesWrapper::ApplyLockState(SHORT state) {
    // 0 shows and enables the button, 1 shows it disabled, and 2 hides it; other values change
    // nothing.
    switch (state) {
    case 0:
        ShowControl(2, 1);
        EnableControl(2, 1);
        break;
    case 1:
        ShowControl(2, 1);
        EnableControl(2, 0);
        break;
    case 2:
        ShowControl(2, 0);
        break;
    default:
        break;
    }
}
