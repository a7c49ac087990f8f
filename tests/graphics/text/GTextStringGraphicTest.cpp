/*
 * Tests of the text string graphic: how it derives its advances from per-character positions,
 * which characters of each code set count as user-defined, lead bytes and bytes per character,
 * justified advances, what OwnBorrowedData does with its font and text, and how copies compare and
 * how the graphic is stored and read back. The constructor takes a font, characters, an ownership
 * flag for them, the code set, positions or a point record, a count and a bundle.
 */
#include "graphics/text/GTextStringGraphic.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GTextSpacing.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A test font built on ASCII metrics and a width source, with no owner; `kind` is passed through,
// and the tests check it against the body's queries.
TestTextFont* NewFont(LONG kind = 2) {
    return new TestTextFont(new TestTextFontBody(AsciiMetrics(), "Arial", new TestWidthSource),
                            nullptr, kind);
}

// A null table and a table without values both give an empty list, so an absent table compares
// equal to an expectation of `{}`.
std::vector<SHORT> Entries(const GShortTable* table) {
    if (!table || !table->Values())
        return {};
    return std::vector<SHORT>(table->Values(), table->Values() + table->Count());
}

TEST(GTextStringGraphicTest, AdvancesComeFromThePositions) {
    const std::vector<WCHAR> chars{u'a', u'b', u'c'};
    struct Case {
        const char* name;
        std::vector<GShortPoint> positions;
        std::vector<SHORT> x;
        std::vector<SHORT> y;
    };
    // Each advance is the next position minus this one, and the last is 0: along x, 10-0=10 and
    // 25-10=15. A table is expected only when some entry is nonzero, so "all equal" expects
    // neither table. In "down and back", x gives 3-3=0 and 1-3=-2, and y gives 8-0=8 and 2-8=-6.
    // In the last case, 30000-(-30000)=60000, which wraps in 16 bits to 60000-65536=-5536.
    const Case cases[] = {
        {"along x", {{0, 0}, {10, 0}, {25, 0}}, {10, 15, 0}, {}},
        {"all equal", {{4, 5}, {4, 5}, {4, 5}}, {}, {}},
        {"down and back", {{3, 0}, {3, 8}, {1, 2}}, {0, -2, 0}, {8, -6, 0}},
        {"wrapping 16-bit", {{-30000, 0}, {30000, 0}, {30000, 0}}, {-5536, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flag 0 borrows the characters and 16 is the code set; with no font and no bundle, the
        // text and escapements come from the characters and positions alone.
        const GTextStringGraphic graphic(nullptr, chars.data(), 0, 16, c.positions.data(), 3,
                                         nullptr);
        EXPECT_EQ(graphic.GetStartPosition(), c.positions[0]);
        ASSERT_NE(graphic.GetEscapements(), nullptr);
        EXPECT_EQ(graphic.GetEscapements()->Count(), 3);
        EXPECT_EQ(graphic.GetEscapements()->XTable() != nullptr, !c.x.empty());
        EXPECT_EQ(graphic.GetEscapements()->YTable() != nullptr, !c.y.empty());
        EXPECT_EQ(Entries(graphic.GetEscapements()->XTable()), c.x);
        EXPECT_EQ(Entries(graphic.GetEscapements()->YTable()), c.y);
        ASSERT_NE(graphic.GetText(), nullptr);
        EXPECT_EQ(graphic.GetText()->GetCharSize(), 2);
        EXPECT_EQ(graphic.GetText()->GetKind(), 16);
        EXPECT_EQ(graphic.GetText()->GetCharAt(2), u'c');
    }

    // A point record gives the same; a count past its points is cut to them, and no
    // characters give an empty text.
    std::vector<GShortPoint> points{{0, 0}, {10, 0}, {25, 0}};
    // The record is borrowed (owned 0, no data) and holds 2 points, so the count of 3 is cut to 2:
    // the text has 2 characters and the advances are 10 and then the final 0.
    const GPointArray record{0, nullptr, points.data(), 2};
    const GTextStringGraphic cut(nullptr, chars.data(), 0, 16, record, 3, nullptr);
    EXPECT_EQ(cut.GetText()->GetLength(), 2);
    EXPECT_EQ(Entries(cut.GetEscapements()->XTable()), (std::vector<SHORT>{10, 0}));
    // With null characters and a count of 0, the graphic still has a text and escapements, but no
    // characters and no entries.
    const GTextStringGraphic empty(nullptr, nullptr, 0, 16, points.data(), 0, nullptr);
    EXPECT_EQ(empty.GetText()->GetChars(), nullptr);
    EXPECT_EQ(empty.GetEscapements()->Count(), 0);
}

TEST(GTextStringGraphicTest, UserDefinedAreasOfEachCodeSet) {
    struct Case {
        LONG codeSet;
        WORD code;
        bool userDefined;
    };
    // Each code set is probed just outside and just inside the edges of each of its user-defined
    // areas. Sets 20, 22, 24 and 1 report none at any code tried, and set 19 has several separate
    // areas whose edges are not all aligned.
    const Case cases[] = {
        {16, 0xDFFF, false}, {16, 0xE000, true},  {16, 0xEDE7, true},  {16, 0xEDE8, false},
        {17, 0xF03F, false}, {17, 0xF040, true},  {17, 0xF9FC, true},  {17, 0xF9FD, false},
        {18, 0x9A40, false}, {18, 0x9A41, true},  {18, 0xA0FE, true},  {18, 0xA0FF, false},
        {18, 0xAA40, false}, {18, 0xAA41, true},  {18, 0xAFFE, true},  {18, 0xAFFF, false},
        {18, 0xF8A0, false}, {18, 0xF8A1, true},  {18, 0xFEFE, true},  {18, 0xFEFF, false},
        {19, 0xA040, false}, {19, 0xA140, true},  {19, 0xA6A0, false}, {19, 0xA69F, true},
        {19, 0xA17D, true},  {19, 0xA17E, false}, {19, 0xA13F, false}, {19, 0xA180, true},
        {19, 0xA740, false}, {19, 0xAAA1, true},  {19, 0xAEFD, true},  {19, 0xAEFE, false},
        {19, 0xAAA0, false}, {19, 0xAFA1, false}, {19, 0xF8A1, true},  {19, 0xFDFD, true},
        {19, 0xFEA1, false}, {19, 0xF7A1, false}, {20, 0xE000, false}, {20, 0xFEA1, false},
        {21, 0xC9A0, false}, {21, 0xC9A1, true},  {21, 0xC9FE, true},  {21, 0xC9FF, false},
        {21, 0xFEA0, false}, {21, 0xFEA1, true},  {21, 0xFEFE, true},  {21, 0xFEFF, false},
        {22, 0xF040, false}, {22, 0xC9A1, false}, {23, 0x813F, false}, {23, 0x8140, true},
        {23, 0x8DFE, true},  {23, 0x8DFF, false}, {23, 0x8E3F, false}, {23, 0x8E40, true},
        {23, 0xA0FE, true},  {23, 0xA0FF, false}, {23, 0xC6A0, false}, {23, 0xC6A1, true},
        {23, 0xC8FE, true},  {23, 0xC8FF, false}, {23, 0xFA3F, false}, {23, 0xFA40, true},
        {23, 0xFEFE, true},  {23, 0xFEFF, false}, {24, 0xE000, false}, {1, 0xE000, false},
    };
    for (const Case& c : cases) {
        // The first character, 0x41, is never user-defined, so the result comes from the second
        // alone and shows that every character is scanned, not only the first.
        const std::vector<WORD> chars{0x41, c.code};
        // Both characters are 2 bytes wide.
        const GTextString text(GTextBuffer{0, nullptr, chars.data(), 2}, 2, 2, c.codeSet);
        EXPECT_EQ(GTextStringGraphic::HasUserDefinedCharacters(text), c.userDefined)
            << c.codeSet << " " << std::hex << c.code;
    }
    const std::vector<WORD> above{0xEDE8, 0xFFFF};
    EXPECT_FALSE(GTextStringGraphic::HasUserDefinedCharacters(
        GTextString(GTextBuffer{0, nullptr, above.data(), 2}, 2, 2, 16)));
    // Characters of 8 bits have none.
    const std::vector<BYTE> bytes{0xE0, 0x00};
    // These two 1-byte characters are in set 16, and the first byte matches the lower edge of that
    // set's area (0xE000); even so, none is reported.
    EXPECT_FALSE(GTextStringGraphic::HasUserDefinedCharacters(
        GTextString(GTextBuffer{0, nullptr, bytes.data(), 2}, 2, 1, 16)));
}

TEST(GTextStringGraphicTest, LeadBytesAndBytesPerCharacter) {
    struct Case {
        LONG codeSet;
        BYTE byte;
        bool lead;
    };
    // Set 17 has two lead ranges, 0x81–0x9F and 0xE0–0xFC. Set 22's range is 0x84–0xF9, and sets
    // 16 and 24 have none.
    const Case cases[] = {
        {17, 0x80, false}, {17, 0x81, true},  {17, 0x9F, true}, {17, 0xA0, false},
        {17, 0xDF, false}, {17, 0xE0, true},  {17, 0xFC, true}, {17, 0xFD, false},
        {18, 0xA0, false}, {18, 0xA1, true},  {18, 0xFE, true}, {18, 0xFF, false},
        {20, 0xA0, false}, {20, 0xA1, true},  {20, 0xFE, true}, {20, 0xFF, false},
        {19, 0x80, false}, {19, 0x81, true},  {19, 0xFE, true}, {19, 0xFF, false},
        {21, 0x80, false}, {21, 0x81, true},  {23, 0xFE, true}, {23, 0xFF, false},
        {22, 0x83, false}, {22, 0x84, true},  {22, 0xF9, true}, {22, 0xFA, false},
        {16, 0x81, false}, {24, 0x81, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GTextStringGraphic::IsLeadByte(c.codeSet, c.byte), c.lead)
            << c.codeSet << " " << int(c.byte);
    for (LONG set : {0, 1, 2, 15, 16, 17, 23, 24, -1}) {
        // Sets 1 and 16 expect 1 byte, sets 17 to 23 expect 2 bytes, and every other set tried,
        // including 0 and -1, expects 0.
        const int expected = set == 1 || set == 16 ? 1 : (set >= 17 && set <= 23 ? 2 : 0);
        EXPECT_EQ(GTextStringGraphic::BytesPerCharacter(set), expected) << set;
    }
}

// Spacing adds 2 to each character and 10 at a break. Setting `active` to 0 turns both off.
class Spacing final : public GTextSpacing {
public:
    BOOL AddsExtraSpace() const override { return active; }
    SHORT GetCharacterExtra() const override { return 2; }
    SHORT GetBreakExtra() const override { return 10; }
    BOOL active = 1;
};

TEST(GTextStringGraphicTest, JustifiedAdvancesAddTheExtrasByCharacter) {
    const std::unique_ptr<TestTextFont> font(NewFont());
    const std::vector<WORD> chars{u'a', u' ', u'b'};
    const GTextString text(GTextBuffer{0, nullptr, chars.data(), 3}, 3, 2, 16);
    const SHORT values[] = {5, 6, 7};
    Spacing spacing;
    GShortTable borrowed(values, 3);
    // Starting from 5, 6, 7, 'a' gets 5+2=7 and 'b' gets 7+2=9. The space gets the break extra in
    // place of the character extra, 6+10=16. The result is the sum, 7+16+9=32.
    EXPECT_EQ(GTextStringGraphic::JustifyAdvances(&spacing, font.get(), &text, borrowed), 32);
    EXPECT_EQ(Entries(&borrowed), (std::vector<SHORT>{7, 16, 9}));
    EXPECT_EQ(values[0], 5); // the borrowed values were copied before they were changed

    spacing.active = 0;
    GShortTable plain(values, 3);
    // With spacing off, or with no spacing object at all, the advances are left unchanged and the
    // result is their plain sum, 5+6+7=18.
    EXPECT_EQ(GTextStringGraphic::JustifyAdvances(&spacing, font.get(), &text, plain), 18);
    EXPECT_EQ(GTextStringGraphic::JustifyAdvances(nullptr, font.get(), &text, plain), 18);
    EXPECT_EQ(Entries(&plain), (std::vector<SHORT>{5, 6, 7}));
}

// Returns 9 so the test can see that Apply passes the visitor's answer back.
class TextVisitor final : public GCommandVisitor {
public:
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override {
        visited = graphic;
        return 9;
    }
    GTextStringGraphic* visited = nullptr;
};

TEST(GTextStringGraphicTest, PreparesItsFontAndOwnsItsTextOnRequest) {
    std::vector<WCHAR> chars{u'x', u'y'};
    const GShortPoint positions[] = {{0, 0}, {9, 0}};
    // For every kind, OwnBorrowedData asks the font's body exactly once about the graphic's own
    // text. The second value it passes is 1 for kind 1 and 2 for the other kinds, and afterwards
    // the text no longer points at the caller's buffer.
    for (LONG kind : {1, 2, 5}) {
        TestTextFont* font = NewFont(kind);
        auto* body = static_cast<TestTextFontBody*>(font->Body());
        GTextStringGraphic graphic(font, chars.data(), 0, 16, positions, 2, nullptr);
        graphic.OwnBorrowedData();
        ASSERT_EQ(body->queries.size(), 1u);
        EXPECT_EQ(body->queries[0].first, graphic.GetText());
        EXPECT_EQ(body->queries[0].second, kind == 1 ? 1 : 2);
        EXPECT_NE(graphic.GetText()->GetChars(), chars.data());
    }
    // The character is changed before this graphic is built, and changed again after
    // OwnBorrowedData, so reading 'z' afterwards shows the text was copied at that call.
    chars[0] = u'z';
    TextVisitor visitor;
    GTextStringGraphic graphic(nullptr, chars.data(), 0, 16, positions, 2, nullptr);
    EXPECT_EQ(graphic.Apply(&visitor), 9);
    EXPECT_EQ(visitor.visited, &graphic);
    graphic.OwnBorrowedData(); // without a font the text is still made its own
    chars[0] = u'q';
    EXPECT_EQ(graphic.GetText()->GetCharAt(0), u'z');

    // Owned characters handed over are freed with the graphic.
    auto* owned = static_cast<WCHAR*>(GTextString::AllocateChars(4));
    owned[0] = u'o';
    owned[1] = u'k';
    const GTextStringGraphic taking(nullptr, owned, 1, 16, positions, 2, nullptr);
    EXPECT_EQ(taking.GetText()->GetChars(), owned);
    // Even with a count of 0, the buffer handed over belongs to the graphic.
    const GTextStringGraphic none(nullptr, static_cast<WCHAR*>(GTextString::AllocateChars(2)), 1,
                                  16, positions, 0, nullptr);
}

TEST(GTextStringGraphicTest, CopiesCompareAndStore) {
    const std::vector<WCHAR> chars{u'a', u'b'};
    const GShortPoint positions[] = {{3, 4}, {13, 4}};
    // The font and the new bundle are handed to the graphic.
    GTextStringGraphic graphic(NewFont(), chars.data(), 0, 16, positions, 2, new GGraphicBundle);
    // The copy gets its own font object and its own text, but shares the font's body and the
    // bundle's body.
    const GTextStringGraphic copy(graphic);
    EXPECT_NE(copy.GetFont(), graphic.GetFont());
    EXPECT_EQ(copy.GetFont()->Body(), graphic.GetFont()->Body());
    EXPECT_NE(copy.GetText(), graphic.GetText());
    EXPECT_EQ(copy.GetBody(), graphic.GetBody());
    EXPECT_TRUE(copy.IsSameContents(&graphic));

    const std::vector<WCHAR> other{u'a', u'c'};
    const GShortPoint moved[] = {{3, 5}, {13, 5}};
    const GShortPoint wider[] = {{3, 4}, {14, 4}};
    EXPECT_FALSE(GTextStringGraphic(NewFont(), other.data(), 0, 16, positions, 2, nullptr)
                     .IsSameContents(&graphic));
    GTextStringGraphic sameButBody(NewFont(), chars.data(), 0, 16, positions, 2, nullptr);
    // The graphic without a bundle differs from the one with a bundle, so the bundle takes part in
    // the comparison.
    EXPECT_FALSE(sameButBody.IsSameContents(&graphic));
    GTextStringGraphic noFont(nullptr, chars.data(), 0, 16, positions, 2, nullptr);
    GTextStringGraphic plain(NewFont(), chars.data(), 0, 16, positions, 2, nullptr);
    // The fonts are separate objects built alike, and they compare the same, so fonts are compared
    // by their contents rather than by identity. A graphic with no font differs from one with a
    // font.
    EXPECT_TRUE(plain.IsSameContents(&sameButBody));
    EXPECT_FALSE(noFont.IsSameContents(&plain));
    // A shifted start position or a changed advance each make the graphics differ.
    EXPECT_FALSE(GTextStringGraphic(NewFont(), chars.data(), 0, 16, moved, 2, nullptr)
                     .IsSameContents(&plain));
    EXPECT_FALSE(GTextStringGraphic(NewFont(), chars.data(), 0, 16, wider, 2, nullptr)
                     .IsSameContents(&plain));

    // Absent members are stored as the nil object, six bytes each.
    const GTextStringGraphic empty;
    const std::string fields = fieldsOnFile(empty);
    EXPECT_EQ(empty.storedByteCount(), fields.size());
    // 26 leading bytes, then the 4-byte field that is replaced at 349, then three absent members
    // of 6 bytes each, then 6 more bytes: 26+4+18+6=54.
    EXPECT_EQ(fields.size(), 26 + 4 + 3 * 6 + 6);
    const GTextStringGraphic* cases[] = {&empty, &noFont};
    for (const GTextStringGraphic* g : cases) {
        EXPECT_EQ(g->storedByteCount(), fieldsOnFile(*g).size());
        // Both the empty graphic and the one without a font come back from storage with the same
        // contents.
        std::unique_ptr<GTextStringGraphic> back = roundTrip(*g);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->IsSameContents(g));
    }
    // Another version leaves the members as they were.
    GTextStringGraphic kept(nullptr, chars.data(), 0, 16, positions, 2, nullptr);
    // Bytes 26 to 29 are replaced with 2 and the rest of the empty graphic's fields are kept.
    // Reading that leaves `kept` with its 2 characters instead of taking the empty members.
    withFile(fields.substr(0, 26) + le32(2) + fields.substr(30),
             [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(kept.GetText()->GetLength(), 2);
}

} // namespace
