// The base of every page of the sheet and of the framework's modal dialogs. It keeps the
// page's control groups, turns dialog and property-sheet messages into calls on the group
// that owns the control or window concerned, brackets each such call as one change of the
// session, settles it through the session's listeners and updates every group afterwards,
// and answers the Help button, WM_HELP and the context menu with WinHelp.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

#include <memory>
#include <vector>

class GControlGroup;
class GUISession;

class GDialogBase {
public:
    // The Help button of the pages and dialogs.
    static constexpr WORD kHelpButton = 9;

    // The has-help flag is the property page's; the base keeps only the help id.
    GDialogBase(WORD templateId, GUISession* session, int hasHelp, WORD helpId);
    virtual ~GDialogBase();
    GDialogBase(const GDialogBase&) = delete;
    GDialogBase& operator=(const GDialogBase&) = delete;

    // The page owns the group from then on; a null group is kept and skipped.
    virtual void AddGroup(std::unique_ptr<GControlGroup> group);
    // Attach and Update (0) of every group, in order.
    virtual void InitGroups();
    virtual void UpdateAll(int changed);
    // Every group gets the message inside one bracket; the results ORed.
    virtual LRESULT DispatchAll(UINT message, WPARAM wParam, LPARAM lParam);
    // The first visible child under a point of the client area that a group owns.
    HWND OwnedChildAt(POINT point);
    // The first group that owns the window gets the message inside one bracket.
    virtual LRESULT DispatchToWindowOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DispatchToControlOwner(WORD id, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual HWND Window() { return window_; }
    // WinHelp with the table of the window's help group: 1, or 0 when no group has help
    // for the window.
    virtual int ShowHelp(HWND window, UINT command);
    virtual GControlGroup* FindGroupByWindow(HWND window);
    // The first group that owns the window and has a help id other than 0 and 0xFFFFFFFF.
    virtual GControlGroup* FindHelpGroup(HWND window);
    virtual void SetWindow(HWND window) { window_ = window; }
    // Settles and refreshes after a dispatch, then closes its bracket.
    virtual void EndChange(int changed);

    GUISession* Session() const { return session_; }
    WORD TemplateId() const { return templateId_; }
    WORD HelpId() const { return helpId_; }
    const KvCString& HelpFile() const { return helpFile_; }
    size_t GroupCount() const { return groups_.size(); }
    GControlGroup* GroupAt(size_t i) const { return groups_[i].get(); }

protected:
    // WinHelp on the page's own help id.
    void ShowPageHelp();
    // A push button of the dialog pressed with Enter leaves the focus in the edit typed into,
    // which then never tells its group what it holds; a click would have moved the focus
    // first. The button takes it as a click would, before its action runs.
    void FocusPressedButton(WPARAM wParam, LPARAM lParam);

private:
    GUISession* session_;
    WORD templateId_;
    WORD helpId_;
    HWND window_ = nullptr;
    KvCString helpFile_;
    std::vector<std::unique_ptr<GControlGroup>> groups_;
};
