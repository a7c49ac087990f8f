/*
 * Binds the watermark dialog's control groups and the effects page's watermark controls to
 * watermark features. Each group owns its own GWatermarkFeature made on the same session, so all
 * of them read and write one shared watermark state. Windows messages reach each group's
 * OnMessage, which turns control input into feature calls (select, text, name, mode, angle, size,
 * font); UpdateControls then redraws the controls from the feature and refills lists only when the
 * caller or the feature reports a change. The list group runs a mode machine (none, stored, new,
 * edited new, edited) that decides which entry stands in the list and when the current watermark
 * joins it. The factory functions at the end assemble the dialog's four groups, the page's two
 * groups and the edit button's steps.
 */
#include "ui/pages/GWatermarkWrappers.h"

#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GDocumentOptions.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GSamplePage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Widens a narrow text through the multi-byte code page, as every stored name and text is narrow.
KvWString Wide(const KvCString& text) { return KvWString(text, KvWString::multiByte); }

// Returns the string resource with the given id as a wide text, for entries, captions and
// messages.
KvWString Loaded(UINT id) {
    KvWString text;
    UIHelpers::LoadResourceString(id, text);
    return text;
}

// Collects one name per child of the list, in the children's order, pushing an empty name for a
// child that is null or has no string name attribute, so a name's index always equals its child's
// position; a null list gives no names.
std::vector<KvCString> Names(MPersistentObject* list) {
    std::vector<KvCString> names;
    std::unique_ptr<MChildIterator> each(list ? list->NewChildIterator() : nullptr);
    while (each && each->Advance()) {
        MPersistentObject* watermark = each->Current();
        auto* name = MClassCast<GStringAttribute>(
            watermark ? watermark->FindByKey(keys::kWatermarkEntryName) : nullptr);
        names.push_back(name ? name->GetValue() : KvCString());
    }
    return names;
}

// Lengths are compared first, so texts of different lengths never match and two empty texts do.
bool Equal(const KvWString& a, const KvWString& b) {
    return a.length() == b.length() && std::equal(a.data(), a.data() + a.length(), b.data());
}

// Shows a message box with resource text and caption and returns the button the framework reports,
// which callers compare with IDOK.
int Ask(HWND window, UINT text, UINT caption, UINT flags) {
    return GControlGroup::ShowMessage(window, Loaded(text).data(), Loaded(caption).data(), flags);
}

// The combo's own window (the item keeps the dialog and the control's id).
HWND ComboWindow(const GComboBoxItem& combo) { return GetDlgItem(combo.Window(), combo.Id()); }

// The item's text; empty when it cannot be read.
KvWString ItemText(const GComboBoxItem& combo, LRESULT index) {
    HWND window = ComboWindow(combo);
    // CB_GETLBTEXTLEN answers CB_ERR (-1) for an index outside the list, and a length above
    // kStringLength would overflow the buffer below; either case gives an empty text.
    const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length < 0 || length > UIHelpers::kStringLength)
        return KvWString();
    // One character more than the longest accepted text leaves room for the terminating zero.
    WCHAR text[UIHelpers::kStringLength + 1] = {};
    SendMessageW(window, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
    return KvWString(text);
}

// The index of the combo's item with exactly the text, or -1.
int FindComboText(GComboBoxItem& combo, const KvWString& text) {
    // A linear scan where the first match wins, so duplicate texts resolve to the lowest index.
    const LRESULT count = combo.Count();
    for (LRESULT i = 0; i < count; ++i)
        if (Equal(ItemText(combo, i), text))
            return int(i);
    return -1;
}

// What an edit of the text replaced, as a range of the text before it: the edit left the
// caret after what it put in, and the rest of the text behind it stands as it stood. A text
// replaced whole, where the caret says nothing, is compared from both ends.
std::pair<size_t, size_t> RefusedEditRange(const KvWString& before, const KvWString& after,
                                           size_t caret) {
    const std::u16string_view was(before.data(), before.length());
    const std::u16string_view now(after.data(), after.length());
    // The characters after the caret in the new text are taken as the untouched tail. With before
    // "abc" and the b selected and replaced by X, after is "aXc" with the caret at 2, so the tail
    // is one character, "c", found at the end of both.
    size_t tail = now.size() - std::min(caret, now.size());
    // A tail longer than the old text, or one the old text does not end with, means the caret
    // tells nothing; the common suffix is then counted character by character instead.
    if (tail > was.size() || was.substr(was.size() - tail) != now.substr(now.size() - tail)) {
        tail = 0;
        while (tail < was.size() && tail < now.size() &&
               was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
    }
    // The head is the common prefix, kept from overlapping the tail. In the example, a matches and
    // b against X stops it at 1, giving {1, 2}, the b that was replaced. Inserting X into "abc" to
    // give "abXc" with the caret at 3 yields tail 1, head 2 and the bare caret {2, 2}.
    size_t head = 0;
    while (head + tail < was.size() && head + tail < now.size() && was[head] == now[head])
        ++head;
    // Start and end offsets into the text before the edit, ready for EM_SETSEL on the restored
    // text.
    return {head, was.size() - tail};
}

} // namespace

