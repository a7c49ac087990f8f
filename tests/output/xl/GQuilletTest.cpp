/*
 * Exercises the GQuillet output driver through the shared Job helper. A test starts a job with
 * document settings, begins and ends pages, and sends commands. It then compares the bytes
 * recorded since a mark with an expected stream, or parses them with the stream reader. The tests
 * cover class registration and lookup tables, saving and restoring the driver's fields, the
 * session header and protocol version, document and page settings, halftones, end-of-data padding
 * and abort, pass-through data, and failing writes on the output channel. Driver state carries
 * over only where a test reuses one Job for a later document.
 */
#include "output/xl/GQuillet.h"

#include "graphics/GControlCommands.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/output/xl/QuilletTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace xltest;

// The full first line a default job writes. WriteStreamHeader(true) on its own gives a shorter
// form without the driver version text, as the end of ProtocolVersion checks.
const std::string kHeader = ") Tarn-VQL XL;2;0;CommentTarn XL Driver Version 4.2.1.8\n";

// Joins the parts end to end in the order given, so an expected stream can be written as header,
// session and tail; an empty list gives an empty result.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies the characters without any terminator, so text parts of the stream compare as Bytes.
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds a keyed list that maps small numbers to objects, in the form the driver's configuration
// holds. Each pair becomes one association keyed by a GValueAttribute of the number. Everything is
// allocated here and returned raw for the configuration to take.
MAssociationList* NumberMap(uint32_t key,
                            std::initializer_list<std::pair<SHORT, MPersistentObject*>> entries) {
    auto* map = new MAssociationList;
    map->SetKey(key);
    for (const auto& [number, value] : entries)
        map->PutAssociation(new MPersistentAssociation(new GValueAttribute(number, 0), value, 0));
    return map;
}

// The bytes of a page begin with only an orientation, and the clip mode after it.
const Bytes kPlainPage = {0xC0, 0x00, 0xF8, 0x28, 0x43, 0xC0, 0x00, 0xF8, 0x54, 0x7F};

// Id 767 must be the constant, the factory's id for the name, and an id the factory can build. The
// driver must accept its own id and the five listed ids, and refuse 788.
TEST(GQuillet, ClassRegistrationLevelsAndEscapes) {
    EXPECT_EQ(GQuillet::kClassId, 767);
    std::unique_ptr<KvCollectable> made(KvTheFactory()->create(767));
    ASSERT_NE(dynamic_cast<GQuillet*>(made.get()), nullptr);
    EXPECT_EQ(KvTheFactory()->classIdOf("GQuillet"), 767);
    Driver driver;
    for (int id : {767, 765, 770, 760, 753, 751})
        EXPECT_TRUE(driver.IsClassId(KvClassId(id))) << id;
    EXPECT_FALSE(driver.IsClassId(788));
    // GetLevel must repeat with a period of 16: n and n + 16 give the same entry. For example, 5
    // and 21 both give 84.
    const SHORT levels[16] = {204, 1, 2, 3, 84, 221, 86, 87, 168, 169, 170, 171, 252, 253, 252, 51};
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(driver.GetLevel(n), levels[n - 1]) << n;
        EXPECT_EQ(driver.GetLevel(n + 16), levels[n - 1]) << n + 16;
    }
    // A font name with a '!' part counts as carrying a command escape; the bare name does not.
    EXPECT_TRUE(driver.HasCommandEscape("Courier!Bold"));
    EXPECT_FALSE(driver.HasCommandEscape("Courier"));
}

