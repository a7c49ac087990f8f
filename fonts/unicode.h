// Character code conversion: the one converter of the process between wide codes and the
// multi-byte code kinds of the font side, and what the code kinds themselves say.
//
// Code kinds: 1 glyph index, 3 symbol, 16 wide, 17 Shift-JIS, 18 to 23 the Chinese and
// Korean multi-byte encodings (18 and 19 simplified Chinese, 20 and 21 Korean Wansung, 22
// Korean Johab, 23 traditional Chinese). The conversion tables belong to the converter,
// which the operating-system factory makes (GOSFactory::NewCharConverter); the
// user-interface module's own factory makes none.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GOSLock;

namespace codekind {
inline constexpr int kGlyphIndex = 1;
inline constexpr int kSymbol = 3;
inline constexpr int kWide = 16;
inline constexpr int kShiftJis = 17;
inline constexpr int kChineseSimplified = 18;
inline constexpr int kChineseSimplifiedWide = 19;
inline constexpr int kWansung = 20;
inline constexpr int kWansungWide = 21;
inline constexpr int kJohab = 22;
inline constexpr int kChineseTraditional = 23;
} // namespace codekind

// The converter the factory makes: to wide, from wide, and its destructor, in this order.
class GCharConverter {
public:
    GCharConverter() = default;
    GCharConverter(const GCharConverter&) = delete;
    GCharConverter& operator=(const GCharConverter&) = delete;

    // The wide code of a code of the kind.
    virtual uint32_t ToWide(uint32_t code, int codeKind) = 0;
    // The code in the kind's encoding of a wide code.
    virtual uint32_t FromWide(uint32_t code, int codeKind) = 0;
    virtual ~GCharConverter() = default;
};

// The process's converter, made by the factory on first use and kept until unload; null
// while the factory makes none (each call then asks it again). Creation is double-checked
// under a lock of the factory's making (critical errors 301 and 302 when it cannot be taken
// or given back), so that threads asking at once get one converter.
GCharConverter* GetUnicodeConverter();

// 1 when the byte opens a two-byte code of the kind, else 0 (every kind that has no
// two-byte codes: 0).
int IsLeadByteOfKind(int codeKind, BYTE byte);

// 1 for glyph indices and wide codes (kinds 1 and 16), 2 for the multi-byte kinds 17 to 23,
// 0 for every other kind.
int CodeKindWidthClass(int codeKind);

// For the tests: replaces the converter's creation lock (null: made again on next use) and
// answers the one before, which the caller then owns; and deletes the converter as unload
// does, so that the next call asks the factory again.
GOSLock* ReplaceUnicodeConverterLock(GOSLock* lock);
void DropUnicodeConverter();