// --- The list --------------------------------------------------------------------------------

GWatermarkListWrapper::GWatermarkListWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                             const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

// Loading the current watermark here gives the first UpdateControls a filled feature to show.
void GWatermarkListWrapper::OnAttach() {
    list_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    feature_->LoadCurrentWatermark();
}

// An unnamed entry shows as the resource's none text; every other name is widened unchanged.
KvWString GWatermarkListWrapper::Shown(const KvCString& name) {
    return name.length() == 0 ? Loaded(GWatermarkFeature::kNoneText) : Wide(name);
}

// Rebuilds the list from the stored watermarks, then adjusts it for the watermark being made or
// edited.
void GWatermarkListWrapper::FillList() {
    list_.Clear();
    const std::vector<KvCString> names = Names(feature_->List());
    // The loop index becomes the item data; because Names keeps one entry per child, the data
    // equals the stored position.
    for (size_t i = 0; i < names.size(); ++i)
        list_.AddStringWithData(Shown(names[i]), LPARAM(i));
    const WORD mode = feature_->SelectionMode();
    // The watermark being edited shows under its new name in place of the stored one.
    if (mode == GWatermarkFeature::kEdited)
        list_.DeleteByText(Wide(feature_->SelectedName()));
    // A new or edited watermark with a name is appended with data one past the stored entries;
    // with three stored watermarks it gets 3.
    if (mode == GWatermarkFeature::kNew || mode == GWatermarkFeature::kEditedNew ||
        mode == GWatermarkFeature::kEdited) {
        const KvCString current = feature_->CurrentWatermarkName();
        if (current.length() != 0)
            list_.AddStringWithData(Wide(current), LPARAM(names.size()));
    }
}

void GWatermarkListWrapper::SelectEntry(const KvWString& shown) { list_.SelectByText(shown); }

void GWatermarkListWrapper::UpdateControls(int changed) {
    // A nonzero changed forces the refill and reselection; otherwise the feature's own change
    // flags decide, so a call with nothing changed only touches the focus.
    if (changed || feature_->ListChanged())
        FillList();
    if (changed || feature_->SelectionChanged()) {
        const KvCString name = feature_->CurrentWatermarkName();
        // An unnamed current watermark is selected by its text instead of a name.
        SelectEntry(name.length() ? Wide(name) : Wide(feature_->CurrentText()));
        UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(3)),
                                     Wide(feature_->CurrentText()));
    }
    const WORD mode = feature_->SelectionMode();
    // Only when the feature reports no attribute change and nothing is being made or edited does
    // the text edit take the focus with all its text selected, ready to be typed over.
    if (feature_->AnyAttributeChanged() != 1 &&
        (mode == GWatermarkFeature::kNone || mode == GWatermarkFeature::kStored)) {
        HWND edit = ControlWindow(3);
        // Moving the focus tells the control that loses it, whose group may update the
        // dialog again before the focus has moved.
        if (!focusing_ && GetFocus() != edit) {
            // Set around SetFocus so that the nested pass started by the focus change skips this
            // block instead of calling SetFocus again.
            focusing_ = true;
            SetFocus(edit);
            focusing_ = false;
        }
        // The whole text is selected even when the edit already had the focus.
        SendMessageW(edit, EM_SETSEL, 0, -1);
    }
}

void GWatermarkListWrapper::EnableControl(WORD index, int flag) {
    // OK belongs to the dialog: the list's state never disables it.
    if (index < kOkButton)
        GControlGroup::EnableControl(index, flag);
}

void GWatermarkListWrapper::ShowControl(WORD index, int flag) {
    // Showing and hiding follow the same rule as enabling: indexes 0 to 3 only, never OK.
    if (index < kOkButton)
        GControlGroup::ShowControl(index, flag);
}

// Delete needs a selected or started watermark. A full list disables New and leaves the text
// editable only while something is selected, so no further watermark can be started from an empty
// selection.
void GWatermarkListWrapper::UpdateState() {
    const WORD mode = feature_->SelectionMode();
    SetState(0);
    EnableControl(2, mode != GWatermarkFeature::kNone);
    if (!feature_->ListIsFull()) {
        EnableControl(1, 1);
        EnableControl(3, 1);
    } else {
        EnableControl(1, 0);
        EnableControl(3, mode != GWatermarkFeature::kNone);
    }
}

