/*
 * Builds the three font DIMM dialogs and chains them. The configuration dialog's group gets a
 * runner that builds and runs an add dialog over a new installer. The add dialog's group gets a
 * runner that shows the error dialog over that installer. After each add run, the files the
 * installer wrote are handed to the configuration model, so that a later Cancel can delete them.
 * RunConfigDialog is the entry point and uses the session's driver object as the printer.
 */
#include "fonts/pages/FontDimmDialogs.h"

#include "fonts/pages/GAddDimmGroup.h"
#include "fonts/pages/GDimmConfigGroup.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GModalDialog.h"
#include "winnt40/GUIDriver.h"

namespace {

// Help id passed to the configuration dialog and to its first five table rows; the add and error
// dialogs pass 0 instead.
constexpr WORD kConfigHelp = 616;
// Rows follow the order of GDimmConfigGroup's enum, so ControlIdAt(kOk) reads the sixth row.
constexpr GControlEntry kConfigTable[] = {{7105, kConfigHelp},
                                          {7106, kConfigHelp},
                                          {7109, kConfigHelp},
                                          {7107, kConfigHelp},
                                          {7110, kConfigHelp},
                                          {1, 0},
                                          {2, 0},
                                          {0, 0}};
constexpr GControlEntry kAddTable[] = {{7204, 0}, {7205, 0}, {7201, 0}, {1, 0}, {2, 0}, {0, 0}};
constexpr GControlEntry kErrorTable[] = {{7303, 0}, {7306, 0}, {7309, 0}, {0, 0}};

} // namespace

namespace FontDimmDialogs {

std::unique_ptr<GModalDialog> MakeConfigDialog(GUISession* session, GPrinterContext* printer,
                                               HWND owner) {
    auto dialog =
        std::make_unique<GModalDialog>(GDimmConfigGroup::kTemplateId, session, owner, kConfigHelp);
    auto model = std::make_unique<GDimmFontListModel>(session, printer);
    // The group owns the model and this runner alike.
    GDimmFontListModel* dimms = model.get();
    // The lambda keeps a raw pointer to the model; this is valid for as long as the group lives,
    // because the group owns both the model and the lambda.
    dialog->AddGroup(std::make_unique<GDimmConfigGroup>(
        std::move(model),
        [session, printer, dimms](HWND parent) {
            auto installer = std::make_unique<GDimmInstaller>(session, printer);
            // The reference is taken before the installer is moved into the add dialog, so it
            // still reaches the installer afterwards.
            const GDimmInstaller& used = *installer;
            // The dialog keeps the installer: it outlives the run.
            const std::unique_ptr<GModalDialog> add =
                MakeAddDialog(session, std::move(installer), parent);
            // The written files are read after the run but before `add` leaves scope. This order
            // matters because the add dialog owns the installer. Files are noted whatever the
            // result, and the result goes back to GDimmConfigGroup::Add.
            const INT_PTR result = add->RunDialog(parent, 0);
            // What the add dialog wrote goes again if the configuration is cancelled.
            for (const KvWString& file : used.WrittenFiles())
                dimms->NoteWrittenFile(file);
            return result;
        },
        kConfigTable));
    return dialog;
}

// Gives the add dialog its own installer for the printer.
std::unique_ptr<GModalDialog> MakeAddDialog(GUISession* session, GPrinterContext* printer,
                                            HWND owner) {
    return MakeAddDialog(session, std::make_unique<GDimmInstaller>(session, printer), owner);
}

std::unique_ptr<GModalDialog> MakeAddDialog(GUISession* session,
                                            std::unique_ptr<GDimmInstaller> installer, HWND owner) {
    auto dialog = std::make_unique<GModalDialog>(GAddDimmGroup::kTemplateId, session, owner, 0);
    dialog->AddGroup(std::make_unique<GAddDimmGroup>(
        std::move(installer),
        [session](HWND parent, GDimmInstaller& used) {
            // The error dialog is built, run and destroyed within this one statement.
            MakeErrorDialog(session, parent, used)->RunDialog(parent, 0);
        },
        kAddTable));
    return dialog;
}

std::unique_ptr<GModalDialog> MakeErrorDialog(GUISession* session, HWND owner,
                                              const GDimmInstaller& installer) {
    auto dialog = std::make_unique<GModalDialog>(GDimmErrorGroup::kTemplateId, session, owner, 0);
    dialog->AddGroup(std::make_unique<GDimmErrorGroup>(installer, kErrorTable));
    return dialog;
}

// The session's driver object serves as the printer context.
INT_PTR RunConfigDialog(GUISession& session, HWND owner) {
    return MakeConfigDialog(&session, session.DriverObject(), owner)->RunDialog(owner, 0);
}

} // namespace FontDimmDialogs
