#include "persist/model/MPersistentCompositeOnDisk.h"

#include "kv/KvFactory.h"
#include "kv/KvIntrusiveList.h"
#include "kv/KvUndoJournal.h"
#include "kv/KvWString.h"
#include "model/StringConversions.h"
#include "persist/MFieldIO.h"
#include "persist/model/MPersistentCompositeOnDiskImp.h"
#include "persist/model/MSpoolFolder.h"
#include "persist/model/MStoreFolder.h"

#include <cstdio>
#include <mutex>

KV_REGISTER_CLASS(MPersistentCompositeOnDisk);

// One open handle's entry in the list of open stores.
struct MOpenStore : KvDLink {
    MOpenStore(const KvCString& storeName, const GCountedPtr& storeImplementation)
        : name(storeName), implementation(storeImplementation) {}

    KvCString name;
    GCountedPtr implementation;
};

namespace {

// The list of open stores, used under the store lock. Never destroyed: handles held by
// static objects still close after exit began.
KvIntrusiveDList& OpenStores() {
    static KvIntrusiveDList* const list = new KvIntrusiveDList;
    return *list;
}

// The first entry of that name (same length, same bytes), or null.
MOpenStore* FindOpenStore(const KvCString& name) {
    KvIntrusiveDList& list = OpenStores();
    for (KvDLink* link = list.first(); link && link != list.tail(); link = link->next) {
        auto* entry = static_cast<MOpenStore*>(link);
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

} // namespace

// --- Making and destroying ------------------------------------------------------------------

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(uint32_t option) : option_(option) {}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const KvWString& name, uint32_t option,
                                                       uint32_t key, Journal journal, Making making)
    : MPersistentObject(key), option_(option), journal_(journal), making_(making) {
    NarrowString(name, name_);
    Open();
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other)
    : MPersistentObject(other), name_(other.name_), option_(other.option_),
      journal_(other.journal_), making_(other.making_), lastBad_(other.lastBad_) {
    // Its own entry, so that closing either handle leaves the other's in the list.
    Open();
}

MPersistentCompositeOnDisk&
MPersistentCompositeOnDisk::operator=(const MPersistentCompositeOnDisk& other) {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (this == &other || (implementation_ && implementation_.Get() == other.implementation_.Get()))
        return *this;
    Close();
    MPersistentObject::operator=(other);
    option_ = other.option_;
    journal_ = other.journal_;
    making_ = other.making_;
    name_ = other.name_;
    lastBad_ = other.lastBad_;
    if (other.state_ == kOpen)
        Open();
    return *this;
}

MPersistentCompositeOnDisk::~MPersistentCompositeOnDisk() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    Close();
    // As the system refuses to delete a file that is open, a store another handle of the
    // process still uses keeps its file.
    if (option_ == kDeleteFile && !name_.isNull() && !FindOpenStore(name_)) {
        const std::string file = MStoreFolder::FileName(name_);
        MPersistentCompositeOnDiskImp::ForgetKeptIndex(file);
        std::remove(file.c_str());
        // A journal of a session that could not end goes with the file it would undo; a
        // spool file that never had one is spared the search for it.
        if (MSpoolFolder::MayHoldJournal(file))
            std::remove((file + KvUndoJournal::kSuffix).c_str());
        MSpoolFolder::FileRemoved(file);
    }
}

// --- Opening and closing --------------------------------------------------------------------

void MPersistentCompositeOnDisk::Open() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (state_ == kOpen)
        return;
    state_ = kOpen;
    const MOpenStore* open = FindOpenStore(name_);
    implementation_ =
        open ? open->implementation
             : GCountedPtr(new MPersistentCompositeOnDiskImp(
                   name_, Key(), journal_ == Journal::kKept, making_ == Making::kMayMake));
    making_ = Making::kMustFind;
    entry_ = new MOpenStore(name_, implementation_);
    OpenStores().linkAfter(OpenStores().tail()->prev, entry_);
}

void MPersistentCompositeOnDisk::Close() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (state_ != kOpen)
        return;
    state_ = kClosed;
    lastBad_ = Implementation()->IsBadHeld();
    lastFailure_ = Implementation()->Failure();
    lastFileFailure_ = Implementation()->FileFailureHeld();
    OpenStores().unlink(entry_);
    delete entry_;
    entry_ = nullptr;
    // Released at once: a closed handle that kept it would keep the implementation (and
    // its file) open after the last open handle went, so that the next handle to open
    // the name would make a second implementation on the same file.
    implementation_.Release();
}

bool MPersistentCompositeOnDisk::IsBad() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (state_ == kOpen)
        lastBad_ = Implementation()->IsBadHeld();
    return lastBad_ != 0;
}

std::string MPersistentCompositeOnDisk::Failure() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (state_ == kOpen)
        lastFailure_ = Implementation()->Failure();
    return lastFailure_;
}

KvFileFailure MPersistentCompositeOnDisk::FileFailure() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    if (state_ == kOpen)
        lastFileFailure_ = Implementation()->FileFailureHeld();
    return lastFileFailure_;
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDisk::Implementation() const {
    return static_cast<MPersistentCompositeOnDiskImp*>(implementation_.Get());
}