// Saves a started driver's fields and checks the last 20 bytes, then restores them. It also checks
// what a different stored version, a duplicate and an assignment keep.
TEST(GQuillet, StoredFormCopyAndComparison) {
    Job job;
    ASSERT_EQ(job.Start(DocumentSettings({{296, 0}}, 300, 1200)), 0);
    const std::string saved = fieldsOnFile(job.driver);
    ASSERT_GE(saved.size(), 20u);
    // The tail begins with the 4-byte version word 1. The resolutions passed to the job follow
    // later, low byte first: 300 as 2C 01 and 1200 as B0 04.
    EXPECT_EQ(saved.substr(saved.size() - 20), std::string("\1\0\0\0"
                                                           "\1\0"
                                                           "\0\0"
                                                           "\1\0\0\0"
                                                           "\x2C\x01"
                                                           "\xB0\x04"
                                                           "\1\0\0\0",
                                                           20));
    expectCountsMatchSaves(job.driver);

    // A font is added before saving, so the restored driver's empty list shows the font list is
    // not carried through saving.
    job.driver.GetFontList()->Add(GDownloadedFontKey{}, std::make_unique<GXLFontRef>(&job.driver));
    const std::unique_ptr<GQuillet> restored = roundTrip<GQuillet>(job.driver);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetXResolution(), 300);
    EXPECT_EQ(restored->GetYResolution(), 1200);
    EXPECT_EQ(restored->GetColor(), 1u);
    ASSERT_NE(restored->GetStream(), nullptr);
    EXPECT_EQ(restored->GetStream()->size, 8192);
    EXPECT_EQ(restored->GetFontList()->Count(), 0u);
    EXPECT_EQ(restored->GetCodeMap()->NextCode(), 256);

    // Another version stops after its version word.
    std::string graph = savedToFile(static_cast<const KvCollectable*>(&job.driver));
    // Byte size - 20 is the low byte of the version word. Setting it to 2 and cutting the 16 bytes
    // after the word leaves a stream that ends at the version. That stream must still restore,
    // with resolution and colour at 0.
    graph[graph.size() - 20] = 2;
    graph.resize(graph.size() - 16);
    std::unique_ptr<KvCollectable> later(restoredFromBytes(graph));
    auto* laterDriver = dynamic_cast<GQuillet*>(later.get());
    ASSERT_NE(laterDriver, nullptr);
    EXPECT_EQ(laterDriver->GetXResolution(), 0);
    EXPECT_EQ(laterDriver->GetColor(), 0u);

    ASSERT_EQ(job.End(), 0);
    // The job has ended before copying. A duplicate and an assignment must match the source by
    // contents, yet each must have a stream object of its own.
    std::unique_ptr<GQuillet> copy(job.driver.duplicate());
    EXPECT_TRUE(copy->IsSameContents(&job.driver));
    EXPECT_NE(copy->GetStream(), job.driver.GetStream());
    EXPECT_EQ(copy->GetFontList()->Count(), 0u);
    GQuillet assigned;
    assigned = job.driver;
    EXPECT_TRUE(assigned.IsSameContents(&job.driver));
    EXPECT_NE(assigned.GetStream(), job.driver.GetStream());
    EXPECT_EQ(assigned.GetXResolution(), 300);

    // The image option, the colour word and the current point take part.
    GQuillet moved(*copy);
    // Moving only the current point is enough to make the contents differ.
    moved.SetCurrentPoint(5, 5);
    EXPECT_FALSE(moved.IsSameContents(&job.driver));
    // A default driver that was never started with these settings differs from the started one.
    Driver grey;
    EXPECT_FALSE(grey.IsSameContents(&job.driver));
}

TEST(GQuillet, SessionAndHeader) {
    Job job;
    // A plain start writes the header line and then the session at 600, and leaves the driver
    // between pages.
    ASSERT_EQ(job.Start(), 0);
    EXPECT_EQ(job.All(), Concat({FromText(kHeader), SessionAt600()}));
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kBetweenPages);

    // Setting 900 adds the vendor extension; 932 sets the budget's mode.
    Job finish;
    // Setting 900 with value 5 adds the extra bytes after the session; 932 with value 40 shows up
    // as GetMemoryMode 40.
    ASSERT_EQ(finish.Start(DocumentSettings({{900, 5}, {932, 40}})), 0);
    EXPECT_EQ(finish.All(),
              Concat({FromText(kHeader),
                      SessionAt600(),
                      {0xC2, 0x02, 0x20, 0x71, 0x74, 0xF8, 0x91, 0xC0, 0x05, 0xF8, 0x93, 0x46}}));
    EXPECT_EQ(finish.driver.GetMemoryMode(), 40);
}

