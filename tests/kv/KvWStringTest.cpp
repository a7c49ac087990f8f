/*
 * Tests the wide string KvWString alongside the narrow KvCString: shared bodies and growth, the
 * hash, slice index errors, the file and stream forms, multi-byte conversion under a chosen code
 * page, case and collation, and reading and writing through narrow byte streams. A code-page test
 * sets the machine's ANSI code page and then the runtime locale from it. TearDown resets the
 * machine after each test, so a changed code page does not reach the next test. Wide text on a
 * byte stream takes two bytes per character, which wideBytes builds for the expected values.
 */
#include "kv/KvWString.h"
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "platform/kernel/Crt.h"
#include "platform/store/Machine.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::u16string textOf(const KvWString& s) { return std::u16string(s.data(), s.length()); }

std::string textOf(const KvCString& s) { return std::string(s.data(), s.length()); }

// Byte-stream contents of wide text: two bytes per character, low byte first.
std::string wideBytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

class KvWStringTest : public ::testing::Test {
protected:
    void TearDown() override { machine::reset(); }

    // The locale name ".ACP" asks for the ANSI code page, which is the one just set on the
    // machine; the assertion stops the test when the locale cannot be set.
    static void useCodePage(UINT codePage) {
        machine::setAnsiCodePage(codePage);
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
    }
};

TEST_F(KvWStringTest, SharesTheDesignOfTheNarrowString) {
    KvWString a(u"wide");
    KvWString b(a);
    // A copy shares the first string's body; appending to the copy gives it a body of its own and
    // leaves the original's text as it was.
    EXPECT_EQ(a.data(), b.data());
    b.appendText(u"r");
    EXPECT_EQ(textOf(a), u"wide");
    EXPECT_EQ(textOf(b), u"wider");
    // Small texts get a capacity of 15 characters, whether built from four characters with one
    // appended or from a single character.
    EXPECT_EQ(b.capacity(), 15u);
    EXPECT_EQ(KvWString(u'x').capacity(), 15u);
    // An empty string built either way points at the same shared empty body.
    EXPECT_EQ(KvWStringBody::of(KvWString().data()), KvWStringBody::of(KvWString(u"").data()));
    EXPECT_TRUE(KvWString(u"Multifunction_Finish") == u"Multifunction_Finish");
    EXPECT_EQ(KvWString(u"abc").compareWith(u"ab"), 1);
    EXPECT_EQ(KvWString(u"a").compareWith(KvWString(u"ab")), -1);
    // Wide characters compare unsigned in both forms.
    EXPECT_EQ(KvWString(u"\u00E9").compareWith(u"a"), 1);
    EXPECT_EQ(KvWString(u"\u00E9").compareWith(KvWString(u"a")), 1);
    EXPECT_EQ(KvWString(u"1,5").findText(u","), 1u);
    KvWString number(u"1,5");
    // firstIndexOfAny finds the comma at index 1, and spliceText replaces that one character with
    // the dot.
    number.spliceText(number.firstIndexOfAny(u",;"), 1, u".");
    EXPECT_EQ(textOf(number), u"1.5");
}

TEST_F(KvWStringTest, ExactHashFoldsPairsThenAnOddCharacterAlone) {
    // The hash starts from the length. For each pair of characters, packed into one 32-bit word
    // with the first in the low half, it rotates left by 5 and XORs the word in; an odd last
    // character is XORed alone. For "AB": 2 rotated gives 0x40, and 0x40 ^ 0x00420041 gives
    // 0x00420001.
    EXPECT_EQ(KvWString(u"A").hash(), std::rotl(1u, 5) ^ 0x41u);
    EXPECT_EQ(KvWString(u"AB").hash(), std::rotl(2u, 5) ^ 0x00420041u);
    EXPECT_EQ(KvWString(u"ABC").hash(), std::rotl(std::rotl(3u, 5) ^ 0x00420041u, 5) ^ 0x43u);
    // With ignoreCase both cases hash alike.
    EXPECT_EQ(KvWString(u"abc").hash(KvWString::ignoreCase),
              KvWString(u"ABC").hash(KvWString::ignoreCase));
}

