#include "persist/MPersistentCompositeOnDiskImp.h"

#include "kv/KvDiskBTree.h"
#include "kv/KvFactory.h"
#include "kv/KvFileAllocator.h"
#include "kv/kvstore.h"
#include "persist/GRecordProxy.h"
#include "persist/MFieldIO.h"
#include "persist/MStoreFolder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

KV_REGISTER_CLASS(MPersistentCompositeOnDiskImp);

namespace {

constexpr uint32_t kNone = KvFileAllocator::kNone;

// The class of the object that last passed the capacity test, in any store of the process;
// used under the store lock.
KvClassId gClassStoredLast = 0;

bool IsStoreClass(KvClassId id) {
    return id == MPersistentCompositeOnDiskImp::kStoreHandleClassId ||
           id == MPersistentCompositeOnDiskImp::kCommandStoreClassId;
}

GCountedPtr& Nothing(GCountedPtr& out) {
    out.Release();
    return out;
}

} // namespace

// Holds the store lock for one operation and makes the index usable.
class MPersistentCompositeOnDiskImp::Operation {
public:
    explicit Operation(const MPersistentCompositeOnDiskImp& store)
        : hold_(StoreLock()), ready_(const_cast<MPersistentCompositeOnDiskImp&>(store).Ready()) {}
    explicit operator bool() const { return ready_; }

private:
    std::lock_guard<KvLock> hold_;
    bool ready_;
};

KvLock& MPersistentCompositeOnDiskImp::StoreLock() {
    // Never destroyed: handles held by static objects still close after exit began.
    static KvLock* const lock = new KvLock;
    return *lock;
}

// --- Making and destroying ------------------------------------------------------------------

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp() : failed_(1) {}

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const KvCString& name, uint32_t key)
    : MPersistentObject(key), name_(name) {
    // Look-ups by class id, key or serial number go straight to the records that hold it.
    index_.KeepLookupIndex();
    std::lock_guard<KvLock> hold(StoreLock());
    OpenFile();
}

MPersistentCompositeOnDiskImp::~MPersistentCompositeOnDiskImp() {
    std::lock_guard<KvLock> hold(StoreLock());
    CloseFile();
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDiskImp::createSameKind() const {
    return new MPersistentCompositeOnDiskImp;
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDiskImp::duplicate() const {
    auto* copy = new MPersistentCompositeOnDiskImp;
    copy->MPersistentObject::operator=(*this);
    return copy;
}

void MPersistentCompositeOnDiskImp::OpenFile() {
    failed_ = 0;
    indexPending_ = false;
    // No mode: the file is opened for update, or created when it does not exist.
    file_ = std::make_unique<KvFileAllocator>(MStoreFolder::FileName(name_).c_str());
    if (file_->isOpen() && !file_->hasError()) {
        directory_ = std::make_unique<KvDiskBTree>(file_.get(), kCacheBuffers, 0, kKeyLength, 0,
                                                   kNone, 0, kOrder, kMinEntries);
        index_.RemoveAllMembers();
        // A file that existed holds the index saved when it was closed. It is read by the
        // first operation: the objects it names may reopen stores, this one among them,
        // which must find this implementation in the list of open stores by then.
        indexPending_ = std::strcmp(file_->mode(), "rb+") == 0;
    }
    CheckFile();
}

void MPersistentCompositeOnDiskImp::CloseFile() {
    SaveIndex();
    // The directory writes its record back, so it goes before the file.
    directory_.reset();
    file_.reset();
}

bool MPersistentCompositeOnDiskImp::Ready() {
    if (!indexPending_)
        return true;
    // The index is an object graph of its own; read inside another restore, it would be
    // numbered into that restore's table and misread.
    if (KvRestoreTableScope::current())
        return false;
    indexPending_ = false;
    LoadIndex();
    return true;
}

void MPersistentCompositeOnDiskImp::LoadIndex() {
    index_.RemoveAllMembers();
    KvCString key;
    uint32_t offset = kNone;
    // A file whose store was never closed (or an empty one) has no index: the store starts
    // with an empty one rather than read at an offset nobody gave.
    if (directory_->removeEntry(kIndexKey, key, offset) == 1 && offset != kNone) {
        if (file_->moveTo(offset)) {
            const MStoreFolder confine(name_);
            KvRestoreIntoFromFile(*file_, &index_);
        }
        file_->releaseSpace(offset);
    }
    CheckFile();
}

void MPersistentCompositeOnDiskImp::SaveIndex() {
    // A file whose index was never read still holds it. Inside a save running on this
    // thread, the index would be numbered into that save's graph.
    if (!file_ || !directory_ || indexPending_ || FileFailed() || KvSaveTableScope::current())
        return;
    const uint32_t size = index_.graphStoredByteCount();
    const uint32_t offset = file_->reserveSpace(size);
    if (offset == kNone) {
        Fail();
        return;
    }
    if (WriteAt(offset, size, index_) && directory_->insertEntry(kIndexKey, offset) == 1) {
        file_->flush();
        CheckFile();
        return;
    }
    if (!CheckFile())
        file_->releaseSpace(offset);
    Fail();
}

// --- State ----------------------------------------------------------------------------------

bool MPersistentCompositeOnDiskImp::FileFailed() const {
    return !file_ || !file_->isOpen() || file_->hasError();
}

bool MPersistentCompositeOnDiskImp::CheckFile() {
    if (FileFailed())
        failed_ = 1;
    return failed_ != 0;
}

void MPersistentCompositeOnDiskImp::Fail() { failed_ = 1; }

bool MPersistentCompositeOnDiskImp::IsBad() const {
    std::lock_guard<KvLock> hold(StoreLock());
    return failed_ != 0 || FileFailed();
}

uint32_t MPersistentCompositeOnDiskImp::RecordCount() const {
    const Operation operation(*this);
    return index_.MemberCount();
}

// --- Stored form ----------------------------------------------------------------------------

uint32_t MPersistentCompositeOnDiskImp::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &MPersistentCompositeOnDiskImp::Save);
}

