#include "kv/kvstore.h"

#include "kv/KvBTree.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvUtility.h"
#include "kv/KvVirtualStream.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Nothing can be saved or restored without the thread's table.
[[noreturn]] void tableMissing() {
    std::fputs("Assertion failed: 0 != table_\n", stderr);
    std::abort();
}

} // namespace

// ---------------------------------------------------------------------------------------
// The save table

namespace {

// A class name and the number it received.
class NameEntry : public KvCollectable {
public:
    NameEntry(const KvStringID& name, uint32_t number) : name_(name), number_(number) {}

    uint32_t number() const { return number_; }
    uint32_t hashCode() const override { return name_.hash(); }
    // The same length and bytes; the set holds nothing but names.
    bool equals(const KvCollectable* other) const override {
        return static_cast<const NameEntry*>(other)->name_ == name_;
    }

private:
    KvStringID name_;
    uint32_t number_;
};

constexpr uint32_t kSaveTableSlots = 64;
constexpr uint32_t kNameBuckets = 16;

// The slot an address starts probing at: its identity hash, spread over the whole word so
// that addresses a fixed stride apart do not crowd into neighbouring slots.
uint32_t firstSlot(const KvCollectable* object, uint32_t capacity) {
    uint64_t h = uint64_t(KvIdentityHash(object)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32) & (capacity - 1);
}

} // namespace

KvSaveTable::KvSaveTable()
    : inline_(), slots_(inline_), capacity_(kInlineSlots), objects_(0), count_(0) {
    uint32_t number;
    enterObject(&KvNilObject, number);
}

KvSaveTable::~KvSaveTable() {
    if (slots_ != inline_)
        delete[] slots_;
    if (names_)
        names_->deleteAll();
}

bool KvSaveTable::grow() { return growTo(capacity_ ? 2 * capacity_ : kSaveTableSlots); }

bool KvSaveTable::reserve(uint32_t objects) {
    const uint64_t slots = 2 * (uint64_t(objects_) + objects + 1);
    if (slots <= capacity_)
        return true;
    uint64_t capacity = kSaveTableSlots;
    while (capacity < slots)
        capacity *= 2;
    return capacity <= (uint64_t(1) << 31) && growTo(uint32_t(capacity));
}

bool KvSaveTable::growTo(uint32_t capacity) {
    Slot* slots = capacity > capacity_ ? new (std::nothrow) Slot[capacity]() : nullptr;
    if (!slots)
        return false;
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (const KvCollectable* object = slots_[i].object) {
            uint32_t j = firstSlot(object, capacity);
            while (slots[j].object)
                j = (j + 1) & (capacity - 1);
            slots[j] = slots_[i];
        }
    }
    if (slots_ != inline_)
        delete[] slots_;
    slots_ = slots;
    capacity_ = capacity;
    return true;
}

bool KvSaveTable::enterObject(const KvCollectable* object, uint32_t& number) {
    // At most half full, so that probe runs stay short and a free slot always exists.
    if (2 * (objects_ + 1) > capacity_ && !grow())
        tableMissing();
    uint32_t i = firstSlot(object, capacity_);
    for (; slots_[i].object; i = (i + 1) & (capacity_ - 1)) {
        if (slots_[i].object == object) {
            number = slots_[i].number;
            return false;
        }
    }
    slots_[i] = {object, count_};
    ++objects_;
    number = count_++;
    return true;
}

bool KvSaveTable::findObject(const KvCollectable* object, uint32_t& number) const {
    if (capacity_ == 0)
        return false;
    for (uint32_t i = firstSlot(object, capacity_); slots_[i].object;
         i = (i + 1) & (capacity_ - 1)) {
        if (slots_[i].object == object) {
            number = slots_[i].number;
            return true;
        }
    }
    return false;
}

bool KvSaveTable::enterStringID(const KvStringID& name, uint32_t& number) {
    NameEntry key(name, count_);
    if (!names_) {
        names_.reset(new (std::nothrow) KvSet(kNameBuckets));
        if (!names_)
            tableMissing();
    }
    if (const KvCollectable* found = names_->lookup(&key)) {
        number = static_cast<const NameEntry*>(found)->number();
        return false;
    }
    names_->add(new NameEntry(key));
    number = count_++;
    return true;
}

