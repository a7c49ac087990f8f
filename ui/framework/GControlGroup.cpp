/*
 * Base behaviour of a control group. It keeps its own copy of the id table, ending in a {0, 0}
 * entry, so ControlCount is the size minus one and ControlTable can be handed to WinHelp as it is.
 * Show and enable requests go through the cached shown_ and enabled_ flags plus applied flags that
 * Attach clears: the first ShowAll or EnableAll after attaching touches every control, and
 * repeating the same flag afterwards makes no window calls. Per-control calls defer to the group's
 * flag, so a control is never shown or enabled while its group is hidden or disabled.
 */
#include "ui/framework/GControlGroup.h"

#include "platform/ui/User.h"
#include "ui/framework/GUIElement.h"
#include "ui/framework/UIHelpers.h"

GControlGroup::GControlGroup(GUIElement* element, const GControlEntry* table) : element_(element) {
    if (table)
        for (const GControlEntry* entry = table; entry->controlId != 0; ++entry)
            table_.push_back(*entry);
    // The terminator is appended even for a null or empty table, so ControlCount is then 0 and
    // never wraps below zero.
    table_.push_back({0, 0});
}

void GControlGroup::Update(int changed) {
    UpdateState();
    UpdateControls(changed);
}

LRESULT GControlGroup::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message != WM_COMMAND)
        return 0;
    OnCommand();
    return 1;
}

int GControlGroup::OwnsWindow(HWND window) {
    if (!window)
        return 0;
    // Each id is turned into its window with GetDlgItem, because the caller holds a handle, not an
    // id.
    for (WORD i = 0; i < ControlCount(); ++i)
        if (GetDlgItem(window_, int(table_[i].controlId)) == window)
            return 1;
    return 0;
}

int GControlGroup::OwnsControlId(WORD id) {
    for (WORD i = 0; i < ControlCount(); ++i)
        if (table_[i].controlId == id)
            return 1;
    return 0;
}

void GControlGroup::SetState(SHORT state) {
    switch (state) {
    case 0:
        ShowAll(1);
        EnableAll(1);
        break;
    case 1:
        ShowAll(1);
        EnableAll(0);
        break;
    case 2:
        // State 2 leaves enabled_ as it was, so showing the group again does not alter its
        // enabling.
        ShowAll(0);
        break;
    default:
        break;
    }
}

void GControlGroup::EnableAll(int flag) {
    if (enabled_ == flag && enabledApplied_)
        return;
    enabledApplied_ = 1;
    // The flag is cached before the loop because EnableControl checks enabled_; with the old value
    // 0, every request to enable would be refused.
    enabled_ = flag;
    for (WORD i = 0; i < ControlCount(); ++i)
        EnableControl(i, flag);
}

void GControlGroup::EnableControl(WORD index, int flag) {
    // A read-only sheet keeps every control off, whatever the group asks.
    if (element_ && (element_->AccessMode() & 1))
        flag = 0;
    // Turning a control on while the group is off is ignored; turning it off always goes through.
    if (flag && !enabled_)
        return;
    EnableWindow(ControlWindow(index), flag ? TRUE : FALSE);
}

void GControlGroup::ShowAll(int flag) {
    if (shown_ == flag && shownApplied_)
        return;
    shownApplied_ = 1;
    shown_ = flag;
    for (WORD i = 0; i < ControlCount(); ++i)
        ShowControl(i, flag);
}

void GControlGroup::ShowControl(WORD index, int flag) {
    if (flag && !shown_)
        return;
    ShowWindow(ControlWindow(index), flag ? SW_SHOW : SW_HIDE);
}

void GControlGroup::Attach(HWND window) {
    window_ = window;
    shown_ = 1;
    enabled_ = 1;
    shownApplied_ = 0;
    enabledApplied_ = 0;
    OnAttach();
}

DWORD GControlGroup::ControlIdAt(WORD index) const {
    // ControlIdAt accepts the terminator's index and answers 0 there, while ControlWindow stops
    // before it.
    return index < table_.size() ? table_[index].controlId : 0;
}

HWND GControlGroup::ControlWindow(WORD index) const {
    return index < ControlCount() ? GetDlgItem(window_, int(table_[index].controlId)) : nullptr;
}

int GControlGroup::ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags) {
    return UIHelpers::ShowMessage(window, text, caption, flags);
}
