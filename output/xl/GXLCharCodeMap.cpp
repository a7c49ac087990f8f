/*
 * Steps the stored next code by one and answers the stepped value; when the step lands on 0x2000
 * it stores 0x2100 instead.
 */
#include "output/xl/GXLCharCodeMap.h"

uint16_t GXLCharCodeMap::Advance() {
    const uint16_t next = static_cast<uint16_t>(NextCode() + 1);
    SetNextCode(next == kPassThroughFirst ? kAfterPassThrough : next);
    return next;
}
