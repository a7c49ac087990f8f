/*
 * Drives the quick-set combo (control 0) and its push button (control 1) through five modes that
 * say whether the settings are the default set, a stored set, unsaved, or a name being typed for
 * renaming or saving. Every wrapper of a session points at one GQuickSetWrapperState kept in the
 * feature's shared block: the first wrapper creates it, each one counts itself in its users, and
 * the last one releases it. OnAttach picks the first mode by asking the feature which set still
 * matches the settings, and UpdateControls drops a matching mode to an unsaved one once the
 * settings change. OnMessage sends button clicks to Delete, Save or Rename by mode, and combo
 * notifications to mode changes or to applying the chosen set. Each EnterMode method sets the
 * mode, the session's edited flag and the button's text together.
 */
#include "ui/pages/GQuickSetWrapper.h"

#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GGetStringDialog.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>

namespace {

KvWString Loaded(UINT id) {
    KvWString text;
    UIHelpers::LoadResourceString(id, text);
    return text;
}

// Narrow converts to the machine's multibyte form, the form the pool stores names in; Wide
// converts back.
KvCString Narrow(const KvWString& text) { return text.toMultiByteText(); }
KvWString Wide(const KvCString& text) { return KvWString(text, KvWString::multiByte); }
// A name as the pool holds it: on a machine whose code page lacks some of its characters
// they stay '?' there, and the controls show and compare the name as stored.
KvWString AsStored(const KvWString& text) { return Wide(Narrow(text)); }

// Exact comparison of code units after a length check: no case folding, so "Draft" and "draft"
// differ.
bool Equal(const KvWString& a, const KvWString& b) {
    return a.length() == b.length() && std::equal(a.data(), a.data() + a.length(), b.data());
}

// Strips only spaces and tabs from both ends; a name of nothing but blanks comes back empty, which
// callers treat as no name.
KvWString Trimmed(const KvWString& text) {
    const char16_t* begin = text.data();
    const char16_t* end = begin + text.length();
    while (begin < end && (*begin == u' ' || *begin == u'\t'))
        ++begin;
    while (end > begin && (end[-1] == u' ' || end[-1] == u'\t'))
        --end;
    return KvWString(std::u16string(begin, end).c_str());
}

// GetWindowTextW truncates, so text longer than the buffer is read cut short.
KvWString ComboText(HWND combo) {
    WCHAR text[UIHelpers::kStringLength] = {};
    GetWindowTextW(combo, text, UIHelpers::kStringLength);
    return KvWString(text);
}

} // namespace

// Without a session state_ stays null, so every method that checks state_ does nothing and Mode
// answers kDefault.
GQuickSetWrapper::GQuickSetWrapper(std::unique_ptr<GQuickSetFeature> feature,
                                   const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {
    if (!feature_->Session())
        return;
    GQuickSetBlock& block = feature_->Block();
    // The first wrapper of the session creates the shared state and later wrappers join it, so all
    // pages show the same mode and text.
    if (!block.wrapperState)
        block.wrapperState = std::make_unique<GQuickSetWrapperState>();
    state_ = block.wrapperState.get();
    ++state_->users;
}

// The last user drops the shared state; the next wrapper to create it starts again with
// firstActivation 1 and so rebuilds in OnAttach.
GQuickSetWrapper::~GQuickSetWrapper() {
    if (state_ && --state_->users <= 0)
        feature_->Block().wrapperState.reset();
}

// Callers compare the result with IDOK or IDYES to learn the user's answer.
int GQuickSetWrapper::Ask(UINT text, UINT caption, UINT flags) {
    return ShowMessage(DialogWindow(), Loaded(text).data(), Loaded(caption).data(), flags);
}

// --- Modes -------------------------------------------------------------------------------------

void GQuickSetWrapper::SetButtonText(UINT id) {
    // An empty resource string leaves the button's text as it was, but the id is still recorded,
    // so UpdateControls later reapplies it through buttonTextId.
    const KvWString text = Loaded(id);
    if (text.length() != 0)
        UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(1)), text);
    if (state_)
        state_->buttonTextId = WORD(id);
}

// The default and stored modes clear the edited flag and the two typing modes set it; the button
// of the default mode says Delete but UpdateState keeps it disabled.
void GQuickSetWrapper::EnterMode0() {
    state_->mode = kDefault;
    feature_->Session()->MakeAccessor().SetValue(keys::kQuickSetEdited, 0);
    SetButtonText(kDeleteText);
}

