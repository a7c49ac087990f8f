/*
 * Registers the store's three test classes with the class factory.
 */
#include "tests/persist/model/StoreTestObjects.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(StoreLeaf);
KV_REGISTER_CLASS(StoreGroup);
KV_REGISTER_CLASS(StoreBlob);
