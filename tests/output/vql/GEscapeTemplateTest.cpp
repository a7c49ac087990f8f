/*
 * Tests an escape template interpreter against the bytes it must produce. Each case sets a
 * template and arguments, runs it into a buffer or an output record, and compares the bytes or the
 * failure with what the template language demands. The language's rules are spelled out by the
 * cases: literal text, "#" hex bytes, "%f" postfix expressions, number formats, conditionals, and
 * templates that must fail as a whole. Record runs are checked against plain `OutputRecordWrite`
 * calls of the same bytes.
 */
#include "output/vql/escape/GEscapeTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each int is cut to a char, so 0 and values above 127 stay as single raw bytes that a string
// literal could not easily hold.
std::string Bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text.push_back(char(value));
    return text;
}

// Runs a template into a buffer of plenty; "<failed>" when it writes nothing.
std::string Expand(GEscapeTemplate& escape, const char* text) {
    // 512 bytes is more than any case here writes, so a "<failed>" comes from the template itself
    // and not from a lack of room.
    uint8_t buffer[512];
    escape.SetTemplate(text);
    const int32_t count = escape.RunInto(buffer, sizeof buffer);
    if (count == GEscapeTemplate::kFailed)
        return "<failed>";
    return std::string(reinterpret_cast<const char*>(buffer), size_t(count));
}

// The arguments are given to letters 'A', 'B', … in order by the loop below, so the first value is
// what "A" reads in the template.
struct Case {
    const char* text;
    std::vector<int32_t> arguments;
    std::string expected;
};

