/*
 * Lists the functions a module exports. It picks the path to load: the driver's module beside the
 * host when no argument is given, or else the argument as loaderPath resolves it. It refuses
 * folders and other entries that are no regular file before the loader sees them, then loads the
 * module with LoadLibraryW, prints its file name and its exports, and frees it. Every failure goes
 * out through commandFailed or usageError with a message that names the module as the user gave
 * it.
 */
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kHelp =
    "usage: tarnhost module [FILE]\n"
    "\n"
    "Loads a module as the spooler loads the driver's (" TARN_MODULE_FILE " beside tarnhost\n"
    "unless FILE is given), lists the functions it exports and unloads it. FILE is a file (a\n"
    "path, or a name in the current folder) or, as Windows takes it, a module's name looked\n"
    "for beside tarnhost and in the current folder, with \".DLL\" added when it has no\n"
    "extension. It uses no store: the module sees a fresh machine in memory.\n"
    "\n"
    "example:\n"
    "  tarnhost module TARNRES.DLL\n"
    "\n"
    "exit codes: 0 done, 1 no such module, a file that is no module, or a module that refused\n"
    "to load or unload, 2 bad usage\n";

// The path the loader is given for the argument: an existing file as it is (a trailing dot
// keeps the loader from adding ".DLL" to a name without an extension), else the name for the
// loader's own search.
std::u16string loaderPath(const std::string& given, bool& isFile) {
    // The error-code overloads keep a missing or unreadable path from throwing; such a path counts
    // as no file.
    std::error_code error;
    const std::filesystem::path file = platform::WinPath::toPosix(fromUtf8(given));
    isFile = std::filesystem::is_regular_file(file, error);
    if (!isFile)
        return fromUtf8(given);
    // An existing file goes to the loader as a normalized absolute path, so the loader's own
    // search plays no part.
    const std::filesystem::path full = std::filesystem::absolute(file, error).lexically_normal();
    std::u16string path = platform::WinPath::fromPosix(full.string());
    // Only the last component counts: a file named TARNRES is handed over as a path ending in
    // "TARNRES.", while a dot in a folder's name does not count.
    if (full.filename().string().find('.') == std::string::npos)
        path += u'.';
    return path;
}

} // namespace

int moduleCommand(const Arguments& arguments) {
    if (asksForHelp(arguments)) {
        std::fputs(kHelp, stdout);
        return kExitDone;
    }
    if (arguments.size() > 1)
        return usageError("module", "unexpected argument '" + arguments[1] + "'");
    if (!arguments.empty() && arguments[0].empty())
        return usageError("module", "the module's file is empty");
    bool isFile = false;
    const std::u16string path =
        arguments.empty() ? besideHost(TARN_MODULE_FILE) : loaderPath(arguments[0], isFile);
    // Messages show the argument as typed, or the module's own path when no argument was given.
    const std::string shown = arguments.empty() ? toUtf8(path) : arguments[0];
    std::error_code error;
    // These checks run only for a given argument that is no regular file; the default path goes
    // straight to the loader.
    if (!arguments.empty() && !isFile &&
        std::filesystem::is_directory(platform::WinPath::toPosix(path), error))
        return commandFailed("module", "'" + shown + "' is a folder, not a module");
    // A pipe, a device or a socket of that name is there, but is no file the loader maps.
    if (const std::string posix = platform::WinPath::toPosix(path);
        !arguments.empty() && !isFile && std::filesystem::exists(posix, error))
        return commandFailed("module",
                             "cannot load '" + shown + "': " + platform::regularFileProblem(posix));
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        // The code is taken first, before any other call can replace the thread's last error.
        const DWORD code = GetLastError();
        const std::string why = platform::ModuleInfo::lastLoadError();
        if (code == ERROR_MOD_NOT_FOUND)
            return commandFailed("module", "no module '" + shown +
                                               "': no such file, and none of that name beside "
                                               "tarnhost or in the current folder");
        if (code == ERROR_BAD_EXE_FORMAT)
            return commandFailed("module",
                                 "'" + shown + "' is not a module (a shared library): " + why);
        return commandFailed("module", "cannot load '" + shown + "': " + why);
    }
    WCHAR loaded[4096];
    // The answer is the count of characters copied, without the terminator, and 4096 when the name
    // is cut.
    DWORD n = GetModuleFileNameW(module, loaded, 4096);
    std::printf("loaded %s\n", toUtf8(std::u16string(loaded, n)).c_str());
    std::vector<std::string> exports = platform::ModuleInfo::exports(module);
    std::printf("exports (%zu):\n", exports.size());
    for (const std::string& name : exports)
        std::printf("  %s\n", name.c_str());
    if (!FreeLibrary(module))
        return commandFailed("module", "cannot unload the module (error " +
                                           std::to_string(GetLastError()) + ")");
    std::puts("unloaded");
    return kExitDone;
}
