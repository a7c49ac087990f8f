/*
 * Tests for the GVql5e printer driver, run through the Job helper. The helper sends job and page
 * commands and records each channel write as a block; VqlReader then parses the bytes into escape,
 * vector and plain-byte texts. The driver buffers output in a record and writes it to the channel
 * only on a flush. Extension strings and direct sends bypass the record and become blocks of their
 * own. Most tests call Start, then StartPage, then FlushRecord before reading Bytes, because
 * nothing buffered is visible until a flush.
 */
#include "output/vql/GVql5e.h"

#include "graphics/GControlCommands.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "tests/output/vql/Vql5eTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vqltest;

// Each case gives the capability bits the job is built with, the document's x and y resolution,
// and the texts expected after the flush. ESC*l1R appears only when bit 1 is among the bits.
TEST(GVql5e, JobStartForEachResolutionAndCapability) {
    const struct {
        std::vector<DWORD> bits;
        SHORT x, y;
        Texts expected;
    } cases[] = {
        {{1, 2}, 0, 0, {"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R"}},
        {{2}, 0, 0, {"ESCE", "ESC&u600D", "ESC*t600R"}},
        // Both resolutions or neither; the escapes carry the y resolution.
        {{1}, 300, 1200, {"ESCE", "ESC*l1R", "ESC&u1200D", "ESC*t1200R"}},
        {{1}, 1200, 0, {"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R"}},
        // Settings from a record are not trusted: no resolution of 0 or below.
        {{1}, 300, -5, {"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R"}},
    };
    for (const auto& c : cases) {
        Job job(c.bits);
        ASSERT_EQ(job.Start(DocumentSettings({}, c.x, c.y)), 0);
        EXPECT_EQ(job.Flushed(), c.expected) << c.x << "x" << c.y;
        // Mirrors the rule in the cases. A positive y with a nonzero x is taken; otherwise the
        // driver keeps 600. So 300x1200 gives 1200, while 1200x0 and 300x-5 both give 600.
        EXPECT_EQ(job.driver.GetYResolution(), c.y > 0 && c.x ? WORD(c.y) : WORD(600));
        EXPECT_EQ(job.driver.GetPageCounter(), 0);
        // A job start counts no page and leaves the driver between pages, ready for StartPage.
        EXPECT_EQ(job.driver.GetPosition(), GFilter::kBetweenPages);
    }
    // Without a capability vector the bit-1 and bit-2 flags are set.
    Driver plain;
    EXPECT_TRUE(plain.HasCapability(1));
    EXPECT_TRUE(plain.HasCapability(2));
    EXPECT_FALSE(plain.HasCapability(0));
    EXPECT_FALSE(plain.HasCapability(11));
}

TEST(GVql5e, JobStartSettings) {
    Job job;
    // The configuration attribute built from 12 and 932 is what supplies the memory mode of 12
    // checked below, because this job carries no setting 932.
    job.driver.GetConfiguration()->AddChild(new GValueAttribute(12, 932));
    // Seven numeric settings plus two extension strings. Some settings become escapes in the
    // record; the others show only in the driver's getters.
    ASSERT_EQ(job.Start(WithStrings(
                  DocumentSettings(
                      {{901, 3}, {900, 1}, {253, 2}, {442, 1}, {277, 1}, {325, 2}, {297, 5}}),
                  {"@ONE\r\n", "@TWO\r\n"})),
              0);
    // The extension strings go straight to the channel, each a block of its own, after what
    // the record held.
    ASSERT_EQ(job.channel->blocks.size(), 3u);
    // Block 0 is the record flushed by Start; the two strings follow in their given order.
    EXPECT_EQ(job.channel->blocks[1], "@ONE\r\n");
    EXPECT_EQ(job.channel->blocks[2], "@TWO\r\n");
    // Only ESC*o3M and ESC&b1F are added by the settings, after the four job-start escapes every
    // job writes.
    EXPECT_EQ(VqlReader::Read(job.channel->blocks[0]).Texts(),
              (Texts{"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R", "ESC*o3M", "ESC&b1F"}));
    EXPECT_EQ(job.driver.GetDuplex(), 2);
    EXPECT_TRUE(job.driver.IsEdgeToEdge());
    EXPECT_TRUE(job.driver.GetRasterFlag());
    EXPECT_TRUE(job.driver.GetRasterDepthFlag());
    EXPECT_EQ(job.driver.GetRasterWord(), 5);
    // The budget's mode comes from the configuration when the job does not carry it ...
    EXPECT_EQ(job.driver.GetMemoryMode(), 12);
    // ... and from the job when it does.
    Job second;
    second.driver.GetConfiguration()->AddChild(new GValueAttribute(12, 932));
    second.Start(DocumentSettings({{932, 40}}));
    EXPECT_EQ(second.driver.GetMemoryMode(), 40);
    // Without the first job's settings, duplex stays at 0.
    EXPECT_EQ(second.driver.GetDuplex(), 0);
}

