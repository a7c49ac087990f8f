/*
 * Drives the pages and dialogs: it holds their control groups in the order they were added, and
 * routes dialog and property-sheet messages either to the first group owning the control or window
 * concerned, or to every group. Each routed call is bracketed by the session's BeginChange and
 * EndChange. After the bracket, EndChange settles the session's changes and updates every group,
 * so a change made by one group is reflected by all of them. Help requests resolve to WinHelp with
 * the page's help id or with the owning group's table of control and help ids.
 */
#include "ui/framework/GDialogBase.h"

#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUISession.h"

#include <string_view>

GDialogBase::GDialogBase(WORD templateId, GUISession* session, int, WORD helpId)
    : session_(session), templateId_(templateId), helpId_(helpId) {
    if (session_) {
        KvWString path;
        // The help path is converted to narrow text once here because every later WinHelpA call
        // takes it as it is.
        session_->HelpFilePath(path);
        helpFile_ = path.toMultiByteText();
    }
}

GDialogBase::~GDialogBase() = default;

void GDialogBase::AddGroup(std::unique_ptr<GControlGroup> group) {
    groups_.push_back(std::move(group));
}

void GDialogBase::InitGroups() {
    for (auto& group : groups_)
        if (group) {
            group->Attach(window_);
            group->Update(0);
        }
}

void GDialogBase::UpdateAll(int changed) {
    for (auto& group : groups_)
        if (group)
            group->Update(changed);
}

LRESULT GDialogBase::DispatchAll(UINT message, WPARAM wParam, LPARAM lParam) {
    // The bracket opens before any group runs, so everything the groups change while handling this
    // message falls inside one change that EndChange closes.
    if (session_)
        session_->BeginChange(window_);
    LRESULT result = 0;
    for (auto& group : groups_)
        if (group)
            result |= group->OnMessage(message, wParam, lParam);
    EndChange(int(result != 0));
    return result;
}

LRESULT GDialogBase::DispatchToWindowOwner(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (session_)
        session_->BeginChange(window_);
    GControlGroup* owner = FindGroupByWindow(window);
    // With no owning group the answer is 0, but EndChange still runs so that the bracket opened
    // above is closed.
    const LRESULT result = owner ? owner->OnMessage(message, wParam, lParam) : 0;
    EndChange(int(result != 0));
    return result;
}

LRESULT GDialogBase::DispatchToControlOwner(WORD id, UINT message, WPARAM wParam, LPARAM lParam) {
    return DispatchToWindowOwner(GetDlgItem(window_, id), message, wParam, lParam);
}

void GDialogBase::FocusPressedButton(WPARAM wParam, LPARAM lParam) {
    HWND button = reinterpret_cast<HWND>(lParam);
    HWND focus = GetFocus();
    // Only a click on a button of this dialog, made while another child of the dialog holds the
    // focus, moves the focus.
    if (HIWORD(wParam) != BN_CLICKED || !button || !focus || focus == button ||
        !IsChild(window_, button) || !IsChild(window_, focus))
        return;
    WCHAR kind[16] = {};
    // Sixteen characters hold the class name plus its terminator; a longer name comes back cut
    // short and fails the comparison.
    if (GetClassNameW(button, kind, 16) <= 0 || std::u16string_view(kind) != u"Button")
        return;
    const LONG type = GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
        SetFocus(button);
}

void GDialogBase::ShowPageHelp() { WinHelpA(window_, helpFile_.data(), HELP_CONTEXT, helpId_); }

