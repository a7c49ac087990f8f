/*
 * Checks how a text of characters holds, converts, compares and stores them. A text is built from
 * a buffer record, a length, a width code and a kind. Width code 1 reads bytes and width code 2
 * reads 16-bit units. The helpers build texts that borrow a test's vectors, so those vectors must
 * outlive them. Conversions go through whichever converter source is installed, and the tests
 * install one whose codes show the operation that made them, then put the previous source back.
 * Stored texts are read back through the persistence helpers, and a restore from malformed bytes
 * must leave its target unchanged.
 */
#include "graphics/GTextString.h"
#include "graphics/GCodeConverter.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A converter whose codes show which operation made them: to wide adds 0x1000 + kind, from
// wide adds 0x100 + kind.
class MarkingConverter final : public GCodeConverter {
public:
    // As a worked number, byte 0x81 of kind 17 (0x11) goes to wide as 0x81 + 0x1000 + 0x11 =
    // 0x1092.
    WORD ToWide(WORD code, LONG kind) override { return WORD(code + 0x1000 + kind); }
    // Results are cut to a WORD, and a byte-wide target keeps only the low byte. For example, 0x41
    // to kind 3 gives 0x41 + 0x103 = 0x144, which reads back as 0x44.
    WORD FromWide(WORD code, LONG kind) override { return WORD(code + 0x100 + kind); }
};

// There is one converter for the whole run, and MarkingSource hands out its address each time the
// installed source is asked for a converter.
MarkingConverter gConverter;
GCodeConverter* MarkingSource() { return &gConverter; }

// Installs the marking converter while it lives.
class ConverterScope {
public:
    // Install returns the source it replaced, and the destructor puts that source back, so the
    // marking converter never outlives the test that made the scope. Copying is deleted so that
    // the old source is restored exactly once.
    ConverterScope() : previous_(InstallCodeConverterSource(&MarkingSource)) {}
    ~ConverterScope() { InstallCodeConverterSource(previous_); }
    ConverterScope(const ConverterScope&) = delete;
    ConverterScope& operator=(const ConverterScope&) = delete;

private:
    GCodeConverterSource previous_;
};

class Doubling final : public GTextTranslator {
public:
    // This is used by the cases whose target kind is 2, where 0x41 becomes 0x82 and 0x3042 becomes
    // 0x6084.
    WORD Translate(WORD character) override { return WORD(character * 2); }
};

// A text that borrows the caller's characters.
GTextString Wide(const std::vector<WORD>& chars, LONG kind) {
    // The record's data points into the vector and its owned flag is 0, so the text reads the
    // caller's storage until it is copied or takes its own characters. The length counts
    // characters, not bytes.
    return GTextString(GTextBuffer{0, nullptr, chars.data(), ULONG(chars.size())},
                       WORD(chars.size()), 2, kind);
}

// This builds the same borrowing record over byte data, with width code 1.
GTextString Narrow(const std::vector<BYTE>& chars, LONG kind) {
    return GTextString(GTextBuffer{0, nullptr, chars.data(), ULONG(chars.size())},
                       WORD(chars.size()), 1, kind);
}

std::vector<WORD> CharsOf(const GTextString& text) {
    // It reads each index below GetLength through GetCharAt, so a width code that reads nothing
    // still yields one zero per character.
    std::vector<WORD> chars;
    for (WORD i = 0; i < text.GetLength(); ++i)
        chars.push_back(text.GetCharAt(i));
    return chars;
}

