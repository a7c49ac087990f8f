// A persistent map from key objects to value objects: a composite whose children are
// associations, found, put and dropped by key object. Keys match by contents (the stored
// key object's IsSameContents), among the direct children only, first match first.
//
// Stored form: the composite's whole form, then the list's own version word 1.
#pragma once

#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"

#include <string>

class MAssociationList : public MPersistentComposite {
    M_CLASS(MAssociationList, MPersistentComposite, 772, Data);
    M_STORED_FORM(MAssociationList);

public:
    static constexpr uint32_t kVersion = 1;

    MAssociationList() = default;
    // Shares the associations.
    MAssociationList(const MAssociationList& other) = default;
    MAssociationList& operator=(const MAssociationList& other) = default;

    ~MAssociationList() override;
    bool IsSameContents(const MPersistentObject* other) const override;
    using MPersistentObject::AddChild;
    // An association goes in through PutAssociation; anything else is ignored and stays
    // the caller's.
    void AddChild(MPersistentObject* object) override;

    // What PutAssociation never makes: a member that is no association, an association
    // without a key object, or two associations of matching keys, of which a look-up finds
    // only the first.
    std::string RestoredDamage() const override;

    // The first association whose key object matches keyObject, or null.
    MPersistentAssociation* AssociationOfKey(const MPersistentObject* keyObject);
    // The value object of that association, or null.
    MPersistentObject* ValueOfKey(const MPersistentObject* keyObject);
    // Appends the association (the list takes it), first deleting the pair whose key
    // matches its key object, so the new pair replaces the old one at the end of the list.
    void PutAssociation(MPersistentAssociation* association);
    void PutAssociation(std::unique_ptr<MPersistentAssociation> association) {
        PutAssociation(association.release());
    }
    // Takes the pair of that key out and hands it to the caller (a copy while others still
    // hold it); null when the key is absent.
    MPersistentAssociation* DropKey(const MPersistentObject* keyObject);
    // DropKey of the association's key object.
    MPersistentAssociation* RemoveAssociation(const MPersistentAssociation* association);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
