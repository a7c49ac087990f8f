/*
 * Registers the journaling test element with the kv class factory.
 */
#include "tests/model_peripherals/PeripheralTestSupport.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(JournalElement);
