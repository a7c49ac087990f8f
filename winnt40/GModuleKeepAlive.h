// The keep-alive object: while exported calls keep arriving less than one round apart, a
// document is open, and the thread that started it lives, its thread holds a reference to
// the module, so that the library (and the driver server's parked objects with it) stays
// loaded between the many short calls of the spooler and the applications. After a round
// without a call and without an open document, or when the watched thread ends, the thread
// drops the reference and ends in one step (FreeLibraryAndExitThread), so that none of its
// code runs after the module may have gone.
//
// A guard semaphore serialises every field between the keep-alive thread and the callers;
// the thread never holds it while it waits or sleeps. Rounds run on the platform's clock
// (WaitForSingleObject and Sleep).
#pragma once

#include "platform/kernel/WinTypes.h"

class GModuleKeepAlive {
public:
    static constexpr DWORD kDefaultTimeout = 500;

    // timeout: milliseconds per round (0: the default).
    explicit GModuleKeepAlive(DWORD timeout);
    // Closes the guard. A thread still running (the process is ending) finds no reference
    // left to drop.
    ~GModuleKeepAlive();
    GModuleKeepAlive(const GModuleKeepAlive&) = delete;
    GModuleKeepAlive& operator=(const GModuleKeepAlive&) = delete;

    // Starts the thread, which takes a reference to the module by the module's file name and
    // watches the calling thread: 1 when it started one, 0 when one runs already or it
    // could not be started. The module's reference is only counted: a module may start its
    // keep-alive from its DllMain.
    BOOL Start(HMODULE module);
    // Stores whether a document is open; opening one while no thread runs starts one again
    // (watching the calling thread). 1, the result of that start, or 0 when the guard cannot
    // be taken.
    BOOL SetDocumentOpen(BOOL open);
    // Marks the module as used in this round: 1, or 0 when the guard cannot be taken. Every
    // exported call calls it first.
    BOOL Touch();
    // The keep-alive thread's id, 0 while none runs.
    DWORD ThreadId();
    // Whether a document is open, as last stored.
    BOOL IsDocumentOpen();

private:
    static DWORD WINAPI ThreadMain(LPVOID object);
    // Called with the guard held.
    BOOL StartThread();
    bool TakeGuard();
    void ReleaseGuard();

    char path_[MAX_PATH];
    HMODULE self_ = nullptr; // non-null exactly while a thread runs
    HANDLE guard_;
    DWORD touched_ = 0;
    DWORD documentOpen_ = 0;
    HANDLE watched_ = nullptr;
    DWORD threadId_ = 0;
    DWORD timeout_;
};

// The module's keep-alive object (one round: 500 ms).
GModuleKeepAlive& ModuleKeepAlive();
