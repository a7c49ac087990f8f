// The PostScript driver's jobs as they reach a recording channel: the document structure
// line by line, the page-device requests, the coordinate set-up, raw mode and channel
// failures; and the same jobs run in Ghostscript.
#include "output/postscript/GPostScript.h"

#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/support/SheetPicture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Values = std::vector<std::pair<uint32_t, SHORT>>;

// Builds the job-level settings state from key/value pairs. The x and y pair goes in as a group of
// two attributes only when at least one of them is non-zero, so DocumentSettings({}, 0, 0) sends
// no such group at all. The tests pass a resolution in dots per inch here.
GState* DocumentSettings(const Values& values, SHORT x = 0, SHORT y = 0) {
    auto* state = new GState(246);
    if (x || y) {
        auto* group = new GAttributeComposite(249);
        group->AddChild(new GValueAttribute(x, 323));
        group->AddChild(new GValueAttribute(y, 324));
        state->AddChild(group);
    }
    for (const auto& [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    return state;
}

// Makes an A4 media scaled from its 600-dot size. At 600 it is 4960 by 7016 dots, with a printable
// area 200 dots smaller at offset 100,100. At 300 the integer arithmetic gives 2480 by 3508 dots
// and a printable area of 2280 by 3308. The media type defaults to an empty string.
GMedia* A4(const char* mediaType = "", SHORT resolution = 600) {
    const SHORT w = SHORT(4960 * resolution / 600);
    const SHORT h = SHORT(7016 * resolution / 600);
    return new GMedia("A4", {w, h}, {SHORT(w - 200), SHORT(h - 200)}, {100, 100}, 0, 9,
                      WORD(resolution), WORD(resolution), 259, 0, "", mediaType);
}

// Builds the page-level settings state. The media, if one is given, is added after the key/value
// attributes.
GState* PageSettings(const Values& values, GMedia* media = nullptr) {
    auto* state = new GState(256);
    for (const auto& [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    if (media)
        state->AddChild(media);
    return state;
}

// Splits at each CR LF pair. A lone CR or LF stays inside its line, two CR LF pairs in a row give
// an empty line, and a final CR LF adds no empty line after it, so "a\r\n\r\nb" yields "a", "",
// "b".
Lines Split(const std::string& bytes) {
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

// The lines from the first that equals `from` up to (not including) the first `to` after it.
Lines Between(const Lines& lines, const std::string& from, const std::string& to) {
    // If `from` is absent, the search starts at the end and the result is empty. If `to` is absent
    // after it, the result runs to the last line; the tests rely on this by passing a `to` that
    // never occurs.
    auto first = std::find(lines.begin(), lines.end(), from);
    auto last = std::find(first, lines.end(), to);
    return Lines(first, last);
}

// One driver job written into a recording channel. The helpers send each command and reduce the
// driver's answer to an error number. The tests call them in the driver's order: Start, then page
// starts and ends in pairs, then End.
struct PSJob {
    RecordingChannel channel;
    GPostScript driver{101};
    // The job builder (the per-printer object) that issues the document start, or none.
    GJobCommandBuilder* builder = nullptr;

    // The command is held in a counted pointer for the whole call. An answer that is a
    // GErrorCommand gives its error id; any other answer, including a null one, gives 0.
    WORD Send(GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    // The channel is opened only when it is closed, so a later job on the same object writes on
    // into the channel that is already open. The document start carries the channel and the
    // builder, and an empty settings state is used when none is given.
    WORD Start(GState* settings = nullptr, const char* title = "Report") {
        if (channel.GetState() == GOutputChannel::kClosed)
            channel.Open(KvWString("Report"));
        auto* start = new GDocumentStart(KvWString(KvCString(title)), KvWString("LPT1:"), builder,
                                         settings ? settings : DocumentSettings({}), 0);
        start->SetOutputChannel(&channel);
        return Send(start);
    }
    WORD StartPage(GState* settings = nullptr) {
        // A page start without settings uses a plain A4 page at 600 dots.
        return Send(new GPageStart(settings ? settings : PageSettings({}, A4()), 0));
    }
    WORD EndPage() { return Send(new GPageEnd(nullptr, 0)); }
    WORD End() {
        return Send(new GDocumentEnd(KvWString("Report"), KvWString("LPT1:"), nullptr, 0));
    }
    // Only target 768 reaches this driver's output in these tests; data sent to 769 is dropped.
    // The length is cast to WORD, which still holds the 60,000-byte chunks used further down.
    WORD PassThrough(const std::string& data, WORD target = 768) {
        return Send(new GPassThroughCommand(data.data(), WORD(data.size()), target, 0));
    }
    // A job of `pages` plain A4 pages.
    void Pages(int pages, GState* settings = nullptr) {
        // ASSERT_EQ in a void helper returns only from the helper. On a failure the job stops
        // where it is, and the calling test goes on with whatever was written.
        ASSERT_EQ(Start(settings), 0);
        for (int i = 0; i < pages; ++i) {
            ASSERT_EQ(StartPage(), 0);
            ASSERT_EQ(EndPage(), 0);
        }
        ASSERT_EQ(End(), 0);
    }
    // Splits everything written so far, including the bytes of any earlier job on the same
    // channel.
    Lines Out() const { return Split(channel.bytes); }
};

// The first fourteen lines that every job with a page starts with; they are compared as one
// prefix.
const Lines kHeader = {"%!PS-Adobe-3.0",
                       "%%Title: Report",
                       "%%Creator: Tarn/Fenwick PS2 Driver",
                       "%%BoundingBox: (atend)",
                       "%%Pages: (atend)",
                       "%%PageOrder: Special",
                       "%%DocumentNeededResources: (atend)",
                       "%%DocumentSuppliedResources: (atend)",
                       "%%DocumentData: Clean8Bit",
                       "%%LanguageLevel: 2",
                       "%%EndComments",
                       "",
                       "%%BeginProlog",
                       "%%BeginResource: procset Tarn_Standard_Proc 1.0 0"};

TEST(GPostScriptJobTest, AOnePageJobIsHeaderSetupPageAndTrailerLineByLine) {
    PSJob job;
    job.Pages(1);
    const Lines lines = job.Out();
    // The size check keeps the prefix comparison from reading past a short output.
    ASSERT_GE(lines.size(), kHeader.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + long(kHeader.size())), kHeader);

    // At 600 dots a page of 4960 by 7016 dots becomes 595 by 842 points: 4960 / 600 * 72 = 595.2
    // and 7016 / 600 * 72 = 841.9, each written as the nearest whole number.
    const Lines setup = Between(lines, "%%EndProlog", "%%EndSetup");
    const Lines expectedSetup = {"%%EndProlog",
                                 "",
                                 "%%BeginSetup",
                                 "<</ProcessColorModel /DeviceGray>> setpagedevice",
                                 "[{",
                                 "<</DeferredMediaSelection true",
                                 "/HWResolution [600 600]",
                                 "/PreRenderingEnhance false",
                                 "/PageSize [595 842] /ImagingBBox null",
                                 "/NumCopies 1",
                                 "/Collate false",
                                 "/Duplex false",
                                 "/PostRenderingEnhance true",
                                 "/Skimtone false",
                                 ">> setpagedevice",
                                 "} stopped cleartomark",
                                 "[{",
                                 "<</PostRenderingEnhance false",
                                 "/Install",
                                 "{",
                                 "/DefaultColorRendering600 /ColorRendering findresource "
                                 "setcolorrendering",
                                 "/DefaultHalftone600 /Halftone findresource sethalftone",
                                 "{} settransfer false setstrokeadjust",
                                 "}",
                                 ">> setpagedevice",
                                 "} stopped cleartomark",
                                 "106.0 45.0 currentscreen exch pop exch pop setscreen",
                                 "Tarn_Standard_Proc begin",
                                 "MS_Win35_Proc begin",
                                 "/pagegstatesave gstate def"};
    EXPECT_EQ(setup, expectedSetup);

    // The page runs from the end of the set-up to the trailer. The scale .1200 is 72 / 600, the
    // points per dot at 600 dots an inch.
    const Lines page = Between(lines, "%%EndSetup", "%%Trailer");
    const Lines expectedPage = {"%%EndSetup",   "%%Page: 1 1", "%%BeginPageSetup",
                                "gsave",        "/MOVE 1 def", "%%EndPageSetup",
                                "AF",           "0 842 AE",    ".1200 -.1200 AC",
                                "AS",           "grestore",    "(%%[Page: 1]%%) =",
                                "%%PageTrailer"};
    EXPECT_EQ(page, expectedPage);

    // "never" is not a line of the output, so the trailer runs to the last line.
    const Lines trailer = Between(lines, "%%Trailer", "never");
    const Lines expectedTrailer = {"%%Trailer",
                                   "%%BoundingBox: 0 0 595 842",
                                   "%%DocumentNeededResources:",
                                   "%%DocumentSuppliedResources:",
                                   "%%+ procset Tarn_Standard_Proc 1.0 0",
                                   "%%+ procset MS_Win35_Proc 3 1",
                                   "end",
                                   "end",
                                   "%%Pages: 1",
                                   "(%%[LastPage]%%) =",
                                   "%%EOF"};
    EXPECT_EQ(trailer, expectedTrailer);
    // Split drops the final CR LF, so only this byte check proves the job ends with a line ending:
    // "%%EOF" plus CR and LF make the 7 bytes.
    EXPECT_EQ(job.channel.bytes.substr(job.channel.bytes.size() - 7), "%%EOF\r\n");
    EXPECT_EQ(job.channel.closes, 0) << "the channel the command carried is not the driver's";
}

TEST(GPostScriptJobTest, TheSecondPageIsNumberedTwiceAndRepeatsNoUnchangedPageDevice) {
    PSJob job;
    job.Pages(2);
    const Lines lines = job.Out();
    // The second page's set-up holds no page-device request, because nothing about the page
    // changed.
    const Lines second = Between(lines, "%%Page: 2 2", "%%EndPageSetup");
    EXPECT_EQ(second, (Lines{"%%Page: 2 2", "%%BeginPageSetup", "gsave", "/MOVE 1 def"}));
    // Each page gets its own page trailer and its own page message, and the trailer counts both
    // pages.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "%%PageTrailer"), 2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "(%%[Page: 2]%%) ="), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "%%Pages: 2"), lines.end());
}

// The channel brackets each page: a page start ends the page before it and begins its own,
// and a channel that refuses the page stops it.
TEST(GPostScriptJobTest, EachPageStartEndsTheChannelsPageBefore) {
    RecordingChannel channel;
    std::vector<std::string> calls;
    channel.pages = &calls;
    GPostScript driver{101};
    // Sends a command and turns the answer into an error number, as PSJob::Send does, while the
    // channel records its page calls in `calls`.
    const auto send = [&driver](GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    };
    channel.Open(KvWString("Report"));
    auto* start = new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr,
                                     DocumentSettings({}), 0);
    start->SetOutputChannel(&channel);
    ASSERT_EQ(send(start), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(send(new GPageStart(PageSettings({}, A4()), 0)), 0);
        ASSERT_EQ(send(new GPageEnd(nullptr, 0)), 0);
    }
    // Two page starts and two page ends record only three calls. The second start ends the first
    // page and begins its own, a page end records nothing, and the job is never ended here.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "end", "begin"}));
    // Once the channel is aborted, the next page start is answered with error 1.
    channel.Abort();
    EXPECT_EQ(send(new GPageStart(PageSettings({}, A4()), 0)), 1);
}

TEST(GPostScriptJobTest, AJobWithoutPagesHasATrailerAndNoHeader) {
    PSJob job;
    job.Pages(0);
    // With no page the header is never written, and the output starts with the trailer. rfind(x,
    // 0) == 0 only tests whether the bytes begin with x.
    EXPECT_EQ(job.channel.bytes.rfind("%%Trailer\r\n", 0), 0u) << job.channel.bytes;
    EXPECT_NE(job.channel.bytes.find("%%EOF\r\n"), std::string::npos);
}

TEST(GPostScriptJobTest, JobBytesAroundTheDocument) {
    // Each case checks the bytes before the header and the bytes after the end-of-file comment.
    struct Case {
        const char* name;
        Values settings;
        const char* title;
        std::string head;
        std::string tail;
    };
    // Key 574 at 0 puts two bytes before the header. When 600 is also set, the same key adds
    // nothing, and both expectations are empty.
    const Case cases[] = {
        {"start byte", {{577, 1}}, "Report", std::string("\x04%!PS-Adobe-3.0\r\n"), "%%EOF\r\n"},
        {"end byte", {{578, 1}}, "Report", "%!PS-Adobe-3.0\r\n", "%%EOF\r\n\x04"},
        {"binary protocol", {{574, 0}}, "Report", "\x01\x4D%!PS-Adobe-3.0\r\n", "%%EOF\r\n"},
        {"no binary protocol in raw mode", {{574, 0}, {600, 1}}, "Report", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PSJob job;
        job.Pages(1, DocumentSettings(c.settings));
        EXPECT_EQ(job.channel.bytes.substr(0, c.head.size()), c.head);
        const std::string& bytes = job.channel.bytes;
        // std::min keeps the substring's start in range, so an output shorter than the expected
        // tail is compared whole instead of throwing.
        EXPECT_EQ(bytes.substr(bytes.size() - std::min(bytes.size(), c.tail.size())), c.tail);
    }
}

TEST(GPostScriptJobTest, TheTitleIsOneLineAndAnEmptyOneIsUntitled) {
    // An empty title is written as "Untitled Document". In the second title the CR and the LF each
    // become one space, which is why "Q3" and "showpage" end up two spaces apart on the single
    // title line.
    const std::pair<const char*, const char*> cases[] = {
        {"", "%%Title: Untitled Document"},
        {"Q3\r\nshowpage quit", "%%Title: Q3  showpage quit"},
    };
    for (const auto& [title, line] : cases) {
        PSJob job;
        ASSERT_EQ(job.Start(nullptr, title), 0);
        ASSERT_EQ(job.StartPage(), 0);
        EXPECT_EQ(job.Out().at(1), line);
    }
}

// The page-device block of the first page set-up after the first page.
Lines SecondPageDevice(GState* first, GState* second, const Values& job = {}) {
    // Return codes are not checked; only the block matters. The outer Between cuts the second page
    // from its page comment to its first gsave. The inner one takes its first request, from "[{"
    // up to "} stopped cleartomark". On a page with no request the inner search finds no "[{" and
    // returns an empty list.
    PSJob job_;
    job_.Start(DocumentSettings(job));
    job_.StartPage(first);
    job_.EndPage();
    job_.StartPage(second);
    job_.EndPage();
    job_.End();
    return Between(Between(job_.Out(), "%%Page: 2 2", "gsave"), "[{", "} stopped cleartomark");
}

TEST(GPostScriptPageDeviceTest, APageWritesOnlyTheKeysThatChanged) {
    // Without a paper map, the first page's keys give the text [595 842], as the next test shows.
    // That is the same text the second page writes, yet the line is written again when the
    // orientation keys differ.
    EXPECT_EQ(
        SecondPageDevice(PageSettings({{265, 90}, {954, 1}}, A4()), PageSettings({{265, 0}}, A4())),
        (Lines{"[{", "<</PageSize [595 842] /ImagingBBox null", ">> setpagedevice"}))
        << "turning a landscape page to portrait writes the page size again";
    // Position 0xFD is written as manual feed at media position 3.
    EXPECT_EQ(SecondPageDevice(PageSettings({}, A4()), PageSettings({{258, 0xFD}}, A4())),
              (Lines{"[{", "<</ManualFeed true", "/MediaPosition 3", ">> setpagedevice"}));
    EXPECT_EQ(SecondPageDevice(PageSettings({}, A4()), PageSettings({{257, 3}}, A4())),
              (Lines{"[{", "<</NumCopies 3", ">> setpagedevice"}))
        << "a page's copies set the count uncollated; collate was already false";
    // An empty list means the page writes no request at all, not even an empty one.
    EXPECT_EQ(SecondPageDevice(PageSettings({}, A4()), PageSettings({{258, 254}}, A4())), Lines{})
        << "positions 254 and 255 are not written";
    // Each parenthesis and backslash in the media type gets a backslash: `Glossy (A) \` becomes
    // `(Glossy \(A\) \\)`.
    EXPECT_EQ(SecondPageDevice(PageSettings({}, A4()), PageSettings({}, A4("Glossy (A) \\"))),
              (Lines{"[{", "<</MediaType (Glossy \\(A\\) \\\\)", ">> setpagedevice"}))
        << "the name stays one balanced string";
}

TEST(GPostScriptPageDeviceTest, LandscapePageSizeFollowsTheRotationFlag) {
    // Without key 954, a turn of 90 or 270 swaps the size to 842 by 595. With 954, or at 180, the
    // size stays portrait.
    const std::pair<Values, const char*> cases[] = {
        {{{265, 90}}, "/PageSize [842 595] /ImagingBBox null"},
        {{{265, 90}, {954, 1}}, "/PageSize [595 842] /ImagingBBox null"},
        {{{265, 270}}, "/PageSize [842 595] /ImagingBBox null"},
        {{{265, 180}}, "/PageSize [595 842] /ImagingBBox null"},
    };
    // Each case is a fresh job with no paper map.
    for (const auto& [page, line] : cases) {
        PSJob job;
        job.Start();
        job.StartPage(PageSettings(page, A4()));
        job.EndPage();
        const Lines lines = job.Out();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
}

TEST(GPostScriptPageDeviceTest, JobSettingsInTheFirstBlock) {
    struct Case {
        Values settings;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Key 247 at 0 drops the copy-count line altogether, while 2 writes the count with collation
    // on. Keys 583 and 584 at 1500 and 375 are written divided by ten, as 150.0 and 37.5, in place
    // of the default 106.0 45.0. With 581 at 0 the level check is written and the error-handler
    // resource is not; at 1 the resource is supplied and listed in the trailer.
    const Case cases[] = {
        {{{247, 0}}, {}, {"/NumCopies 1"}},
        {{{247, 2}}, {"/NumCopies 2", "/Collate true"}, {}},
        {{{253, 1}}, {"/Duplex true /Tumble true"}, {}},
        {{{253, 2}}, {"/Duplex true /Tumble false"}, {}},
        {{{325, 2}, {250, 0}, {252, 1}},
         {"/PreRenderingEnhance true", "/PostRenderingEnhance false", "/Skimtone true"},
         {}},
        {{{442, 1}}, {"/ExtendedPrintArea true"}, {}},
        {{{296, 0}}, {"<</ProcessColorModel /DeviceCMYK>> setpagedevice"}, {}},
        {{{296, 0}, {576, 1}},
         {"<< /CMYKInkSet 0 >> setpagedevice", "<< /SpotColorMatching false >> setpagedevice",
          "<</ProcessColorModel /DeviceGray>> setpagedevice", "{1 exch sub} settransfer erasepage"},
         {}},
        {{{582, 1}}, {}, {"/Install"}},
        {{{583, 1500}, {584, 375}}, {"150.0 37.5 currentscreen exch pop exch pop setscreen"}, {}},
        {{{581, 0}},
         {"/languagelevel where{pop languagelevel}{1}ifelse 1 eq{(Error: This job will only work "
          "on a level 2 PostScript compatible printer) show}if",
          "} stopped cleartomark"},
         {"%%BeginResource: file Tarn_PS_ErrorHandler 1.0 0"}},
        {{{581, 1}},
         {"%%BeginResource: file Tarn_PS_ErrorHandler 1.0 0",
          "%%+ file Tarn_PS_ErrorHandler 1.0 0"},
         {}},
        {{{248, 4}}, {}, {"/OutputBin"}},
    };
    for (const Case& c : cases) {
        PSJob job;
        job.Pages(1, DocumentSettings(c.settings));
        const Lines lines = job.Out();
        // A present line has to match a whole output line. An absent text must not occur anywhere
        // in the raw bytes, so even part of a line counts against it.
        for (const std::string& line : c.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        for (const std::string& text : c.absent)
            EXPECT_EQ(job.channel.bytes.find(text), std::string::npos) << text;
    }
}

TEST(GPostScriptPageDeviceTest, DuplexTextsByOrientationAndTumble) {
    struct Case {
        WORD mode;
        BYTE orientation;
        bool tumbleInverse;
        const char* text;
    };
    // The two texts differ only in which branch says Tumble true, so one search tells them apart.
    const char* fieryFalse = "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex "
                             "true /Tumble true} ifelse";
    const char* fieryTrue = "userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex "
                            "true /Tumble false} ifelse";
    // Mode 1 at orientations 1 and 3, and mode 2 at orientation 1 without the inverse flag, write
    // the conditional text. Orientation 0, and mode 2 with the flag or at orientation 2, write a
    // plain text, and at orientation 0 the flag turns its tumble round. Modes 0 and 7 write Duplex
    // false.
    const Case cases[] = {
        {1, 1, false, fieryFalse},
        {1, 3, true, fieryFalse},
        {1, 0, false, "/Duplex true /Tumble true"},
        {1, 0, true, "/Duplex true /Tumble false"},
        {2, 1, false, fieryTrue},
        {2, 1, true, "/Duplex true /Tumble false"},
        {2, 2, false, "/Duplex true /Tumble false"},
        {0, 0, false, "/Duplex false"},
        {7, 1, true, "/Duplex false"},
    };
    for (const Case& c : cases) {
        PSWriterFixture f;
        f.writer.SetOrientation(c.orientation);
        if (c.tumbleInverse)
            f.writer.SetTumbleInverse();
        f.writer.SetDuplex(c.mode);
        // This first Take is thrown away, so the later search sees only what WritePageDevice
        // writes.
        f.Take();
        ASSERT_EQ(f.writer.WritePageDevice(0), 0u);
        // The duplex text has to be the block's last entry, right before ">> setpagedevice".
        EXPECT_NE(f.Take().find(std::string(c.text) + "\r\n>> setpagedevice"), std::string::npos)
            << int(c.mode) << " " << int(c.orientation) << " " << c.tumbleInverse;
    }
}

// The job builder's job mode (a PostScript job laid out by the printer) turns the tumble
// choice round.
TEST(GPostScriptPageDeviceTest, TheBuildersJobModeInvertsTheTumble) {
    // With key 253 at 1 a job writes Tumble true, as in the job-settings cases; job mode on the
    // builder turns it to false.
    for (bool jobMode : {false, true}) {
        layout::LayoutBuilder builder;
        if (jobMode)
            builder.EnterJobMode();
        // The mode is checked first, so a builder that did not enter it fails here and not in the
        // output check.
        ASSERT_EQ(builder.GetJobModeFlag(), jobMode ? 1u : 0u);
        PSJob job;
        // The builder is declared before the job, so it outlives the job that points at it.
        job.builder = &builder;
        job.Start(DocumentSettings({{253, 1}}));
        job.StartPage();
        job.EndPage();
        job.End();
        const Lines lines = job.Out();
        const char* text = jobMode ? "/Duplex true /Tumble false" : "/Duplex true /Tumble true";
        EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
    }
}

// Key 954 turns the page by the driver only for a paper the printer's paper map does not
// list as one of its own (a code below 16384).
TEST(GPostScriptPageDeviceTest, ThePaperMapDecidesWhetherTheRotationFlagTurnsThePage) {
    const struct {
        const char* what;
        bool map;
        WORD code;
        const char* pageSize;
    } cases[] = {
        {"no paper map", false, 0, "/PageSize [595 842] /ImagingBBox null"},
        {"A4 listed as the printer's own", true, 9, "/PageSize [842 595] /ImagingBBox null"},
        {"A4 listed as a user's size", true, 16384, "/PageSize [595 842] /ImagingBBox null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PSJob job;
        if (c.map) {
            // Table 192 holds one association, from paper code 9 (the code A4() gives its media)
            // to a selection string carrying the case's code.
            auto* map = new MAssociationList;
            map->SetKey(192);
            map->PutAssociation(new MPersistentAssociation(
                new GValueAttribute(9, 0), new GSelectionString("#1B&l26A", c.code), 0));
            // The map goes into the driver's own configuration before the job starts, so the page
            // start can look the paper up.
            job.driver.GetConfiguration()->AddChild(map);
        }
        job.Start();
        job.StartPage(PageSettings({{265, 90}, {954, 1}}, A4()));
        job.EndPage();
        const Lines lines = job.Out();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.pageSize), lines.end());
    }
}

TEST(GPostScriptPageDeviceTest, AnEmptyBlockIsStillARequest) {
    PSWriterFixture f;
    // A fixture with nothing set writes an empty dictionary, still inside the full request and its
    // stopped guard.
    ASSERT_EQ(f.writer.WritePageDevice(1), 0u);
    EXPECT_EQ(f.Take(), "[{\r\n<<>> setpagedevice\r\n} stopped cleartomark\r\n");
}

TEST(GPostScriptJobTest, CoordinateSetUpFollowsOrientationMirrorAndResolution) {
    struct Case {
        Values job;
        Values page;
        Lines lines;
    };
    // The sheet is 595 by 842 points in portrait and 842 by 595 in landscape. Those are the
    // numbers after AE and in the mirror's matrix, [-1 0 0 1 w 0], which maps x to w minus x.
    const Case cases[] = {
        // The media is the portrait one (as on a sheet a layout filter turned): the sheet is
        // 842 wide and 595 high all the same, and the page starts at its top.
        {{}, {{265, 90}}, {"AF", "0 595 AE", ".1200 -.1200 AC"}},
        {{}, {{265, 90}, {954, 1}}, {"AF", "90 AD", ".1200 -.1200 AC"}},
        {{}, {{265, 180}}, {"AF", "595 0 AE", "180 AD", ".1200 -.1200 AC"}},
        // Turned by 270 degrees the page starts in the sheet's far corner.
        {{}, {{265, 270}, {954, 1}}, {"AF", "595 842 AE", "270 AD", ".1200 -.1200 AC"}},
        {{{575, 1}}, {}, {"AF", "[-1 0 0 1 595 0] concat", "0 842 AE", ".1200 -.1200 AC"}},
        // The mirror turns the page device about its own width, the long side of a
        // landscape sheet.
        {{{575, 1}}, {{265, 90}}, {"AF", "[-1 0 0 1 842 0] concat", "0 595 AE", ".1200 -.1200 AC"}},
    };
    // Each case compares the lines from "AF" up to, but not including, "AS".
    for (const Case& c : cases) {
        PSJob job;
        job.Start(DocumentSettings(c.job));
        job.StartPage(PageSettings(c.page, A4()));
        job.EndPage();
        EXPECT_EQ(Between(job.Out(), "AF", "AS"), c.lines);
    }
    // 300 dots an inch: 72 / 300 = .24, to four decimals.
    PSJob job;
    job.Start(DocumentSettings({}, 300, 300));
    // The media is built at 300 too, 2480 by 3508 dots, which is still 595 by 842 points (2480 /
    // 300 * 72 = 595.2). Only the scale changes.
    job.StartPage(PageSettings({}, A4("", 300)));
    job.EndPage();
    EXPECT_EQ(Between(job.Out(), "AF", "AS"), (Lines{"AF", "0 842 AE", ".2400 -.2400 AC"}));
}

// A transform's scale factor of 0 is read as 1: the page's coordinates are not collapsed.
TEST(GPostScriptJobTest, ATransformScaleOfZeroCountsAsOne) {
    PSJob job;
    job.Start();
    GState* page = PageSettings({}, A4());
    // Angle 0 and offset 0,0 leave only the scale, and its line comes after the base scale.
    page->AddChild(new GTransformAttribute(0, {0, 0}, GScale{0.0f, 2.0f}, 103));
    job.StartPage(page);
    job.EndPage();
    EXPECT_EQ(Between(job.Out(), "AF", "AS"),
              (Lines{"AF", "0 842 AE", ".1200 -.1200 AC", "1 2 AC"}));
}

TEST(GPostScriptJobTest, AResolutionOfZeroTakes600) {
    PSJob job;
    // Both values are zero, so DocumentSettings adds no resolution group. The driver falls back to
    // 600, which gives the same .1200 scale as a default job.
    job.Start(DocumentSettings({}, 0, 0));
    job.StartPage();
    job.EndPage();
    EXPECT_EQ(job.driver.GetXResolution(), 600);
    EXPECT_EQ(Between(job.Out(), "AF", "AS"), (Lines{"AF", "0 842 AE", ".1200 -.1200 AC"}));
}

TEST(GPostScriptJobTest, PassThroughIsWrappedOnceAndOnlyForThisDriver) {
    PSJob job;
    job.Start();
    job.StartPage();
    ASSERT_EQ(job.PassThrough("1 0 0 setrgbcolor\n"), 0);
    ASSERT_EQ(job.PassThrough("newpath\n"), 0);
    // Target 769 is not this driver's, so its data is dropped and no error is returned.
    ASSERT_EQ(job.PassThrough("ignored", 769), 0);
    job.EndPage();
    job.End();
    const std::string& bytes = job.channel.bytes;
    // The two pass-throughs arrive back to back and share one switch to application space: find
    // and rfind agree only when the text occurs exactly once.
    const std::string wrapped = "Tarn_Standard_Proc begin\r\n\r\n end\r\n";
    ASSERT_NE(bytes.find(wrapped), std::string::npos);
    EXPECT_EQ(bytes.find(wrapped), bytes.rfind(wrapped));
    EXPECT_NE(bytes.find("1 0 0 setrgbcolor\nnewpath\n"), std::string::npos)
        << "application data follows the switch to application space";
    EXPECT_EQ(bytes.find("ignored"), std::string::npos);
    // After the job the driver is left in no coordinate space.
    EXPECT_EQ(job.driver.GetCoordinateMode(), GPostScript::kNoSpace);
}

// A table of the printer's configuration: item numbers to texts or to numbers.
MAssociationList* Table(uint32_t key, std::initializer_list<std::pair<SHORT, const char*>> texts,
                        std::initializer_list<std::pair<SHORT, SHORT>> numbers = {}) {
    // Each item number is held by a GValueAttribute and maps to a text or a number. Text items are
    // added before number items.
    auto* table = new MAssociationList;
    table->SetKey(key);
    for (const auto& [item, text] : texts)
        table->PutAssociation(new MPersistentAssociation(new GValueAttribute(item, 0),
                                                         new GStringAttribute(text, 0), 0));
    for (const auto& [item, number] : numbers)
        table->PutAssociation(new MPersistentAssociation(new GValueAttribute(item, 0),
                                                         new GValueAttribute(number, 0), 0));
    return table;
}

GConfiguration* StringTables() {
    // The tables the set-up tests read. 607 and 609 hold one set-up string each. 537 and 533 hold
    // rows 0 and 1 of three kinds of lines, and 537 also holds "alt0" as item 5. 85 maps trays 7
    // and 8 to positions 0xFD and 0xFE.
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(Table(607, {{1, "/EmulationA true def"}}));
    configuration->AddChild(Table(609, {{2, "/CalibrationB true def"}}));
    configuration->AddChild(Table(537, {{15, "k0r0"}, {21, "k1r0"}, {31, "k2r0"}, {5, "alt0"}}));
    configuration->AddChild(Table(533, {{40, "k0r1"}, {50, "k1r1"}, {62, "k2r1"}}));
    configuration->AddChild(Table(85, {}, {{7, 0xFD}, {8, 0xFE}}));
    return configuration;
}

TEST(GPostScriptJobTest, SetUpStringsAndColourAdjustmentLinesComeFromThePrintersTables) {
    {
        PSJob job;
        job.driver.SetConfiguration(StringTables());
        // 605 = 1 and 608 = 2 pick item 1 of table 607 and item 2 of table 609, the two strings
        // that open the set-up.
        auto* settings = DocumentSettings({{605, 1}, {608, 2}});
        settings->AddChild(new GTintaraAttribute(295));
        job.Start(settings);
        job.StartPage();
        job.EndPage();
        job.End();
        const Lines lines = job.Out();
        // The set-up is compared from its start up to the first page-device request.
        const Lines setup = Between(lines, "%%BeginSetup", "[{");
        EXPECT_EQ(setup, (Lines{"%%BeginSetup", "/EmulationA true def", "/CalibrationB true def",
                                "<</ProcessColorModel /DeviceGray>> setpagedevice"}));
        // The page set-up's table lines come between the gsave and the "/MOVE 1 def" line.
        const Lines page = Between(lines, "gsave", "%%EndPageSetup");
        EXPECT_EQ(page,
                  (Lines{"gsave", "k0r0", "k0r1", "k1r0", "k1r1", "k2r0", "k2r1", "/MOVE 1 def"}))
            << "kind by kind, row 0 from group 537 and row 1 from group 533";
    }
    {
        // Negative printing replaces both set-up strings; key 304 = 10 takes the adjustment
        // of key 208 on the first page, and that of key 295 on the pages after it.
        PSJob job;
        job.driver.SetConfiguration(StringTables());
        auto* settings = DocumentSettings({{605, 1}, {608, 2}, {576, 1}, {304, 10}});
        settings->AddChild(new GTintaraAttribute(295));
        settings->AddChild(new GTintaraAttribute(208, 5, 40, 5, 40, 5, 40));
        job.Start(settings);
        job.StartPage();
        job.EndPage();
        job.StartPage();
        job.EndPage();
        job.End();
        const Lines lines = job.Out();
        const Lines setup = Between(lines, "%%BeginSetup", "[{");
        // With 576 set, the two table strings are gone, and each replacement request is followed
        // by an empty line.
        EXPECT_EQ(setup, (Lines{"%%BeginSetup", "<< /CMYKInkSet 0 >> setpagedevice", "",
                                "<< /SpotColorMatching false >> setpagedevice", "",
                                "<</ProcessColorModel /DeviceGray>> setpagedevice"}));
        // On the first page "alt0" stands in for row 0 of all three kinds, each time followed by
        // "k0r1". The second page returns to both rows of the three kinds.
        EXPECT_EQ(Between(lines, "gsave", "{1 exch sub} settransfer erasepage"),
                  (Lines{"gsave", "alt0", "k0r1", "alt0", "k0r1", "alt0", "k0r1"}));
        const Lines second = Between(lines, "%%Page: 2 2", "%%EndPageSetup");
        EXPECT_EQ(Between(second, "gsave", "{1 exch sub} settransfer erasepage"),
                  (Lines{"gsave", "k0r0", "k0r1", "k1r0", "k1r1", "k2r0", "k2r1"}));
    }
}

TEST(GPostScriptPageDeviceTest, TheTrayMapGivesTheMediaPosition) {
    struct Case {
        SHORT tray;
        Lines expected;
    };
    // Tray 7 maps to 0xFD, written as manual feed at position 3. Tray 8 maps to 0xFE, which writes
    // nothing. Tray 2 has no entry, so its own number is written, with manual feed off.
    const Case cases[] = {
        {7, {"/ManualFeed true", "/MediaPosition 3"}},  // mapped to manual feed
        {8, {}},                                        // mapped to a position never written
        {2, {"/ManualFeed false", "/MediaPosition 2"}}, // not in the map: its own number
    };
    for (const Case& c : cases) {
        PSJob job;
        job.driver.SetConfiguration(StringTables());
        job.Start();
        job.StartPage(PageSettings({{258, c.tray}}, A4()));
        job.EndPage();
        job.End();
        // Only lines that begin with either key are kept, so the list holds the tray request and
        // nothing else.
        Lines found;
        for (const std::string& line : job.Out())
            if (line.rfind("/ManualFeed", 0) == 0 || line.rfind("/MediaPosition", 0) == 0)
                found.push_back(line);
        EXPECT_EQ(found, c.expected) << "tray " << c.tray;
    }
}

// The flag word comes from the per-printer object that issued the job, and is handed in for
// a job without one.
TEST(GPostScriptJobTest, ThePrinterFlagWordSavesAroundApplicationDataAndMakesBitmapFonts) {
    for (const bool fromBuilder : {false, true})
        for (DWORD flags : {DWORD(0), DWORD(0x40000001)}) {
            SCOPED_TRACE(fromBuilder ? "the job builder's" : "handed in");
            layout::LayoutBuilder builder;
            PSJob job;
            if (fromBuilder) {
                // The driver is handed the complement of the builder's word, so the output follows
                // the builder only if the builder's word wins. With builder flags 0 the driver's
                // own word has every bit set.
                builder.flags = flags;
                job.builder = &builder;
                job.driver.SetPrinterFlags(~flags);
            } else {
                job.driver.SetPrinterFlags(flags);
            }
            job.Start(DocumentSettings({{570, 0}}));
            job.StartPage();
            job.PassThrough("newpath\n");
            job.Send(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0));
            job.EndPage();
            job.End();
            const std::string& bytes = job.channel.bytes;
            // Here any non-zero word saves, and the only one tried is 0x40000001.
            const bool saved = flags != 0;
            EXPECT_EQ(bytes.find("gsave\rY\r\n") != std::string::npos, saved) << flags;
            // The restore is recognised by its ending: the first "grestore" with a CR must not be
            // followed by an LF, since find stops at the same place for both texts when it is.
            EXPECT_EQ(bytes.find("grestore\r") != std::string::npos &&
                          bytes.find("grestore\r") != bytes.find("grestore\r\n"),
                      saved)
                << flags;
            // The outline mode is 1 with the flag word set and 8 without it.
            EXPECT_EQ(job.driver.GetOutlineMode(), saved ? 1 : 8) << "bit 30: bitmap fonts only";
        }
}

TEST(GPostScriptJobTest, RawModeWritesOnlyTheApplicationsBytes) {
    PSJob job;
    job.Start(DocumentSettings({{600, 1}}));
    job.StartPage();
    job.PassThrough("%!PS\n/Times-Roman findfont 12 scalefont setfont\n");
    job.EndPage();
    job.End();
    // The output is exactly the pass-through bytes. There is no header, set-up, page comment or
    // trailer, and the LF endings stay as they were sent.
    EXPECT_EQ(job.channel.bytes, "%!PS\n/Times-Roman findfont 12 scalefont setfont\n");
}

TEST(GPostScriptJobTest, RawModeDrawsWithTheStandardSetButWritesNoStructureComment) {
    PSJob job;
    job.Start(DocumentSettings({{600, 1}}));
    job.StartPage();
    job.PassThrough("%!PS\n");
    job.Send(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0));
    job.PassThrough("showpage\n");
    job.EndPage();
    job.End();
    const std::string& bytes = job.channel.bytes;
    EXPECT_EQ(bytes.substr(0, 5), "%!PS\n");
    // The rectangle needs the standard proc set, so it is defined and begun even though the job
    // writes no structure comments.
    EXPECT_NE(bytes.find("/Tarn_Standard_Proc 200 dict dup begin"), std::string::npos);
    EXPECT_NE(bytes.find("Tarn_Standard_Proc begin\r\n"), std::string::npos);
    // No line may begin with "%%". The application's "%!PS" does not match that prefix.
    for (const std::string& line : Split(bytes))
        EXPECT_NE(line.rfind("%%", 0), 0u) << line;
    // The application's own structure ends it.
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "showpage\n");
}

TEST(GPostScriptJobTest, AFailedWriteStopsTheJobsOutputAndIsAnsweredOnce) {
    PSJob job;
    // The channel's first write fails with code 33. The document start returns 0, and the failure
    // is answered at the first page start.
    job.channel.failWrite = 1;
    job.channel.failCode = 33;
    ASSERT_EQ(job.Start(), 0);
    EXPECT_EQ(job.StartPage(), 33) << "the header fills the buffer";
    // Every later command in the same job answers 0: the failure is reported once, and the rest of
    // the job writes nothing.
    EXPECT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.StartPage(), 0);
    EXPECT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.End(), 0);
    EXPECT_EQ(job.channel.bytes, "") << "nothing after the failed write";
    // Also when the page's transform writes the page's coordinates after the failure.
    PSJob turned;
    turned.channel.failWrite = 1;
    turned.channel.failCode = 33;
    ASSERT_EQ(turned.Start(), 0);
    GState* page = PageSettings({}, A4());
    // A page turned by 90 writes its coordinates from the transform, and that write is answered
    // with the failure code too.
    page->AddChild(new GTransformAttribute(90, {0, 0}, GScale{1.0f, 1.0f}, 103));
    EXPECT_EQ(turned.StartPage(page), 33);
    // The next job writes again.
    job.channel.failWrite = 0;
    job.Pages(1);
    EXPECT_EQ(job.channel.bytes.rfind("%!PS-Adobe-3.0", 0), 0u);
}

TEST(GPostScriptJobTest, TheChannelIsPolledOncePerHundredThousandBytesPastTheFirst) {
    PSJob job;
    job.Start();
    job.StartPage();
    // Ten pass-throughs of 60,000 bytes put 600,000 bytes through before the page ends; `early`
    // counts the polls made up to that point.
    const std::string chunk(60000, 'x');
    for (int i = 0; i < 10; ++i)
        job.PassThrough(chunk);
    const int early = job.channel.progressCalls;
    job.EndPage();
    job.End();
    // The count includes the header and set-up, so it is above 600,000.
    ASSERT_GT(job.channel.GetCount(), 600000u);
    // Every flush below 100,000 bytes polls; past it, one poll per further 100,000 bytes.
    EXPECT_LE(job.channel.progressCalls, 13 + 6);
    EXPECT_GE(early, 5);
}

TEST(GPostScriptObjectTest, TheStoredFormAddsTwentyBytesAndCopiesWriteTheirOwnJobs) {
    GPostScript driver(101);
    // Subtracting the base class's count leaves the driver's own stored part, which is 20 bytes.
    EXPECT_EQ(driver.storedByteCount() - driver.GPdlPeripheral::storedByteCount(), 20u);
    // The copy gets its own writer, font list and writer sink, so the original and the copy write
    // separate jobs.
    GPostScript copy(driver);
    EXPECT_NE(&copy.GetWriter(), &driver.GetWriter());
    EXPECT_NE(&copy.GetFontList(), &driver.GetFontList());
    EXPECT_NE(copy.GetWriter().GetSink(), driver.GetWriter().GetSink());
}

// --- Ghostscript ------------------------------------------------------------------------------

struct GhostscriptRun {
    // The same job run on Ghostscript's nullpage device, which runs the program and discards the
    // pages, and on its bbox device, which prints a bounding box for each page.
    CommandResult nullpage;
    CommandResult bbox;
};

// Writes the bytes to a file in a temporary directory and runs gs on it twice. -dSAFER restricts
// file operations, -dBATCH and -dNOPAUSE make gs exit after the file without pausing between
// pages, and -q drops the start-up messages.
GhostscriptRun RunJob(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.path() + "/job.ps";
    WriteFile(path, bytes);
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";
    return {RunCommand(gs + "-sDEVICE=nullpage " + path), RunCommand(gs + "-sDEVICE=bbox " + path)};
}

TEST(GPostScriptGhostscriptTest, JobsRunWithoutErrorAndReportEachPage) {
    // Each job has two pages. The second is turned by 90, fed from position 0xFD and has the media
    // type "Plain", so it also makes a page-device request of its own.
    const std::pair<const char*, Values> jobs[] = {
        {"plain", {}},
        {"colour, copies, duplex, level check and error handler",
         {{296, 0}, {247, 2}, {253, 1}, {581, 1}}},
        {"negative and mirrored", {{576, 1}, {575, 1}}},
        {"ASCII85, printer screen", {{580, 1}, {582, 1}}},
    };
    for (const auto& [name, settings] : jobs) {
        SCOPED_TRACE(name);
        PSJob job;
        job.Start(DocumentSettings(settings));
        job.StartPage(PageSettings({}, A4()));
        job.EndPage();
        job.StartPage(PageSettings({{265, 90}, {258, 0xFD}}, A4("Plain")));
        job.EndPage();
        job.End();
        const GhostscriptRun run = RunJob(job.channel.bytes);
        EXPECT_EQ(run.nullpage.exitCode, 0) << run.nullpage.output;
        EXPECT_EQ(run.nullpage.output.find("Error"), std::string::npos) << run.nullpage.output;
        // These markers are the text that each page's "(%%[Page: n]%%) =" line and the trailer's
        // last-page line print when run.
        EXPECT_NE(run.nullpage.output.find("%%[Page: 1]%%"), std::string::npos);
        EXPECT_NE(run.nullpage.output.find("%%[Page: 2]%%"), std::string::npos);
        EXPECT_NE(run.nullpage.output.find("%%[LastPage]%%"), std::string::npos);
        EXPECT_EQ(run.bbox.exitCode, 0) << run.bbox.output;
        // The search moves on one character past each match, so it counts every occurrence. The
        // bbox device writes one per page, hence 2.
        size_t boxes = 0;
        for (size_t at = 0; (at = run.bbox.output.find("%%BoundingBox:", at)) != std::string::npos;
             ++at)
            ++boxes;
        EXPECT_EQ(boxes, 2u) << run.bbox.output;
    }
}

TEST(GPostScriptGhostscriptTest, ThePagesAreIndependent) {
    // What a page selector does: the prolog and set-up, one page, the trailer.
    PSJob job;
    job.Start(DocumentSettings({{296, 0}, {253, 1}}));
    job.StartPage(PageSettings({}, A4()));
    job.PassThrough("/Helvetica findfont 20 scalefont setfont 72 72 moveto (one) show\n");
    job.EndPage();
    job.StartPage(PageSettings({{265, 90}}, A4()));
    job.EndPage();
    job.End();
    const std::string& bytes = job.channel.bytes;
    const size_t first = bytes.find("%%Page: 1 1\r\n");
    const size_t second = bytes.find("%%Page: 2 2\r\n");
    const size_t trailer = bytes.find("%%Trailer\r\n");
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos &&
                trailer != std::string::npos);
    // Everything before page 1, then the second page up to the trailer, then the trailer to the
    // end.
    const std::string alone =
        bytes.substr(0, first) + bytes.substr(second, trailer - second) + bytes.substr(trailer);
    const GhostscriptRun run = RunJob(alone);
    EXPECT_EQ(run.nullpage.exitCode, 0) << run.nullpage.output;
    EXPECT_EQ(run.nullpage.output.find("Error"), std::string::npos) << run.nullpage.output;
    // Only page 2 reports. It runs without the first page's font set-up, so no error means the
    // second page uses nothing the first one defines.
    EXPECT_NE(run.nullpage.output.find("%%[Page: 2]%%"), std::string::npos);
    EXPECT_EQ(run.nullpage.output.find("%%[Page: 1]%%"), std::string::npos);
    EXPECT_EQ(run.bbox.exitCode, 0);
    EXPECT_NE(run.bbox.output.find("%%BoundingBox:"), std::string::npos) << run.bbox.output;
}

// A page's marks, as a person would draw them to see how a sheet stands: a square in the top
// left corner of the printable area and a bar along its top edge, and a smaller square in its
// bottom right corner, all magenta, in the coordinates of the page (from the printable
// area's corner).
void DrawCornerMarks(PSJob& job, SHORT width, SHORT height) {
    // For a portrait printable area of 4760 by 6816 dots, the corner square is 4760 / 12 = 396
    // dots, the bar is 99 dots high, and the small square covers the last 198 dots in each
    // direction.
    const SHORT corner = SHORT(std::min(width, height) / 12);
    const GShortRect marks[] = {
        {0, 0, corner, corner},
        {0, 0, width, SHORT(corner / 4)},
        {SHORT(width - corner / 2), SHORT(height - corner / 2), width, height}};
    for (const GShortRect& mark : marks) {
        auto* bundle = new GGraphicBundle;
        // There is no pen, so the rectangles are only filled and their edges do not grow by a
        // stroke.
        bundle->SetPen(new GNoPen(0));
        bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(255, 0, 255, 0)), 0));
        // EXPECT rather than ASSERT, so the other marks are still drawn if one is refused.
        EXPECT_EQ(job.Send(new GRectangleGraphic(mark, bundle, 0)), 0);
    }
}

