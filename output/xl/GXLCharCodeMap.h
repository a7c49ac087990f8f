// The XL driver's glyph codes: wide characters above 255 get printer-side codes from 256 up,
// in the order they are first met. Codes 0x2000 to 0x20FF are passed through unchanged by the
// map, so the counter jumps over them: after 8191 the next code is 8448.
#pragma once

#include "fonts/GCharCodeMap.h"

#include <cstdint>

class GXLCharCodeMap : public GCharCodeMap {
public:
    static constexpr uint16_t kPassThroughFirst = 0x2000;
    static constexpr uint16_t kAfterPassThrough = 0x2100;

    // The next code grows by one, over the pass-through range; answers the incremented value
    // (8192 when it jumped).
    uint16_t Advance() override;
};