// The header carries 3;1 only when configuration attributes 561 and 562 are both present and flag
// 0x2000 is clear; otherwise it stays 2;0. When a builder issued the job, the builder's flags
// decide. The driver's own flags are then set to the complement, so a passing case shows that the
// driver's flags were ignored.
TEST(GQuillet, ProtocolVersion) {
    const struct {
        DWORD flags;
        SHORT major, minor; // 0: the setting missing
        const char* expected;
        bool fromBuilder; // the flags of the per-printer object that issued the job
    } cases[] = {
        {0, 0, 0, ";2;0;", false},     {0, 3, 0, ";2;0;", false}, // one of the two missing
        {0, 3, 1, ";3;1;", false},     {0x2000, 3, 1, ";2;0;", false},
        {0x2000, 3, 1, ";2;0;", true}, {0, 3, 1, ";3;1;", true},
    };
    for (const auto& c : cases) {
        layout::LayoutBuilder builder;
        Job job;
        if (c.fromBuilder) {
            builder.flags = c.flags;
            job.builder = &builder;
            job.driver.SetPrinterFlags(~c.flags);
        } else {
            job.driver.SetPrinterFlags(c.flags);
        }
        if (c.major)
            job.driver.GetConfiguration()->AddChild(new GValueAttribute(c.major, 561));
        if (c.minor)
            job.driver.GetConfiguration()->AddChild(new GValueAttribute(c.minor, 562));
        ASSERT_EQ(job.Start(), 0);
        const Bytes all = job.All();
        EXPECT_NE(std::string(all.begin(), all.end()).find(c.expected), std::string::npos)
            << c.expected;
        WORD major = 0;
        WORD minor = 0;
        // Whatever version was chosen, ProtocolAtLeast holds for it and fails for the next major
        // number.
        job.driver.GetProtocolVersion(major, minor);
        EXPECT_EQ(job.driver.ProtocolAtLeast(major, minor), true);
        EXPECT_EQ(job.driver.ProtocolAtLeast(WORD(major + 1), 0), false);
    }
    Job job;
    job.Start();
    job.Mark();
    // Called again with true, the header line ends at the comment keyword, without the driver
    // version text that kHeader has.
    job.driver.WriteStreamHeader(true);
    const Bytes header = job.SinceMark();
    EXPECT_EQ(std::string(header.begin(), header.end()), ") Tarn-VQL XL;2;0;Comment\n");
}

// Resolutions fall back to 600 per the table. Setting 299 overrides 297's raster mode: 1 gives 4,
// 0 and 2 give 512, and 3 keeps 297's 7. With neither setting the mode is 1.
TEST(GQuillet, DocumentSettings) {
    const struct {
        Values values;
        SHORT x, y;
        WORD xOut, yOut, rasterMode;
    } cases[] = {
        {{}, 0, 0, 600, 600, 1},
        {{}, 1200, 0, 600, 600, 1}, // both resolutions or neither
        {{}, 300, -5, 300, 600, 1}, // a record's resolution of 0 or below is not used
        {{{297, 7}}, 1200, 600, 1200, 600, 7},
        {{{297, 7}, {299, 1}}, 0, 0, 600, 600, 4},
        {{{299, 0}}, 0, 0, 600, 600, 512},
        {{{297, 7}, {299, 2}}, 0, 0, 600, 600, 512},
        {{{297, 7}, {299, 3}}, 0, 0, 600, 600, 7},
    };
    for (const auto& c : cases) {
        Job job;
        ASSERT_EQ(job.Start(DocumentSettings(c.values, c.x, c.y)), 0);
        EXPECT_EQ(job.driver.GetXResolution(), c.xOut);
        EXPECT_EQ(job.driver.GetYResolution(), c.yOut);
        EXPECT_EQ(job.driver.GetRasterModeWord(), c.rasterMode);
        ASSERT_EQ(job.End(), 0);
        // The first operator read back must be 0x41 and carry the chosen pair in attribute 0x89,
        // so the getters agree with the stream.
        const XlStreamContents read = job.ReadAll();
        ASSERT_FALSE(read.operators.empty());
        EXPECT_EQ(read.operators[0].code, 0x41);
        EXPECT_EQ(read.operators[0].value(0x89).number(0), c.xOut);
        EXPECT_EQ(read.operators[0].value(0x89).number(1), c.yOut);
    }
    Job job;
    // These four settings together give colour 0, edge to edge, no raster option flag and two bits
    // per pixel.
    job.Start(DocumentSettings({{296, 1}, {442, 1}, {277, 0}, {325, 2}}));
    EXPECT_EQ(job.driver.GetColor(), 0u);
    EXPECT_TRUE(job.driver.IsEdgeToEdge());
    EXPECT_FALSE(job.driver.GetRasterOptionFlag());
    EXPECT_TRUE(job.driver.IsTwoBitsPerPixel());
    job.End();
    // A later job without two bits per pixel dithers again.
    job.Start(DocumentSettings({{325, 1}}));
    EXPECT_FALSE(job.driver.IsTwoBitsPerPixel());
}