void GWatermarkListWrapper::ChooseEntry(const KvWString& shown) {
    // The shown text is narrowed, selected by name, loaded, and the controls are redrawn with a
    // forced refill.
    feature_->SelectByName(shown.toMultiByteText());
    feature_->LoadCurrentWatermark();
    UpdateControls(1);
}

void GWatermarkListWrapper::KeepEdited() {
    const WORD mode = feature_->SelectionMode();
    // Only a watermark in one of the three making or editing modes with a non-empty edit is added;
    // a stored selection or an empty text adds nothing.
    if ((mode == GWatermarkFeature::kNew || mode == GWatermarkFeature::kEditedNew ||
         mode == GWatermarkFeature::kEdited) &&
        GetWindowTextLengthW(ControlWindow(3)) > 0)
        feature_->AddCurrentToList();
}

// Handles every change of the text edit: it refuses texts it cannot store, or else writes the
// text, gives the watermark a unique name, moves it into an edited mode and refreshes the list.
void GWatermarkListWrapper::TextChanged() {
    WCHAR typed[kLongestText + 1] = {};
    // At most kLongestText characters are read; a longer text is cut.
    GetDlgItemTextW(DialogWindow(), int(ControlIdAt(3)), typed, kLongestText + 1);
    const KvWString text(typed);
    HWND edit = ControlWindow(3);
    // A text equal to the current one is no edit, such as the stored text this group writes back;
    // a new watermark still gets its whole text selected for typing over.
    if (Equal(text, Wide(feature_->CurrentText()))) {
        if (feature_->SelectionMode() == GWatermarkFeature::kNew) {
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
        }
        return;
    }
    bool lost = false;
    const KvCString narrow = text.toMultiByteText(&lost);
    // A text the machine's code page cannot hold would print '?' in place of what it lacks.
    const UINT refusal = Equal(text, Loaded(GWatermarkFeature::kNoneText)) ? kNoneRefused
                         : lost                                            ? kTextNotStorable
                                                                           : 0;
    if (refusal != 0) {
        DWORD caret = 0;
        // EM_GETSEL writes the selection's start through wParam and its end through lParam. wParam
        // is 0 here, so caret receives only the end, where the caret stands after typing.
        SendMessageW(edit, EM_GETSEL, 0, LPARAM(&caret));
        Ask(DialogWindow(), refusal, kWarningCaption, MB_OK | MB_ICONWARNING);
        const KvWString kept = Wide(feature_->CurrentText());
        UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(3)), kept);
        // Putting the text back moves the caret to its start, where the next keys would land
        // in front of what the user typed: the caret (or the selection the refused key
        // replaced) goes back where it was.
        const auto [from, to] = RefusedEditRange(kept, text, caret);
        SendMessageW(edit, EM_SETSEL, WPARAM(from), LPARAM(to));
        return;
    }
    // The text and then a name from MakeUniqueName are written before the mode moves.
    feature_->SetText(narrow);
    KvCString name;
    feature_->MakeUniqueName(name);
    feature_->SetName(name);
    switch (feature_->SelectionMode()) {
    // A watermark not yet stored, or none at all, becomes an edited new one; a stored one becomes
    // edited.
    case GWatermarkFeature::kNone:
    case GWatermarkFeature::kNew:
        feature_->SetMode(GWatermarkFeature::kEditedNew);
        break;
    case GWatermarkFeature::kStored:
        feature_->SetMode(GWatermarkFeature::kEdited);
        break;
    // kEdited and kEditedNew keep their mode across further edits.
    default:
        break;
    }
    // The list is rebuilt so the renamed entry appears, then selected under its shown name.
    FillList();
    SelectEntry(Shown(name));
}