void MPersistentCompositeOnDiskImp::readFieldsFromStream(KvVirtualInputStream& stream) {
    Restore(stream);
}

void MPersistentCompositeOnDiskImp::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void MPersistentCompositeOnDiskImp::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    Save(stream);
}

void MPersistentCompositeOnDiskImp::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void MPersistentCompositeOnDiskImp::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void MPersistentCompositeOnDiskImp::Restore(MFieldReader in) {
    in.ReadBase<MPersistentObject>(*this).Version(kVersion);
}

// --- Storing --------------------------------------------------------------------------------

void MPersistentCompositeOnDiskImp::AddChildRef(const GCountedPtr& reference) {
    const Operation operation(*this);
    if (!operation || !reference || failed_ || !PassesCapacity(*reference))
        return;
    if (GRecordPtr record = Store(*reference))
        index_.AddMember(record);
}

void MPersistentCompositeOnDiskImp::AddFirstChildRef(const GCountedPtr& reference) {
    AddChildRef(reference);
}

void MPersistentCompositeOnDiskImp::AddChild(MPersistentObject* object) {
    // Held from here on, so that what is not kept (a copy is stored) is deleted.
    if (object)
        AddChildRef(GCountedPtr(object));
}

void MPersistentCompositeOnDiskImp::AddFirstChild(MPersistentObject* object) { AddChild(object); }

bool MPersistentCompositeOnDiskImp::PassesCapacity(const MPersistentObject& object) const {
    const KvClassId id = object.classId();
    const bool closesLast =
        id == kClosingClassId && std::find(std::begin(kClosedClassIds), std::end(kClosedClassIds),
                                           gClassStoredLast) != std::end(kClosedClassIds);
    if (index_.MemberCount() > kMaxRecords && id != kPageEndClassId && !closesLast)
        return false;
    gClassStoredLast = id;
    return true;
}

