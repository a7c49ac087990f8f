// The driver server: the process-wide keeper of the per-printer driver objects. An exported
// call obtains an object for its printer from the server and gives it back when it ends;
// the server parks the last object given back in a one-entry cache, so that the next call
// for a printer of the same driver does not reload the printer's store.
//
// Here: the singleton, its two tables (per-printer objects and device objects, 64 buckets
// each, keyed by cookie) with their locks and caches, the failed state, and the operations
// that the library entry, the new-handler and the critical-error report use. Every table
// operation takes the table's lock and leaves it; a failing lock is a critical error
// (source "drvrsrvr").
#pragma once

#include "winnt40/GDriverServerControl.h"
#include "winnt40/GWordHashTable.h"

#include <atomic>

class GDriverObjectBase;
class GOSLock;

class GDriverServer : public GDriverServerControl {
public:
    static constexpr uint32_t kBuckets = 64;

    // Makes the singleton when there is none and answers it; null when it cannot be made
    // (no memory, or no factory to make its locks).
    static GDriverServer* Create();
    // The singleton, or null.
    static GDriverServer* Instance();

    // Clears the tables, drops the parked objects and deletes the locks.
    ~GDriverServer() override;
    GDriverServer(const GDriverServer&) = delete;
    GDriverServer& operator=(const GDriverServer&) = delete;

    // Deletes both parked objects; 1 when either cache held one.
    BOOL FlushCaches();
    // Frees what it can when memory runs out: the parked objects, else the first entered
    // object that gives memory back when asked. 1 when something was freed.
    BOOL Purge() override;
    // From now on released objects are deleted instead of parked; the caches are flushed.
    void MarkFailed() override;
    bool IsFailed() const { return failed_.load() != 0; }
    // Empties both tables, deleting every object still entered (device objects are told
    // they are released first).
    void Clear();

private:
    GDriverServer();
    static DWORD Hash(DWORD cookie) { return cookie; }
    // Takes the cached object out of cache under lock.
    GDriverObjectBase* TakeCached(GDriverObjectBase*& cache, GOSLock& lock);
    // Asks the entered objects of table, under lock, to free memory until one does.
    BOOL AskToFreeMemory(GWordHashTable& table, GOSLock& lock);

    GWordHashTable objects_{kBuckets, Hash};
    GWordHashTable devices_{kBuckets, Hash};
    GOSLock* objectLock_ = nullptr;
    GOSLock* deviceLock_ = nullptr;
    std::atomic<DWORD> failed_{0};
    GDriverObjectBase* deviceCache_ = nullptr;
    GDriverObjectBase* objectCache_ = nullptr;

    // Tests fill the tables and caches through it.
    friend class GDriverServerTestAccess;
};
