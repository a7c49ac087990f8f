// The modal dialog of the feature pages: any page runs a dialog template of the resource
// library with it, the dialog's control groups bound as a page's are. The session's open
// change brackets are closed around the dialog and opened again afterwards; with a snapshot
// the dialog's changes are undone when it is cancelled. The owner takes no input meanwhile.
#pragma once

#include "ui/framework/GDialogBase.h"

#include <functional>
#include <vector>

class GModalDialog : public GDialogBase {
public:
    // The control id that ends the dialog besides OK and Cancel.
    static constexpr WORD kThirdButton = 8;

    GModalDialog(WORD templateId, GUISession* session, HWND owner, WORD helpId);
    ~GModalDialog() override;

    // The dialog's result; with flag 1 the settings are put back on Cancel (result 2).
    INT_PTR RunDialog(HWND owner, int flag);
    // Runs, in the order given, when each run ends (after the settings were put back), with
    // the result: for what a group wrote beside the settings, which a snapshot does not hold.
    void WhenEnded(std::function<void(INT_PTR result)> action);
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    __attribute__((visibility("default"))) static INT_PTR CALLBACK ModalDlgProc(HWND window,
                                                                                UINT message,
                                                                                WPARAM wParam,
                                                                                LPARAM lParam);

    HWND Owner() const { return owner_; }

private:
    HWND owner_;
    std::vector<std::function<void(INT_PTR)>> ended_;
};
