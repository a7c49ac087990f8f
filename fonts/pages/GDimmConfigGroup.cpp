/*
 * Keeps the DIMM list box and the font list box in step with the model. dimmRows_ maps each DIMM
 * row to its location, and fontRows_ maps each font row to its entry, option name and value.
 * FillDimmList reloads the model and leads through UpdateDimmButtons and FillFontList to
 * UpdateEnableButton, so every refill also rebuilds what depends on it. The enable button writes
 * one mode to all selected fonts. Add hides the installed DIMM files while the add dialog runs. OK
 * commits the model and Cancel reverts it.
 */
#include "fonts/pages/GDimmConfigGroup.h"

#include "fonts/storage/FontLocations.h"
#include "platform/ui/Controls.h"
#include "platform/ui/User.h"
#include "ui/framework/UIHelpers.h"

namespace {

// The fallback is used when loading fails or returns a null string.
KvWString LoadText(UINT id, const char16_t* fallback) {
    KvWString text;
    if (!UIHelpers::LoadResourceString(id, text) || text.isNull())
        text = KvWString(fallback);
    return text;
}

} // namespace

// model.get() reaches the base before model_ takes ownership; base construction comes first.
GDimmConfigGroup::GDimmConfigGroup(std::unique_ptr<GDimmFontListModel> model,
                                   AddDialogRunner runAdd, const GControlEntry* table)
    : GControlGroup(model.get(), table), model_(std::move(model)), runAdd_(std::move(runAdd)),
      enableText_(LoadText(kEnableTextId, u"Enable Font")),
      disableText_(LoadText(kDisableTextId, u"Disable Font")),
      onSuffix_(LoadText(kOnSuffixId, u" (Enable)")),
      offSuffix_(LoadText(kOffSuffixId, u" (Disable)")),
      damagedSuffix_(LoadText(kDamagedSuffixId, u" (damaged)")) {}

void GDimmConfigGroup::EnableId(WORD index, bool on) {
    EnableWindow(GetDlgItem(DialogWindow(), int(ControlIdAt(index))), on ? TRUE : FALSE);
}

void GDimmConfigGroup::OnAttach() {
    HWND dialog = DialogWindow();
    // With no free location, adding is off from the start.
    if (model_->FreeDimmLocation() == kNoFontLocation)
        EnableId(kAddButton, false);
    dimms_.Attach(dialog, WORD(ControlIdAt(kDimmList)));
    fonts_.Attach(dialog, WORD(ControlIdAt(kFontList)));
    EnableId(kRemoveButton, false);
    FillDimmList();
    // What is there when the dialog opens counts as committed: Cancel keeps it.
    model_->Commit();
    // With no DIMMs, OK stays off until Add brings one in.
    if (model_->Count() == 0)
        EnableId(kOk, false);
}

// Reload rebuilds the model's entries, and the chain below rebuilds fontRows_. Font rows therefore
// never keep pointers to entries from before the reload.
void GDimmConfigGroup::FillDimmList() {
    model_->Reload();
    dimms_.Clear();
    dimmRows_.clear();
    for (DWORD i = 0; i < model_->Count(); ++i) {
        GFontEntryRecord* entry = model_->EntryAt(i);
        KvWString name = entry->Name();
        // The damage check takes the entry's Flags, which is its location.
        if (model_->IsDamaged(entry->Flags()))
            name.append(damagedSuffix_);
        dimms_.AddString(name);
        dimmRows_.push_back(entry->Flags());
    }
    UpdateDimmButtons();
}

void GDimmConfigGroup::UpdateDimmButtons() {
    // Refresh is used as the count of selected rows: Remove is available only while at least one
    // DIMM is selected.
    EnableId(kRemoveButton, dimms_.Refresh() > 0);
    FillFontList();
}

void GDimmConfigGroup::FillFontList() {
    fonts_.Clear();
    fontRows_.clear();
    const WORD selected = dimms_.Refresh();
    // Selections are walked from the last index down. Out-of-range rows are skipped.
    for (int s = int(selected) - 1; s >= 0; --s) {
        const int row = dimms_.SelectedAt(WORD(s));
        if (row < 0 || size_t(row) >= dimmRows_.size())
            continue;
        for (DWORD i = 0; i < model_->Count(); ++i) {
            GFontEntryRecord* entry = model_->EntryAt(i);
            // Matching is by location, and Reload makes at most one entry per location.
            if (entry->Flags() != dimmRows_[size_t(row)])
                continue;
            for (DWORD o = 0; o < entry->OptionCount(); ++o) {
                KvWString name;
                const DWORD value = entry->OptionAt(o, name);
                KvWString text = name;
                // Value 1 gets the on suffix; any other value gets the off suffix.
                text += value == 1 ? onSuffix_ : offSuffix_;
                fonts_.AddString(text);
                fontRows_.push_back({entry, name, value});
            }
        }
    }
    UpdateEnableButton();
}

