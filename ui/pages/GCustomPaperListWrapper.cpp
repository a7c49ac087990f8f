/*
 * Lists the stored custom paper sizes in a combo box and stores, renames or deletes them. The
 * wrapper's mode decides what the action button does, which button is the dialog's default and
 * what its caption says. UpdateControls refills the list and falls back to store mode once the
 * working size no longer matches what is stored. Names are held as multibyte text, and a new size
 * is added before any size it replaces is removed. MakeCustomPaperSizeDialog builds the modal
 * dialog from this list plus the units, width and height groups, each with its own feature on one
 * session.
 */
#include "ui/pages/GCustomPaperListWrapper.h"

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCustomSizeWrappers.h"
#include "ui/pages/GModalDialog.h"

#include <algorithm>

GCustomPaperListWrapper::GCustomPaperListWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GCustomPaperListWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    // Clearing filled_ makes the next UpdateControls fill the newly attached combo.
    filled_ = false;
}

void GCustomPaperListWrapper::SetMode(WORD mode) {
    mode_ = mode;
    // In delete mode control 2 becomes the default button, so Enter applies the chosen size; in
    // every other mode control 1 is the default.
    const WORD button = mode == kDelete ? WORD(ControlIdAt(2)) : WORD(ControlIdAt(1));
    SendMessageW(DialogWindow(), DM_SETDEFID, button, 0);
}

void GCustomPaperListWrapper::SetModeAndCaption(WORD mode) {
    SetMode(mode);
    KvWString caption;
    // The mode value doubles as the string resource id of the action button's caption.
    UIHelpers::LoadResourceString(mode, caption);
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(1)), caption);
}

void GCustomPaperListWrapper::ShowUntitled() {
    KvWString untitled;
    UIHelpers::LoadResourceString(kUntitled, untitled);
    // Shown as it is stored: on a machine whose code page lacks its letters, with '?'.
    const KvCString name = untitled.toMultiByteText();
    // The working name and the combo text both come from the converted text, so what is shown
    // matches what would be stored.
    feature_->SetWorkingName(name);
    combo_.SetText(KvWString(name, KvWString::multiByte));
}

void GCustomPaperListWrapper::FillList() {
    combo_.Clear();
    KvCString name;
    WORD id = 0;
    // Enumeration restarts from the first size. Each entry carries its id as item data, which
    // SelectedData and SelectByData rely on.
    feature_->Restart();
    while (feature_->NextSize(name, id))
        combo_.AddStringWithData(KvWString(name, KvWString::multiByte), LPARAM(id));
    filled_ = true;
}

void GCustomPaperListWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    // The list is refilled on the first update and whenever the stored custom sizes have a change
    // record.
    if (!filled_ || feature_->Recorded(keys::kCustomSizes))
        FillList();
    const bool matches = feature_->MatchesStored();
    // Once the working size differs from the stored one, deleting makes no sense, so the wrapper
    // offers to store it under the untitled name.
    if (!matches && mode_ == kDelete) {
        SetMode(kStore);
        ShowUntitled();
    }
    if (mode_ == kRename) {
        // The chosen size, still under its old name, must be what is stored under it.
        const GCustomMediaSize* stored = feature_->FindByName(previousName_);
        const GCustomMediaSize& working = feature_->Working();
        // Builds a size that has the old name and the working contents, with id and key taken from
        // the stored size or 0 when none exists. A missing or different stored size drops the mode
        // to store.
        const GCustomMediaSize named(stored ? stored->GetId() : 0, previousName_, working.GetUnit(),
                                     working.GetSize().x, working.GetSize().y,
                                     stored ? stored->Key() : 0);
        if (!stored || !stored->IsSameContents(&named))
            SetMode(kStore);
    }
    if (matches)
        combo_.SelectByData(LPARAM(feature_->WorkingId()));
    // The caption is rewritten on every update so it reflects any mode change made above.
    SetModeAndCaption(mode_);
}

int GCustomPaperListWrapper::Ask(WORD text, WORD caption, UINT flags) {
    KvWString message, title;
    UIHelpers::LoadResourceString(text, message);
    UIHelpers::LoadResourceString(caption, title);
    return ShowMessage(DialogWindow(), message.data(), title.data(), flags);
}

bool GCustomPaperListWrapper::TakeTypedName() {
    KvCString typed;
    bool lost = false;
    // Text that cannot be read falls back to the untitled name and counts as usable. Lost
    // characters return false, even though the name has already been set.
    if (!combo_.WindowText(typed, &lost)) {
        ShowUntitled();
        return true;
    }
    feature_->SetWorkingName(typed);
    return !lost;
}

