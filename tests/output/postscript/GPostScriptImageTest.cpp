// The PostScript driver's images and patterns: the header procedures and their operands, the
// data blocks in each encoding, bands, and what Ghostscript draws of them.
#include "output/postscript/GPostScript.h"

#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/GShapeGraphics.h"
#include "persist/GLzwCodec.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/output/raster/RasterTestBitmaps.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Settings each test varies. ImageJob turns them into value attributes of the document start's
// settings state (246). Colour goes to key 296 as 0 for colour and 1 for grey.
struct JobOptions {
    bool colour = false;
    SHORT binary = 1;  // key 574: 0 turns the binary protocol on
    SHORT ascii85 = 0; // key 580
    // Sent as both 323 and 324, and it also scales the A4 media that ImageJob sends. At 1200 the
    // sheet is 4960 * 1200 / 600 = 9920 dots across.
    SHORT resolution = 600;
    bool halftone = false; // the printer gives the driver a halftone matrix
};

// A job inside its first A4 page.
struct ImageJob {
    // Records every byte the driver writes for this job, from the document start onwards.
    RecordingChannel channel;
    GPostScript driver{101};
    // An offset into channel.bytes. Since() returns only what was written after it, so a test sees
    // the output of its own commands without the job's prologue.
    size_t mark = 0;

    // Sends the document start, which carries the output channel, then the A4 page start, then
    // marks. The halftone matrix is added to the driver's configuration before the document start
    // is sent.
    explicit ImageJob(JobOptions options = {}) {
        channel.Open(KvWString("Images"));
        auto* settings = new GState(246);
        settings->AddChild(new GValueAttribute(options.colour ? 0 : 1, 296));
        settings->AddChild(new GValueAttribute(options.binary, 574));
        settings->AddChild(new GValueAttribute(options.ascii85, 580));
        auto* resolution = new GState(249);
        resolution->AddChild(new GValueAttribute(options.resolution, 323));
        resolution->AddChild(new GValueAttribute(options.resolution, 324));
        settings->AddChild(resolution);
        if (options.halftone) {
            // A 2 x 2 ordered dither for the job's resolution, in the halftone list (330).
            static const BYTE kCells[4] = {32, 160, 224, 96};
            auto* matrices = new GConfiguration(330);
            matrices->AddChild(new GDitherMatrix(2, 2, kCells, WORD(options.resolution),
                                                 WORD(options.resolution), 0, 0, 0, 0));
            driver.GetConfiguration()->AddChild(matrices);
        }
        auto* start =
            new GDocumentStart(KvWString("Images"), KvWString("LPT1:"), nullptr, settings, 0);
        start->SetOutputChannel(&channel);
        Send(start);
        // The products are taken in int before the cast. For example, 7016 * 1200 / 600 = 14032
        // dots fits a SHORT.
        const SHORT scale = options.resolution;
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {SHORT(4960 * scale / 600), SHORT(7016 * scale / 600)},
                                  {SHORT(4760 * scale / 600), SHORT(6816 * scale / 600)},
                                  {100, 100}, 0, 9, scale, scale, 259, 0, "", ""));
        Send(new GPageStart(page, 0));
        Mark();
    }
    // The command is held by a counted pointer, so it is released after Process returns. Only an
    // answer that is a GErrorCommand gives a nonzero result; any other answer, or none, gives 0.
    WORD Send(GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get());
        return error ? WORD(error->GetErrorId()) : WORD(0);
    }
    // Flushes first so that bytes still buffered in the writer are counted before the mark rather
    // than showing up in the next Since().
    void Mark() {
        driver.GetWriter().Flush();
        mark = channel.bytes.size();
    }
    std::string Since() {
        driver.GetWriter().Flush();
        return channel.bytes.substr(mark);
    }
    // Returns the whole job from its first byte, not only what follows the mark, so it can be
    // rendered on its own.
    std::string Finish() {
        Send(new GPageEnd(nullptr, 0));
        Send(new GDocumentEnd(KvWString("Images"), KvWString("LPT1:"), nullptr, 0));
        return channel.bytes;
    }
};