void GDimmConfigGroup::UpdateEnableButton() {
    HWND button = GetDlgItem(DialogWindow(), int(ControlIdAt(kEnableButton)));
    const WORD selected = fonts_.Refresh();
    if (selected == 0) {
        EnableWindow(button, FALSE);
        return;
    }
    EnableWindow(button, TRUE);
    // A mode of 1 means the button switches fonts on, and it drops to 0 once any selected font is
    // on. For example, one on and one off font selected gives 0 and the disable text, so pressing
    // turns both off.
    enableMode_ = 1;
    for (WORD s = 0; s < selected; ++s) {
        const int row = fonts_.SelectedAt(s);
        if (row >= 0 && size_t(row) < fontRows_.size() && fontRows_[size_t(row)].value == 1) {
            enableMode_ = 0;
            break;
        }
    }
    SetWindowTextW(button, (enableMode_ == 1 ? enableText_ : disableText_).data());
}

// FillFontList rebuilds the rows from the same DIMM selection and the unreloaded model, so the
// remembered row numbers still name the same fonts. Its own UpdateEnableButton call sees no
// selection, which is why the button is updated again after reselecting.
void GDimmConfigGroup::PressEnable() {
    const WORD selected = fonts_.Refresh();
    std::vector<int> rows;
    for (WORD s = 0; s < selected; ++s) {
        const int row = fonts_.SelectedAt(s);
        if (row < 0 || size_t(row) >= fontRows_.size())
            continue;
        rows.push_back(row);
        const FontRow& font = fontRows_[size_t(row)];
        font.entry->SetOptionValue(font.name, DWORD(enableMode_));
    }
    FillFontList();
    // The same fonts stay selected, now with their new suffixes.
    for (int row : rows)
        SendMessageW(GetDlgItem(DialogWindow(), int(ControlIdAt(kFontList))), LB_SETSEL, TRUE,
                     LPARAM(row));
    UpdateEnableButton();
}

// Removal goes by location, and dimmRows_ does not change inside the loop. Every freed location
// makes Add available again before the list is reloaded.
void GDimmConfigGroup::RemoveSelected() {
    const WORD selected = dimms_.Refresh();
    for (int s = int(selected) - 1; s >= 0; --s) {
        const int row = dimms_.SelectedAt(WORD(s));
        if (row >= 0 && size_t(row) < dimmRows_.size())
            model_->RemoveDimm(dimmRows_[size_t(row)]);
    }
    if (model_->FreeDimmLocation() != kNoFontLocation)
        EnableId(kAddButton, true);
    EnableId(kRemoveButton, false);
    FillDimmList();
}

// Files are hidden only while the add dialog runs, and unhidden whatever it returns. Without a
// runner, the add counts as cancelled.
void GDimmConfigGroup::Add() {
    model_->SetDimmFilesHidden(1);
    const INT_PTR result = runAdd_ ? runAdd_(DialogWindow()) : IDCANCEL;
    model_->SetDimmFilesHidden(0);
    if (result != IDOK)
        return;
    FillDimmList();
    // After a successful add, OK follows whether any DIMM exists.
    EnableId(kOk, model_->Count() >= 1);
    if (model_->FreeDimmLocation() == kNoFontLocation)
        EnableId(kAddButton, false);
}

// Selection changes and double-clicks in either list refresh the controls that depend on it.
// Button clicks are dispatched below, and both paths return 1 once handled.
LRESULT GDimmConfigGroup::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND)
        return 0;
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == ControlIdAt(kDimmList) || id == ControlIdAt(kFontList)) {
        if (code != LBN_SELCHANGE && code != LBN_DBLCLK)
            return 0;
        if (id == ControlIdAt(kDimmList))
            UpdateDimmButtons();
        else
            UpdateEnableButton();
        return 1;
    }
    if (code != BN_CLICKED)
        return 0;
    if (id == ControlIdAt(kEnableButton))
        PressEnable();
    else if (id == ControlIdAt(kRemoveButton))
        RemoveSelected();
    else if (id == ControlIdAt(kAddButton))
        Add();
    else if (id == ControlIdAt(kOk))
        model_->Commit();
    else if (id == ControlIdAt(kCancel))
        model_->Cancel();
    else
        return 0;
    return 1;
}