// Each string of composite 986 goes to the channel as a block of its own. At start the strings
// follow the first block. At the end they are sent again, and the two closing bytes form the last
// block.
TEST(GQuillet, ExtensionStringsGoStraightToTheChannel) {
    Job job;
    GState* settings = DocumentSettings({});
    auto* list = new GAttributeComposite(986);
    list->AddChild(new GStringAttribute("@ZKM ONE\r\n", 0));
    list->AddChild(new GStringAttribute("@ZKM TWO\r\n", 0));
    settings->AddChild(list);
    ASSERT_EQ(job.Start(settings), 0);
    ASSERT_EQ(job.channel->blocks.size(), 3u);
    EXPECT_EQ(job.channel->blocks[1], "@ZKM ONE\r\n");
    EXPECT_EQ(job.channel->blocks[2], "@ZKM TWO\r\n");
    job.StartPage();
    job.EndPage();
    const size_t before = job.channel->blocks.size();
    ASSERT_EQ(job.End(), 0);
    // The strings again, then the closing of the data source and the session.
    ASSERT_EQ(job.channel->blocks.size(), before + 3);
    EXPECT_EQ(job.channel->blocks[before], "@ZKM ONE\r\n");
    EXPECT_EQ(job.channel->blocks[before + 2], std::string("\x49\x42"));
}