// The source area is the bitmap's whole rectangle and `page` is the destination in device dots; no
// mask bitmap is given.
GRasterGraphic* Raster(const GBitmap& bitmap, GShortRect page, GGraphicBundle* bundle = nullptr) {
    GShortRect area;
    bitmap.GetRectangle(area);
    return new GRasterGraphic(bitmap, bundle, area, page, GBitmap());
}

// A 2 x 2 image of 24 bits (blue, green, red in memory): red, green over blue, white.
std::vector<BYTE> Quadrants() { return {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}; }

// The binary protocol's quoting undone, as a channel that speaks it would.
std::string Unquoted(const std::string& bytes) {
    // A 0x01 byte makes the next byte its own value XOR 0x40; for example, 0x01 0x4D becomes 0x0D.
    // A 0x01 as the very last byte is kept as it stands.
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x01' && i + 1 < bytes.size())
            out += char(bytes[++i] ^ 0x40);
        else
            out += bytes[i];
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search starts one byte past the last hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The page rendered at 72 dots an inch as RGB pixels (ppmraw), one point a pixel.
struct Rendered {
    int exitCode = -1;
    std::string output;
    int width = 0;
    int height = 0;
    std::string pixels;

    // The colour at x points from the left, y points from the top.
    std::vector<int> At(int x, int y) const {
        // Three bytes a pixel, row by row. With width 595, the point (90, 90) starts at (90 * 595
        // + 90) * 3 = 160920.
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {BYTE(pixels[at]), BYTE(pixels[at + 1]), BYTE(pixels[at + 2])};
    }
};

Rendered Render(const std::string& job) {
    TempDir dir;
    WriteFile(dir.file("job.ps"), job);
    Rendered r;
    const CommandResult run =
        RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -sDEVICE=ppmraw -sOutputFile=" +
                   dir.file("page.ppm") + " " + dir.file("job.ps"));
    r.exitCode = run.exitCode;
    r.output = run.output;
    const std::string ppm = ReadFile(dir.file("page.ppm"));
    // "P6", width, height and the largest value, each after blanks or comment lines, then
    // one blank and the pixels.
    size_t at = 0;
    std::vector<long> fields;
    // A comment with no newline sets `at` to npos, which ends the loop.
    while (at < ppm.size() && fields.size() < 4) {
        if (ppm[at] == '#') {
            at = ppm.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(ppm[at]))) {
            ++at;
            continue;
        }
        const size_t end = ppm.find_first_of(" \t\r\n", at);
        const std::string field = ppm.substr(at, end - at);
        // The magic field is coded 1 for "P6" and 0 for anything else, so a grey map or a bad file
        // is left unread.
        fields.push_back(fields.empty() ? (field == "P6" ? 1 : 0) : std::atol(field.c_str()));
        at = end;
    }
    if (fields.size() == 4 && fields[0] == 1 && at < ppm.size()) {
        r.width = int(fields[1]);
        r.height = int(fields[2]);
        // `at` stands on the single blank after the largest value; the pixels begin after it.
        r.pixels = ppm.substr(at + 1);
    }
    if (r.pixels.size() < size_t(r.width) * size_t(r.height) * 3)
        r.width = r.height = 0;
    return r;
}

// Each case runs in a fresh job. The head is compared as a prefix of what follows the page start,
// and the tail as its suffix; the hex and binary cases expect the same twelve pixel bytes.
TEST(GPostScriptImageTest, AnImageHeaderAndItsDataBlockInEachEncoding) {
    std::vector<BYTE> data = Quadrants();
    const GBitmap bitmap = raster_test::BitmapOver(data, 2, 2, 24);
    struct Case {
        const char* name;
        JobOptions options;
        std::string head;
        std::string tail;
    };
    const std::string header = "1 AK 100 200 Q 3 h 8 i 2 j 2 k 2 2 g AP ";
    const Case cases[] = {
        {"hex",
         {true, 1, 0},
         header + "0 2 0 1 AQ 0 l \r\n<FF000000FF000000FFFFFFFF>\r\nAR\r\n",
         ">\r\nAR\r\n"},
        {"ASCII85, rows in runs", {true, 1, 1}, header + "0 2 1 2 AQ 0 l \r\n<~", "~>\r\nAR\r\n"},
        {"binary",
         {true, 0, 0},
         header + "0 2 0 0 AQ 0 l\r\n" +
             std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\x80\r\nAR\r\n", 17),
         "\x80\r\nAR\r\n"},
    };
    for (const Case& c : cases) {
        ImageJob job(c.options);
        ASSERT_EQ(job.Send(Raster(bitmap, {100, 200, 102, 202})), 0) << c.name;
        const std::string written = job.Since();
        EXPECT_EQ(written.substr(0, c.head.size()), c.head) << c.name;
        // Guards the suffix: with fewer bytes written than the tail, size minus tail size would
        // wrap round.
        ASSERT_GE(written.size(), c.tail.size());
        EXPECT_EQ(written.substr(written.size() - c.tail.size()), c.tail) << c.name;
    }
}