// ---------------------------------------------------------------------------------------
// The restore table

KvRestoreTable::KvRestoreTable()
    : entries_(own_), count_(0), capacity_(kOwnEntries), depth_(0), unowned_(0), failed_(false) {
    // Number 0 is the nil object: without it no number would mean what the input says.
    if (!append(&KvNilObject))
        failed_ = true;
}

KvRestoreTable::~KvRestoreTable() {
    dropUnowned();
    if (entries_ != own_)
        delete[] entries_;
}

bool KvRestoreTable::moveTo(uint32_t capacity) {
    Entry* grown = new (std::nothrow) Entry[capacity]();
    if (!grown)
        return false;
    std::copy_n(entries_, count_, grown);
    if (entries_ != own_)
        delete[] entries_;
    entries_ = grown;
    capacity_ = capacity;
    return true;
}

bool KvRestoreTable::push(KvCollectable* object, uint32_t holders, KvClassId classId) {
    if (count_ == capacity_) {
        const uint32_t capacity = KvNextCapacity(capacity_, sizeof(Entry));
        if (capacity <= capacity_ || !moveTo(capacity))
            return false;
    }
    // Field by field: an entry made on the caller's side and copied whole is loaded at once
    // from parts just stored one by one, which the processor cannot pass on without a stall,
    // and a restore appends for every object it meets.
    Entry& entry = entries_[count_++];
    entry.object = object;
    entry.holders = holders;
    entry.classId = classId;
    entry.retired = false;
    if (index_ && object)
        (*index_)[reinterpret_cast<uintptr_t>(object)] = count_ - 1;
    return true;
}

void KvRestoreTable::retire(uint32_t n) {
    if (n >= count_)
        return;
    entries_[n].retired = true;
    if (index_ && entries_[n].object) {
        const auto address = reinterpret_cast<uintptr_t>(entries_[n].object);
        if (const uint32_t* found = index_->find(address); found && *found == n)
            index_->erase(address);
    }
}

void KvRestoreTable::forget(const KvCollectable* object) {
    if (!index_) {
        index_ = std::make_unique<KvIntegerMap<uintptr_t, uint32_t>>();
        index_->reserve(count_);
        for (uint32_t n = 1; n < count_; ++n) {
            if (entries_[n].object && !entries_[n].retired)
                (*index_)[reinterpret_cast<uintptr_t>(entries_[n].object)] = n;
        }
    }
    if (const uint32_t* found = index_->find(reinterpret_cast<uintptr_t>(object)))
        retire(*found);
}

bool KvRestoreTable::reserve(uint32_t objects) {
    const uint64_t wanted = uint64_t(count_) + objects;
    if (wanted <= capacity_)
        return true;
    if (wanted > (uint64_t(1) << 31) / sizeof(Entry))
        return false;
    return moveTo(uint32_t(wanted));
}

bool KvRestoreTable::append(KvCollectable* object) { return push(object, 1, 0); }

bool KvRestoreTable::appendClassId(KvClassId id) { return push(nullptr, 0, id); }

bool KvRestoreTable::objectAt(uint32_t n, KvCollectable*& object) const {
    if (n >= count_ || !entries_[n].object || entries_[n].retired || entries_[n].holders == 0)
        return false;
    object = entries_[n].object;
    return true;
}

bool KvRestoreTable::referTo(uint32_t n, KvCollectable*& object) {
    if (n >= count_ || !entries_[n].object || entries_[n].retired)
        return false;
    if (entries_[n].holders++ == 0)
        --unowned_;
    object = entries_[n].object;
    return true;
}

uint32_t KvRestoreTable::numberOf(const KvCollectable* object) const {
    if (index_) {
        const uint32_t* found = index_->find(reinterpret_cast<uintptr_t>(object));
        return found ? *found : 0;
    }
    for (uint32_t n = count_; n-- > 1;) {
        if (entries_[n].object == object && !entries_[n].retired)
            return n;
    }
    return 0;
}

void KvRestoreTable::disown(KvCollectable* object) {
    const uint32_t n = object ? numberOf(object) : 0;
    // The nil object and what the restore did not make are not the table's to delete.
    if (n != 0 && entries_[n].holders > 0 && --entries_[n].holders == 0)
        ++unowned_;
}

