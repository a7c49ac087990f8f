/*
 * Tests the PostScript character code map, the downloaded-font records and the list that holds
 * them. The map gives codes above 255 glyph codes that skip the first 33 of each 256-code
 * sub-font. RecordingOwner stands in for the driver: records reserve and give back its device
 * memory and ask it to delete fonts. GPSDownloadedFontRef objects are made against an owner and
 * added to a GPSDownloadedFontList under a key. FindMatching, eviction and ReleaseAll work on the
 * records through those refs.
 */
#include "output/postscript/GPSDownloadedFont.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/description/GFontCodeList.h"
#include "output/postscript/GPSCharCodeMap.h"
#include "output/postscript/GPSDownloadedFontList.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A PostScript driver as the records see it: what they reserve, give back and delete.
class RecordingOwner final : public GPSDownloadedFontOwner {
public:
    // Returns what is left of a 100000-byte budget, so records see the memory shrink as they
    // reserve it.
    DWORD ReserveDeviceMemory(DWORD bytes) override {
        used += bytes;
        return 100000 - used;
    }
    DWORD ReleaseDeviceMemory(DWORD bytes) override {
        used -= bytes;
        return 100000 - used;
    }
    void DeleteFontByName(const KvCString&) override { ++deletedByName; }
    void DeleteFontFamily(LONG fontId, LONG kind) override { deleted.emplace_back(fontId, kind); }

    DWORD used = 0;
    int deletedByName = 0;
    std::vector<std::pair<LONG, LONG>> deleted;
};

// Exposes SetNextCode so a test can start the code counter at a chosen value.
class TestCodeMap final : public GPSCharCodeMap {
public:
    using GCharCodeMap::SetNextCode;
};

TEST(GPSCharCodeMapTest, GlyphCodesLeaveTheFirstThirtyThreeCodesOfEverySubFontFree) {
    GPSCharCodeMap map;
    // Codes below 256 keep their own value.
    EXPECT_EQ(map.MapCode(65), 65);
    EXPECT_EQ(map.MapCode(255), 255);
    // The first higher code gets 289, which is 256 + 33: code 33 of sub-font 1.
    EXPECT_EQ(map.MapCode(0x4E00), 289);
    EXPECT_EQ(map.MapCode(0x4E01), 290);
    // Asking for a code again returns the glyph it already has.
    EXPECT_EQ(map.MapCode(0x4E00), 289);
    // 223 codes in sub-font 1 (289 to 511), then sub-font 2 from its code 33.
    for (uint16_t code = 0x4E02; code < 0x4E00 + 223; ++code)
        EXPECT_EQ(map.MapCode(code), code - 0x4E00 + 289);
    // 289 + 222 = 511 is the last code of sub-font 1, so the next glyph is 512 + 33 = 545.
    EXPECT_EQ(map.MapCode(0x4E00 + 222), 511);
    EXPECT_EQ(map.MapCode(0x4E00 + 223), 545);
    // Codes of the ranges other maps pass through get glyph codes here too.
    EXPECT_EQ(map.MapCode(0x2000), 546);
    EXPECT_EQ(map.MapCode(0xFFFF), 547);
}

// Sub-fonts 1 to 255 hold 223 codes each, so 255 × 223 = 56865 glyphs fit. The last of them is
// 0xFFFF, code 255 of sub-font 255.
TEST(GPSCharCodeMapTest, CodesStopWhenTheLastSubFontIsFull) {
    GPSCharCodeMap map;
    std::set<uint16_t> given;
    uint32_t code = 0x100;
    for (int i = 0; i < 255 * 223; ++i, ++code) {
        const uint16_t glyph = map.MapCode(static_cast<uint16_t>(code));
        ASSERT_GE(glyph, 256);
        ASSERT_GE(glyph & 0xFF, 33) << i;
        given.insert(glyph);
    }
    EXPECT_EQ(given.size(), 255u * 223u);
    EXPECT_EQ(*given.rbegin(), 0xFFFF);
    // No code wraps into sub-font 0: the next glyph has none, the earlier keep theirs.
    EXPECT_EQ(map.MapCode(static_cast<uint16_t>(code)), 0);
    EXPECT_EQ(map.MapCode(static_cast<uint16_t>(code + 1)), 0);
    // 0x100 was the first code given, so it still has 289.
    EXPECT_EQ(map.MapCode(0x100), 289);
    map.Clear();
    // Clear forgets every glyph, so a new code starts again at 289.
    EXPECT_EQ(map.MapCode(static_cast<uint16_t>(code)), 289);
}