void GQuickSetWrapper::EnterMode1() {
    state_->mode = kStored;
    feature_->Session()->MakeAccessor().SetValue(keys::kQuickSetEdited, 0);
    SetButtonText(kDeleteText);
}

void GQuickSetWrapper::EnterMode3() {
    state_->mode = kRenaming;
    feature_->Session()->MakeAccessor().SetValue(keys::kQuickSetEdited, 1);
    SetButtonText(kRenameText);
}

void GQuickSetWrapper::EnterMode4() {
    state_->mode = kNaming;
    feature_->Session()->MakeAccessor().SetValue(keys::kQuickSetEdited, 1);
    SetButtonText(kSaveText);
}

// Unsaved settings also name the untitled set in the settings, so the stored mode's name is not
// what ShowText shows here.
void GQuickSetWrapper::EnterMode2() {
    state_->mode = kUnsaved;
    GSettingsAccessor settings = feature_->Session()->MakeAccessor();
    settings.SetValue(keys::kQuickSetEdited, 1);
    settings.SetString(keys::kQuickSetName, state_->untitledName);
    SetButtonText(kSaveText);
}

// --- Showing -----------------------------------------------------------------------------------

void GQuickSetWrapper::FillList() {
    // Names of the sets that need the multifunction finisher, compared with each pool name as
    // shown.
    KvWString finisherSets[std::size(kFinisherSets)];
    for (size_t i = 0; i < std::size(kFinisherSets); ++i)
        finisherSets[i] = Loaded(kFinisherSets[i]);
    const bool finisher = feature_->HasMultifunctionFinisher();
    combo_.Clear();
    KvCString name;
    // The index counts every pool entry, hidden ones included, so each item's data stays its
    // position in the pool.
    LPARAM index = 0;
    feature_->Restart();
    while (feature_->NextName(name)) {
        const KvWString shown = Wide(name);
        const bool finisherOnly = std::any_of(std::begin(finisherSets), std::end(finisherSets),
                                              [&](const KvWString& t) { return Equal(t, shown); });
        // A finisher-only set is listed only when the device has the multifunction finisher.
        if (finisher || !finisherOnly)
            combo_.AddStringWithData(shown, index);
        ++index;
    }
}

void GQuickSetWrapper::ShowText() {
    KvWString text;
    switch (Mode()) {
    case kDefault:
        text = state_->defaultName;
        break;
    case kStored:
        feature_->Session()->MakeAccessor().GetString(keys::kQuickSetName, text);
        break;
    case kUnsaved:
        text = state_->untitledName;
        break;
    // The renaming and naming modes show what the user typed.
    default:
        text = state_->editedText;
        break;
    }
    combo_.SetText(text);
}

void GQuickSetWrapper::ResetDefaultButton() {
    // Restores the button to a plain push button and makes OK the dialog's default, undoing what
    // CBN_EDITCHANGE sets while the user types.
    SendMessageW(ControlWindow(1), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(DialogWindow(), DM_SETDEFID, IDOK, 0);
}

void GQuickSetWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    if (!state_)
        return;
    GSettingsAccessor settings = feature_->Session()->MakeAccessor();
    // After the first activation only a change of the output-bin rule rebuilds the modes;
    // otherwise the list and text are refreshed as they are.
    if (!state_->firstActivation && !settings.HasChangeRecord(keys::kQuickSetBinRule)) {
        FillList();
        ShowText();
        return;
    }
    state_->firstActivation = 0;
    // Both names go through the pool's narrow form so they compare equal to the names read back
    // from the pool.
    state_->untitledName = AsStored(Loaded(kUntitled));
    state_->defaultName = AsStored(Loaded(kDefaultName));
    const KvCString defaultName = Narrow(state_->defaultName);
    // The device's defaults may have changed since the set was stored.
    feature_->RebuildDefault(defaultName);
    KvCString candidate = defaultName;
    SHORT edited = 0;
    settings.GetValue(keys::kQuickSetEdited, edited);
    // The selected set counts only while the settings are not marked edited and it still matches
    // them; otherwise the Default set is tried.
    if (edited == 0) {
        KvCString selected;
        if (settings.GetNarrowString(keys::kQuickSetName, selected) && feature_->Matches(selected))
            candidate = selected;
    }
    // For example, an unedited selection "Draft" that still matches enters the stored mode; when
    // even the Default set fails to match, the unsaved mode is entered.
    if (!feature_->Matches(candidate))
        EnterMode2();
    else if (Equal(Wide(candidate), state_->defaultName))
        EnterMode0();
    else
        EnterMode1();
    // Even unmatched settings name the set they were last compared with; the edited flag
    // (377) says they no longer match it.
    settings.SetNarrowString(keys::kQuickSetName, candidate);
    FillList();
    ShowText();
}

