// Modules: libraries loaded with dlopen and counted as Windows counts them. A library's
// DllMain (when it exports one) is called with DLL_PROCESS_ATTACH on its first load and
// DLL_PROCESS_DETACH on its last free, under one loader lock, as Windows does; a FALSE
// from attach is followed by detach and fails the load. HMODULE is the dlopen handle.
#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/ProcessExit.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <link.h>
#include <list>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The thread that runs the process's exit, once it has begun (0 before).
std::atomic<DWORD> gExitingThread{0};

bool exitingElsewhere() {
    const DWORD exiting = gExitingThread.load(std::memory_order_acquire);
    return exiting != 0 && exiting != GetCurrentThreadId();
}

[[noreturn]] void stopForever() {
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
        never.wait(guard);
}

void onProcessExit() { beginProcessExit(); }

struct Module {
    void* handle;
    std::string posixPath;
    std::u16string path; // as GetModuleFileName hands it out
    DLLMAIN_PROC dllMain;
    int references; // 0 for modules the process did not load through LoadLibrary
};

class ModuleTable {
public:
    static ModuleTable& instance() {
        static ModuleTable* table = new ModuleTable; // used from static destructors
        return *table;
    }

    std::recursive_mutex lock; // the loader lock: held across DllMain

    HMODULE load(std::u16string_view name);
    bool free(HMODULE handle);
    HMODULE handleOf(std::u16string_view name);
    // The module of a handle (null: the executable), or null when it is none.
    Module* find(HMODULE handle);
    FARPROC symbol(HMODULE handle, const char* name);

private:
    Module* findByName(std::u16string_view name, bool counted);
    // Gives the system loader's reference back.
    void unload(void* handle, const std::string& path);
    Module& executable();
    std::list<Module> modules_; // stable addresses: DllMain may load other modules
    Module* executable_ = nullptr;
    // Files loaded through LoadLibrary and freed, which the system loader keeps mapped all
    // the same (a library with unique symbols cannot be unloaded): to the process they are
    // gone, as on Windows, until loaded again.
    std::set<std::string> released_;
};

thread_local std::string tLoadError;
std::atomic<uint64_t> gUnloads{0};

bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string absolute(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored).lexically_normal();
    return full.string();
}

std::string executablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool hasDirectory(std::u16string_view name) {
    return name.find_first_of(u"\\/") != std::u16string_view::npos;
}

std::u16string_view baseName(std::u16string_view path) {
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Windows appends ".DLL" to a name without an extension; a trailing dot means none.
std::u16string withExtension(std::u16string_view name) {
    std::u16string file(name);
    std::u16string_view base = baseName(file);
    if (!base.empty() && base.back() == u'.')
        file.pop_back();
    else if (base.find(u'.') == std::u16string_view::npos)
        file += u".DLL";
    return file;
}

// The file a library name stands for: a path as given, a bare name in the executable's
// directory, then in the current directory.
std::string locate(const std::u16string& file) {
    if (hasDirectory(file)) {
        std::string path = WinPath::toPosix(file);
        return isFile(path) ? absolute(path) : std::string();
    }
    std::string exe = executablePath();
    for (std::string directory : {exe.substr(0, exe.rfind('/')), std::string(".")}) {
        std::string path = WinPath::toPosix(WinPath::fromPosix(directory) + u"\\" + file);
        if (isFile(path))
            return absolute(path);
    }
    return {};
}

link_map* linkMap(void* handle) {
    link_map* map = nullptr;
    return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// dlsym searches a library's dependencies too; Windows finds only the module's own.
void* ownSymbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (!address)
        return nullptr;
    Dl_info info;
    link_map* owner = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP))
        return nullptr;
    return owner == linkMap(handle) ? address : nullptr;
}

Module* ModuleTable::findByName(std::u16string_view name, bool counted) {
    if (hasDirectory(name)) {
        std::string path = absolute(WinPath::toPosix(name));
        for (Module& m : modules_)
            if ((!counted || m.references > 0) && m.posixPath == path)
                return &m;
        return nullptr;
    }
    for (Module& m : modules_)
        if ((!counted || m.references > 0) && Unicode::equalIgnoreCase(baseName(m.path), name))
            return &m;
    return nullptr;
}

Module& ModuleTable::executable() {
    if (!executable_) {
        std::string path = executablePath();
        modules_.push_back({dlopen(nullptr, RTLD_NOW), path, WinPath::fromPosix(path), nullptr, 0});
        executable_ = &modules_.back();
    }
    return *executable_;
}

