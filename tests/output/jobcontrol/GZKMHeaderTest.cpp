// The job header, rule by rule: each row sets what one rule reads and gives the lines it
// brings, checked byte for byte within the whole header. Unless a test says otherwise the
// clock fails, the document is Report, the language L and there are no other settings, so
// the header is the opening line, the comment, the lines of the row before RESOLUTION=600,
// the lines of the row after it, and the language line.
#include "model/GMedia.h"
#include "model/GPaperHandlingDevice.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "output/jobcontrol/GZKMJobText.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "tests/output/jobcontrol/JobControlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// The exit sequence that opens every header; the footer written by End is framed by it on both
// sides.
const std::string kUel = "\x1B%-12345X";
// The JOB line a test gets when it passes no document: WriterJob names the document Report, and
// the name is quoted.
const std::string kOpening = kUel + "@ZKM JOB NAME=\"Report\"\r\n";
// The comment line written when no context text is set; TheSystemCommentNamesTheSystem shows that
// a set context turns it into the context followed by a system tag.
const std::string kNoContext = "@ZKM COMMENT \"Context data is not available\"\r\n";
// Written in every header, even without a resolution setting or when the resolution group lacks
// the dots-per-inch child (see ResolutionAndBitsPerPixel).
const std::string kResolution = "@ZKM SET RESOLUTION=600\r\n";
// The language line closes the header; only extra lines stand between it and the settings.
const std::string kLanguage = "@ZKM ENTER LANGUAGE=L\r\n";

// Builds a whole expected header from the fixed parts, so a row only spells out its own lines.
// Example: Expected(Set({"QTY=2"})) is the opening, the no-context comment, "@ZKM SET QTY=2\r\n",
// RESOLUTION=600 and the language line. `after` lands between the resolution and the language;
// only the edge-to-edge rows use it.
std::string Expected(const std::string& before, const std::string& after = "") {
    return kOpening + kNoContext + before + kResolution + after + kLanguage;
}

// SET lines, each with CR LF.
std::string Set(std::initializer_list<const char*> assignments) {
    // Each assignment gets "@ZKM SET " before it and CR LF after it, in the order given. An empty
    // list gives "", and Set({""}) gives a bare "@ZKM SET \r\n", as the trailing-@ row expects.
    std::string lines;
    for (const char* assignment : assignments)
        lines += "@ZKM SET "s + assignment + "\r\n";
    return lines;
}

using Make = std::function<MPersistentObject*()>;

// Returns a maker rather than an attribute because one Make can be used by several rows (the `who`
// list of StoredJobs is shared by every row), and each row needs a fresh object for its own job.
Make V(uint32_t key, SHORT value) {
    return [=] { return new GValueAttribute(value, key); };
}

// Same as V, for a text setting; the text goes through Bytes before it reaches the attribute.
Make T(uint32_t key, std::string text) {
    return [=] { return new GStringAttribute(Bytes(text), key); };
}

// The resolution group 249 with the children given.
Make Resolution(std::optional<SHORT> dotsPerInch, std::optional<SHORT> bitsPerPixel) {
    // Each child can be left out so a test can tell a missing dots value (RESOLUTION=600 is
    // written) from a missing bits value. Key 323 carries the dots and key 325 the bits, as the
    // configured modes in ResolutionAndBitsPerPixel also use them.
    return [=] {
        auto* group = new GAttributeComposite(keys::kResolution);
        if (dotsPerInch)
            group->AddChild(new GValueAttribute(*dotsPerInch, 323));
        if (bitsPerPixel)
            group->AddChild(new GValueAttribute(*bitsPerPixel, 325));
        return group;
    };
}

// A media entry in which only the id varies; the paper rules look that id up in the paper map, so
// id 5 gives PAPER=LEGAL and an unmapped id 9 gives PAPER=CUSTOM.
Make MediaEntry(WORD id) {
    return [=] {
        return new GMedia(KvCString("Paper"), {5100, 6600}, {4900, 6400}, {100, 100}, 0, id, 600,
                          600, keys::kMedia, 0, KvCString(), KvCString());
    };
}

// One rule's case: `rule` labels failures, `settings` are added to the section in order, `before`
// is expected ahead of the RESOLUTION line and `after` between it and the language line.
struct Row {
    const char* rule;
    std::vector<Make> settings;
    std::string before;
    std::string after = "";
};

// A name map as the configuration holds one: numbers to selection strings.
MAssociationList* NameMap(uint32_t key,
                          std::initializer_list<std::pair<SHORT, const char*>> names) {
    // Each pair becomes an association from a value attribute with that number to a selection
    // string built from the same number, under the key that the rule under test looks the map up
    // by.
    auto* map = new MAssociationList;
    map->SetKey(key);
    for (const auto& [number, name] : names)
        map->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(number, 0), new GSelectionString(name, WORD(number)), 0));
    return map;
}

// The `system` member of JobControlTest steers the clock, the version answer and the zone. It is
// set once per test and is not reset between rows, which the zone loop and the version loop rely
// on.
class HeaderTest : public JobControlTest {
protected:
    // Each row on a writer of its own, arranged first as the test says.
    void ExpectRows(const std::vector<Row>& rows,
                    const std::function<void(WriterJob&)>& arrange = {}) {
        // Each row runs on a fresh WriterJob, so nothing that one row sets or that the header
        // resets can leak into the next.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.rule);
            WriterJob job;
            // The configuration goes in before the settings, so the rules see their maps and
            // devices when the header is written.
            if (arrange)
                arrange(job);
            for (const Make& make : row.settings)
                job.Section()->AddChild(make());
            EXPECT_EQ(job.Header(), Expected(row.before, row.after));
        }
    }
};

// --- The first half -------------------------------------------------------------------------

