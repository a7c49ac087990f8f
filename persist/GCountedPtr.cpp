/*
 * Counts holders in each MPersistentObject's reference word and deletes the object when
 * DropReference answers 0. A word of -1 marks an object that no counted reference holds yet: Adopt
 * takes such an object by storing 0, and CloneReferent marks its clone that way. A word of 0
 * therefore means a single holder, which Detach relies on. The stored form goes through
 * MFieldWriter and MFieldReader, and reading refers to the object through GetShared.
 */
#include "persist/GCountedPtr.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentObject.h"

#include <utility>

namespace {

// The factory knows the class by id and name but never makes a reference by itself.
KvCollectable* CreateNothing() { return nullptr; }

void TakeReference(MPersistentObject* object) {
    if (object)
        object->AddReference();
}

void DropReference(MPersistentObject* object) {
    if (object && object->DropReference() == 0)
        delete object;
}

} // namespace

KV_REGISTER_CLASS_WITH(GCountedPtr, &CreateNothing);

GCountedPtr::GCountedPtr(MPersistentObject* object) : object_(object) { TakeReference(object_); }

GCountedPtr::GCountedPtr(const GCountedPtr& other) : KvCollectable(other), object_(other.object_) {
    TakeReference(object_);
}

// The reference moves with the object, so the reference word is left unchanged.
GCountedPtr::GCountedPtr(GCountedPtr&& other) noexcept
    : KvCollectable(other), object_(std::exchange(other.object_, nullptr)) {}

GCountedPtr GCountedPtr::Adopt(MPersistentObject* object) {
    GCountedPtr held;
    // A word of -1 means no holder, so a plain relaxed store to 0 makes this the first holder
    // without an atomic increment. Any other word goes through Assign and its ordinary increment.
    if (object && object->referenceWord_.load(std::memory_order_relaxed) == -1) {
        object->referenceWord_.store(0, std::memory_order_relaxed);
        held.object_ = object;
    } else {
        held.Assign(object);
    }
    return held;
}

GCountedPtr& GCountedPtr::operator=(const GCountedPtr& other) {
    if (this != &other)
        Assign(other.object_);
    return *this;
}

GCountedPtr& GCountedPtr::operator=(GCountedPtr&& other) noexcept {
    if (this != &other) {
        MPersistentObject* old = std::exchange(object_, std::exchange(other.object_, nullptr));
        // The new object is held first: releasing the old one may delete whatever held the
        // new one.
        if (old != object_)
            DropReference(old);
        else if (old)
            old->DropReference(); // held twice a moment; never the last reference
    }
    return *this;
}

void GCountedPtr::Assign(MPersistentObject* object) {
    if (object == object_)
        return;
    // The new object is taken before the old one is dropped, for the same reason as in the move
    // assignment.
    TakeReference(object);
    DropReference(std::exchange(object_, object));
}

void GCountedPtr::Release() { DropReference(std::exchange(object_, nullptr)); }

MPersistentObject* GCountedPtr::Detach() {
    MPersistentObject* object = std::exchange(object_, nullptr);
    if (!object)
        return nullptr;
    // A word of 0 means this is the only holder. Dropping it brings the word back to -1 without
    // deleting, and the object goes to the caller.
    if (object->ReferenceWord() == 0) {
        // The last reference: the caller takes the object itself.
        object->DropReference();
        return object;
    }
    // Copied while this reference still keeps the object alive.
    MPersistentObject* copy = object->duplicate();
    DropReference(object);
    return copy;
}

GCountedPtr::~GCountedPtr() { Release(); }

KvCollectable* GCountedPtr::createSameKind() const { return nullptr; }

KvCollectable* GCountedPtr::duplicate() const { return nullptr; }

uint32_t GCountedPtr::storedByteCount() const {
    uint32_t bytes = 0;
    // A writer built on a byte count adds up the bytes the object graph would take instead of
    // writing them.
    MFieldWriter(bytes).PutObject(object_);
    return bytes;
}

void GCountedPtr::readFieldsFromStream(KvVirtualInputStream& stream) {
    MFieldReader(stream).GetShared(*this);
}

void GCountedPtr::readFieldsFromFile(KvBinaryFile& file) { MFieldReader(file).GetShared(*this); }

void GCountedPtr::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    MFieldWriter(stream).PutObject(object_);
}

void GCountedPtr::writeFieldsToFile(KvBinaryFile& file) const {
    MFieldWriter(file).PutObject(object_);
}

bool GCountedPtr::IsClassId(KvClassId id) const {
    return id == kClassId || id == MPersistentObject::kClassId;
}

MPersistentObject* GCountedPtr::CloneReferent() const {
    if (!object_)
        return nullptr;
    MPersistentObject* clone = object_->CloneTree();
    // The -1 mark lets the caller hand the clone to Adopt as an object that no counted reference
    // holds yet.
    clone->referenceWord_.store(-1, std::memory_order_relaxed);
    return clone;
}
