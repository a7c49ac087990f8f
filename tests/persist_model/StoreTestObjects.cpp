/*
 * Registers the leaf and group classes with the factory and defines how a leaf writes and reads
 * its one value.
 */
#include "tests/persist_model/StoreTestObjects.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(StoreLeaf);
KV_REGISTER_CLASS(StoreGroup);

uint32_t StoreLeaf::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &StoreLeaf::Save);
}

void StoreLeaf::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutLong(value);
}

void StoreLeaf::Restore(MFieldReader in) {
    // A failed base or version read leaves value as it was.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        in.GetLong(value);
}