// At 72 dots an inch a 600-dot job draws one point per 600/72 dots. The image over 600 to 1200
// dots covers 72 to 144 points, its quadrants 36 points each, and 90 and 126 are their centres.
TEST(GPostScriptImageTest, GhostscriptDrawsTheImageInEachEncoding) {
    std::vector<BYTE> data = Quadrants();
    const GBitmap bitmap = raster_test::BitmapOver(data, 2, 2, 24);
    const std::vector<int> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
        black{0, 0, 0};
    struct Case {
        const char* name;
        JobOptions options;
        std::vector<int> quadrants[4];
    };
    // In grey, a printer that gives the driver no halftone matrix screens the image's grey
    // levels itself: red, green, blue and white go as their luminance.
    const Case cases[] = {
        {"colour, hex", {true, 1, 0}, {red, green, blue, white}},
        {"colour, ASCII85 and runs", {true, 1, 1}, {red, green, blue, white}},
        {"colour, binary", {true, 0, 0}, {red, green, blue, white}},
        {"grey, hex", {false, 1, 0}, {{76, 76, 76}, {151, 151, 151}, {28, 28, 28}, white}},
        {"grey, ASCII85 and runs",
         {false, 1, 1},
         {{76, 76, 76}, {151, 151, 151}, {28, 28, 28}, white}},
        {"grey, binary", {false, 0, 0}, {{76, 76, 76}, {151, 151, 151}, {28, 28, 28}, white}},
    };
    for (const Case& c : cases) {
        ImageJob job(c.options);
        // 600 x 600 dots at (600, 600): 72 to 144 points from the top left.
        ASSERT_EQ(job.Send(Raster(bitmap, {600, 600, 1200, 1200})), 0) << c.name;
        // A second image, and a rectangle after them, drawn alone: no line joins the
        // images' places.
        ASSERT_EQ(job.Send(Raster(bitmap, {1800, 600, 2400, 1200})), 0) << c.name;
        // This rectangle covers 2400 to 3000 dots, that is 288 to 360 points, so (288, 330) lies
        // on its left edge under a 24-dot (2.88-point) pen.
        job.Send(new GRectangleGraphic(
            {2400, 2400, 3000, 3000},
            [] {
                auto* bundle = new GGraphicBundle;
                bundle->SetPen(new GPen(24, new GColorPaint(new GRGBColor(0, 0, 0, 0)), 0));
                bundle->SetBrush(new GNoBrush);
                return bundle;
            }(),
            0));
        std::string bytes = job.Finish();
        // A binary-protocol job starts with these two bytes. They are dropped and the rest is
        // unquoted before Ghostscript reads the job.
        if (c.options.binary == 0) {
            ASSERT_EQ(bytes.substr(0, 2), "\x01\x4D") << c.name;
            bytes = Unquoted(bytes.substr(2));
        }
        const Rendered page = Render(bytes);
        ASSERT_EQ(page.exitCode, 0) << c.name << page.output;
        EXPECT_EQ(page.output.find("Error"), std::string::npos) << c.name << page.output;
        EXPECT_NE(page.output.find("%%[Page: 1]%%"), std::string::npos) << c.name;
        EXPECT_NE(page.output.find("%%[LastPage]%%"), std::string::npos) << c.name;
        // 4960 dots at 600 an inch are 595.2 points, so the page is 595 pixels wide.
        ASSERT_EQ(page.width, 595) << c.name << page.output;
        EXPECT_EQ(page.At(90, 90), c.quadrants[0]) << c.name;
        EXPECT_EQ(page.At(126, 90), c.quadrants[1]) << c.name;
        EXPECT_EQ(page.At(90, 126), c.quadrants[2]) << c.name;
        EXPECT_EQ(page.At(126, 126), c.quadrants[3]) << c.name;
        EXPECT_EQ(page.At(60, 60), white) << c.name << ": nothing beside the image";
        // 180 points are 1500 dots, between the first image's right edge (1200) and the second
        // image's left edge (1800).
        EXPECT_EQ(page.At(180, 72), white) << c.name << ": no line between the images";
        // The second image spans 216 to 288 points, so (234, 126) is the centre of its lower-left
        // quadrant.
        EXPECT_EQ(page.At(234, 126), c.quadrants[2]) << c.name << ": the second image drawn";
        EXPECT_EQ(page.At(288, 330), black) << c.name << ": the rectangle's edge";
    }
}