TEST(GVql5e, PagesAndTheJobsEnd) {
    Job job;
    // One four-byte extension string, which End writes a second time.
    job.Start(WithStrings(DocumentSettings({}), {"@X\r\n"}));
    ASSERT_EQ(job.StartPage(), 0);
    // StartPage moves both the channel and the driver into the page.
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kInPage);
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kInsidePage);
    ASSERT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kBetweenPages);
    ASSERT_EQ(job.StartPage(), 0);
    // A page end leaves no scope open and clears the job word.
    job.driver.EnterNesting();
    job.driver.SetJobValue(5);
    // Page setting 257 with value 3 becomes ESC&l3X in the flushed page end.
    ASSERT_EQ(job.EndPage(PageSettings({{257, 3}})), 0);
    EXPECT_FALSE(job.driver.IsNested());
    EXPECT_EQ(job.driver.GetJobValue(), 0);
    // A simplex page begins a sheet: the sides counted are 1 and 3.
    EXPECT_EQ(job.driver.GetPageCounter(), 3);
    const size_t before = job.channel->blocks.size();
    // End adds exactly one block, the extension string again, and flushes nothing else.
    ASSERT_EQ(job.End(), 0);
    EXPECT_EQ(job.channel->blocks.size(), before + 1) << "the strings again, nothing else";
    EXPECT_EQ(job.channel->blocks.back(), "@X\r\n");
    // Each page end flushes: copies from the page, 1 when absent. Each page start sets the
    // page up (without media: orientation, sides, frame and cursor).
    const Texts setUp = {"ESC&l0O", "ESC&a0P",   "ESC&l0E",   "ESC*p1x14Y",
                         "ESC*pR",  "ESC*c0x0Y", "ESC*p0x0Y", "ESC*c0T"};
    // Read parses every byte written across all blocks, and runs of plain bytes show as bytes[n].
    // Here they are the four-byte string after the job start, one byte after the first page's
    // copies, and that byte plus the string at the end.
    Texts expected = {"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R", "bytes[4]"};
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    expected.insert(expected.end(), {"ESC&l1X", "bytes[1]"});
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    expected.insert(expected.end(), {"ESC&l3X", "bytes[5]"});
    EXPECT_EQ(job.Read(), expected);
    // The last ten bytes are the five-byte ESC&l3X, the single page-end byte and the four-byte
    // string.
    EXPECT_EQ(job.Bytes().substr(job.Bytes().size() - 10), "\x1B&l3X\x0C@X\r\n");
}

TEST(GVql5e, EndOfDataAndPassThrough) {
    Job job;
    job.Start();
    job.StartPage();
    // The end-of-data command flushes the open page and brings the channel back to plain open
    // state in a single block.
    ASSERT_EQ(job.Send(new GPassBreak), 0);
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kOpen);
    ASSERT_EQ(job.channel->blocks.size(), 1u);
    const std::string& flushed = job.channel->blocks.back();
    // 205 is the five bytes of ESC*c0T followed by 200 zero bytes.
    EXPECT_EQ(flushed.substr(flushed.size() - 205), "\x1B*c0T" + std::string(200, '\0'));

    const char data[] = "\x1B*v1N";
    // Class id 767 is not the driver's, so the data is dropped and no block is added.
    EXPECT_EQ(job.Send(new GPassThroughCommand(data, 5, 767, 0)), 0);
    EXPECT_EQ(job.channel->blocks.size(), 1u) << "not for this driver";
    // "ab" sits in the record, so it must be flushed ahead of the pass-through data to keep the
    // order.
    job.driver.Send("ab");
    // With the driver's own class id, the five bytes go as a block of their own right after the
    // flushed "ab".
    EXPECT_EQ(job.Send(new GPassThroughCommand(data, 5, GVql5e::kClassId, 0)), 0);
    ASSERT_GE(job.channel->blocks.size(), 2u);
    EXPECT_EQ(job.channel->blocks[job.channel->blocks.size() - 2], "ab");
    EXPECT_EQ(job.channel->blocks.back(), "\x1B*v1N");
}

