/*
 * Checks the crt_ locale layer: setlocale names and per-category settings, multibyte lengths and
 * conversions, case mapping, collation with its sort keys, and wide white space. The machine's
 * ANSI and OEM pages decide what .ACP and .OCP select. A code page the system cannot convert is
 * refused and leaves the earlier locale in place. Once chosen, a locale keeps its page even if the
 * machine's page changes later.
 */
#include "platform/kernel/Crt.h"
#include "platform/kernel/CodePage.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CrtTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }
};

// The value the crt conversions return on failure.
constexpr size_t kFailed = static_cast<size_t>(-1);

TEST_F(CrtTest, TheCLocaleTakesBytesAsTheyAre) {
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, nullptr), "C");
    EXPECT_EQ(crt_mb_cur_max(), 1);
    // In C each byte is one character, so a 932 lead byte has length 1, bytes widen to the code
    // point of the same value, and Ж, which has no byte, makes wcstombs fail.
    EXPECT_EQ(crt_mblen("\x93\xFA", 2), 1);
    WCHAR wide[8];
    EXPECT_EQ(crt_mbstowcs(wide, "\xE9t\xE9", 8), 3u);
    EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");
    char narrow[8];
    EXPECT_EQ(crt_wcstombs(narrow, u"\u00E9", 8), 1u);
    EXPECT_STREQ(narrow, "\xE9");
    EXPECT_EQ(crt_wcstombs(narrow, u"\u0416", 8), kFailed);
    // Case mapping and collation know only ASCII.
    EXPECT_EQ(crt_towupper(u'a'), u'A');
    EXPECT_EQ(crt_towupper(u'\u00E9'), u'\u00E9');
    EXPECT_LT(crt_strcoll("B", "a"), 0);
}

TEST_F(CrtTest, AcpSelectsTheMachinesCodePage) {
    machine::setAnsiCodePage(932);
    // The answer names the page the locale took, not the alias that was passed.
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, ".ACP"), ".932");
    EXPECT_EQ(crt_mb_cur_max(), 2);
    // A later change of the machine's code page does not move the chosen locale.
    machine::setAnsiCodePage(1252);
    EXPECT_EQ(crt_mb_cur_max(), 2);

    const char* text = "\x93\xFA\x96\x7Bx"; // two kanji and a letter
    EXPECT_EQ(crt_mblen(text, 5), 2);
    // A lead byte with its trail byte out of reach gives -1, and so does 0xA0, which has no 932
    // character.
    EXPECT_EQ(crt_mblen(text, 1), -1); // cut off
    EXPECT_EQ(crt_mblen("\xA0", 1), -1);
    // With a null target the result is the count of characters the whole text needs, 3, terminator
    // excluded.
    EXPECT_EQ(crt_mbstowcs(nullptr, text, 0), 3u);
    WCHAR wide[8] = {};
    EXPECT_EQ(crt_mbstowcs(wide, text, 8), 3u);
    EXPECT_EQ(std::u16string(wide), u"\u65E5\u672Cx");
    WCHAR two[3] = {u'#', u'#', u'#'};
    // With room for two characters the conversion stops after two and returns 2.
    EXPECT_EQ(crt_mbstowcs(two, text, 2), 2u);
    EXPECT_EQ(two[2], u'#'); // no room for the terminator: none written
    EXPECT_EQ(crt_mbstowcs(wide, "\x93\xFA\xA0", 8), kFailed);

    char narrow[8] = {};
    // Two two-byte kanji plus one letter make 5 bytes.
    EXPECT_EQ(crt_wcstombs(nullptr, u"\u65E5\u672Cx", 0), 5u);
    EXPECT_EQ(crt_wcstombs(narrow, u"\u65E5\u672Cx", 3), 2u); // the second kanji does not fit
    EXPECT_EQ(std::string(narrow, 2), "\x93\xFA");
    EXPECT_EQ(crt_wcstombs(narrow, u"\u0E01", 8), kFailed); // not in 932
}

TEST_F(CrtTest, CategoriesAreSetAlone) {
    machine::setAnsiCodePage(1251);
    EXPECT_STREQ(crt_setlocale(CRT_LC_CTYPE, ".ACP"), ".1251");
    // Setting only LC_CTYPE makes the LC_ALL query list each category, with only CTYPE changed.
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, nullptr),
                 "LC_COLLATE=C;LC_CTYPE=.1251;LC_MONETARY=C;LC_NUMERIC=C;LC_TIME=C");
    // Case mapping follows the CTYPE page, so б and Б map to each other here, though not in C.
    EXPECT_EQ(crt_towupper(u'\u0431'), u'\u0411');
    EXPECT_EQ(crt_towlower(u'\u0411'), u'\u0431');
    EXPECT_LT(crt_strcoll("B", "a"), 0); // collation is still "C"
    // An unknown name fails and leaves the earlier setting, as the next query shows.
    EXPECT_EQ(crt_setlocale(CRT_LC_ALL, "Klingon"), nullptr);
    EXPECT_STREQ(crt_setlocale(CRT_LC_CTYPE, nullptr), ".1251");
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, ".866"), ".866");
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, "C"), "C");
}