void GQuickSetWrapper::UpdateControls(int full) {
    if (!state_)
        return;
    GSettingsAccessor settings = feature_->Session()->MakeAccessor();
    // A full update or a change of the pool or of the bin rule refreshes the output bin of the
    // Default set and of the second quick set before the list is refilled.
    if (full || settings.HasChangeRecord(keys::kQuickSetPool) ||
        settings.HasChangeRecord(keys::kQuickSetBinRule)) {
        feature_->RefreshOutputBin(Narrow(state_->defaultName));
        KvCString second;
        if (settings.GetNarrowString(keys::kSecondQuickSet, second) && second.length())
            feature_->RefreshOutputBin(second);
        FillList();
    }
    const WORD mode = Mode();
    if ((mode == kDefault || mode == kStored || mode == kRenaming) && feature_->NoLongerMatches()) {
        if (mode == kRenaming)
            EnterMode4();
        else
            EnterMode2();
        // The state was set for the mode before this change (a group's update sets the state
        // first): the button the new mode offers is enabled now, not at the next update.
        UpdateState();
    }
    // Control 0 is the combo; while the user types, focus is in its child edit, hence the parent
    // check.
    HWND focus = GetFocus(), combo = ControlWindow(0);
    // The focus is in the combo's edit while the user types.
    const bool typing = (Mode() == kRenaming || Mode() == kNaming) && focus &&
                        (focus == combo || GetParent(focus) == combo);
    // While the user types, the button stays the dialog's default so Enter saves or renames
    // instead of pressing OK.
    if (full || !typing)
        ResetDefaultButton();
    if (full || feature_->SelectionChanged())
        SetButtonText(state_->buttonTextId);
    ShowText();
}

void GQuickSetWrapper::UpdateState() {
    // The button is enabled only when the watermark lock is zero and the mode is not the default
    // one, so the Default set cannot be deleted.
    SetState(0);
    SHORT lock = 0;
    feature_->Session()->MakeInterlockAccessor().GetValue(keys::kWatermarkLock, lock);
    EnableControl(1, lock == 0 && Mode() != kDefault);
}

// --- Actions -------------------------------------------------------------------------------------

bool GQuickSetWrapper::AskName(KvWString& name) {
    GGetStringDialog ask(DialogWindow(), kAskName);
    if (ask.RunDialog() != IDOK)
        return false;
    // The trimmed answer replaces the typed text and the combo's text even when it is empty; only
    // an empty answer returns false.
    name = Trimmed(ask.Text());
    state_->editedText = name;
    combo_.SetText(name);
    return name.length() != 0;
}

bool GQuickSetWrapper::Storable(const KvWString& name, KvCString& narrow) {
    bool lost = false;
    // The lost flag is set when the conversion had to replace a character.
    narrow = name.toMultiByteText(&lost);
    if (!lost)
        return true;
    // Stored with '?' in place of what the code page lacks, the name would be another's.
    Ask(kNameNotStorable, kCaption, MB_OK | MB_ICONSTOP);
    SetFocus(ControlWindow(0));
    return false;
}

