// The process-wide converter between the wide character set (code kind 16) and the
// multi-byte code kinds of the font side, as the text strings use it. Font management owns
// the converter and installs the function that hands it out (its GetUnicodeConverter); until
// it does, and whenever that function gives none, there is no converter.
#pragma once

#include "platform/kernel/WinTypes.h"

class GCodeConverter {
public:
    virtual ~GCodeConverter() = default;

    // The wide code of a code in the encoding of kind.
    virtual WORD ToWide(WORD code, LONG kind) = 0;
    // The code in the encoding of kind of a wide code.
    virtual WORD FromWide(WORD code, LONG kind) = 0;

protected:
    GCodeConverter() = default;
    GCodeConverter(const GCodeConverter&) = default;
    GCodeConverter& operator=(const GCodeConverter&) = default;
};

// What hands out the process-wide converter (null: none).
using GCodeConverterSource = GCodeConverter* (*)();

// Installs the source (null: none) and answers the one installed before.
GCodeConverterSource InstallCodeConverterSource(GCodeConverterSource source);
// The installed source's converter, or null.
GCodeConverter* GetCodeConverter();