TEST_F(KvWStringTest, SliceIndexErrorsUseTheRangeMessage) {
    KvErrorCapture capture;
    KvWString s(u"abcd");
    // The slice covers "bc": its index 0 is the string's index 1, and its valid indexes are 0 and
    // 1.
    KvWStringSlice slice = s.slice(1, 2);
    // Writing through an out-of-range index raises the error, but as the later checks show, the
    // text never changes.
    slice.charAt(2) = u'x';
    EXPECT_EQ(capture.last(), "[INDEX] Index (2) out of range [0->2]");
    slice.charAt(KV_NPOS) = u'x';
    // KV_NPOS prints as the largest 32-bit value.
    EXPECT_EQ(capture.last(), "[INDEX] Index (4294967295) out of range [0->2]");
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
    // The full string reports a bad index with its own message, different from the slice's range
    // message.
    s.charAt(4) = u'x';
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (4) for collection or string with 4 elements");
    EXPECT_EQ(textOf(s), u"abcd");
    slice.charAt(0) = u'B';
    EXPECT_EQ(textOf(s), u"aBcd");
}

TEST_F(KvWStringTest, BinaryFileForm) {
    TempDir dir;
    std::string path = dir.file("wide.bin");
    {
        KvBinaryFile file(path.c_str(), "wb+");
        EXPECT_TRUE(KvWString(u"a\u0416").storeToFile(file));
    }
    std::ifstream raw(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>()};
    // The stored form is the character count followed by the characters, two bytes each.
    EXPECT_EQ(hexOf(bytes), "02 00 00 00 61 00 16 04");

    KvBinaryFile file(path.c_str(), "rb");
    KvWString back;
    EXPECT_TRUE(back.loadFromFile(file));
    EXPECT_EQ(textOf(back), u"a\u0416");

    // The count asks for more characters than the file holds, so the load fails and the string
    // keeps its old text.
    std::ofstream(path, std::ios::binary) << bytesOf({3, 0, 0, 0, 'a', 0, 'b'});
    KvBinaryFile truncated(path.c_str(), "rb");
    KvWString kept(u"kept");
    EXPECT_FALSE(kept.loadFromFile(truncated));
    EXPECT_EQ(textOf(kept), u"kept");
}

TEST_F(KvWStringTest, StreamsRoundTripEveryKind) {
    // The third text takes an explicit length of 4 and holds a quote, a line feed and a brace,
    // which a text form must carry without ending the string early.
    const KvWString texts[] = {KvWString(u"abc"), KvWString(), KvWString(u"\u0416\"\n{", 4)};
    std::stringbuf text, binary, endian;
    {
        KvAsciiOutputStream a(&text);
        KvBinaryOutputStream b(&binary);
        KvEndianOutputStream e(&endian, 2);
        for (const KvWString& s : texts) {
            EXPECT_TRUE(s.storeToStream(a));
            EXPECT_TRUE(s.storeToStream(b));
            EXPECT_TRUE(s.storeToStream(e));
        }
    }
    EXPECT_EQ(hexOf(binary.str().substr(0, 10)), "03 00 00 00 61 00 62 00 63 00");
    KvAsciiInputStream a(&text);
    KvBinaryInputStream b(&binary);
    KvEndianInputStream e(&endian);
    for (KvVirtualInputStream* in :
         {static_cast<KvVirtualInputStream*>(&a), static_cast<KvVirtualInputStream*>(&b),
          static_cast<KvVirtualInputStream*>(&e)}) {
        for (const KvWString& s : texts) {
            // Each load starts from other text, so a pass shows that the load replaced it, with
            // the empty text too.
            KvWString back(u"before");
            EXPECT_TRUE(back.loadFromStream(*in));
            EXPECT_EQ(back, s);
        }
    }

    // The length word here is far larger than the one character that follows, so the load fails
    // and, as with the file, the old text stays.
    std::stringbuf bad(bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}));
    KvBinaryInputStream in(&bad);
    KvWString kept(u"kept");
    EXPECT_FALSE(kept.loadFromStream(in));
    EXPECT_EQ(textOf(kept), u"kept");
}

