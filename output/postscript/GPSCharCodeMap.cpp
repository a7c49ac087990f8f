#include "output/postscript/GPSCharCodeMap.h"

uint16_t GPSCharCodeMap::Map(uint16_t code) {
    if (code < 256)
        return code;
    uint16_t& entry = Entry(code);
    if (entry != 0)
        return entry;
    uint16_t next = NextCode();
    // After the last code of sub-font 255 the counter has wrapped into sub-font 0's codes.
    if (next < 256)
        return 0;
    if ((next & 0xFF) == 0)
        next = static_cast<uint16_t>(next + kFirstSubFontCode);
    entry = next;
    SetNextCode(static_cast<uint16_t>(next + 1));
    return entry;
}

uint16_t GPSCharCodeMap::Advance() {
    const uint16_t next = static_cast<uint16_t>(NextCode() + 1);
    SetNextCode(wrap_ && next == 128 ? 32768 : next);
    return next;
}
