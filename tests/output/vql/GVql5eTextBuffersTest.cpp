// The VQL 5 driver's text where its state crosses a boundary: the character buffer written
// out whenever it fills, the text direction a bitmap font's label turns back, and a font whose
// record outlives the driver (and the list) that made it.
#include "tests/output/vql/VqlTextTestSupport.h"

#include "graphics/GTextString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqltest::Texts;
using vqltext::TextJob;

size_t IndexOf(const Texts& texts, const std::string& text) {
    return size_t(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

// Two-byte characters in the text's byte order (low byte first).
std::unique_ptr<GTextString> TwoByteText(const std::vector<WORD>& codes, std::string& bytes) {
    for (WORD c : codes) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return std::make_unique<GTextString>(GTextBuffer{0, nullptr, bytes.data(), ULONG(codes.size())},
                                         WORD(codes.size()), 2, 2);
}

} // namespace

// A proportional text is written character by character behind cursor moves; the buffer that
// collects them goes out each time it reaches 96 bytes. Texts several times that long, with
// transparent-data prefixes falling on every side of a flush, arrive whole and in order.
TEST(GVql5eTextBuffers, LongProportionalTextsArriveWholeAcrossBufferFlushes) {
    TextJob job({1, 2});
    GVql5e::TextFont font = GVql5e::ReadTextFont(job.keeper.get());
    font.face = vqltext::Face(GTextFontFace::kOutlineData);
    font.face.fixedPitch = 0;
    GVqlDownloadedFont record(&job.driver, &job.driver);
    record.SetState(GVqlDownloadedFont::kTrueType);

    // One-byte: letters with a carriage return every ninth character.
    constexpr size_t kCount = 60;
    std::string chars;
    for (size_t i = 0; i < kCount; ++i)
        chars.push_back(i % 9 == 8 ? '\r' : char('A' + i % 26));
    const GTextString narrow(GTextBuffer{0, nullptr, chars.data(), ULONG(kCount)}, WORD(kCount), 1,
                             4);
    auto* xs = new GShortTable(ULONG(kCount));
    for (size_t i = 0; i < kCount; ++i)
        xs->Set(ULONG(i), 30);
    const GTextEscapements advances(xs, nullptr, WORD(kCount));

    // The first character places the cursor in both coordinates (printable origin x 100),
    // each later one moves it across.
    auto expected = [&](auto bytesOf) {
        std::string out = "\x1B*p900x1000Y";
        for (size_t i = 0; i < kCount; ++i) {
            if (i > 0)
                out += "\x1B*p" + std::to_string(900 + 30 * i) + "X";
            out += bytesOf(i);
        }
        return out;
    };
    job.Mark();
    job.driver.WriteText(font, record, narrow, {1000, 1000}, &advances, false, nullptr);
    const std::string one = job.BytesSinceMark();
    EXPECT_GT(one.size(), 5 * 96u);
    EXPECT_EQ(one, expected([&](size_t i) {
                  return chars[i] == '\r' ? std::string("\x1B&p1X\r") : std::string(1, chars[i]);
              }));

    // Two-byte: codes whose high byte is the escape byte go as transparent data.
    std::vector<WORD> codes;
    for (size_t i = 0; i < kCount; ++i)
        codes.push_back(WORD(i % 7 == 3 ? 0x1B41 + i : 0x8041 + i));
    std::string bytes;
    const auto wide = TwoByteText(codes, bytes);
    job.Mark();
    job.driver.WriteText(font, record, *wide, {1000, 1000}, &advances, true, nullptr);
    EXPECT_EQ(job.BytesSinceMark(), expected([&](size_t i) {
                  std::string out = codes[i] >> 8 == 0x1B ? std::string("\x1B&p2X") : "";
                  out += char(codes[i] >> 8);
                  out += char(codes[i] & 0xFF);
                  return out;
              }));
}

// A character the clip cuts goes as a label in DVL/2; a bitmap soft font cannot follow a text
// direction, so a direction left by an earlier rotated text is turned back ("DI1,0") before
// the first such label, once, and the next rotated text sends its direction again.
TEST(GVql5eTextBuffers, ABitmapFontsCutCharactersTurnTheDirectionBackOnce) {
    TextJob job({0, 1, 2});
    job.keeper->face = vqltext::Face(GTextFontFace::kBitmapData);
    job.keeper->face.fixedPitch = 0;
    job.driver.SetTextDirection(90.0f);
    job.Mark();
    // A (1,000 to 1,049) is cut by the clip's left edge, B lies inside, C (1,100 to 1,149)
    // is cut by its right edge.
    const GShortRect clip{1020, 0, 1130, 4000};
    ASSERT_EQ(job.Text(u"ABC", 4, 1000, 1000, 50, &clip), 0);
    const Texts texts = job.SinceMark();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "DI1,0"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LO21"), 2);
    const size_t turned = IndexOf(texts, "DI1,0");
    ASSERT_LT(turned, texts.size());
    EXPECT_LT(turned, IndexOf(texts, "LO21"));
    EXPECT_LT(turned, IndexOf(texts, "LBA"));
    EXPECT_LT(IndexOf(texts, "LBA"), IndexOf(texts, "LBC"));

    job.Mark();
    job.driver.SetTextDirection(90.0f);
    EXPECT_EQ(job.SinceMark(), (Texts{"SB0", "DI0,8192"}));

    // Without a direction in force nothing is turned back.
    job.driver.SetTextDirection(0.0f);
    job.Mark();
    ASSERT_EQ(job.Text(u"ABC", 4, 1000, 1000, 50, &clip), 0);
    const Texts plain = job.SinceMark();
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "DI1,0"), 0);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "LO21"), 2);
}