GRecordPtr MPersistentCompositeOnDiskImp::Store(MPersistentObject& object) {
    if (failed_)
        return {};
    if (IsStoreClass(object.classId())) {
        GRecordPtr record(new GRecordProxy(object));
        return SaveBody(object, *record) ? record : GRecordPtr();
    }
    if (!object.AsComposite()) {
        GRecordPtr record(new GRecord(object));
        return SaveBody(object, *record) ? record : GRecordPtr();
    }
    // A composite: each child in a region of its own under a member record, and the
    // composite itself without its children.
    auto* composite = new GRecordComposite(object);
    GRecordPtr record(composite);
    std::unique_ptr<MChildIterator> children(object.NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (!child)
            continue;
        GRecordPtr member = Store(*child);
        if (!member) {
            Discard(*record);
            return {};
        }
        composite->AddMember(member);
    }
    std::unique_ptr<MPersistentObject> body(object.createSameKind());
    body->SetKey(object.Key());
    body->SetSerialNumber(object.SerialNumber());
    if (!SaveBody(*body, *record)) {
        Discard(*record);
        return {};
    }
    return record;
}

bool MPersistentCompositeOnDiskImp::SaveBody(const MPersistentObject& body, GRecord& record) {
    if (failed_ || FileFailed() || !directory_)
        return false;
    // A save running on this thread would number the body into its own graph.
    if (KvSaveTableScope::current())
        return false;
    const uint32_t size = KvGraphStoredByteCount(&body);
    const uint32_t offset = file_->reserveSpace(size);
    if (offset == kNone) {
        Fail();
        return false;
    }
    if (WriteAt(offset, size, body) &&
        (directory_->insertEntry(record.DirectoryKey().data(), offset) == 1 ||
         FileUnderFreeKey(offset, size, body, record)))
        // The body's bytes may reach the file only now, as the directory writes its node.
        return !CheckFile();
    if (!CheckFile())
        file_->releaseSpace(offset);
    Fail();
    return false;
}

bool MPersistentCompositeOnDiskImp::WriteAt(uint32_t offset, uint32_t size,
                                            const KvCollectable& body) {
    if (!file_->moveTo(offset))
        return false;
    KvSaveObjectToFile(*file_, &body);
    // A class whose storedByteCount falls short of its save would have overwritten the
    // region after this one.
    return !CheckFile() && file_->position() <= int64_t{offset} + size;
}

bool MPersistentCompositeOnDiskImp::KeyPresent(const char* key) {
    KvCString found;
    uint32_t value = kNone;
    return directory_->findEntry(key, found, value) == 1;
}

bool MPersistentCompositeOnDiskImp::FileUnderFreeKey(uint32_t offset, uint32_t size,
                                                     const MPersistentObject& body,
                                                     GRecord& record) {
    // The insert failed without the key being there: the directory is damaged.
    if (!KeyPresent(record.DirectoryKey().data()))
        return false;
    // Another object of this store has the serial number: a copy, or an object restored
    // from elsewhere. Filing this one under the same key would lose one of them, so it
    // takes a number of the store's own, which the body saved must carry too, so that
    // whatever is read back names its record.
    std::unique_ptr<MPersistentObject> renamed(body.duplicate());
    for (;;) {
        const uint32_t serial = nextOwnSerial_--;
        if (serial == 0)
            return false; // every number tried
        const GRecord::KeyText key = GRecord::DirectoryKeyOf(serial);
        if (KeyPresent(key.data()))
            continue;
        renamed->SetSerialNumber(serial);
        if (!WriteAt(offset, size, *renamed) || directory_->insertEntry(key.data(), offset) != 1)
            return false;
        record.SetSerialNumber(serial);
        return true;
    }
}

// --- Reading back ---------------------------------------------------------------------------

MPersistentObject* MPersistentCompositeOnDiskImp::ReadBody(uint32_t offset) {
    // A restore running on this thread would swallow the read into its own graph.
    if (KvRestoreTableScope::current() || !file_->moveTo(offset))
        return nullptr;
    KvCollectable* restored = nullptr;
    bool whole = false;
    {
        const MStoreFolder confine(name_);
        whole = KvRestoreObjectFromFile(*file_, restored);
    }
    auto* object = dynamic_cast<MPersistentObject*>(restored);
    if (!whole || !object) {
        delete restored; // the restore's table is gone: nothing else can refer to it
        object = nullptr;
    }
    CheckFile();
    return object;
}

