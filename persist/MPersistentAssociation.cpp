/*
 * Implements the owning pair: copies duplicate both objects, assignment swaps in new copies before
 * deleting the old ones, the stored form writes both as object graphs after the base part and
 * version, and comparison checks class, base contents and both objects.
 */
#include "persist/MPersistentAssociation.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <utility>

KV_REGISTER_CLASS(MPersistentAssociation);

namespace {

MPersistentObject* CopyOf(const MPersistentObject* object) {
    // Null stays null; otherwise duplicate yields a new object that the caller owns.
    return object ? object->duplicate() : nullptr;
}

// Both absent, or the other's object does not differ from this one's.
bool SameObject(const MPersistentObject* mine, const MPersistentObject* theirs) {
    // The same pointer, both null included, matches; null on one side only answers false.
    if (mine == theirs)
        return true;
    return mine && theirs && !theirs->Differs(mine);
}

} // namespace

MPersistentAssociation::MPersistentAssociation() = default;

MPersistentAssociation::MPersistentAssociation(MPersistentObject* keyObject,
                                               MPersistentObject* valueObject, uint32_t key)
    : MPersistentObject(key), keyObject_(keyObject), valueObject_(valueObject) {}

// The object base is made anew rather than copied: a copy is a new pair.
MPersistentAssociation::MPersistentAssociation(const MPersistentAssociation& other)
    : MPersistentObject(), keyObject_(CopyOf(other.keyObject_)),
      valueObject_(CopyOf(other.valueObject_)) {}

MPersistentAssociation& MPersistentAssociation::operator=(const MPersistentAssociation& other) {
    if (this != &other) {
        // Copied before letting go, as the other's objects may hang below this one's.
        MPersistentObject* keyObject = CopyOf(other.keyObject_);
        MPersistentObject* valueObject = CopyOf(other.valueObject_);
        // exchange stores the copy and returns the old pointer for deletion; deleting null does
        // nothing.
        delete std::exchange(keyObject_, keyObject);
        delete std::exchange(valueObject_, valueObject);
    }
    return *this;
}

MPersistentAssociation::~MPersistentAssociation() {
    delete keyObject_;
    delete valueObject_;
}

void MPersistentAssociation::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutObject(keyObject_)
        .PutObject(valueObject_);
}

void MPersistentAssociation::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // Each old object is deleted only after the step before it succeeded: a failed key read
    // returns with the value object untouched.
    delete std::exchange(keyObject_, nullptr);
    if (!in.GetOwned(keyObject_))
        return;
    delete std::exchange(valueObject_, nullptr);
    in.GetOwned(valueObject_);
}

bool MPersistentAssociation::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || classId() != other->classId() || !MPersistentObject::IsSameContents(other))
        return false;
    // A matching class id that is not this type leaves the cast null, which answers false.
    const auto* association = dynamic_cast<const MPersistentAssociation*>(other);
    return association && SameObject(keyObject_, association->keyObject_) &&
           SameObject(valueObject_, association->valueObject_);
}