TEST_F(KvWStringTest, MultiByteConversionFollowsTheLocale) {
    // The "C" locale maps each byte to the character of the same value.
    EXPECT_EQ(textOf(KvWString("\xCF\xF0", KvWString::multiByte)), u"\u00CF\u00F0");

    useCodePage(1251);
    KvWString word("\xCF\xF0\xE8", KvWString::multiByte);
    EXPECT_EQ(textOf(word), u"\u041F\u0440\u0438");
    EXPECT_EQ(word.capacity(), 3u) << "length and capacity are the converted count";
    EXPECT_EQ(textOf(word.toMultiByteText()), "\xCF\xF0\xE8");
    EXPECT_EQ(textOf(KvWString(KvCString("\xCF\xF0"), KvWString::multiByte)), u"\u041F\u0440");
    // The count 2 limits the conversion to the first two bytes and leaves out the rest.
    EXPECT_EQ(textOf(KvWString("\xCF\xF0\xE8!", 2, KvWString::multiByte)), u"\u041F\u0440");

    std::string longText(100, '\xE0');
    KvWString longWord(longText.c_str(), KvWString::multiByte);
    EXPECT_EQ(textOf(longWord), std::u16string(100, u'\u0430'));

    // A character the code page cannot show becomes '?', as the system's conversion makes
    // it, and the rest of the text stays (tested with the other machines below).
    EXPECT_EQ(textOf(KvWString(u"\u4E2D").toMultiByteText()), "?");

    // Byte-by-byte widening ignores the locale.
    EXPECT_EQ(textOf(KvWString("\xCF\xF0")), u"\u00CF\u00F0");
    EXPECT_EQ(textOf(KvWString(KvCString("A\xFF"))), u"A\u00FF");
    // Truncation keeps the low byte of each character: 0x0141 becomes 0x41, so both characters
    // come out as 'A'.
    EXPECT_EQ(textOf(KvWString(u"\u0141A").truncatedToBytes()), "\x41\x41");

    useCodePage(932);
    EXPECT_EQ(textOf(KvWString("a\x82\xA0", KvWString::multiByte)), u"a\u3042");
    EXPECT_EQ(KvWString("a\x82", KvWString::multiByte).length(), 0u)
        << "a lead byte without its trail byte";
    EXPECT_EQ(textOf(KvWString(u"a\u3042").toMultiByteText()), "a\x82\xA0");
}

// Narrow names on machines whose code page lacks some of their characters: each such
// character becomes '?' (each unit of a pair alike), the others keep their bytes, and the
// caller that asks learns that the text cannot come back as it was.
TEST_F(KvWStringTest, ACharacterTheCodePageLacksBecomesTheDefaultCharacter) {
    struct Case {
        UINT codePage; // 0: the runtime's "C" locale
        const char16_t* text;
        std::string narrow;
        bool usedDefault;
    } cases[] = {
        {1251, u"\u041D\u0430\u0431\u043E\u04401",
         "\xCD\xE0\xE1\xEE\xF0"
         "1",
         false},
        {1252, u"\u041D\u0430\u0431\u043E\u04401", "?????1", true},
        {1252, u"caf\u00E9", "caf\xE9", false},
        {1252, u"\u041A\u043E\u043F\u0438\u044F \u00E9", "????? \xE9", true},
        {1251, u"a\U0001F600b", "a??b", true},
        {932, u"\u65E5\u672Cx", "\x93\xFA\x96\x7Bx", false},
        {932, u"\u65E5\u0E01x", "\x93\xFA?x", true},
        {0, u"\u00E9\u0416", "\xE9?", true},
        {1252, u"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code page " << c.codePage);
        if (c.codePage)
            useCodePage(c.codePage);
        else
            crt_setlocale(CRT_LC_ALL, "C");
        // The flag starts at the opposite of the expected answer, so the check proves that the
        // conversion writes it either way.
        bool used = !c.usedDefault;
        const KvCString narrow = KvWString(c.text).toMultiByteText(&used);
        EXPECT_EQ(textOf(narrow), c.narrow);
        EXPECT_EQ(used, c.usedDefault);
        // Without a pointer for the answer, the converted text is the same.
        EXPECT_EQ(textOf(KvWString(c.text).toMultiByteText()), c.narrow) << "without the answer";
    }
}