GCountedPtr& MPersistentCompositeOnDiskImp::ReadObject(GCountedPtr& out, const GRecord& record,
                                                       bool take) {
    out.Release();
    if (!directory_ || FileFailed())
        return out;
    const GRecord::KeyText key = record.DirectoryKey();
    KvCString found;
    uint32_t offset = kNone;
    // A take removes the key at once, which finds its region in the same descent.
    const bool filed = take ? directory_->removeEntry(key.data(), found, offset) == 1
                            : directory_->findEntry(key.data(), found, offset) == 1;
    if (filed && offset != kNone)
        out.Assign(ReadBody(offset));
    if (!out) {
        // An object that cannot be read stays where it is.
        if (take && filed)
            directory_->insertEntry(key.data(), offset);
        CheckFile();
        return out;
    }
    if (GRecordComposite* composite = const_cast<GRecord&>(record).AsCompositeRecord()) {
        GRecordComposite::Cursor members(*composite);
        while (members.Advance()) {
            const GRecordPtr member = members.Current();
            GCountedPtr child;
            ReadObject(child, *member, take);
            if (!child) {
                if (take)
                    Discard(*member); // it leaves with its composite's record
                continue;
            }
            // A store child goes in as a store; a composite that does not take it that way
            // takes it as any other child.
            const uint32_t before = out->ChildCount();
            if (IsStoreClass(child->classId()))
                out->AddChildRef(child);
            if (!IsStoreClass(child->classId()) || out->ChildCount() == before)
                out->AddChild(child.Get());
        }
    }
    if (take)
        file_->releaseSpace(offset);
    CheckFile();
    return out;
}

bool MPersistentCompositeOnDiskImp::Discard(const GRecord& record) {
    if (!directory_ || FileFailed())
        return false;
    if (GRecordComposite* composite = const_cast<GRecord&>(record).AsCompositeRecord()) {
        GRecordComposite::Cursor members(*composite);
        while (members.Advance())
            Discard(*members.Current());
    }
    KvCString found;
    uint32_t offset = kNone;
    if (directory_->removeEntry(record.DirectoryKey().data(), found, offset) != 1)
        return false;
    file_->releaseSpace(offset);
    CheckFile();
    return true;
}