TEST(GEscapeTemplate, WritesWhatTheTemplateSays) {
    // Expressions are postfix: "%fA 3/" divides A by 3. For 10 that gives 3.333…, written as
    // "3.33". In the driver's rounding cases, "A+25/i25*" rounds A to the nearest multiple of 25.
    // For 1450 that is 1462.5 / 25 = 58.5, cut by "i" to 58, times 25 = 1450, and 12000 / 1450 =
    // 8.2758… is written as "8.27", cut rather than rounded. In the scaling cases, 1016 / 600 =
    // 1.69333…, plus 1/10000, is written as "1.6934".
    const Case cases[] = {
        {"#1B&l%fA%A0H", {4}, Bytes({0x1B, 0x26, 0x6C, 0x34, 0x48})},
        {"%%", {}, "%"},
        {"%0", {}, Bytes({0})},
        {"#1b#1B", {}, Bytes({0x1B, 0x1B})},
        {"#zz#1x#x1", {}, Bytes({0, 0x10, 0x01})},
        {"%fA%A3", {7}, "007"},
        {"%fA%A3", {-7}, "0-7"},
        {"%fA%A3", {12345}, "12345"},
        {"%fA%A0", {-7}, "-7"},
        {"%fA%A9", {7}, ""},
        {"%fA 3/%F2", {10}, "3.33"},
        {"%fA 3/%F0", {10}, "3."},
        {"%fA%F7", {1}, "1.0000"},
        {"%fA 2/%F4", {-1}, "-0.5000"},
        {"%fA 2/%F4", {-3}, "-1.5000"},
        {"%fA%I2", {258}, Bytes({1, 2})},
        {"%fA%H2", {258}, Bytes({2, 1})},
        {"%fA%I0", {258}, Bytes({0, 0, 1, 2})},
        {"%fA%I4", {-2}, Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
        {"%fA%H3", {0x010203}, Bytes({3, 2, 1})},
        {"%fA%I1", {0x1FF}, Bytes({0xFF})},
        {"%fA%G0", {-1}, Bytes({0xC2})},
        {"%fA%G0", {0}, Bytes({0xBF})},
        {"%fA%G0", {100}, Bytes({0x47, 0xC2})},
        {"%fA%G2", {25}, Bytes({0x47, 0xC2})},
        // The driver's own: the DVL/2 scaling and the resolution rounding.
        {"SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2",
         {600, 600},
         "SC0,1.6934,0,-1.6934,2"},
        {"SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2",
         {300, 300},
         "SC0,3.3867,0,-3.3867,2"},
        {"SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2",
         {1200, 1200},
         "SC0,0.8467,0,-0.8467,2"},
        {"%f12000 25 2/A+25/i25*/%F2", {1200}, "10.00"},
        {"%f25 2/A+25/i25*100/%F2", {1200}, "12.00"},
        {"%f12000 25 2/A+25/i25*/%F2", {1210}, "10.00"},
        {"%f25 2/A+25/i25*100/%F2", {1210}, "12.00"},
        {"%f12000 25 2/A+25/i25*/%F2", {1450}, "8.27"},
        {"%f25 2/A+25/i25*100/%F2", {1450}, "14.50"},
        {"#1B*b%fA%A0W", {512}, "\x1B*b512W"},
        {"PU%fA%A0,%fB%A0", {-3, 40}, "PU-3,40"},
        // Numbers with a point, comparisons, "!" and truncation.
        {"%f1.25 100*%A0", {}, "125"},
        {"%fA 3>%A0%fA 3=%A0%fA 3<%A0", {3}, "010"},
        {"%fA!%A0%fB!%A0", {0, 5}, "10"},
        {"%f7 2/i%A0", {}, "3"},
        // Letters outside the grammar and blanks inside an expression are nothing.
        {"%fA Z x%A0", {9}, "9"},
        // The direct forms.
        {"%12%A4", {}, "0012"},
        {"%99999999999%A0", {}, "99999999999"},
        {"%258%I2%B%A0", {0, 77}, Bytes({1, 2, '7', '7'})},
        {"%1%s", {}, ""},
        {"", {}, ""},
    };
    // A fresh template per case keeps arguments set by one case from reaching the next.
    for (const Case& c : cases) {
        GEscapeTemplate escape;
        char letter = 'A';
        for (int32_t value : c.arguments)
            escape.SetArgument(letter++, value);
        EXPECT_EQ(Expand(escape, c.text), c.expected) << c.text;
    }
}

TEST(GEscapeTemplate, SevenBitPolylineNumbers) {
    GEscapeTemplate escape;
    escape.SetArguments(100);
    escape.SetSevenBit(1);
    // With seven-bit output set, the same number comes out with a different second byte. Turning
    // it off restores the eight-bit form, so the setting stays in force until changed.
    EXPECT_EQ(Expand(escape, "%fA%G0"), Bytes({0x47, 0x65}));
    escape.SetSevenBit(0);
    EXPECT_EQ(Expand(escape, "%fA%G0"), Bytes({0x47, 0xC2}));
}

TEST(GEscapeTemplate, ConditionalsTakeEachBranch) {
    // The "%s" after "%iA" tests A: a nonzero value takes the part up to "%e", and zero takes the
    // part after it.
    const char* once = "<%iA%s[then]%e[else]%E>";
    const char* nested = "<%iA%s%iB%s1%e2%E%e%iB%s3%e4%E%E>";
    // Only a and b are set per case, so templates here may read only 'A' and 'B'.
    const struct {
        const char* text;
        int32_t a, b;
        const char* expected;
    } cases[] = {
        {once, 1, 0, "<[then]>"},
        {once, 0, 0, "<[else]>"},
        {nested, 1, 1, "<1>"},
        {nested, 1, 0, "<2>"},
        {nested, 0, 1, "<3>"},
        {nested, 0, 0, "<4>"},
        {"%iA%s%%e%e!%E", 1, 0, "%e"},
        {"%iA%s%%e%e!%E", 0, 0, "!"},
        // Without its "%e" the false case runs on past the "%E", here to the end.
        {"a%iA%sb%Ec", 0, 0, "a"},
        {"a%iA%sb%Ec%ed", 0, 0, "ad"},
        // A "%e" in the else part does not end it.
        {"%iA%s1%e2%e3%E4", 1, 0, "14"},
        // A condition in another format writes its value too.
        {"%iA%A0x%e%E", 5, 0, "5x"},
    };
    for (const auto& c : cases) {
        GEscapeTemplate escape;
        escape.SetArguments(c.a, c.b);
        EXPECT_EQ(Expand(escape, c.text), c.expected) << c.text << " " << c.a << c.b;
    }
}

TEST(GEscapeTemplate, TemplatesOutsideTheLanguageWriteNothing) {
    // 101 pushed numbers are one more than the expression stack takes, so the whole template
    // fails. The 100 of `fits` still run, writing the top value, 1.
    std::string deep;
    for (int i = 0; i < 101; ++i)
        deep += "1 ";
    const std::string overflow = "%f" + deep + "%A0";
    std::string full;
    for (int i = 0; i < 100; ++i)
        full += "1 ";
    const std::string fits = "%f" + full + "%A0";
    // Every entry starts with "ok", so a "<failed>" shows that text already read is never written
    // when a later part is wrong. Seven-digit numbers are accepted in expressions and eight are
    // refused. The direct form takes eleven digits and refuses twelve.
    const char* bad[] = {
        "ok#1",
        "ok#",
        "ok%",
        "ok%fA",
        "ok%fA%",
        "ok%fA%A",
        "ok%f+%A0",
        "ok%f1+%A0",
        "ok%f%A0",
        "ok%f!%A0",
        "ok%fi%A0",
        "ok%f12345678%A0",
        "ok%123456789012%A0",
        "ok%12",
        "ok%12x",
        "ok%A",
        "ok%Ax",
        "ok%Z",
        "ok%fA%F",
        "ok%12%F2",
        "ok%A%G0",
        overflow.c_str(),
    };
    for (const char* text : bad) {
        GEscapeTemplate escape;
        EXPECT_EQ(Expand(escape, text), "<failed>") << text;
    }
    GEscapeTemplate escape;
    EXPECT_EQ(Expand(escape, fits.c_str()), "1");
    // "1.234567 1000000*" shows a number with a point keeps its six decimals: 1.234567 × 1000000
    // writes 1234567.
    EXPECT_EQ(Expand(escape, "%f1234567%A0%f1.234567 1000000*%A0"), "12345671234567");
}

TEST(GEscapeTemplate, ABufferTakesNoMoreThanItsCapacity) {
    GEscapeTemplate escape;
    escape.SetTemplate("#1B*p%fA%A0X");
    escape.SetArguments(1234);
    uint8_t buffer[9];
    // 0xEE marks bytes the run must not touch.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // The run needs 8 bytes. With a capacity of 7 it fails, and buffer[0] still holding 0xEE shows
    // nothing was written.
    EXPECT_EQ(escape.RunInto(buffer, 7), GEscapeTemplate::kFailed);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(escape.RunInto(buffer, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "\x1B*p1234X");
    // With exactly 8 bytes of room, the byte past the capacity stays untouched.
    EXPECT_EQ(buffer[8], 0xEE);
    escape.SetTemplate("");
    // An empty template writes nothing, so a null buffer with no capacity is enough and the result
    // is 0, not a failure.
    EXPECT_EQ(escape.RunInto(nullptr, 0), 0);
}

TEST(GEscapeTemplate, ArgumentsAndTheTemplateOutliveARun) {
    GEscapeTemplate escape;
    escape.SetArguments(5, 6);
    const char* text = "%fB%A0";
    escape.SetTemplate(text);
    uint8_t buffer[8];
    EXPECT_EQ(escape.RunInto(buffer, sizeof buffer), 1);
    escape.SetArgument('A', 9);
    // The second run still writes '6' because the template reads only B. Changing A does not
    // change its output, and the template set earlier stays in place for the next run.
    EXPECT_EQ(escape.RunInto(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], '6');
    EXPECT_EQ(escape.GetTemplate(), text);
    EXPECT_EQ(escape.GetArgument('B'), 6);
}

// Keeps every flush apart.
class Sink final : public GOutputRecordSink {
public:
    // One string per hand-over, so a test can see where the record split the bytes.
    void Flush(GOutputRecord*, uint32_t, const uint8_t* bytes, int32_t count) override {
        flushes.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
    }
    std::vector<std::string> flushes;
};

TEST(GEscapeTemplate, RunsIntoTheRecord) {
    Sink sink;
    // A record of 4 bytes: the 7 bytes of the run fill it once and hand "\x1B&u6" to the sink,
    // leaving "00D" held.
    GOutputRecord* record = OutputRecordCreate(4, &sink, 0);
    GEscapeTemplate escape(record);
    escape.SetArguments(600);
    escape.SetTemplate("#1B&u%fA%A0D");
    EXPECT_EQ(escape.Run(), 7);
    ASSERT_EQ(sink.flushes.size(), 1u);
    EXPECT_EQ(sink.flushes[0], "\x1B&u6");
    EXPECT_EQ(record->totalWritten, 7u);

    // Nothing at all: the record is untouched.
    escape.SetTemplate("");
    EXPECT_EQ(escape.Run(), 0);
    // A failing template returns kFailed and leaves totalWritten at 7 and bytesFree at 1, as if
    // never run.
    escape.SetTemplate("#1B%fA");
    EXPECT_EQ(escape.Run(), GEscapeTemplate::kFailed);
    EXPECT_EQ(record->totalWritten, 7u);
    EXPECT_EQ(record->bytesFree, 1);

    // A failed record drops the bytes but they are counted.
    record->errorCode = -1;
    escape.SetTemplate("abc");
    // Run still reports 3 bytes, while totalWritten stays at 7 because the failed record takes
    // none of them.
    EXPECT_EQ(escape.Run(), 3);
    EXPECT_EQ(record->totalWritten, 7u);
    OutputRecordDestroy(record);

    // No record at all.
    GEscapeTemplate alone;
    alone.SetTemplate("abc");
    // Without a record, Run still returns the count of bytes the template produces.
    EXPECT_EQ(alone.Run(), 3);
}

TEST(GEscapeTemplate, ARunLeavesTheSameWayWhateverRoomTheRecordHas) {
    // Seven bytes behind none to all of a record of eight: with room for all of them, for
    // all but some and for none, the same bytes in the same hand-overs as a plain write.
    for (uint32_t held = 0; held <= 8; ++held) {
        // held is reported with any failure, telling which fill level broke.
        SCOPED_TRACE(held);
        Sink runSink;
        Sink plainSink;
        GOutputRecord* run = OutputRecordCreate(8, &runSink, 0);
        GOutputRecord* plain = OutputRecordCreate(8, &plainSink, 0);
        // The same held bytes go into both records, so only the way the template run writes can
        // make them differ.
        OutputRecordWrite(run, "xxxxxxxx", held);
        OutputRecordWrite(plain, "xxxxxxxx", held);
        GEscapeTemplate escape(run);
        escape.SetArguments(600);
        escape.SetTemplate("#1B&u%fA%A0D");
        EXPECT_EQ(escape.Run(), 7);
        OutputRecordWrite(plain, "\x1B&u600D", 7);
        EXPECT_EQ(run->totalWritten, plain->totalWritten);
        EXPECT_EQ(run->bytesFree, plain->bytesFree);
        // Flushing both hands over what is still held, so the final comparison also covers the
        // bytes that never filled a buffer.
        OutputRecordFlush(run);
        OutputRecordFlush(plain);
        EXPECT_EQ(runSink.flushes, plainSink.flushes);
        OutputRecordDestroy(run);
        OutputRecordDestroy(plain);
    }
}

} // namespace
