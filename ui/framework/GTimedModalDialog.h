// A modal message that closes itself after some seconds and can be switched off by a
// setting: a check box on it ("do not show again") writes the setting 0 as it closes, and
// with the setting 0 it ends at once.
#pragma once

#include "ui/framework/GDialogBase.h"

#include <cstdint>

class GTimedModalDialog : public GDialogBase {
public:
    static constexpr UINT_PTR kTimerId = 0x4B53;
    static constexpr UINT kTickMilliseconds = 250;
    static constexpr int kDoNotShowAgain = 11530;

    GTimedModalDialog(WORD templateId, GUISession* session, WORD seconds, uint32_t settingKey,
                      int hasHelp, WORD helpId);

    // Runs the dialog over the owner with the session's brackets closed around it (and,
    // with snapshot 1, its changes undone on Cancel); the dialog's result.
    INT_PTR RunModal(HWND owner, int snapshot);
    virtual INT_PTR TimedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    __attribute__((visibility("default"))) static INT_PTR CALLBACK ModalDlgProc(HWND window,
                                                                                UINT message,
                                                                                WPARAM wParam,
                                                                                LPARAM lParam);

private:
    uint32_t settingKey_;
    WORD seconds_;
    DWORD start_ = 0;
    DWORD current_ = 0;
};