LRESULT GWatermarkListWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Up and down arrows on the list move the selection here. Up stops at the first entry and down
    // wraps from the last to the first. With three entries and none selected, up picks 2 and down
    // picks 1; from 2, down picks 0.
    if (message == WM_VKEYTOITEM) {
        if (reinterpret_cast<HWND>(lParam) != ControlWindow(0))
            return 0;
        const WORD key = LOWORD(wParam);
        if (key != VK_UP && key != VK_DOWN)
            return 0;
        const int count = int(list_.Count());
        // An empty list consumes the key without any change.
        if (count <= 0)
            return 1;
        const int current = int(list_.CurrentIndex());
        int next = 0;
        if (key == VK_UP)
            next = current < 0 ? count - 1 : std::max(current - 1, 0);
        else if (current < 0)
            next = std::min(1, count - 1);
        else
            next = current + 1 >= count ? 0 : current + 1;
        list_.Select(next);
        KvWString shown;
        // The watermark is switched only when the new entry's text can be read.
        if (list_.SelectedText(shown)) {
            // Leaving the watermark being made or edited keeps it, as a click does.
            KeepEdited();
            ChooseEntry(shown);
        }
        return 1;
    }
    if (message != WM_COMMAND)
        return 0;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    const WORD mode = feature_->SelectionMode();
    // Having OK at index 4 in its table lets this group see the dialog's OK click; the click is
    // answered with 1 after the watermark is kept.
    if (id == ControlIdAt(4) && code == BN_CLICKED) {
        // Closing keeps what the user typed, as choosing another entry would.
        if ((mode == GWatermarkFeature::kNew || mode == GWatermarkFeature::kEditedNew ||
             mode == GWatermarkFeature::kEdited) &&
            GetWindowTextLengthW(ControlWindow(3)) > 0)
            feature_->AddCurrentToList();
        return 1;
    }
    if (id == ControlIdAt(2) && code == BN_CLICKED) {
        // Deleting happens only when the user confirms with OK; afterwards nothing is selected and
        // the feature reloads the current watermark before a forced redraw.
        if (Ask(DialogWindow(), kAskDelete, kWarningCaption, MB_OKCANCEL | MB_ICONWARNING) ==
            IDOK) {
            feature_->DeleteSelected();
            feature_->SetMode(GWatermarkFeature::kNone);
            feature_->LoadCurrentWatermark();
            UpdateControls(1);
        }
        return 1;
    }
    if (id == ControlIdAt(1) && code == BN_CLICKED) {
        // New first keeps the watermark being made or edited, without KeepEdited's mode and text
        // check, then starts a new one with the untitled text and a unique name.
        feature_->AddCurrentToList();
        feature_->SetMode(GWatermarkFeature::kNew);
        feature_->SetText(Loaded(kUntitled).toMultiByteText());
        KvCString name;
        feature_->MakeUniqueName(name);
        feature_->SetName(name);
        UpdateControls(1);
        return 1;
    }
    // A click on another entry keeps the watermark in progress, then switches, as the arrow keys
    // do.
    if (id == ControlIdAt(0) && code == LBN_SELCHANGE) {
        KvWString shown;
        if (!list_.SelectedText(shown))
            return 1;
        KeepEdited();
        ChooseEntry(shown);
        return 1;
    }
    // EN_CHANGE arrives for each change of the edit, so every keystroke goes through TextChanged.
    if (id == ControlIdAt(3) && code == EN_CHANGE) {
        TextChanged();
        return 1;
    }
    return 0;
}

// --- The angle -------------------------------------------------------------------------------

GWatermarkAngleWrapper::GWatermarkAngleWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                               const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

// Returns 0 when there is no session or the paper extent cannot be read; otherwise the degrees
// come from the paper's width and height.
SHORT GWatermarkAngleWrapper::DiagonalAngle() {
    GUISession* session = feature_->Session();
    SHORT width = 0, height = 0;
    if (!session || !GSamplePageFeature::GetPaperExtent(*session, width, height))
        return 0;
    return GSamplePageFeature::DiagonalDegrees(width, height);
}

void GWatermarkAngleWrapper::OnAttach() {
    // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word, so
    // the up-down runs from kMinimum 0 to kMaximum 360.
    SendMessageW(ControlWindow(4), UDM_SETRANGE, 0, MAKELPARAM(kMaximum, kMinimum));
}

void GWatermarkAngleWrapper::UpdateControls(int changed) {
    // Skipped unless forced or the feature reports a changed attribute.
    if (!changed && !feature_->AnyAttributeChanged())
        return;
    HWND dialog = DialogWindow();
    const SHORT mode = feature_->AngleMode();
    SHORT shown = feature_->Angle();
    // The radio index is 2 (custom) unless the mode is diagonal (0) or horizontal (1); a diagonal
    // shows the angle computed from the paper rather than the stored one.
    int radio = 2;
    if (mode == GWatermarkFeature::kDiagonal) {
        radio = 0;
        shown = DiagonalAngle();
    } else if (mode == GWatermarkFeature::kHorizontal) {
        radio = 1;
    }
    CheckRadioButton(dialog, int(ControlIdAt(0)), int(ControlIdAt(2)),
                     int(ControlIdAt(WORD(radio))));
    // Only the custom radio enables the angle edit and its up-down.
    EnableControl(3, radio == 2);
    EnableControl(4, radio == 2);
    if (radio == 2)
        SendMessageW(ControlWindow(4), UDM_SETPOS, 0, MAKELPARAM(feature_->Angle(), 0));
    // The edit is written signed in every mode, so horizontal shows the stored angle, which
    // OnCommand sets to 0.
    SetDlgItemInt(dialog, int(ControlIdAt(3)), UINT(int(shown)), TRUE);
}

