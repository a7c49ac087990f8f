#include "kv/KvFactory.h"
#include "kv/KvFactoryChanges.h"

#include "kv/KvSmallBlockPool.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

// Both locks are constant-initialised, so that registrations work during any static
// initialisation and unregistrations during any static destruction. The instance lock
// guards making and destroying the factory, the entry lock its entries; destroying the
// factory under the instance lock takes the entry lock inside it.
constinit std::mutex gInstanceLock;
constinit std::mutex gEntryLock;
constinit KvFactory* gFactory = nullptr;

constexpr uint32_t kFactoryBuckets = 64;

// The create functions of the process-wide factory's id entries, by class id. A restore makes
// every object it reads by id, and this spares it both locks and the look-up in the set; the
// set stays the truth, and an id missing here is looked up there.
constinit std::atomic<KvCreateFunction> gCreateById[size_t(1) << (8 * sizeof(KvClassId))];
// The factory that keeps gCreateById: the process-wide one, not one a caller makes for itself.
constinit std::atomic<const KvFactory*> gPublished = nullptr;

constinit std::atomic<uint32_t> gChanges = 0;

bool isPublished(const KvFactory* factory) {
    return gPublished.load(std::memory_order_relaxed) == factory;
}

void countChange(const KvFactory* factory) {
    if (isPublished(factory))
        gChanges.fetch_add(1, std::memory_order_release);
}

} // namespace

class KvFactory::Entry : public ::KvCollectable {
public:
    enum Kind : uint8_t { kById, kByName };

    Entry(Kind kind, KvCreateFunction function, KvClassId id, const KvStringID& name)
        : kind_(kind), id_(id), create_(function), name_(name) {}

    Kind kind() const { return kind_; }
    KvClassId id() const { return id_; }
    KvCreateFunction create() const { return create_; }
    const KvStringID& name() const { return name_; }

private:
    Kind kind_;
    KvClassId id_;
    KvCreateFunction create_;
    KvStringID name_;
};

// Keyed by class id. An id entry never matches a name entry, whatever their fields.
class KvFactory::IdEntry : public KvFactory::Entry {
public:
    IdEntry(KvCreateFunction function, KvClassId id, const KvStringID& name)
        : Entry(kById, function, id, name) {}
    // A key for look-ups; keys by id compare ids only, whatever name they carry.
    IdEntry(KvClassId id, const KvStringID& anyName) : Entry(kById, nullptr, id, anyName) {}

    uint32_t hashCode() const override { return id(); }
    bool equals(const KvCollectable* other) const override {
        const Entry* entry = static_cast<const Entry*>(other);
        return entry->kind() == kById && entry->id() == id();
    }
};

// Keyed by class name: the exact string hash, the same length and bytes.
class KvFactory::NameEntry : public KvFactory::Entry {
public:
    NameEntry(KvCreateFunction function, KvClassId id, const KvStringID& name)
        : Entry(kByName, function, id, name) {}
    // A key for look-ups.
    explicit NameEntry(const KvStringID& name) : Entry(kByName, nullptr, KV_NO_CLASS_ID, name) {}

    uint32_t hashCode() const override { return name().hash(); }
    bool equals(const KvCollectable* other) const override {
        const Entry* entry = static_cast<const Entry*>(other);
        return entry->kind() == kByName && entry->name() == name();
    }
};

KvFactory::KvFactory() : KvSet(kFactoryBuckets) {}

KvFactory::~KvFactory() {
    std::lock_guard<std::mutex> guard(gEntryLock);
    if (isPublished(this)) {
        for (auto& create : gCreateById)
            create.store(nullptr, std::memory_order_relaxed);
        gPublished.store(nullptr, std::memory_order_relaxed);
        gChanges.fetch_add(1, std::memory_order_release);
    }
    deleteAll();
}

void KvFactory::addCreateFunction(KvCreateFunction function, KvClassId id) {
    addCreateFunction(function, id, KvStringID());
}

void KvFactory::addCreateFunction(KvCreateFunction function, KvClassId id, const KvStringID& name) {
    std::lock_guard<std::mutex> guard(gEntryLock);
    // An entry that cannot be made is left out.
    for (Entry* entry : {static_cast<Entry*>(new (std::nothrow) IdEntry(function, id, name)),
                         static_cast<Entry*>(new (std::nothrow) NameEntry(function, id, name))}) {
        if (entry && add(entry) != entry)
            delete entry; // the first registration of that key stays
        else if (entry && isPublished(this) && entry->kind() == Entry::kById)
            gCreateById[id].store(function, std::memory_order_release);
    }
    countChange(this);
}

void KvFactory::remove(const Entry& key) {
    std::lock_guard<std::mutex> guard(gEntryLock);
    Entry* removed = static_cast<Entry*>(take(&key));
    if (removed && isPublished(this) && removed->kind() == Entry::kById)
        gCreateById[removed->id()].store(nullptr, std::memory_order_release);
    if (removed)
        countChange(this);
    delete removed;
}

