/*
 * Saves and restores the flagged object as the base part, a version word and the flag, and copies
 * another flagged object's base part and flag only when Differs reports a difference.
 */
#include "persist/MFlaggedObject.h"

#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"

MFlaggedObject::MFlaggedObject() = default;

MFlaggedObject::MFlaggedObject(uint32_t key) : MPersistentObject(key) {}

MFlaggedObject::~MFlaggedObject() = default;

void MFlaggedObject::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutLong(flag_);
}

void MFlaggedObject::Restore(MFieldReader in) {
    // The flag is read only when the version check passes; otherwise it keeps its value.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        in.GetLong(flag_);
}

bool MFlaggedObject::IsSameContents(const MPersistentObject* other) const {
    return MPersistentObject::IsSameContents(other);
}

MChildIterator* MFlaggedObject::NewChildIterator() { return new MEmptyChildIterator; }

int32_t MFlaggedObject::AssignIfChanged(const MFlaggedObject* other) {
    if (!other || !Differs(other))
        return 0;
    MPersistentObject::operator=(*other);
    flag_ = other->flag_;
    return flag_;
}
