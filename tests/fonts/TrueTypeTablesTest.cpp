#include "fonts/TrueTypeTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// A "GSUB" table of one script ("DFLT"), whose default language lists the "vert" feature
// `features` times; the feature lists its one lookup `lookups` times, and the lookup (single
// substitution, format 2) names its one subtable `subtables` times. The subtable covers
// `covered` glyphs from 100 on, each turned into itself plus 1000.
std::vector<BYTE> VerticalGsub(uint32_t features, uint32_t lookups, uint32_t subtables,
                               uint32_t covered) {
    std::vector<BYTE> out;
    auto u16 = [&](uint32_t value) {
        out.push_back(BYTE(value >> 8));
        out.push_back(BYTE(value));
    };
    auto patch = [&](size_t at, uint32_t value) {
        out[at] = BYTE(value >> 8);
        out[at + 1] = BYTE(value);
    };
    u16(1), u16(0);         // version 1.0
    u16(0), u16(0), u16(0); // script, feature and lookup lists, patched below
    patch(4, uint32_t(out.size()));
    u16(1), u16('D' << 8 | 'F'), u16('L' << 8 | 'T'), u16(8); // one record: the script at 8
    u16(4), u16(0); // script: its default language at 4, no others
    u16(0), u16(0xFFFF), u16(features);
    for (uint32_t f = 0; f < features; ++f)
        u16(0);
    patch(6, uint32_t(out.size()));
    u16(1), u16('v' << 8 | 'e'), u16('r' << 8 | 't'), u16(8); // the feature at 8
    u16(0), u16(lookups);
    for (uint32_t l = 0; l < lookups; ++l)
        u16(0);
    patch(8, uint32_t(out.size()));
    u16(1), u16(4); // one lookup, at 4
    const size_t lookup = out.size();
    u16(1), u16(0), u16(subtables);
    const size_t subtableAt = out.size() + 2 * size_t(subtables) - lookup;
    for (uint32_t s = 0; s < subtables; ++s)
        u16(uint32_t(subtableAt));
    const size_t subtable = out.size();
    u16(2), u16(0), u16(covered);
    for (uint32_t g = 0; g < covered; ++g)
        u16(1100 + g);
    patch(subtable + 2, uint32_t(out.size() - subtable));
    u16(1), u16(covered); // coverage, format 1
    for (uint32_t g = 0; g < covered; ++g)
        u16(100 + g);
    EXPECT_LT(out.size(), 0x10000u);
    return out;
}

TEST(TrueTypeTables, GsubVerticalFindsTheSubstituteOfTheVertFeature) {
    const std::vector<BYTE> gsub = VerticalGsub(1, 1, 1, 10);
    const truetype::Bytes bytes(gsub.data(), uint32_t(gsub.size()));
    EXPECT_EQ(truetype::GsubVertical(bytes, 100), 1100u);
    EXPECT_EQ(truetype::GsubVertical(bytes, 109), 1109u);
    EXPECT_EQ(truetype::GsubVertical(bytes, 110), 110u) << "not covered";
    EXPECT_EQ(truetype::GsubVertical(bytes, 7), 7u);
}

// A damaged or hostile table that names one feature, lookup and subtable thousands of times
// over would be searched through thousands to the fourth power of entries for every glyph
// of vertical text: the search ends long before, with the glyph as it was.
TEST(TrueTypeTables, GsubVerticalOfATableNamingItsPartsOverAndOverEnds) {
    const std::vector<BYTE> gsub = VerticalGsub(2000, 2000, 2000, 2000);
    const truetype::Bytes bytes(gsub.data(), uint32_t(gsub.size()));
    EXPECT_EQ(truetype::GsubVertical(bytes, 7), 7u);
    // What the first pass through the parts finds is still found.
    EXPECT_EQ(truetype::GsubVertical(bytes, 100), 1100u);
    EXPECT_EQ(truetype::GsubVertical(bytes, 2099), 3099u);
}

} // namespace