void KvFactory::removeCreateFunction(KvClassId id) { remove(IdEntry(id, unnamed_)); }

void KvFactory::removeCreateFunction(const KvStringID& name) { remove(NameEntry(name)); }

template <class Result, class Read>
Result KvFactory::read(const Entry& key, Result none, Read reader) const {
    std::lock_guard<std::mutex> guard(gEntryLock);
    const Entry* entry = static_cast<const Entry*>(lookup(&key));
    return entry ? reader(*entry) : none;
}

KvCreateFunction KvFactory::getCreateFunction(KvClassId id) const {
    return read(IdEntry(id, unnamed_), KvCreateFunction(nullptr),
                [](const Entry& e) { return e.create(); });
}

KvCreateFunction KvFactory::getCreateFunction(const KvStringID& name) const {
    return read(NameEntry(name), KvCreateFunction(nullptr),
                [](const Entry& e) { return e.create(); });
}

KvCollectable* KvFactory::create(KvClassId id) const {
    KvCreateFunction function = getCreateFunction(id);
    return function ? function() : nullptr;
}

KvCollectable* KvFactory::create(const KvStringID& name) const {
    KvCreateFunction function = getCreateFunction(name);
    return function ? function() : nullptr;
}

KvStringID KvFactory::stringIDOf(KvClassId id) const {
    return read(IdEntry(id, unnamed_), KvStringID(),
                [](const Entry& e) { return KvStringID(e.name()); });
}

KvClassId KvFactory::classIdOf(const KvStringID& name) const {
    return read(NameEntry(name), KV_NO_CLASS_ID, [](const Entry& e) { return e.id(); });
}

KvFactory* KvTheFactory() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (!gFactory) {
        gFactory = new KvFactory;
        gPublished.store(gFactory, std::memory_order_relaxed);
    }
    return gFactory;
}

void KvDestroyFactory() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    delete gFactory;
    gFactory = nullptr;
}

void KvRegisterClass(KvCreateFunction create, KvClassId id, const KvStringID& name) {
    KvTheFactory()->addCreateFunction(create, id, name);
}

void KvAddToFactory(KvCreateFunction create, KvClassId id) {
    KvRegisterClass(create, id, KvStringID("No_KvStringID"));
}

namespace {

// Removes one entry; the last removal takes the factory and the small-block cache with it.
template <class Key>
void unregister(const Key& key) {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (!gFactory)
        return;
    gFactory->removeCreateFunction(key);
    if (gFactory->hasNone()) {
        delete gFactory;
        gFactory = nullptr;
        smallBlockClearCache();
    }
}

} // namespace

void KvUnregisterClassId(KvClassId id) { unregister(id); }

void KvUnregisterClassName(const KvStringID& name) { unregister(name); }

KvCollectable* KvCreateFromFactory(KvClassId id) {
    if (KvCreateFunction create = gCreateById[id].load(std::memory_order_acquire))
        return create();
    return KvTheFactory()->create(id);
}

uint32_t KvFactoryChanges() { return gChanges.load(std::memory_order_acquire); }

KvCollectable* KvCreateFromFactoryByName(const KvStringID& name) {
    return KvTheFactory()->create(name);
}

KvStringID KvStringIDForClassId(KvClassId id) { return KvTheFactory()->stringIDOf(id); }

KvClassId KvClassIdForStringID(const KvStringID& name) { return KvTheFactory()->classIdOf(name); }

namespace {

// One bit per class id: set while a data class of that id is registered. Read on every
// object a filtered restore makes, so without a lock.
std::atomic<uint64_t> gDataClasses[0x10000 / 64];

void markDataClass(KvClassId id, bool data) {
    const uint64_t bit = uint64_t{1} << (id % 64);
    if (data)
        gDataClasses[id / 64].fetch_or(bit, std::memory_order_relaxed);
    else
        gDataClasses[id / 64].fetch_and(~bit, std::memory_order_relaxed);
}

} // namespace

bool KvIsDataClass(KvClassId id) {
    return (gDataClasses[id / 64].load(std::memory_order_relaxed) >> (id % 64)) & 1;
}

KvClassRegistration::KvClassRegistration(KvCreateFunction create, KvClassId id, const char* name,
                                         KvClassKind kind)
    : id_(id), name_(name), kind_(kind) {
    KvRegisterClass(create, id, KvStringID(name));
    if (kind_ == KvClassKind::Data)
        markDataClass(id_, true);
}

KvClassRegistration::~KvClassRegistration() {
    if (kind_ == KvClassKind::Data)
        markDataClass(id_, false);
    KvUnregisterClassId(id_);
    KvUnregisterClassName(KvStringID(name_));
}
