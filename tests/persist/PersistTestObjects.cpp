/*
 * Registers the three test classes with the factory so restores can make them, and compares a
 * TestLeaf's own value after the base contents.
 */
#include "tests/persist/PersistTestObjects.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(TestBare);
KV_REGISTER_CLASS(TestLeaf);
KV_REGISTER_CLASS(TestFlagged);

bool TestLeaf::IsSameContents(const MPersistentObject* other) const {
    const auto* leaf = dynamic_cast<const TestLeaf*>(other);
    return leaf && MPersistentObject::IsSameContents(other) && leaf->value == value;
}