TEST(GPostScriptImageTest, PalettesInGreyAndColour) {
    // The bits 0 1 pick red then blue; the rest of the byte is padding.
    std::vector<BYTE> twoColours = {0x40}; // 0 1 0 0 0 0 0 0
    // Four 4-bit indices, 0, 1, 2 and 3, where the palette has only three entries.
    std::vector<BYTE> sixteen = {0x01, 0x23};
    auto* redBlue = raster_test::PaletteOf({GRGBColor(255, 0, 0, 0), GRGBColor(0, 0, 255, 0)});
    const GBitmap oneBit = raster_test::BitmapOver(twoColours, 2, 1, 1, redBlue);
    auto* ramp = raster_test::PaletteOf(
        {GRGBColor(0, 0, 0, 0), GRGBColor(255, 255, 255, 0), GRGBColor(255, 0, 0, 0)});
    const GBitmap fourBit = raster_test::BitmapOver(sixteen, 4, 1, 4, ramp);
    {
        ImageJob job({true});
        ASSERT_EQ(job.Send(Raster(oneBit, {0, 0, 2, 1})), 0);
        EXPECT_EQ(job.Since().substr(0, 44), "1 8 <FF00000000FF> AL 0 0 Q 3 h 1 i 2 j 1 k ");
    }
    {
        // At 1,200 dots grey images are not dithered: their palette goes as grey levels,
        // every entry of the depth there (missing ones black).
        ImageJob job({false, 1, 0, 1200});
        ASSERT_EQ(job.Send(Raster(fourBit, {0, 0, 4, 1})), 0);
        const std::string written = job.Since();
        // Sixteen grey entries for the 4-bit depth: black, white, red as 0x4C (76, the grey the
        // red quadrant takes in the test above), then thirteen black ones for the missing entries.
        EXPECT_EQ(written.substr(0, 44), "0 8 <00FF4C00000000000000000000000000> AL 0 ");
        EXPECT_NE(written.find("0 h 4 i 4 j 1 k 4 1 g AP "), std::string::npos) << written;
    }
    {
        // Dithered with the printer's halftone matrix, the rows are one bit deep with a black
        // and a white entry.
        ImageJob job({false, 1, 0, 600, true});
        // The 4 x 1 picture is drawn over 8 x 2 dots, and the dithered rows come out at that dot
        // size, as "8 j 2 k" shows.
        ASSERT_EQ(job.Send(Raster(fourBit, {0, 0, 8, 2})), 0);
        const std::string written = job.Since();
        EXPECT_EQ(written.substr(0, 26), "0 8 <00FF> AL 0 0 Q 0 h 1 ");
        EXPECT_NE(written.find("1 i 8 j 2 k 8 2 g AP "), std::string::npos) << written;
    }
}