TEST(GQuillet, PagesInOrder) {
    Job job;
    // Map 85 sends 3 to 5, and map 192 names media number 9 "A4". The page's setting 258, value 3,
    // comes out as 5, and the media goes by the name A4.
    job.driver.GetConfiguration()->AddChild(NumberMap(85, {{3, new GValueAttribute(5, 0)}}));
    job.driver.GetConfiguration()->AddChild(NumberMap(192, {{9, new GSelectionString("A4", 9)}}));
    ASSERT_EQ(job.Start(), 0);
    job.Mark();
    auto* a4 = new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, "",
                          "Glossy");
    ASSERT_EQ(job.StartPage(PageSettings({{265, 90}, {258, 3}}, a4)), 0);
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kInsidePage);
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kInPage);
    EXPECT_EQ(job.driver.GetCurrentMedia(), a4);
    ASSERT_EQ(job.EndPage(PageSettings({{257, 2}})), 0);
    // The current media is only held while the page is open.
    EXPECT_EQ(job.driver.GetCurrentMedia(), nullptr);
    const Bytes first = {0xC0, 0x01, 0xF8, 0x28, 0xC0, 0x05, 0xF8, 0x26, 0xC8, 0xC1,
                         0x06, 0x00, 'G',  'l',  'o',  's',  's',  'y',  0xF8, 0x27,
                         0xC8, 0xC1, 0x02, 0x00, 'A',  '4',  0xF8, 0x25, 0x43, 0xC0,
                         0x00, 0xF8, 0x54, 0x7F, 0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44};
    EXPECT_EQ(job.SinceMark(), first);

    // The same source and media type on the next page are not sent again; the copies stay
    // what the page settings hold.
    job.Mark();
    // A separate copy of the media, not the same pointer. Its source and type are still not sent
    // again, and the copies stay at 2 from the first page's settings.
    auto* again = new GMedia(*a4);
    ASSERT_EQ(job.StartPage(PageSettings({{265, 45}, {258, 3}}, again)), 0);
    ASSERT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.SinceMark(),
              (Bytes{0xC0, 0x00, 0xF8, 0x28, 0xC8, 0xC1, 0x02, 0x00, 'A',  '4',  0xF8, 0x25,
                     0x43, 0xC0, 0x00, 0xF8, 0x54, 0x7F, 0xC1, 0x02, 0x00, 0xF8, 0x31, 0x44}));
    ASSERT_EQ(job.End(), 0);

    // A new document sends the source and the media type again.
    job.recording.bytes.clear();
    ASSERT_EQ(job.Start(), 0);
    job.Mark();
    job.StartPage(PageSettings({{258, 3}}));
    const XlStreamContents page = job.ReadSinceMark();
    ASSERT_FALSE(page.operators.empty());
    // The page's first operator carries its attribute ids in this order: orientation, then source,
    // type and size.
    EXPECT_EQ(page.operators[0].ids(), (std::vector<uint8_t>{0x28, 0x26, 0x27, 0x25}));
    job.EndPage();
    job.End();
    job.ReadAll();

    // Without copies in the page settings a page is printed once.
    Job fresh;
    fresh.Start();
    fresh.StartPage();
    fresh.Mark();
    fresh.EndPage();
    // A fresh job with no copies setting ends its page with a copy count of 1.
    EXPECT_EQ(fresh.SinceMark(), (Bytes{0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}));
}

// Media of 4800 by 6000 at 600 gives 8 by 10 inches. Orientations 90 and 270 swap the pair, and
// xDpi 0 gives the same numbers as 600.
TEST(GQuillet, CustomSizesInInches) {
    const struct {
        SHORT orientation;
        WORD xDpi;
        float first, second;
    } cases[] = {
        {0, 600, 8.0f, 10.0f},   {90, 600, 10.0f, 8.0f}, {180, 600, 8.0f, 10.0f},
        {270, 600, 10.0f, 8.0f}, {0, 0, 8.0f, 10.0f}, // a media resolution of 0 is taken as 600
    };
    for (const auto& c : cases) {
        Job job;
        // An empty map 192 has no name for media 16500, so the page begin carries the size in
        // inches instead of a media name.
        job.driver.GetConfiguration()->AddChild(NumberMap(192, {}));
        ASSERT_EQ(job.Start(), 0);
        job.Mark();
        auto* media = new GMedia("Own", {4800, 6000}, {4800, 6000}, {0, 0}, 0, 16500, c.xDpi, 600,
                                 259, 0, "", "");
        ASSERT_EQ(job.StartPage(PageSettings({{265, c.orientation}}, media)), 0);
        const XlStreamContents read = job.ReadSinceMark();
        ASSERT_EQ(read.operators.size(), 2u);
        const XlOperator& begin = read.operators[0];
        EXPECT_EQ(begin.code, 0x43);
        EXPECT_EQ(begin.ids(), (std::vector<uint8_t>{0x28, 0x2F, 0x30}));
        EXPECT_EQ(begin.value(0x2F).tag, 0xD5);
        EXPECT_FLOAT_EQ(begin.value(0x2F).real(0), c.first) << c.orientation;
        EXPECT_FLOAT_EQ(begin.value(0x2F).real(1), c.second) << c.orientation;
        EXPECT_EQ(begin.value(0x30).number(), 0);
    }
}

// Wraps one dither matrix in composite 330, the list form the configuration holds halftones in.
MPersistentComposite* Matrices(GDitherMatrix* matrix) {
    auto* list = new MPersistentComposite(330);
    list->AddChild(matrix);
    return list;
}

