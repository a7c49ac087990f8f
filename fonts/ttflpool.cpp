/*
 * Keeps the process's single register of TrueType font bodies: one instance made on demand behind
 * a mutex, whose every operation runs under the pool's own lock through Held. A thread that
 * already holds that lock passes straight through Held, so a call nested inside a save, restore or
 * release (RemoveItem inside ReleaseBody, a stored handle finding its body during a restore) goes
 * on instead of waiting on itself. Bodies sit in a GKeyedPool keyed by font id. Its callback
 * EntryEvent settles entries, restores over held bodies, compares and purges, steered by job ids
 * that RestoreFrom and PurgeJob place in two process-wide atomics for the length of the call. A
 * save writes only the bodies one owner uses, chosen and locked by OwnerFilter.
 */
#include "fonts/ttflpool.h"

#include "fonts/ttftfile.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvVirtualStream.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr const char* kSource = "ttflpool";

// Guards only the instance pointer; everything the pool itself does is guarded by its GOSLock.
std::mutex gInstanceLock;
GTTFontPool* gInstance = nullptr;

// Steer the merge callback while a restore or a purge runs (under the pool's lock).
std::atomic<DWORD> gCurrentJob{0};
// While this is 0, kMayDrop refuses every drop. Purge relies on that, and PurgeJob sets it only
// for the length of its own purge.
std::atomic<DWORD> gPurgeJob{0};

// Null for a null entry or for one that is not a body, so callers skip both alike.
GTTFontFileBody* AsBody(MPersistentObject* object) {
    return dynamic_cast<GTTFontFileBody*>(object);
}

// The register's type test, handed to every GKeyedPool this pool makes.
bool IsBody(const MPersistentObject* object) {
    return dynamic_cast<const GTTFontFileBody*>(object) != nullptr;
}

// Turns the Windows-style name into the POSIX path that KvBinaryFile opens.
std::string FileName(const KvWString& name) {
    return platform::WinPath::toPosix(std::u16string_view(name.data(), name.length()));
}

// The owner filter of a save: the bodies the owner uses; each is written under its lock,
// and the owner leaves its users once it is written.
int OwnerFilter(MPersistentObject* entry, void* argument, int pass) {
    // An entry that is not a body is never chosen, whatever the pass.
    GTTFontFileBody* body = AsBody(entry);
    // Points at the local copy of the owner id that SaveOwnedTo keeps alive for the whole save.
    const DWORD owner = *static_cast<const DWORD*>(argument);
    if (!body)
        return 0;
    // Pass 0 only asks, taking the body's lock briefly. Pass 1 returns holding the lock on each
    // body it answers 1 for. The later pass is the one that drops the owner and unlocks, so every
    // body chosen in pass 1 stays locked until it gets there.
    switch (pass) {
    case 0: {
        body->Lock();
        const bool user = body->HasUser(owner);
        body->Unlock();
        return user ? 1 : 0;
    }
    case 1:
        body->Lock();
        if (body->HasUser(owner))
            return 1;
        body->Unlock();
        return 0;
    default:
        body->RemoveUser(owner);
        body->Unlock();
        return 1;
    }
}

} // namespace

namespace {
// The pool whose lock the calling thread holds. A restore holds the lock while it reads the
// pool's entries, and what it reads may ask the pool again (a stored font file finds its
// body): that thread already holds the lock, and taking it again would wait for ever.
thread_local const GTTFontPool* tHolding = nullptr;
} // namespace

