// A control group binds a handful of controls of one page to one piece of the settings. The
// page hands each dialog message to the group that owns the control concerned and asks every
// group to update itself after a change. The base owns the table of its control ids with
// their context-help ids, and shows, hides, enables and disables its controls through a cache
// so that unchanged states cost no window calls; a read-only sheet keeps every control off.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

class GUIElement;

// One entry of a group's table: a control and its context-help id. The table ends with an
// entry whose control id is 0; WinHelp reads the same pairs for HELP_WM_HELP.
struct GControlEntry {
    DWORD controlId;
    DWORD helpId;
};

class GControlGroup {
public:
    // Copies the table, up to and with its terminator.
    GControlGroup(GUIElement* element, const GControlEntry* table);
    virtual ~GControlGroup() = default;
    GControlGroup(const GControlGroup&) = delete;
    GControlGroup& operator=(const GControlGroup&) = delete;

    // UpdateState, then UpdateControls (changed).
    virtual void Update(int changed);
    // WM_COMMAND goes to OnCommand (1); everything else answers 0.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnAttach() {}
    // 1 when the window is the dialog item of one of the table's controls.
    virtual int OwnsWindow(HWND window);
    virtual int OwnsControlId(WORD id);
    virtual int IsSame(const GControlGroup* group) { return group == this ? 1 : 0; }
    // The {control id, help id} pairs, terminator included.
    virtual const GControlEntry* ControlTable() { return table_.data(); }
    virtual void UpdateControls(int changed) = 0;
    virtual void OnCommand() = 0;
    virtual void UpdateState() = 0;
    // 0 shows and enables, 1 shows and disables, 2 hides (enabling left as it is).
    virtual void SetState(SHORT state);
    virtual void EnableAll(int flag);
    virtual void EnableControl(WORD index, int flag);
    virtual void ShowAll(int flag);
    virtual void ShowControl(WORD index, int flag);
    virtual HWND DialogWindow() { return window_; }

    // Stores the window and forgets the cached states, so that the first ShowAll and
    // EnableAll after it reach the controls; then OnAttach.
    void Attach(HWND window);
    DWORD ControlIdAt(WORD index) const;
    // The number of entries before the terminator.
    WORD ControlCount() const { return WORD(table_.size() - 1); }
    HWND ControlWindow(WORD index) const;
    GUIElement* Element() const { return element_; }
    // The cached states (for tests and diagnostics).
    int Shown() const { return shown_; }
    int Enabled() const { return enabled_; }

    static int ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags);

private:
    HWND window_ = nullptr;
    int shown_ = 1;
    int enabled_ = 1;
    int shownApplied_ = 0;
    int enabledApplied_ = 0;
    std::vector<GControlEntry> table_;
    GUIElement* element_;
};