TEST(GVql5e, EndOfDataWithAnErrorPendingLeavesThePageOpen) {
    Job job;
    job.Start();
    job.StartPage();
    // The next channel write fails with code 7. Send returns that code, and the page is not closed
    // on the channel.
    job.channel->failWrite = job.channel->writes + 1;
    job.channel->failCode = 7;
    EXPECT_EQ(job.Send(new GPassBreak), 7);
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kInPage);
}

TEST(GVql5e, TheFirstFailedWriteIsAnsweredOnceAndEndsTheOutput) {
    Job job;
    job.Start();
    // Start has only buffered, so the first real write is EndPage's flush, and it fails with 9.
    job.channel->failWrite = 1;
    job.channel->failCode = 9;
    job.StartPage();
    EXPECT_EQ(job.EndPage(), 9);
    // The failure turns output off for the rest of this job.
    EXPECT_FALSE(job.driver.IsOutputOn());
    const int writes = job.channel->writes;
    // Further pages and pass-throughs return 0 and leave the write count unchanged.
    job.StartPage();
    EXPECT_EQ(job.EndPage(), 0) << "answered once";
    EXPECT_EQ(job.Send(new GPassThroughCommand("x", 1, GVql5e::kClassId, 0)), 0);
    EXPECT_EQ(job.channel->writes, writes) << "nothing more is written";
    // End also returns 0, since the error was already answered.
    EXPECT_EQ(job.End(), 0);
}

TEST(GVql5e, TheNextJobWritesAgainAfterAFailedOne) {
    Job job;
    job.Start();
    job.channel->failWrite = job.channel->writes + 1;
    job.channel->failCode = 9;
    job.StartPage();
    EXPECT_EQ(job.EndPage(), 9);
    job.End();
    ASSERT_FALSE(job.driver.IsOutputOn());

    // A fresh channel for a second job on the same driver object.
    RecordingChannel next;
    next.Open(KvWString("Second"));
    auto* start = new GDocumentStart(KvWString("Second"), KvWString("LPT1:"), nullptr, nullptr, 0);
    start->SetOutputChannel(&next);
    // A new document start turns output back on despite the earlier failure.
    ASSERT_EQ(job.Send(start), 0);
    // Without this flush the job-start escapes would stay in the record and next.bytes would be
    // empty.
    job.driver.FlushRecord();
    EXPECT_TRUE(job.driver.IsOutputOn());
    EXPECT_EQ(VqlReader::Read(next.bytes).Texts(),
              (Texts{"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R"}));
}

TEST(GVql5e, AnAbortWritesOnlyWhatWasBuffered) {
    Job job;
    job.Start();
    job.StartPage();
    // "abc" stays in the record; even the job start has not reached the channel yet.
    job.driver.Send("abc");
    ASSERT_TRUE(job.channel->blocks.empty());
    // The abort flushes the record once: job start, page set-up and "abc", with no page end. It
    // then leaves the document.
    job.Send(new GJobAbort);
    ASSERT_EQ(job.channel->blocks.size(), 1u);
    EXPECT_EQ(VqlReader::Read(job.channel->blocks.back()).Texts(),
              (Texts{"ESCE", "ESC*l1R", "ESC&u600D", "ESC*t600R", "ESC&l0O", "ESC&a0P", "ESC&l0E",
                     "ESC*p1x14Y", "ESC*pR", "ESC*c0x0Y", "ESC*p0x0Y", "ESC*c0T", "abc"}));
    EXPECT_FALSE(job.driver.IsDocumentStarted());
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kOutsideDocument);
}

