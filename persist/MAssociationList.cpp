/*
 * Every addition goes through PutAssociation, which deletes any pair whose key matches before
 * appending the new one, so each key appears once. Look-ups run the composite's FindFirst with
 * KeyMatches, comparing by the stored key's contents. Removals go through the composite's
 * RemoveChild. RestoredDamage rechecks, after a restore, the rules that PutAssociation keeps.
 */
#include "persist/MAssociationList.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <vector>

KV_REGISTER_CLASS(MAssociationList);

MAssociationList::~MAssociationList() = default;

void MAssociationList::Save(MFieldWriter out) const {
    // The base's form comes first and the version word after it, the order in which Restore reads
    // them.
    out.WriteBase<MPersistentComposite>(*this).Version(kVersion);
}

void MAssociationList::Restore(MFieldReader in) {
    // The list has no fields of its own behind its version word.
    in.ReadBase<MPersistentComposite>(*this).Version(kVersion);
}

bool MAssociationList::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // The classes must match first, so a plain composite or another subclass with the same
    // children is not equal to a list.
    return other && classId() == other->classId() && MPersistentComposite::IsSameContents(other);
}

void MAssociationList::AddChild(MPersistentObject* object) {
    if (auto* association = MClassCast<MPersistentAssociation>(object))
        PutAssociation(association);
}

namespace {

// A restored list may hold children of other kinds; they never match.
int KeyMatches(GCountedPtr& entry, void* keyObject) {
    const auto* association = dynamic_cast<const MPersistentAssociation*>(entry.Get());
    // A pair without a key object never matches; otherwise the stored key's IsSameContents
    // decides, given the looked-up key.
    return association && association->KeyObject() &&
           association->KeyObject()->IsSameContents(
               static_cast<const MPersistentObject*>(keyObject));
}

} // namespace

std::string MAssociationList::RestoredDamage() const {
    const uint32_t count = ChildCount();
    std::vector<const MPersistentObject*> keys;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* association = MClassCast<MPersistentAssociation>(ChildAt(i));
        if (!association)
            return "its member " + std::to_string(i + 1) + " is no association";
        const MPersistentObject* key = association->KeyObject();
        if (!key)
            return "its association " + std::to_string(i + 1) + " has no key";
        // Each key is compared with every earlier one, and the first duplicate is named with
        // 1-based numbers: keys A, B, A2, with A2 matching A, give "its associations 1 and 3 have
        // the same key".
        for (size_t j = 0; j < keys.size(); ++j)
            if (keys[j]->IsSameContents(key))
                return "its associations " + std::to_string(j + 1) + " and " +
                       std::to_string(i + 1) + " have the same key";
        keys.push_back(key);
    }
    return {};
}

MPersistentAssociation* MAssociationList::AssociationOfKey(const MPersistentObject* keyObject) {
    if (!keyObject)
        return nullptr;
    // FindFirst takes a void* argument, hence the const_cast; KeyMatches only reads it as const.
    // The result is an association because KeyMatches answers non-zero only for entries that cast
    // to one.
    return static_cast<MPersistentAssociation*>(
        FindFirst(&KeyMatches, const_cast<MPersistentObject*>(keyObject)));
}

MPersistentObject* MAssociationList::ValueOfKey(const MPersistentObject* keyObject) {
    MPersistentAssociation* association = AssociationOfKey(keyObject);
    return association ? association->ValueObject() : nullptr;
}

void MAssociationList::PutAssociation(MPersistentAssociation* association) {
    if (!association)
        return;
    // Held across the removal, which would otherwise delete an association put twice.
    const GCountedPtr held(association);
    if (MPersistentAssociation* old = AssociationOfKey(association->KeyObject()))
        delete RemoveChild(old);
    // This calls the base AddChild, not this class's override, which would route back into
    // PutAssociation.
    MPersistentComposite::AddChild(association);
}

MPersistentAssociation* MAssociationList::DropKey(const MPersistentObject* keyObject) {
    MPersistentAssociation* association = AssociationOfKey(keyObject);
    return association ? static_cast<MPersistentAssociation*>(RemoveChild(association)) : nullptr;
}

MPersistentAssociation*
MAssociationList::RemoveAssociation(const MPersistentAssociation* association) {
    // The pair is found by key, not by identity, so a different pair with a matching key is the
    // one taken out.
    return association ? DropKey(association->KeyObject()) : nullptr;
}