// A code page the system cannot convert, named or the machine's own, is no locale: taken, it
// would convert nothing, as "C" does, with no caller the wiser.
TEST_F(CrtTest, ACodePageTheSystemCannotConvertIsRefused) {
    // Starting from C gives the unchanged-locale check below a known value.
    crt_setlocale(CRT_LC_ALL, "C");
    ASSERT_FALSE(IsValidCodePage(54936));
    machine::setAnsiCodePage(54936);
    machine::setOemCodePage(54936);
    // Every form is refused for 54936: the machine aliases, the empty name, a bare page and a
    // language with a page.
    for (const char* name : {".ACP", ".OCP", "", ".54936", "Chinese_China.54936"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(crt_setlocale(CRT_LC_CTYPE, name), nullptr);
        EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, nullptr), "C") << "the locale is as it was";
    }
    machine::setAnsiCodePage(1251);
    EXPECT_STREQ(crt_setlocale(CRT_LC_CTYPE, ".ACP"), ".1251");
}

TEST_F(CrtTest, CollationFoldsCaseAndAgreesWithItsKeys) {
    crt_setlocale(CRT_LC_ALL, ".ACP");
    // Listed in collation order: case is folded first, and on a tie lower case comes before upper,
    // so a, A, ab.
    const char* ordered[] = {"a", "A", "ab", "Ab", "b", "B", "ba"};
    for (const char* a : ordered) {
        for (const char* b : ordered) {
            // The expected sign comes from whichever of a and b appears first in the list; the
            // same string gives 0.
            int expected = 0;
            for (const char* o : ordered) {
                if (o == a || o == b) {
                    expected = a == b ? 0 : (o == a ? -1 : 1);
                    break;
                }
            }
            EXPECT_EQ(crt_strcoll(a, b), expected) << a << " " << b;
            char keyA[64], keyB[64];
            // strxfrm returns the key length, so a value below the buffer size means the whole key
            // and its terminator fit.
            ASSERT_LT(crt_strxfrm(keyA, a, sizeof keyA), sizeof keyA);
            ASSERT_LT(crt_strxfrm(keyB, b, sizeof keyB), sizeof keyB);
            int byKey = std::string(keyA).compare(keyB);
            EXPECT_EQ((byKey > 0) - (byKey < 0), expected);
            // ASCII widens byte for byte, so the wide collation must give the same order.
            std::u16string wa(a, a + std::char_traits<char>::length(a));
            std::u16string wb(b, b + std::char_traits<char>::length(b));
            EXPECT_EQ(crt_wcscoll(wa.c_str(), wb.c_str()), expected);
        }
    }
    // A size query, and a target too small for the key.
    size_t size = crt_strxfrm(nullptr, "abc", 0);
    EXPECT_GT(size, 3u);
    char small[2] = {'#', '#'};
    // A target too small still gets the full key length back, which is how a caller learns the
    // size.
    EXPECT_EQ(crt_strxfrm(small, "abc", sizeof small), size);
    WCHAR wkey[64];
    // The wide key has the same length as the narrow key for the same text.
    EXPECT_EQ(crt_wcsxfrm(wkey, u"abc", 64), size);
}

TEST_F(CrtTest, WhiteSpaceIsUnicodes) {
    // The em space U+2003 and the ideographic space U+3000 count as white space, as does the
    // vertical tab.
    for (WCHAR c : {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u2003', u'\u3000'})
        EXPECT_TRUE(crt_iswspace(c)) << static_cast<int>(c);
    for (WCHAR c : {u'a', u'0', u'\u0416', u'\0'})
        EXPECT_FALSE(crt_iswspace(c)) << static_cast<int>(c);
}

TEST_F(CrtTest, Utf8AsTheCodePage) {
    // .UTF8 is answered as .65001 and allows up to 4 bytes per character.
    EXPECT_STREQ(crt_setlocale(CRT_LC_ALL, ".UTF8"), ".65001");
    EXPECT_EQ(crt_mb_cur_max(), 4);
    EXPECT_EQ(crt_mblen("\xF0\x9F\x98\x80", 4), 4);
    WCHAR wide[4];
    // The four-byte character becomes a surrogate pair, 2 units.
    EXPECT_EQ(crt_mbstowcs(wide, "\xF0\x9F\x98\x80", 4), 2u);
    char narrow[8];
    // A lone surrogate has no UTF-8 form, so wcstombs fails.
    EXPECT_EQ(crt_wcstombs(narrow, u"\xD800", 8), kFailed);
}

} // namespace