TEST(GTextStringTest, ConvertsBetweenCodeSetsAsEachCaseSays) {
    const ConverterScope scope;
    const std::vector<WORD> wide{0x41, 0x3042};
    const std::vector<BYTE> bytes{0x81, 0x40};
    Doubling doubling;
    struct Case {
        const char* name;
        GTextString source;
        LONG target;
        LONG widthCode;
        std::vector<WORD> chars;
    };
    // The expected codes trace the marking converter. Kind 17 bytes 0x81 and 0x40 go to wide as
    // 0x1092 and 0x1051, and going on to kind 18 adds 0x112, giving 0x11A4 and 0x1163. Targets 3
    // and 52 keep one byte (0x41 + 0x100 + 52 = 0x175 gives 0x75), while target 13 keeps two
    // (0x14E).
    Case cases[] = {
        {"16 to 16 is a copy", Wide(wide, 16), 16, 2, {0x41, 0x3042}},
        {"to 2 translates 16-bit characters", Wide(wide, 16), 2, 2, {0x82, 0x6084}},
        {"to 2 copies bytes", Narrow(bytes, 17), 2, 1, {0x81, 0x40}},
        {"16 to 1 is zero bytes", Wide(wide, 16), 1, 1, {0, 0}},
        {"from 2 is zero bytes", Narrow(bytes, 2), 17, 1, {0, 0}},
        {"16 to a single-byte set", Wide(wide, 16), 3, 1, {0x44, 0x45}},
        {"16 to set 52", Wide(wide, 16), 52, 1, {0x75, 0x76}},
        {"double-byte set to 16", Narrow(bytes, 17), 16, 2, {0x1092, 0x1051}},
        {"16 to a double-byte set", Wide(wide, 16), 17, 2, {0x152, 0x3153}},
        {"double-byte set to another, through wide", Narrow(bytes, 17), 18, 2, {0x11A4, 0x1163}},
        {"16 to set 13 (not single-byte)", Wide(wide, 16), 13, 2, {0x14E, 0x314F}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In every case the converted text owns a new copy with the source's length, even in the
        // 16-to-16 copy.
        const GTextString converted(c.source, c.target, &doubling);
        EXPECT_EQ(converted.GetKind(), c.target);
        EXPECT_EQ(converted.GetCharSize(), c.widthCode);
        EXPECT_EQ(converted.GetLength(), c.source.GetLength());
        EXPECT_EQ(CharsOf(converted), c.chars);
        EXPECT_EQ(converted.GetBuffer().owned, 1);
        EXPECT_NE(converted.GetChars(), c.source.GetChars());
    }
}

TEST(GTextStringTest, WithoutAConverterConvertedCharactersAreZero) {
    // Installing null returns the previous source, which is restored at the end. With no source,
    // the converted characters come out as zeros rather than the conversion failing.
    const GCodeConverterSource previous = InstallCodeConverterSource(nullptr);
    const std::vector<WORD> wide{0x41, 0x42};
    const GTextString converted(Wide(wide, 16), 3, nullptr);
    EXPECT_EQ(CharsOf(converted), (std::vector<WORD>{0, 0}));
    InstallCodeConverterSource(previous);
}

TEST(GTextStringTest, ReadsBytesOrUnitsByItsWidthCode) {
    // A default text has no character pointer, and copying it or converting it to kind 16 keeps
    // that pointer null.
    const GTextString empty;
    EXPECT_EQ(empty.GetChars(), nullptr);
    EXPECT_EQ(GTextString(empty).GetBuffer().data, nullptr);
    EXPECT_EQ(GTextString(empty, 16, nullptr).GetChars(), nullptr);

    const std::vector<BYTE> bytes{0x34, 0x12, 0x78, 0x56};
    const GTextBuffer buffer{0, nullptr, bytes.data(), 4};
    // Width 1 reads each byte as a character. Width 2 reads pairs low byte first, so 0x34, 0x12
    // reads as 0x1234.
    EXPECT_EQ(CharsOf(GTextString(buffer, 4, 1, 3)), (std::vector<WORD>{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(CharsOf(GTextString(buffer, 2, 2, 16)), (std::vector<WORD>{0x1234, 0x5678}));
    // Any other width code reads nothing, and nothing is read past the length.
    const GTextString odd(buffer, 2, 3, 16);
    EXPECT_EQ(odd.GetCharAt(0), 0);
    // Index 2 equals the length 2, so it reads 0 rather than the third byte 0x78.
    EXPECT_EQ(GTextString(buffer, 2, 1, 3).GetCharAt(2), 0);
}

TEST(GTextStringTest, OwnsBorrowedCharactersOnRequestAndCopies) {
    std::vector<WORD> chars{1, 2, 3};
    GTextString text = Wide(chars, 16);
    // Copying a borrowing text gives owned characters at a new address instead of sharing the
    // caller's storage.
    const GTextString copy(text);
    EXPECT_EQ(copy.GetBuffer().owned, 1);
    EXPECT_NE(copy.GetChars(), text.GetChars());
    // OwnCharacters copies the borrowed characters once. After that, changing the vector leaves
    // the text as it was, and a second call returns the same owned pointer.
    const void* owned = text.OwnCharacters();
    EXPECT_NE(owned, chars.data());
    chars[0] = 9;
    EXPECT_EQ(CharsOf(text), (std::vector<WORD>{1, 2, 3}));
    EXPECT_EQ(text.OwnCharacters(), owned);
    EXPECT_TRUE(copy.IsSameContents(&text));

    // Characters handed over with the record are freed with the text.
    auto* given = static_cast<WORD*>(GTextString::AllocateChars(4));
    given[0] = 7;
    given[1] = 8;
    const GTextString taken(GTextBuffer{1, given, given, 2}, 2, 2, 16);
    EXPECT_EQ(CharsOf(taken), (std::vector<WORD>{7, 8}));
}

TEST(GTextStringTest, EqualCharactersOfDifferentKindsDiffer) {
    const std::vector<WORD> chars{0x41, 0x42};
    const std::vector<WORD> other{0x41, 0x43};
    const GTextString text = Wide(chars, 16);
    // Equality needs the same kind, width code and characters. Kind 17 against kind 16 differs, an
    // empty buffer of length 2 differs, and bytes 0x41, 0x42 differ from the same values held as
    // 16-bit units.
    EXPECT_TRUE(text.IsSameContents(&text));
    EXPECT_TRUE(Wide(chars, 16).IsSameContents(&text));
    EXPECT_FALSE(Wide(chars, 17).IsSameContents(&text));
    EXPECT_FALSE(Wide(other, 16).IsSameContents(&text));
    EXPECT_FALSE(GTextString(GTextBuffer{}, 2, 2, 16).IsSameContents(&text));
    const std::vector<BYTE> narrow{0x41, 0x42};
    EXPECT_FALSE(Narrow(narrow, 16).IsSameContents(&text));
}

TEST(GTextStringTest, StoresItsCharactersAfterLengthWidthAndKind) {
    const std::vector<WORD> wide{0x3042, 0x41};
    const std::vector<BYTE> narrow{0x61, 0x62, 0x63};
    const GTextString texts[] = {Wide(wide, 16), Narrow(narrow, 3), GTextString()};
    for (const GTextString& text : texts) {
        // storedByteCount must predict exactly the bytes written. After 12 leading bytes come 14
        // bytes of fields and then the characters. For two 16-bit characters that gives 12 + 14 +
        // 4 = 30, for three bytes it gives 29, and for the empty text it gives 26.
        const std::string fields = fieldsOnFile(text);
        EXPECT_EQ(text.storedByteCount(), fields.size());
        const size_t characters = text.GetLength() * size_t(text.GetCharSize() == 2 ? 2 : 1);
        EXPECT_EQ(fields.size(), 12 + 14 + characters);
        std::unique_ptr<GTextString> back = roundTrip(text);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->IsSameContents(&text));
        EXPECT_EQ(CharsOf(*back), CharsOf(text));
    }
    const std::string fields = fieldsOnFile(Wide(wide, 16));
    // The 14 bytes are a 4-byte 1, the 2-byte length, the 4-byte width code and the 4-byte kind,
    // each low byte first. After them come 0x3042 and 0x41 as 2-byte units.
    EXPECT_EQ(fields.substr(12),
              le32(1) + le16(2) + le32(2) + le32(16) + le16(0x3042) + le16(0x41));
}

TEST(GTextStringTest, ARestoreWithAnotherWidthCodeOrCutShortKeepsTheText) {
    const std::vector<WORD> wide{0x3042, 0x41};
    const std::string base = fieldsOnFile(Wide(wide, 16)).substr(0, 12);
    // Each input is malformed after the 12 leading bytes. The four faults are width code 3, width
    // code 0 with no characters, a length of 0xFFFF with one character, and a length of 3 bytes
    // with only two present.
    const std::string cases[] = {
        base + le32(1) + le16(2) + le32(3) + le32(16) + le16(1) + le16(2),
        base + le32(1) + le16(2) + le32(0) + le32(16),
        base + le32(1) + le16(0xFFFF) + le32(2) + le32(16) + le16(1),
        base + le32(1) + le16(3) + le32(1) + le32(16) + "ab",
    };
    for (const std::string& bytes : cases) {
        // The target starts as kind 17, so a restore that applied any field would show. Each case
        // must leave the kind, the width code and the characters as they were.
        GTextString text = Wide(wide, 17);
        withFile(bytes, [&](KvBinaryFile& file) { text.readFieldsFromFile(file); });
        EXPECT_EQ(text.GetKind(), 17);
        EXPECT_EQ(text.GetCharSize(), 2);
        EXPECT_EQ(CharsOf(text), wide);
    }
}

} // namespace
