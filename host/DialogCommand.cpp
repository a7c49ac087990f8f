#include "host/Commands.h"
#include "host/HostText.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Desktop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The dialog is shown as its template makes it; nothing answers its messages.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::u16string besideHost(const std::string& file) {
    WCHAR self[4096];
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + fromUtf8(file);
}

} // namespace

int dialogCommand(const Arguments& arguments) {
    std::string name, module = TARN_MODULE_FILE, png;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if ((a == "--module" || a == "--png") && i + 1 < arguments.size())
            (a == "--module" ? module : png) = arguments[++i];
        else if (a.rfind("--", 0) == 0 || !name.empty())
            return usageError("dialog", "unexpected argument '" + a + "'");
        else
            name = a;
    }
    if (name.empty())
        return usageError("dialog", "needs a template id or name");
    char* end = nullptr;
    unsigned long id = std::strtoul(name.c_str(), &end, 10);
    bool numbered = *end == 0 && id > 0 && id <= 0xFFFF;
    std::u16string wideName = fromUtf8(name);
    std::u16string path =
        module.find('/') == std::string::npos ? besideHost(module) : fromUtf8(module);
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        std::fprintf(stderr, "tarnhost dialog: cannot load %s\n", module.c_str());
        return kExitFailed;
    }
    HWND dialog = CreateDialogParamW(library, numbered ? MAKEINTRESOURCEW(id) : wideName.c_str(),
                                     nullptr, PlainProc, 0);
    int status = kExitDone;
    if (!dialog) {
        std::fprintf(stderr, "tarnhost dialog: %s has no dialog %s\n", module.c_str(),
                     name.c_str());
        status = kExitFailed;
    } else {
        std::fputs(desktop::dump(dialog).c_str(), stdout);
        std::string error;
        if (!png.empty() && !desktop::render(dialog, png, &error)) {
            std::fprintf(stderr, "tarnhost dialog: no picture: %s\n", error.c_str());
            status = kExitFailed;
        }
        DestroyWindow(dialog);
    }
    FreeLibrary(library);
    return status;
}