MPersistentCompositeOnDiskImp& MPersistentCompositeOnDisk::Attach(GCountedPtr& out) const {
    // Only opening takes the store lock (Open takes it itself): an open handle keeps its
    // implementation until the handle itself closes, and the operation then takes the lock.
    if (state_ != kOpen)
        const_cast<MPersistentCompositeOnDisk*>(this)->Open();
    out = implementation_;
    return *static_cast<MPersistentCompositeOnDiskImp*>(out.Get());
}

// --- Stored form ----------------------------------------------------------------------------

void MPersistentCompositeOnDisk::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(state_)
        .PutString(name_)
        .PutULong(option_);
}

void MPersistentCompositeOnDisk::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    ULONG state = 0;
    KvCString name;
    ULONG option = 0;
    // The stored state is not kept: a restored handle is open on the name read.
    if (!in.GetULong(state) || !in.GetString(name) || !in.GetULong(option))
        return;
    // A handle read from a store's file that names a file elsewhere opens and deletes
    // nothing: it stays closed, and bad.
    if (!MStoreFolder::Allows(name)) {
        Close();
        name_ = KvCString();
        option_ = 0;
        lastBad_ = 1;
        return;
    }
    option_ = option;
    // Already open on that name: reopening would only save and read the index again.
    if (state_ == kOpen && name == name_)
        return;
    Close();
    name_ = name;
    // A store of another name, first opened now.
    making_ = Making::kMayMake;
    Open();
}

// --- The object interface -------------------------------------------------------------------

bool MPersistentCompositeOnDisk::IsSameContents(const MPersistentObject* other) const {
    const auto* handle = dynamic_cast<const MPersistentCompositeOnDisk*>(other);
    return handle && handle->classId() == classId() && handle->name_ == name_ &&
           handle->state_ == state_ && handle->implementation_.Get() == implementation_.Get() &&
           handle->option_ == option_;
}

void MPersistentCompositeOnDisk::AddChild(MPersistentObject* object) {
    GCountedPtr held;
    Attach(held).AddChild(object);
}

void MPersistentCompositeOnDisk::AddFirstChild(MPersistentObject* object) {
    GCountedPtr held;
    Attach(held).AddFirstChild(object);
}

void MPersistentCompositeOnDisk::AddChildRef(const GCountedPtr& reference) {
    GCountedPtr held;
    Attach(held).AddChildRef(reference);
}

void MPersistentCompositeOnDisk::AddFirstChildRef(const GCountedPtr& reference) {
    GCountedPtr held;
    Attach(held).AddFirstChildRef(reference);
}

GCountedPtr& MPersistentCompositeOnDisk::LoadEqualRef(GCountedPtr& out,
                                                      const MPersistentObject* object) {
    GCountedPtr held;
    return Attach(held).LoadEqualRef(out, object);
}

GCountedPtr& MPersistentCompositeOnDisk::LoadByKeyRef(GCountedPtr& out, uint32_t key) {
    GCountedPtr held;
    return Attach(held).LoadByKeyRef(out, key);
}

GCountedPtr& MPersistentCompositeOnDisk::LoadByClassIdRef(GCountedPtr& out, KvClassId id) {
    GCountedPtr held;
    return Attach(held).LoadByClassIdRef(out, id);
}

bool MPersistentCompositeOnDisk::ReplaceChildByKeyRef(uint32_t key, const GCountedPtr& reference) {
    GCountedPtr held;
    return Attach(held).ReplaceChildByKeyRef(key, reference);
}

bool MPersistentCompositeOnDisk::ReplaceChildByClassIdRef(KvClassId id,
                                                          const GCountedPtr& reference) {
    GCountedPtr held;
    return Attach(held).ReplaceChildByClassIdRef(id, reference);
}

bool MPersistentCompositeOnDisk::ReplaceEqualChildRef(const MPersistentObject* object,
                                                      const GCountedPtr& reference) {
    GCountedPtr held;
    return Attach(held).ReplaceEqualChildRef(object, reference);
}

void MPersistentCompositeOnDisk::RemoveAllChildren() {
    GCountedPtr held;
    Attach(held).RemoveAllChildren();
}

GCountedPtr& MPersistentCompositeOnDisk::FindByKeyRef(GCountedPtr& out, uint32_t key) {
    GCountedPtr held;
    return Attach(held).FindByKeyRef(out, key);
}

GCountedPtr& MPersistentCompositeOnDisk::FindByClassIdRef(GCountedPtr& out, KvClassId id) {
    GCountedPtr held;
    return Attach(held).FindByClassIdRef(out, id);
}

GCountedPtr& MPersistentCompositeOnDisk::FindEqualRef(GCountedPtr& out,
                                                      const MPersistentObject* other) {
    GCountedPtr held;
    return Attach(held).FindEqualRef(out, other);
}

MPersistentObject* MPersistentCompositeOnDisk::FindFirst(MChildFunction function, void* argument) {
    GCountedPtr held;
    return Attach(held).FindFirst(function, argument);
}

MPersistentObject* MPersistentCompositeOnDisk::AsComposite() { return this; }

uint32_t MPersistentCompositeOnDisk::ChildCount() const {
    GCountedPtr held;
    return Attach(held).ChildCount();
}

uint32_t MPersistentCompositeOnDisk::TreeSize() const {
    GCountedPtr held;
    return Attach(held).TreeSize();
}

MChildIterator* MPersistentCompositeOnDisk::NewChildIterator() {
    GCountedPtr held;
    return Attach(held).NewChildIterator();
}
