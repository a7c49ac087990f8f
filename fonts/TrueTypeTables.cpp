/*
 * Reads big-endian TrueType tables through the bounds-checked Bytes view. It picks and queries a
 * character-map subtable, finds a vertical-form substitute through either a fixed-layout morph
 * table or an OpenType substitution table, and walks a composite glyph's component records. Every
 * read goes through Holds, so a read past the view gives false, and callers then answer 0, the
 * glyph unchanged, or false. Offsets taken from the font become sub-views through From, which
 * clamps them to what is left and gives an empty view for an offset past the end, so later reads
 * from it fail.
 */
#include "fonts/TrueTypeTables.h"

#include <algorithm>

namespace truetype {

bool Bytes::U16(uint64_t offset, uint32_t& value) const {
    if (!Holds(offset, 2))
        return false;
    // An empty view holds nothing, so data_ is never null here.
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
    value = uint32_t(data_[offset]) << 8 | data_[offset + 1];
    return true;
}

bool Bytes::S16(uint64_t offset, int32_t& value) const {
    uint32_t raw = 0;
    if (!U16(offset, raw))
        return false;
    // Going through int16_t sign-extends the value, so 0xFFFF gives -1.
    value = int32_t(int16_t(uint16_t(raw)));
    return true;
}

bool Bytes::U32(uint64_t offset, uint32_t& value) const {
    if (!Holds(offset, 4))
        return false;
    value = uint32_t(data_[offset]) << 24 | uint32_t(data_[offset + 1]) << 16 |
            uint32_t(data_[offset + 2]) << 8 | data_[offset + 3];
    return true;
}

Bytes Bytes::From(uint64_t offset, uint64_t length) const {
    // An offset at or past the end gives an empty view, and a length beyond the rest is clamped;
    // for example, offset 10 with length 100 on a 30-byte view gives 20 bytes.
    if (offset >= length_)
        return Bytes();
    return Bytes(data_ + offset, uint32_t(std::min<uint64_t>(length, length_ - offset)));
}

namespace {

// One platform and up to two encodings in order of preference; count says how many entries of
// encodings apply.
struct PreferenceRow {
    uint32_t platform;
    uint32_t encodings[2];
    int count;
};

// Maps the caller's code kind to the platform and encodings to look for; any kind not listed takes
// the default row.
PreferenceRow RowOf(int codeKind) {
    switch (codeKind) {
    case 3:
        return {3, {0, 0}, 1};
    case 17:
        return {3, {2, 1}, 2};
    case 18:
    case 19:
        return {3, {3, 1}, 2};
    case 20:
    case 21:
        return {3, {5, 1}, 2};
    case 22:
        return {3, {6, 1}, 2};
    case 23:
        return {3, {4, 1}, 2};
    default:
        return {3, {1, 0}, 1};
    }
}

// The encoding's place in the row, or the row's length when it is not in it.
int RankOf(const PreferenceRow& row, uint32_t encoding) {
    for (int i = 0; i < row.count; ++i) {
        if (row.encodings[i] == encoding)
            return i;
    }
    return row.count;
}

uint32_t Format4Glyph(const Bytes& table, uint32_t code) {
    uint32_t segCountX2 = 0;
    // The segment arrays follow the 14-byte header: end codes, a 2-byte pad, start codes, deltas
    // and range offsets, each segCountX2 bytes long. For example, segCountX2 = 8 puts the ends at
    // 14, starts at 24, deltas at 32 and range offsets at 40.
    if (code > 0xFFFF || !table.U16(6, segCountX2) || segCountX2 < 2)
        return 0;
    const uint32_t segments = segCountX2 / 2;
    const uint64_t ends = 14;
    const uint64_t starts = ends + segCountX2 + 2;
    const uint64_t deltas = starts + segCountX2;
    const uint64_t rangeOffsets = deltas + segCountX2;
    // Checking that the last array fits also covers the three arrays before it, so the unchecked
    // reads below stay inside.
    if (!table.Holds(rangeOffsets, segCountX2))
        return 0;
    // The first segment whose end code is not below the code.
    uint32_t segment = segments;
    uint32_t end = 0;
    // Up to seven segments are scanned in order; more are bisected for the lowest end not below
    // the code, which leaves segment == segments when every end is below it.
    if (segments < 8) {
        for (uint32_t i = 0; i < segments; ++i) {
            table.U16(ends + 2 * uint64_t{i}, end);
            if (end >= code) {
                segment = i;
                break;
            }
        }
    } else {
        uint32_t low = 0, high = segments;
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            table.U16(ends + 2 * uint64_t{middle}, end);
            if (end < code)
                low = middle + 1;
            else
                high = middle;
        }
        segment = low;
    }
    if (segment >= segments)
        return 0;
    uint32_t start = 0, delta = 0, rangeOffset = 0;
    table.U16(starts + 2 * uint64_t{segment}, start);
    table.U16(deltas + 2 * uint64_t{segment}, delta);
    table.U16(rangeOffsets + 2 * uint64_t{segment}, rangeOffset);
    if (start > code)
        return 0;
    // With a zero range offset the glyph is code plus delta modulo 65536; for example, code 0x41
    // with delta 0xFFE3 gives 0x24.
    if (rangeOffset == 0)
        return (code + delta) & 0xFFFF;
    // The range offset counts from its own slot in the array, so the glyph index sits at that slot
    // plus the offset plus two bytes for each code past the segment's start.
    const uint64_t at =
        rangeOffsets + 2 * uint64_t(segment) + rangeOffset + 2 * uint64_t(code - start);
    uint32_t glyph = 0;
    // A stored 0 means no glyph and stays 0; delta is added only to glyphs that are found.
    if (!table.U16(at, glyph) || glyph == 0)
        return 0;
    return (glyph + delta) & 0xFFFF;
}

uint32_t Format2Glyph(const Bytes& table, uint32_t code) {
    if (code > 0xFFFF)
        return 0;
    // Codes above 0xFF are looked up by their high byte, single bytes by themselves, in the
    // 256-entry key table at offset 6.
    const uint32_t high = code > 0xFF ? code >> 8 : code;
    uint32_t key = 0;
    if (!table.U16(6 + 2 * uint64_t(high), key))
        return 0;
    // Keys are byte offsets of 8-byte sub-headers, so key 16 selects sub-header 2.
    const uint32_t header = key / 8;
    // A single-byte code uses the first sub-header; a two-byte code one of the others.
    if ((code > 0xFF) != (header != 0))
        return 0;
    const uint32_t low = code > 0xFF ? code & 0xFF : code;
    // Sub-headers start after the 6-byte header and the 512-byte key table.
    const uint64_t at = 6 + 512 + 8 * uint64_t(header);
    uint32_t first = 0, count = 0, delta = 0, rangeOffset = 0;
    if (!table.U16(at, first) || !table.U16(at + 2, count) || !table.U16(at + 4, delta) ||
        !table.U16(at + 6, rangeOffset))
        return 0;
    if (low < first || low >= first + count)
        return 0;
    uint32_t glyph = 0;
    // As in format 4, the range offset counts from the field's own position at at + 6.
    if (!table.U16(at + 6 + rangeOffset + 2 * uint64_t(low - first), glyph) || glyph == 0)
        return 0;
    return (glyph + delta) & 0xFFFF;
}

// Entries a search for a vertical form reads at most. A font's own vertical forms take a few
// thousand (a feature or two, their lookups and coverages); a table that names one feature,
// lookup or subtable over and over would otherwise be searched for ever, for every glyph.
constexpr uint64_t kVerticalSearchSteps = uint64_t{1} << 20;

// Counts one entry read; false once the search has read all it may.
bool Step(uint64_t& steps) {
    if (steps == 0)
        return false;
    --steps;
    return true;
}

// The coverage index of a glyph, or -1.
int64_t CoverageIndex(const Bytes& coverage, uint32_t glyph, uint64_t& steps) {
    // Format 1 lists glyphs, and a glyph's index is its place in the list. Format 2 lists ranges,
    // each with the index of its start, so range 10..20 starting at index 5 gives glyph 12 the
    // index 7. Any other format covers nothing.
    uint32_t format = 0, count = 0;
    if (!coverage.U16(0, format) || !coverage.U16(2, count))
        return -1;
    if (format == 1) {
        // Every entry read costs a step, so a huge count stops at the budget and reads as not
        // covered.
        for (uint32_t i = 0; i < count && Step(steps); ++i) {
            uint32_t value = 0;
            if (!coverage.U16(4 + 2 * uint64_t(i), value))
                return -1;
            if (value == glyph)
                return i;
        }
    } else if (format == 2) {
        for (uint32_t i = 0; i < count && Step(steps); ++i) {
            uint32_t start = 0, end = 0, startIndex = 0;
            const uint64_t at = 4 + 6 * uint64_t(i);
            if (!coverage.U16(at, start) || !coverage.U16(at + 2, end) ||
                !coverage.U16(at + 4, startIndex))
                return -1;
            if (glyph >= start && glyph <= end)
                return int64_t(startIndex) + (glyph - start);
        }
    }
    return -1;
}

// The substitute through one single-substitution subtable, or -1 when it does not cover the
// glyph.
int64_t SingleSubstitute(const Bytes& subtable, uint32_t glyph, uint64_t& steps) {
    uint32_t format = 0, coverageOffset = 0;
    if (!subtable.U16(0, format) || !subtable.U16(2, coverageOffset))
        return -1;
    // Coverage decides whether the subtable applies at all; the index itself matters only to
    // format 2.
    const int64_t index = CoverageIndex(subtable.From(coverageOffset), glyph, steps);
    if (index < 0)
        return -1;
    if (format == 1) {
        int32_t delta = 0;
        if (!subtable.S16(4, delta))
            return -1;
        // Format 1 adds the signed delta modulo 65536; for example, glyph 5 with delta -2 gives 3.
        return int64_t((glyph + uint32_t(delta)) & 0xFFFF);
    }
    if (format == 2) {
        uint32_t count = 0, substitute = 0;
        // An index at or past the substitute count gives -1 instead of reading past the array.
        if (!subtable.U16(4, count) || index >= count ||
            !subtable.U16(6 + 2 * uint64_t(index), substitute))
            return -1;
        return substitute;
    }
    return -1;
}

// The default language system of the script "DFLT", else of the first script.
Bytes DefaultLanguage(const Bytes& scripts) {
    uint32_t count = 0;
    if (!scripts.U16(0, count) || count == 0)
        return Bytes();
    uint32_t chosen = 0;
    bool found = false;
    // The loop stops at the first DFLT record; until then, the first script's offset stays chosen.
    for (uint32_t i = 0; i < count && !found; ++i) {
        uint32_t tag = 0, offset = 0;
        if (!scripts.U32(2 + 6 * uint64_t(i), tag) || !scripts.U16(6 + 6 * uint64_t(i), offset))
            return Bytes();
        if (i == 0)
            chosen = offset;
        if (tag == 0x44464C54) { // "DFLT"
            chosen = offset;
            found = true;
        }
    }
    const Bytes script = scripts.From(chosen);
    uint32_t language = 0;
    // A zero default-language offset means the script has none; the empty view returned makes the
    // caller's reads fail.
    if (!script.U16(0, language) || language == 0)
        return Bytes();
    return script.From(language);
}

} // namespace