TEST_F(KvWStringTest, CaseFollowsTheLocaleInBothWidths) {
    // The "C" locale maps ASCII only.
    EXPECT_EQ(KvCString("\xCF").compareWith("\xEF", KvCString::ignoreCase), -1);
    EXPECT_EQ(textOf(toUpper(KvWString(u"abc\u0444"))), u"ABC\u0444");

    useCodePage(1251);
    // Under code page 1251 the locale's case mapping covers bytes beyond ASCII, in compares,
    // hashes, finds and toUpper alike.
    EXPECT_EQ(KvCString("\xCF\xF0\xE8").compareWith("\xEF\xD0\xC8", KvCString::ignoreCase), 0);
    EXPECT_EQ(KvCString("\xCF").hash(KvCString::ignoreCase),
              KvCString("\xEF").hash(KvCString::ignoreCase));
    EXPECT_EQ(KvCString("x\xEF\xF0").findText("\xCF\xD0", 0, KvCString::ignoreCase), 1u);
    EXPECT_EQ(textOf(toUpper(KvCString("\xEF\xF0\xE8 abc"))), "\xCF\xD0\xC8 ABC");
    EXPECT_EQ(textOf(toUpper(KvWString(u"abc\u0444"))), u"ABC\u0424");
    EXPECT_EQ(KvWString(u"\u0444").compareWith(u"\u0424", KvWString::ignoreCase), 0);
}

TEST_F(KvWStringTest, MultiByteCountAndCollation) {
    // multiByteCount counts characters, not bytes: under 932 the two-byte character counts once.
    EXPECT_EQ(KvCString("abc").multiByteCount(), 3);
    useCodePage(932);
    EXPECT_EQ(KvCString("a\x82\xA0"
                        "b")
                  .multiByteCount(),
              3);
    EXPECT_EQ(KvCString("a\x82", 2).multiByteCount(), -1) << "the last character overruns";
    EXPECT_EQ(KvCString("ab\0\x82", 4).multiByteCount(), 2) << "stops at a zero byte";
    // The machine goes back to its default before the collation checks, whose first expectations
    // follow plain character order.
    machine::reset();

    EXPECT_LT(KvCString("abc").collate("abd"), 0);
    EXPECT_EQ(KvCString("abc").collate("abc"), 0);
    EXPECT_EQ(textOf(KvCString("abc").collationKey()), "abc");
    EXPECT_GT(KvWString(u"b").collate(u"a"), 0);
    EXPECT_EQ(textOf(KvWString(u"abc").collationKey()), u"abc");

    useCodePage(1252);
    KvCString lower("apple"), upper("Banana");
    EXPECT_LT(lower.collate(upper.data()), 0) << "case-folded order, not byte order";
    // Collation keys compare the way collate does, so an order built on the keys matches one built
    // on collate.
    EXPECT_LT(lower.collationKey().compareWith(upper.collationKey()), 0);
}

