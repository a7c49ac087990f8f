// The PostScript driver's glyph codes: a sub-font number in the high byte and an 8-bit code
// in the low byte. Codes below 256 are sub-font 0's as they are; every other code gets, on
// first use, the next code whose low byte is 33 or more, so that codes 0 to 32 of every
// further sub-font stay free and each holds at most 223 glyphs. Codes are given in the order
// glyphs are first met, across all fonts of the map; once sub-font 255 is full no more are
// given (0: the glyph has no code and is not drawn).
#pragma once

#include "fonts/GCharCodeMap.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GPSCharCodeMap : public GCharCodeMap {
public:
    static constexpr uint16_t kFirstSubFontCode = 33;

    uint16_t Map(uint16_t code) override;
    uint16_t MapCode(uint16_t code) { return Map(code); }
    // The next code grows by one; with the wrap flag set, reaching 128 jumps to 32,768 (the
    // answer is still 128).
    uint16_t Advance() override;
    void SetWrapFlag(LONG flag) { wrap_ = flag; }

private:
    LONG wrap_ = 0;
};
