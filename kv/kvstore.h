// Object-graph persistence: any collectable is saved with its class identity and restored
// into a new object of the right class, on a binary file or a virtual stream. An object
// reached twice in one save is written once and then only as a reference, so a restore
// gives one shared object again; a null pointer is saved as the nil object.
//
// Binary files begin with the magic 0x8888 (4 bytes) and mark every object with a 2-byte
// tag: 0xFFFF and a 4-byte number (a reference), 0x888F and the class name (a generated
// class id met for the first time), 0x888E and the 4-byte number the name received, or
// else the class id; the object's fields follow. Virtual streams have no magic: "@" and a
// number for a reference; ":", the class identity as on files, "{", the fields and "}" for
// a new object.
//
// Numbering lives in per-thread tables. The outermost save or restore on a thread makes
// the table and destroys it at its end; the saves and restores that writeFieldsToFile and
// readFieldsFromFile (and their stream twins) make for members share it.
#pragma once

#include "kv/KvCollectable.h"
#include "kv/KvIntegerMap.h"
#include "kv/KvSet.h"
#include "kv/KvStringID.h"
#include "platform/kernel/WinTypes.h"

#include <concepts>
#include <memory>

class KvBinaryFile;
class KvVirtualInputStream;
class KvVirtualOutputStream;

inline constexpr LONG KV_STORE_MAGIC = 0x8888;
inline constexpr uint16_t KV_REFERENCE_TAG = 0xFFFF;
inline constexpr uint16_t KV_NEW_STRING_ID_TAG = 0x888F;
inline constexpr uint16_t KV_STRING_ID_INDEX_TAG = 0x888E;

// Saves object (null: the nil object) as part of the running save, or as a save of its own.
KvBinaryFile& KvSaveObjectToFile(KvBinaryFile& file, const KvCollectable* object);
KvVirtualOutputStream& KvSaveObjectToStream(KvVirtualOutputStream& stream,
                                            const KvCollectable* object);
// graphStoredByteCount of object, or of the nil object for null.
uint32_t KvGraphStoredByteCount(const KvCollectable* object);

// Restores one object graph. object becomes the restored object: a new one (owned by the
// caller), one restored before in the same restore, or null for the nil object. The
// answer is false when the graph could not be read whole: at the end of the input, on a
// read error, a bad reference or a class the factory cannot make. Then object is set only
// when an object was made before the failure, and the rest of the running restore reads
// nothing more, so that no caller goes on reading misaligned input. On streams a failure
// also sets the stream's fail state.
[[nodiscard]] bool KvRestoreObjectFromFile(KvBinaryFile& file, KvCollectable*& object);
[[nodiscard]] bool KvRestoreObjectFromStream(KvVirtualInputStream& stream, KvCollectable*& object);
// Restores into object (a member held by value) or, when it is null, into a new object
// from the factory, and answers that object. A reference answers the object referred to,
// which must be object itself when object is not null. On failure the answer is object.
KvCollectable* KvRestoreIntoFromFile(KvBinaryFile& file, KvCollectable* object);
KvCollectable* KvRestoreIntoFromStream(KvVirtualInputStream& stream, KvCollectable* object);

// While a filter lives, the restores on its thread make only the classes its predicate
// allows (filters nest; the innermost decides); any other class is treated as one the
// factory cannot make. Readers of outside data use it with KvIsDataClass (kv/KvFactory.h)
// to keep classes that act on the machine (files, libraries) out of what the data can
// create.
class KvRestoreClassFilter {
public:
    typedef bool (*Predicate)(KvClassId id);
    explicit KvRestoreClassFilter(Predicate allow);
    ~KvRestoreClassFilter();
    KvRestoreClassFilter(const KvRestoreClassFilter&) = delete;
    KvRestoreClassFilter& operator=(const KvRestoreClassFilter&) = delete;

    // Whether a restore on this thread may make an object of the class now.
    static bool Allows(KvClassId id);

private:
    Predicate previous_;
};

// The numbers given out in one save: objects by address and class names by their text
// share one sequence, in which the nil object is 0. Every object of a save passes through
// enterObject, so objects are kept in an open-addressing table of their own that grows
// with the save and answers with one probe as a rule; the few class names sit in a set.
class KvSaveTable {
public:
    KvSaveTable();
    // Deletes its entries; the objects are untouched.
    ~KvSaveTable();
    KvSaveTable(const KvSaveTable&) = delete;
    KvSaveTable& operator=(const KvSaveTable&) = delete;

