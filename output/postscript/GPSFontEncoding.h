// The small codes of PostScript font download: the symbol set and encoding vector of a
// character kind, the kinds a wide text can be converted to, the Type 1 charstring number
// encoding and the Type 1 encryption, and the TrueType table checksum and directory search
// values of a Type 42 font's tables.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The symbol set a character kind selects an encoding vector with; 0 for a kind without one
// (10, 11, 13 and 21 among them), which selects vector 0.
WORD SymbolSetOfKind(LONG kind);
// Kinds 1 and 16 to 23 are downloaded as kind 2; every other kind stays.
LONG NormaliseCharKind(LONG kind);
// The 8-bit kinds a wide text for a printer-resident font may be converted to.
bool IsConvertibleKind(LONG kind);
// The encoding vector (0 to 5) of a symbol set, or of kinds 53 to 55 when the symbol set has
// none of its own. It is also the three-digit suffix of a resident font's shown name.
int EncodingVectorOf(WORD symbolSet, LONG kind);

// A charstring number in its shortest Type 1 form: 1, 2 or 5 bytes written to out (room for
// 5), the count answered.
size_t EncodeType1Number(int32_t value, uint8_t* out);

// The Type 1 encryption with its running key, one per encryption.
class Type1Cipher {
public:
    static constexpr uint16_t kEexecKey = 55665;
    static constexpr uint16_t kCharstringKey = 4330;

    explicit Type1Cipher(uint16_t key) : key_(key) {}
    uint8_t Encrypt(uint8_t plain) {
        const auto cipher = uint8_t(plain ^ (key_ >> 8));
        key_ = uint16_t((cipher + key_) * 52845u + 22719u);
        return cipher;
    }

private:
    uint16_t key_;
};

// n bytes encrypted from a fresh key: with the eexec key as 2n upper-case hexadecimal digits,
// with any other key as n bytes. Appended to out.
void Type1Encrypt(uint16_t key, const uint8_t* data, size_t count, std::string& out);

// The sum of a table's big-endian 32-bit words, the last one padded with zeros.
uint32_t TrueTypeChecksum(const uint8_t* data, size_t count);

// The binary-search values of an sfnt directory of n tables.
struct SfntSearch {
    uint16_t searchRange;
    uint16_t entrySelector;
    uint16_t rangeShift;
};
SfntSearch SfntSearchOf(uint16_t tables);
