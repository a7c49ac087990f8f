/*
 * Builds the mini-installer library's full path from the factory's module directory, leaves the
 * load decision to the update-request gate, and calls the library's start and stop entry points,
 * each with flag 1.
 */
#include "winnt40/services/GMiniInstallerClient.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/services/osfactry.h"

#include <string>

GMiniInstallerClient::GMiniInstallerClient(const KvWString& printerName, HANDLE printer)
    : GUpdateRequestGate(printerName, printer) {
    // Without a factory the directory stays as constructed, and the path is just the separator and
    // the library name.
    KvWString directory;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetModuleDirectory(directory);
    std::u16string path(directory.data(), directory.length());
    path += u'\\';
    path += kLibrary;
    libraryName_ = KvWString(path.c_str());
    Check();
}

GMiniInstallerClient::~GMiniInstallerClient() {
    if (loaded_)
        Kill();
}

LONG GMiniInstallerClient::Call(MiniInstallerProc entry) {
    if (printer_)
        return entry(printer_, nullptr, 1);
    return entry(nullptr, printerName_.data(), 1);
}

LONG GMiniInstallerClient::Initialize() {
    initialize_ = library_ ? reinterpret_cast<MiniInstallerProc>(
                                 GetProcAddress(library_, "InitializeMiniInstaller"))
                           : nullptr;
    return initialize_ ? Call(initialize_) : -1;
}

LONG GMiniInstallerClient::Kill() {
    // Answers -1 without calling Unload when nothing is loaded.
    if (!loaded_ || !library_)
        return -1;
    // The stop entry point is looked up only when stopping, separately from the start one.
    kill_ = reinterpret_cast<MiniInstallerProc>(GetProcAddress(library_, "KillMiniInstaller"));
    const LONG result = kill_ ? Call(kill_) : -1;
    Unload();
    return result;
}
