// The driver server: the process-wide keeper of the per-printer driver objects. An exported
// call hands it the key of its printer and gets the object's interface part with a cookie;
// when the call ends it gives the cookie back. The server parks the last object given back
// in a one-entry cache and re-targets it at the next call for a printer of the same driver,
// so that a stream of short calls restores the driver's stored model once; each caller that
// comes while an object is out gets an object of its own.
//
// Two tables (per-printer objects, and the rendering side's device objects), 64 buckets
// each, keyed by cookie, with a lock and a one-entry cache each, and the failed state in
// which objects given back are deleted instead of parked. Every table operation takes the
// table's lock and leaves it; a failing lock is a critical error (source "drvrsrvr"), as is
// the release of a cookie the server does not hold. Objects are made, restored and deleted
// outside every lock.
#pragma once

#include "winnt40/GWordHashTable.h"
#include "winnt40/services/GDriverServerControl.h"

#include <atomic>
#include <memory>
#include <string>

class GDriverInterface;
class GInputStreamHolder;
class GDriverObjectBase;
class KvWString;
class MPersistentObject;
class GOSLock;
class GPrinterKey;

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

    // The object for the key's printer, entered under a new cookie: the parked one when it
    // serves the same driver (re-targeted at the key), else a new one from the factory with
    // the printer's stored model restored into it. Takes the key and deletes it on every
    // path. Null, with cookie 0, when no object can be had.
    GDriverInterface* Lookup(GPrinterKey* key, DWORD& cookie);
    // Gives the object entered under the cookie back: parked (the parked one before goes),
    // or deleted while the server is failed. An unknown cookie is critical error 501, unless
    // the server is failed.
    void Release(DWORD cookie);
    // The interface part of the object entered under the cookie, or null.
    GDriverInterface* FindByCookie(DWORD cookie);
    // The same pair over the device table: the factory's device object (this module's
    // factory makes none, so the look-up fails here), answered as its GetDeviceObject.
    void* LookupDevice(GPrinterKey* key, DWORD& cookie);
    void ReleaseDevice(DWORD cookie);
    // The device object entered under the id (its GetDeviceObject), or null. The server is
    // the job command builders' lookup by id while it lives: a device object's
    // GetDeviceObject is its builder.
    void* FindObjectById(DWORD id);
    // The cookie under which the object is entered: true and the cookie, else false.
    bool CookieOf(DWORD& cookie, const GDriverObjectBase* object);
    bool DeviceCookieOf(DWORD& cookie, const GDriverObjectBase* object);

    // Restores the printer's stored model into the object: the driver's data file, read as
    // one object graph whose root holds the parts 353, 191, 84 and 194 (an empty resource
    // mapping list when the last is missing). False when the store cannot be read, holds no
    // root, or holds a damaged model (StoredModelDamage), which is said on the debug channel
    // with the printer, the file and why (ReadStore's words).
    static bool LoadObjectParts(GDriverObjectBase& object);
    // The root of the stored model that the holder reads from the store file (null: the file
    // did not open), a composite whose structure tells no damage; else null, with why in
    // words that follow the file's name in a sentence: "cannot be read: Input/output error",
    // "cannot be read: it is no regular file (a pipe)", "is damaged: ...".
    static std::unique_ptr<MPersistentObject> ReadStore(std::unique_ptr<GInputStreamHolder> holder,
                                                        const KvWString& store,
                                                        std::string& problem);
    // Why the store file of that name would not serve a printer (ReadStore's words), or
    // empty: the driver's own judgement, for whoever installs or names such a file.
    static std::string StoreProblem(const KvWString& store);
    // What the stored root's own structure tells of damage: a part of the store missing or
    // there twice, a model root without its printer, a paper-id mapping that names no paper
    // of the printer's media pool, or the first damage of an object in the tree (FindDamage).
    // Empty for a sound root.
    static std::string StoredModelDamage(MPersistentObject& root);

    // The first cookie an object at the address is tried under: the address's low 32 bits
    // XOR themselves shifted right by 16; 1 in place of 0.
    static DWORD CookieOfAddress(const void* address);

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
    static void ReportUnusableStore(const GDriverObjectBase& object, const KvWString& store,
                                    const std::string& problem);
    static DWORD Hash(DWORD cookie) { return cookie; }
    // Takes the cached object out of cache under lock.
    GDriverObjectBase* TakeCached(GDriverObjectBase*& cache, GOSLock& lock);
    // The parked object when it serves the key's driver (re-targeted at it), else null.
    GDriverObjectBase* TakeParked(GDriverObjectBase*& cache, GOSLock& lock, const GPrinterKey& key);
    // The object for the key: the parked one, or a new one (created and restored outside
    // the lock); entered under a new cookie. Null when none could be had.
    GDriverObjectBase* Obtain(GPrinterKey* key, GWordHashTable& table, GOSLock& lock,
                              GDriverObjectBase*& cache, bool device, DWORD& cookie);
    // Enters the object under a cookie made from its address, the next free one when that
    // is taken (never 0): the cookie, or 0 when the entry could not be made.
    DWORD Insert(GDriverObjectBase* object, GWordHashTable& table, GOSLock& lock);
    // Removes the cookie's entry and parks its object, or deletes it while failed.
    void ReleaseEntry(DWORD cookie, GWordHashTable& table, GOSLock& lock,
                      GDriverObjectBase*& cache);
    // The object entered under the cookie, under lock; null when none.
    GDriverObjectBase* Find(DWORD cookie, GWordHashTable& table, GOSLock& lock);
    bool KeyOf(DWORD& cookie, const GDriverObjectBase* object, GWordHashTable& table,
               GOSLock& lock);
    // Asks the entered objects of table, under lock, to free memory until one does.
    BOOL AskToFreeMemory(GWordHashTable& table, GOSLock& lock);
    // Called under the device lock when the last device object has gone: the TrueType font
    // pool, when there is one, is reset.
    void OnLastDeviceGone();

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
