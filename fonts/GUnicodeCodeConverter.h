// The process's character code converter as the text strings see it: the graphics layer
// converts through GCodeConverter, below font management, and this class serves that seam
// from GetUnicodeConverter. Its source is installed when the fonts layer loads and taken out
// again at unload; while the operating-system factory makes no converter, the source hands
// out none, so the text strings convert every character to 0 as before.
#pragma once

#include "graphics/GCodeConverter.h"

class GUnicodeCodeConverter final : public GCodeConverter {
public:
    // The converter the seam hands out while the process has one, else null.
    static GCodeConverter* Source();

    // Each call asks GetUnicodeConverter again (it answers without a lock once made), so a
    // converter dropped in the meantime is never used. A code that does not convert, a
    // result beyond 16 bits (which the 16-bit codes of the text strings cannot hold) and a
    // call without a converter give 0.
    WORD ToWide(WORD code, LONG kind) override;
    WORD FromWide(WORD code, LONG kind) override;
};