bool FindCmapSubtable(const Bytes& cmap, int codeKind, CmapSubtable& found) {
    // Scans each encoding record of the row's platform and keeps the best-ranked one whose format
    // word can be read. An encoding not in the row still counts, ranked after all listed ones, and
    // an equal rank keeps the earlier record; rank 0 ends the scan.
    const PreferenceRow row = RowOf(codeKind);
    uint32_t count = 0;
    if (!cmap.U16(2, count))
        return false;
    bool taken = false;
    int takenRank = row.count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = 4 + 8 * uint64_t(i);
        uint32_t platform = 0, encoding = 0, offset = 0;
        // A record past the table ends the scan, and what was taken so far stands.
        if (!cmap.U16(at, platform) || !cmap.U16(at + 2, encoding) || !cmap.U32(at + 4, offset))
            break;
        if (platform != row.platform)
            continue;
        const int rank = RankOf(row, encoding);
        if (taken && rank >= takenRank)
            continue;
        uint32_t format = 0;
        if (!cmap.U16(offset, format))
            continue; // a subtable outside "cmap" is not there
        found = {format, offset, platform, encoding};
        taken = true;
        takenRank = rank;
        if (rank == 0)
            break;
    }
    return taken;
}

uint32_t CmapGlyph(const Bytes& cmap, const CmapSubtable& subtable, uint32_t code) {
    // The view starts at the subtable's offset; when its length field is at least 6 and fits, the
    // view shrinks to it, otherwise the rest of cmap bounds the reads. Only formats 4 and 2 map
    // codes; any other format gives 0.
    Bytes table = cmap.From(subtable.offset);
    uint32_t length = 0;
    // The subtable's own length bounds it when it lies inside "cmap".
    if (table.U16(2, length) && length >= 6 && length <= table.Length())
        table = table.From(0, length);
    switch (subtable.format) {
    case 4:
        return Format4Glyph(table, code);
    case 2:
        return Format2Glyph(table, code);
    default:
        return 0;
    }
}