// Reads the checked radio back into the feature: diagonal stores the computed angle, horizontal
// stores 0, and custom takes the edit's number.
void GWatermarkAngleWrapper::OnCommand() {
    HWND dialog = DialogWindow();
    if (IsDlgButtonChecked(dialog, int(ControlIdAt(0))) == BST_CHECKED) {
        feature_->SetAngleMode(GWatermarkFeature::kDiagonal);
        feature_->SetAngle(DiagonalAngle());
    } else if (IsDlgButtonChecked(dialog, int(ControlIdAt(1))) == BST_CHECKED) {
        feature_->SetAngleMode(GWatermarkFeature::kHorizontal);
        feature_->SetAngle(0);
    } else {
        BOOL read = FALSE;
        const UINT typed = GetDlgItemInt(dialog, int(ControlIdAt(3)), &read, FALSE);
        // The typed angle is read unsigned and capped at kMaximum, so 400 becomes 360; text that
        // does not read as a number keeps the stored angle.
        const SHORT angle = read ? SHORT(std::min<UINT>(typed, UINT(kMaximum))) : feature_->Angle();
        feature_->SetAngle(angle);
        feature_->SetAngleMode(GWatermarkFeature::kCustomAngle);
    }
}

LRESULT GWatermarkAngleWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Commands from the angle edit count only when it loses the focus, so typing is not
        // applied keystroke by keystroke; radio clicks and all other commands apply at once.
        if (LOWORD(wParam) == ControlIdAt(3) && HIWORD(wParam) != EN_KILLFOCUS)
            return 0;
        OnCommand();
        UpdateControls(1);
        return 1;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Every notification except one from the angle edit is applied, including the up-down's.
        if (!header || header->idFrom == ControlIdAt(3))
            return 0;
        OnCommand();
        UpdateControls(1);
        return 1;
    }
    case WM_VSCROLL: {
        // EM_SETSEL with -1 as the start drops the edit's selection before the scrolled value is
        // written.
        SendMessageW(ControlWindow(3), EM_SETSEL, WPARAM(-1), 0);
        // The position arrives in the high word and is taken signed, then clamped to 0..360 and
        // stored as a custom angle.
        const int position = SHORT(HIWORD(wParam));
        feature_->SetAngle(SHORT(std::clamp<int>(position, kMinimum, kMaximum)));
        feature_->SetAngleMode(GWatermarkFeature::kCustomAngle);
        UpdateControls(1);
        return 1;
    }
    default:
        return 0;
    }
}

// --- The size --------------------------------------------------------------------------------

GWatermarkSizeWrapper::GWatermarkSizeWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                             const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {
    // The limits come from the session's capability range. Without a session both stay 0, so only
    // a size of 0 can be typed and every step clamps to 0.
    if (GUISession* session = feature_->Session()) {
        GSettingsAccessor capabilities = session->MakeCapabilityAccessor();
        WORD low = 0, high = 0;
        capabilities.RangeMinimum(keys::kWatermarkSizeRange, low);
        capabilities.RangeMaximum(keys::kWatermarkSizeRange, high);
        minimum_ = SHORT(low);
        maximum_ = SHORT(high);
    }
}

void GWatermarkSizeWrapper::Show() {
    char text[16] = {};
    // The size is shown as an unsigned decimal, which 16 bytes always hold.
    std::snprintf(text, sizeof text, "%hu", static_cast<unsigned short>(feature_->Size()));
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(0)),
                                 KvWString(text, KvWString::multiByte));
}

void GWatermarkSizeWrapper::OnAttach() {
    Show();
    // The up-down only tells which way: the size itself keeps its own limits.
    SendMessageW(ControlWindow(1), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

void GWatermarkSizeWrapper::TakeTyped() {
    WCHAR typed[16] = {};
    GetDlgItemTextW(DialogWindow(), int(ControlIdAt(0)), typed, 16);
    const KvCString narrow = KvWString(typed).toMultiByteText();
    char* end = nullptr;
    // strtol reads leading digits and stops at the first other character. With limits 10 to 200,
    // "12pt" stores 12, while "250" and "pt" store nothing; Show then rewrites the edit with the
    // stored size, discarding what was refused.
    const long value = std::strtol(narrow.data(), &end, 10);
    if (end != narrow.data() && value >= minimum_ && value <= maximum_)
        feature_->SetSize(SHORT(value));
    Show();
}

void GWatermarkSizeWrapper::Step(int delta) {
    // The typed text is taken first so a step counts from what the user typed. The result is then
    // clamped: at 200 with a maximum of 200, a step up leaves 200.
    TakeTyped();
    feature_->SetSize(SHORT(std::clamp<int>(feature_->Size() + delta, minimum_, maximum_)));
    Show();
}

void GWatermarkSizeWrapper::UpdateControls(int changed) {
    if (changed || feature_->AnyAttributeChanged())
        Show();
}

LRESULT GWatermarkSizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The edit's text is applied only when it loses the focus.
        if (LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == EN_KILLFOCUS) {
            TakeTyped();
            return 1;
        }
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != ControlIdAt(1) || header->code != UDN_DELTAPOS)
            return 0;
        // Only the sign of the delta matters: any upward change steps the size by one.
        Step(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1);
        return 1;
    }
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) != ControlWindow(1))
            return 0;
        // Line codes from the up-down step the same way; other scroll codes are consumed without a
        // change.
        if (LOWORD(wParam) == SB_LINEUP)
            Step(1);
        else if (LOWORD(wParam) == SB_LINEDOWN)
            Step(-1);
        return 1;
    default:
        return 0;
    }
}