TEST(GVql5e, ProgressAfterFlushes) {
    Job job;
    job.Start();
    job.StartPage();
    ASSERT_EQ(job.channel->progressCalls, 0);
    // Asks after each flush of something; what goes straight to the channel asks nothing.
    auto flush = [&job](const char* text) {
        job.driver.Send(text);
        job.driver.FlushRecord();
        return job.channel->progressCalls;
    };
    // Writes count bytes straight to the channel; this raises its count but never asks for
    // progress.
    auto direct = [&job](DWORD count) {
        const std::string bytes(count, 'x');
        job.driver.SendDirect(bytes.data(), count);
    };
    // The first flush asks at once.
    EXPECT_EQ(flush("a"), 1) << "every flush below 100,000";
    // The job start, the page set-up and the byte.
    EXPECT_EQ(job.channel->GetCount(), 68u);
    // Brings the count to 250,000, so flushing "b" reaches 250,001, which is 249,933 past the last
    // ask at 68.
    direct(250000 - 68);
    EXPECT_EQ(flush("b"), 2) << "250,001 is more than 100,000 past 68";
    // 250,002 is only 1 past the ask at 250,001.
    EXPECT_EQ(flush("c"), 2);
    direct(99999);
    EXPECT_EQ(flush("d"), 3) << "350,002: 100,001 further";
    // 350,002 plus 99,998 gives 450,000. The flushes of "e" and "f" reach 450,001 and 450,002,
    // which are 99,999 and 100,000 past; "g" at 450,003 is 100,001 past and asks.
    direct(99998);
    EXPECT_EQ(flush("e"), 3);
    EXPECT_EQ(flush("f"), 3) << "exactly 100,000 further is not more";
    EXPECT_EQ(flush("g"), 4);
    job.driver.FlushRecord();
    EXPECT_EQ(job.channel->progressCalls, 4) << "an empty flush does nothing";
}

