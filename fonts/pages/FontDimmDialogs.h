// The font DIMM dialogs as the font manager runs them: the configuration dialog, the add
// dialog it opens, and the error dialog the add dialog opens when files could not be used.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <memory>

class GDimmInstaller;
class GModalDialog;
class GPrinterContext;
class GUISession;

namespace FontDimmDialogs {

// The dialogs edit the printer's DIMMs; the session (which may be null) brackets them.
std::unique_ptr<GModalDialog> MakeConfigDialog(GUISession* session, GPrinterContext* printer,
                                               HWND owner);
std::unique_ptr<GModalDialog> MakeAddDialog(GUISession* session, GPrinterContext* printer,
                                            HWND owner);
// The add dialog over an installer of the caller's, which the dialog keeps.
std::unique_ptr<GModalDialog> MakeAddDialog(GUISession* session,
                                            std::unique_ptr<GDimmInstaller> installer, HWND owner);
std::unique_ptr<GModalDialog> MakeErrorDialog(GUISession* session, HWND owner,
                                              const GDimmInstaller& installer);
// Runs the configuration dialog: its result (1 for OK).
INT_PTR RunConfigDialog(GUISession& session, HWND owner);

} // namespace FontDimmDialogs
