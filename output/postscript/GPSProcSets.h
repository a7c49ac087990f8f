// The procedure sets a PostScript job carries in its prolog, as the writer downloads them:
// the standard set, whose one- and two-letter procedures the driver draws and shows text
// with, and the compatibility set of the short names that application PostScript of the
// host system expects in pass-through data. The third record is empty.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

struct GPSProcSet {
    const char* name;
    const char* version;
    const char* revision;
    const char* text;
    size_t length;
};

// The record of index 0 to 2; an index of 3 or more gives the empty record.
const GPSProcSet& GetPSProcSet(DWORD index);
