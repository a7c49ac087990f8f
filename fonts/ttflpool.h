// The TrueType font pool: the process's one register of TrueType font bodies
// (fonts/ttftfile.h), at most one per 32-bit font id, kept in a GKeyedPool whose merge
// callback (EntryEvent) decides what happens when bodies are entered, restored over one
// another, compared or purged. It hands out handles on its bodies, counts their users,
// saves the bodies an owner holds beside a job's font database (it installs itself as the
// database's TrueType part while it lives) and restores them, so that a later job finds the
// tables and glyphs already read, and drops what no job needs any more.
//
// The driving module makes the instance (MakeInstance); every caller that finds none skips
// its operation. The driver server resets it when its last per-printer object has gone.
//
// Lock order: the pool's lock, then a body's lock; in a restore over a present body, the
// old body's lock before the new one's. No path takes the pool's lock while it holds a
// body's. Lock failures are critical errors 301 and 302 with source "ttflpool".
#pragma once

#include "fonts/ftdtabse.h"
#include "graphics/GKeyedItem.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class GOSLock;
class GTTFontFile;
class GTTFontFileBody;

class GTTFontPool : public GFontDatabase::TrueTypePart {
public:
    // The process's pool, or null until the driving module made it.
    static GTTFontPool* Instance();
    // Makes the process's pool when there is none; answers it.
    static GTTFontPool* MakeInstance();
    static void DestroyInstance();

    ~GTTFontPool() override;
    GTTFontPool(const GTTFontPool&) = delete;
    GTTFontPool& operator=(const GTTFontPool&) = delete;

    // A new handle on the body (its use count raised); the caller deletes it.
    GTTFontFile* NewHandle(GTTFontFileBody* body);
    // Enters the body under its font id, its use count raised, unless the id is present
    // (then nothing changes). 1 either way.
    BOOL AddBody(GTTFontFileBody* body);
    // The body of the id with its use count raised, or null when there is none or its
    // generation is below the minimum.
    GTTFontFileBody* FindBody(DWORD fontId, DWORD minimumGeneration);
    // Takes the entry out and hands its body over (use count unchanged), or null.
    GTTFontFileBody* TakeBody(DWORD fontId);
    bool Contains(DWORD fontId);
    // Takes the entry out and lowers its body's use count, deleting it below 1. 1 when the
    // id was present.
    BOOL RemoveBody(DWORD fontId);
    // A handle lets go of its body (not locked by the caller): at use count 2 the body stays
    // with the pool alone, at 1 it is deleted (and taken out of the pool should it still be
    // there), otherwise the count drops. 1 when the body was deleted.
    BOOL ReleaseBody(GTTFontFileBody* body);
    // Takes every entry out, lowering its body's use count and deleting it at 0.
    void ReleaseAll();
    // ReleaseAll (a body a handle still uses lives on with it), every item deleted, a new
    // empty register, next id 0.
    void Reset();
    // Removes the bodies whose only job was this one and that no handle uses.
    void PurgeJob(DWORD jobId);
    void Purge();
    // The bodies the owner uses, saved to a file made as new (1 when written whole; 0 when it
    // cannot be made: anything at the name, a link included, is left as it is), and the owner
    // is no longer their user.
    BOOL SaveOwnedToFile(const KvWString& fileName, DWORD ownerId);
    // Bodies restored from such a file for the job: 1 when read whole, 0 when it cannot be
    // opened (the pool unchanged).
    BOOL RestoreFromFile(const KvWString& fileName, DWORD jobId);
    BOOL SaveToStream(KvVirtualOutputStream& stream, DWORD ownerId);
    BOOL SaveToBinaryFile(KvBinaryFile& file, DWORD ownerId);
    BOOL RestoreFromStream(KvVirtualInputStream& stream, DWORD jobId);
    BOOL RestoreFromBinaryFile(KvBinaryFile& file, DWORD jobId);
    // Keeps an item of a body (keyed by its font id) until the body goes.
    void AddItem(std::unique_ptr<GKeyedItem> item);
    // Unlinks and deletes the first item of that key.
    virtual void RemoveItem(DWORD key);
    uint32_t ItemCount();
    uint32_t BodyCount();
    DWORD NextId();

    // The register's merge callback (GKeyedPool::Operation; a is the new entry, b the one
    // held).
    static int EntryEvent(MPersistentObject* a, MPersistentObject* b, int operation);

    // The font database's part.
    BOOL SaveOwned(KvBinaryFile& file, DWORD ownerId) override;
    BOOL SaveOwned(KvVirtualOutputStream& stream, DWORD ownerId) override;
    BOOL Restore(KvBinaryFile& file, DWORD jobId) override;
    BOOL Restore(KvVirtualInputStream& stream, DWORD jobId) override;
    // The owner's job ends: its bodies that no other job and no handle needs are dropped.
    void ReleaseOwner(DWORD ownerId) override;

    // For the tests: replaces the pool's lock and answers the one before.
    GOSLock* ReplaceLock(GOSLock* lock);

private:
    GTTFontPool();
    class Held;
    template <class Output>
    BOOL SaveOwnedTo(Output& output, DWORD ownerId);
    template <class Input>
    BOOL RestoreFrom(Input& input, DWORD jobId);
    void ReleaseAllHeld();

    std::vector<std::unique_ptr<GKeyedItem>> items_;
    GOSLock* lock_ = nullptr;
    std::unique_ptr<GKeyedPool> pool_;
    DWORD nextId_ = 0;
    GFontDatabase::TrueTypePart* previousPart_ = nullptr;
};
