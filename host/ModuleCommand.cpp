#include "host/Commands.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"

#include <cstdio>
#include <string>

namespace {

std::u16string fromUtf8(const std::string& text) {
    std::u16string out(text.size(), u'\0');
    int n = text.empty()
                ? 0
                : MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out(text.size() * 3, '\0');
    int n = text.empty()
                ? 0
                : WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The module beside the host program.
std::u16string defaultModule() {
    WCHAR self[4096];
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + fromUtf8(TARN_MODULE_FILE);
}

} // namespace

int moduleCommand(const Arguments& arguments) {
    if (arguments.size() > 1)
        return usageError("module", "unexpected argument '" + arguments[1] + "'");
    std::u16string path = arguments.empty() ? defaultModule() : fromUtf8(arguments[0]);
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        DWORD error = GetLastError();
        std::fprintf(stderr, "tarnhost: cannot load %s: %s (error %u)\n", toUtf8(path).c_str(),
                     platform::ModuleInfo::lastLoadError().c_str(), error);
        return kExitFailed;
    }
    WCHAR loaded[4096];
    DWORD n = GetModuleFileNameW(module, loaded, 4096);
    std::printf("loaded %s\n", toUtf8(std::u16string(loaded, n)).c_str());
    std::vector<std::string> exports = platform::ModuleInfo::exports(module);
    std::printf("exports (%zu):\n", exports.size());
    for (const std::string& name : exports)
        std::printf("  %s\n", name.c_str());
    if (!FreeLibrary(module)) {
        std::fprintf(stderr, "tarnhost: cannot unload the module (error %u)\n", GetLastError());
        return kExitFailed;
    }
    std::puts("unloaded");
    return kExitDone;
}