void GQuickSetWrapper::Save() {
    // An empty name, or the untitled name left as it was, asks the user for one.
    KvWString name = Trimmed(state_->editedText);
    if (name.length() == 0 || Equal(name, state_->untitledName))
        if (!AskName(name))
            return;
    KvCString narrow;
    if (!Storable(name, narrow))
        return;
    // Trimming takes the Default name's leading blank: typed, it is still the Default name.
    const bool isDefault = Equal(name, Trimmed(state_->defaultName));
    // A name equal to the Default name is refused whether or not the pool holds it; another
    // existing name is replaced only after the user agrees.
    if (isDefault || feature_->Exists(narrow)) {
        if (isDefault || Equal(name, state_->defaultName)) {
            Ask(kDefaultRefused, kCaption, MB_OK | MB_ICONSTOP);
            SetFocus(ControlWindow(0));
            return;
        }
        if (Ask(kAskReplace, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            SetFocus(ControlWindow(0));
            return;
        }
    }
    // The settings name the set before it is stored; when Save answers false the name stays
    // written and the mode stays as it was.
    feature_->Session()->MakeAccessor().SetNarrowString(keys::kQuickSetName, narrow);
    if (feature_->Save(narrow, DialogWindow()))
        EnterMode1();
}

void GQuickSetWrapper::Rename() {
    // Renaming takes the combo's current text rather than the recorded typed text.
    KvWString name = Trimmed(ComboText(ControlWindow(0)));
    if (name.length() == 0 && !AskName(name))
        return;
    KvCString narrow;
    if (!Storable(name, narrow))
        return;
    KvCString selected;
    feature_->Session()->MakeAccessor().GetNarrowString(keys::kQuickSetName, selected);
    // Typing back the selected set's own name returns to the stored mode without touching the
    // pool.
    if (Equal(Wide(selected), name)) {
        EnterMode1();
        return;
    }
    if (feature_->Exists(narrow) && Ask(kAskReplace, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (feature_->Rename(selected, narrow))
        EnterMode1();
}

void GQuickSetWrapper::Delete() {
    KvCString selected;
    feature_->Session()->MakeAccessor().GetNarrowString(keys::kQuickSetName, selected);
    // After removal no stored set is selected, so the settings count as unsaved.
    if (feature_->Remove(selected))
        EnterMode2();
}

LRESULT GQuickSetWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only commands are handled; a result of 1 marks the notification as handled.
    if (message != WM_COMMAND || !state_)
        return 0;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == ControlIdAt(1)) {
        if (code != BN_CLICKED)
            return 0;
        // The default mode's button does nothing, matching its disabled state.
        switch (Mode()) {
        case kStored:
            if (Ask(kAskDelete, kWarningCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK)
                Delete();
            break;
        case kUnsaved:
        case kNaming:
            Save();
            break;
        case kRenaming:
            Rename();
            break;
        default:
            break;
        }
        ResetDefaultButton();
        return 1;
    }
    if (id != ControlIdAt(0))
        return 0;
    switch (code) {
    case CBN_SELCHANGE: {
        KvCString chosen;
        // With no readable selection the notification is still counted as handled.
        if (!combo_.SelectedText(chosen))
            return 1;
        // Choosing the second quick set refreshes its output bin before it is applied.
        if (!Equal(Wide(chosen), state_->defaultName)) {
            KvCString second;
            if (feature_->Session()->MakeAccessor().GetNarrowString(keys::kSecondQuickSet,
                                                                    second) &&
                second.length() && second.length() == chosen.length() &&
                std::equal(second.data(), second.data() + second.length(), chosen.data()))
                feature_->RefreshOutputBin(chosen);
            EnterMode1();
        } else {
            EnterMode0();
        }
        // The mode is entered first, then the chosen set's settings are written over the current
        // ones.
        feature_->Apply(chosen, DialogWindow());
        return 1;
    }
    case CBN_KILLFOCUS:
        // Leaving the combo while renaming keeps what was typed so ShowText redraws it.
        if (Mode() == kRenaming)
            state_->editedText = ComboText(ControlWindow(0));
        ResetDefaultButton();
        return 1;
    case CBN_EDITCHANGE: {
        state_->editedText = ComboText(ControlWindow(0));
        // The first keystroke turns the default or unsaved mode into naming and the stored mode
        // into renaming; the typing modes stay as they are.
        if (Mode() == kDefault || Mode() == kUnsaved)
            EnterMode4();
        else if (Mode() == kStored)
            EnterMode3();
        SHORT lock = 0;
        feature_->Session()->MakeInterlockAccessor().GetValue(keys::kWatermarkLock, lock);
        // While a name is typed and the lock is off, the button becomes the default so Enter
        // presses it.
        if ((Mode() == kRenaming || Mode() == kNaming) && lock == 0)
            SendMessageW(DialogWindow(), DM_SETDEFID, ControlIdAt(1), 0);
        return 1;
    }
    default:
        return 0;
    }
}

namespace {
// The combo's control id comes first and the button's second, the order ControlIdAt(0) and
// ControlIdAt(1) use.
constexpr GControlEntry kQuickSetTable[] = {{1011, 0}, {1012, 0}, {0, 0}};
} // namespace

// The group owns the feature it is given.
void AddQuickSetGroup(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GQuickSetWrapper>(
        std::make_unique<GQuickSetFeature>(&build.session), kQuickSetTable));
}