bool GCustomPaperListWrapper::Store() {
    const GCustomMediaSize* same = feature_->FindByName(feature_->WorkingName());
    WORD replaced = 0;
    if (same) {
        // Declining to replace stores nothing and returns focus to the combo.
        if (Ask(kAskReplace, kProblemCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            SetFocus(ControlWindow(0));
            return false;
        }
        replaced = same->GetId();
    }
    // The new size goes in before the one it replaces goes out: a refused add must not
    // lose the stored size. A form of the same name takes the new size in place.
    if (!feature_->Add()) {
        Ask(kTooMany, kProblemCaption, MB_OK | MB_ICONSTOP);
        return false;
    }
    // The replaced size is removed only when its id differs from the new working id. When a
    // same-name form took the new size in place, its id is kept.
    if (replaced && replaced != feature_->WorkingId())
        feature_->RemoveStored(replaced);
    SetMode(kDelete);
    return true;
}

bool GCustomPaperListWrapper::Rename() {
    const KvCString newName = feature_->WorkingName();
    // The new name must be unused, so the Store call below never reaches its replace question.
    if (feature_->FindByName(newName)) {
        Ask(kNameTaken, kProblemCaption, MB_OK | MB_ICONSTOP);
        return false;
    }
    const GCustomMediaSize* old = feature_->FindByName(previousName_);
    // The old name is copied before Store runs, because Store changes the stored list.
    const KvCString oldName = old ? old->GetName() : KvCString();
    const bool hadOld = old != nullptr;
    if (!Store())
        return false;
    // Only once the size is stored under its new name does the old name go.
    if (hadOld)
        if (const GCustomMediaSize* stale = feature_->FindByName(oldName))
            feature_->RemoveStored(stale->GetId());
    return true;
}

bool GCustomPaperListWrapper::Delete() {
    // Nothing is removed without OK. The untitled name is shown whether or not the removal
    // succeeded.
    if (Ask(kAskDelete, kWarningCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return false;
    const BOOL removed = feature_->Remove();
    ShowUntitled();
    return removed != 0;
}

LRESULT GCustomPaperListWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND)
        return 0;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == ControlIdAt(0)) {
        switch (code) {
        case CBN_SELCHANGE: {
            const LRESULT chosen = combo_.SelectedData();
            // A negative result or 0xFFFF means no size is selected, so the selection is ignored.
            if (chosen < 0 || chosen == 0xFFFF)
                return 0;
            SetMode(kDelete);
            feature_->SetCurrent(WORD(chosen));
            return 1;
        }
        case CBN_KILLFOCUS:
            // Leaving the combo commits the typed name to the feature.
            TakeTypedName();
            return 1;
        case CBN_EDITCHANGE:
            // The first edit of a chosen size remembers its name and switches to rename mode.
            // Later edits keep that remembered name.
            if (mode_ == kDelete) {
                previousName_ = feature_->WorkingName();
                SetModeAndCaption(kRename);
            }
            return 0;
        default:
            return 0;
        }
    }
    if (id == ControlIdAt(2)) {
        // Only in delete mode does this button set the paper size to the chosen entry's id. It
        // reports the message as handled in every case.
        if (mode_ == kDelete) {
            const LRESULT chosen = combo_.SelectedData();
            if (chosen >= 0 && chosen != 0xFFFF)
                feature_->Session()->MakeAccessor().SetValue(keys::kPaperSize, SHORT(chosen));
        }
        return 1;
    }
    if (id == ControlIdAt(1) && (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
        if (!TakeTypedName()) {
            // With '?' for what the code page lacks, the name would be another's, and the
            // form of that name the spooler's.
            Ask(kNameNotStorable, kProblemCaption, MB_OK | MB_ICONSTOP);
            SetFocus(ControlWindow(0));
            return 1;
        }
        // Each operation shows its own messages, so their results are not used here.
        switch (mode_) {
        case kStore:
            Store();
            break;
        case kRename:
            Rename();
            break;
        case kDelete:
            Delete();
            break;
        default:
            break;
        }
        return 1;
    }
    return 0;
}

namespace {

constexpr WORD kDialogTemplate = 8000;
constexpr WORD kDialogHelp = 219;
// Each table ends with a zero entry, and an entry's position is the index that ControlIdAt takes.
constexpr GControlEntry kListTable[] = {{2050, 218}, {2051, 217}, {8, 0}, {0, 0}};
constexpr GControlEntry kUnitsTable[] = {{2052, 219}, {0, 0}};
constexpr GControlEntry kWidthTable[] = {
    {11411, 219}, {11412, 219}, {11430, 219}, {11432, 219}, {0, 0}};
constexpr GControlEntry kHeightTable[] = {
    {11421, 219}, {11422, 219}, {11431, 219}, {11433, 219}, {0, 0}};

} // namespace

std::unique_ptr<GModalDialog> MakeCustomPaperSizeDialog(GUISession& session, HWND owner) {
    auto dialog = std::make_unique<GModalDialog>(kDialogTemplate, &session, owner, kDialogHelp);
    // Each group gets its own feature on the same session, and the groups are added in the order
    // they are listed.
    dialog->AddGroup(std::make_unique<GCustomPaperListWrapper>(
        std::make_unique<GCustomPaperSizeFeature>(&session), kListTable));
    dialog->AddGroup(std::make_unique<GCustomUnitsWrapper>(
        std::make_unique<GCustomPaperSizeFeature>(&session), kUnitsTable));
    dialog->AddGroup(std::make_unique<GCustomWidthWrapper>(
        std::make_unique<GCustomPaperSizeFeature>(&session), kWidthTable));
    dialog->AddGroup(std::make_unique<GCustomHeightWrapper>(
        std::make_unique<GCustomPaperSizeFeature>(&session), kHeightTable));
    return dialog;
}
