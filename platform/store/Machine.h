// The simulated machine, as tests and the host program arrange it. Everything a test
// needs to set up about the platform (a message-box answer, the code page, the system
// version, a failing call) goes through this one interface. The system's own code never
// includes it: the platform's functions read what it sets through their own headers.
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/store/SystemVersion.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace machine {

struct MessageBoxRecord {
    std::u16string caption; // the A functions' texts converted from the ANSI code page
    std::u16string text;
    UINT style = 0;
};

// Message boxes: every call is recorded in order; the answer is IDOK unless set.
TARN_PLATFORM_API void setMessageBoxAnswer(int answer);
// Answers for the next message boxes, one each, before the answer above is used again.
TARN_PLATFORM_API void queueMessageBoxAnswers(const std::vector<int>& answers);
// A script that answers each message box (it sees the call; its answer wins over the two
// above). Null removes it.
TARN_PLATFORM_API void setMessageBoxScript(std::function<int(const MessageBoxRecord&)> script);
TARN_PLATFORM_API std::vector<MessageBoxRecord> messageBoxes();
TARN_PLATFORM_API void clearMessageBoxes();
// Whether message boxes are also written to standard error (on by default).
TARN_PLATFORM_API void setMessageBoxEcho(bool echo);
// Message boxes as on a fresh machine: answered IDOK, none queued, no script, echoed, none
// recorded (reset calls it).
TARN_PLATFORM_API void resetMessageBoxes();

// The store that holds the machine's state: its registry, win.ini, printers and forms,
// and the settings below. A file store is shared with every process that opens it.
// useStore refuses a file that is not a store (error tells why) and keeps the current.
TARN_PLATFORM_API bool useStore(const std::string& file, std::string* error = nullptr);
// The store of the file, opened (made, when it is not there; with makeFolder its folder too)
// when the machine is first used, not before: a command refused before then makes nothing.
// When it cannot be opened then, failed is told why; when failed returns, a fresh store in
// memory stands in.
TARN_PLATFORM_API void useStoreWhenNeeded(const std::string& file, bool makeFolder,
                                          void (*failed)(const std::string& error));
// Whether a store is in use: false while the one of useStoreWhenNeeded waits to be needed.
TARN_PLATFORM_API bool storeInUse();
// A fresh store in memory, seeded as a new machine.
TARN_PLATFORM_API void useMemoryStore();
// The file of the store in use; empty for a store in memory.
TARN_PLATFORM_API std::string storeFile();
// The files of a store as its database keeps them: the store under the name the database
// library resolves it to (absolute, its links followed), and beside it, named after that
// name, the write-ahead log, the log's shared-memory index and the rollback journal. A store
// named through a link keeps them beside the file the link leads to.
struct StoreFiles {
    std::string database;
    std::string log;
    std::string logIndex;
    std::string journal;
};
TARN_PLATFORM_API StoreFiles storeFilesOf(const std::string& file);
// The file a program uses when it is told none: the environment variable TARN_STORE,
// else tarn/machine.db under the user's data directory ($XDG_DATA_HOME, or
// ~/.local/share).
TARN_PLATFORM_API std::string defaultStoreFile();
// Called in each write transaction just before it commits: a test stands for a process
// that dies there. Null removes it.
TARN_PLATFORM_API void setStoreCommitHook(void (*hook)());

// Why the last write to the store in use failed ("... is read-only"); empty when it
// succeeded.
TARN_PLATFORM_API std::string storeError();
// Why a read of the store in use failed since it was opened, in words a person reads: the
// damage it met, with how to recover (its reads cannot be trusted from then on), else the
// last failure of its disk or of another process's hold on it; empty while every read
// succeeded.
TARN_PLATFORM_API std::string storeReadFailure();
// Runs work as one write of the store in use: every change the platform's functions make
// meanwhile, those of a module the work calls included, is kept when it answers true, and
// none when it answers false or the process ends first. False when nothing was kept
// (storeError tells why, when the store refused).
TARN_PLATFORM_API bool writeTogether(const std::function<bool()>& work);
// The same, but the write begins with the first change work makes, so that work that changes
// nothing never waits for the store; and the changes are kept only when the store took each
// of them: once it refused one (another process held it too long, say), it refuses the later
// ones at once, without waiting again, and keeps none. False when nothing was kept.
TARN_PLATFORM_API bool writeTogetherFromFirstWrite(const std::function<bool()>& work);
// How many writes the store in use refused since it was opened (a change that a function
// refused by itself is none), and why it refused the last of them; the reason is kept when
// later writes succeed.
TARN_PLATFORM_API uint64_t storeRefusedWrites();
TARN_PLATFORM_API std::string storeRefusal();
// From now on, the store in use counts the writes of the process it commits that change
// what it holds (a value written and removed again is no change): storeChanges. A store that
// waits to be needed counts from its opening, and answers 0 until then; neither call opens it.
TARN_PLATFORM_API void countStoreChanges();
TARN_PLATFORM_API uint64_t storeChanges();

// The setters below write to the store in use and answer false, changing nothing, when it
// refuses the write (storeError tells why).

// Identity of the machine and its user (GetUserName, GetComputerName).
TARN_PLATFORM_API bool setUserName(const std::u16string& name);
TARN_PLATFORM_API bool setComputerName(const std::u16string& name);

// Code pages and languages of the machine, kept in the store. The functions that answer
// them (GetACP, ...) read what the store held when it was opened or what was set here.
TARN_PLATFORM_API bool setAnsiCodePage(UINT codePage);
TARN_PLATFORM_API bool setOemCodePage(UINT codePage);
TARN_PLATFORM_API bool setSystemLanguage(LANGID language);
TARN_PLATFORM_API bool setUserLanguage(LANGID language);

// The system version that GetVersionExW and GetVersion answer.
TARN_PLATFORM_API bool setSystemVersion(const SystemVersion& version);
TARN_PLATFORM_API SystemVersion systemVersion();

// Failure injection: the named platform function fails (with the given last error)
// on each of its next `times` calls. Names are the Windows function names.
TARN_PLATFORM_API void failNext(const char* function, DWORD lastError, int times = 1);
TARN_PLATFORM_API void clearFailures();

// The platform's clock (platform/kernel/Clock.h): GetTickCount, Sleep, wait time-outs and
// timers. It runs in real time unless a test takes it over; then it moves only when the
// test advances it, or when the thread that took it over sleeps or idles in a modal loop.
TARN_PLATFORM_API void useManualClock();
TARN_PLATFORM_API void useRealClock();
TARN_PLATFORM_API void advanceClock(uint64_t milliseconds);
TARN_PLATFORM_API uint64_t clockNow();

// Puts every setting above back to the machine's defaults (a fresh store in memory), and
// the C runtime's locale back to "C"; the desktop (platform/ui/Desktop.h) and the graphics
// (platform/gdi/GdiMachine.h) too, so the window services, which come after all the others,
// define it.
TARN_PLATFORM_API void reset();

} // namespace machine