INT_PTR GDialogBase::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitGroups();
        // Groups are first attached and updated with 0, then updated again with 1 once the session
        // has settled.
        if (session_)
            session_->SettleChanges(1);
        UpdateAll(1);
        return 1;
    case WM_COMMAND:
    case WM_DRAWITEM: {
        const WORD id = LOWORD(wParam);
        // The Help button is answered here and never reaches a group.
        if (message == WM_COMMAND && id == kHelpButton) {
            ShowPageHelp();
        } else {
            if (message == WM_COMMAND)
                FocusPressedButton(wParam, lParam);
            DispatchToControlOwner(id, message, wParam, lParam);
        }
        return 0;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return 0;
        if (header->code == PSN_SETACTIVE) {
            if (session_)
                session_->SettleChanges(1);
            UpdateAll(1);
        } else if (header->code == PSN_KILLACTIVE) {
            // Leaving the page goes to every group inside one bracket, not only to one owner;
            // answering 0 lets the sheet leave the page.
            DispatchAll(message, wParam, lParam);
        } else if (header->code == PSN_HELP) {
            ShowPageHelp();
            return 1;
        } else if (header->code == UDN_DELTAPOS) {
            DispatchToControlOwner(LOWORD(wParam), message, wParam, lParam);
        }
        return 0;
    }
    case WM_VKEYTOITEM:
        DispatchAll(message, wParam, lParam);
        // -2 tells the list box that the dialog has handled the key itself.
        return -2;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info)
            ShowHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP);
        return 0;
    }
    case WM_CONTEXTMENU: {
        HWND target = reinterpret_cast<HWND>(wParam);
        // The owning group gets the context menu only when no help group answered for that window.
        if (!ShowHelp(target, HELP_CONTEXTMENU))
            DispatchToWindowOwner(target, message, wParam, lParam);
        return 0;
    }
    case WM_SETCURSOR: {
        GControlGroup* owner = FindGroupByWindow(reinterpret_cast<HWND>(wParam));
        // Cursor messages are not bracketed, so they never settle or refresh anything, and the
        // group's answer is returned as it is.
        return owner ? owner->OnMessage(message, wParam, lParam) : 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        DispatchToWindowOwner(reinterpret_cast<HWND>(lParam), message, wParam, lParam);
        return 0;
    default:
        break;
    }
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        // The SHORT casts keep negative coordinates negative.
        const POINT point{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
        HWND child = ChildWindowFromPoint(window_, point);
        // A frame (a group box drawn around controls) lies over what it frames and is owned
        // by no group: the mouse goes to the first owned control under the point instead.
        if (child && child != window_ && !FindGroupByWindow(child))
            child = OwnedChildAt(point);
        if (child && child != window_)
            DispatchToWindowOwner(child, message, wParam, lParam);
    }
    return 0;
}

int GDialogBase::ShowHelp(HWND window, UINT command) {
    GControlGroup* group = FindHelpGroup(window);
    if (!group)
        return 0;
    // For HELP_WM_HELP and HELP_CONTEXTMENU the group's {control id, help id} table, terminator
    // included, is passed as WinHelp's data.
    WinHelpA(window, helpFile_.data(), command, reinterpret_cast<ULONG_PTR>(group->ControlTable()));
    return 1;
}

HWND GDialogBase::OwnedChildAt(POINT point) {
    POINT screen = point;
    ClientToScreen(window_, &screen);
    // Children are walked in Z order from the top; the first visible child under the point that a
    // group owns is returned.
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT area{};
        if (!IsWindowVisible(child) || !GetWindowRect(child, &area) || !PtInRect(&area, screen))
            continue;
        if (FindGroupByWindow(child))
            return child;
    }
    return nullptr;
}

GControlGroup* GDialogBase::FindGroupByWindow(HWND window) {
    for (auto& group : groups_)
        if (group && group->OwnsWindow(window))
            return group.get();
    return nullptr;
}

GControlGroup* GDialogBase::FindHelpGroup(HWND window) {
    for (auto& group : groups_) {
        if (!group || !group->OwnsWindow(window))
            continue;
        for (const GControlEntry* entry = group->ControlTable(); entry->controlId != 0; ++entry)
            if (entry->helpId != 0 && entry->helpId != 0xFFFFFFFF)
                return group.get();
    }
    return nullptr;
}

void GDialogBase::EndChange(int changed) {
    if (!session_)
        return;
    if (changed) {
        // After a change, the session settles with its own flag and every group updates with it.
        // Without one, a session still flagged 1 settles and updates with 1. Either way the flag
        // is reset to 0, so the next bracket starts clean.
        session_->SettleChanges(session_->IsChanged());
        UpdateAll(session_->IsChanged());
    } else if (session_->IsChanged() == 1) {
        session_->SettleChanges(1);
        UpdateAll(1);
    }
    session_->EndChange();
    session_->SetChanged(0);
}