// --- The font ----------------------------------------------------------------------------------

namespace {
// Each table lists, in order, the string resources of a combo's entries; each id is also the
// entry's item data and the value the feature takes and reports.
constexpr UINT kShadeIds[] = {11089, 11090, 11091, 11092, 11093, 11094, 11095, 11096, 11097};
constexpr UINT kStyleIds[] = {11061, 11062, 11063, 11064};
constexpr UINT kColourIds[] = {11067, 11083, 11084, 11085, 11086, 11087, 11088};
// Stands in when the watermark's face is not among the machine's faces.
constexpr char16_t kFallbackFace[] = u"Arial";
} // namespace

GWMFontWrapper::GWMFontWrapper(std::unique_ptr<GWatermarkFeature> feature,
                               const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

// Colour is offered only when the capability can be read and equals 1; a missing session or
// capability means no colour.
bool GWMFontWrapper::OffersColour() {
    SHORT colour = 0;
    GUISession* session = feature_->Session();
    return session && session->MakeCapabilityAccessor().GetValue(keys::kColourCapability, colour) &&
           colour == 1;
}

// Called once per font family. Only TrueType families are added, each carrying its character set
// as item data, and returning 1 lets the enumeration go on.
int CALLBACK GWMFontWrapper::EnumMethodWrapper(const LOGFONTW* font, const TEXTMETRICW*, DWORD type,
                                               LPARAM data) {
    auto* combo = reinterpret_cast<GComboBoxItem*>(data);
    if (font && combo && (type & TRUETYPE_FONTTYPE))
        combo->AddStringWithData(KvWString(font->lfFaceName), LPARAM(font->lfCharSet));
    return 1;
}

void GWMFontWrapper::OnAttach() {
    HWND dialog = DialogWindow();
    faces_.Attach(dialog, WORD(ControlIdAt(0)));
    shades_.Attach(dialog, WORD(ControlIdAt(1)));
    styles_.Attach(dialog, WORD(ControlIdAt(2)));
    colours_.Attach(dialog, WORD(ControlIdAt(3)));
    faces_.Clear();
    HDC screen = GetDC(nullptr);
    // A null family name enumerates one face per family on the screen's device context.
    EnumFontFamiliesW(screen, nullptr, &GWMFontWrapper::EnumMethodWrapper, LPARAM(&faces_));
    ReleaseDC(nullptr, screen);
    shades_.Clear();
    for (UINT id : kShadeIds)
        shades_.AddStringWithData(Loaded(id), LPARAM(id));
    colours_.Clear();
    // Without colour the loop stops after the first entry, so the colour combo then holds only
    // that one.
    for (UINT id : kColourIds) {
        colours_.AddStringWithData(Loaded(id), LPARAM(id));
        if (!OffersColour())
            break;
    }
    styles_.Clear();
    for (UINT id : kStyleIds)
        styles_.AddStringWithData(Loaded(id), LPARAM(id));
}

void GWMFontWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->AnyAttributeChanged())
        return;
    // The watermark's face is looked up by exact text; when it is missing, the fallback face and
    // then the first entry stand in.
    int face = FindComboText(faces_, Wide(feature_->FontName()));
    if (face < 0) {
        face = FindComboText(faces_, KvWString(kFallbackFace));
        if (face < 0 && faces_.Count() > 0)
            face = 0;
        if (face >= 0) {
            // The machine lacks the face: the watermark takes the one the list shows.
            const LRESULT charSet = faces_.ItemData(face);
            // The chosen face and its character set are written back so the feature agrees with
            // the combo; item data that cannot be read gives a character set of 1.
            feature_->SetFontName(ItemText(faces_, face).toMultiByteText());
            feature_->SetCharSet(charSet == CB_ERR ? SHORT(1) : SHORT(charSet));
        }
    }
    if (face >= 0)
        faces_.Select(face);
    // Style and shade are selected by their resource ids, the item data set in OnAttach.
    styles_.SelectByData(LPARAM(feature_->StyleId()));
    shades_.SelectByData(LPARAM(feature_->ShadeId()));
    // Without colour, the single colour entry is always the one selected.
    if (OffersColour())
        colours_.SelectByData(LPARAM(feature_->ColourId()));
    else
        colours_.Select(0);
}

