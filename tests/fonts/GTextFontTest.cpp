/*
 * Exercises text font handles, the reference-counted bodies they share, and the scaled fonts built
 * over them, using the test width source, body and font from TextFontTestSupport. Width requests
 * go from the font to its body's width source. The bulk request comes first, then one request per
 * code when it fails. Codes the font lacks take the default character's width. Copied handles
 * share one body, and the body owns any cache object attached through a handle. GScaledFont wraps
 * a font pointer and scales its metrics and glyph bitmaps, clamping to 16 bits; bodies and fonts
 * are also stored and read back, a stored font finding its body through its owner's database.
 */
#include "fonts/GTextFont.h"
#include "fonts/GScaledFont.h"
#include "graphics/GByteBlock.h"
#include "graphics/GTextString.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A fresh width source is made per call unless a test passes one it wants to tune or inspect
// afterwards; the body always gets the ASCII metrics, the name "Arial" and the handle 77 the test
// body passes on.
TestTextFontBody* AsciiBody(TestWidthSource* source = new TestWidthSource) {
    return new TestTextFontBody(AsciiMetrics(), "Arial", source);
}

// Copies the table's Count() values so that two tables compare as vectors in one EXPECT_EQ.
std::vector<SHORT> Entries(const GShortTable& table) {
    return std::vector<SHORT>(table.Values(), table.Values() + table.Count());
}

