/*
 * Checks the platform's code-page calls, chiefly MultiByteToWideChar and WideCharToMultiByte,
 * against the answers Windows gives. The cases cover round trips in single-byte, double-byte and
 * UTF-8 pages, the default character for unmappable text, and lenient versus strict handling of
 * bad input. They also cover buffer sizing and terminators, refused arguments, the CP_ACP and
 * CP_OEMCP aliases, lead-byte ranges and an injected failure. Most tests go through toWide and
 * toBytes, which use the two-call protocol, so a size query that disagrees with the real
 * conversion is caught wherever they are used.
 */
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class CodePageTest : public ::testing::Test {
protected:
    // Resetting before and after each test keeps code pages set with setAnsiCodePage or
    // setOemCodePage from reaching the next test.
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }
};

// Converts with the two-call protocol (size query, then the text) and checks that the
// query answered the size the conversion then used.
std::u16string toWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    // The first call passes a null buffer and size 0, so it only returns the needed UTF-16 length;
    // a failed query gives 0 and so an empty string.
    int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
    std::u16string out(static_cast<size_t>(size), u'\0');
    // The second call is skipped on 0, since a zero size would make it another size query; a
    // non-const u16string::data() is writable from C++17 on.
    if (size > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      out.data(), size),
                  size);
    }
    return out;
}

// Same protocol in the other direction; defaultChar and used go to both calls, so used ends up as
// the second call leaves it.
std::string toBytes(UINT codePage, const std::u16string& text, LPCSTR defaultChar = nullptr,
                    BOOL* used = nullptr, DWORD flags = 0) {
    int size = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, defaultChar, used);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                                      out.data(), size, defaultChar, used),
                  size);
    }
    return out;
}

// One round-trip row: the bytes in codePage and the UTF-16 text they must give.
struct RoundTrip {
    UINT codePage;
    std::string bytes;
    std::u16string text;
};

