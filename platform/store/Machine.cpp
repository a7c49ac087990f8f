/*
 * Backs the machine:: controls that a host program or test uses to set up the simulated machine,
 * and the Windows functions that read that machine back. Store selection, the commit hook, errors
 * and change counts pass straight to the current HostStore. Names, code pages, languages and the
 * version are written to its registry inside its write transactions, and GetACP, GetVersion and
 * the others read the settings it holds. Message boxes are never shown: each is echoed, recorded
 * and answered from one process-wide state kept under its own mutex.
 */
#include "platform/store/Machine.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/HostStore.h"
#include "platform/store/RegistryTree.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

namespace {

// The message box state of the whole process; every field is read and written only under lock.
struct State {
    std::mutex lock;
    int messageBoxAnswer = IDOK;
    std::deque<int> queuedAnswers;
    std::function<int(const machine::MessageBoxRecord&)> messageBoxScript;
    bool messageBoxEcho = true;
    std::vector<machine::MessageBoxRecord> messageBoxes;
};

State& machineState() {
    // Allocated and never freed, so it is still alive whatever order static objects are destroyed
    // in.
    static State* s = new State; // used from static destructors of other libraries
    return *s;
}

// Echoes and records the box, then picks its answer: a queued answer overrides the fixed one and
// is used up even when a script then decides. For example, with queue {IDYES, IDNO} and no script,
// the first box answers IDYES, the second IDNO, and the third messageBoxAnswer.
int recordMessageBox(machine::MessageBoxRecord record) {
    State& s = machineState();
    std::function<int(const machine::MessageBoxRecord&)> script;
    int answer = IDOK;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.messageBoxEcho)
            std::fprintf(stderr, "[message box] %s: %s\n",
                         platform::Unicode::toUtf8(record.caption).c_str(),
                         platform::Unicode::toUtf8(record.text).c_str());
        s.messageBoxes.push_back(record);
        answer = s.messageBoxAnswer;
        if (!s.queuedAnswers.empty()) {
            answer = s.queuedAnswers.front();
            s.queuedAnswers.pop_front();
        }
        // Copied under the lock so that the script can be called after the lock is released.
        script = s.messageBoxScript;
    }
    // The script runs unlocked: it may look at the machine, or show another box.
    return script ? script(record) : answer;
}

// Reads all settings, changes one and writes them all back, holding the store's recursive lock
// across the read and the write so another thread of this process cannot change a setting in
// between; answers setSettings's result, and false leaves the store unchanged.
template <class Change>
bool changeSettings(Change change) {
    std::shared_ptr<platform::HostStore> store = platform::HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    platform::HostStore::Settings settings = store->settings();
    change(settings);
    return store->setSettings(settings);
}

} // namespace

