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

// One component record each: its bytes after the composite's header and what it reads as.
struct ComponentCase {
    const char* form;
    std::vector<BYTE> record;
    truetype::Component read;
};

truetype::Component Read(uint32_t flags, uint32_t glyph, int32_t argument1, int32_t argument2,
                         std::initializer_list<int32_t> transform) {
    truetype::Component c;
    c.flags = flags;
    c.glyph = glyph;
    c.argument1 = argument1;
    c.argument2 = argument2;
    if (transform.size() == 4) {
        const int32_t* t = transform.begin();
        c.a = t[0], c.b = t[1], c.c = t[2], c.d = t[3];
    }
    c.offsets = (flags & 0x0002) != 0;
    c.more = (flags & 0x0020) != 0;
    return c;
}

void ExpectRead(const truetype::Component& got, const truetype::Component& want, const char* form) {
    EXPECT_EQ(got.flags, want.flags) << form;
    EXPECT_EQ(got.glyph, want.glyph) << form;
    EXPECT_EQ(got.argument1, want.argument1) << form;
    EXPECT_EQ(got.argument2, want.argument2) << form;
    EXPECT_EQ((std::vector<int32_t>{got.a, got.b, got.c, got.d}),
              (std::vector<int32_t>{want.a, want.b, want.c, want.d}))
        << form;
    EXPECT_EQ(got.offsets, want.offsets) << form;
    EXPECT_EQ(got.more, want.more) << form;
}

std::vector<BYTE> CompositeOf(const std::vector<BYTE>& records) {
    std::vector<BYTE> glyph = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    glyph.insert(glyph.end(), records.begin(), records.end());
    return glyph;
}

TEST(TrueTypeTables, ComponentRecordsReadInEachFormAndNeverPastTheirBytes) {
    const ComponentCase cases[] = {
        {"byte offsets, signed", {0x00, 0x02, 0, 7, 0xFB, 0x0A}, Read(0x02, 7, -5, 10, {})},
        {"byte point numbers, unsigned",
         {0x00, 0x00, 0, 7, 0xFB, 0x0A},
         Read(0x00, 7, 251, 10, {})},
        {"word offsets, signed",
         {0x00, 0x23, 0x01, 0x02, 0xF8, 0x30, 0x03, 0xE8},
         Read(0x23, 258, -2000, 1000, {})},
        {"word point numbers, unsigned",
         {0x00, 0x01, 0, 9, 0xF8, 0x30, 0x03, 0xE8},
         Read(0x01, 9, 0xF830, 1000, {})},
        {"one scale",
         {0x00, 0x0A, 0, 7, 1, 2, 0x20, 0x00},
         Read(0x0A, 7, 1, 2, {8192, 0, 0, 8192})},
        {"x and y scales",
         {0x00, 0x42, 0, 7, 1, 2, 0x60, 0x00, 0xC0, 0x00},
         Read(0x42, 7, 1, 2, {24576, 0, 0, -16384})},
        {"a two by two",
         {0x00, 0x82, 0, 7, 1, 2, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x00, 0x01},
         Read(0x82, 7, 1, 2, {0, 16384, -16384, 1})},
        {"a scale wins over the forms after it",
         {0x00, 0xCA, 0, 7, 1, 2, 0x10, 0x00},
         Read(0xCA, 7, 1, 2, {4096, 0, 0, 4096})},
        // The reader hands back whatever glyph a record names; the walks that follow
        // components refuse their own chain and bound their depth.
        {"a component naming the glyph itself, more following",
         {0x00, 0x22, 0, 5, 0, 0},
         Read(0x22, 5, 0, 0, {})},
    };
    for (const ComponentCase& c : cases) {
        const std::vector<BYTE> glyph = CompositeOf(c.record);
        const truetype::Bytes bytes(glyph.data(), uint32_t(glyph.size()));
        uint64_t at = 10;
        truetype::Component read;
        ASSERT_TRUE(truetype::ReadComponent(bytes, at, read)) << c.form;
        ExpectRead(read, c.read, c.form);
        EXPECT_EQ(at, glyph.size()) << c.form;
        // Cut anywhere short of its end, the record is not read and nothing moves.
        for (size_t cut = 10; cut < glyph.size(); ++cut) {
            const truetype::Bytes shorter(glyph.data(), uint32_t(cut));
            uint64_t from = 10;
            truetype::Component untouched = Read(0, 999, 0, 0, {});
            EXPECT_FALSE(truetype::ReadComponent(shorter, from, untouched)) << c.form << cut;
            EXPECT_EQ(from, 10u) << c.form << cut;
            EXPECT_EQ(untouched.glyph, 999u) << c.form << cut;
        }
    }
}

TEST(TrueTypeTables, CompositeComponentsFollowTheRecordsWhileMoreFollow) {
    const std::vector<BYTE> glyph = CompositeOf({
        0x00, 0x23, 0, 7,  0, 0, 0,    0,                   // words, more follow
        0x00, 0x2A, 0, 8,  0, 0, 0x40, 0,                   // a scale, more follow
        0x00, 0x62, 0, 9,  0, 0, 0,    0, 0, 0,             // x and y scales, more follow
        0x00, 0x82, 0, 11, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, // a two by two, the last
        0x00, 0x00, 0, 99,                                  // after the last: not read
    });
    std::vector<uint32_t> components;
    ASSERT_TRUE(truetype::CompositeComponents(truetype::Bytes(glyph.data(), uint32_t(glyph.size())),
                                              components));
    EXPECT_EQ(components, (std::vector<uint32_t>{7, 8, 9, 11}));
    // A record cut short fails the glyph, wherever the cut.
    for (size_t cut = 10; cut < glyph.size() - 4; ++cut)
        EXPECT_FALSE(
            truetype::CompositeComponents(truetype::Bytes(glyph.data(), uint32_t(cut)), components))
            << cut;
    // A simple glyph, or one too short for its header, has none.
    const std::vector<BYTE> simple = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(truetype::CompositeComponents(truetype::Bytes(simple.data(), 10), components));
    EXPECT_TRUE(components.empty());
    EXPECT_TRUE(truetype::CompositeComponents(truetype::Bytes(), components));
    EXPECT_TRUE(components.empty());
}

} // namespace