uint32_t MortVertical(const Bytes& mort, uint32_t glyph) {
    uint32_t version = 0, chains = 0, flags = 0, features = 0, subtables = 0, coverage = 0,
             subFlags = 0, format = 0, unit = 0, pairs = 0;
    // The table must match one exact layout field by field, including a single chain, three
    // features, one subtable of the required coverage, format and unit size, with every pair
    // inside; anything else leaves the glyph unchanged.
    if (mort.Length() < 77 || !mort.U32(0, version) || version != 0x00010000 ||
        !mort.U32(4, chains) || chains != 1 || !mort.U32(8, flags) || flags != 1 ||
        !mort.U16(16, features) || features != 3 || !mort.U16(18, subtables) || subtables != 1 ||
        !mort.U16(58, coverage) || coverage != 0x8004 || !mort.U32(60, subFlags) || subFlags != 1 ||
        !mort.U16(64, format) || format != 6 || !mort.U16(66, unit) || unit != 4 ||
        !mort.U16(68, pairs) || !mort.Holds(76, 4 * uint64_t(pairs)))
        return glyph;
    // Pairs are read in order from offset 76, four bytes each, and the first whose source matches
    // the glyph wins.
    for (uint32_t i = 0; i < pairs; ++i) {
        uint32_t from = 0, to = 0;
        mort.U16(76 + 4 * uint64_t(i), from);
        mort.U16(78 + 4 * uint64_t(i), to);
        if (from == glyph)
            return to;
    }
    return glyph;
}