TEST(GVql5e, TheCursorGoesOutWhenItChanges) {
    Job job;
    job.Start();
    job.driver.FlushRecord();
    const size_t start = job.Bytes().size();
    // The first move sends both axes. Later moves send only the axis that changed, and a repeat of
    // the same point sends nothing.
    job.driver.MoveTo(10, 20, false, false);
    job.driver.MoveTo(30, 20, false, false);
    job.driver.MoveTo(30, 40, false, false);
    job.driver.MoveTo(30, 40, false, false);
    // With the last argument true, the unchanged position goes out anyway, here as the y part
    // alone.
    job.driver.MoveTo(30, 40, false, true);
    job.driver.FlushRecord();
    EXPECT_EQ(job.Bytes().substr(start), "\x1B*p10x20Y\x1B*p30X\x1B*p40Y\x1B*p40Y");

    // After DVL/2 both go out, even unchanged.
    job.driver.EnterVector(0);
    job.driver.MoveTo(30, 40, false, false);
    job.driver.FlushRecord();
    const Texts read = job.Read();
    EXPECT_EQ(read.back(), "ESC*p30x40Y");

    // The twin writes the same into a buffer, within its capacity.
    uint8_t buffer[16];
    // length is the write offset into buffer. The seven-byte "\x1B*p5x6Y" at offset 2 needs a
    // capacity of 9; with 8 the call fails and leaves length as it was.
    uint32_t length = 2;
    EXPECT_FALSE(job.driver.FormatMoveTo(buffer, 8, length, 5, 6, false, false));
    EXPECT_EQ(length, 2u);
    EXPECT_TRUE(job.driver.FormatMoveTo(buffer, 9, length, 5, 6, false, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2, length - 2), "\x1B*p5x6Y");
    // The successful format moved the cursor to 5,6, so 7,6 writes only the x part.
    length = 0;
    EXPECT_TRUE(job.driver.FormatMoveTo(buffer, 16, length, 7, 6, false, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "\x1B*p7X");
}

TEST(GVql5e, OrientationAndPrintModelOnlyOnChange) {
    Job job;
    job.Start();
    job.driver.FlushRecord();
    const size_t start = job.Bytes().size();
    // The repeated orientation 1 goes out once; 0 then goes out because it differs.
    job.driver.SetOrientation(1);
    job.driver.SetOrientation(1);
    job.driver.SetOrientation(0);
    // The default first mode word never switches the print model.
    job.driver.SetPrintModel(3);
    job.driver.FlushRecord();
    EXPECT_EQ(job.Bytes().substr(start), "\x1B&l1O\x1B&l0O");

    // With first mode words 0 and 1 a changed model goes out (3 once, then 4). With 5, model 5
    // writes nothing.
    job.driver.SetModeWords(0, 2);
    job.driver.SetPrintModel(3);
    job.driver.SetPrintModel(3);
    job.driver.SetModeWords(1, 2);
    job.driver.SetPrintModel(4);
    job.driver.SetModeWords(5, 2);
    job.driver.SetPrintModel(5);
    job.driver.FlushRecord();
    EXPECT_EQ(job.Bytes().substr(start), "\x1B&l1O\x1B&l0O\x1B&p3S\x1B&p4S");
}

// The print model goes out at the printer's own level: switched while DVL/2 is entered, the
// driver leaves it and enters it again, without a second set-up. The first entry of a page
// asks for the vector model.
TEST(GVql5e, ThePrintModelIsSwitchedOutsideDvl2) {
    // First mode word 0 lets the print model go out; the default blocks it.
    for (const LONG firstMode : {LONG(0), GVql5e::kDefaultMode}) {
        SCOPED_TRACE(firstMode);
        Job job;
        job.driver.SetModeWords(firstMode, 2);
        job.Start();
        job.StartPage();
        job.driver.FlushRecord();
        const size_t start = job.Bytes().size();
        job.driver.EnterVector(0);
        job.driver.SetPrintModel(3);
        // With mode 0 the escapes are ESC&p2S asked for by the first entry, the entry and leave,
        // then ESC&p3S outside DVL/2, then a second entry and leave. With the default only one
        // entry and leave remain.
        job.driver.LeaveVector(0, false);
        job.driver.FlushRecord();
        const VqlJob read = VqlReader::Read(job.Bytes().substr(start));
        ASSERT_TRUE(read.ok()) << read.error;
        Texts escapes = read.TextsOf(VqlItem::kEscape);
        if (firstMode == 0)
            EXPECT_EQ(escapes, (Texts{"ESC&p2S", "ESC%B", "ESC%0A", "ESC&p3S", "ESC%B", "ESC%0A"}));
        else
            EXPECT_EQ(escapes, (Texts{"ESC%B", "ESC%0A"}));
        EXPECT_EQ(read.TextsOf(VqlItem::kVector).size(), 10u) << "one set-up";
    }
}

TEST(GVql5e, TheJobStartChoosesTheDitherMatrix) {
    const struct {
        const char* rule;
        Values settings;
        SHORT resolution;
        BYTE width; // 1: the neutral matrix
    } cases[] = {
        {"absent settings match any selector", {}, 0, 8},
        {"by settings 325 and 910", {{325, 2}, {910, 22}}, 0, 3},
        {"setting 911 as a whole", {{325, 2}, {910, 22}, {911, 0x107}}, 0, 4},
        {"setting 911 matching", {{325, 0x102}, {910, 22}, {911, 7}}, 0, 3},
        {"by both resolutions", {}, 1200, 6},
        {"no matrix fits", {{325, 3}}, 0, 1},
        {"a matrix without cells is passed by", {}, 300, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Job job;
        // Each entry gives a width, x and y resolutions and three selector values. The last entry,
        // at 300, is marked as having no cells.
        AddDitherMatrices(job.driver.GetConfiguration(), {{8, 600, 600, 1, 0, 0},
                                                          {3, 600, 600, 2, 22, 7},
                                                          {4, 600, 600, 2, 22, 0},
                                                          {6, 1200, 1200, 0, 0, 0},
                                                          {5, 300, 300, 0, 0, 0, false}});
        // A resolution of 0 leaves the job at the 600 default, so the 300 matrix is chosen only in
        // the case that asks for 300.
        ASSERT_EQ(job.Start(DocumentSettings(c.settings, c.resolution, c.resolution)), 0);
        GDitherMatrix* matrix = job.driver.GetDitherMatrix();
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->GetWidth(), c.width);
        if (c.width == 1) {
            EXPECT_EQ(matrix->GetHeight(), 1);
            // The neutral matrix is one cell holding 128.
            EXPECT_EQ(matrix->GetCell(0, 0), 128) << "a plain threshold";
        }
    }
    // A driver without a list, or before its first job, has the neutral matrix.
    Driver plain;
    EXPECT_EQ(plain.GetDitherMatrix()->GetWidth(), 1);
}

TEST(GVql5e, EnteringDvl2SetsItUpOncePerPage) {
    const struct {
        std::vector<DWORD> bits;
        BYTE ditherWidth; // 0: the configuration has no matrices
        SHORT originX;
        // The six set-up texts expected after SC, RO and IR.
        const char* setUp[6];
    } cases[] = {
        {{1, 2}, 8, 100, {"WU", "AC8,4", "SP1", "PP1", "PW0", "TD1"}},
        {{2}, 8, 103, {"WU", "AC5,4", "SP1", "PW0", "TD1", "IW"}},
        // Without a dither matrix the neutral one of width 1.
        {{1, 2}, 0, 103, {"WU", "AC1,4", "SP1", "PP1", "PW0", "TD1"}},
    };
    for (const auto& c : cases) {
        Job job(c.bits);
        // A width of 0 means the configuration gets no matrices at all.
        if (c.ditherWidth)
            AddDitherMatrices(job.driver.GetConfiguration(), {{c.ditherWidth, 600, 600, 0, 0, 0}});
        job.Start();
        job.StartPage(PageSettings({}, MediaWithOrigin(c.originX)));
        // Two entries on the same page: the set-up goes out once, but each entry writes ESC%B.
        job.driver.EnterVector(0);
        job.driver.LeaveVector(0, false);
        job.driver.EnterVector(0);
        job.driver.LeaveVector(0, false);
        // The comma expression flushes before taking the bytes.
        const Texts vector =
            VqlReader::Read(job.channel ? (job.driver.FlushRecord(), job.Bytes()) : std::string())
                .TextsOf(VqlItem::kVector);
        ASSERT_GE(vector.size(), 9u);
        EXPECT_EQ(vector[0], "SC0,1.6934,0,-1.6934,2");
        EXPECT_EQ(vector[1], "RO0");
        EXPECT_EQ(vector[2], "IR0,100,0,100");
        // The AC width follows the chosen matrix (8, or 1 for the neutral one). Origin 103 gives
        // AC5 and ends with IW, while bit 1 adds PP1.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(vector[3 + i], c.setUp[i]) << c.originX;
        const Texts escapes = VqlReader::Read(job.Bytes()).TextsOf(VqlItem::kEscape);
        int entries = 0;
        for (const std::string& text : escapes)
            entries += text == "ESC%B";
        EXPECT_EQ(entries, 2);
    }
    // The transform's own scaling replaces the default; a new page sets DVL/2 up again.
    Job job;
    // At 300 dpi the default scaling is SC0,3.3867,0,-3.3867,2, against 1.6934 at 600.
    job.Start(DocumentSettings({}, 300, 300));
    job.StartPage();
    job.driver.SetOwnScaling(true);
    job.driver.EnterVector(0);
    job.driver.LeaveVector(0, false);
    job.EndPage();
    job.driver.SetOwnScaling(false);
    job.StartPage();
    job.driver.EnterVector(0);
    job.driver.LeaveVector(0, false);
    job.driver.FlushRecord();
    const VqlJob read = VqlReader::Read(job.Bytes());
    ASSERT_TRUE(read.ok()) << read.error;
    const Texts vector = read.TextsOf(VqlItem::kVector);
    // On the first page the transform's own scaling suppresses SC, so RO0 comes first; only the
    // second page's set-up carries SC.
    EXPECT_EQ(vector[0], "RO0");
    int scalings = 0;
    for (const std::string& text : vector)
        scalings += text == "SC0,3.3867,0,-3.3867,2";
    EXPECT_EQ(scalings, 1);
}

TEST(GVql5e, PendingStateGoesOutWhenItsLevelIsEntered) {
    Job job({1, 2});
    job.Start();
    job.StartPage(PageSettings({}, MediaWithOrigin(100)));
    // Raster operation, transparency and clip window are set before entering, so they are still
    // pending.
    job.driver.SetRasterOperationCode(252);
    job.driver.SetTransparency(false, false);
    job.driver.SetClipWindow(GVql5e::kWindow, {10, 20, 300, 400});
    job.driver.FlushRecord();
    const size_t start = job.Bytes().size();
    // Two nested entries and two leaves; the pending items go out at the level that takes them.
    job.driver.EnterVector(0x2 | 0x4 | 0x8);
    job.driver.EnterVector(0xF);
    job.driver.LeaveVector(0x7, false);
    job.driver.LeaveVector(0x7, false);
    job.driver.FlushRecord();
    const VqlJob read = VqlReader::Read(job.Bytes().substr(start));
    ASSERT_TRUE(read.ok()) << read.error;
    const Texts texts = read.Texts();
    const Texts tail(texts.end() - 7, texts.end());
    // Inside DVL/2 come MC, TR and the window. After leaving, the raster operation and both
    // transparencies follow at the printer level.
    EXPECT_EQ(tail, (Texts{"MC1,252", "TR0", "IW9,19,300,400", "ESC%0A", "ESC*l252O", "ESC*v1N",
                           "ESC*v1O"}));

    // Without capability bit 2 the raster operation stays back; "IW" alone for no window.
    Job other({1});
    other.Start();
    other.StartPage();
    other.driver.SetRasterOperationCode(252);
    // kNoClip carries no rectangle, which the driver writes as a bare IW.
    other.driver.SetClipWindow(GVql5e::kNoClip, {});
    other.driver.EnterVector(0xC);
    other.driver.LeaveVector(0x4, false);
    other.driver.FlushRecord();
    const Texts otherTexts = other.Read();
    EXPECT_EQ(Texts(otherTexts.end() - 2, otherTexts.end()), (Texts{"IW", "ESC%0A"}));
}

// Edge to edge, a window reaching from the printable width to the printable area's right
// edge is sent to that edge, where the paper has room for it: a paper 4,960 dots wide with a
// printable width of 4,760 from 100.
TEST(GVql5e, EdgeToEdgeAWindowReachesThePrintableAreasRightEdge) {
    // Edge-to-edge flag, paper width, window right edge and the expected window. With flag 1 and a
    // 4,960-dot paper, any right edge from 4,760 to 4,860 becomes 4,860. Values outside that
    // range, a 4,959-dot paper, or flag 0 keep the right edge as given.
    const struct {
        SHORT edgeToEdge;
        SHORT paperWidth;
        SHORT right;
        const char* window;
    } cases[] = {
        {1, 4960, 4760, "IW9,19,4860,400"}, {1, 4960, 4860, "IW9,19,4860,400"},
        {1, 4960, 4800, "IW9,19,4860,400"}, {1, 4960, 4759, "IW9,19,4759,400"},
        {1, 4960, 4861, "IW9,19,4861,400"}, {1, 4959, 4800, "IW9,19,4800,400"},
        {0, 4960, 4800, "IW9,19,4800,400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        Job job;
        job.Start(DocumentSettings({{442, c.edgeToEdge}}));
        job.StartPage(PageSettings({}, new GMedia("A4", {c.paperWidth, 7016}, {4760, 6816},
                                                  {100, 100}, 0, 9, 600, 600, 259, 0, "", "")));
        job.driver.SetClipWindow(GVql5e::kWindow, {10, 20, c.right, 400});
        job.driver.EnterVector(0x8);
        job.driver.LeaveVector(0, false);
        job.driver.FlushRecord();
        const Texts read = job.Read();
        ASSERT_GE(read.size(), 2u);
        // The window is the second-to-last text, just before the leave escape ESC%0A.
        EXPECT_EQ(read.end()[-2], c.window);
    }
}

TEST(GVql5e, TransparencyIsSentWhereThePrinterDeviates) {
    Job job;
    job.Start();
    job.StartPage();
    job.driver.FlushRecord();
    const size_t start = job.Bytes().size();
    // The repeated source setting goes out once, and the pattern setting goes out before any
    // entry.
    job.driver.SetSourceTransparency(0);
    job.driver.SetSourceTransparency(0);
    job.driver.SetPatternTransparency(0);
    // Entering DVL/2 asks for a transparent source first: the printer is brought back.
    job.driver.EnterVector(0x1);
    // Inside DVL/2, pattern transparency 0 then 1 gives TR0 and TR1.
    job.driver.SetPatternTransparency(0);
    job.driver.SetPatternTransparency(1);
    job.driver.LeaveVector(0, false);
    job.driver.FlushRecord();
    const VqlJob read = VqlReader::Read(job.Bytes().substr(start));
    ASSERT_TRUE(read.ok()) << read.error;
    const Texts texts = read.Texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 5),
              (Texts{"ESC*v1N", "ESC*v1O", "ESC*v0N", "ESC%B", "SC0,1.6934,0,-1.6934,2"}));
    EXPECT_EQ(Texts(texts.end() - 3, texts.end()), (Texts{"TR0", "TR1", "ESC%0A"}));
    // The VQL level still deviates in its pattern transparency: its entry with the flag
    // sends the setting again.
    job.driver.LeaveVector(0x2, false);
    job.driver.FlushRecord();
    EXPECT_EQ(job.Read().back(), "ESC*v0O");
}