    // True and the new number when the object or name was not in the table yet; false and
    // its number otherwise.
    bool enterObject(const KvCollectable* object, uint32_t& number);
    bool enterStringID(const KvStringID& name, uint32_t& number);
    // True and its number when the object is in the table (written before, or being written
    // now); false otherwise. Enters nothing.
    bool findObject(const KvCollectable* object, uint32_t& number) const;
    // The numbers given so far.
    uint32_t count() const { return count_; }
    // Makes room for objects more objects at once, for a save that knows how many it will
    // enter: the table then grows once instead of doubling its way there. False when the
    // room could not be had (the table then grows as it goes).
    bool reserve(uint32_t objects);

private:
    struct Slot {
        const KvCollectable* object; // null for a free slot
        uint32_t number;
    };

    [[nodiscard]] bool grow();
    [[nodiscard]] bool growTo(uint32_t capacity);

    // Most saves are of a few objects and no class names: they fit the slots inside the
    // table, and the set of names is made with the first name.
    static constexpr uint32_t kInlineSlots = 16;
    Slot inline_[kInlineSlots];
    Slot* slots_;
    uint32_t capacity_; // a power of two
    uint32_t objects_;
    uint32_t count_;
    std::unique_ptr<KvSet> names_;
};

// The objects and class ids met in one restore, by number. Each entry keeps its kind, so
// that a reference never yields a class id nor a class-name index an object.
//
// Each object also counts its holders: the one its restore handed it to, and one more for
// every reference that handed it out again. A holder that does not keep what it was given
// (a collection refusing an element, an extraction of another class) gives its hold back
// through disown. An object nobody holds any more is the table's: a later reference takes
// it back, and otherwise dropUnowned deletes it when the outermost restore ends.
class KvRestoreTable {
public:
    KvRestoreTable();
    // Deletes the objects nobody holds (dropUnowned).
    ~KvRestoreTable();
    KvRestoreTable(const KvRestoreTable&) = delete;
    KvRestoreTable& operator=(const KvRestoreTable&) = delete;

    // Each appended entry takes the next number; false when there was no room for it.
    [[nodiscard]] bool append(KvCollectable* object);
    [[nodiscard]] bool appendClassId(KvClassId id);
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    // Makes room for objects more entries at once, for a restore that knows how many it will
    // meet: the table then grows once instead of doubling its way there. False when the room
    // could not be had (the table then grows as it goes).
    bool reserve(uint32_t objects);
    // Entry n when it exists, is of the kind asked for and someone holds it. Code that walks
    // the table to delete what a restore made calls dropUnowned first: the objects it then
    // finds are those still held, each once.
    bool objectAt(uint32_t n, KvCollectable*& object) const;
    // objectAt for a reference, which hands the object out once more: it counts as one
    // more holder, also of an object nobody held until then.
    bool referTo(uint32_t n, KvCollectable*& object);
    // The holder of object (one the restore made or handed out) does not keep it.
    void disown(KvCollectable* object);
    // How many hold object now; 0 also for what the restore did not make.
    uint32_t holdersOf(const KvCollectable* object) const;
    // Deletes every object nobody holds, then the elements of the library's collections
    // (and the keys and values of its pairs) that only those objects held, and so on;
    // objects held by anything else stay. The deleted entries can no longer be referred to.
    void dropUnowned();
    bool classIdAt(uint32_t n, KvClassId& id) const;
    // Entry n may no longer be referred to: it was a member held by value, read into an
    // object of its holder's choosing that may be gone by the time a later reference comes
    // (a save never refers to such a member once it is written).
    void retire(uint32_t n);
    // Object is being deleted while the restore still runs (its holder let it go): a later
    // reference to it is a bad one rather than a pointer to freed memory.
    void forget(const KvCollectable* object);

    // Set by the first read that fails; the rest of the restore then reads nothing.
    bool failed() const { return failed_; }
    void markFailed() { failed_ = true; }

