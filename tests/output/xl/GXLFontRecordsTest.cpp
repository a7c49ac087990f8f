/*
 * Tests the character-code map that hands out fresh codes, the font list that matches text fonts
 * against downloaded-font records by kind, and the shared font reference. The map is driven
 * through Map, Advance and NextCode. The list is filled with Add and probed with WantedKind,
 * Match, QueryOf and FindMatching, where a query pairs a font-kind word with a GDownloadedFontKey.
 * Records sit on GXLFontRef objects built with a null driver, so only their kind, record, flag and
 * reference counts are exercised.
 */
#include "output/xl/GXLCharCodeMap.h"
#include "output/xl/GXLDownloadedFont.h"
#include "output/xl/GXLFontList.h"
#include "tests/fonts/TextFontTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(TestTextFont);

namespace {

TEST(GXLCharCodeMap, HandsOutCodesAroundThePassThroughRange) {
    GXLCharCodeMap map;
    // The first code that is neither below 256 nor in the pass-through range gets 256, and each
    // new code takes the next counter value.
    EXPECT_EQ(map.Map(0x4E00), 256);
    EXPECT_EQ(map.Map(0x4E01), 257);
    EXPECT_EQ(map.Map(0x4E00), 256) << "a code is kept";
    // Codes of the pass-through range and below 256 are their own.
    EXPECT_EQ(map.Map(0x2010), 0x2010);
    EXPECT_EQ(map.Map(0x41), 0x41);
    // Walk the counter up to 8191: the code after it is 8448.
    uint16_t wide = 0x3000;
    // Each new code from 0x3000 up uses one counter value, so the loop stops once NextCode reaches
    // 8191.
    while (map.NextCode() < 8191)
        map.Map(wide++);
    EXPECT_EQ(map.Map(wide++), 8191);
    // Handing out 8191 moves the counter past 8192 to 8447, which is 0x2000 to 0x20FF. That span
    // holds the pass-through code 0x2010, so mapped codes never collide with it.
    EXPECT_EQ(map.NextCode(), 8448);
    EXPECT_EQ(map.Map(wide++), 8448);
    EXPECT_EQ(map.Map(wide), 8449);
}

TEST(GXLCharCodeMap, AdvanceAnswersTheIncrementedValue) {
    GXLCharCodeMap map;
    // Advance bumps the counter from its start of 256 and answers the new value.
    EXPECT_EQ(map.Advance(), 257);
    while (map.NextCode() != 8191)
        map.Advance();
    // At 8191 Advance answers 8192, the plain increment, while the counter itself has already
    // moved on to 8448.
    EXPECT_EQ(map.Advance(), 8192);
    EXPECT_EQ(map.NextCode(), 8448);
}

// Builds a key with fixed values so tests can change one field at a time. realValue 12 above
// scaleY 10 means the stored size covers the asked size.
GDownloadedFontKey Key(const char* name, LONG flags = 0) {
    GDownloadedFontKey key;
    key.faceName = name;
    key.matchValue = 7;
    key.matchCode = 3;
    key.charSetCode = 1;
    key.height = 40;
    key.afterName = 2;
    key.shortValue = 0;    // angle
    key.longValue = 99;    // font file
    key.scaleY = 10.0f;    // size asked for
    key.realValue = 12.0f; // in a node: the largest size served
    key.flags = flags;
    return key;
}

// A list holding one record of the kind for the key.
std::unique_ptr<GXLFontList> ListWith(LONG kind, const GDownloadedFontKey& key) {
    auto list = std::make_unique<GXLFontList>();
    // A null driver is enough here because these tests only touch the record's kind and reference
    // count.
    auto ref = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(nullptr));
    ref->SetKind(kind);
    list->Add(key, std::move(ref));
    return list;
}

TEST(GXLFontList, WantedKindFromTheFontAndItsDescription) {
    const struct {
        DWORD kind;
        LONG flags;
        LONG wanted;
    } cases[] = {
        {2, 0, GXLDownloadedFont::kTrueType}, {2, 2, GXLDownloadedFont::kResident},
        {1, 0, GXLDownloadedFont::kBitmap},   {1, 2, GXLDownloadedFont::kResident},
        {0, 0, GXLDownloadedFont::kBitmap},
    };
    for (const auto& c : cases) {
        // Flags 2 turns both bitmap and TrueType fonts into resident ones, while a font kind of 0
        // still wants a bitmap.
        GXLFontQuery query{c.kind, Key("Serif", c.flags)};
        EXPECT_EQ(GXLFontList::WantedKind(query), c.wanted) << c.kind << "/" << c.flags;
    }
}

TEST(GXLFontList, BitmapAndTrueTypeRecordsOfOneNameNeverMatchEachOther) {
    const auto bitmaps = ListWith(GXLDownloadedFont::kBitmap, Key("Serif"));
    const auto outlines = ListWith(GXLDownloadedFont::kTrueType, Key("Serif"));
    const GXLFontQuery bitmapFont{1, Key("Serif")};
    const GXLFontQuery trueTypeFont{2, Key("Serif")};
    // A record with the same key but of the other kind is never returned, so Match tells bitmap
    // and TrueType apart by kind as well as by key.
    EXPECT_NE(bitmaps->Match(bitmapFont), nullptr);
    EXPECT_EQ(bitmaps->Match(trueTypeFont), nullptr);
    EXPECT_NE(outlines->Match(trueTypeFont), nullptr);
    EXPECT_EQ(outlines->Match(bitmapFont), nullptr);
}