// Both ways a turned page reaches the sheet, drawn by Ghostscript: a size the printer's paper
// map lists as its own goes to a landscape page device, on which the page stands as it is;
// another size with key 954 is turned by the driver on a portrait page device. In every
// orientation the page lies whole on the sheet inside its margins, its top edge where the
// orientation puts it; a mirror flips the sheet about its upright axis.
TEST(GPostScriptGhostscriptTest, EveryOrientationOfBothRotationPathsPutsTheWholePageOnTheSheet) {
    using sheet::Up;
    struct Case {
        SHORT angle;
        bool driverTurns;
        bool mirror;
        bool landscapeSheet;
        Up up;
    };
    // With the paper listed, only 90 and 270 give a landscape sheet, with the page upright or
    // upside down. With the custom code the sheet stays portrait, and 90 and 270 put the page's
    // top at the left and at the right.
    const Case cases[] = {
        {0, false, false, false, Up::kTop},      {90, false, false, true, Up::kTop},
        {180, false, false, false, Up::kBottom}, {270, false, false, true, Up::kBottom},
        {0, true, false, false, Up::kTop},       {90, true, false, false, Up::kLeft},
        {180, true, false, false, Up::kBottom},  {270, true, false, false, Up::kRight},
        {0, false, true, false, Up::kTop},       {90, false, true, true, Up::kTop},
        {90, true, true, false, Up::kRight},
    };
    // The map lists code 9 as the printer's own. 16384 has no entry, so with key 954 the driver
    // turns the page itself.
    constexpr WORD kListed = 9;
    constexpr WORD kCustom = 16384;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.driverTurns ? " turned by the driver" : "") +
                     (c.mirror ? " mirrored" : ""));
        PSJob job;
        auto* map = new MAssociationList;
        map->SetKey(192);
        map->PutAssociation(new MPersistentAssociation(new GValueAttribute(SHORT(kListed), 0),
                                                       new GSelectionString("A4", kListed), 0));
        job.driver.GetConfiguration()->AddChild(map);
        // In colour (296 = 0), so that the marks stay magenta.
        ASSERT_EQ(job.Start(DocumentSettings({{296, 0}, {575, c.mirror ? 1 : 0}})), 0);
        // The media at the page's orientation, as the job's builder makes it, with the
        // printable area's corner as the page's transform.
        const bool turned = c.angle == 90 || c.angle == 270;
        // A turned page swaps the paper: a 90-degree page gets 7016 by 4960 dots and a printable
        // area of 6816 by 4760.
        const GShortPair paper = turned ? GShortPair{7016, 4960} : GShortPair{4960, 7016};
        const GShortPair printable = {SHORT(paper.x - 200), SHORT(paper.y - 200)};
        GState* page =
            PageSettings({{265, c.angle}, {954, 1}},
                         new GMedia("A4", paper, printable, {100, 100}, c.angle,
                                    c.driverTurns ? kCustom : kListed, 600, 600, 259, 0, "", ""));
        // The transform moves the page's origin to the printable area's corner at 100,100 dots.
        page->AddChild(new GTransformAttribute(0, {100, 100}, GScale{1.0f, 1.0f}));
        ASSERT_EQ(job.StartPage(page), 0);
        DrawCornerMarks(job, printable.x, printable.y);
        ASSERT_EQ(job.EndPage(), 0);
        ASSERT_EQ(job.End(), 0);

        TempDir dir;
        WriteFile(dir.file("job.ps"), job.channel.bytes);
        // At 36 dots an inch, half of 72, the A4 sheet comes out about 298 by 421 pixels, or the
        // other way round for a landscape sheet.
        const CommandResult run =
            RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r36 -sOutputFile=" +
                       dir.file("sheet.ppm") + " " + dir.file("job.ps"));
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
        const sheet::Picture picture = sheet::ReadPixelMap(ReadFile(dir.file("sheet.ppm")));
        ASSERT_GT(picture.width, 0) << run.output;
        // The sheet's orientation is read from its pixel size alone.
        EXPECT_EQ(picture.width > picture.height, c.landscapeSheet);
        EXPECT_TRUE(sheet::EdgesAreBlank(picture, 3)) << "the marks lie on the sheet's margins";
        const std::vector<sheet::Page> pages = sheet::FindPages(picture);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(std::string(sheet::Name(pages[0].up)), sheet::Name(c.up));
        EXPECT_EQ(pages[0].mirrored, c.mirror);
        // The ratio given is the printable height over its width: 6816 / 4760 ≈ 1.43 for an
        // unturned page and 4760 / 6816 ≈ 0.70 for a turned one.
        EXPECT_TRUE(
            sheet::HasBottomRightMark(picture, pages[0], double(printable.y) / double(printable.x)))
            << "the page is not whole on the sheet";
    }
}