    // How deep objects may nest inside one another in a restore. Each level is a few
    // stack frames, so input cannot exhaust the stack; a deeper object fails the restore.
    static constexpr uint32_t kMaxDepth = 1000;
    // Enters one more level of nesting; false when that would pass kMaxDepth.
    [[nodiscard]] bool enterLevel() { return depth_ < kMaxDepth ? (++depth_, true) : false; }
    void leaveLevel() { --depth_; }

private:
    struct Entry {
        KvCollectable* object; // null for a class-id entry
        uint32_t holders;
        KvClassId classId;
        bool retired;
    };
    static_assert(sizeof(void*) == 8 ? sizeof(Entry) == 16 : sizeof(Entry) == 12);

    [[nodiscard]] bool push(KvCollectable* object, uint32_t holders, KvClassId classId);
    // The number of a live object entry, searched from the newest: a holder gives back what
    // it has just been handed as a rule. 0 when there is none.
    uint32_t numberOf(const KvCollectable* object) const;
    // Moves the entries to room for capacity of them; false, with nothing changed, when the
    // room cannot be had.
    [[nodiscard]] bool moveTo(uint32_t capacity);

    // The first entries live in the table itself: most restores (one stored object of a few
    // fields) need no other memory for them. Entries past count_ are never read.
    static constexpr uint32_t kOwnEntries = 30;
    Entry own_[kOwnEntries];
    Entry* entries_;
    uint32_t count_;
    uint32_t capacity_;
    uint32_t depth_;
    uint32_t unowned_; // entries whose holders fell to 0
    bool failed_;
    // Live objects by address, made when the first object goes during the restore: from then
    // on each deletion looks its object up here instead of walking the table.
    std::unique_ptr<KvIntegerMap<uintptr_t, uint32_t>> index_;
};

// The thread's table for the length of one save (or count) or restore: the outermost
// scope on a thread makes it and destroys it at its end, inner scopes share it.
template <class Table>
class KvTableScope {
public:
    KvTableScope();
    ~KvTableScope();
    KvTableScope(const KvTableScope&) = delete;
    KvTableScope& operator=(const KvTableScope&) = delete;

    Table& table() const { return *table_; }
    // Whether this scope made the table (it is the outermost one).
    bool created() const { return created_; }
    // The calling thread's table, or null when no scope is open on it.
    static Table* current();

private:
    Table* table_;
    bool created_;
};

using KvSaveTableScope = KvTableScope<KvSaveTable>;
using KvRestoreTableScope = KvTableScope<KvRestoreTable>;

// Raises [ID] for a restored object that is not of the class asked for, and gives it up
// (KvDisownRestored).
void KvRejectRestoredClass(KvCollectable* restored, KvClassId expected, bool outermost);
// The receiver of a restored object does not keep it. Outside a running restore (outermost)
// nothing else can hold it or what it holds: it goes at once, with the elements of the
// library's collections and the keys and values of its pairs reachable from it. Inside one,
// the running restore's table takes the hold back and deletes the object at its end unless
// a later reference hands it to someone else.
void KvDisownRestored(KvCollectable* restored, bool outermost);

// Restoring extraction into a pointer of any collectable class: one object graph, null
// for the nil object. An object of another class is refused with [ID] and gives null.
template <std::derived_from<KvCollectable> T, class Source>
Source& KvRestoreAs(Source& source, T*& object) {
    // Outside any restore, nothing else can hold what this one makes.
    bool outermost = KvRestoreTableScope::current() == nullptr;
    KvCollectable* restored = nullptr;
    // An extraction answers its source: a graph read short fails the running restore and
    // sets a stream's fail state, and hands over only what was made before.
    if constexpr (std::same_as<Source, KvBinaryFile>)
        (void)KvRestoreObjectFromFile(source, restored);
    else
        (void)KvRestoreObjectFromStream(source, restored);
    if constexpr (std::same_as<T, KvCollectable>) {
        object = restored;
    } else {
        object = dynamic_cast<T*>(restored);
        if (restored && !object)
            KvRejectRestoredClass(restored, T::kClassId, outermost);
    }
    return source;
}

template <std::derived_from<KvCollectable> T>
KvBinaryFile& operator>>(KvBinaryFile& file, T*& object) {
    return KvRestoreAs(file, object);
}

template <std::derived_from<KvCollectable> T>
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, T*& object) {
    return KvRestoreAs(stream, object);
}