// The pool's lock for the length of one operation; a thread that holds it already goes on.
class GTTFontPool::Held {
public:
    // When this thread already holds this pool's lock, nothing is taken and the destructor gives
    // nothing back. With no lock object (no OS factory when the pool was made), held_ stays false
    // and the operation runs without a lock.
    Held(GTTFontPool& pool, DWORD line) : pool_(pool), line_(line) {
        if (tHolding == &pool_)
            return;
        held_ = pool_.lock_ && EnterLock(*pool_.lock_, kSource, line);
        if (held_) {
            // Keeps the pool this thread held before, so that leaving restores tHolding when locks
            // of two pools nest.
            outer_ = tHolding;
            tHolding = &pool_;
        }
    }
    ~Held() {
        if (held_) {
            tHolding = outer_;
            LeaveLock(*pool_.lock_, kSource, line_);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    GTTFontPool& pool_;
    // The caller's __LINE__, named in the critical-error report of a failed leave.
    DWORD line_;
    bool held_ = false;
    const GTTFontPool* outer_ = nullptr;
};

GTTFontPool* GTTFontPool::Instance() {
    // Null until MakeInstance runs, and null again once DestroyInstance has taken the pool out.
    std::lock_guard<std::mutex> guard(gInstanceLock);
    return gInstance;
}

GTTFontPool* GTTFontPool::MakeInstance() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (!gInstance)
        gInstance = new GTTFontPool;
    return gInstance;
}

void GTTFontPool::DestroyInstance() {
    GTTFontPool* pool = nullptr;
    {
        std::lock_guard<std::mutex> guard(gInstanceLock);
        // The pointer is cleared under the mutex and the pool is deleted after the mutex is let
        // go. The destructor, which takes the pool's and the bodies' locks, therefore never runs
        // under gInstanceLock, and Instance() already answers null while it runs.
        pool = gInstance;
        gInstance = nullptr;
    }
    delete pool;
}

GTTFontPool::GTTFontPool()
    : pool_(std::make_unique<GKeyedPool>(&GTTFontPool::EntryEvent, &IsBody)) {
    // Without an OS factory the pool has no lock, and Held then guards nothing.
    if (GOSFactory* factory = GOSFactory::Instance())
        lock_ = factory->NewLock();
    // Installs the pool as the database's TrueType part and remembers the part it replaced, so the
    // destructor can put that part back.
    previousPart_ = GFontDatabase::InstallTrueTypePart(this);
}

GTTFontPool::~GTTFontPool() {
    // Putting previousPart_ back answers whatever part was installed. When that part is not this
    // pool, it is installed again, so only a pool that is still installed gives up its place.
    GFontDatabase::TrueTypePart* installed = GFontDatabase::InstallTrueTypePart(previousPart_);
    if (installed != this)
        GFontDatabase::InstallTrueTypePart(installed); // another was installed after this one
    // Runs without Held. The items and the register go before the lock is deleted, because
    // ReleaseAllHeld still locks bodies.
    ReleaseAllHeld();
    items_.clear();
    pool_.reset();
    delete lock_;
}

GOSLock* GTTFontPool::ReplaceLock(GOSLock* lock) {
    // The caller now owns the lock it gets back; the pool deletes whichever lock it holds when it
    // ends.
    GOSLock* previous = lock_;
    lock_ = lock;
    return previous;
}

GTTFontFile* GTTFontPool::NewHandle(GTTFontFileBody* body) {
    // The handle's constructor raises the body's count under the body's lock, which is taken here
    // after the pool's, in the required order.
    Held held(*this, __LINE__);
    return new GTTFontFile(this, body);
}

BOOL GTTFontPool::AddBody(GTTFontFileBody* body) {
    if (!body)
        return 0;
    Held held(*this, __LINE__);
    body->Lock();
    // The count is raised only when this call entered the body. An id already present, even under
    // another body, changes nothing and still answers 1.
    if (!pool_->Contains(body->FontId()) && pool_->Insert(body->FontId(), body))
        body->SetUseCount(SHORT(body->UseCount() + 1));
    body->Unlock();
    return 1;
}

GTTFontFileBody* GTTFontPool::FindBody(DWORD fontId, DWORD minimumGeneration) {
    Held held(*this, __LINE__);
    GTTFontFileBody* body = AsBody(pool_->Find(fontId));
    if (!body)
        return nullptr;
    body->Lock();
    // With the body at generation 4, a minimum of 5 answers null and leaves the count as it was; a
    // minimum of 4 or less counts one more user.
    const bool fresh = body->Generation() >= minimumGeneration;
    if (fresh)
        body->SetUseCount(SHORT(body->UseCount() + 1));
    body->Unlock();
    return fresh ? body : nullptr;
}

GTTFontFileBody* GTTFontPool::TakeBody(DWORD fontId) {
    Held held(*this, __LINE__);
    // The count is left as it is, so the caller takes over the hold the pool had.
    return AsBody(pool_->Detach(fontId));
}

bool GTTFontPool::Contains(DWORD fontId) {
    Held held(*this, __LINE__);
    return pool_->Contains(fontId);
}

BOOL GTTFontPool::RemoveBody(DWORD fontId) {
    Held held(*this, __LINE__);
    GTTFontFileBody* body = AsBody(pool_->Detach(fontId));
    if (!body)
        return 0;
    body->Lock();
    // The pool gives up its own hold. At count 2 the body drops to 1 and lives on with its handle.
    // At count 1 it drops to 0 and is deleted, with every item of its id.
    body->SetUseCount(SHORT(body->UseCount() - 1));
    const bool last = body->UseCount() < 1;
    body->Unlock();
    if (last) {
        // Removes every item of the key, where RemoveItem removes only the first.
        std::erase_if(items_, [fontId](const auto& item) { return item->GetKey() == fontId; });
        delete body;
    }
    return 1;
}

BOOL GTTFontPool::ReleaseBody(GTTFontFileBody* body) {
    if (!body)
        return 0;
    Held held(*this, __LINE__);
    body->Lock();
    const DWORD id = body->FontId();
    // Compares pointers, so another body entered under the same id does not count as this one
    // being in the pool.
    const bool inPool = pool_->Find(id) == body;
    switch (body->UseCount()) {
    // At 2 the count is this handle plus the pool, so the pool's hold remains. RemoveItem takes
    // Held again, which passes because this thread holds the lock.
    case 2:
        if (pool_->Contains(id))
            RemoveItem(id);
        body->SetUseCount(1);
        body->Unlock();
        return 0;
    // At 1 only the releasing handle holds the body, so it is unlinked, stripped of its items and
    // deleted. This is the only case that answers 1.
    case 1:
        RemoveItem(id);
        body->SetUseCount(0);
        // A body the register still held would be left there dangling.
        if (inPool)
            pool_->Detach(id);
        body->Unlock();
        delete body;
        return 1;
    default:
        // Any other count only drops, for example 3 to 2, and nothing is deleted.
        body->SetUseCount(SHORT(body->UseCount() - 1));
        body->Unlock();
        return 0;
    }
}

void GTTFontPool::ReleaseAllHeld() {
    std::unique_ptr<ULONG[]> keys;
    // The keys are taken first because each Detach changes the register that would otherwise be
    // walked.
    const uint32_t count = pool_->Keys(keys);
    for (uint32_t i = 0; i < count; ++i) {
        GTTFontFileBody* body = AsBody(pool_->Detach(keys[i]));
        if (!body)
            continue;
        body->Lock();
        body->SetUseCount(SHORT(body->UseCount() - 1));
        const bool last = body->UseCount() <= 0;
        body->Unlock();
        if (last)
            delete body;
    }
}

void GTTFontPool::ReleaseAll() {
    Held held(*this, __LINE__);
    ReleaseAllHeld();
}

void GTTFontPool::Reset() {
    Held held(*this, __LINE__);
    // Items go first. A body that a handle still counts survives the release but is not in the new
    // register.
    items_.clear();
    ReleaseAllHeld();
    pool_ = std::make_unique<GKeyedPool>(&GTTFontPool::EntryEvent, &IsBody);
    nextId_ = 0;
}

void GTTFontPool::PurgeJob(DWORD jobId) {
    Held held(*this, __LINE__);
    // Lets kMayDrop strip this job from each body while Purge runs. Clearing it afterwards keeps
    // later purges from stripping the job again.
    gPurgeJob = jobId;
    pool_->Purge();
    gPurgeJob = 0;
}

void GTTFontPool::Purge() {
    Held held(*this, __LINE__);
    gPurgeJob = 0;
    pool_->Purge();
}

template <class Output>
BOOL GTTFontPool::SaveOwnedTo(Output& output, DWORD ownerId) {
    Held held(*this, __LINE__);
    // Copied so the filter gets the address of a DWORD that lives for the whole save.
    DWORD owner = ownerId;
    if constexpr (std::is_same_v<Output, KvBinaryFile>)
        return pool_->SaveToFile(output, &OwnerFilter, &owner);
    else
        return pool_->SaveToStream(output, &OwnerFilter, &owner);
}

template <class Input>
BOOL GTTFontPool::RestoreFrom(Input& input, DWORD jobId) {
    Held held(*this, __LINE__);
    // kAdded and kRestoredOver record this job on every body they enter or merge. Clearing it
    // afterwards stops later plain inserts from recording it.
    gCurrentJob = jobId;
    BOOL whole = 0;
    if constexpr (std::is_same_v<Input, KvBinaryFile>)
        whole = pool_->RestoreFromFile(input);
    else
        whole = pool_->RestoreFromStream(input);
    gCurrentJob = 0;
    return whole;
}

BOOL GTTFontPool::SaveToStream(KvVirtualOutputStream& stream, DWORD ownerId) {
    return SaveOwnedTo(stream, ownerId);
}

BOOL GTTFontPool::SaveToBinaryFile(KvBinaryFile& file, DWORD ownerId) {
    return SaveOwnedTo(file, ownerId);
}

BOOL GTTFontPool::RestoreFromStream(KvVirtualInputStream& stream, DWORD jobId) {
    return RestoreFrom(stream, jobId);
}

BOOL GTTFontPool::RestoreFromBinaryFile(KvBinaryFile& file, DWORD jobId) {
    return RestoreFrom(file, jobId);
}

BOOL GTTFontPool::SaveOwnedToFile(const KvWString& fileName, DWORD ownerId) {
    if (fileName.isNull())
        return 0;
    // Made as new, as the font database makes its files: never through a link, never over
    // what stands at the name.
    KvBinaryFile file(FileName(fileName).c_str(), "wbx");
    if (!file.isOpen())
        return 0;
    BOOL written = SaveOwnedTo(file, ownerId);
    // A flush failure turns a write that went through whole into 0.
    if (!file.flush())
        written = 0;
    return written;
}

BOOL GTTFontPool::RestoreFromFile(const KvWString& fileName, DWORD jobId) {
    if (fileName.isNull())
        return 0;
    KvBinaryFile file(FileName(fileName).c_str(), "rb");
    if (!file.isOpen())
        return 0;
    return RestoreFrom(file, jobId);
}

BOOL GTTFontPool::SaveOwned(KvBinaryFile& file, DWORD ownerId) {
    return SaveOwnedTo(file, ownerId);
}

BOOL GTTFontPool::SaveOwned(KvVirtualOutputStream& stream, DWORD ownerId) {
    return SaveOwnedTo(stream, ownerId);
}

BOOL GTTFontPool::Restore(KvBinaryFile& file, DWORD jobId) { return RestoreFrom(file, jobId); }

BOOL GTTFontPool::Restore(KvVirtualInputStream& stream, DWORD jobId) {
    return RestoreFrom(stream, jobId);
}

// The owner id is used as the job to purge, so bodies whose only job carries this id, and that no
// handle uses, are dropped.
void GTTFontPool::ReleaseOwner(DWORD ownerId) { PurgeJob(ownerId); }

void GTTFontPool::AddItem(std::unique_ptr<GKeyedItem> item) {
    Held held(*this, __LINE__);
    // A null item is ignored.
    if (item)
        items_.push_back(std::move(item));
}

void GTTFontPool::RemoveItem(DWORD key) {
    Held held(*this, __LINE__);
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [key](const auto& item) { return item->GetKey() == key; });
    if (found != items_.end())
        items_.erase(found);
}