TEST(GPostScriptImageTest, NothingOutsideTheClipAndNothingOfUndecodableData) {
    std::vector<BYTE> data = Quadrants();
    const GBitmap bitmap = raster_test::BitmapOver(data, 2, 2, 24);
    ImageJob job({true});
    auto* bundle = new GGraphicBundle;
    // The clip ends at 50 dots and the image starts at 100, so nothing of the image may be
    // written.
    bundle->SetClip(new GClipToSingleRectangle({0, 0, 50, 50}, 0, 0, 0));
    ASSERT_EQ(job.Send(Raster(bitmap, {100, 100, 102, 102}, bundle)), 0);
    const std::string outside = job.Since();
    EXPECT_EQ(outside.find(" AP "), std::string::npos) << outside;
    EXPECT_EQ(outside.find(" Q "), std::string::npos) << outside;

    // LZW data: a 32-bit size and the code stream.
    std::istringstream input(std::string(data.begin(), data.end()));
    std::ostringstream coded;
    GLzwCodec codec;
    ASSERT_TRUE(codec.Encode(input, coded));
    // A size of 12 in four little-endian bytes: one byte suffices since data.size() is 12.
    std::string good = std::string{char(data.size()), 0, 0, 0} + coded.str();
    // The same size followed by 20 bytes of 0xFF as the code stream.
    std::string bad = good.substr(0, 4) + std::string(20, '\xFF');
    auto lzw = [](std::string& bytes) {
        return GBitmap(0, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), 1,
                       GShortRect{0, 0, 2, 2}, 24, 1, 0, 3, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    };
    ImageJob codedJob({true});
    ASSERT_EQ(codedJob.Send(Raster(lzw(good), {600, 600, 602, 602})), 0);
    EXPECT_NE(codedJob.Since().find("<FF000000FF000000FFFFFFFF>"), std::string::npos)
        << "decoded pixels";
    // Marks before the undecodable raster so Since() shows only its output, which must be empty.
    codedJob.Mark();
    EXPECT_EQ(codedJob.Send(Raster(lzw(bad), {600, 600, 602, 602})), GPostScript::kRasterNotDrawn);
    EXPECT_EQ(codedJob.Since(), "") << "code that does not decode is not drawn as pixels";
}

