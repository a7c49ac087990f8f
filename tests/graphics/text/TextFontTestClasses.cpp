/*
 * Registers the test width source, font body and font classes for persistence.
 */
#include "tests/fonts/TextFontTestSupport.h"

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(TestTextFont);