uint32_t KvRestoreTable::holdersOf(const KvCollectable* object) const {
    const uint32_t n = object ? numberOf(object) : 0;
    return n != 0 ? entries_[n].holders : 0;
}

namespace {

// What an object of the library holds without owning it: a collection its elements (a
// dictionary's are its pairs), a pair its key and value. Other classes delete what they
// own themselves and are not looked into.
void collectHeld(KvCollectable* object, std::vector<KvCollectable*>& held) {
    if (auto* container = dynamic_cast<KvContainer*>(object)) {
        container->forEach(
            [](KvCollectable* element, void* data) {
                static_cast<std::vector<KvCollectable*>*>(data)->push_back(element);
            },
            &held);
    } else if (auto* pair = dynamic_cast<KvCollectableAssociation*>(object)) {
        if (pair->key())
            held.push_back(pair->key());
        if (pair->value())
            held.push_back(pair->value());
    }
}

// Deletes an object whose held objects are seen to by the caller: a dictionary lets go of
// its pairs first, since they are among them.
void deleteAlone(KvCollectable* object) {
    if (auto* dictionary = dynamic_cast<KvBTreeDictionary*>(object))
        dictionary->KvBTree::removeAll();
    delete object;
}

// Deletes root with everything the library's collections and pairs reachable from it hold,
// each object once: a graph of which nothing else holds any part.
void deleteGraph(KvCollectable* root) {
    std::unordered_set<KvCollectable*> seen;
    std::vector<KvCollectable*> order;
    std::vector<KvCollectable*> work{root};
    while (!work.empty()) {
        KvCollectable* object = work.back();
        work.pop_back();
        if (object == &KvNilObject || !seen.insert(object).second)
            continue;
        order.push_back(object);
        collectHeld(object, work);
    }
    for (KvCollectable* object : order)
        deleteAlone(object);
}

} // namespace

void KvRestoreTable::dropUnowned() {
    if (unowned_ == 0)
        return;
    unowned_ = 0;
    std::unordered_map<const KvCollectable*, uint32_t> numbers;
    std::vector<uint32_t> work;
    for (uint32_t n = 1; n < count_; ++n) {
        const Entry& entry = entries_[n];
        if (!entry.object || entry.retired)
            continue;
        numbers[entry.object] = n;
        if (entry.holders == 0)
            work.push_back(n);
    }
    std::vector<KvCollectable*> held;
    while (!work.empty()) {
        Entry& entry = entries_[work.back()];
        work.pop_back();
        entry.retired = true;
        held.clear();
        collectHeld(entry.object, held);
        for (KvCollectable* object : held) {
            auto found = numbers.find(object);
            if (found == numbers.end()) {
                // A pair the dictionary made itself rather than restored is still its own.
                if (dynamic_cast<KvBTreeDictionary*>(entry.object))
                    delete object;
                continue;
            }
            Entry& other = entries_[found->second];
            if (!other.retired && other.holders > 0 && --other.holders == 0)
                work.push_back(found->second);
        }
        deleteAlone(entry.object);
    }
}

bool KvRestoreTable::classIdAt(uint32_t n, KvClassId& id) const {
    if (n >= count_ || entries_[n].object)
        return false;
    id = entries_[n].classId;
    return true;
}

// ---------------------------------------------------------------------------------------
// The per-thread tables

namespace {

// One thread-local storage index per kind of table, for the life of the module. It is
// made on first use, so a save during any static initialisation finds it.
template <class Table>
class KvThreadTableSlot {
public:
    KvThreadTableSlot() : index_(TlsAlloc()) {}
    ~KvThreadTableSlot() {
        if (index_ != TLS_OUT_OF_INDEXES)
            TlsFree(index_);
    }
    KvThreadTableSlot(const KvThreadTableSlot&) = delete;
    KvThreadTableSlot& operator=(const KvThreadTableSlot&) = delete;

    static KvThreadTableSlot& instance() {
        static KvThreadTableSlot slot;
        return slot;
    }