namespace machine {

// Opens the file at once, so a failure reaches the caller; on failure the current store stays as
// it was and error, when given, gets the reason.
bool useStore(const std::string& file, std::string* error) {
    std::string reason;
    std::shared_ptr<platform::HostStore> store = platform::HostStore::openFile(file, reason);
    if (!store) {
        if (error)
            *error = reason;
        return false;
    }
    platform::HostStore::select(std::move(store));
    return true;
}

void useStoreWhenNeeded(const std::string& file, bool makeFolder,
                        void (*failed)(const std::string& error)) {
    platform::HostStore::selectWhenNeeded(file, makeFolder, failed);
}

bool storeInUse() { return platform::HostStore::selected(); }

void useMemoryStore() { platform::HostStore::select(platform::HostStore::openMemory()); }

std::string storeFile() { return platform::HostStore::current()->path(); }

// The names beside the file are built from the resolved database name, so two spellings of one
// path give the same set of names.
StoreFiles storeFilesOf(const std::string& file) {
    StoreFiles files;
    files.database = platform::HostStore::databaseName(file);
    files.log = files.database + "-wal";
    files.logIndex = files.database + "-shm";
    files.journal = files.database + "-journal";
    return files;
}

// TARN_STORE when set and not empty, else XDG_DATA_HOME, else HOME's .local/share, else the
// working directory; with only HOME=/home/a set this gives "/home/a/.local/share/tarn/machine.db".
std::string defaultStoreFile() {
    const char* file = std::getenv("TARN_STORE");
    if (file && *file)
        return file;
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string directory;
    if (data && *data) {
        directory = data;
    } else {
        const char* home = std::getenv("HOME");
        directory = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return directory + "/tarn/machine.db";
}

void setStoreCommitHook(void (*hook)()) { platform::HostStore::setCommitHook(hook); }

std::string storeError() { return platform::HostStore::current()->lastError(); }

std::string storeReadFailure() { return platform::HostStore::current()->readFailure(); }

bool writeTogether(const std::function<bool()>& work) {
    std::shared_ptr<platform::HostStore> store = platform::HostStore::current();
    return store->write(work);
}

bool writeTogetherFromFirstWrite(const std::function<bool()>& work) {
    std::shared_ptr<platform::HostStore> store = platform::HostStore::current();
    return store->writeFromFirstWrite(work);
}

uint64_t storeRefusedWrites() { return platform::HostStore::current()->refusedWrites(); }

std::string storeRefusal() { return platform::HostStore::current()->lastRefusal(); }

void countStoreChanges() { platform::HostStore::countChangesOfCurrent(); }

// Checks storeInUse first so it never opens a store just to answer: with none selected, or one
// still pending, it answers 0.
uint64_t storeChanges() { return storeInUse() ? platform::HostStore::current()->changes() : 0; }

bool setUserName(const std::u16string& name) {
    std::shared_ptr<platform::HostStore> store = platform::HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    // One write transaction; false when setString fails or the store refuses, and then the old
    // name stays.
    return store->write([&] {
        return platform::RegistryTree(*store).setString(
            platform::RegistryTree::LocalMachine,
            u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", u"DefaultUserName", name);
    });
}

bool setComputerName(const std::u16string& name) {
    std::shared_ptr<platform::HostStore> store = platform::HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    // Same as setUserName: one transaction, and a refusal leaves the old computer name.
    return store->write([&] {
        return platform::RegistryTree(*store).setString(
            platform::RegistryTree::LocalMachine,
            u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
            name);
    });
}

void setMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> guard(machineState().lock);
    machineState().messageBoxAnswer = answer;
}

// Appended after any answers still queued, so answers from several calls are used in the order
// they were given.
void queueMessageBoxAnswers(const std::vector<int>& answers) {
    std::lock_guard<std::mutex> guard(machineState().lock);
    machineState().queuedAnswers.insert(machineState().queuedAnswers.end(), answers.begin(),
                                        answers.end());
}

void setMessageBoxScript(std::function<int(const MessageBoxRecord&)> script) {
    std::lock_guard<std::mutex> guard(machineState().lock);
    machineState().messageBoxScript = std::move(script);
}

std::vector<MessageBoxRecord> messageBoxes() {
    std::lock_guard<std::mutex> guard(machineState().lock);
    return machineState().messageBoxes;
}

void clearMessageBoxes() {
    std::lock_guard<std::mutex> guard(machineState().lock);
    machineState().messageBoxes.clear();
}

void setMessageBoxEcho(bool echo) {
    std::lock_guard<std::mutex> guard(machineState().lock);
    machineState().messageBoxEcho = echo;
}

// Puts every field back to its initial value, as a fresh process has it.
void resetMessageBoxes() {
    State& s = machineState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.messageBoxAnswer = IDOK;
    s.queuedAnswers.clear();
    s.messageBoxScript = nullptr;
    s.messageBoxEcho = true;
    s.messageBoxes.clear();
}

bool setAnsiCodePage(UINT codePage) {
    return changeSettings([&](platform::HostStore::Settings& s) { s.ansiCodePage = codePage; });
}

bool setOemCodePage(UINT codePage) {
    return changeSettings([&](platform::HostStore::Settings& s) { s.oemCodePage = codePage; });
}

bool setSystemLanguage(LANGID language) {
    return changeSettings([&](platform::HostStore::Settings& s) { s.systemLanguage = language; });
}

bool setUserLanguage(LANGID language) {
    return changeSettings([&](platform::HostStore::Settings& s) { s.userLanguage = language; });
}

bool setSystemVersion(const SystemVersion& version) {
    return changeSettings([&](platform::HostStore::Settings& s) { s.version = version; });
}

SystemVersion systemVersion() { return platform::HostStore::current()->settings().version; }

void failNext(const char* function, DWORD lastError, int times) {
    platform::injectFailure(function, lastError, times);
}

void clearFailures() { platform::clearInjectedFailures(); }

void useManualClock() { platform::Clock::useManual(); }

void useRealClock() { platform::Clock::useReal(); }

void advanceClock(uint64_t milliseconds) { platform::Clock::advance(milliseconds); }

uint64_t clockNow() { return platform::Clock::now(); }

} // namespace machine

extern "C" {

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    // A null caption or text becomes an empty string; the others are widened with fromAnsi before
    // recording.
    auto widen = [](LPCSTR s) { return s ? platform::Unicode::fromAnsi(s) : std::u16string(); };
    return recordMessageBox({widen(caption), widen(text), type});
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    return recordMessageBox(
        {caption ? std::u16string(caption) : u"", text ? std::u16string(text) : u"", type});
}

UINT WINAPI GetACP(void) { return platform::HostStore::current()->settings().ansiCodePage; }

UINT WINAPI GetOEMCP(void) { return platform::HostStore::current()->settings().oemCodePage; }

LANGID WINAPI GetSystemDefaultLangID(void) {
    return platform::HostStore::current()->settings().systemLanguage;
}

LANGID WINAPI GetUserDefaultLangID(void) {
    return platform::HostStore::current()->settings().userLanguage;
}

// Only the two structure sizes are accepted; the injected failure is consulted only after that
// check, so a wrong size fails with ERROR_INSUFFICIENT_BUFFER whatever is injected.
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (platform::consumeInjectedFailure("GetVersionExW"))
        return FALSE;
    machine::SystemVersion v = machine::systemVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.platformId;
    size_t n = 0;
    // At most 127 characters, so the terminator still fits in szCSDVersion's 128.
    for (; n < v.servicePack.size() && n < 127; ++n)
        info->szCSDVersion[n] = v.servicePack[n];
    info->szCSDVersion[n] = 0;
    // The extended fields get fixed values, whatever service pack string the version holds.
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = 1;
        ex->wReserved = 0;
    }
    return TRUE;
}

DWORD WINAPI GetVersion(void) {
    // Low word: major then minor version bytes; high word: the build, with bit 31 set on
    // the systems that are not NT.
    machine::SystemVersion v = machine::systemVersion();
    // For example, version 5.1 build 2600 on NT gives low word 0x0105 and high word 0x0A28, so
    // 0x0A280105; the build is cut to 15 bits so it can never set the not-NT bit itself.
    DWORD version = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
    DWORD high = v.build & 0x7FFF;
    if (v.platformId != VER_PLATFORM_WIN32_NT)
        high |= 0x8000;
    return version | (high << 16);
}

} // extern "C"