TEST(GXLFontList, FieldsEachKindCompares) {
    const GDownloadedFontKey stored = Key("Serif");
    // Copies the stored key and applies one change, so each case differs from the record in a
    // single field.
    auto changed = [&](auto change) {
        GDownloadedFontKey key = stored;
        change(key);
        return key;
    };
    const struct {
        const char* what;
        LONG recordKind;
        DWORD fontKind;
        GDownloadedFontKey key;
        bool matches;
    } cases[] = {
        {"same bitmap", 2, 1, stored, true},
        {"other name", 2, 1, changed([](auto& k) { k.faceName = "Sans"; }), false},
        {"other identity", 2, 1, changed([](auto& k) { k.charSetCode = 2; }), false},
        {"other height", 2, 1, changed([](auto& k) { k.height = 41; }), false},
        {"other angle", 2, 1, changed([](auto& k) { k.shortValue = 90; }), false},
        {"other file", 2, 1, changed([](auto& k) { k.longValue = 5; }), false},
        {"larger than served", 2, 1, changed([](auto& k) { k.scaleY = 13.0f; }), false},
        {"bitmap kind bit missing", 2, 0, stored, false},
        {"TrueType ignores height", 3, 2, changed([](auto& k) { k.height = 80; }), true},
        {"TrueType compares the file", 3, 2, changed([](auto& k) { k.longValue = 5; }), false},
        {"unscalable resident compares size", 1, 2, changed([](auto& k) {
             // A resident font against the unscalable record kind must match the stored height, so
             // 80 against 40 fails.
             k.flags = 2;
             k.height = 80;
         }),
         false},
        {"unscalable resident same size", 1, 2, changed([](auto& k) { k.flags = 2; }), true},
    };
    for (const auto& c : cases) {
        // Every case stores the unchanged key, so only the query side varies. Here kind 2 records
        // face bitmap queries, kind 3 faces TrueType and kind 1 faces resident ones.
        const auto list = ListWith(c.recordKind, stored);
        const GXLFontQuery query{c.fontKind, c.key};
        EXPECT_EQ(list->Match(query) != nullptr, c.matches) << c.what;
    }
}

// A text font of the roles the list reads: the identity words, the size and height word, the
// escapement, the font file and the download capability with the description's flags.
struct FontFixture {
    // The metric words set here are the values QueryOf is checked against below. The capability
    // goes into the angle block, which decides the kind the list wants for the font.
    explicit FontFixture(const char* name, LONG capability, SHORT size = 40) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = size;
        metrics.long3 = 7;
        metrics.short6 = 3;
        metrics.long4 = 1;
        metrics.float1 = metrics.float2 = 1.0f;
        metrics.short7 = 40;
        metrics.long5 = 2;
        GTextAngleBlock angles;
        angles.value2 = capability;
        // The body and width source are created with new and handed in as raw pointers; the
        // fixture holds only the font.
        font = std::make_unique<TestTextFont>(
            new TestTextFontBody(metrics, name, new TestWidthSource, angles), nullptr);
    }
    std::unique_ptr<TestTextFont> font;
};

TEST(GXLFontList, FindMatchingAttachesTheRecordToTheTextFont) {
    FontFixture bitmap("Serif", GXLFontList::kBitmapKind);
    const GXLFontQuery query = GXLFontList::QueryOf(*bitmap.font);
    EXPECT_EQ(query.key.faceName, KvCString("Serif"));
    EXPECT_EQ(query.key.matchValue, 7);
    EXPECT_EQ(query.key.charSetCode, 1);
    EXPECT_EQ(query.key.height, 40);
    EXPECT_EQ(query.key.longValue, 5) << "the body's name value stands for the font file";
    EXPECT_EQ(GXLFontList::WantedKind(query), GXLDownloadedFont::kBitmap);

    GXLFontList list;
    EXPECT_EQ(list.FindMatching(*bitmap.font), nullptr);
    EXPECT_EQ(bitmap.font->CacheObject(), nullptr) << "no match leaves the cache alone";

    auto made = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(nullptr));
    made->SetKind(GXLDownloadedFont::kBitmap);
    GXLDownloadedFont* record = made->XLRecord();
    // Adding by text font stores the key QueryOf derives from it, so the same font finds this
    // record next.
    list.Add(*bitmap.font, std::move(made));

    GXLFontRef* found = list.FindMatching(*bitmap.font);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->XLRecord(), record);
    // FindMatching hooks the found reference into the font as its cache object and takes a
    // reference for it.
    EXPECT_EQ(bitmap.font->CacheObject(), static_cast<GTextFontCache*>(found));
    EXPECT_EQ(found->References(), 2) << "the list's reference and the font's";

    // The same face at a larger size than the record serves, or as a TrueType font, is not it.
    FontFixture larger("Serif", GXLFontList::kBitmapKind, 80);
    // Height 80 asks for more than the record added for the 40-high font serves, so the match
    // fails on size.
    EXPECT_EQ(list.FindMatching(*larger.font), nullptr);
    FontFixture outline("Serif", GXLFontList::kOutlineKind);
    EXPECT_EQ(list.FindMatching(*outline.font), nullptr);
}

TEST(GXLFontRef, SharesItsRecordAndPassesTheVerticalFlagThrough) {
    auto first = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(nullptr));
    EXPECT_EQ(first->Vertical(), 0u);
    first->SetVertical(1);
    // NewRef makes a second reference to the same record, carrying the vertical flag and raising
    // the shared count.
    std::unique_ptr<GXLFontRef> second = first->NewRef();
    EXPECT_EQ(second->Record(), first->Record());
    EXPECT_EQ(second->Vertical(), 1u);
    EXPECT_EQ(first->References(), 2);
    // Dropping the first reference leaves the record alive with one count, and the flag stays on
    // the record itself.
    first.reset();
    EXPECT_EQ(second->References(), 1);
    EXPECT_EQ(second->XLRecord()->Vertical(), 1u);
}

} // namespace