GCountedPtr& MPersistentCompositeOnDiskImp::TakeObject(GCountedPtr& out, const GRecord& record) {
    return ReadObject(out, record, true);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FetchObject(GCountedPtr& out, const GRecord& record) {
    return ReadObject(out, record, false);
}

bool MPersistentCompositeOnDiskImp::ReplaceObject(const GRecord& record,
                                                  const GCountedPtr& replacement,
                                                  GRecordPtr& made) {
    made.Release();
    if (!directory_ || !KeyPresent(record.DirectoryKey().data()))
        return false;
    // The old object goes without being read back: nothing of it is wanted.
    Discard(record);
    if (replacement)
        made = Store(*replacement);
    return true;
}

// --- Look-ups -------------------------------------------------------------------------------

GCountedPtr& MPersistentCompositeOnDiskImp::LoadEqualRef(GCountedPtr& out,
                                                         const MPersistentObject* object) {
    const Operation operation(*this);
    return operation ? index_.TakeMember(out, GRecordQuery::EqualTo(object), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::LoadByKeyRef(GCountedPtr& out, uint32_t key) {
    const Operation operation(*this);
    return operation ? index_.TakeMember(out, GRecordQuery::Key(key), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::LoadByClassIdRef(GCountedPtr& out, KvClassId id) {
    const Operation operation(*this);
    return operation ? index_.TakeMember(out, GRecordQuery::ClassId(id), *this) : Nothing(out);
}

bool MPersistentCompositeOnDiskImp::ReplaceChildByKeyRef(uint32_t key,
                                                         const GCountedPtr& reference) {
    const Operation operation(*this);
    return operation && reference && index_.ReplaceMember(GRecordQuery::Key(key), reference, *this);
}

bool MPersistentCompositeOnDiskImp::ReplaceChildByClassIdRef(KvClassId id,
                                                             const GCountedPtr& reference) {
    const Operation operation(*this);
    return operation && reference &&
           index_.ReplaceMember(GRecordQuery::ClassId(id), reference, *this);
}

bool MPersistentCompositeOnDiskImp::ReplaceEqualChildRef(const MPersistentObject* object,
                                                         const GCountedPtr& reference) {
    const Operation operation(*this);
    return operation && reference &&
           index_.ReplaceMember(GRecordQuery::EqualTo(object), reference, *this);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindByKeyRef(GCountedPtr& out, uint32_t key) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::Key(key), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindByClassIdRef(GCountedPtr& out, KvClassId id) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::ClassId(id), *this) : Nothing(out);
}

GCountedPtr& MPersistentCompositeOnDiskImp::FindEqualRef(GCountedPtr& out,
                                                         const MPersistentObject* other) {
    const Operation operation(*this);
    return operation ? index_.FetchMember(out, GRecordQuery::EqualTo(other), *this) : Nothing(out);
}

MPersistentObject* MPersistentCompositeOnDiskImp::FindFirst(MChildFunction, void*) {
    return nullptr;
}

void MPersistentCompositeOnDiskImp::RemoveAllChildren() {
    std::lock_guard<KvLock> hold(StoreLock());
    if (!FileFailed() && directory_)
        directory_->clearAll();
    directory_.reset();
    if (!FileFailed())
        file_->erase();
    file_.reset();
    // A record that carries another store closes it as it goes.
    index_.RemoveAllMembers();
    OpenFile();
}

MPersistentObject* MPersistentCompositeOnDiskImp::AsComposite() { return this; }

uint32_t MPersistentCompositeOnDiskImp::ChildCount() const {
    const Operation operation(*this);
    return index_.ObjectCount();
}

uint32_t MPersistentCompositeOnDiskImp::TreeSize() const { return ChildCount(); }

MChildIterator* MPersistentCompositeOnDiskImp::NewChildIterator() {
    const Operation operation(*this);
    return new MPersistentCompositeOnDiskIterator(*this);
}

// --- Iterator -------------------------------------------------------------------------------

MPersistentCompositeOnDiskIterator::MPersistentCompositeOnDiskIterator(
    MPersistentCompositeOnDiskImp& store)
    : store_(store), keep_(store.ReferenceWord() >= 0 ? &store : nullptr), cursor_(store.index_) {}

MPersistentCompositeOnDiskIterator::~MPersistentCompositeOnDiskIterator() {
    std::lock_guard<KvLock> hold(MPersistentCompositeOnDiskImp::StoreLock());
    current_.Release();
}

MPersistentObject* MPersistentCompositeOnDiskIterator::Current() { return CurrentRef().Get(); }

GCountedPtr MPersistentCompositeOnDiskIterator::CurrentRef() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    if (!current_ && operation) {
        if (const GRecordPtr record = cursor_.Current())
            store_.FetchObject(current_, *record);
    }
    return current_;
}

void MPersistentCompositeOnDiskIterator::ReplaceCurrent(MPersistentObject* object) {
    ReplaceCurrentRef(GCountedPtr(object));
}

bool MPersistentCompositeOnDiskIterator::ReplaceCurrentRef(const GCountedPtr& reference) {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    const GRecordPtr record = cursor_.Current();
    if (!operation || !record || !reference)
        return false;
    current_.Release();
    GRecordPtr made;
    if (!store_.ReplaceObject(*record, reference, made))
        return false;
    if (made)
        cursor_.Replace(made);
    else
        cursor_.Unlink();
    return true;
}

GCountedPtr MPersistentCompositeOnDiskIterator::RemoveCurrent() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    const GRecordPtr record = cursor_.Current();
    GCountedPtr out;
    if (!operation || !record)
        return out;
    current_.Release();
    if (store_.TakeObject(out, *record))
        cursor_.Unlink();
    return out;
}

bool MPersistentCompositeOnDiskIterator::Advance() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    current_.Release();
    return operation && cursor_.Advance();
}

void MPersistentCompositeOnDiskIterator::Rewind() {
    const MPersistentCompositeOnDiskImp::Operation operation(store_);
    current_.Release();
    cursor_.Restart();
}