TEST(GPostScriptGhostscriptTest, TheErrorHandlerReportsAnErrorOnAPage) {
    PSJob job;
    job.Start(DocumentSettings({{581, 1}}));
    job.StartPage();
    // An undefined operator on the page raises an error that the job's handler (key 581 at 1)
    // reports. txtwrite with output "-" writes the text of the rendered pages to standard output,
    // where the report is looked for.
    job.PassThrough("nosuchoperator\n");
    job.EndPage();
    job.End();
    TempDir dir;
    const std::string path = dir.path() + "/job.ps";
    WriteFile(path, job.channel.bytes);
    const CommandResult text =
        RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " + path);
    EXPECT_NE(text.output.find("ERROR: undefined"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("OFFENDING COMMAND: nosuchoperator"), std::string::npos)
        << text.output;
}

// With the interpreter's state saved around application data, a page that ends in the
// application's data still closes that save on its own page: each page pairs its gsaves and
// grestores, and the next page starts from the job's set-up, not inside the page before it
// (whose clip would cut the next page's square away).
TEST(GPostScriptGhostscriptTest, APageEndingInApplicationDataLeavesTheNextPageItsOwnState) {
    auto blackBrush = [] {
        auto* bundle = new GGraphicBundle;
        bundle->SetPen(new GNoPen(0));
        bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 0)), 0));
        return bundle;
    };
    PSJob job;
    // A non-zero flag word makes the driver save around application data, as the flag-word test
    // shows.
    job.driver.SetPrinterFlags(0x1);
    ASSERT_EQ(job.Start(), 0);
    ASSERT_EQ(job.StartPage(), 0);
    GGraphicBundle* clipped = blackBrush();
    // The clip covers dots 0 to 500, and the rectangle inside it 100 to 400.
    clipped->SetClip(new GClipToSingleRectangle({0, 0, 500, 500}, 0, 0, 0));
    ASSERT_EQ(job.Send(new GRectangleGraphic({100, 100, 400, 400}, clipped, 0)), 0);
    // The first page ends on application data, right after the clipped rectangle.
    ASSERT_EQ(job.PassThrough("newpath\n"), 0);
    ASSERT_EQ(job.EndPage(), 0);
    ASSERT_EQ(job.StartPage(), 0);
    ASSERT_EQ(job.Send(new GRectangleGraphic({1000, 1000, 3000, 3000}, blackBrush(), 0)), 0);
    ASSERT_EQ(job.EndPage(), 0);
    ASSERT_EQ(job.End(), 0);

    const std::string& bytes = job.channel.bytes;
    for (const char* page : {"%%Page: 1 1\r\n", "%%Page: 2 2\r\n"}) {
        const size_t from = bytes.find(page);
        ASSERT_NE(from, std::string::npos);
        // Each page's text runs from its page comment to its page trailer. The count steps past
        // each whole match, so matches are never counted twice.
        const std::string text = bytes.substr(from, bytes.find("%%PageTrailer", from) - from);
        auto count = [&text](const std::string& word) {
            size_t n = 0;
            for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size())
                ++n;
            return n;
        };
        EXPECT_EQ(count("gsave"), count("grestore")) << page << text;
    }

    TempDir dir;
    WriteFile(dir.file("job.ps"), bytes);
    // "%d" makes Ghostscript write one file per page, so sheet2.ppm is the second page.
    const CommandResult run =
        RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r18 -sOutputFile=" +
                   dir.file("sheet%d.ppm") + " " + dir.file("job.ps"));
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
    const sheet::Picture second = sheet::ReadPixelMap(ReadFile(dir.file("sheet2.ppm")));
    ASSERT_GT(second.width, 0) << run.output;
    // The square spans dots 1,000 to 3,000 of 600 to the inch: 30 to 90 at 18.
    EXPECT_EQ(second.At(60, 60)[0], 0) << "the second page's square is cut by the first's clip";
    // A pixel near the sheet's corner, outside the square, stays white.
    EXPECT_EQ(second.At(5, 5)[0], 255);
}

} // namespace
