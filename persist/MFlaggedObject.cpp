#include "persist/MFlaggedObject.h"

#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"

MFlaggedObject::MFlaggedObject() = default;

MFlaggedObject::MFlaggedObject(uint32_t key) : MPersistentObject(key) {}

MFlaggedObject::~MFlaggedObject() = default;

uint32_t MFlaggedObject::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &MFlaggedObject::Save);
}

void MFlaggedObject::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void MFlaggedObject::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void MFlaggedObject::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void MFlaggedObject::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void MFlaggedObject::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutLong(flag_);
}

void MFlaggedObject::Restore(MFieldReader in) {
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