TEST_F(HeaderTest, TheSmallestHeader) {
    // With the default failing clock and no settings, the header is just the four fixed lines.
    WriterJob job;
    EXPECT_EQ(job.Header(), "\x1B%-12345X@ZKM JOB NAME=\"Report\"\r\n"
                            "@ZKM COMMENT \"Context data is not available\"\r\n"
                            "@ZKM SET RESOLUTION=600\r\n"
                            "@ZKM ENTER LANGUAGE=L\r\n");
    // A failing clock still counts as one read: the header asks for the accounting stamp even when
    // no other rule needs the time.
    EXPECT_EQ(system.clockReads, 1) << "asked for the accounting stamp";
}

TEST_F(HeaderTest, TheJobNameIsTheDocumentNameWhenPlain) {
    // Each case pairs a document name with the name expected in both the JOB line and the EOJ
    // line.
    struct Case {
        const char* rule;
        KvWString document;
        std::string name;
    };
    // The expected bytes for the accented name are produced by the same narrowing the writer is
    // checked against, so the test compares with whatever NarrowString yields.
    KvCString accented;
    NarrowString(KvWString(u"R\u00e9sum\u00e9"), accented);
    // A name with a double quote, a control byte, a line end, or one that is empty, is written as
    // an empty name. A tab counts as plain, and bytes beyond 7 bits pass through.
    const Case cases[] = {
        {"plain", KvWString("Report"), "Report"},
        {"a tab is plain", KvWString(u"A\tB"), "A\tB"},
        {"a double quote", KvWString("Re\"port"), ""},
        {"a control byte", KvWString(u"Re\x01port"), ""},
        {"a line end", KvWString("Re\r\nport"), ""},
        {"empty", KvWString(""), ""},
        {"beyond 7 bits", KvWString(u"R\u00e9sum\u00e9"),
         std::string(accented.data(), accented.length())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        WriterJob job;
        const std::string header = job.Header(c.document);
        // Only the first line is compared: everything up to and including its CR LF.
        EXPECT_EQ(header.substr(0, header.find("\r\n") + 2),
                  kUel + "@ZKM JOB NAME=\"" + c.name + "\"\r\n");
        // The writer keeps the same name it wrote, which is what the EOJ line below reuses.
        EXPECT_EQ(job.writer.GetJobName(), Bytes(c.name));
        // Emptying the channel leaves only the footer's bytes for the comparison after End.
        job.channel.bytes.clear();
        job.End();
        // The footer is the exit sequence, the EOJ line with the same name as the JOB line, and
        // the exit sequence again.
        EXPECT_EQ(job.channel.bytes, kUel + "@ZKM EOJ NAME=\"" + c.name + "\"\r\n" + kUel);
    }
}

TEST_F(HeaderTest, TheSystemCommentNamesTheSystem) {
    struct Case {
        GOsVersionInfo version;
        bool answers;
        const char* tag;
    };
    // Each row gives a version answer and the tag expected after the context text. Kinds that
    // match no row, such as 11 or all ones, get " (OS n/a)", and so does a version query that
    // fails (the last row).
    const Case cases[] = {
        {{0, 0, 0}, true, " (OS n/a)"},
        {{1, 0, 0}, true, " (DOS)"},
        {{2, 0, 0}, true, " (Win3x)"},
        {{3, 0, 0}, true, " (WFW)"},
        {{4, 0, 0}, true, " (Win3x)"},
        {{5, 0x4000A, 0x00070000}, true, " (Win9x)"},
        {{5, 0x4005A, 0x00080000}, true, " (WinMe)"},
        {{5, 0x4005A, 0xFFFF0000}, true, " (WinMe)"},
        {{5, 0x4000A, 0x0000FFFF}, true, " (Win9x)"},
        {{6, 0x40000, 1381}, true, " (WinNT)"},
        {{7, 0x40000, 1381}, true, " (WinNTAS)"},
        {{8, 0x40000, 1381}, true, " (WinNT Kernel)"},
        {{9, 0, 0}, true, " (OS2)"},
        {{10, 0x50000, 2195}, true, " (Win2k)"},
        {{11, 0, 0}, true, " (OS n/a)"},
        {{0xFFFFFFFF, 0, 0}, true, " (OS n/a)"},
        {{6, 0x40000, 1381}, false, " (OS n/a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.version.kind << " build " << c.version.build
                                        << (c.answers ? "" : ", failed"));
        // Both fields stay set for the loop's next turn; every turn sets them again, so no case
        // inherits an answer.
        system.version = c.version;
        system.versionAnswers = c.answers;
        WriterJob job;
        job.SetText(keys::kJobContext, "Office 7");
        EXPECT_EQ(job.Header(), kOpening + "@ZKM COMMENT \"Office 7" + c.tag + "\"\r\n" +
                                    kResolution + kLanguage);
    }

    // A context name that is not plain is left out; the tag stays.
    system.version = {10, 0x50000, 2195};
    system.versionAnswers = true;
    // A quote, a line end followed by a command, and a bare escape byte are all treated as not
    // plain, so none of them reaches the header.
    for (const char* context : {"Off\"ice", "Off\r\n@ZKM SET HOLD=ON", "\x1B"}) {
        SCOPED_TRACE(context);
        WriterJob job;
        job.SetText(keys::kJobContext, context);
        EXPECT_EQ(job.Header(),
                  kOpening + "@ZKM COMMENT \" (Win2k)\"\r\n" + kResolution + kLanguage);
    }
}

TEST_F(HeaderTest, UserAccountingMessagesAndCopies) {
    // Key 975 brings both a Username comment and JobAcct1, even when its value is not plain: the
    // value is then empty, but both lines stay. Key 1000 fills JobAcct2 and key 999 fills
    // JobAcct3, with JobAcct2 written first whatever order they are added in. Key 801 set to 1
    // turns the message of key 800 into OPMSG, and alone it writes nothing. QTY appears only for
    // more than one copy.
    ExpectRows({
        {"user name",
         {T(975, "ann")},
         "@ZKM COMMENT \"Username: ann\"\r\n@ZKM SET JOBATTR=\"JobAcct1=ann\"\r\n"},
        {"user name not plain",
         {T(975, "a\"nn")},
         "@ZKM COMMENT \"Username: \"\r\n@ZKM SET JOBATTR=\"JobAcct1=\"\r\n"},
        {"accounts two and three",
         {T(999, "proj"), T(1000, "dept")},
         "@ZKM SET JOBATTR=\"JobAcct2=dept\"\r\n@ZKM SET JOBATTR=\"JobAcct3=proj\"\r\n"},
        {"account not plain", {T(1000, "de\npt")}, "@ZKM SET JOBATTR=\"JobAcct2=\"\r\n"},
        {"ready message", {T(800, "Hello")}, "@ZKM RDYMSG DISPLAY = \"Hello\"\r\n"},
        {"operator message", {T(800, "Hi"), V(801, 1)}, "@ZKM OPMSG DISPLAY = \"Hi\"\r\n"},
        {"operator message off", {T(800, "Hi"), V(801, 0)}, "@ZKM RDYMSG DISPLAY = \"Hi\"\r\n"},
        {"message not plain", {T(800, "a\rb")}, "@ZKM RDYMSG DISPLAY = \"\"\r\n"},
        {"no message", {V(801, 1)}, ""},
        {"copies 1", {V(247, 1)}, ""},
        {"copies 2", {V(247, 2)}, Set({"QTY=2"})},
        {"copies 999", {V(247, 999)}, Set({"QTY=999"})},
        {"copies negative", {V(247, -3)}, ""},
    });
}

TEST_F(HeaderTest, FreeTextIsGluedToTheNextLine) {
    // Free text is written raw, without a CR LF of its own, so it runs into the next line. Text
    // that brings its own line ends passes through unchanged.
    ExpectRows({
        {"free text", {T(240, "X")}, "X"},
        {"free text with its own line ends", {T(240, "@ZKM SET A=1\r\n")}, "@ZKM SET A=1\r\n"},
        {"empty free text", {T(240, "")}, ""},
        {"free text before the duplex line", {T(240, "X"), V(253, 0)}, "X" + Set({"DUPLEX=OFF"})},
    });
}

TEST_F(HeaderTest, PrintSettingsOfTheFirstHalf) {
    // Values 0 to 4 of key 250 name the enhancement, while 5 and 7 give an empty RET value, and a
    // negative one writes nothing. Duplex 1 and 2 also choose the binding edge; 3 writes nothing.
    // The last row adds the settings in reverse, and the header still writes them in its own fixed
    // order.
    ExpectRows({
        {"enhancement 0", {V(250, 0)}, Set({"RET=OFF"})},
        {"enhancement 1", {V(250, 1)}, Set({"RET=LIGHT"})},
        {"enhancement 2", {V(250, 2)}, Set({"RET=MEDIUM"})},
        {"enhancement 3", {V(250, 3)}, Set({"RET=DARK"})},
        {"enhancement 4", {V(250, 4)}, Set({"RET=ON"})},
        {"enhancement 5", {V(250, 5)}, Set({"RET="})},
        {"enhancement 7", {V(250, 7)}, "@ZKM SET RET=\r\n"},
        {"enhancement negative", {V(250, -1)}, ""},
        {"duplex 0", {V(253, 0)}, Set({"DUPLEX=OFF"})},
        {"duplex 1", {V(253, 1)}, Set({"DUPLEX=ON", "BINDING=SHORTEDGE"})},
        {"duplex 2", {V(253, 2)}, Set({"DUPLEX=ON", "BINDING=LONGEDGE"})},
        {"duplex 3", {V(253, 3)}, ""},
        {"back side off", {V(245, 0)}, Set({"PRINTONBACKSIDE=OFF"})},
        {"back side on", {V(245, 2)}, Set({"PRINTONBACKSIDE=ON"})},
        {"cleaning off", {V(703, 0)}, Set({"CLEANING=OFF"})},
        {"cleaning on", {V(703, -1)}, Set({"CLEANING=ON"})},
        {"toner saving off", {V(252, 0)}, Set({"SKIMTONE=OFF"})},
        {"toner saving on", {V(252, 1)}, Set({"SKIMTONE=ON"})},
        {"toner saving 2", {V(252, 2)}, ""},
        {"in the order of the header",
         {V(252, 1), V(703, 1), V(245, 1), V(253, 2), V(250, 4), V(247, 3)},
         Set({"QTY=3", "RET=ON", "DUPLEX=ON", "BINDING=LONGEDGE", "PRINTONBACKSIDE=ON",
              "CLEANING=ON", "SKIMTONE=ON"})},
    });
}

// --- The clock ------------------------------------------------------------------------------

TEST_F(HeaderTest, TheClockStampsTheAccountingAndTheAssignments) {
    // Once the clock answers, every header gains the JobAcct4 line, after any other accounting
    // line.
    system.clockAnswers = true;
    // The stamp is the fake clock's fixed answer; the placeholder rows below take their digits
    // from the same answer.
    const std::string stamp = "@ZKM SET JOBATTR=\"JobAcct4=20040307090502\"\r\n";
    // Key 596 is split at each '@'. Each piece becomes one SET line, written from the last piece
    // to the first, and text before the first '@' is dropped. Each placeholder is replaced once
    // (#D#D keeps the second #D), and only upper case counts. A trailing '@' yields an empty SET
    // line. These lines sit between the back-side and the cleaning lines.
    ExpectRows({
        {"accounting stamp", {}, stamp},
        {"after the other accounts", {T(999, "p")}, "@ZKM SET JOBATTR=\"JobAcct3=p\"\r\n" + stamp},
        {"assignments from the last to the first",
         {T(596, "@A=#Y#MO#D@B=#H#MN")},
         stamp + Set({"B=0905", "A=20040307"})},
        {"no @", {T(596, "A=#Y")}, stamp},
        {"a trailing @", {T(596, "@A=#D@")}, stamp + Set({"", "A=07"})},
        {"#D twice", {T(596, "@D=#D#D")}, stamp + Set({"D=07#D"})},
        {"what stands before the first @ is dropped", {T(596, "lead@X=#S")}, stamp + Set({"X=02"})},
        {"every placeholder",
         {T(596, "@#Y-#MO-#D #H:#MN:#S #G")},
         stamp + Set({"2004-03-07 09:05:02 +01:00"})},
        {"case counts", {T(596, "@#d#y#mo")}, stamp + Set({"#d#y#mo"})},
        {"between back side and cleaning",
         {V(703, 1), T(596, "@T=#H"), V(245, 1)},
         stamp + Set({"PRINTONBACKSIDE=ON", "T=09", "CLEANING=ON"})},
    });

    // The zone: east of universal time "+", on it and west of it "-".
    const std::pair<SHORT, const char*> zones[] = {{330, "+05:30"}, {-300, "-05:00"},
                                                   {0, "-00:00"},   {59, "+00:59"},
                                                   {-1, "-00:01"},  {720, "+12:00"}};
    // The sign follows the minutes east: 330 gives +05:30, while 0 and -1 give -00:00 and -00:01.
    // Each zone has its own ExpectRows call, because minutesEast is read when that call's headers
    // are written.
    for (const auto& [minutes, zone] : zones) {
        system.minutesEast = minutes;
        ExpectRows({{zone, {T(596, "@Z=#G")}, stamp + Set({("Z="s + zone).c_str()})}});
    }
}

TEST_F(HeaderTest, AFailingClockLeavesOutTheStampAndTheAssignments) {
    // With a failing clock, neither the stamp nor the assignment lines appear, while the other
    // rows of the header stay.
    system.clockAnswers = false;
    ExpectRows({{"assignments",
                 {T(596, "@A=#Y"), T(975, "ann")},
                 "@ZKM COMMENT \"Username: ann\"\r\n@ZKM SET JOBATTR=\"JobAcct1=ann\"\r\n"}});
    // The second read is made for the assignments, separately from the one made for the stamp.
    EXPECT_EQ(system.clockReads, 2) << "asked again for the assignments";
}

// --- The second half ------------------------------------------------------------------------

TEST_F(HeaderTest, OutputProcessingTakesThePlaceOfBinsAndFinishing) {
    // Bins 9 to 12 of key 248 switch to PROCESSING lines in place of OUTBIN and FINISH, always
    // ending with the boundary line. Stapling adds a type, and option 8 or 9 adds ONE_STAPLE or
    // TWO_STAPLE, while option 3 adds no option. A booklet value of 1 adds BOOKLET_MAKER; 5 adds
    // nothing, and the binder of key 612 adds no line here.
    ExpectRows({
        {"bin 10", {V(248, 10)}, Set({"PROCESSING=OUTPUT", "PROCESSINGBOUNDARY=KRAV"})},
        {"bin 9 with stapling and finishing set",
         {V(248, 9), V(278, 1), V(289, 9), V(612, 1), V(982, 1)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=BOOKLET_MAKER", "PROCESSINGOPTION=BOOKLET_MAKER",
              "PROCESSINGTYPE=STAPLING", "PROCESSINGOPTION=TWO_STAPLE",
              "PROCESSINGBOUNDARY=KRAV"})},
        {"bin 10 one staple",
         {V(248, 10), V(278, 1), V(289, 8)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=STAPLING", "PROCESSINGOPTION=ONE_STAPLE",
              "PROCESSINGBOUNDARY=KRAV"})},
        {"staple option of the finisher",
         {V(248, 10), V(278, 1), V(289, 3)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=STAPLING", "PROCESSINGBOUNDARY=KRAV"})},
        {"no stapling",
         {V(248, 10), V(278, 0), V(289, 8)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGBOUNDARY=KRAV"})},
        {"bin 11",
         {V(248, 11)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=FACE_UP", "PROCESSINGOPTION=FACE_UP",
              "PROCESSINGBOUNDARY=KRAV"})},
        {"bin 12",
         {V(248, 12)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=FACE_DOWN", "PROCESSINGOPTION=FACE_DOWN",
              "PROCESSINGBOUNDARY=KRAV"})},
        {"booklet maker 5",
         {V(248, 12), V(982, 5)},
         Set({"PROCESSING=OUTPUT", "PROCESSINGTYPE=FACE_DOWN", "PROCESSINGOPTION=FACE_DOWN",
              "PROCESSINGBOUNDARY=KRAV"})},
    });
}

TEST_F(HeaderTest, TheHeaderResetsTheSettingsItCannotHonour) {
    // Bin 10 with booklet value 5 makes the header write 0 back into key 982 of the section
    // itself.
    WriterJob job;
    job.Set(248, 10);
    job.Set(982, 5);
    job.Header();
    auto* booklet = dynamic_cast<GValueAttribute*>(job.Section()->FindByKey(982));
    ASSERT_TRUE(booklet);
    EXPECT_EQ(booklet->GetValue(), 0);

    // A binder value of 3 writes FINISH=NONE, and the header sets key 612 back to 0.
    WriterJob bound;
    bound.Set(612, 3);
    EXPECT_EQ(bound.Header(), Expected(Set({"FINISH=NONE"})));
    auto* binder = dynamic_cast<GValueAttribute*>(bound.Section()->FindByKey(612));
    ASSERT_TRUE(binder);
    EXPECT_EQ(binder->GetValue(), 0);
    // The channel is emptied so that the second header is compared on its own bytes; with the
    // binder reset, that header carries no binder line.
    bound.channel.bytes.clear();
    EXPECT_EQ(bound.Header(), Expected("")) << "the next job has no binder line";
}

TEST_F(HeaderTest, OutputBinsStaplerAndBinder) {
    // Unmapped bins get fixed names: 0 and 8 use a minus sign, and 30 with no bin map gives an
    // empty OUTBIN. Stapling options 0 to 6 are named, 7 writes no option line, and without
    // stapling only option 3 adds STAPLEOPTION=NONE. Binder 2 writes nothing. The last row shows
    // the bin, stapler and binder order.
    ExpectRows({
        {"bin 1", {V(248, 1)}, Set({"OUTBIN=UPPER"})},
        {"bin 2 without an accessory", {V(248, 2)}, Set({"OUTBIN=LOWER"})},
        {"bin 3 without an accessory", {V(248, 3)}, Set({"OUTBIN=OPTIONALOUTBIN7"})},
        {"bin 4", {V(248, 4)}, Set({"OUTBIN=OPTIONALOUTBIN2"})},
        {"bin 5", {V(248, 5)}, Set({"OUTBIN=HCO-D"})},
        {"bin 6", {V(248, 6)}, Set({"OUTBIN=HCO-U"})},
        {"bin 0", {V(248, 0)}, Set({"OUTBIN=OPTIONALOUTBIN-11"})},
        {"bin 8", {V(248, 8)}, Set({"OUTBIN=OPTIONALOUTBIN-3"})},
        {"bin 13", {V(248, 13)}, Set({"OUTBIN=OPTIONALOUTBIN2"})},
        {"bin 20", {V(248, 20)}, Set({"OUTBIN=OPTIONALOUTBIN9"})},
        {"bin 30 without a map", {V(248, 30)}, Set({"OUTBIN="})},
        {"bin 60", {V(248, 60)}, Set({"OUTBIN=OPTIONALOUTBIN49"})},
        {"staple", {V(278, 1)}, Set({"FINISH=STAPLE"})},
        {"staple option 0", {V(278, 1), V(289, 0)}, Set({"FINISH=STAPLE", "STAPLEOPTION=DEFAULT"})},
        {"staple option 1", {V(278, 1), V(289, 1)}, Set({"FINISH=STAPLE", "STAPLEOPTION=ONE"})},
        {"staple option 2",
         {V(278, 1), V(289, 2)},
         Set({"FINISH=STAPLE", "STAPLEOPTION=ONEANGLED"})},
        {"staple option 3", {V(278, 1), V(289, 3)}, Set({"FINISH=STAPLE", "STAPLEOPTION=TWO"})},
        {"staple option 4", {V(278, 1), V(289, 4)}, Set({"FINISH=STAPLE", "STAPLEOPTION=THREE"})},
        {"staple option 5", {V(278, 1), V(289, 5)}, Set({"FINISH=STAPLE", "STAPLEOPTION=SIX"})},
        {"staple option 6", {V(278, 1), V(289, 6)}, Set({"FINISH=STAPLE", "STAPLEOPTION=CUSTOM"})},
        {"staple option 7", {V(278, 1), V(289, 7)}, Set({"FINISH=STAPLE"})},
        {"no stapling, option 7", {V(278, 0), V(289, 7)}, Set({"FINISH=NONE"})},
        {"no stapling, option 3",
         {V(278, 0), V(289, 3)},
         Set({"FINISH=NONE", "STAPLEOPTION=NONE"})},
        {"no stapling, no option", {V(278, 0)}, Set({"FINISH=NONE"})},
        {"binder 1",
         {V(612, 1)},
         Set({"FINISH=ON", "FINISHERTYPE=THERMALBINDER", "FINISHEROPTION=REGULARBIND"})},
        {"binder 2", {V(612, 2)}, ""},
        {"bin, stapler and binder in order",
         {V(612, 1), V(278, 1), V(248, 1)},
         Set({"OUTBIN=UPPER", "FINISH=STAPLE", "FINISH=ON", "FINISHERTYPE=THERMALBINDER",
              "FINISHEROPTION=REGULARBIND"})},
    });
}

TEST_F(HeaderTest, TheAccessoryOfTheOutputDevicesNamesBinsTwoAndThree) {
    struct Device {
        LONG kind;
        LONG optional;
        LONG installed;
        WORD model;
    };
    struct Case {
        const char* rule;
        std::vector<Device> devices;
        const char* bin2;
        const char* bin3;
    };
    const LONG out = GPaperHandlingDevice::kOutputDevice;
    const LONG in = GPaperHandlingDevice::kInputDevice;
    // Only an output device that is both optional and installed counts, and only the first one
    // found. Its model decides the names: model 2 renames bin 2 to OPTIONALOUTBIN1, and model 1
    // renames bin 3 to OPTIONALOUTBIN2. The last case skips the input device and takes the model 1
    // device, not the later model 2 one.
    const Case cases[] = {
        {"no devices", {}, "LOWER", "OPTIONALOUTBIN7"},
        {"accessory of model 2", {{out, 1, 1, 2}}, "OPTIONALOUTBIN1", "OPTIONALOUTBIN7"},
        {"accessory of model 1", {{out, 1, 1, 1}}, "LOWER", "OPTIONALOUTBIN2"},
        {"not installed", {{out, 1, 0, 1}}, "LOWER", "OPTIONALOUTBIN7"},
        {"not optional", {{out, 0, 1, 1}}, "LOWER", "OPTIONALOUTBIN7"},
        {"an input device", {{in, 1, 1, 1}}, "LOWER", "OPTIONALOUTBIN7"},
        {"the first one counts",
         {{in, 1, 1, 2}, {out, 1, 1, 1}, {out, 1, 1, 2}},
         "LOWER",
         "OPTIONALOUTBIN2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Capturing c by reference works because ExpectRows runs the arrangement within this turn
        // of the loop.
        const auto arrange = [&c](WriterJob& job) {
            auto* devices = new GAttributeComposite(keys::kPaperHandlingDevices);
            for (const Device& d : c.devices) {
                auto* device =
                    new GPaperHandlingDevice("DEVICE", d.kind, d.optional, d.installed, 0, 0, 0);
                // Each device gets the case's model, and the test checks that adding it succeeds
                // before relying on it.
                EXPECT_TRUE(device->AddModel(d.model, new GAttributeComposite(0)));
                devices->AddChild(device);
            }
            job.Configure(devices);
        };
        ExpectRows({{"bin 2", {V(248, 2)}, Set({("OUTBIN="s + c.bin2).c_str()})},
                    {"bin 3", {V(248, 3)}, Set({("OUTBIN="s + c.bin3).c_str()})}},
                   arrange);
    }
}

TEST_F(HeaderTest, BinsThirtyToFiftyNineAreNamedByTheBinMap) {
    // Bins 30 to 59 take their names from the bin map, and a bin without an entry gives an empty
    // OUTBIN. Bin 29 keeps its fixed name even though the map holds an entry for it.
    ExpectRows(
        {
            {"bin 30", {V(248, 30)}, Set({"OUTBIN=STACKERBIN1"})},
            {"bin 59", {V(248, 59)}, Set({"OUTBIN=STACKERBIN30"})},
            {"bin 31 without an entry", {V(248, 31)}, Set({"OUTBIN="})},
            {"bin 29", {V(248, 29)}, Set({"OUTBIN=OPTIONALOUTBIN18"})},
        },
        [](WriterJob& job) {
            job.Configure(NameMap(keys::kBinNameMap,
                                  {{30, "STACKERBIN1"}, {59, "STACKERBIN30"}, {29, "NEVER"}}));
        });
}

TEST_F(HeaderTest, PageProtectionAndEdgeToEdge) {
    // Protection 9 is written as AUTO, like 1, and a negative value writes nothing. The
    // edge-to-edge lines use the `after` slot, since they follow the resolution; -1 writes
    // nothing.
    ExpectRows({
        {"protection 0", {V(251, 0)}, Set({"PAGEPROTECT=ON"})},
        {"protection 1", {V(251, 1)}, Set({"PAGEPROTECT=AUTO"})},
        {"protection 2", {V(251, 2)}, Set({"PAGEPROTECT=OFF"})},
        {"protection 3", {V(251, 3)}, Set({"PAGEPROTECT=LETTER"})},
        {"protection 4", {V(251, 4)}, Set({"PAGEPROTECT=LEGAL"})},
        {"protection 5", {V(251, 5)}, Set({"PAGEPROTECT=A4"})},
        {"protection 9", {V(251, 9)}, Set({"PAGEPROTECT=AUTO"})},
        {"protection negative", {V(251, -1)}, ""},
        {"edge to edge -1", {V(442, -1)}, ""},
        {"edge to edge 0", {V(442, 0)}, "", Set({"EDGETOEDGE=NO"})},
        {"edge to edge 1", {V(442, 1)}, "", Set({"EDGETOEDGE=YES"})},
    });
}

TEST_F(HeaderTest, PaperIsNamedByThePaperMap) {
    // The map is configured per row; the last row runs without it.
    const auto withMap = [](WriterJob& job) {
        job.Configure(NameMap(keys::kPaperMap, {{1, "LETTER"}, {5, "LEGAL"}}));
    };
    // A plain value under key 259 is not a media entry, and the lookup falls back to id 1. An
    // entry whose id has no name gives CUSTOM, and with no media nothing is written.
    ExpectRows(
        {
            {"a media entry", {MediaEntry(5)}, Set({"PAPER=LEGAL"})},
            {"not a media entry looks up id 1", {V(259, 5)}, Set({"PAPER=LETTER"})},
            {"no name", {MediaEntry(9)}, Set({"PAPER=CUSTOM"})},
            {"no media", {}, ""},
        },
        withMap);
    // Without a paper map, even a media entry writes no PAPER line.
    ExpectRows({{"no map", {MediaEntry(5)}, ""}});
}

TEST_F(HeaderTest, MediaTypesAreAssignedToTheVariablesOfTheList) {
    const auto withMaps = [](WriterJob& job) {
        // Key 907 picks a name from the type names, and key 931 picks a comma-separated list of
        // variables.
        job.Configure(NameMap(keys::kMediaTypeNames, {{1, "NORMAL"}, {4, "LOW"}}));
        job.Configure(NameMap(keys::kMediaTypeVariables,
                              {{5, "TRAY1TEMP,TRAY2TEMP,MPTRAYTEMP"}, {6, "ONE"}, {7, "A,,B"}}));
    };
    // Each variable of the list is assigned the type's name, from the last item to the first, and
    // an empty item gives a line with an empty variable name. With no selector, or no list for it,
    // TRAY1TEMP is used. A type without a name writes nothing, and so does a missing type.
    ExpectRows(
        {
            {"a list",
             {V(907, 1), V(931, 5)},
             Set({"MPTRAYTEMP=NORMAL", "TRAY2TEMP=NORMAL", "TRAY1TEMP=NORMAL"})},
            {"one item", {V(907, 4), V(931, 6)}, Set({"ONE=LOW"})},
            {"an empty item", {V(907, 4), V(931, 7)}, Set({"B=LOW", "=LOW", "A=LOW"})},
            {"no selector", {V(907, 1)}, Set({"TRAY1TEMP=NORMAL"})},
            {"no list for the selector", {V(907, 1), V(931, 8)}, Set({"TRAY1TEMP=NORMAL"})},
            {"no name for the type", {V(907, 2), V(931, 5)}, ""},
            {"no media type", {V(931, 5)}, ""},
        },
        withMaps);
    // Without the variables map, TRAY1TEMP is used just as it is for a missing selector.
    ExpectRows({{"no variable lists", {V(907, 1), V(931, 5)}, Set({"TRAY1TEMP=NORMAL"})}},
               [](WriterJob& job) {
                   job.Configure(NameMap(keys::kMediaTypeNames, {{1, "NORMAL"}}));
               });
}

TEST_F(HeaderTest, StoredJobs) {
    // The USERNAME and JOBNAME lines follow the HOLD lines, and only when a mode other than off is
    // chosen.
    const std::string names = "@ZKM SET USERNAME=\"ann\"\r\n@ZKM SET JOBNAME=\"JOB1\"\r\n";
    const std::vector<Make> who = {T(440, "ann"), T(282, "JOB1")};
    // Copies the shared makers, so each row adds its own fresh user and job name attributes.
    const auto with = [&who](std::initializer_list<Make> more) {
        std::vector<Make> settings = who;
        settings.insert(settings.end(), more);
        return settings;
    };
    // Modes 0 and 5 write HOLD=OFF and -1 writes nothing. Mode 3 is private only when key 290 is
    // 1, and then the PIN of key 284 follows. Mode 4 is always private, and a missing or non-plain
    // PIN becomes an empty HOLDKEY. A missing, empty or non-plain user name becomes "?", and a
    // non-plain job name becomes empty.
    ExpectRows({
        {"mode 0", with({V(287, 0)}), Set({"HOLD=OFF"})},
        {"mode 5", with({V(287, 5)}), Set({"HOLD=OFF"})},
        {"mode -1", with({V(287, -1)}), ""},
        {"mode 1", with({V(287, 1)}), Set({"HOLD=ON", "HOLDTYPE=PUBLIC"}) + names},
        {"mode 2", with({V(287, 2)}), Set({"HOLD=PROOF"}) + names},
        {"mode 3", with({V(287, 3)}), Set({"HOLD=STORE"}) + names},
        {"mode 3, public", with({V(287, 3), V(290, 0), T(284, "1234")}),
         Set({"HOLD=STORE"}) + names},
        {"mode 3, private", with({V(287, 3), V(290, 1), T(284, "1234")}),
         Set({"HOLD=STORE", "HOLDTYPE=PRIVATE"}) + "@ZKM SET HOLDKEY=\"1234\"\r\n" + names},
        {"mode 4", with({V(287, 4), T(284, "0042")}),
         Set({"HOLD=ON", "HOLDTYPE=PRIVATE"}) + "@ZKM SET HOLDKEY=\"0042\"\r\n" + names},
        {"mode 4 without a PIN", with({V(287, 4)}),
         Set({"HOLD=ON", "HOLDTYPE=PRIVATE"}) + "@ZKM SET HOLDKEY=\"\"\r\n" + names},
        {"a PIN that is not plain", with({V(287, 4), T(284, "12\"4")}),
         Set({"HOLD=ON", "HOLDTYPE=PRIVATE"}) + "@ZKM SET HOLDKEY=\"\"\r\n" + names},
        {"no user name",
         {V(287, 1)},
         Set({"HOLD=ON", "HOLDTYPE=PUBLIC"}) +
             "@ZKM SET USERNAME=\"?\"\r\n@ZKM SET JOBNAME=\"\"\r\n"},
        {"an empty user name",
         {V(287, 2), T(440, "")},
         Set({"HOLD=PROOF"}) + "@ZKM SET USERNAME=\"?\"\r\n@ZKM SET JOBNAME=\"\"\r\n"},
        {"a user name that is not plain",
         {V(287, 2), T(440, "a\rb")},
         Set({"HOLD=PROOF"}) + "@ZKM SET USERNAME=\"?\"\r\n@ZKM SET JOBNAME=\"\"\r\n"},
        {"a job name that is not plain",
         {V(287, 2), T(440, "ann"), T(282, "X\"\r\n@ZKM SET HOLD=OFF")},
         Set({"HOLD=PROOF"}) + "@ZKM SET USERNAME=\"ann\"\r\n@ZKM SET JOBNAME=\"\"\r\n"},
    });
}

TEST_F(HeaderTest, ResolutionAndBitsPerPixel) {
    // What stands between the comment and the language line.
    const auto header = [](std::vector<Make> settings,
                           const std::function<void(WriterJob&)>& arrange = {}) {
        WriterJob job;
        if (arrange)
            arrange(job);
        for (const Make& make : settings)
            job.Section()->AddChild(make());
        std::string text = job.Header();
        text.erase(0, (kOpening + kNoContext).size());
        return text.substr(0, text.size() - kLanguage.size());
    };
    // Missing dots give 600, and dots of -1 come out as 65535. Whether BITSPERPIXEL appears
    // depends on key 955 together with the bits: bits 1 with 955 set to 1 writes it, no group with
    // 955 set to 2 writes it as 1, and the other rows write none.
    EXPECT_EQ(header({Resolution(300, std::nullopt)}), Set({"RESOLUTION=300"}));
    EXPECT_EQ(header({Resolution(std::nullopt, 2)}), Set({"RESOLUTION=600"}));
    EXPECT_EQ(header({Resolution(-1, 1)}), Set({"RESOLUTION=65535"}));
    EXPECT_EQ(header({Resolution(300, 1), V(955, 1)}), Set({"RESOLUTION=300", "BITSPERPIXEL=1"}));
    EXPECT_EQ(header({Resolution(300, 1), V(955, 2)}), Set({"RESOLUTION=300"}));
    EXPECT_EQ(header({V(955, 2)}), Set({"RESOLUTION=600", "BITSPERPIXEL=1"}));
    EXPECT_EQ(header({V(955, 1)}), Set({"RESOLUTION=600"}));
    EXPECT_EQ(header({Resolution(600, 2), V(955, 3)}), Set({"RESOLUTION=600"}));
    EXPECT_EQ(header({Resolution(1200, 1), V(955, 3)}), Set({"RESOLUTION=1200"}));

    // A configured mode of two bits per pixel writes the line whatever the mask.
    const auto twoBitModes = [](WriterJob& job) {
        auto* modes = new GAttributeComposite(keys::kResolutions);
        for (SHORT bits : {SHORT(1), SHORT(2)}) {
            auto* mode = new GAttributeComposite(0);
            mode->AddChild(new GValueAttribute(600, 323));
            mode->AddChild(new GValueAttribute(bits, 325));
            modes->AddChild(mode);
        }
        job.Configure(modes);
    };
    // With a two-bit mode configured, the line is written where it was left out before: 300 with 1
    // bit and key 955 set to 2 now writes BITSPERPIXEL=1, and a two-bit resolution writes its 2.
    EXPECT_EQ(header({Resolution(300, 1), V(955, 2)}, twoBitModes),
              Set({"RESOLUTION=300", "BITSPERPIXEL=1"}));
    EXPECT_EQ(header({Resolution(600, 2)}, twoBitModes), Set({"RESOLUTION=600", "BITSPERPIXEL=2"}));
}

// --- The end of the header ------------------------------------------------------------------

TEST_F(HeaderTest, ExtraLinesStandBeforeTheLanguage) {
    // Each extra line gets CR LF, the empty one too, and all stand between the last setting and
    // the language line.
    WriterJob job;
    job.SetExtraLines({"@ZKM SET A=1", "", "raw"});
    EXPECT_EQ(job.Header(),
              kOpening + kNoContext + kResolution + "@ZKM SET A=1\r\n\r\nraw\r\n" + kLanguage);
}

TEST_F(HeaderTest, WithoutALanguageThereIsNoLanguageLine) {
    // With the language removed from the working state, the header ends after the settings and has
    // no language line.
    WriterJob job;
    delete job.writer.GetWorkingState()->RemoveChildByKey(keys::kLanguage);
    EXPECT_EQ(job.Header(), kOpening + kNoContext + kResolution);
}

TEST_F(HeaderTest, EveryRuleInItsPlace) {
    // Every rule at once, so the expected text fixes their relative order. Key 956 here supplies
    // the context text of the system comment, and the free text still runs into the RET line that
    // follows it.
    system.clockAnswers = true;
    system.version = {10, 0x50000, 2195};
    WriterJob job;
    job.Configure(NameMap(keys::kPaperMap, {{2, "A4"}}));
    job.Configure(NameMap(keys::kMediaTypeNames, {{1, "NORMAL"}}));
    job.SetText(956, "Office");
    job.SetText(975, "ann");
    job.SetText(1000, "dept");
    job.SetText(999, "proj");
    job.SetText(800, "Hello");
    job.Set(247, 2);
    job.SetText(240, "FREE");
    job.Set(250, 4);
    job.Set(253, 1);
    job.Set(245, 0);
    job.SetText(596, "@T=#H#MN");
    job.Set(703, 1);
    job.Set(252, 0);
    job.Set(248, 1);
    job.Set(278, 1);
    job.Set(289, 3);
    job.Set(612, 1);
    job.Set(251, 2);
    job.Section()->AddChild(MediaEntry(2)());
    job.Set(907, 1);
    job.Set(287, 2);
    job.SetText(440, "ann");
    job.SetText(282, "JOB1");
    // The maker is called directly, since this test adds to the section without ExpectRows.
    job.Section()->AddChild(Resolution(300, 1)());
    job.Set(955, 1);
    job.Set(442, 1);
    job.SetExtraLines({"EXTRA"});
    EXPECT_EQ(
        job.Header(),
        kOpening +
            "@ZKM COMMENT \"Office (Win2k)\"\r\n"
            "@ZKM COMMENT \"Username: ann\"\r\n"
            "@ZKM SET JOBATTR=\"JobAcct1=ann\"\r\n"
            "@ZKM SET JOBATTR=\"JobAcct2=dept\"\r\n"
            "@ZKM SET JOBATTR=\"JobAcct3=proj\"\r\n"
            "@ZKM SET JOBATTR=\"JobAcct4=20040307090502\"\r\n"
            "@ZKM RDYMSG DISPLAY = \"Hello\"\r\n" +
            Set({"QTY=2"}) + "FREE" +
            Set({"RET=ON", "DUPLEX=ON", "BINDING=SHORTEDGE", "PRINTONBACKSIDE=OFF", "T=0905",
                 "CLEANING=ON", "SKIMTONE=OFF", "OUTBIN=UPPER", "FINISH=STAPLE", "STAPLEOPTION=TWO",
                 "FINISH=ON", "FINISHERTYPE=THERMALBINDER", "FINISHEROPTION=REGULARBIND",
                 "PAGEPROTECT=OFF", "PAPER=A4", "TRAY1TEMP=NORMAL", "HOLD=PROOF"}) +
            "@ZKM SET USERNAME=\"ann\"\r\n@ZKM SET JOBNAME=\"JOB1\"\r\n" +
            Set({"RESOLUTION=300", "BITSPERPIXEL=1", "EDGETOEDGE=YES"}) + "EXTRA\r\n" + kLanguage);
}

} // namespace