TEST(GVql5e, AFailedRecordDropsEverythingAndTheHandlersStillAnswer) {
    Job job;
    // With the record marked out of memory, every buffered byte is dropped and each handler still
    // returns 0.
    job.driver.GetRecord()->errorCode = kOutputRecordOutOfMemory;
    EXPECT_EQ(job.Start(WithStrings(DocumentSettings({}), {"@X\r\n"})), 0);
    EXPECT_EQ(job.StartPage(), 0);
    job.driver.EnterVector(0);
    job.driver.MoveTo(1, 2, true, true);
    EXPECT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.End(), 0);
    // What goes straight to the channel still does.
    EXPECT_EQ(job.channel->blocks, (Texts{"@X\r\n", "@X\r\n"}));
}

TEST(GVql5e, StoredFormCopyAndComparison) {
    Driver driver;
    // Mode words 0 and 7, so the second word shows in the stored form.
    driver.SetModeWords(0, 7);
    const std::string saved = fieldsOnFile(driver);
    // After the driver base: version 1, state word, pending error, output ok, resolutions,
    // the two mode words.
    ASSERT_GE(saved.size(), 24u);
    // Byte widths of the 24: version 4, state word 2, pending error 2, output ok 4, resolutions 2
    // and 2, mode words 4 and 4, all little-endian.
    EXPECT_EQ(saved.substr(saved.size() - 24), std::string("\1\0\0\0"
                                                           "\0\0"
                                                           "\0\0"
                                                           "\1\0\0\0"
                                                           "\0\0"
                                                           "\0\0"
                                                           "\0\0\0\0"
                                                           "\7\0\0\0",
                                                           24));
    expectCountsMatchSaves(driver);

    const std::unique_ptr<GVql5e> restored = roundTrip<GVql5e>(driver);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetFirstModeWord(), 0);
    EXPECT_EQ(restored->GetSecondModeWord(), 7);
    ASSERT_NE(restored->GetRecord(), nullptr);
    // The restored driver gets a new 8192-byte record with no error, not a copy of the saved one.
    EXPECT_EQ(restored->GetRecord()->size, 8192);
    EXPECT_EQ(restored->GetRecord()->errorCode, 0);

    // A later version stops after its version word.
    std::string graph = savedToFile(&driver);
    // Sets the version word to 2 and cuts off the 20 bytes after it. Restoring then stops there,
    // leaving the first mode word at its default.
    graph[graph.size() - 24] = 2;
    graph.resize(graph.size() - 20);
    std::unique_ptr<KvCollectable> later(restoredFromBytes(graph));
    auto* laterDriver = dynamic_cast<GVql5e*>(later.get());
    ASSERT_NE(laterDriver, nullptr);
    EXPECT_EQ(laterDriver->GetFirstModeWord(), GVql5e::kDefaultMode);

    // A duplicate and an assigned copy compare equal but each get a record of their own.
    std::unique_ptr<GVql5e> copy(driver.duplicate());
    EXPECT_TRUE(copy->IsSameContents(&driver));
    EXPECT_NE(copy->GetRecord(), driver.GetRecord());
    GVql5e assigned;
    assigned = driver;
    EXPECT_TRUE(assigned.IsSameContents(&driver));
    EXPECT_NE(assigned.GetRecord(), driver.GetRecord());

    // The mode words and the cursor take part in the comparison.
    GVql5e other(*copy);
    EXPECT_TRUE(other.IsSameContents(&driver));
    other.SetModeWords(0, 2);
    EXPECT_FALSE(other.IsSameContents(&driver));
    GVql5e moved(*copy);
    moved.MoveTo(5, 5, false, false);
    EXPECT_FALSE(moved.IsSameContents(&driver));
    EXPECT_TRUE(other.IsClassId(788));
    EXPECT_TRUE(other.IsClassId(765));
    std::unique_ptr<KvCollectable> made(KvCreateFromFactoryByName("GVql5e"));
    EXPECT_NE(dynamic_cast<GVql5e*>(made.get()), nullptr);
    // The literal is split so that E is not read as part of the hex escape \x1B; text holding ESC
    // E gives 1.
    EXPECT_EQ(other.HasCommandEscape("a\x1B"
                                     "E"),
              1);
    EXPECT_EQ(other.HasCommandEscape("plain"), 0);
}

} // namespace