// Follows the script list to the default language system, its feature indices to features tagged
// vert, their lookup indices to lookups, and each lookup's single-substitution subtables. It
// returns the first substitute found, or the glyph unchanged when there is none.
uint32_t GsubVertical(const Bytes& gsub, uint32_t glyph) {
    uint32_t scriptOffset = 0, featureOffset = 0, lookupOffset = 0;
    if (!gsub.U16(4, scriptOffset) || !gsub.U16(6, featureOffset) || !gsub.U16(8, lookupOffset))
        return glyph;
    const Bytes language = DefaultLanguage(gsub.From(scriptOffset));
    const Bytes features = gsub.From(featureOffset);
    const Bytes lookups = gsub.From(lookupOffset);
    uint32_t featureCount = 0, featureTotal = 0, lookupTotal = 0;
    // One step budget serves the whole search, including the coverage scans, so all the nested
    // loops together read at most kVerticalSearchSteps entries.
    uint64_t steps = kVerticalSearchSteps;
    if (!language.U16(4, featureCount) || !features.U16(0, featureTotal) ||
        !lookups.U16(0, lookupTotal))
        return glyph;
    for (uint32_t f = 0; f < featureCount && Step(steps); ++f) {
        uint32_t index = 0, tag = 0, offset = 0;
        // A broken feature index ends the whole search, while a broken feature or lookup below it
        // is only skipped.
        if (!language.U16(6 + 2 * uint64_t(f), index) || index >= featureTotal ||
            !features.U32(2 + 6 * uint64_t(index), tag) ||
            !features.U16(6 + 6 * uint64_t(index), offset))
            return glyph;
        if (tag != 0x76657274) // "vert"
            continue;
        const Bytes feature = features.From(offset);
        uint32_t lookupCount = 0;
        if (!feature.U16(2, lookupCount))
            continue;
        for (uint32_t l = 0; l < lookupCount && Step(steps); ++l) {
            uint32_t lookupIndex = 0, at = 0, type = 0, subtableCount = 0;
            if (!feature.U16(4 + 2 * uint64_t(l), lookupIndex) || lookupIndex >= lookupTotal ||
                !lookups.U16(2 + 2 * uint64_t(lookupIndex), at))
                continue;
            const Bytes lookup = lookups.From(at);
            if (!lookup.U16(0, type) || !lookup.U16(4, subtableCount))
                continue;
            for (uint32_t s = 0; s < subtableCount && Step(steps); ++s) {
                uint32_t subtableOffset = 0;
                if (!lookup.U16(6 + 2 * uint64_t(s), subtableOffset))
                    break;
                Bytes subtable = lookup.From(subtableOffset);
                // The extension's 32-bit offset counts from the extension subtable itself, and
                // only extensions that wrap single substitution are followed.
                if (type == 7) { // extension: the real subtable is further on
                    uint32_t realType = 0, extension = 0;
                    if (!subtable.U16(2, realType) || realType != 1 || !subtable.U32(4, extension))
                        continue;
                    subtable = subtable.From(extension);
                } else if (type != 1) {
                    // A lookup of any other type ends that lookup's subtables, and the search goes
                    // on with the next lookup.
                    break;
                }
                const int64_t substitute = SingleSubstitute(subtable, glyph, steps);
                if (substitute >= 0)
                    return uint32_t(substitute);
            }
        }
    }
    return glyph;
}