// The matrix's two setting words and its downloadable value decide what the page begin gets. The
// output can come in front of the orientation, between the page begin and the clip mode, or not at
// all.
TEST(GQuillet, HalftonesAtPageBegin) {
    const BYTE cells[4] = {1, 2, 3, 4};
    const struct {
        WORD id, s325, s910;
        DWORD downloadable;
        Bytes before; // in front of the orientation
        Bytes after;  // between the page begin and the clip mode
    } cases[] = {
        {600, 2, 18, 0, {0xC2, 0x08, 0x20, 0x71, 0x74, 0xF8, 0x91, 0x46}, {}},
        {600, 2, 22, 0, {0xC2, 0x09, 0x20, 0x71, 0x74, 0xF8, 0x91, 0x46}, {}},
        {600, 1, 22, 0, {}, {}},
        {600, 2, 20, 0, {}, {}},
        {600, 2, 18, 1, {}, {0xD1, 0x02, 0x00, 0x02, 0x00, 0xF8, 0x32, 0xC0, 0x02, 0xF8, 0x33,
                             0xC0, 0x00, 0xF8, 0x22, 0x6D, 0xFB, 0x04, 1,    2,    3,    4}},
    };
    for (const auto& c : cases) {
        Job job;
        auto* matrix = new GDitherMatrix(2, 2, cells, c.id, 600, c.s325, c.s910, 0, 0);
        matrix->SetExtraValue(c.downloadable);
        job.driver.GetConfiguration()->AddChild(Matrices(matrix));
        ASSERT_EQ(job.Start(), 0);
        job.Mark();
        ASSERT_EQ(job.StartPage(), 0);
        const Bytes expected = Concat(
            {c.before, {0xC0, 0x00, 0xF8, 0x28, 0x43}, c.after, {0xC0, 0x00, 0xF8, 0x54, 0x7F}});
        EXPECT_EQ(job.SinceMark(), expected) << c.s910 << "/" << c.downloadable;
        job.EndPage();
        job.End();
        // Whatever the case wrote, the whole job must still parse.
        const XlStreamContents read = ReadXlStream(job.All());
        EXPECT_TRUE(read.ok) << read.error;
    }
}

// A pass break on an open page writes 126 bytes: three in front, 120 filler bytes of 0x48 and
// three after. It leaves the channel open rather than in a page.
TEST(GQuillet, EndOfDataPaddingAndAbort) {
    Job job;
    job.Start();
    job.StartPage();
    job.Mark();
    ASSERT_EQ(job.Send(new GPassBreak), 0);
    EXPECT_EQ(job.channel->GetState(), GOutputChannel::kOpen);
    Bytes padding = {0xC8, 0xC0, 0x78};
    padding.insert(padding.end(), 120, 0x48);
    padding.insert(padding.end(), {0xF8, 0x81, 0x47});
    EXPECT_EQ(job.SinceMark(), padding);
    EXPECT_EQ(job.SinceMark().size(), 126u);

    // An abort inside a document closes the data source and the session.
    job.Mark();
    // The abort writes only the two closing bytes and moves the driver outside the document, so a
    // second abort finds nothing to close.
    job.Send(new GJobAbort);
    EXPECT_EQ(job.SinceMark(), (Bytes{0x49, 0x42}));
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kOutsideDocument);
    // Outside one it sends nothing.
    job.Mark();
    job.Send(new GJobAbort);
    EXPECT_TRUE(job.SinceMark().empty());
}