// A text font lives in the job's font database and may outlive the driver that realised it:
// the driver's list goes with the driver and marks its records invalid. The next driver
// drops the font's stale record, finds nothing in its own list and realises the font anew
// under its own first id; the stale record is never written to.
TEST(GVql5eTextBuffers, AFontOutlivingItsDriverIsRealisedAnewByTheNext) {
    auto* body = new TestTextFontBody(vqltext::Metrics(), "Face", new TestWidthSource);
    vqltext::Font keeper(body);
    keeper.face = vqltext::Face(GTextFontFace::kBitmapData);
    keeper.glyphCell = {0, 8, 8, 8};
    keeper.glyphBits.assign(32, 0xFF);

    auto start = [](vqltest::Job& on) {
        auto* lists = new GDeviceFontListComposite;
        lists->AddFontList(new GDeviceFontList(1));
        on.driver.GetConfiguration()->AddChild(lists);
        EXPECT_EQ(on.Start(vqltest::DocumentSettings({}, 600, 600)), 0);
        EXPECT_EQ(on.StartPage(vqltest::PageSettings({}, vqltest::MediaWithOrigin(100))), 0);
    };
    // "AB" in a new handle on the body given, with the keeper's face.
    auto text = [&](vqltest::Job& on, GTextFontBody* fontBody) {
        on.Mark();
        const GShortPoint at[] = {{1000, 1000}, {1050, 1000}};
        auto* font = new vqltext::Font(fontBody);
        font->face = keeper.face;
        font->glyphCell = keeper.glyphCell;
        font->glyphBits = keeper.glyphBits;
        EXPECT_EQ(on.Send(new GTextStringGraphic(font, u"AB", FALSE, 4, at, 2, nullptr)), 0);
        return on.SinceMark();
    };
    auto has = [](const Texts& texts, const char* item) {
        return std::find(texts.begin(), texts.end(), item) != texts.end();
    };

    std::unique_ptr<GVqlDownloadedFontRef> stale;
    {
        vqltest::Job first({1, 2});
        start(first);
        EXPECT_TRUE(has(text(first, body), "ESC*c1001D"));
        auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(keeper.CacheObject());
        ASSERT_NE(ref, nullptr);
        ASSERT_TRUE(ref->IsValid());
        stale = ref->NewRef();
        // The first driver goes without a document end, as when its job is torn down.
    }
    ASSERT_FALSE(stale->IsValid());
    const WORD staleCount = stale->SentCount();

    vqltest::Job second({1, 2});
    start(second);
    const Texts again = text(second, body);
    auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(keeper.CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_NE(ref->Font(), stale->Font());
    EXPECT_TRUE(ref->IsValid());
    EXPECT_EQ(ref->Font()->FontId(), 1001u);
    // The header and both characters go again, to the new record alone.
    EXPECT_TRUE(has(again, "ESC*c1001D"));
    EXPECT_TRUE(has(again, "ESC*c65E"));
    EXPECT_TRUE(has(again, "ESC*c66E"));
    EXPECT_EQ(stale->SentCount(), staleCount);

    // Another body of the same face finds the new record in the new list: nothing is sent
    // again, and both bodies share the record.
    auto* other = new TestTextFontBody(vqltext::Metrics(), "Face", new TestWidthSource);
    vqltext::Font otherKeeper(other);
    const Texts shared = text(second, other);
    EXPECT_FALSE(has(shared, "ESC*c1002D"));
    EXPECT_FALSE(has(shared, "ESC*c65E"));
    auto* found = dynamic_cast<GVqlDownloadedFontRef*>(otherKeeper.CacheObject());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Font(), ref->Font());
}
