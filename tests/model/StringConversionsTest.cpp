/*
 * Tests the narrow and wide string conversions under the ANSI code page set on the test machine,
 * plus the driver version and build stamps. Each test resets the machine before and after it runs,
 * so a code page chosen in one test cannot reach the next.
 */
#include "model/StringConversions.h"
#include "model/DriverVersion.h"
#include "platform/kernel/Crt.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StringConversions : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    // The runtime's locale on the machine's ANSI code page, as the module selects it.
    static void useCodePage(UINT codePage) {
        machine::setAnsiCodePage(codePage);
        // The ".ACP" locale makes the runtime use whatever ANSI code page the machine reports at
        // that moment, so the machine's code page has to be set before this call.
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
    }
};

TEST_F(StringConversions, PlainTextKeepsItsCharactersInEveryCodePage) {
    // Code page 0 leaves the machine as reset and selects no locale. The text is plain ASCII, so
    // it must convert unchanged under each of the three code pages.
    for (UINT codePage : {0u, 1251u, 932u}) {
        if (codePage)
            useCodePage(codePage);
        KvCString narrow("old");
        EXPECT_EQ(NarrowString(KvWString(u"Printer 1\\port:"), narrow), TRUE);
        EXPECT_EQ(narrow, "Printer 1\\port:") << codePage;
        KvWString wide(u"old");
        EXPECT_EQ(WidenString(KvCString("Printer 1\\port:"), wide), TRUE);
        EXPECT_EQ(wide, u"Printer 1\\port:") << codePage;
    }
}

TEST_F(StringConversions, OtherTextFollowsTheCurrentCodePage) {
    useCodePage(1251);
    KvWString wide;
    WidenString(KvCString("\xCF\xF0\xE8\xED\xF2\xE5\xF0"), wide);
    EXPECT_EQ(wide, u"\u041F\u0440\u0438\u043D\u0442\u0435\u0440");
    KvCString narrow;
    NarrowString(wide, narrow);
    EXPECT_EQ(narrow, "\xCF\xF0\xE8\xED\xF2\xE5\xF0");

    useCodePage(932);
    NarrowString(KvWString(u"\u65E5\u672Cx"), narrow);
    EXPECT_EQ(narrow, "\x93\xFA\x96\x7Bx");
}

TEST_F(StringConversions, ACharacterTheCodePageLacksIsNoLongerTheWholeTextLost) {
    useCodePage(1251);
    // A character code page 1251 cannot hold comes out as '?'. The rest of the text is kept, and
    // the old contents of narrow are replaced.
    KvCString narrow("kept?");
    EXPECT_EQ(NarrowString(KvWString(u"a\u65E5"), narrow), TRUE);
    EXPECT_EQ(narrow, "a?");
    // Narrow text that is no multibyte text of the code page still converts to nothing.
    KvWString wide(u"kept?");
    useCodePage(932);
    // Under code page 932 these bytes are not valid multibyte text. The call still answers TRUE,
    // but wide ends up empty and its old text is gone.
    EXPECT_EQ(WidenString(KvCString("\x93\xFA\xA0"), wide), TRUE);
    EXPECT_EQ(wide, u"");
}

TEST_F(StringConversions, CopyWideStringSharesTheText) {
    const KvWString source(u"\\\\server\\queue");
    KvWString copy(u"other");
    EXPECT_EQ(CopyWideString(source, copy), TRUE);
    // Equal data pointers show that the copy shares the source's buffer instead of holding text of
    // its own.
    EXPECT_EQ(copy.data(), source.data());
}

TEST(DriverVersion, AnswersTheReleaseStamps) {
    DWORD first = 0, second = 0;
    GetDriverVersion(first, second);
    EXPECT_EQ(first, 0x40002u);
    EXPECT_EQ(second, 0x10008u);
    EXPECT_STREQ(GetBuildDate(), "Jun 19 2001");
    EXPECT_STREQ(GetBuildTime(), "11:09:12");
}

} // namespace
