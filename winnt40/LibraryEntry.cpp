#include "winnt40/LibraryEntry.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/Crt.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/DebugNote.h"
#include "winnt40/GDocumentEventTable.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GNRAProvider.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/newhndlr.h"

#include <new>
#include <string>
#include <string_view>

namespace {

HINSTANCE gInstance = nullptr;
GWordHashTable* gDocumentEvents = nullptr;
GOSLock* gDocumentEventLock = nullptr;
GNRAProvider* gRegistryAgent = nullptr;
DWORD gApplicationFlags = 0;

// Primary languages whose text needs every category of the runtime's locale.
constexpr LANGID kChinese = 4;
constexpr LANGID kJapanese = 17;
constexpr LANGID kKorean = 18;

DWORD HashOfHandle(DWORD key) { return key; }

// False when the runtime cannot take the machine's ANSI code page: the system has no
// converter for it. Every narrow text of the settings, the records and the printer's data is
// in that code page, and the "C" locale left in its place would write each of its letters as
// '?' and read them as other letters, so the module says why and is not loaded.
bool SelectRuntimeLocale() {
    const LANGID primary = GetSystemDefaultLangID() & 0xFF;
    const bool eastAsian = primary == kChinese || primary == kJapanese || primary == kKorean;
    if (crt_setlocale(eastAsian ? CRT_LC_ALL : CRT_LC_CTYPE, ".ACP"))
        return true;
    const std::string note = "the machine's ANSI code page " + std::to_string(GetACP()) +
                             " cannot be converted: the system has no converter for it, and"
                             " the driver would lose the text it stores in it; not loaded";
    TellDebuggerOnce(std::u16string(note.begin(), note.end()));
    return false;
}

// The sibling beside the module (by its bare name when the module's file name has no
// directory or cannot be had) asked for the application flags.
DWORD ReadApplicationFlags(HINSTANCE instance) {
    std::string sibling = kAppFlagsLibrary;
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(instance, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const std::string_view file(path, n);
        const size_t slash = file.rfind('\\');
        if (slash != file.npos)
            sibling = std::string(file.substr(0, slash + 1)) + kAppFlagsLibrary;
    }
    HMODULE library = LoadLibraryA(sibling.c_str());
    if (!library)
        return 0;
    DWORD flags = 0;
    using GetAppFlagsProc = DWORD(WINAPI*)();
    if (auto getFlags = reinterpret_cast<GetAppFlagsProc>(GetProcAddress(library, kAppFlagsEntry)))
        flags = getFlags();
    FreeLibrary(library);
    return flags;
}

BOOL Attach(HINSTANCE instance) {
    gInstance = instance;
    GUIOSFactory::Create();
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return FALSE;
    InstallNewHandler(kDefaultReserveSize);
    factory->SetModuleHandle(instance);
    if (!GDriverServer::Create())
        return FALSE;
    if (!gDocumentEvents)
        gDocumentEvents = new (std::nothrow) GWordHashTable(kDocumentEventBuckets, HashOfHandle);
    if (!gDocumentEvents)
        return FALSE;
    factory->MakeLock(&gDocumentEventLock);
    if (!gRegistryAgent) {
        gRegistryAgent = new (std::nothrow) GNRAProvider;
        if (gRegistryAgent)
            GDeviceQueryRegistry::Instance().Register(gRegistryAgent, kRegistryAgentProvider);
    }
    if (!SelectRuntimeLocale())
        return FALSE;
    ModuleKeepAlive().Start(instance);
    gApplicationFlags = ReadApplicationFlags(instance);
    return TRUE;
}

// Runs after a refused attach too: each step undoes only what is there.
BOOL Detach() {
    // The entries' cookies go with the driver server's tables below.
    if (gDocumentEvents)
        GDocumentEventTable::FreeEntries(*gDocumentEvents);
    delete gDocumentEvents;
    gDocumentEvents = nullptr;
    delete gDocumentEventLock;
    gDocumentEventLock = nullptr;
    if (GDriverServer* server = GDriverServer::Instance()) {
        server->FlushCaches();
        server->Clear();
    }
    GDeviceQueryRegistry::Instance().Unregister(kRegistryAgentProvider);
    delete gRegistryAgent;
    gRegistryAgent = nullptr;
    gInstance = nullptr;
    RemoveNewHandler();
    return TRUE;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return Attach(instance);
    case DLL_PROCESS_DETACH:
        return Detach();
    default:
        return TRUE;
    }
}

HINSTANCE ModuleInstance() { return gInstance; }

GWordHashTable* DocumentEventTable() { return gDocumentEvents; }

GOSLock* DocumentEventLock() { return gDocumentEventLock; }

DWORD ApplicationFlags() { return gApplicationFlags; }

void ForgetApplicationFlags() { gApplicationFlags = 0; }
