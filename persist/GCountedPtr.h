// A counted reference to a persistent object: every GCountedPtr on an object adds one to
// its reference word, and the release of the last one deletes the object. Composites hold
// their children this way, so one child can sit in several composites.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvCollectable.h"

#include <cstdint>

class MPersistentObject;

class GCountedPtr : public KvCollectable {
    KV_CLASS_IDENTITY(GCountedPtr, 773, Trusted);

public:
    GCountedPtr() = default;
    // Refers to object (null allowed) and takes a reference on it.
    explicit GCountedPtr(MPersistentObject* object);
    GCountedPtr(const GCountedPtr& other);
    GCountedPtr(GCountedPtr&& other) noexcept;
    // Refers to object, which the caller holds alone: made by the caller and reachable by
    // no other thread. Its first reference is set without the atomic increment a shared
    // object needs; an object that counted references hold already is taken the ordinary
    // way.
    static GCountedPtr Adopt(MPersistentObject* object);
    // Nothing when both refer to the same object; otherwise refers to the other's object.
    GCountedPtr& operator=(const GCountedPtr& other);
    GCountedPtr& operator=(GCountedPtr&& other) noexcept;

    // --- The collectable's twelve operations ---------------------------------------------
    // A reference is never made or copied on its own: both answer null.
    KvCollectable* createSameKind() const override;
    KvCollectable* duplicate() const override;
    // Releases the reference.
    ~GCountedPtr() override;
    // The stored graph size of the object (6 for the nil object when null).
    uint32_t storedByteCount() const override;
    // Reads one object graph and refers to it; the object held before is released.
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    // Writes the object as an object graph (null as the nil object).
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    // 773 and 751.
    virtual bool IsClassId(KvClassId id) const;
    // A CloneTree of the object, which the caller owns; only for a reference that holds one.
    virtual MPersistentObject* CloneReferent() const;

    // --- Non-virtual ---------------------------------------------------------------------
    MPersistentObject* Get() const { return object_; }
    MPersistentObject* operator->() const { return object_; }
    MPersistentObject& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool IsNull() const { return object_ == nullptr; }

    // Refers to object instead (null allowed); nothing when it is the object held.
    void Assign(MPersistentObject* object);
    // Lets go of the object, deleting it when this was the last reference; null after.
    void Release();
    // Lets go of the object and hands it to the caller: the object itself when this was the
    // last reference (its reference word is -1 again), else a copy (duplicate) while the
    // object stays with its other holders. Null after.
    MPersistentObject* Detach();

private:
    MPersistentObject* object_ = nullptr;
};
