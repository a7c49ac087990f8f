// The page-store lock: one lock for the whole process that serialises every access to the
// temporary page files and to the record store they are spooled in. The page filters that
// store whole pages hold it while they store and replay them, and the on-disk command
// composite while it registers a spooled job's font file.
//
// It is owned by a thread: a thread may take it again while it holds it, and each Lock is
// paired with one Unlock; an Unlock by a thread that does not hold it does nothing, so a
// destructor that unlocks just in case never frees a lock another thread holds. Callers hold
// it through a Hold around each store operation rather than from one call to the next.
//
// It exists from the library's load to its unload, and a user that runs before the load
// finds a working lock all the same.
#pragma once

class GPageStoreLock {
public:
    GPageStoreLock() = delete;

    // Takes the lock, waiting while another thread holds it.
    static void Lock();
    // Gives one Lock of the calling thread back; the lock is free again once every Lock of
    // the thread was given back. Nothing when the thread does not hold it.
    static void Unlock();
    // Whether the calling thread holds the lock.
    static bool IsHeld();

    // Holds the lock for its scope.
    class Hold {
    public:
        Hold() { Lock(); }
        ~Hold() { Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
};