// The swatch fills the left quarter, inset by 2 pixels across and 3 down. For an item 120 pixels
// wide it runs from 2 to 28 past the left edge, and the name starts at 45 (a quarter plus an
// eighth), centred on its height.
void GWMFontWrapper::DrawColourItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& area = item.rcItem;
    const LONG width = area.right - area.left;
    const UINT id = UINT(item.itemData);
    RECT swatch{area.left + 2, area.top + 3, area.left + width / 4 - 2, area.bottom - 3};
    HBRUSH fill = CreateSolidBrush(GWatermarkFeature::SwatchColour(id));
    FillRect(dc, &swatch, fill);
    // Each brush is deleted right after use, so drawing leaves no GDI objects behind.
    DeleteObject(fill);
    RECT frame{swatch.left - 1, swatch.top - 1, swatch.right + 1, swatch.bottom + 1};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &frame, black);
    DeleteObject(black);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT rest{area.left + width / 4, area.top, area.right, area.bottom};
    HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &rest, back);
    DeleteObject(back);
    const KvWString text = Loaded(id);
    // The GUI font is selected for measuring and drawing, and the former font is put back
    // afterwards.
    HGDIOBJ former = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.data(), int(text.length()), &extent);
    const int x = area.left + width / 4 + width / 8;
    const int y = area.top + (area.bottom - area.top - extent.cy) / 2;
    TextOutW(dc, x, y, text.data(), int(text.length()));
    if (former)
        SelectObject(dc, former);
}

LRESULT GWMFontWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the colour combo's real items are drawn; an itemID of -1 marks drawing for an empty
        // combo.
        if (!item || item->CtlID != ControlIdAt(3) || item->itemID == UINT(-1))
            return 0;
        DrawColourItem(*item);
        return 1;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    const WORD id = LOWORD(wParam);
    if (id == ControlIdAt(0)) {
        // CB_ERR means nothing is selected, and the face stays as it was.
        const LRESULT index = faces_.CurrentIndex();
        if (index == CB_ERR)
            return 1;
        feature_->SetFontName(ItemText(faces_, index).toMultiByteText());
        feature_->SetCharSet(SHORT(faces_.ItemData(int(index))));
    } else if (id == ControlIdAt(1)) {
        feature_->SetShadeById(UINT(shades_.SelectedData()));
    } else if (id == ControlIdAt(2)) {
        feature_->SetStyleById(UINT(styles_.SelectedData()));
    } else if (id == ControlIdAt(3)) {
        // Without colour, picks on the colour combo are not stored.
        if (OffersColour())
            feature_->SetColourById(UINT(colours_.SelectedData()));
    } else {
        return 0;
    }
    return 1;
}

// --- The effects page --------------------------------------------------------------------------

GWatermarkSelectWrapper::GWatermarkSelectWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GWatermarkSelectWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    feature_->LoadCurrentWatermark();
}

// The none entry always stands at index 0 and unnamed stored watermarks are left out, so combo
// indexes do not follow stored positions; selection therefore goes by text.
void GWatermarkSelectWrapper::FillList() {
    combo_.Clear();
    combo_.AddString(Loaded(GWatermarkFeature::kNoneText));
    for (const KvCString& name : Names(feature_->List()))
        if (name.length() != 0)
            combo_.AddString(Wide(name));
}

void GWatermarkSelectWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->ListChanged() && !feature_->SelectionChanged())
        return;
    FillList();
    const KvCString selected = feature_->SelectedName();
    // An empty selected name, or one the combo lacks, selects the none entry.
    const int index = selected.length() ? FindComboText(combo_, Wide(selected)) : 0;
    combo_.Select(index < 0 ? 0 : index);
}

void GWatermarkSelectWrapper::OnCommand() {
    const LRESULT index = combo_.CurrentIndex();
    if (index == CB_ERR)
        return;
    // Index 0 is the none entry, so selecting an empty name clears the watermark in use.
    if (index == 0) {
        feature_->SelectByName(KvCString());
        return;
    }
    feature_->SelectByName(ItemText(combo_, index).toMultiByteText());
}

LRESULT GWatermarkSelectWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Every selection change goes to OnCommand; all other messages pass through.
    if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    OnCommand();
    return 1;
}

GWatermarkFirstPageWrapper::GWatermarkFirstPageWrapper(std::unique_ptr<GWatermarkFeature> feature,
                                                       const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GWatermarkFirstPageWrapper::UpdateControls(int) {
    SHORT placement = 0;
    feature_->Session()->MakeAccessor().GetValue(keys::kWatermarkPlacement, placement);
    // The box is checked only when the stored placement is kFirstPageOnly.
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)),
                   placement == GWatermarkFeature::kFirstPageOnly ? BST_CHECKED : BST_UNCHECKED);
}

