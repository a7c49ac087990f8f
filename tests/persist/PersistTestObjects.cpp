#include "tests/persist/PersistTestObjects.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(TestBare);
KV_REGISTER_CLASS(TestLeaf);
KV_REGISTER_CLASS(TestFlagged);

uint32_t TestLeaf::storedByteCount() const { return MFieldWriter::CountOf(*this, &TestLeaf::Save); }

bool TestLeaf::IsSameContents(const MPersistentObject* other) const {
    const auto* leaf = dynamic_cast<const TestLeaf*>(other);
    return leaf && MPersistentObject::IsSameContents(other) && leaf->value == value;
}

void TestLeaf::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutLong(value);
}

void TestLeaf::Restore(MFieldReader in) {
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        in.GetLong(value);
}