TEST_F(KvWStringTest, ReadingFromByteStreams) {
    // A narrow istringstream carries the wide text as its byte pairs.
    std::istringstream in(wideBytes(u"first line\n  second\tpart\nx"));
    KvWString s(u"old");
    // readLine replaces the old text and takes in the line feed without keeping it.
    s.readLine(in);
    EXPECT_EQ(textOf(s), u"first line");
    // readToken skips the leading blanks of the second line and stops at the tab.
    s.readToken(in);
    EXPECT_EQ(textOf(s), u"second");
    s.readToDelim(in, u'\n', true);
    EXPECT_EQ(textOf(s), u"part") << "the tab after the token was left in the stream";
    EXPECT_TRUE(in.good());
    // The last line has no line feed, so reaching the end sets fail even though "x" is read.
    s.readLine(in);
    EXPECT_EQ(textOf(s), u"x");
    EXPECT_TRUE(in.fail()) << "the end came before the line feed";

    std::istringstream zeros(wideBytes(std::u16string(u"ab\0cd", 5)));
    // readString stops at the zero character; readFile then reads what remains, up to the end.
    s.readString(zeros);
    EXPECT_EQ(textOf(s), u"ab");
    s.readFile(zeros);
    EXPECT_EQ(textOf(s), u"cd");

    // Five bytes: two whole characters and one stray byte.
    std::istringstream odd(wideBytes(u"ab") + "c");
    s.readFile(odd);
    EXPECT_EQ(textOf(s), u"ab") << "half a character is not a character";
    EXPECT_TRUE(odd.fail());

    std::istringstream tokens(wideBytes(u"  abcdef ghi"));
    // The field width limits the token to four characters and is reset to 0 after the read; the
    // next read picks up the rest of the same token.
    tokens.width(4);
    tokens >> s;
    EXPECT_EQ(textOf(s), u"abcd");
    EXPECT_EQ(tokens.width(), 0);
    tokens >> s;
    EXPECT_EQ(textOf(s), u"ef");
    tokens >> s;
    EXPECT_EQ(textOf(s), u"ghi");
}

TEST_F(KvWStringTest, ReadsGrowTheBodyThenTrimTheWaste) {
    std::istringstream in(wideBytes(std::u16string(100, u'z')));
    KvWString s;
    // readFile grows the body as it reads and checks the spare room once the end is reached.
    s.readFile(in);
    EXPECT_EQ(s.length(), 100u);
    // 16, 32, 64 and 128 characters while reading; 28 spare is more than 15.
    EXPECT_EQ(s.capacity(), 111u);

    std::istringstream shortText(wideBytes(u"hi"));
    // KvCapacity(20) makes an empty string with room for at least 20 characters.
    KvWString t(KvCapacity(20));
    const WCHAR* before = t.data();
    t.readFile(shortText);
    EXPECT_EQ(textOf(t), u"hi");
    EXPECT_NE(t.data(), before) << "18 spare characters are trimmed to the rounded capacity";
    // The capacities seen here, 15 and 111, are each one below a multiple of 16.
    EXPECT_EQ(t.capacity(), 15u);
}

TEST_F(KvWStringTest, WritingPadsToTheFieldWidth) {
    std::ostringstream right;
    // Width and fill apply to the wide output: the '*' fill is written as a wide character, and
    // the width is reset to 0 after the write.
    right.width(4);
    right.fill('*');
    right << KvWString(u"ab");
    EXPECT_EQ(right.str(), wideBytes(u"**ab"));
    EXPECT_EQ(right.width(), 0);

    std::ostringstream left;
    left.width(3);
    // With std::left the padding follows the text and uses the stream's default fill, a space.
    left << std::left << KvWString(u"\u0416");
    EXPECT_EQ(left.str(), wideBytes(u"\u0416  "));

    std::ostringstream plain;
    plain << KvWString(u"abc");
    EXPECT_EQ(plain.str(), wideBytes(u"abc"));
}

} // namespace
