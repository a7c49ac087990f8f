/*
 * Runs the dialog command: it takes one template with the --module and --png options, checks a
 * numbered template against 1 to 65535, and loads the library beside the host or by path. When no
 * library was named and the module lacks the template, the resource library is tried instead.
 * showDialog makes the dialog with a procedure that answers nothing, first on its own and then
 * inside a hidden frame. It lists the controls, draws them when asked, and destroys what it made
 * before the library is freed.
 */
#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/kernel/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kHelp =
    "usage: tarnhost dialog TEMPLATE [--module FILE] [--png FILE]\n"
    "\n"
    "Makes a dialog from its template (a number or a name) in the module's resources, or in\n"
    "the library FILE (a name beside tarnhost, or a path), with nothing answering its\n"
    "messages, and lists its controls with their texts and states. Without --module, a\n"
    "template the module lacks is looked for in its resource library " TARN_RESOURCE_FILE ",\n"
    "which holds the property pages' templates. A property page's template (a child window)\n"
    "is made inside a frame of its own. It uses no store.\n"
    "\n"
    "options:\n"
    "  --module FILE   the library whose resources hold the template\n"
    "  --png FILE      also draws the dialog into a PNG picture (a new file beside FILE\n"
    "                  that takes FILE's place once it is whole and the command succeeded;\n"
    "                  '-' or /dev/stdout writes it to standard output, and the listing to\n"
    "                  standard error)\n"
    "\n"
    "example:\n"
    "  tarnhost dialog 1000 --png page-1000.png\n"
    "\n"
    "exit codes: 0 done, 1 no such library or template, or a picture that cannot be written,\n"
    "2 bad usage\n";

// The dialog is shown as its template makes it; nothing answers its messages.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE to WM_INITDIALOG lets the system give the first control focus; FALSE to every other
    // message leaves it to the default dialog handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::u16string besideHost(const std::string& file) {
    WCHAR self[4096];
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    // Keeps the host's directory with its last backslash, so C:\bin\tarnhost.exe and "x.dll" give
    // C:\bin\x.dll; with no backslash, npos + 1 wraps to 0 and the file name stands alone.
    return path.substr(0, path.find_last_of(u'\\') + 1) + fromUtf8(file);
}

// A property page cannot stand alone: it is made as a child of this frame, as a sheet would
// hold it.
HWND makeFrame() {
    return CreateWindowExW(0, WC_DIALOGW, u"", WS_POPUP | WS_CAPTION, 0, 0, 800, 600, nullptr,
                           nullptr, nullptr, nullptr);
}

// Makes the dialog, lists its controls and draws it when asked; what it made goes again.
int showDialog(HMODULE library, LPCWSTR resource, const std::string& what, const std::string& png) {
    int status = kExitDone;
    HWND frame = nullptr;
    // Tried without a parent first; a template made for a child window fails here and is retried
    // inside the frame, which stays null when the first try worked.
    HWND dialog = CreateDialogParamW(library, resource, nullptr, PlainProc, 0);
    if (!dialog && (frame = makeFrame()))
        dialog = CreateDialogParamW(library, resource, frame, PlainProc, 0);
    if (!dialog) {
        status =
            commandFailed("dialog", "the dialog " + what + " cannot be made from its template");
    } else {
        std::fputs(desktop::dump(dialog).c_str(), stdout);
        std::string error;
        if (!png.empty() && !desktop::render(dialog, png, &error))
            status = commandFailed("dialog", error.rfind("cannot write '", 0) == 0
                                                 ? error
                                                 : "no picture '" + png + "': " + error);
    }
    // Destroying the frame destroys its child dialog too, so one call covers either case.
    if (frame)
        DestroyWindow(frame);
    else if (dialog)
        DestroyWindow(dialog);
    return status;
}

} // namespace

int dialogCommand(const Arguments& arguments) {
    if (asksForHelp(arguments)) {
        std::fputs(kHelp, stdout);
        return kExitDone;
    }
    std::string name, module = TARN_MODULE_FILE, png;
    bool chosen = false; // the person named the library
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--module" || a == "--png") {
            if (i + 1 >= arguments.size())
                return usageError("dialog", "option '" + a + "' needs a value");
            (a == "--module" ? module : png) = arguments[++i];
            chosen = chosen || a == "--module";
        } else if (a.rfind("--", 0) == 0 || !name.empty()) {
            return usageError("dialog", "unexpected argument '" + a + "'");
        } else {
            name = a;
        }
    }
    if (name.empty())
        return usageError("dialog", "needs a template id or name");
    std::string problem;
    if (!png.empty() && !prepareOutsideFile(png, problem))
        return commandFailed("dialog", problem);
    // A template given by its number is 1 to 65535: a larger number would be looked for as a
    // name no template has.
    const bool digits = name.find_first_not_of("0123456789") == std::string::npos;
    const std::optional<long long> id = digits ? hostjob::ParseNumber(name) : std::nullopt;
    // "0" and "70000" are bad usage, as is a digit string ParseNumber gives nothing for; "PAGE1"
    // has a non-digit and goes on as a name.
    if (digits && (!id || *id < 1 || *id > 0xFFFF))
        return usageError("dialog", "a template's number is 1 to 65535, not '" + name +
                                        "' (or give its name)");
    const bool numbered = id.has_value();
    std::u16string wideName = fromUtf8(name);
    // A value without a slash is a file name beside the host; one with a slash is taken as a path.
    std::u16string path =
        module.find('/') == std::string::npos ? besideHost(module) : fromUtf8(module);
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library)
        return commandFailed("dialog", "cannot load '" + module +
                                           "': " + platform::ModuleInfo::lastLoadError());
    // The named form points into wideName, which must outlive every use of resource below.
    LPCWSTR resource = numbered ? MAKEINTRESOURCEW(WORD(*id)) : wideName.c_str();
    if (!chosen && !FindResourceW(library, resource, RT_DIALOG)) {
        // The module keeps the property pages' templates in its resource library.
        if (HMODULE resources = LoadLibraryW(besideHost(TARN_RESOURCE_FILE).c_str())) {
            if (FindResourceW(resources, resource, RT_DIALOG)) {
                // The module is freed and the resource library takes its place, its name used in
                // the messages that follow.
                FreeLibrary(library);
                library = resources;
                module = TARN_RESOURCE_FILE;
            } else {
                FreeLibrary(resources);
            }
        }
    }
    int status = kExitDone;
    // Checked again, as the fallback may have found nothing or not been tried; the message tells
    // whether both files were searched.
    if (!FindResourceW(library, resource, RT_DIALOG))
        status = commandFailed(
            "dialog", chosen ? module + " has no dialog template " + name
                             : "neither " + module +
                                   " nor " TARN_RESOURCE_FILE " has a dialog template " + name);
    else
        status = showDialog(library, resource, name + " of " + module, png);
    FreeLibrary(library);
    return status;
}
