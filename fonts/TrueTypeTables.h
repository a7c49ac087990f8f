// Readers of TrueType table bytes that trust nothing they read: every offset and count is
// checked against the bytes given before it is followed. Values are big-endian.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

namespace truetype {

// A checked view on a table's bytes.
class Bytes {
public:
    Bytes() = default;
    Bytes(const BYTE* data, uint32_t length) : data_(data), length_(length) {}

    uint32_t Length() const { return length_; }
    const BYTE* Data() const { return data_; }
    // Whether count bytes from offset lie inside (computed without overflow).
    bool Holds(uint64_t offset, uint64_t count) const { return offset + count <= length_; }
    // The value at offset, or false (value unchanged) when it lies outside.
    bool U16(uint64_t offset, uint32_t& value) const;
    bool S16(uint64_t offset, int32_t& value) const;
    bool U32(uint64_t offset, uint32_t& value) const;
    // The view from offset with the given length, clamped to what lies inside.
    Bytes From(uint64_t offset, uint64_t length = UINT64_MAX) const;

private:
    const BYTE* data_ = nullptr;
    uint32_t length_ = 0;
};

// A "cmap" encoding record: the subtable's format and offset within "cmap".
struct CmapSubtable {
    uint32_t format = 0;
    uint32_t offset = 0;
    uint32_t platform = 0;
    uint32_t encoding = 0;
};

// The subtable for the code kind by its preference row of (platform; encodings): the first
// record of the row's platform, replaced by a later one only when its encoding comes earlier
// in the row. False when none of the platform is there or a record lies outside "cmap".
bool FindCmapSubtable(const Bytes& cmap, int codeKind, CmapSubtable& found);

// The glyph of a code through a subtable of format 4 or 2; 0 for any other format, a code
// outside every segment, a zero entry or an offset that leads outside the subtable.
uint32_t CmapGlyph(const Bytes& cmap, const CmapSubtable& subtable, uint32_t code);

// The vertical substitute of a glyph through a "mort" table of exactly the one layout the
// reader knows (one chain, three features, one non-contextual vertical subtable with a
// lookup of format 6); the glyph itself otherwise.
uint32_t MortVertical(const Bytes& mort, uint32_t glyph);

// The vertical substitute of a glyph through the "vert" feature of "GSUB" (single
// substitutions, also inside extension lookups, of the default script's default language);
// the glyph itself when there is none.
uint32_t GsubVertical(const Bytes& gsub, uint32_t glyph);

// One component record of a composite glyph description: the glyph it places, its two
// arguments (offsets in font units when `offsets`, else a point of the glyph so far and a
// point of the component, to be matched), its 2 x 2 transform in 2.14 fixed point (16384 is
// 1; x' = a x + c y, y' = b x + d y; the identity when the record gives none) and whether more
// records follow. It names any glyph, itself too: whoever follows components bounds the walk.
struct Component {
    uint32_t flags = 0;
    uint32_t glyph = 0;
    int32_t argument1 = 0;
    int32_t argument2 = 0;
    int32_t a = 16384, b = 0, c = 0, d = 16384;
    bool offsets = false;
    bool more = false;
};

// The component record at `at` (10 for the first); `at` moves past it. False (component
// unchanged) when the record runs past the description.
bool ReadComponent(const Bytes& glyph, uint64_t& at, Component& component);

// The component glyphs of a composite glyph description, in order; false when the records
// run past the description. A simple glyph (or one too short for a header) has none.
bool CompositeComponents(const Bytes& glyph, std::vector<uint32_t>& components);

} // namespace truetype