TEST_F(CodePageTest, TextsConvertBothWays) {
    // The rows cover single-byte pages, for example 1252 with the euro at 0x80, and double-byte
    // pages, where in 932 0xB1 gives U+FF71 and 0x5C comes back as a backslash; a four-byte UTF-8
    // sequence gives a surrogate pair.
    const RoundTrip cases[] = {
        {1252, "caf\xE9 \x80 \x9F", u"caf\u00E9 \u20AC \u0178"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8",
         u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0401\u0451"},
        {1250, "\x8A\xE8\xF8", u"\u0160\u010D\u0159"},
        {1253, "\xC1\xE2\xE3", u"\u0391\u03B2\u03B3"},
        {874, "\xA1\xD2", u"\u0E01\u0E32"},
        {932, "\x93\xFA\x96\x7B\x8C\xEA abc \xB1\x5C", u"\u65E5\u672C\u8A9E abc \uFF71\\"},
        {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        {949, "\xC7\xD1\xB1\xB9", u"\uD55C\uAD6D"},
        {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
        {CP_UTF8, "\xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80", u"\u0416 \u20AC \U0001F600"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(toWide(c.codePage, c.bytes), c.text);
        BOOL used = TRUE;
        // For CP_UTF8 the used pointer must be null, because BadArgumentsAreRefused shows a
        // non-null one is refused; for the other pages used starts TRUE, so FALSE afterwards shows
        // the call cleared it.
        EXPECT_EQ(toBytes(c.codePage, c.text, nullptr, c.codePage == CP_UTF8 ? nullptr : &used),
                  c.bytes);
        if (c.codePage != CP_UTF8) {
            EXPECT_FALSE(used);
        }
    }
}

TEST_F(CodePageTest, EveryByteOfTheSingleByteCodePagesSurvivesARoundTrip) {
    // Windows gives the bytes that 1252 leaves free (0x81, 0x8D, ...) the C1 controls, so
    // any byte string goes to UTF-16 and back unchanged.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // All six are single-byte pages, so each byte is expected to give exactly one UTF-16 unit.
    for (UINT codePage : {1252u, 1251u, 1250u, 1254u, 1256u, 1258u}) {
        SCOPED_TRACE(codePage);
        // MB_ERR_INVALID_CHARS turns any unmapped byte into a failure, so a result of 255 units
        // for the 255 bytes shows that every byte maps.
        std::u16string wide = toWide(codePage, all, MB_ERR_INVALID_CHARS);
        ASSERT_EQ(wide.size(), all.size());
        EXPECT_EQ(toBytes(codePage, wide), all);
    }
    // Two of the bytes 1252 leaves free map to the C1 controls of the same value.
    EXPECT_EQ(toWide(1252, "\x81\x8D"), u"\u0081\u008D");
}

TEST_F(CodePageTest, UnmappableCharactersBecomeTheDefaultCharacter) {
    BOOL used = FALSE;
    // With no default character given, '?' stands in for Ж and used is set.
    EXPECT_EQ(toBytes(1252, u"a\u0416b", nullptr, &used), "a?b");
    EXPECT_TRUE(used);
    used = FALSE;
    // A caller's default character replaces each é, which 1251 lacks.
    EXPECT_EQ(toBytes(1251, u"\u00E9t\u00E9", "*", &used), "*t*");
    EXPECT_TRUE(used);
    // Each unit of a surrogate pair is one unmappable character.
    EXPECT_EQ(toBytes(1252, u"x\U0001F600"), "x??");
    // A double-byte default character is taken whole.
    EXPECT_EQ(toBytes(932, u"a\u0416\u00E9", "\x81\x45", &used), "a\x84\x47\x81\x45");
    // Without lpUsedDefaultChar the substitution is still made.
    EXPECT_EQ(toBytes(936, u"\u0E01"), "?");
}

TEST_F(CodePageTest, InvalidInputFailsOnlyWhenAskedTo) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::u16string lenient;
    };
    // Without flags each bad input is replaced: UTF-8 with U+FFFD per bad sequence, 932 with
    // U+30FB, and 1253 with '?'. With MB_ERR_INVALID_CHARS every row fails instead.
    const Case cases[] = {
        {CP_UTF8, "\xC3\x28", u"\uFFFD("},
        {CP_UTF8, "\xE2\x82", u"\uFFFD"},                 // a cut-off sequence is one character
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {932, "a\x81", u"a\u30FB"},                       // a lead byte at the end
        {932, "\xA0", u"\u30FB"},                         // a byte without a character
        {1253, "\xAA", u"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(toWide(c.codePage, c.bytes), c.lenient);
        // Clearing the error first shows that the failing call set ERROR_NO_UNICODE_TRANSLATION,
        // rather than leaving an older value.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // A lone surrogate: U+FFFD in UTF-8, or a failure with WC_ERR_INVALID_CHARS.
    EXPECT_EQ(toBytes(CP_UTF8, u"a\xD800z"), "a\xEF\xBF\xBDz");
    // Only one unit is passed, so the terminator is never read.
    const char16_t lone[] = u"\xDC00";
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, nullptr, 0, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(CodePageTest, SizesBuffersAndTerminators) {
    // -1: the text with its terminator.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    WCHAR wide[8];
    // The 4 includes the terminator, which is written into wide, so wide reads back as a C string.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    // One 932 character of two bytes, one letter and the terminator make 4.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5x", -1, nullptr, 0, nullptr, nullptr), 4);

    SetLastError(0);
    // A buffer of 3 cannot hold the 4 units needed, so the call returns 0 and no partial count.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char narrow[2];
    // A two-byte 932 character is not split across a 1-byte buffer; the call fails instead.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", 1, narrow, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(CodePageTest, BadArgumentsAreRefused) {
    WCHAR wide[4];
    BOOL used;
    struct Case {
        // Each call is wrapped so that the loop can clear the error just before running it.
        std::function<int()> call;
        DWORD error;
    };
    // Refused: a null source, length 0, a length below -1, a null buffer with a nonzero size,
    // unknown page 12345, MB_PRECOMPOSED with UTF-8, a default character or used pointer with
    // UTF-8, and WC_ERR_INVALID_CHARS with a page other than UTF-8.
    const Case cases[] = {
        {[&] { return MultiByteToWideChar(1252, 0, nullptr, 3, wide, 4); },
         ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(1252, 0, "a", -2, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4); },
         ERROR_INVALID_FLAGS},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {[&] {
             return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, nullptr, 0, nullptr,
                                        nullptr);
         },
         ERROR_INVALID_FLAGS},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        EXPECT_EQ(cases[i].call(), 0);
        EXPECT_EQ(GetLastError(), cases[i].error);
    }
}

TEST_F(CodePageTest, TheMachinesCodePagesStandBehindTheAliases) {
    // A fresh machine is a Russian one.
    EXPECT_EQ(GetACP(), 1251u);
    EXPECT_EQ(GetOEMCP(), 866u);
    // CP_ACP and CP_THREAD_ACP both follow the machine's ANSI page, so under 1251 0xC0 is Cyrillic
    // А; in 866 the same letter is 0x80.
    EXPECT_EQ(toWide(CP_ACP, "\xC0"), u"\u0410");
    EXPECT_EQ(toWide(CP_THREAD_ACP, "\xC0"), u"\u0410");
    EXPECT_EQ(toWide(CP_OEMCP, "\x80"), u"\u0410");
    EXPECT_EQ(toBytes(CP_ACP, u"\u0416"), "\xC6");
    // The aliases follow a change of the machine's pages at once: 0xC0 becomes À in 1252 and 0x80
    // becomes Ç in 437. Ж has no 1252 byte, so it becomes '?'.
    machine::setAnsiCodePage(1252);
    machine::setOemCodePage(437);
    EXPECT_EQ(toWide(CP_ACP, "\xC0"), u"\u00C0");
    EXPECT_EQ(toWide(CP_OEMCP, "\x80"), u"\u00C7");
    EXPECT_EQ(toBytes(CP_ACP, u"\u0416"), "?");
}

TEST_F(CodePageTest, LeadBytesAreThoseOfTheCodePage) {
    struct Case {
        UINT codePage;
        BYTE first, last;
    };
    // The ranges are inclusive, and 932 has two of them; 1252 and UTF-8 have none, so every byte
    // must answer false there.
    const Case leads[] = {{932, 0x81, 0x9F},
                          {932, 0xE0, 0xFC},
                          {936, 0x81, 0xFE},
                          {949, 0x81, 0xFE},
                          {950, 0x81, 0xFE}};
    for (UINT codePage : {932u, 936u, 949u, 950u, 1252u, UINT{CP_UTF8}}) {
        for (int b = 0; b < 256; ++b) {
            bool expected = false;
            for (const Case& c : leads)
                expected = expected || (c.codePage == codePage && b >= c.first && b <= c.last);
            EXPECT_EQ(IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE, expected)
                << codePage << " " << b;
        }
    }
    // IsDBCSLeadByte uses the ANSI page: 0x81 is no lead byte under the default 1251 but is one
    // once the page is 932.
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    machine::setAnsiCodePage(932);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
}

TEST_F(CodePageTest, CombiningMarksAreNotComposed) {
    // Windows converts 1255 and 1258 byte by byte; iconv alone would compose.
    EXPECT_EQ(toWide(1258, "a\xEC"), u"a\u0301");
    EXPECT_EQ(toBytes(1258, u"a\u0301"), "a\xEC");
}

TEST_F(CodePageTest, AnInjectedFailureFailsTheCall) {
    // Only the next MultiByteToWideChar call fails with the injected error; the call after it
    // returns the normal count of 1.
    machine::failNext("MultiByteToWideChar", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, nullptr, 0), 1);
}

TEST_F(CodePageTest, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // Each thread counts mismatches in its own slot, so the vector needs no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                WCHAR wide[8];
                char back[8];
                // The two kanji in 932 give 2 UTF-16 units and 6 UTF-8 bytes.
                int n = MultiByteToWideChar(932, 0, "\x93\xFA\x96\x7B", 4, wide, 8);
                int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, back, 8, nullptr, nullptr);
                if (n != 2 || m != 6)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