namespace {

constexpr uint32_t kWordArguments = 0x0001, kOffsetArguments = 0x0002, kScale = 0x0008,
                   kMoreComponents = 0x0020, kXYScale = 0x0040, kTwoByTwo = 0x0080;

// A 16-bit argument or 2.14 value at offset: signed unless told otherwise. False when it lies
// outside.
bool Word(const Bytes& glyph, uint64_t offset, bool isSigned, int32_t& value) {
    uint32_t raw = 0;
    if (!glyph.U16(offset, raw))
        return false;
    value = isSigned ? int32_t(int16_t(uint16_t(raw))) : int32_t(raw);
    return true;
}

// The record's two arguments at `at`, words or bytes by its flags; offsets are signed, point
// numbers not.
bool ReadArguments(const Bytes& glyph, uint64_t& at, Component& out) {
    // The flag that marks the arguments as offsets also makes them signed; point numbers are read
    // unsigned.
    const bool isSigned = (out.flags & kOffsetArguments) != 0;
    if (out.flags & kWordArguments) {
        if (!Word(glyph, at, isSigned, out.argument1) ||
            !Word(glyph, at + 2, isSigned, out.argument2))
            return false;
        at += 4;
        return true;
    }
    uint32_t both = 0;
    if (!glyph.U16(at, both))
        return false;
    // Byte arguments share one 16-bit word, the first in the high byte; for example, 0xFF01 gives
    // -1 and 1 when signed, 255 and 1 when not.
    const auto first = uint8_t(both >> 8), second = uint8_t(both);
    out.argument1 = isSigned ? int32_t(int8_t(first)) : int32_t(first);
    out.argument2 = isSigned ? int32_t(int8_t(second)) : int32_t(second);
    at += 2;
    return true;
}

// The record's transform at `at`: one scale, an x and a y scale, or a 2 x 2 (the first of
// them its flags name); none leaves the identity.
bool ReadTransform(const Bytes& glyph, uint64_t& at, Component& out) {
    // Only the first of the three transform flags that is set is read; values are kept as raw 2.14
    // fixed point, so 0x4000 stands for 1.0.
    if (out.flags & kScale) {
        if (!Word(glyph, at, true, out.a))
            return false;
        out.d = out.a;
        at += 2;
    } else if (out.flags & kXYScale) {
        if (!Word(glyph, at, true, out.a) || !Word(glyph, at + 2, true, out.d))
            return false;
        at += 4;
    } else if (out.flags & kTwoByTwo) {
        if (!Word(glyph, at, true, out.a) || !Word(glyph, at + 2, true, out.b) ||
            !Word(glyph, at + 4, true, out.c) || !Word(glyph, at + 6, true, out.d))
            return false;
        at += 8;
    }
    return true;
}

} // namespace

bool ReadComponent(const Bytes& glyph, uint64_t& at, Component& component) {
    // Reading into a local and advancing a copy of the offset means a failed read leaves both
    // component and at as they were.
    Component read;
    uint64_t next = at;
    if (!glyph.U16(next, read.flags) || !glyph.U16(next + 2, read.glyph))
        return false;
    next += 4;
    if (!ReadArguments(glyph, next, read) || !ReadTransform(glyph, next, read))
        return false;
    read.offsets = (read.flags & kOffsetArguments) != 0;
    read.more = (read.flags & kMoreComponents) != 0;
    component = read;
    at = next;
    return true;
}

bool CompositeComponents(const Bytes& glyph, std::vector<uint32_t>& components) {
    components.clear();
    int32_t contours = 0;
    // A non-negative contour count marks a simple glyph, and an unreadable header is treated the
    // same way: both return true with no components.
    if (!glyph.S16(0, contours) || contours >= 0)
        return true;
    // Component records start after the 10-byte glyph header.
    uint64_t at = 10;
    // Reading goes on until a record lacks the more-components flag; a failed read returns false
    // and leaves the components read so far in the vector.
    for (bool more = true; more;) {
        Component component;
        if (!ReadComponent(glyph, at, component))
            return false;
        components.push_back(component.glyph);
        more = component.more;
    }
    return true;
}

} // namespace truetype