TEST(GPostScriptImageTest, PatternsGoInBandsOfWholeRows) {
    struct Case {
        const char* name;
        SHORT width, height;
        std::vector<std::string> headers;
    };
    // Rows of 300 bytes: 54 to a band; rows of 18,000 bytes: a band each.
    const Case cases[] = {
        {"100 x 100", 100, 100, {"16200 0 54 0 1 AN l ", "13800 54 46 0 1 AN l "}},
        {"6,000 x 2", 6000, 2, {"18000 0 1 0 1 AN l ", "18000 1 1 0 1 AN l "}},
        {"8 x 8", 8, 8, {"192 0 8 0 1 AN l "}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> data(size_t(c.width) * 3 * size_t(c.height), 0x80);
        const GBitmap bitmap = raster_test::BitmapOver(data, c.width, c.height, 24);
        ImageJob job({true});
        ASSERT_EQ(job.driver.SetBrushPattern(bitmap), 0);
        const std::string written = job.Since();
        EXPECT_EQ(written.substr(0, 9), "1 AK 0 0 ") << c.name;
        EXPECT_NE(written.find("3 h 8 i 0 m " + std::to_string(c.width) + " j " +
                               std::to_string(c.height) + " k "),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(Count(written, " AN "), c.headers.size()) << c.name;
        for (const std::string& header : c.headers)
            EXPECT_NE(written.find(header), std::string::npos) << c.name << ": " << header;
        // Every case's pattern ends with this.
        EXPECT_EQ(written.substr(written.size() - 7), "\r\nAO G ") << c.name;
    }
    // Empty bitmaps give no bands, only the two short commands checked below.
    ImageJob job({true});
    EXPECT_EQ(job.driver.SetBrushPattern(GBitmap()), 0);
    EXPECT_EQ(job.driver.SetPenPattern(GBitmap()), 0);
    EXPECT_EQ(job.Since(), "E I ") << "no pattern: no brush and no pen";
}

// 128 * 128 pixels of 3 bytes are 49152 bytes. The pixel bytes are in blue, green, red order, so
// {0, 0, 255} is red.
TEST(GPostScriptImageTest, GhostscriptFillsWithAPatternOfSeveralBands) {
    // 128 x 128, left half red, right half blue: 49,152 bytes in four bands.
    std::vector<BYTE> data;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const std::vector<BYTE> pixel =
                x < 64 ? std::vector<BYTE>{0, 0, 255} : std::vector<BYTE>{255, 0, 0};
            data.insert(data.end(), pixel.begin(), pixel.end());
        }
    const GBitmap bitmap = raster_test::BitmapOver(data, 128, 128, 24);
    for (const JobOptions& options : {JobOptions{true, 1, 0}, JobOptions{true, 0, 0}}) {
        ImageJob job(options);
        ASSERT_EQ(job.driver.SetBrushPattern(bitmap), 0);
        const GCountedPtr noPen(new GNoPen);
        // The rectangle carries no bundle of its own. The test expects it filled with the pattern
        // set above and drawn with no outline.
        job.driver.VisitNoPen(static_cast<GNoPen*>(noPen.Get()));
        job.Send(new GRectangleGraphic({600, 600, 1200, 1200}, nullptr, 0));
        std::string bytes = job.Finish();
        if (options.binary == 0)
            bytes = Unquoted(bytes.substr(2));
        EXPECT_EQ(Count(bytes, " AN "), 4u);
        const Rendered page = Render(bytes);
        ASSERT_EQ(page.exitCode, 0) << page.output;
        ASSERT_EQ(page.width, 595) << page.output;
        // Cells start at the page's top left corner: dots 640 to 704 red, 704 to 768 blue.
        EXPECT_EQ(page.At(80, 80), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(page.At(88, 80), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(page.At(60, 80), (std::vector<int>{255, 255, 255}));
    }
}

TEST(GPostScriptImageTest, AOneBitImageUnderAMaskOperationPaintsItsInkInTheBrushColour) {
    // Black, white (0 1): the black pixel takes the brush colour, the white one leaves the
    // page; the rows go complemented (1 0, and the padding), the ink as the set bits.
    std::vector<BYTE> bits = {0x40};
    auto* blackWhite = raster_test::PaletteOf({GRGBColor(0, 0, 0, 0), GRGBColor(255, 255, 255, 0)});
    const GBitmap bitmap = raster_test::BitmapOver(bits, 2, 1, 1, blackWhite);
    ImageJob job({true});
    // A blue band over 144 to 288 points across the whole page, so the image's white pixel shows
    // blue under it rather than paper.
    job.Send(new GRectangleGraphic(
        {0, 1200, 4960, 2400},
        [] {
            auto* bundle = new GGraphicBundle;
            bundle->SetPen(new GNoPen);
            bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 255, 0)), 0));
            return bundle;
        }(),
        0));
    const GCountedPtr brush(new GBrush(new GColorPaint(new GRGBColor(255, 0, 0, 0)), 0));
    // The red brush and the raster operation are set after the rectangle, which used its own blue
    // brush. Marking after them leaves only the raster's output in Since().
    job.driver.VisitBrush(static_cast<GBrush*>(brush.Get()));
    const GCountedPtr rop(new GRasterOperation(0x0088, 1, 0));
    job.driver.VisitRasterOperation(static_cast<GRasterOperation*>(rop.Get()));
    job.Mark();
    ASSERT_EQ(job.Send(Raster(bitmap, {600, 1800, 1200, 2100})), 0);
    const std::string written = job.Since();
    EXPECT_EQ(written.find(" AL "), std::string::npos) << written;
    EXPECT_NE(written.find("1 i 2 j 1 k "), std::string::npos) << written;
    // 0x40 complemented is 0xBF: the bits 1 0 and six padding ones.
    EXPECT_NE(written.find("<BF>"), std::string::npos) << "the ink as the set bit: " << written;
    const Rendered page = Render(job.Finish());
    ASSERT_EQ(page.width, 595) << page.output;
    // The image covers 72 to 144 points across and 216 to 252 down. The pixel at 72 to 108 holds
    // the ink, and the one at 108 to 144 lets the band through.
    EXPECT_EQ(page.At(90, 234), (std::vector<int>{255, 0, 0})) << "ink in the brush colour";
    EXPECT_EQ(page.At(126, 234), (std::vector<int>{0, 0, 255})) << "the page shows through";
}

} // namespace