uint32_t GTTFontPool::ItemCount() {
    Held held(*this, __LINE__);
    return uint32_t(items_.size());
}

uint32_t GTTFontPool::BodyCount() {
    Held held(*this, __LINE__);
    return pool_->Count();
}

DWORD GTTFontPool::NextId() {
    Held held(*this, __LINE__);
    // Post-increment: the first call after construction or Reset answers 0.
    return nextId_++;
}

int GTTFontPool::EntryEvent(MPersistentObject* a, MPersistentObject* b, int operation) {
    // a is the entry being entered or restored and b the one held. The callback runs inside
    // register operations that the pool's methods call under its lock, so it takes only body
    // locks.
    GTTFontFileBody* fresh = AsBody(a);
    GTTFontFileBody* held = AsBody(b);
    const DWORD job = gCurrentJob.load();
    switch (operation) {
    // A count of 1 is the pool's own hold on a newly entered body.
    case GKeyedPool::kAdded:
        if (fresh) {
            fresh->Lock();
            fresh->SetUseCount(1);
            if (job)
                fresh->AddJob(job);
            fresh->Unlock();
        }
        return 1;
    case GKeyedPool::kRestoredOver: {
        if (!fresh || !held)
            return 0;
        held->Lock();
        fresh->Lock();
        int answer = 0;
        // Only a strictly newer restored body replaces or merges. With held at generation 3 and
        // fresh at 5, a held count of 1 becomes 0, fresh takes count 1, and the answer 1 lets
        // fresh in.
        if (held->Generation() < fresh->Generation()) {
            if (held->UseCount() < 2) {
                held->SetUseCount(SHORT(held->UseCount() - 1));
                fresh->SetUseCount(1);
                if (job)
                    fresh->AddJob(job);
                answer = 1;
            } else {
                // Handles still use the held body, so fresh's caches and values are merged into
                // it, its generation is raised to fresh's, and the answer 0 keeps held in place.
                held->TakeOver(*fresh);
                held->SetGeneration(fresh->Generation());
                if (job)
                    held->AddJob(job);
            }
        } else if (job) {
            held->AddJob(job);
        }
        fresh->Unlock();
        held->Unlock();
        return answer;
    }
    case GKeyedPool::kCompare: {
        if (!fresh || !held)
            return 0;
        held->Lock();
        fresh->Lock();
        // Contents count as the same only at equal generation, since IsSameContents does not
        // compare generations.
        const bool same = fresh->Generation() == held->Generation() && fresh->IsSameContents(held);
        fresh->Unlock();
        held->Unlock();
        return same ? 1 : 0;
    }
    case GKeyedPool::kMayDrop: {
        if (!held)
            return 0;
        const DWORD purge = gPurgeJob.load();
        if (!purge)
            return 0;
        held->Lock();
        held->RemoveJob(purge);
        int answer = 0;
        // With jobs [7], a purge of job 7 and count 1, the body has no job and no handle left, so
        // it is dropped. At count 2 a handle still uses it, and it is kept with no jobs.
        if (held->JobCount() == 0 && held->UseCount() == 1) {
            held->SetUseCount(0);
            answer = 1;
        }
        held->Unlock();
        return answer;
    }
    default:
        return operation > 6 ? 0 : 1;
    }
}