// Data addressed to class 788 is dropped without error. Data addressed to 767 goes out as three
// blocks: one tag byte, the length 3 as two bytes with the low byte first, then the data itself.
TEST(GQuillet, PassThroughOnlyForThisDriversClass) {
    Job job;
    job.Start();
    job.StartPage();
    const size_t before = job.channel->blocks.size();
    const char data[] = "raw";
    EXPECT_EQ(job.Send(new GPassThroughCommand(data, 3, 788, 0)), 0);
    EXPECT_EQ(job.channel->blocks.size(), before) << "meant for another driver";
    EXPECT_EQ(job.Send(new GPassThroughCommand(data, 3, 767, 0)), 0);
    ASSERT_GE(job.channel->blocks.size(), before + 3);
    const size_t n = job.channel->blocks.size();
    EXPECT_EQ(job.channel->blocks[n - 3], "\xBA");
    EXPECT_EQ(job.channel->blocks[n - 2], std::string("\x03\x00", 2));
    EXPECT_EQ(job.channel->blocks[n - 1], "raw");
}

TEST(GQuillet, AFailedWriteIsAnsweredOnceAndStopsTheOutput) {
    Job job;
    job.Start();
    // Setting failWrite to the next write number makes that write fail with code 9.
    job.channel->failWrite = job.channel->writes + 1;
    job.channel->failCode = 9;
    ASSERT_EQ(job.StartPage(), 0);
    // The failure is reported once, from EndPage. The driver then turns its output off, so the
    // next page writes nothing and returns 0.
    EXPECT_EQ(job.EndPage(), 9);
    EXPECT_FALSE(job.driver.IsOutputOn());
    const size_t before = job.recording.bytes.size();
    EXPECT_EQ(job.StartPage(), 0);
    EXPECT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.recording.bytes.size(), before);
    job.End();
    // The next job writes again.
    job.recording.bytes.clear();
    // A new Start turns the output back on.
    ASSERT_EQ(job.Start(), 0);
    EXPECT_TRUE(job.driver.IsOutputOn());
    EXPECT_FALSE(job.All().empty());
}

// The channel the driver opened for a job is closed at the job's end when its output went
// out, and let go of unclosed when a write failed, so that no failed job is finished.
TEST(GQuillet, AnOwnedChannelIsClosedAtTheEndOnlyWhenTheOutputWentOut) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a write failed" : "the output went out");
        std::vector<std::string> events;
        RecordingChannel* made = nullptr;
        // Records the channel the driver asks for, so the test can arm a failure on it and read
        // its event list.
        ChannelProvider provider{[&] {
            made = new RecordingChannel;
            made->events = &events;
            return made;
        }};
        Job job;
        ASSERT_EQ(job.Send(new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr,
                                              nullptr, 0)),
                  0);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(job.StartPage(), 0);
        ASSERT_EQ(job.EndPage(), 0);
        if (fails) {
            // The failure is armed only after the page, so it hits the closing writes at End.
            made->failWrite = made->writes + 1;
            made->failCode = 9;
        }
        EXPECT_EQ(job.End(), fails ? 9 : 0);
        EXPECT_EQ(events, fails ? (std::vector<std::string>{"Open", "deleted"})
                                : (std::vector<std::string>{"Open", "Close", "deleted"}));
    }
}

TEST(GQuillet, DocumentEndEmptiesTheFontListAndClosesAnOwnedChannel) {
    Job job;
    job.Start();
    job.driver.GetFontList()->Add(GDownloadedFontKey{}, std::make_unique<GXLFontRef>(&job.driver));
    // Only this second entry has a name and a charge of 100 bytes. At End it is released to 0, and
    // its name is sent for removal before the closing bytes.
    auto* ref = new GXLFontRef(&job.driver);
    ref->SetKind(2);
    ref->SetName(KvCString("F1"));
    ref->AddBytes(100);
    job.driver.GetFontList()->Add(GDownloadedFontKey{}, std::unique_ptr<GDownloadedFontRef>(ref));
    job.Mark();
    ASSERT_EQ(job.End(), 0);
    EXPECT_EQ(ref->Bytes(), 0u) << "released";
    // The downloaded font leaves the printer by its name before the session closes.
    EXPECT_EQ(job.SinceMark(),
              (Bytes{0xC8, 0xC1, 0x02, 0x00, 'F', '1', 0xF8, 0xA8, 0x55, 0x49, 0x42}));
    EXPECT_EQ(job.driver.GetPosition(), GFilter::kOutsideDocument);
}

} // namespace