    // The thread's table as the slot holds it, read from the thread's own copy: a save or
    // restore asks for it at every level of every object it meets.
    static Table* get() { return tMirror; }
    // A new table in the slot, or null when it cannot be had.
    Table* make() {
        if (index_ == TLS_OUT_OF_INDEXES)
            return nullptr;
        Table* table = new (std::nothrow) Table;
        if (table && !TlsSetValue(index_, table)) {
            delete table;
            table = nullptr;
        }
        tMirror = table;
        return table;
    }
    void destroy(Table* table) {
        TlsSetValue(index_, nullptr);
        tMirror = nullptr;
        delete table;
    }

private:
    DWORD index_;
    // What TlsGetValue(index_) answers on this thread; only make and destroy change either.
    static constinit thread_local Table* tMirror;
};

template <class Table>
constinit thread_local Table* KvThreadTableSlot<Table>::tMirror = nullptr;

} // namespace

template <class Table>
KvTableScope<Table>::KvTableScope() : table_(KvThreadTableSlot<Table>::get()), created_(false) {
    if (!table_) {
        table_ = KvThreadTableSlot<Table>::instance().make();
        if (!table_)
            tableMissing();
        created_ = true;
    }
}

template <class Table>
KvTableScope<Table>::~KvTableScope() {
    if (created_)
        KvThreadTableSlot<Table>::instance().destroy(table_);
}

template <class Table>
Table* KvTableScope<Table>::current() {
    return KvThreadTableSlot<Table>::get();
}

template class KvTableScope<KvSaveTable>;
template class KvTableScope<KvRestoreTable>;

// ---------------------------------------------------------------------------------------
// Saving

namespace {

// The three ways an object goes out: on a binary file, on a virtual stream, or only
// counted. One algorithm drives them all, so the count agrees with what a file receives.
struct FileWriter {
    KvBinaryFile& file;

    void magic() { file.writeLong(KV_STORE_MAGIC); }
    void reference(uint32_t n) {
        file.writeUShort(KV_REFERENCE_TAG);
        file.writeLong(static_cast<LONG>(n));
    }
    void classId(KvClassId id) {
        const unsigned short tag = id;
        if (!file.writeCached(&tag, sizeof tag))
            file.writeUShort(tag);
    }
    void newStringID(const KvStringID& name) {
        file.writeUShort(KV_NEW_STRING_ID_TAG);
        name.storeToFile(file);
    }
    void stringIDIndex(uint32_t n) {
        file.writeUShort(KV_STRING_ID_INDEX_TAG);
        file.writeLong(static_cast<LONG>(n));
    }
    void contents(const KvCollectable& object) { object.writeFieldsToFile(file); }
};

struct StreamWriter {
    KvVirtualOutputStream& stream;

    void magic() {}
    void reference(uint32_t n) {
        stream.write('@');
        stream.write(static_cast<int>(n));
    }
    void classId(KvClassId id) {
        stream.write(':');
        stream.write(static_cast<unsigned short>(id));
    }
    void newStringID(const KvStringID& name) {
        classId(KV_NEW_STRING_ID_TAG);
        name.storeToStream(stream);
    }
    void stringIDIndex(uint32_t n) {
        classId(KV_STRING_ID_INDEX_TAG);
        stream.write(static_cast<int>(n));
    }
    void contents(const KvCollectable& object) {
        stream.write('{');
        object.writeFieldsToStream(stream);
        stream.write('}');
    }
};

struct ByteCounter {
    uint32_t bytes = 0;

    void magic() { bytes += 4; }
    void reference(uint32_t) { bytes += 2 + 4; }
    void classId(KvClassId) { bytes += 2; }
    void newStringID(const KvStringID& name) { bytes += 2 + 4 + name.length(); }
    void stringIDIndex(uint32_t) { bytes += 2 + 4; }
    void contents(const KvCollectable& object) { bytes += object.storedByteCount(); }
};

template <class Writer>
void saveGraph(const KvCollectable& object, Writer& out) {
    KvSaveTableScope scope;
    KvSaveTable& table = scope.table();
    if (scope.created())
        out.magic();
    uint32_t number;
    if (!table.enterObject(&object, number)) {
        out.reference(number);
        return;
    }
    KvClassId id = object.classId();
    if (KvIsGeneratedClassId(id)) {
        KvStringID name = KvStringIDForClassId(id);
        if (table.enterStringID(name, number))
            out.newStringID(name);
        else
            out.stringIDIndex(number);
    } else {
        out.classId(id);
    }
    out.contents(object);
}

const KvCollectable& orNil(const KvCollectable* object) { return object ? *object : KvNilObject; }

} // namespace