// Advance steps the next code and returns the value reached. With the wrap flag set, reaching 128
// still returns 128 but moves the next code to 32768, so the following Advance returns 32769.
TEST(GPSCharCodeMapTest, AdvanceJumpsFrom128To32768UnderTheWrapFlag) {
    TestCodeMap map;
    map.SetNextCode(127);
    EXPECT_EQ(map.Advance(), 128);
    EXPECT_EQ(map.NextCode(), 128);
    map.SetWrapFlag(1);
    map.SetNextCode(127);
    EXPECT_EQ(map.Advance(), 128);
    EXPECT_EQ(map.NextCode(), 32768);
    EXPECT_EQ(map.Advance(), 32769);
}

// An optional minus and the digits at the start of the name make the id. A name with no digits, or
// only a minus, gives 0, and leading zeros are skipped.
TEST(GPSDownloadedFontTest, FontIdsAreTheNumberAtTheStartOfTheName) {
    const std::pair<const char*, LONG> cases[] = {
        {"12TTArial", 12},
        {"0BMCourier", 0},
        {"-5TTx", -5},
        {"TT", 0},
        {"", 0},
        {"-", 0},
        {"007", 7},
        {"511BM5", 511},
        // Only 32 characters are looked at, and the number stops at the largest id.
        {"0000000000000000000000000000000012", 0},
        {"99999999999", 0x7FFFFFFF},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(FontIdFromName(KvCString(name)), id) << name;
}

// A Type 1 record named "7TTArial" holds 3000 bytes of owner memory and two sent glyphs, and is
// then released.
TEST(GPSDownloadedFontTest, ReleaseRemovesTheFontsOwnSubFontsOnceAndForgetsItsGlyphs) {
    RecordingOwner owner;
    GPSDownloadedFontRef ref(&owner);
    ref.SetName(KvCString("7TTArial"));
    ref.SetKind(GPSDownloadedFont::kType1);
    ref.AddMemory(3000);
    ref.AddSentCount(2);
    ref.MarkCharSent(289);
    ref.MarkCharSent(290);
    // The first download number asked for from this owner is 1.
    EXPECT_EQ(ref.DownloadNumber(), 1u);
    EXPECT_EQ(owner.used, 3000u);

    ref.Release();
    ASSERT_EQ(owner.deleted.size(), 1u);
    // Release deletes the font family by the id read from the name, 7, together with the record's
    // kind. It does not delete by name.
    EXPECT_EQ(owner.deleted[0], (std::pair<LONG, LONG>{7, 3}));
    EXPECT_EQ(owner.deletedByName, 0);
    // The 3000 bytes go back to the owner, and the record's memory and sent count drop to zero.
    EXPECT_EQ(owner.used, 0u);
    EXPECT_EQ(ref.MemorySize(), 0u);
    EXPECT_EQ(ref.SentCount(), 0);
    // Used again after eviction, the font sends its glyphs again.
    EXPECT_FALSE(ref.IsCharSent(289));
    EXPECT_FALSE(ref.IsCharSent(290));
    // A second release finds no charge and writes nothing.
    ref.Release();
    EXPECT_EQ(owner.deleted.size(), 1u);
    // The record stays valid after release, so it can be used again.
    EXPECT_TRUE(ref.IsValid());

    // A resident font is not removed; its memory comes back all the same.
    GPSDownloadedFontRef resident(&owner);
    resident.SetKind(GPSDownloadedFont::kResident);
    resident.AddMemory(500);
    resident.Release();
    EXPECT_EQ(owner.deleted.size(), 1u);
    EXPECT_EQ(owner.used, 0u);
}

// Download numbers count per owner from 1, and a record keeps its number once given.
TEST(GPSDownloadedFontTest, DownloadNumbersCountPerDriver) {
    RecordingOwner first;
    RecordingOwner second;
    GPSDownloadedFontRef a(&first);
    GPSDownloadedFontRef b(&first);
    GPSDownloadedFontRef c(&second);
    EXPECT_EQ(a.DownloadNumber(), 1u);
    EXPECT_EQ(b.DownloadNumber(), 2u);
    EXPECT_EQ(a.DownloadNumber(), 1u);
    EXPECT_EQ(c.DownloadNumber(), 1u); // another driver's job counts on its own

    // A released downloaded font takes a new number when asked again.
    a.SetKind(GPSDownloadedFont::kType3);
    a.AddMemory(10);
    a.Release();
    // After release, a's next number continues the owner's count: a and b took 1 and 2, so a now
    // gets 3.
    EXPECT_EQ(a.DownloadNumber(), 3u);
    // Called through a, the reset restarts the count of a's owner, so the next new record there
    // gets 1.
    a.ResetDownloadNumbers();
    GPSDownloadedFontRef d(&first);
    EXPECT_EQ(d.DownloadNumber(), 1u);

    // With no owner, the download number is 0, the character limit is 0xFFFF, and the extra values
    // still round-trip.
    GPSDownloadedFontRef orphan(static_cast<GPSDownloadedFontOwner*>(nullptr));
    EXPECT_EQ(orphan.DownloadNumber(), 0u);
    EXPECT_EQ(orphan.CharLimit(), 0xFFFF);
    orphan.SetExtraLong(-4);
    orphan.SetExtraShort(2048);
    orphan.SetCharKind(16);
    EXPECT_EQ(orphan.ExtraLong(), -4);
    EXPECT_EQ(orphan.ExtraShort(), 2048);
    EXPECT_EQ(orphan.CharKind(), 16);
}

// Fills every field the matching compares, so a case can change one field and see whether a match
// is lost.
GDownloadedFontKey Key(const char* face) {
    GDownloadedFontKey key;
    key.faceName = KvCString(face);
    key.matchValue = 400;
    key.matchCode = 2;
    key.charSetCode = 16;
    key.height = 50;
    key.afterName = 0;
    key.realValue = 1.5f;
    key.shortValue = 3;
    key.longValue = 9;
    return key;
}

// The list owns the refs once they are added. Add keeps the PostScript record pointer taken before
// the ref is moved in, so cases can compare against it.
struct ListFixture {
    RecordingOwner owner;
    GPSDownloadedFontList list;
    GDeviceFontDescription scalable{
        KvCString("Courier,"), KvCString(""), 0, GFontCodeList(), 400, 0, 0, 0, 1, 0, 0, 0};

    // The kind and the optional description set on the ref decide which fields FindMatching
    // compares for this record.
    GPSDownloadedFont* Add(const GDownloadedFontKey& key, LONG kind,
                           const GDeviceFontDescription* description = nullptr) {
        auto ref = std::make_unique<GPSDownloadedFontRef>(&owner);
        ref->SetKind(kind);
        ref->SetDescription(description);
        GPSDownloadedFont* record = ref->PSRecord();
        list.Add(key, std::move(ref));
        return record;
    }
};

TEST(GPSDownloadedFontListTest, FindMatchingByKindAndTheFieldsEachKindCompares) {
    ListFixture f;
    GDownloadedFontKey outlineKey = Key("Arial");
    GPSDownloadedFont* type42 = f.Add(outlineKey, GPSDownloadedFont::kType42);
    GPSDownloadedFont* type1 = f.Add(outlineKey, GPSDownloadedFont::kType1);
    GDownloadedFontKey type1Tech2 = Key("Times");
    type1Tech2.technology = 2;
    GPSDownloadedFont* times = f.Add(type1Tech2, GPSDownloadedFont::kType1);
    GDownloadedFontKey type1Tech4 = Key("Gothic");
    type1Tech4.technology = 4;
    GPSDownloadedFont* gothic = f.Add(type1Tech4, GPSDownloadedFont::kType1);
    GPSDownloadedFont* bitmap = f.Add(Key("Symbol"), GPSDownloadedFont::kType3);
    GDownloadedFontKey residentKey = Key("Courier");
    residentKey.flags = 2;
    GPSDownloadedFont* scalable = f.Add(residentKey, GPSDownloadedFont::kResident, &f.scalable);
    GDownloadedFontKey fixedKey = Key("LinePrinter");
    fixedKey.flags = 2;
    GPSDownloadedFont* fixed = f.Add(fixedKey, GPSDownloadedFont::kResident);

    struct Case {
        const char* what;
        DWORD technology;
        GDownloadedFontKey key;
        GPSDownloadedFont* found;
    };
    // Copies a key and applies one change, so each case differs from its base key by a single
    // field.
    auto with = [](GDownloadedFontKey key, auto change) {
        change(key);
        return key;
    };
    const Case cases[] = {
        // A second font of the face shares the Type 1 record; the Type 42 one is never found.
        {"outline face", 2, outlineKey, type1},
        {"other height still Type 1", 3, with(outlineKey, [](auto& k) { k.height = 99; }), type1},
        {"other face", 2, Key("Arial "), nullptr},
        {"other match value", 2, with(outlineKey, [](auto& k) { k.matchValue = 700; }), nullptr},
        {"other match code", 2, with(outlineKey, [](auto& k) { k.matchCode = 1; }), nullptr},
        {"other character set", 2, with(outlineKey, [](auto& k) { k.charSetCode = 2; }), nullptr},
        {"other field after the name", 2, with(outlineKey, [](auto& k) { k.afterName = 1; }),
         nullptr},
        {"no outline data: expects Type 3", 1, outlineKey, nullptr},
        {"printer font flag: expects resident", 2, with(outlineKey, [](auto& k) { k.flags = 2; }),
         nullptr},
        // Technology 2 compares three description values, 4 two of them.
        {"technology 2, same", 2, type1Tech2, times},
        {"technology 2, other real", 2, with(type1Tech2, [](auto& k) { k.realValue = 2.0f; }),
         nullptr},
        {"technology 4, other real", 2, with(type1Tech4, [](auto& k) { k.realValue = 2.0f; }),
         gothic},
        {"technology 4, other short", 2, with(type1Tech4, [](auto& k) { k.shortValue = 4; }),
         nullptr},
        // Bitmap fonts compare the seven values and need bitmaps.
        {"bitmap face", 1, Key("Symbol"), bitmap},
        {"bitmap, other scale", 1, with(Key("Symbol"), [](auto& k) { k.scaleY = 2.0f; }), nullptr},
        {"bitmap, other long", 1, with(Key("Symbol"), [](auto& k) { k.longValue = 1; }), nullptr},
        {"no bitmaps", 0, Key("Symbol"), nullptr},
        // A scalable resident font matches at any size; a fixed one by the seven values.
        {"scalable resident", 0, with(residentKey, [](auto& k) { k.height = 12; }), scalable},
        {"fixed resident", 0, fixedKey, fixed},
        {"fixed resident, other height", 0, with(fixedKey, [](auto& k) { k.height = 12; }),
         nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GPSDownloadedFontRef> found =
            f.list.FindMatching(GPSFontQuery{c.technology, c.key});
        // FindMatching returns a new ref, so the case compares the records it points to, not the
        // refs.
        EXPECT_EQ(found ? found->PSRecord() : nullptr, c.found) << c.what;
        if (found) {
            // The count is 2, the list's ref plus the returned one. The returned ref is destroyed
            // at the end of each pass, so the count falls back to 1 before the next lookup.
            EXPECT_EQ(found->References(), 2) << c.what;
        }
    }
    // No case finds the Type 42 record; this only checks that it was added.
    EXPECT_NE(type42, nullptr);
}

TEST(GPSDownloadedFontListTest, ReleaseAllWalkAndEviction) {
    ListFixture f;
    struct Item {
        LONG kind;
        DWORD stamp;
        DWORD bytes;
        const char* name;
    };
    // The stamps 1, 2, 9 and 4 set the age order for eviction, and the bytes add up to 1000.
    const Item items[] = {{GPSDownloadedFont::kResident, 1, 100, "0RES"},
                          {GPSDownloadedFont::kType42, 2, 200, "1TTa"},
                          {GPSDownloadedFont::kType1, 9, 300, "2TTb"},
                          {GPSDownloadedFont::kType3, 4, 400, "3BMc"}};
    std::vector<GPSDownloadedFont*> records;
    for (const Item& item : items) {
        GPSDownloadedFont* record = f.Add(Key(item.name), item.kind);
        record->SetName(KvCString(item.name));
        record->SetLastUse(item.stamp);
        record->AddBytes(item.bytes);
        records.push_back(record);
    }
    EXPECT_EQ(f.list.TotalBytes(), 1000u);

    // The walk starts at the first node and stays on the last.
    for (GPSDownloadedFont* record : records) {
        // NextRecord walks the records in the order they were added.
        GPSDownloadedFontRef* next = f.list.NextRecord();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->PSRecord(), record);
    }
    EXPECT_EQ(f.list.NextRecord(), nullptr);
    EXPECT_EQ(f.list.NextRecord(), nullptr);

    // Eviction takes Type 3 and Type 1 fonts, oldest first, never resident or Type 42 ones.
    EXPECT_EQ(f.list.EvictOne(), 400u);
    EXPECT_EQ(f.list.EvictOne(), 300u);
    EXPECT_EQ(f.list.EvictOne(), 0u);
    // The ids 3 and 2 come from the names "3BMc" and "2TTb".
    EXPECT_EQ(f.owner.deleted,
              (std::vector<std::pair<LONG, LONG>>{{3, GPSDownloadedFont::kType3},
                                                  {2, GPSDownloadedFont::kType1}}));

    f.list.AddEncoding(16);
    f.list.AddEncoding(53);
    EXPECT_TRUE(f.list.HasEncoding(16));
    EXPECT_FALSE(f.list.HasEncoding(2));
    // ReleaseAll gives every byte back, drops the encodings, and deletes the Type 42 font "1TTa".
    // The fonts already evicted are not deleted a second time.
    f.list.ReleaseAll();
    EXPECT_EQ(f.list.TotalBytes(), 0u);
    EXPECT_EQ(f.owner.used, 0u);
    EXPECT_FALSE(f.list.HasEncoding(16));
    EXPECT_FALSE(f.list.HasEncoding(53));
    // Resident fonts are not removed; the Type 42 one is, once.
    EXPECT_EQ(f.owner.deleted.size(), 3u);
    EXPECT_EQ(f.owner.deleted.back(), (std::pair<LONG, LONG>{1, GPSDownloadedFont::kType42}));
    f.list.ReleaseAll();
    EXPECT_EQ(f.owner.deleted.size(), 3u);
    // Released records stay in the list.
    EXPECT_EQ(f.list.Count(), 4u);

    // Only PostScript records join the list.
    f.list.Add(Key("x"), std::make_unique<GDownloadedFontRef>(new GDownloadedFont(&f.owner)));
    EXPECT_EQ(f.list.Count(), 4u);
}

} // namespace
