// The procedure sets of downloaded fonts, written into a job before its first font of each
// kind: Type 3 fonts of glyph bitmaps, Type 1 fonts of converted outlines and Type 42 fonts
// of TrueType data. Each set makes its shown fonts (t3mF, t1mF, t42mF) with its own matrix,
// so a set written later never turns another kind's fonts over. The sets define into
// userdict, where the fonts' own definitions find them on any later page.
#pragma once

#include <string_view>

// The glyph names of the Windows Latin-1 code page, by code: .notdef where the code page
// has no character (0 to 31, 127, 129, 141 to 144, 157, 158 and 160).
extern const char* const kStdWinLatin1Names[256];

std::string_view Type3ProcSet();
std::string_view Type1ProcSet();
std::string_view Type42ProcSet();
