// One pair of a persistent map: a key object, compared by contents, and the value that goes
// with it. The association owns both objects.
//
// Stored form after the object base's part: version word 1, then the key object and the
// value object as object graphs (null as the nil object).
#pragma once

#include "persist/MPersistentObject.h"

class MPersistentAssociation : public MPersistentObject {
    M_CLASS(MPersistentAssociation, MPersistentObject, 771, Data);
    M_STORED_FORM(MPersistentAssociation);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0, no key object, no value object.
    MPersistentAssociation();
    // Takes ownership of both objects; key is the association's own attribute key.
    MPersistentAssociation(MPersistentObject* keyObject, MPersistentObject* valueObject,
                           uint32_t key);
    MPersistentAssociation(std::unique_ptr<MPersistentObject> keyObject,
                           std::unique_ptr<MPersistentObject> valueObject, uint32_t key)
        : MPersistentAssociation(keyObject.release(), valueObject.release(), key) {}
    // Key 0 and a new serial number, with copies (duplicate) of both objects.
    MPersistentAssociation(const MPersistentAssociation& other);
    // Copies (duplicate) of the other's objects in place of its own; key and serial number
    // stay as they were.
    MPersistentAssociation& operator=(const MPersistentAssociation& other);

    // Deletes both objects.
    ~MPersistentAssociation() override;
    // The same class, equal keys, and key objects and value objects that do not differ.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The objects held; the association keeps ownership.
    MPersistentObject* KeyObject() const { return keyObject_; }
    MPersistentObject* ValueObject() const { return valueObject_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    MPersistentObject* keyObject_ = nullptr;
    MPersistentObject* valueObject_ = nullptr;
};