HMODULE ModuleTable::load(std::u16string_view name) {
    std::u16string file = withExtension(name);
    std::unique_lock<std::recursive_mutex> guard(lock);
    if (exitingElsewhere()) {
        guard.unlock();
        stopForever();
    }
    // A module already loaded, named by its file or by a bare name (wherever it came from),
    // only gains a reference: the system loader is not asked again, so a module may take a
    // reference to itself from its DllMain without re-entering dlopen.
    if (Module* loaded = findByName(file, true)) {
        ++loaded->references;
        return loaded->handle;
    }
    std::string path = locate(file);
    if (path.empty()) {
        tLoadError = "no such module: " + Unicode::toUtf8(file);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        tLoadError = error ? error : "cannot load " + path;
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    for (Module& m : modules_) {
        if (m.handle == handle && m.references > 0) {
            dlclose(handle); // the table holds one reference of the system loader
            ++m.references;
            return handle;
        }
    }
    // Registered after the library's static objects were made, so the exit marks itself
    // before it destroys them.
    std::atexit(onProcessExit);
    modules_.remove_if([handle](const Module& m) { return m.handle == handle; }); // uncounted
    auto dllMain = reinterpret_cast<DLLMAIN_PROC>(ownSymbol(handle, "DllMain"));
    released_.erase(path);
    modules_.push_back({handle, path, WinPath::fromPosix(path), dllMain, 1});
    // What the module tells the debugger as it refuses is why it refused.
    DebugCapture told;
    if (dllMain && !dllMain(handle, DLL_PROCESS_ATTACH, nullptr)) {
        const std::string why = told.last();
        dllMain(handle, DLL_PROCESS_DETACH, nullptr);
        modules_.remove_if([handle](const Module& m) { return m.handle == handle; });
        unload(handle, path);
        tLoadError = why.empty() ? "DllMain of " + path + " refused the attach" : why;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    // Again after the attach: the static objects DllMain made (a registry it fills, the
    // keep-alive thread's state) are destroyed in the reverse order of their making, so a mark
    // registered before them would come only after they went, while the library's threads
    // still run on them.
    std::atexit(onProcessExit);
    return handle;
}

void ModuleTable::unload(void* handle, const std::string& path) {
    // Counted on both sides of the unmapping: what was read from the module while it went
    // was read under the first count, and is dropped when the second is seen.
    gUnloads.fetch_add(1, std::memory_order_release);
    dlclose(handle);
    gUnloads.fetch_add(1, std::memory_order_release);
    if (void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(kept);
        released_.insert(path);
    }
}

bool ModuleTable::free(HMODULE handle) {
    std::unique_lock<std::recursive_mutex> guard(lock);
    if (exitingElsewhere()) {
        guard.unlock();
        stopForever();
    }
    Module* module = find(handle);
    if (!module || !handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (module->references == 0 || --module->references > 0)
        return true;
    if (module->dllMain)
        module->dllMain(handle, DLL_PROCESS_DETACH, nullptr);
    std::string path = module->posixPath;
    modules_.remove_if([handle](const Module& m) { return m.handle == handle; });
    unload(handle, path);
    return true;
}

Module* ModuleTable::find(HMODULE handle) {
    if (!handle)
        return &executable();
    for (Module& m : modules_)
        if (m.handle == handle)
            return &m;
    return nullptr;
}

HMODULE ModuleTable::handleOf(std::u16string_view name) {
    std::u16string file = withExtension(name);
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (Module* m = findByName(file, false))
        return m->handle;
    // A module the process did not load through LoadLibrary (the executable's own
    // libraries): found by name among everything the system loader holds.
    struct Search {
        std::u16string wanted;
        bool byPath;
        std::string found;
    } search{hasDirectory(file) ? Unicode::fromUtf8(absolute(WinPath::toPosix(file))) : file,
             hasDirectory(file),
             {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            std::u16string loaded = Unicode::fromUtf8(info->dlpi_name);
            bool match = s->byPath ? loaded == s->wanted
                                   : Unicode::equalIgnoreCase(baseName(loaded), s->wanted);
            if (match)
                s->found = info->dlpi_name;
            return match ? 1 : 0;
        },
        &search);
    if (!search.found.empty() && released_.count(absolute(search.found)))
        search.found.clear();
    std::string exe = executablePath();
    if (search.found.empty() &&
        Unicode::equalIgnoreCase(file, hasDirectory(file) ? Unicode::fromUtf8(exe)
                                                          : baseName(Unicode::fromUtf8(exe))))
        return executable().handle;
    if (search.found.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle); // GetModuleHandle takes no reference
    std::string path = absolute(search.found);
    modules_.push_back({handle, path, WinPath::fromPosix(path), nullptr, 0});
    return handle;
}

FARPROC ModuleTable::symbol(HMODULE handle, const char* name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Module* module = find(handle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Export ordinals (a name pointer below 64K) have no counterpart here.
    void* address =
        reinterpret_cast<uintptr_t>(name) > 0xFFFF ? ownSymbol(module->handle, name) : nullptr;
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

// Copies a file name as GetModuleFileName does: truncated to size - 1 characters and
// terminated when it does not fit, with ERROR_INSUFFICIENT_BUFFER and size returned.
template <class Char>
DWORD copyFileName(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
    if (size == 0 || !buffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = 0;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(name.size());
    }
    std::copy(name.begin(), name.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::u16string fileNameOf(HMODULE handle, bool& found) {
    ModuleTable& table = ModuleTable::instance();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    Module* module = table.find(handle);
    found = module != nullptr;
    return found ? module->path : std::u16string();
}

// The dynamic symbol table of a loaded object: its symbols and how many there are.
struct SymbolTable {
    const ElfW(Sym) * symbols = nullptr;
    const char* names = nullptr;
    size_t count = 0;
};

SymbolTable symbolTable(link_map* map) {
    SymbolTable table;
    const uint32_t* hash = nullptr;
    const uint32_t* gnuHash = nullptr;
    auto address = [map](ElfW(Addr) value) {
        // The loader has relocated these entries, except where the section is read-only.
        return value < map->l_addr ? value + map->l_addr : value;
    };
    for (const ElfW(Dyn)* d = map->l_ld; d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            table.symbols = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr));
        else if (d->d_tag == DT_STRTAB)
            table.names = reinterpret_cast<const char*>(address(d->d_un.d_ptr));
        else if (d->d_tag == DT_HASH)
            hash = reinterpret_cast<const uint32_t*>(address(d->d_un.d_ptr));
        else if (d->d_tag == DT_GNU_HASH)
            gnuHash = reinterpret_cast<const uint32_t*>(address(d->d_un.d_ptr));
    }
    if (hash) {
        table.count = hash[1];
    } else if (gnuHash) {
        uint32_t buckets = gnuHash[0], offset = gnuHash[1], bloomWords = gnuHash[2];
        const auto* bucket = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const ElfW(Addr)*>(gnuHash + 4) + bloomWords);
        const uint32_t* chain = bucket + buckets;
        uint32_t last = 0;
        for (uint32_t i = 0; i < buckets; ++i)
            last = std::max(last, bucket[i]);
        if (last >= offset) {
            while (!(chain[last - offset] & 1))
                ++last;
            table.count = last + 1;
        } else {
            table.count = offset;
        }
    }
    return table;
}

} // namespace

void beginProcessExit() {
    // Under the loader lock: a DllMain that another thread runs ends first, and a thread
    // that takes the lock later sees the exit.
    std::lock_guard<std::recursive_mutex> guard(ModuleTable::instance().lock);
    DWORD none = 0;
    gExitingThread.compare_exchange_strong(none, GetCurrentThreadId(), std::memory_order_acq_rel);
}

void stopIfProcessExiting() {
    if (exitingElsewhere())
        stopForever();
}

bool processExitingElsewhere() { return exitingElsewhere(); }

std::vector<std::string> ModuleInfo::exports(HMODULE module) {
    ModuleTable& modules = ModuleTable::instance();
    std::lock_guard<std::recursive_mutex> guard(modules.lock);
    Module* m = modules.find(module);
    link_map* map = m ? linkMap(m->handle) : nullptr;
    std::vector<std::string> names;
    if (!map)
        return names;
    SymbolTable table = symbolTable(map);
    for (size_t i = 0; table.symbols && table.names && i < table.count; ++i) {
        const ElfW(Sym)& s = table.symbols[i];
        unsigned type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
        // A unique symbol (a static of an inline function or template) is exported too: the
        // dynamic linker binds other modules' uses of it to this one.
        if (s.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_OBJECT) &&
            (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE) &&
            ELF64_ST_VISIBILITY(s.st_other) == STV_DEFAULT)
            names.emplace_back(table.names + s.st_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ModuleInfo::lastLoadError() { return tLoadError; }

uint64_t ModuleInfo::unloads() { return gUnloads.load(std::memory_order_acquire); }

} // namespace platform

using platform::ModuleTable;
using platform::Unicode;

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
    if (platform::consumeInjectedFailure("LoadLibraryW"))
        return nullptr;
    if (!name || !*name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ModuleTable::instance().load(name);
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (platform::consumeInjectedFailure("LoadLibraryA"))
        return nullptr;
    if (!name || !*name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ModuleTable::instance().load(Unicode::fromAnsi(name));
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    return ModuleTable::instance().free(module) ? TRUE : FALSE;
}

void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD exitCode) {
    FreeLibrary(module);
    ExitThread(exitCode);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (platform::consumeInjectedFailure("GetProcAddress"))
        return nullptr;
    return ModuleTable::instance().symbol(module, name);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
    return name ? ModuleTable::instance().handleOf(name)
                : ModuleTable::instance().find(nullptr)->handle;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    return name ? ModuleTable::instance().handleOf(Unicode::fromAnsi(name))
                : GetModuleHandleW(nullptr);
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    bool found = false;
    std::u16string name = platform::fileNameOf(module, found);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return platform::copyFileName(name, buffer, size);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    bool found = false;
    std::u16string name = platform::fileNameOf(module, found);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return platform::copyFileName(Unicode::toAnsi(name), buffer, size);
}

} // extern "C"
