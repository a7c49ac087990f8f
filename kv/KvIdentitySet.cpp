/*
 * Registers the identity set's class through KV_REGISTER_CLASS for the factory.
 */
#include "kv/KvIdentitySet.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(KvIdentitySet);