TEST(GTextFontTest, WidthsOutsideTheFontsRangeAreTheDefaultWidth) {
    // The default character is 32, so d is 32 % 7 + 3 = 7, the width every code outside 32 to 126
    // should get.
    const SHORT d = TestWidthSource::WidthOf(32);
    auto W = [](WORD code) { return TestWidthSource::WidthOf(code); };
    struct Case {
        const char* name;
        WORD first;
        WORD last;
        bool failBulk;
        // missing names one code the source's Width refuses; -1 matches no WORD code, so then
        // nothing is refused.
        int missing;
        BOOL answer;
        std::vector<SHORT> widths;
    };
    // For example, "below and inside" asks for 30 to 34: 30 and 31 lie below the first character
    // and take d, while 32 to 34 get their own 7, 8 and 9. failBulk makes the bulk request fail so
    // the font must ask code by code, and with missing set to 41 that code also takes d. A
    // reversed range returns 0 and its table is not checked.
    const Case cases[] = {
        {"below and inside", 30, 34, false, -1, 1, {d, d, W(32), W(33), W(34)}},
        {"inside and above", 125, 128, false, -1, 1, {W(125), W(126), d, d}},
        {"wholly below", 10, 12, false, -1, 1, {d, d, d}},
        {"wholly above", 200, 201, false, -1, 1, {d, d}},
        {"one by one", 40, 42, true, -1, 1, {W(40), W(41), W(42)}},
        {"a missing width", 40, 42, true, 41, 1, {W(40), d, W(42)}},
        {"reversed", 42, 40, false, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = new TestWidthSource;
        source->failBulk = c.failBulk;
        source->missing = c.missing;
        TestTextFont font(AsciiBody(source), nullptr);
        GShortTable widths;
        EXPECT_EQ(font.Widths(c.first, c.last, widths), c.answer);
        if (c.answer) {
            EXPECT_EQ(Entries(widths), c.widths);
        }
        // Per-code calls must pass the body's font handle 77; when none are made, lastHandle keeps
        // its initial 0.
        EXPECT_EQ(source->lastHandle, source->singleCalls ? 77u : 0u);
    }

    // Codes 10 to 40 of a font with characters 32 to 126: the default width for 10 to 31.
    TestTextFont font(AsciiBody(), nullptr);
    GShortTable widths;
    // 10 to 40 inclusive is 31 codes, each found at index code - 10.
    ASSERT_EQ(font.Widths(10, 40, widths), 1);
    ASSERT_EQ(widths.Count(), 31u);
    for (WORD code = 10; code <= 40; ++code)
        EXPECT_EQ(widths.At(code - 10), code < 32 ? d : W(code)) << code;

    // A default width that cannot be had fails what needs it, and only that.
    auto* blind = new TestWidthSource;
    // With nothing known below 33, the default character 32 has no width: the range 10 to 40 needs
    // it for 10 to 31 and fails, while 40 to 42 lies wholly inside the font and succeeds.
    blind->knownFirst = 33;
    TestTextFont partial(AsciiBody(blind), nullptr);
    EXPECT_EQ(partial.Widths(10, 40, widths), 0);
    EXPECT_EQ(partial.Widths(40, 42, widths), 1);
    // A body with no width source still answers, with a width of 0 for each code.
    TestTextFont none(new TestTextFontBody(AsciiMetrics(), "None", nullptr), nullptr);
    EXPECT_EQ(none.Widths(40, 42, widths), 1);
    EXPECT_EQ(Entries(widths), (std::vector<SHORT>{0, 0, 0}));
}

TEST(GTextFontTest, HandlesShareTheBodyAndTheLastDeletesIt) {
    // deleted is a static counter shared by every test, so it is compared against its value before
    // this test.
    const int deletedBefore = TestTextFontBody::deleted;
    auto* body = AsciiBody();
    auto first = std::make_unique<TestTextFont>(body, nullptr);
    // Copying a handle shares its body rather than copying it, raising References to 2.
    auto second = std::make_unique<TestTextFont>(*first);
    EXPECT_EQ(second->Body(), body);
    EXPECT_EQ(body->References(), 2);
    EXPECT_EQ(body->FontHandle(), 77u);
    // Releasing one of two handles leaves the body alive with one reference, and its font handle
    // is expected to be cleared to 0.
    first.reset();
    EXPECT_EQ(TestTextFontBody::deleted, deletedBefore);
    EXPECT_EQ(body->References(), 1);
    EXPECT_EQ(body->FontHandle(), 0u);
    second.reset();
    EXPECT_EQ(TestTextFontBody::deleted, deletedBefore + 1);
}

TEST(GTextFontTest, ForwardsItsRequestsToTheBody) {
    auto* body = AsciiBody();
    TestTextFont font(body, nullptr);
    // Four codes with 0x41 twice, so the walk of used characters below can show duplicates
    // collapsing.
    const std::vector<WORD> chars{0x41, 0x20, 0x41, 0x7A};
    const GTextString text(GTextBuffer{0, nullptr, chars.data(), 4}, 4, 2, 16);

    // Both calls return what the body's Query and PrepareDownload return (7 and 8), after the body
    // recorded the arguments.
    EXPECT_EQ(font.PrepareAndQuery(&text, 2), 7);
    EXPECT_EQ(font.PrepareDownload(1, 9), 8);
    EXPECT_EQ(body->queries, (std::vector<std::pair<const GTextString*, LONG>>{{&text, 2}}));
    EXPECT_EQ(body->downloads, (std::vector<std::pair<LONG, LONG>>{{1, 9}}));
    // When the body's Prepare fails, PrepareAndQuery returns 0 without reaching Query. Once the
    // body is marked prepared, both calls return 1 without forwarding. This is why queries still
    // holds one entry afterwards.
    body->prepareAnswer = 0;
    EXPECT_EQ(font.PrepareAndQuery(&text, 2), 0);
    body->SetPrepared(true);
    EXPECT_EQ(font.PrepareAndQuery(&text, 2), 1);
    EXPECT_EQ(font.PrepareDownload(1, 9), 1);
    EXPECT_EQ(body->queries.size(), 1u);
    // Restores the unprepared state and a succeeding Prepare for the walk below.
    body->SetPrepared(false);
    body->prepareAnswer = 1;

    EXPECT_EQ(font.WalkUsed(), 0); // none used
    // MarkUsed returns 4, the string's length; the walk then hands each used code to
    // PrepareCharacter once, in ascending order: 0x20, 0x41, 0x7A.
    EXPECT_EQ(font.MarkUsed(text), 4);
    EXPECT_EQ(font.WalkUsed(), 1);
    EXPECT_EQ(body->walked, (std::vector<WORD>{0x20, 0x41, 0x7A}));
    // A code whose PrepareCharacter fails makes the walk return 0, and the body's Prepare is not
    // called for it, so prepares is unchanged.
    body->failCode = 0x41;
    const int prepares = body->prepares;
    EXPECT_EQ(font.WalkUsed(), 0);
    EXPECT_EQ(body->prepares, prepares);

    GTextMetrics metrics = AsciiMetrics();
    metrics.short4 = 3;
    metrics.short7 = 4;
    // The font passes its body's handle 77 and its two arguments to the width source. The source's
    // formulas give 77 * 1000000 + 7 * 1000 + 1 + 2 for GlyphQuery and 7 + 2 * 5 = 17 for
    // GlyphDataQuery, a cell of 7 in both.
    TestTextFont cells(new TestTextFontBody(metrics, "Cells", new TestWidthSource), nullptr);
    EXPECT_EQ(cells.GlyphQuery(1, 2), 77u * 1000000 + 7 * 1000 + 3);
    EXPECT_EQ(cells.GlyphDataQuery(2, 5), 17u);

    GTextFontCache* cache = nullptr;
    struct Cache : GTextFontCache {};
    Cache owned;
    // owned lives on the stack, so it is taken off again below; left attached, the body would
    // delete it when the font goes, as the next test shows.
    font.SetCacheObject(&owned);
    EXPECT_EQ(font.CacheObject(), &owned);
    cache = font.TakeCacheObject();
    EXPECT_EQ(cache, &owned);
    EXPECT_EQ(font.CacheObject(), nullptr);
    // The name comes from the body.
    EXPECT_EQ(font.Name(), KvCString("Arial"));
}

// The body owns the driver's cache object: it goes when another takes its place and when the
// last handle lets go of the body; one taken off is the caller's.
TEST(GTextFontTest, TheBodyDeletesTheCacheObjectAttachedToIt) {
    struct Cache : GTextFontCache {
        explicit Cache(int& gone) : gone_(gone) {}
        ~Cache() override { ++gone_; }
        int& gone_;
    };
    int gone = 0;
    auto font = std::make_unique<TestTextFont>(AsciiBody(), nullptr);
    auto* first = new Cache(gone);
    // Setting the same pointer again must not delete it, since it is still the attached object.
    font->SetCacheObject(first);
    font->SetCacheObject(first);
    EXPECT_EQ(gone, 0) << "the same object again stays";
    // A different object replaces the first, which is deleted at that point.
    font->SetCacheObject(new Cache(gone));
    EXPECT_EQ(gone, 1) << "replaced";
    {
        // The copy keeps the body after font is reset; the body, and with it the cache object,
        // goes only when this copy leaves the block.
        TestTextFont second(*font);
        font.reset();
        EXPECT_EQ(gone, 1) << "the body lives on in the other handle";
    }
    EXPECT_EQ(gone, 2) << "the body's end takes the object with it";

    TestTextFont taking(AsciiBody(), nullptr);
    taking.SetCacheObject(new Cache(gone));
    // Once taken off, the object is the caller's: the body's end no longer touches it, and the
    // unique_ptr deletes it.
    std::unique_ptr<GTextFontCache> taken(taking.TakeCacheObject());
    EXPECT_EQ(taking.CacheObject(), nullptr);
    EXPECT_EQ(gone, 2);
    taken.reset();
    EXPECT_EQ(gone, 3);

    // A font with no body has nowhere to keep the object.
    TestTextFont bodiless(nullptr, nullptr);
    bodiless.SetCacheObject(new Cache(gone));
    EXPECT_EQ(gone, 4) << "nothing to attach to: deleted at once";
}

TEST(GTextFontTest, ScaledFontsScaleMetricsAndTakeOddScalesAsOne) {
    GTextMetrics metrics = AsciiMetrics();
    metrics.height = 11;
    metrics.short4 = -7;
    metrics.short5 = 5;
    metrics.short6 = 9;
    metrics.short7 = 3;
    metrics.short8 = 10;
    metrics.short9 = -3;
    TestTextFont font(new TestTextFontBody(metrics, "Scaled", nullptr), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float y;
        float usedX;
        float usedY;
    };
    // Zero, negative zero, negative, NaN and infinite scales are each taken as 1, while a finite
    // positive scale, even one below 1 such as 0.5, is kept.
    for (Case c : {Case{0, 2.5f, 1, 2.5f}, Case{-0.0f, -2, 1, 1}, Case{nan, inf, 1, 1},
                   Case{1.5f, 0.5f, 1.5f, 0.5f}}) {
        const GScaledFont scaled(&font, c.x, c.y);
        EXPECT_EQ(scaled.XScale(), c.usedX);
        EXPECT_EQ(scaled.YScale(), c.usedY);
    }

    // With x 1.5 and y 2.5, height, short4, short5 and short7 scale by y and truncate toward zero
    // (5 × 2.5 = 12.5 gives 12, 3 × 2.5 = 7.5 gives 7). short8 and short9 scale by x (10 × 1.5 =
    // 15, -3 × 1.5 = -4.5 gives -4). short6 and firstChar stay as they were.
    const GScaledFont scaled(&font, 1.5f, 2.5f);
    EXPECT_EQ(scaled.ScaledHeight(), 27); // 27.5 truncated
    const GTextMetrics m = scaled.Metrics();
    EXPECT_EQ(m.height, 27);
    EXPECT_EQ(m.short4, -17); // -17.5 toward zero
    EXPECT_EQ(m.short5, 12);
    EXPECT_EQ(m.short6, 9);
    EXPECT_EQ(m.short7, 7);
    EXPECT_EQ(m.short8, 15);
    EXPECT_EQ(m.short9, -4);
    EXPECT_EQ(m.firstChar, 32);
    // At scale 1 in both directions the metrics come back unchanged.
    EXPECT_EQ(GScaledFont(&font, 1, 1).Metrics(), metrics);
    EXPECT_EQ(GScaledFont(&font, 1, 1).ScaledHeight(), 11);
    EXPECT_EQ(scaled.Name(), KvCString("Scaled"));
}

// A 720-point font at 1,200 dots per inch is 12,000 dots high; enlarged three times it is
// beyond what 16 bits hold, and must stay as large as they allow rather than turn negative.
TEST(GTextFontTest, ScaledSizesBeyondSixteenBitsStayAtTheirLimit) {
    GTextMetrics metrics = AsciiMetrics();
    metrics.height = 12000;
    metrics.short4 = -12000;
    metrics.short5 = 11000;
    metrics.short7 = 20000;
    metrics.short8 = 30000;
    metrics.short9 = -30000;
    TestTextFont font(new TestTextFontBody(metrics, "Poster", nullptr), nullptr);

    // With x 2 and y 3, height 12,000 × 3 = 36,000 and short5 33,000 clamp to 32,767, and short4
    // -36,000 clamps to -32,768. short7 20,000 × 3 = 60,000 clamps too, as do short8 and short9 at
    // 30,000 × 2 = 60,000 of either sign.
    const GScaledFont scaled(&font, 2, 3);
    EXPECT_EQ(scaled.ScaledHeight(), 32767);
    const GTextMetrics m = scaled.Metrics();
    EXPECT_EQ(m.height, 32767);
    EXPECT_EQ(m.short4, -32768);
    EXPECT_EQ(m.short5, 32767);
    EXPECT_EQ(m.short7, 32767);
    EXPECT_EQ(m.short8, 32767);
    EXPECT_EQ(m.short9, -32768);

    // Within 16 bits nothing changes: 12,000 x 2.5 is 30,000.
    EXPECT_EQ(GScaledFont(&font, 1, 2.5f).ScaledHeight(), 30000);
}

TEST(GTextFontTest, ScaledGlyphsCoverTheirScaledPixels) {
    TestTextFont font(AsciiBody(), nullptr);
    // A glyph of width 5 and height 2: row 0 pixels 0 and 4, row 1 pixel 2.
    font.glyphCell = GGlyphCell{1, -3, 5, 2};
    // Each row takes four bytes, the high bit of a byte being the leftmost pixel, so two rows fill
    // eight.
    font.glyphBits = {0x88, 0, 0, 0, 0x20, 0, 0, 0};

    // At scale 1 the bitmap keeps its 8 bytes; the returned block is the caller's to delete.
    GScaledFont same(&font, 1, 1);
    GGlyphCell cell;
    GByteBlock* bitmap = nullptr;
    EXPECT_EQ(same.GlyphBitmap(65, 0, cell, bitmap), 8u);
    delete bitmap;

    // Width 5 × 2 = 10 pixels still fits one 4-byte row, and height 2 × 1.5 = 3 rows, so 12 bytes.
    // The origins scale the same way: 1 × 2 = 2, and -3 × 1.5 = -4.5 truncates to -4.
    GScaledFont wide(&font, 2, 1.5f);
    ASSERT_EQ(wide.GlyphBitmap(65, 0, cell, bitmap), 12u);
    std::unique_ptr<GByteBlock> owned(bitmap);
    // The scaled font makes a new block that owns its bytes, freed here through the unique_ptr.
    EXPECT_TRUE(bitmap->IsOwned());
    EXPECT_EQ(cell.width, 32); // 10 pixels in a 32-pixel row
    EXPECT_EQ(cell.height, 3);
    EXPECT_EQ(cell.xOrigin, 2);
    EXPECT_EQ(cell.yOrigin, -4);
    const std::vector<BYTE> rows(bitmap->GetData(), bitmap->GetData() + 12);
    // Source row 0 (pixels 0 and 4) covers row 0 (pixels 0-1 and 8-9); source row 1 (pixel 2)
    // covers rows 1 and 2 (pixels 4-5).
    EXPECT_EQ(rows, (std::vector<BYTE>{0xC0, 0xC0, 0, 0, 0x0C, 0, 0, 0, 0x0C, 0, 0, 0}));

    struct Refused {
        const char* name;
        float x;
        float y;
        GGlyphCell cell;
        std::vector<BYTE> bits;
    };
    // Width 5 × 7000 = 35,000 and height 2 × 20,000 = 40,000 pass what 16 bits hold. A cell 40
    // pixels wide by 2 rows needs more than the 8 bytes given. A scale of 0.1 leaves 5 by 2 pixels
    // with no whole pixel.
    const Refused refused[] = {
        {"wider than the largest side", 7000, 1, {0, 0, 5, 2}, font.glyphBits},
        {"higher than the largest side", 1, 20000, {0, 0, 5, 2}, font.glyphBits},
        {"a block shorter than its cell", 2, 2, {0, 0, 40, 2}, font.glyphBits},
        {"no bitmap", 2, 2, {0, 0, 5, 2}, {}},
        {"an empty result", 0.1f, 0.1f, {0, 0, 5, 2}, font.glyphBits},
        {"a negative cell", 2, 2, {0, 0, -5, 2}, font.glyphBits},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        font.glyphCell = r.cell;
        font.glyphBits = r.bits;
        GScaledFont scaled(&font, r.x, r.y);
        // Preset to a non-null value so the check after the call shows GlyphBitmap sets it to null
        // on refusal rather than leaving it untouched.
        bitmap = reinterpret_cast<GByteBlock*>(&cell); // must be replaced
        EXPECT_EQ(scaled.GlyphBitmap(65, 0, cell, bitmap), 0u);
        EXPECT_EQ(bitmap, nullptr);
    }
}

TEST(GTextFontTest, BodiesStoreWhatTheCreatorSuppliedAndTheirWidthSource) {
    GTextMetrics metrics = AsciiMetrics();
    // The packed value is checked after the round trip through word2, which must come back as 2.
    metrics.SetPackedWords(0x00020001);
    metrics.float1 = 1.25f;
    metrics.long6 = -9;
    GTextAngleBlock angles;
    angles.escapement = 30;
    angles.orientation = 45;
    angles.value5 = 0xFFFFFFFF;
    angles.third = 90;
    TestTextFontBody body(metrics, "Times", new TestWidthSource, angles);
    body.SetStamp(4);
    // fieldsOnFile gives the body's stored bytes, and storedByteCount must predict their length
    // exactly.
    const std::string fields = fieldsOnFile(body);
    EXPECT_EQ(body.storedByteCount(), fields.size());
    // The body read back must match in contents, entry id and stamp, and carry a width source of
    // the same class.
    std::unique_ptr<TestTextFontBody> back = roundTrip(body);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(&body));
    EXPECT_EQ(back->EntryId(), body.EntryId());
    EXPECT_EQ(back->Stamp(), 4u);
    EXPECT_EQ(back->Metrics().word2, 2);
    ASSERT_NE(back->WidthSource(), nullptr);
    EXPECT_EQ(back->WidthSource()->classId(), TestWidthSource::kClassId);

    // Equality leaves out the flags and the third angle, but not the width source.
    TestTextFontBody flagged(metrics, "Times", new TestWidthSource, angles);
    // Only the prepared flag differs here, and equality still holds.
    flagged.SetPrepared(true);
    EXPECT_TRUE(flagged.IsSameContents(&body));
    // A missing width source, another name, or an orientation of 46 rather than 45 each break
    // equality.
    EXPECT_FALSE(TestTextFontBody(metrics, "Times", nullptr, angles).IsSameContents(&body));
    EXPECT_FALSE(
        TestTextFontBody(metrics, "Tames", new TestWidthSource, angles).IsSameContents(&body));
    angles.orientation = 46;
    EXPECT_FALSE(
        TestTextFontBody(metrics, "Times", new TestWidthSource, angles).IsSameContents(&body));

    // Stored angles come back reduced into [0, 360).
    const std::string escapement = le32(0x41F00000); // 30.0f
    // The stored escapement is found in the bytes and replaced in place, so only that field
    // changes.
    const size_t at = fields.find(escapement);
    ASSERT_NE(at, std::string::npos);
    std::string turned = fields;
    turned.replace(at, 4, le32(0x43C30000)); // 390.0f
    TestTextFontBody restored;
    // A default-constructed body is filled from the edited bytes; 390 must be reduced to 30, and
    // the name is read as stored.
    withFile(turned, [&](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
    EXPECT_FLOAT_EQ(restored.Angles().escapement.Degrees(), 30.0f);
    EXPECT_EQ(restored.Name(), KvCString("Times"));
}

TEST(GTextFontTest, AStoredFontFindsItsBodyThroughItsOwner) {
    LiveBuilders live;
    // A font read back looks its owner up by the id 41; the "no such owner" case with 42 finds
    // nothing.
    FontTestBuilder owner(41);
    live.Add(owner);
    auto* body = AsciiBody();
    body->SetStamp(3);
    auto font = std::make_unique<TestTextFont>(body, &owner);
    const std::string fields = fieldsOnFile(*font);
    EXPECT_EQ(font->storedByteCount(), fields.size());
    // After the first 12 bytes the font stores 1, the owner's id 41, 0, the body's entry id and
    // the stamp 3, each written as le32 writes it.
    EXPECT_EQ(fields.substr(12), le32(1) + le32(41) + le32(0) + le32(body->EntryId()) + le32(3));
    // Saving entered the body: the database's share and the handles'.
    ASSERT_TRUE(owner.Database().ContainsEntry(body->EntryId()));
    EXPECT_EQ(body->UseCount(), 2);
    EXPECT_TRUE(body->SavedFlag());

    struct Case {
        const char* name;
        DWORD ownerId;
        DWORD entryId;
        DWORD stamp;
        bool found;
    };
    // A body is found only when both owner and entry exist and the stored stamp is no newer than
    // the body's 3: a stored 2 still finds it, 4 does not.
    const Case cases[] = {
        {"found", 41, body->EntryId(), 3, true},
        {"an older stamp stored", 41, body->EntryId(), 2, true},
        {"a newer stamp stored", 41, body->EntryId(), 4, false},
        {"no such owner", 42, body->EntryId(), 3, false},
        {"no such entry", 41, body->EntryId() + 1000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle per case, destroyed at the end of each iteration, so References is back to
        // 1 before the next case is read.
        TestTextFont restored;
        withFile(fields.substr(0, 12) + le32(1) + le32(c.ownerId) + le32(0) + le32(c.entryId) +
                     le32(c.stamp),
                 [&](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
        EXPECT_EQ(restored.Body(), c.found ? body : nullptr);
        EXPECT_EQ(body->References(), c.found ? 2 : 1);
        // The handles' share is counted once however many hold the body.
        EXPECT_EQ(body->UseCount(), 2);
    }

    // The last handle gives the body back to the database, which then deletes it.
    const int deletedBefore = TestTextFontBody::deleted;
    // Dropping the last handle removes the handles' share and leaves the database's; the body dies
    // only when the database releases it.
    font.reset();
    EXPECT_EQ(TestTextFontBody::deleted, deletedBefore);
    EXPECT_EQ(body->UseCount(), 1);
    owner.Database().ReleaseAll();
    EXPECT_EQ(TestTextFontBody::deleted, deletedBefore + 1);
}

TEST(GTextFontTest, FontsCompareByTheirBodies) {
    auto* body = AsciiBody();
    // Contents compare through the bodies: a shared body and an equal one match, another name does
    // not, and a font with no body matches nothing in either direction.
    const TestTextFont font(body, nullptr);
    const TestTextFont sharing(font);
    const TestTextFont equal(AsciiBody(), nullptr);
    const TestTextFont other(new TestTextFontBody(AsciiMetrics(), "Other", nullptr), nullptr);
    const TestTextFont empty;
    EXPECT_TRUE(sharing.IsSameContents(&font));
    EXPECT_TRUE(equal.IsSameContents(&font));
    EXPECT_FALSE(other.IsSameContents(&font));
    EXPECT_FALSE(empty.IsSameContents(&font));
    EXPECT_FALSE(font.IsSameContents(&empty));
}

} // namespace
