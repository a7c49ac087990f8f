// The small codes of PostScript font download: the symbol set and encoding vector of a
// character kind, the kinds a wide text can be converted to, the Type 1 charstring number
// encoding and the Type 1 encryption, and the TrueType table checksum and directory search
// values of a Type 42 font's tables.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The symbol set a character kind selects an encoding vector with: the printer's
// (SymbolSetOfKind, output/SymbolSets.h), but 0 for kinds 21 and 53 to 55 as for every kind
// without one (10, 11 and 13 among them), which selects vector 0, or 5 for 53 to 55.
WORD EncodingSymbolSetOfKind(LONG kind);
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

// --- Type 1 fonts ------------------------------------------------------------------------------
// The four bytes that open every encrypted text.
inline constexpr uint8_t kType1LeadBytes[4] = {0x47, 0x24, 0xB5, 0xCA};

// The sub-font's Private dictionary and CharStrings with only .notdef, the font defined and
// its eexec section closed, encrypted to hexadecimal as the section's text.
std::string Type1PrivateHeaderHex();

// A sub-font's definition: two line ends, the DefineNewType1Font line, the encrypted header
// in lines of 64 digits, the 512 zeros, cleartomark and the shown font made with t1mF.
// Without a header only cleartomark and the t1mF line.
std::string Type1SubFontDefinition(int units, int subFont, int fontId, const std::string& header);

// One CharStrings entry ("/Gxx n RD " encrypted charstring " ND ") of a glyph outline in the
// glyph-outline interface's native format (polygon headers, each followed by line, quadratic
// spline or cubic records of 16.16 points), with the glyph's side bearings and advance. False
// for an outline whose records do not fit their sizes, or an empty one; out is then untouched.
bool BuildType1CharString(const uint8_t* outline, size_t size, int32_t sideBearingX,
                          int32_t sideBearingY, int32_t advance, uint8_t code, std::string& entry);

// A batch of one sub-font's CharStrings entries sent in eexec sections: an entry that would
// take a section past its limit sends the section first, so no section exceeds it however
// large an entry is (an entry larger than the limit goes in a section of its own).
class Type1GlyphBlock {
public:
    static constexpr size_t kLimit = 32000;

    Type1GlyphBlock(int fontId, int subFont) : fontId_(fontId), subFont_(subFont) {}
    // Adds an entry; answers the sections that had to be sent first (empty or one).
    std::string Add(const std::string& entry);
    // The last section, if any entry waits.
    std::string Finish();

private:
    std::string Section();

    int fontId_;
    int subFont_;
    std::string plain_;
};

// --- Type 42 fonts -----------------------------------------------------------------------------
// The tables a Type 42 font carries, in the order its directory lists them; glyf comes last
// and its data travel apart from the image.
inline constexpr char kType42TableOrder[11][5] = {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp",
                                                  "prep", "loca", "vmtx", "vhea", "glyf"};

struct SfntTableData {
    char tag[5];
    const uint8_t* data;
    size_t length;
};

// The sfnt image of a font's tables without glyf's bytes: the directory in the carried order
// (tables missing from `tables` left out, glyf always listed, with its checksum and the
// offset where its data would follow), then each table padded to 4 bytes. `strings` gets the
// offsets where the image's PostScript strings start: cut at table boundaries, each at most
// 65,535 bytes. False, nothing built, when a table other than glyf is longer than that.
bool BuildSfntImage(const SfntTableData* tables, size_t count, const uint8_t* glyf,
                    size_t glyfLength, std::vector<uint8_t>& image, std::vector<size_t>& strings);

// The glyf table cut into pieces at glyph boundaries, none longer than 65,535 bytes unless a
// single glyph is: each (start, end) in glyf offsets, from the glyphs' loca offsets (count + 1
// of them). A table shorter than 65,535 bytes is one piece. Offsets out of order or beyond
// the table end the walk there.
std::vector<std::pair<uint32_t, uint32_t>> CutGlyfPieces(const uint32_t* loca, size_t count,
                                                         uint32_t glyfLength);
// The /sfnts string that holds a glyph ending at `end`: 1 + the pieces that end before it
// (string 0 is the image).
size_t GlyfStringOf(const std::vector<std::pair<uint32_t, uint32_t>>& pieces, uint32_t end);

// The glyph index of a character in a cmap table: the subtable of platform 3 encoding 1, else
// platform 1 encoding 0, read as format 4 (segments) or format 0 (a byte per code). 0 when
// the table has neither, the character is not mapped, or any part it needs lies outside it.
uint16_t CmapGlyphIndex(const uint8_t* cmap, size_t length, uint32_t character);
// The format of the subtable CmapGlyphIndex reads; -1 when there is none.
int CmapSubtableFormat(const uint8_t* cmap, size_t length);

// The glyph indices a composite glyph's records name, in order; empty for a simple glyph.
// Records are read while the previous one says more follow, each checked against the glyph's
// bytes; a record cut short ends the walk.
std::vector<uint16_t> CompositeComponents(const uint8_t* glyph, size_t length);

// A TrueType glyph's outline in the glyph-outline interface's native format (polygon
// headers, line and quadratic spline records of 16.16 points in font units), the form the
// Type 1 conversion reads. A composite glyph's components are placed by their offsets and
// scales; `glyphOf` hands out each glyph's bytes (empty for none). False for a glyph whose
// records run past its bytes, nest too deep or have no contour.
using GlyphBytesOf = std::pair<const uint8_t*, size_t> (*)(void* datum, uint16_t glyph);
bool TrueTypeGlyphOutline(GlyphBytesOf glyphOf, void* datum, uint16_t glyph,
                          std::vector<uint8_t>& outline, int16_t& xMin);

// The charstring entry of a glyph without contours: only its advance.
std::string EmptyType1CharString(int32_t advance, uint8_t code);

// The wide character of a code of the Windows Latin-1 code page; 0 for the codes it leaves
// out (0 to 31, 127, 129, 141 to 144, 157, 158 and 160).
WORD WinLatin1ToWide(int code);
// The code page a whole Type 42 face is looked up by: the same, but 160 gives itself.
WORD Type42CodePageToWide(int code);
