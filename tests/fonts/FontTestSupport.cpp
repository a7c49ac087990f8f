/*
 * Registers TestFontEntry with the kv factory so that stored entries can be restored by class.
 */
#include "tests/fonts/FontTestSupport.h"

#include "kv/KvFactory.h"

KV_REGISTER_CLASS(TestFontEntry);