void KvCollectable::saveGraphToFile(KvBinaryFile& file) const {
    FileWriter out{file};
    saveGraph(*this, out);
}

void KvCollectable::saveGraphToStream(KvVirtualOutputStream& stream) const {
    StreamWriter out{stream};
    saveGraph(*this, out);
}

uint32_t KvCollectable::graphStoredByteCount() const {
    ByteCounter counter;
    saveGraph(*this, counter);
    return counter.bytes;
}

KvBinaryFile& KvSaveObjectToFile(KvBinaryFile& file, const KvCollectable* object) {
    orNil(object).saveGraphToFile(file);
    return file;
}

KvVirtualOutputStream& KvSaveObjectToStream(KvVirtualOutputStream& stream,
                                            const KvCollectable* object) {
    orNil(object).saveGraphToStream(stream);
    return stream;
}

uint32_t KvGraphStoredByteCount(const KvCollectable* object) {
    return orNil(object).graphStoredByteCount();
}

// ---------------------------------------------------------------------------------------
// Restoring

namespace {

thread_local KvRestoreClassFilter::Predicate tClassFilter = nullptr;

} // namespace

KvRestoreClassFilter::KvRestoreClassFilter(Predicate allow) : previous_(tClassFilter) {
    tClassFilter = allow;
}

KvRestoreClassFilter::~KvRestoreClassFilter() { tClassFilter = previous_; }

bool KvRestoreClassFilter::Allows(KvClassId id) { return !tClassFilter || tClassFilter(id); }

namespace {

// The framing of one object as a reader meets it.
struct Item {
    bool reference = false;
    uint16_t tag = 0; // a class id, or one of the two class-name tags
    LONG number = 0;  // after a reference or a class-name index
    KvCString name;   // after a new class name
};

struct FileReader {
    KvBinaryFile& file;

    bool ok() const { return !file.hasError() && !file.isEndOfFile(); }
    bool start(bool outermost) {
        if (!outermost)
            return true;
        LONG magic;
        if (!file.readLong(magic))
            return false;
        if (magic != KV_STORE_MAGIC) {
            KvFormattedMessage message(KvToolsMessages::Magic(), static_cast<long>(magic),
                                       static_cast<long>(KV_STORE_MAGIC));
            KvRaiseExternalError(KvExternalError(message));
        }
        return true;
    }
    bool item(Item& item) {
        if (!file.readCached(item.tag) && !file.readUShort(item.tag))
            return false;
        item.reference = item.tag == KV_REFERENCE_TAG;
        if (item.reference || item.tag == KV_STRING_ID_INDEX_TAG)
            return file.readLong(item.number);
        if (item.tag == KV_NEW_STRING_ID_TAG)
            return item.name.loadFromFile(file) && ok();
        return true;
    }
    void contents(KvCollectable& object) { object.readFieldsFromFile(file); }
    bool finish() { return ok(); }
    void fail() {}
};

struct StreamReader {
    KvVirtualInputStream& stream;

