// The common base of everything the library's collections hold and of every class that is
// saved and restored polymorphically (through MPersistentObject, every persistent class of
// the program).
#pragma once

#include <cstdint>

class KvBinaryFile;
class KvVirtualInputStream;
class KvVirtualOutputStream;

// A class id: small fixed numbers for the program's classes, 0x80xx for the library's own,
// 0x9000 to 0xF000 handed out at run time by KvNewClassId.
using KvClassId = uint16_t;

// What KvClassIdForStringID answers for a name nobody registered.
inline constexpr KvClassId KV_NO_CLASS_ID = 0x8000;
inline constexpr KvClassId KV_FIRST_GENERATED_CLASS_ID = 0x9000;
inline constexpr KvClassId KV_LAST_GENERATED_CLASS_ID = 0xF000;

// Objects of classes with generated ids travel by class name, since another process may
// hand out other numbers.
constexpr bool KvIsGeneratedClassId(KvClassId id) {
    return id >= KV_FIRST_GENERATED_CLASS_ID && id <= KV_LAST_GENERATED_CLASS_ID;
}

class KvCollectable;
typedef KvCollectable* (*KvCreateFunction)();

// Whether data from outside may make objects of a class (kv/KvClassTraits.h).
enum class KvClassKind : uint8_t {
    // Plain data: its objects own what they hold and act on nothing outside the process,
    // so any bytes may make them.
    Data,
    // Made only from the program's own stores: it opens or deletes files, loads libraries,
    // or holds objects it does not own.
    Trusted,
};

// The base of every collectable. It has no fields; its whole content is the twelve virtual
// operations below, in this order. A class that is saved and restored overrides the ones
// its data needs and, to be created by the factory, declares its traits
//
//     KV_CLASS(KvSet, 0x802b, Trusted);             (kv/KvClassTraits.h)
//     M_CLASS(GState, GAttributeComposite, 758, Data);   (persist/MClassTraits.h)
//
// and registers itself in its source file with KV_REGISTER_CLASS (kv/KvFactory.h).
class KvCollectable {
public:
    using KvSelf = KvCollectable;
    static constexpr KvClassId kClassId = 0x8007;
    static constexpr char kClassName[] = "KvCollectable";
    static constexpr KvClassKind kClassKind = KvClassKind::Trusted;

    constexpr KvCollectable() = default;
    KvCollectable(const KvCollectable&) = default;
    KvCollectable& operator=(const KvCollectable&) = default;

    // A new default-constructed object of the same class; the caller owns it.
    virtual KvCollectable* createSameKind() const;
    // A new copy of this object; the caller owns it.
    virtual KvCollectable* duplicate() const;
    // The exact class id of this object's class (the factory creates it under this id).
    virtual KvClassId classId() const;
    virtual ~KvCollectable();
    // The number of bytes writeFieldsToFile writes. Members saved as object graphs count
    // through their graphStoredByteCount, so that shared members count once.
    virtual uint32_t storedByteCount() const;
    // Three-way order: negative, 0 or positive. Base: by address.
    virtual int compareWith(const KvCollectable* other) const;
    // Base: the identity hash of the address. Objects that are equals must hash alike.
    virtual uint32_t hashCode() const;
    // Base: the same object. Collections call it on their stored element with the item
    // sought as the argument.
    virtual bool equals(const KvCollectable* other) const;
    // Restore and save the object's own fields (the base writes and reads nothing). A class
    // writes its base's fields first, then its own; a member pointer goes through
    // KvSaveObjectToFile / KvRestoreObjectFromFile (kv/kvstore.h) in the same save or
    // restore, so shared members stay shared.
    virtual void readFieldsFromStream(KvVirtualInputStream& stream);
    virtual void readFieldsFromFile(KvBinaryFile& file);
    virtual void writeFieldsToStream(KvVirtualOutputStream& stream) const;
    virtual void writeFieldsToFile(KvBinaryFile& file) const;

    bool isEqual(const KvCollectable* other) const { return equals(other); }

    // Saves this object and everything it reaches as one object graph (kv/kvstore.h).
    // Failures show in the file's or stream's state.
    void saveGraphToFile(KvBinaryFile& file) const;
    void saveGraphToStream(KvVirtualOutputStream& stream) const;
    // The bytes saveGraphToFile would write at this point: with the magic when this is the
    // outermost call, and only a reference when the object is already in the running save.
    uint32_t graphStoredByteCount() const;
};

// Stands for a null pointer in saved object graphs; it is number 0 of every save.
extern KvCollectable KvNilObject;

// The identity hash of an address, (a >> 3) XOR a, over the whole pointer.
inline uintptr_t KvIdentityHash(const void* address) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return (a >> 3) ^ a;
}

// The identity hash as a 32-bit hash code. The upper half of a 64-bit address is folded in
// rather than dropped; on a 32-bit address this is (a >> 3) XOR a itself.
inline uint32_t KvIdentityHashCode(const void* address) {
    uint64_t h = KvIdentityHash(address);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The next class id of the generated range; the counter only grows.
KvClassId KvNewClassId();
