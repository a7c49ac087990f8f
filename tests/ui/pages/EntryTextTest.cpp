// The text rules of the configuration entries and of the held-job fields, on their own:
// what a number entry keeps, how decimals are read and shown, and what the job checks do
// to whatever is typed or handed back by the system.
#include "ui/pages/GEntryText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each UTF-16 unit is converted to one char, so only ASCII text reads back intact; the result is
// used only in failure messages.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A list rule rounds down to the nearest entry and never goes below the first. 100 gives 64, 200
// gives 128, and 10 and -5 both give 64. The typed value is a long long, so 1<<40 gives 128
// instead of wrapping into the list.
TEST(NumberRuleTest, AListKeepsTheLargestAllowedValueNotAboveTheTypedOne) {
    const GNumberRule rule(GNumberRule::kList, {64, 128});
    struct Case {
        long long typed;
        SHORT kept;
    } cases[] = {{100, 64}, {200, 128}, {10, 64}, {128, 128}, {1LL << 40, 128}, {-5, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(rule.Clamp(c.typed), c.kept) << c.typed;
}

// A step moves to the neighbouring list entry and stays put at either end. From 100, which lies
// between 64 and 128, a step up lands on 128.
TEST(NumberRuleTest, AStepInAListMovesToTheNeighbouringValue) {
    const GNumberRule rule(GNumberRule::kList, {64, 128});
    EXPECT_EQ(rule.Step(64, 1), 128) << "a step of one would fall back to 64 for ever";
    EXPECT_EQ(rule.Step(128, 1), 128);
    EXPECT_EQ(rule.Step(128, -1), 64);
    EXPECT_EQ(rule.Step(64, -1), 64);
    EXPECT_EQ(rule.Step(100, 1), 128) << "from between two entries";
}

// The rule repairs its descriptor. Swapped bounds are reordered, negative bounds become 0, and the
// unknown kind 7 falls back to the range 16 to 384 with a step of 1.
TEST(NumberRuleTest, DescriptorsAreMadeSound) {
    const GNumberRule swapped(GNumberRule::kRange, {384, 16, 16});
    EXPECT_EQ(swapped.Minimum(), 16);
    EXPECT_EQ(swapped.Maximum(), 384);
    const GNumberRule negative(GNumberRule::kRange, {-10, -20, 4});
    EXPECT_EQ(negative.Minimum(), 0);
    EXPECT_EQ(negative.Maximum(), 0);
    const GNumberRule unknown(7, {1, 2, 3});
    EXPECT_EQ(unknown.Minimum(), 16);
    EXPECT_EQ(unknown.Maximum(), 384);
    EXPECT_EQ(unknown.StepSize(), 1);
    // Twenty-five multiples of 8, from 8 to 200. The list keeps only the first 20, so its maximum
    // is 20*8 = 160.
    std::vector<SHORT> many;
    for (SHORT i = 1; i <= 25; ++i)
        many.push_back(SHORT(i * 8));
    const GNumberRule list(GNumberRule::kList, many);
    EXPECT_EQ(list.Values().size(), 20u);
    EXPECT_EQ(list.Maximum(), 160);

    // A step size of 0 is replaced by 1, so every whole value in the range is kept and a step adds
    // exactly one.
    const GNumberRule stepless(GNumberRule::kRange, {0, 100, 0});
    EXPECT_EQ(stepless.StepSize(), 1) << "a step of 0 would divide by nothing";
    EXPECT_EQ(stepless.Clamp(37), 37);
    EXPECT_EQ(stepless.Step(37, 1), 38);
    // Clamping rounds down onto the step grid counted from the minimum: 100 gives 16 +
    // 16*((100-16)/16) = 16 + 16*5 = 96, and one step down from 96 gives 80.
    const GNumberRule stepped(GNumberRule::kRange, {16, 384, 16});
    EXPECT_EQ(stepped.Clamp(100), 96);
    EXPECT_EQ(stepped.Step(96, -1), 80);
}

// The reader skips leading blanks and accepts an optional sign. It stops at the first non-digit,
// so "  -7x" gives -7. Text without any digit, such as "" or "-", is not read. The value is held
// in a long long, so 65600 keeps all its bits.
TEST(EntryTextTest, WholeNumbersAreReadAsPercentDReadsThemWithoutWrapping) {
    struct Case {
        const char16_t* text;
        bool read;
        long long value;
    } cases[] = {{u"100", true, 100},    {u"  -7x", true, -7}, {u"+12", true, 12},
                 {u"abc", false, 0},     {u"", false, 0},      {u"-", false, 0},
                 {u"65600", true, 65600}};
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        auto read = GEntryText::ReadWholeNumber(text.c_str(), text.size());
        ASSERT_EQ(read.has_value(), c.read) << Narrow(text);
        if (c.read) {
            EXPECT_EQ(*read, c.value) << Narrow(text);
        }
    }
    // Sixty nines are too large for any integer type. The test requires only a positive result
    // beyond the 32-bit range, not an exact value.
    const std::u16string huge(60, u'9');
    EXPECT_GT(*GEntryText::ReadWholeNumber(huge.c_str(), huge.size()), 0x7FFFFFFF);
    // 65600 minus 65536 is 64, so a reader cut to 16 bits would keep 64. Clamping the full value
    // keeps 128.
    EXPECT_EQ(GNumberRule(GNumberRule::kList, {64, 128}).Clamp(65600), 128)
        << "65600 cut to 16 bits would be 64";
}

// Decimals are returned as whole hundredths and digits past the second are dropped, so "1,005"
// gives 100. A character other than the given separator ends the number: "4,1" read with "." gives
// 400. "nan", "inf", "" and a lone separator are all rejected.
TEST(EntryTextTest, DecimalsAreReadInHundredthsWithTheLocaleSeparator) {
    struct Case {
        const char16_t* text;
        const char16_t* separator;
        bool read;
        long value;
    } cases[] = {
        {u"12,5", u",", true, 1250}, {u"12.5", u".", true, 1250}, {u"12,50", u",", true, 1250},
        {u"3", u",", true, 300},     {u"0,01", u",", true, 1},    {u"1,005", u",", true, 100},
        {u"4,1", u".", true, 400},   {u"nan", u".", false, 0},    {u"inf", u".", false, 0},
        {u"", u".", false, 0},       {u",", u",", false, 0},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        auto read = GEntryText::ReadHundredths(text.c_str(), text.size(), c.separator);
        ASSERT_EQ(read.has_value(), c.read) << Narrow(text);
        if (c.read) {
            EXPECT_EQ(*read, c.value) << Narrow(text);
        }
    }
    // Exponent notation is accepted. Results too large for a long saturate at 2147483647.
    for (const char16_t* huge : {u"1e30", u"1e99999", u"99e9"}) {
        const std::u16string text(huge);
        auto read = GEntryText::ReadHundredths(text.c_str(), text.size(), u".");
        ASSERT_TRUE(read.has_value()) << Narrow(text);
        EXPECT_EQ(*read, 2147483647L) << Narrow(text) << ": clamped, not undefined";
    }
    // Formatting writes the whole part, the separator and exactly two digits: 705 becomes "7.05".
    WCHAR shown[16] = {};
    GEntryText::FormatHundredths(1250, u",", shown, 16);
    EXPECT_EQ(std::u16string(shown), u"12,50");
    GEntryText::FormatHundredths(705, u".", shown, 16);
    EXPECT_EQ(std::u16string(shown), u"7.05");
    // A buffer of 4 takes three characters and the terminator.
    GEntryText::FormatHundredths(1250, u",", shown, 4);
    EXPECT_EQ(std::u16string(shown), u"12,") << "cut to the buffer, terminated";
}

// complete is the flag passed as the checks' third argument. With it set, an empty name takes the
// default and a short PIN is padded. changed is the expected return value: 1 when the text was
// altered.
struct JobCase {
    const char16_t* text;
    int complete;
    const char16_t* result;
    int changed;
};

// Names are upper-cased and cut to 16 characters. They are also cut at the first quote, tab or
// non-ASCII character, so the rest is lost rather than just the offending character. An empty name
// stays empty unless complete is set.
TEST(EntryTextTest, JobNamesAreUpperCasePrintableAndAtMostSixteen) {
    const JobCase cases[] = {
        {u"report", 0, u"REPORT", 1},
        {u"REPORT", 0, u"REPORT", 0},
        {u"ABCDEFGHIJKLMNOPQ", 0, u"ABCDEFGHIJKLMNOP", 1},
        {u"AB\"CD", 0, u"AB", 1},
        {u"AB\tCD", 0, u"AB", 1},
        {u"AB\u00e9CD", 0, u"AB", 1},
        {u"", 0, u"", 0},
        {u"", 1, u"UNTITLED", 1},
        {u"x", 1, u"X", 1},
    };
    for (const JobCase& c : cases) {
        // At most 17 units are copied into a zeroed buffer of 18, so even the 17-letter case is
        // terminated.
        WCHAR text[18] = {};
        std::u16string(c.text).copy(text, 17);
        EXPECT_EQ(GEntryText::CheckJobName(text, 18, c.complete, u"UNTITLED"), c.changed)
            << Narrow(c.text);
        EXPECT_EQ(std::u16string(text), c.result) << Narrow(c.text);
    }
}

// An empty name with complete set takes the login, upper-cased and cut to 16. A login with a quote
// or non-ASCII letters gives the default instead. A null login leaves the name empty but still
// reports a change.
TEST(EntryTextTest, AnEmptyUserNameTakesTheLoginName) {
    struct Case {
        const char16_t* login;
        const char16_t* result;
    } cases[] = {
        {u"ivanova", u"IVANOVA"},
        {u"a.very.long.login.name", u"A.VERY.LONG.LOGI"},
        {u"\u0418\u0432\u0430\u043d", u"UNTITLED"},
        {u"bad\"name", u"UNTITLED"},
        {nullptr, u""},
    };
    for (const Case& c : cases) {
        WCHAR text[18] = {};
        EXPECT_EQ(GEntryText::CheckUserName(text, 18, 1, u"UNTITLED", c.login), 1);
        EXPECT_EQ(std::u16string(text), c.result);
    }
    WCHAR typed[18] = u"smith";
    EXPECT_EQ(GEntryText::CheckUserName(typed, 18, 1, u"UNTITLED", u"ivanova"), 1);
    EXPECT_EQ(std::u16string(typed), u"SMITH") << "a typed name is kept";
}

// Unlike job names, a PIN drops each non-digit and keeps going ("1a2b3" gives "123"). It keeps at
// most four digits. With complete set, it is padded on the right with zeros, so an empty PIN
// becomes "0000".
TEST(EntryTextTest, APinKeepsFourDigitsAndIsPaddedWhenLeft) {
    const JobCase cases[] = {
        {u"1a2b3", 0, u"123", 1}, {u"123456", 0, u"1234", 1}, {u"12", 0, u"12", 0},
        {u"12", 1, u"1200", 1},   {u"", 1, u"0000", 1},       {u"4321", 1, u"4321", 0},
    };
    for (const JobCase& c : cases) {
        WCHAR text[17] = {};
        std::u16string(c.text).copy(text, 16);
        EXPECT_EQ(GEntryText::CheckPin(text, 17, c.complete), c.changed) << Narrow(c.text);
        EXPECT_EQ(std::u16string(text), c.result) << Narrow(c.text);
    }
}

// Every buffer is filled to its last unit without a terminator. The checks must stop within the
// stated length and still leave a terminated result. In the 4-unit buffer, the default is cut to
// "UNT".
TEST(EntryTextTest, ChecksStayInsideBuffersThatAreNotTerminated) {
    WCHAR name[17];
    std::fill(std::begin(name), std::end(name), u'a');
    EXPECT_EQ(GEntryText::CheckJobName(name, 17, 0, u"UNTITLED"), 1);
    EXPECT_EQ(std::u16string(name), std::u16string(16, u'A'));
    WCHAR pin[5];
    std::fill(std::begin(pin), std::end(pin), u'7');
    EXPECT_EQ(GEntryText::CheckPin(pin, 5, 1), 1);
    EXPECT_EQ(std::u16string(pin), u"7777");
    WCHAR small[4] = {};
    EXPECT_EQ(GEntryText::CheckJobName(small, 4, 1, u"UNTITLED"), 1);
    EXPECT_EQ(std::u16string(small), u"UNT");
}

} // namespace