void GWatermarkFirstPageWrapper::OnCommand() {
    SHORT placement = GWatermarkFeature::kNoWatermark;
    // With no watermark selected the placement is kNoWatermark whatever the box shows; otherwise
    // the box chooses between first page only and all pages.
    if (feature_->SelectedName().length() != 0)
        placement = IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))) == BST_CHECKED
                        ? GWatermarkFeature::kFirstPageOnly
                        : GWatermarkFeature::kAllPages;
    feature_->Session()->MakeAccessor().SetValue(keys::kWatermarkPlacement, placement);
}

// --- Dialog 5000 and the effects page ------------------------------------------------------

namespace {

// Each control table below lists a group's controls in the order of the indexes the group passes
// to ControlIdAt and ControlWindow, and ends with a zero entry.
constexpr WORD kDialogTemplate = 5000;
constexpr WORD kDialogHelp = 522;
// OK is the list's too: the watermark being made joins the list when the dialog closes.
constexpr GControlEntry kListTable[] = {{5002, 510}, {5003, 511}, {5004, 512},
                                        {5006, 521}, {IDOK, 0},   {0, 0}};
constexpr GControlEntry kAngleTable[] = {{5008, 513}, {5009, 514}, {5021, 519},
                                         {5022, 520}, {5028, 524}, {0, 0}};
// Both size controls carry the same second value.
constexpr GControlEntry kSizeTable[] = {{5016, 518}, {5017, 518}, {0, 0}};
constexpr GControlEntry kFontTable[] = {{5012, 515}, {5014, 516}, {5019, 517}, {5027, 523}, {0, 0}};
constexpr GControlEntry kSelectTable[] = {{6011, 501}, {0, 0}};
constexpr GControlEntry kFirstPageTable[] = {{6012, 503}, {0, 0}};

} // namespace

// Each group gets its own feature on the same session, so all four share one watermark state; the
// list group is added first.
std::unique_ptr<GModalDialog> MakeWatermarkDialog(GUISession& session, HWND owner) {
    auto dialog = std::make_unique<GModalDialog>(kDialogTemplate, &session, owner, kDialogHelp);
    dialog->AddGroup(std::make_unique<GWatermarkListWrapper>(
        std::make_unique<GWatermarkFeature>(&session), kListTable));
    dialog->AddGroup(std::make_unique<GWatermarkAngleWrapper>(
        std::make_unique<GWatermarkFeature>(&session), kAngleTable));
    dialog->AddGroup(std::make_unique<GWatermarkSizeWrapper>(
        std::make_unique<GWatermarkFeature>(&session), kSizeTable));
    dialog->AddGroup(std::make_unique<GWMFontWrapper>(std::make_unique<GWatermarkFeature>(&session),
                                                      kFontTable));
    return dialog;
}

// The page's two groups also get separate features on the build's session.
void AddWatermarkGroups(GPageBuild& build) {
    GUISession* session = &build.session;
    build.page.AddGroup(std::make_unique<GWatermarkSelectWrapper>(
        std::make_unique<GWatermarkFeature>(session), kSelectTable));
    build.page.AddGroup(std::make_unique<GWatermarkFirstPageWrapper>(
        std::make_unique<GWatermarkFeature>(session), kFirstPageTable));
}

namespace {

// The edit button's steps on the watermarks' shared state, whose names are narrow texts.
class GWatermarkFeatureSteps : public GWatermarkEditSteps {
public:
    // The feature is made on the session and owned by this steps object; names cross between wide
    // and narrow here.
    explicit GWatermarkFeatureSteps(GUISession& session) : feature_(&session) {}
    void LoadCurrentWatermark() override { feature_.LoadCurrentWatermark(); }
    KvWString SelectedName() override {
        return KvWString(feature_.SelectedName(), KvWString::multiByte);
    }
    WORD Mode() override { return feature_.SelectionMode(); }
    void SetMode(WORD mode) override { feature_.SetMode(mode); }
    void AddCurrentToList() override { feature_.AddCurrentToList(); }
    bool HasWatermark(const KvWString& name) override {
        // An empty name never counts as a watermark; any other name is narrowed and looked up.
        return name.length() != 0 && feature_.FindByName(name.toMultiByteText()) != nullptr;
    }
    void SelectByName(const KvWString& name) override {
        feature_.SelectByName(name.toMultiByteText());
    }

private:
    GWatermarkFeature feature_;
};

} // namespace

// The caller owns the returned steps, which keep their own feature for the session.
std::unique_ptr<GWatermarkEditSteps> MakeWatermarkEditSteps(GUISession& session) {
    return std::make_unique<GWatermarkFeatureSteps>(session);
}