    bool expect(char marker) {
        char c = 0;
        stream.read(c);
        return stream.good() && c == marker;
    }
    bool start(bool) { return true; }
    bool item(Item& item) {
        char marker = 0;
        stream.read(marker);
        if (!stream.good())
            return false;
        if (marker == '@') {
            item.reference = true;
            int number = 0;
            stream.read(number);
            item.number = number;
            return stream.good();
        }
        if (marker != ':')
            return false;
        unsigned short tag = 0;
        stream.read(tag);
        item.tag = tag;
        if (stream.good() && tag == KV_STRING_ID_INDEX_TAG) {
            int number = 0;
            stream.read(number);
            item.number = number;
        } else if (stream.good() && tag == KV_NEW_STRING_ID_TAG) {
            item.name.loadFromStream(stream);
        }
        return stream.good() && expect('{');
    }
    void contents(KvCollectable& object) { object.readFieldsFromStream(stream); }
    // A closing brace anywhere else means the contents were not read as they were written.
    bool finish() { return stream.good() && expect('}'); }
    void fail() { stream.setstate(KvStreamState::kFail); }
};

void raiseBadReference() {
    KvFormattedMessage message(KvToolsMessages::Ref());
    KvRaiseLogicError(KvLogicError(message));
}

void raiseNoCreate(KvClassId id) {
    KvFormattedMessage message(KvToolsMessages::NoCreate(), unsigned(id), unsigned(id));
    KvRaiseLogicError(KvLogicError(message));
}

// Reads one object into target. `into`: target, when not null, is the object to restore
// (a member held by value) rather than a pointer to set. False when the read failed.
template <class Reader>
bool restoreItem(Reader& in, KvRestoreTable& table, bool outermost, KvCollectable*& target,
                 bool into) {
    Item item;
    if (!in.start(outermost) || !in.item(item))
        return false;

    if (item.reference) {
        KvCollectable* entry;
        if (!table.referTo(static_cast<uint32_t>(item.number), entry)) {
            raiseBadReference();
            return false;
        }
        if (target && target != entry) {
            raiseBadReference();
            if (into) {
                table.disown(entry); // not handed out after all
                return true;         // the member stays as it is
            }
        }
        target = entry == &KvNilObject ? nullptr : entry;
        return true;
    }

    KvClassId id = item.tag;
    if (item.tag == KV_STRING_ID_INDEX_TAG &&
        !table.classIdAt(static_cast<uint32_t>(item.number), id)) {
        raiseBadReference();
        return false;
    }
    KvCollectable* object = nullptr;
    const bool member = into && target;
    if (member) {
        object = target;
    } else {
        const KvClassId made =
            item.tag == KV_NEW_STRING_ID_TAG ? KvClassIdForStringID(KvStringID(item.name)) : id;
        if (KvRestoreClassFilter::Allows(made))
            object = item.tag == KV_NEW_STRING_ID_TAG
                         ? KvCreateFromFactoryByName(KvStringID(item.name))
                         : KvCreateFromFactory(id);
    }
    if (!object) {
        raiseNoCreate(id);
        return false;
    }
    target = object;
    // Entered before its contents are read, so that members referring back to it resolve.
    const uint32_t number = table.count();
    if (!table.append(object) ||
        (item.tag == KV_NEW_STRING_ID_TAG && !table.appendClassId(object->classId())))
        return false;
    in.contents(*object);
    const bool finished = in.finish();
    if (member && !outermost)
        table.retire(number);
    return finished;
}

template <class Reader>
bool restoreGraph(Reader& in, KvCollectable*& target, bool into) {
    KvRestoreTableScope scope;
    KvRestoreTable& table = scope.table();
    if (table.failed() || !table.enterLevel()) {
        table.markFailed();
    } else {
        if (!restoreItem(in, table, scope.created(), target, into))
            table.markFailed();
        table.leaveLevel();
    }
    if (table.failed())
        in.fail();
    return !table.failed();
}

} // namespace

bool KvRestoreObjectFromFile(KvBinaryFile& file, KvCollectable*& object) {
    FileReader in{file};
    return restoreGraph(in, object, false);
}

bool KvRestoreObjectFromStream(KvVirtualInputStream& stream, KvCollectable*& object) {
    if (!stream.good())
        return false;
    StreamReader in{stream};
    return restoreGraph(in, object, false);
}

KvCollectable* KvRestoreIntoFromFile(KvBinaryFile& file, KvCollectable* object) {
    FileReader in{file};
    restoreGraph(in, object, true);
    return object;
}

KvCollectable* KvRestoreIntoFromStream(KvVirtualInputStream& stream, KvCollectable* object) {
    if (!stream.good())
        return object;
    StreamReader in{stream};
    restoreGraph(in, object, true);
    return object;
}

void KvRejectRestoredClass(KvCollectable* restored, KvClassId expected, bool outermost) {
    KvFormattedMessage message(KvToolsMessages::Id(), unsigned(restored->classId()),
                               unsigned(expected));
    KvRaiseExternalError(KvExternalError(message));
    KvDisownRestored(restored, outermost);
}

void KvDisownRestored(KvCollectable* restored, bool outermost) {
    if (!restored)
        return;
    if (KvRestoreTable* table = outermost ? nullptr : KvRestoreTableScope::current()) {
        // A later reference in the same restore may still hand it to someone else.
        table->disown(restored);
        return;
    }
    deleteGraph(restored);
}
