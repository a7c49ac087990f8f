// What Ghostscript draws of the driver's jobs, measured against the reference drawing of the
// same commands: the representative page's vector and raster parts in grey and in colour, the
// page with its text in each kind of downloaded font, and a job of two pages cut apart by
// page.
#include "output/postscript/GPostScript.h"

#include "fonts/GTTMappedFontBody.h"
#include "fonts/ttftfile.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Gdi.h"
#include "tests/fonts/TextFontTestSupport.h"

#include "graphics/GDitherMatrix.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GPageCommand.h"
#include "graphics/GRasterGraphic.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/postscript/PSWriterTestSupport.h"
#include "tests/output/postscript/ReferenceDrawing.h"
#include "tests/output/postscript/RepresentativePage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDpi = 300;

GCommand* CommandOf(const GCountedPtr& held) { return static_cast<GCommand*>(held.Get()); }

std::vector<GCountedPtr> RepresentativeCommands() {
    std::vector<GCountedPtr> all = representative::VectorPart(kDpi);
    for (GCountedPtr& raster : representative::RasterPart(kDpi))
        all.push_back(std::move(raster));
    return all;
}

GPageStart* A4Page(const std::vector<std::pair<uint32_t, SHORT>>& values = {}) {
    auto* page = new GState(256);
    for (const auto& [key, value] : values)
        page->AddChild(new GValueAttribute(value, key));
    const SHORT w = representative::PageWidth(kDpi), h = representative::PageHeight(kDpi);
    page->AddChild(new GMedia("A4", {w, h}, {SHORT(w - 100), SHORT(h - 100)}, {50, 50}, 0, 9, kDpi,
                              kDpi, 259, 0, "", ""));
    return new GPageStart(page, 0);
}

// The printer's ordered dither: a 4 x 4 pattern whose cells spread the 256 levels evenly.
GConfiguration* PrinterConfiguration() {
    constexpr BYTE kOrder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    BYTE cells[16];
    for (size_t i = 0; i < 16; ++i)
        cells[i] = BYTE(kOrder[i] * 16 + 8);
    auto* matrices = new GConfiguration(330);
    matrices->AddChild(new GDitherMatrix(4, 4, cells, kDpi, kDpi, 0, 0, 0, 0));
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(matrices);
    return configuration;
}

// How a job downloads its fonts: the outline setting (570) and the printer's flags.
struct FontDownload {
    SHORT outlineSetting = -1; // -1: not given
    DWORD printerFlags = 0;
};

// A job of the representative page at 300 dots an inch through the driver, `pages` times,
// with the commands given after each page's own.
std::string DriverJob(bool colour, int pages = 1, const std::vector<GCountedPtr>& more = {},
                      FontDownload fonts = {}) {
    RecordingChannel channel;
    channel.Open(KvWString("Representative"));
    GPostScript driver(101);
    driver.SetConfiguration(PrinterConfiguration());
    driver.SetPrinterFlags(fonts.printerFlags);
    auto send = [&](GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        EXPECT_EQ(dynamic_cast<const GErrorCommand*>(answer.Get()), nullptr);
    };
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(colour ? 0 : 1, 296));
    if (fonts.outlineSetting >= 0)
        settings->AddChild(new GValueAttribute(fonts.outlineSetting, 570));
    auto* resolution = new GState(249);
    resolution->AddChild(new GValueAttribute(kDpi, 323));
    resolution->AddChild(new GValueAttribute(kDpi, 324));
    settings->AddChild(resolution);
    auto* start =
        new GDocumentStart(KvWString("Representative"), KvWString("LPT1:"), nullptr, settings, 0);
    start->SetOutputChannel(&channel);
    send(start);
    for (int page = 0; page < pages; ++page) {
        send(A4Page());
        for (const GCountedPtr& command : RepresentativeCommands())
            send(CommandOf(command));
        for (const GCountedPtr& command : more)
            send(CommandOf(command));
        send(new GPageEnd(nullptr, 0));
    }
    send(new GDocumentEnd(KvWString("Representative"), KvWString("LPT1:"), nullptr, 0));
    return channel.bytes;
}

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> levels;
    int At(int x, int y, int c) const {
        return levels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
    }
};

// A portable grey map (P5) or pixel map (P6).
Picture ReadPortableMap(const std::string& bytes) {
    Picture picture;
    size_t at = 0;
    std::vector<long> fields;
    while (at < bytes.size() && fields.size() < 4) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const size_t end = bytes.find_first_of(" \t\r\n", at);
        const std::string field = bytes.substr(at, end - at);
        fields.push_back(fields.empty() ? (field == "P5"   ? 1
                                           : field == "P6" ? 3
                                                           : 0)
                                        : std::atol(field.c_str()));
        at = end;
    }
    if (fields.size() != 4 || fields[0] == 0)
        return picture;
    picture.channels = int(fields[0]);
    picture.width = int(fields[1]);
    picture.height = int(fields[2]);
    const size_t size = size_t(picture.width) * size_t(picture.height) * size_t(picture.channels);
    if (at + 1 + size > bytes.size())
        return Picture{};
    picture.levels.assign(bytes.begin() + long(at + 1), bytes.begin() + long(at + 1 + size));
    return picture;
}

// Ghostscript's rendering at 300 dots an inch with anti-aliasing off.
Picture Render(const std::string& job, bool colour, std::string* messages) {
    TempDir dir;
    WriteFile(dir.file("job.ps"), job);
    const CommandResult run = RunCommand(
        std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -dTextAlphaBits=1 -dGraphicsAlphaBits=1 "
                    "-r300 -sDEVICE=") +
        (colour ? "ppmraw" : "pgmraw") + " -sOutputFile=" + dir.file("page.pnm") + " " +
        dir.file("job.ps"));
    *messages = run.output;
    return ReadPortableMap(ReadFile(dir.file("page.pnm")));
}

Picture ReferenceOf(const ReferenceDrawing& reference, bool colour) {
    Picture picture;
    picture.width = reference.Width();
    picture.height = reference.Height();
    picture.channels = colour ? 3 : 1;
    const std::vector<uint8_t> rgb = reference.Rgb();
    if (colour) {
        picture.levels = rgb;
    } else {
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            picture.levels.push_back(
                GGrayConversion::GrayByLuminance(rgb[i], rgb[i + 1], rgb[i + 2]));
    }
    return picture;
}

struct Comparison {
    long compared = 0;
    long differing = 0;
    int worstBlock = 0; // differing pixels of the worst 16 x 16 block
    double worstImageMean = 0;
    std::string Describe() const {
        std::ostringstream out;
        out << differing << " of " << compared << " pixels differ, worst block " << worstBlock
            << " of 256, worst image area " << worstImageMean << " levels apart on average";
        return out.str();
    }
    bool Passes() const {
        return differing * 1000 <= compared * 2 && worstBlock <= 64 && worstImageMean <= 8;
    }
};

bool InAny(const std::vector<RECT>& areas, int x, int y) {
    return std::any_of(areas.begin(), areas.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

// A pixel differs when its level is more than 64 from every reference pixel within one pixel.
// Image areas are measured instead after an 8 x 8 box blur of both, by their mean difference.
Comparison Compare(const Picture& drawn, const Picture& reference,
                   const std::vector<RECT>& imageAreas) {
    Comparison result;
    const int width = std::min(drawn.width, reference.width);
    const int height = std::min(drawn.height, reference.height);
    const int blocksAcross = (width + 15) / 16;
    std::vector<int> blocks(size_t(blocksAcross) * size_t((height + 15) / 16));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (InAny(imageAreas, x, y))
                continue;
            ++result.compared;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int rx = x + dx, ry = y + dy;
                    if (rx < 0 || ry < 0 || rx >= width || ry >= height)
                        continue;
                    bool close = true;
                    for (int c = 0; c < drawn.channels && close; ++c)
                        close = std::abs(drawn.At(x, y, c) - reference.At(rx, ry, c)) <= 64;
                    near = close;
                }
            if (!near) {
                ++result.differing;
                ++blocks[size_t(y / 16) * size_t(blocksAcross) + size_t(x / 16)];
            }
        }
    result.worstBlock = blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end());
    for (const RECT& area : imageAreas) {
        double total = 0;
        long count = 0;
        for (int y = int(area.top); y + 8 <= int(area.bottom) && y + 8 <= height; y += 8)
            for (int x = int(area.left); x + 8 <= int(area.right) && x + 8 <= width; x += 8)
                for (int c = 0; c < drawn.channels; ++c) {
                    long a = 0, b = 0;
                    for (int dy = 0; dy < 8; ++dy)
                        for (int dx = 0; dx < 8; ++dx) {
                            a += drawn.At(x + dx, y + dy, c);
                            b += reference.At(x + dx, y + dy, c);
                        }
                    total += std::abs(double(a - b)) / 64;
                    ++count;
                }
        if (count)
            result.worstImageMean = std::max(result.worstImageMean, total / double(count));
    }
    return result;
}

TEST(GPostScriptRenderingTest, TheRepresentativePageMatchesItsReferenceDrawing) {
    ReferenceDrawing reference(representative::PageWidth(kDpi), representative::PageHeight(kDpi));
    for (const GCountedPtr& command : RepresentativeCommands()) {
        const GCountedPtr answer = reference.Process(CommandOf(command));
        ASSERT_EQ(dynamic_cast<const GErrorCommand*>(answer.Get()), nullptr);
    }
    ASSERT_EQ(reference.ImageAreas().size(), 2u);
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        std::string messages;
        const Picture drawn = Render(DriverJob(colour), colour, &messages);
        EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
        ASSERT_GE(drawn.width, reference.Width() - 1) << messages;
        ASSERT_GE(drawn.height, reference.Height() - 1) << messages;
        const Comparison result =
            Compare(drawn, ReferenceOf(reference, colour), reference.ImageAreas());
        EXPECT_TRUE(result.Passes()) << result.Describe();
    }
}

// The comparison itself must see a fault: the same page with one rectangle left out fails.
TEST(GPostScriptRenderingTest, TheComparisonSeesAMissingShape) {
    ReferenceDrawing reference(representative::PageWidth(kDpi), representative::PageHeight(kDpi));
    for (const GCountedPtr& command : RepresentativeCommands())
        reference.Process(CommandOf(command));
    const Picture good = ReferenceOf(reference, false);
    Picture faulty = good;
    // A mid-grey square of 60 dots, where the page is white or any colour.
    for (int y = 100; y < 160; ++y)
        for (int x = 100; x < 160; ++x)
            faulty.levels[size_t(y) * size_t(good.width) + size_t(x)] =
                good.levels[size_t(y) * size_t(good.width) + size_t(x)] > 127 ? 0 : 255;
    EXPECT_TRUE(Compare(good, good, reference.ImageAreas()).Passes());
    const Comparison result = Compare(faulty, good, reference.ImageAreas());
    EXPECT_FALSE(result.Passes()) << result.Describe();
    EXPECT_EQ(result.worstBlock, 256) << result.Describe();
}

// --- Pictures past the sheet -----------------------------------------------------------------

// A grey (or colour) job at 300 dots an inch of one A4 page, with the page's values given
// (its turn, 265, and the rotation flag, 954), holding one picture of 8-bit grey pixels over
// the destination given (nothing for an empty one).
std::string PictureJob(const GBitmap& picture, GShortRect destination, bool colour = false,
                       const std::vector<std::pair<uint32_t, SHORT>>& pageValues = {}) {
    RecordingChannel channel;
    channel.Open(KvWString("Picture"));
    GPostScript driver(101);
    driver.SetConfiguration(PrinterConfiguration());
    auto send = [&](GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr answer = driver.Process(command);
        EXPECT_EQ(dynamic_cast<const GErrorCommand*>(answer.Get()), nullptr);
    };
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(colour ? 0 : 1, 296));
    auto* resolution = new GState(249);
    resolution->AddChild(new GValueAttribute(kDpi, 323));
    resolution->AddChild(new GValueAttribute(kDpi, 324));
    settings->AddChild(resolution);
    auto* start =
        new GDocumentStart(KvWString("Picture"), KvWString("LPT1:"), nullptr, settings, 0);
    start->SetOutputChannel(&channel);
    send(start);
    send(A4Page(pageValues));
    GShortRect area;
    picture.GetRectangle(area);
    if (destination.right > destination.left)
        send(new GRasterGraphic(picture, nullptr, area, destination, GBitmap()));
    send(new GPageEnd(nullptr, 0));
    send(new GDocumentEnd(KvWString("Picture"), KvWString("LPT1:"), nullptr, 0));
    return channel.bytes;
}

GBitmap GreyPicture(const std::vector<BYTE>& levels, SHORT width, SHORT height) {
    return GBitmap(0, const_cast<BYTE*>(levels.data()), DWORD(levels.size()), 1,
                   GShortRect{0, 0, width, height}, 8, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
}

long DifferingPixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.levels.size() != b.levels.size())
        return -1;
    long differing = 0;
    for (size_t i = 0; i < a.levels.size(); ++i)
        differing += a.levels[i] != b.levels[i];
    return differing;
}

// A dithered picture is made at the printer's dots. One reaching far past the sheet (a 16-bit
// destination reaches 120 times a page) is made only where it shows: it costs what a picture
// over the sheet alone costs, and the sheet shows the same dots; one wholly past the sheet
// costs nothing.
TEST(GPostScriptRenderingTest, APictureFarPastTheSheetCostsWhatItsPartOnTheSheetCosts) {
    const SHORT w = representative::PageWidth(kDpi), h = representative::PageHeight(kDpi);
    // Black and white above, white and black below: over the sheet, or twice its size about
    // its middle, the four quarters meet in the sheet's middle.
    const std::vector<BYTE> quarters = {0, 255, 255, 0};
    const GBitmap picture = GreyPicture(quarters, 2, 2);
    const std::string none = PictureJob(picture, {});
    const std::string onSheet = PictureJob(picture, {0, 0, w, h});
    const std::string past =
        PictureJob(picture, {SHORT(-w / 2), SHORT(-h / 2), SHORT(w + w / 2), SHORT(h + h / 2)});
    const std::string beyond = PictureJob(picture, {SHORT(w + 10), SHORT(h + 10), 32000, 32000});
    // The sheet's dots are taken whole where its edge cuts one (842 points are 3,508 1/3
    // dots): a row more at most, its bytes in hexadecimal.
    const size_t aRow = size_t(w) / 8 * 2 + 64;
    EXPECT_LE(past.size(), onSheet.size() + aRow);
    EXPECT_LE(beyond.size(), none.size() + 64);
    // One grey pixel over nearly all 16-bit space right and below (the fuzzing input that took
    // half a minute): no more than the same pixel over the sheet.
    const std::vector<BYTE> grey = {128};
    const GBitmap pixel = GreyPicture(grey, 1, 1);
    const std::string pixelOnSheet = PictureJob(pixel, {0, 0, w, h});
    const std::string pixelFar = PictureJob(pixel, {0, -1, 22563, 22530});
    EXPECT_LE(pixelFar.size(), pixelOnSheet.size() + aRow);

    std::string messages;
    const Picture drawnOnSheet = Render(onSheet, false, &messages);
    ASSERT_GE(drawnOnSheet.width, w - 1) << messages;
    const Picture drawnPast = Render(past, false, &messages);
    EXPECT_EQ(DifferingPixels(drawnPast, drawnOnSheet), 0);
    const struct {
        int x, y, level;
    } kQuarters[] = {{w / 4, h / 4, 0},
                     {3 * w / 4, h / 4, 255},
                     {w / 4, 3 * h / 4, 255},
                     {3 * w / 4, 3 * h / 4, 0}};
    for (const auto& q : kQuarters)
        EXPECT_EQ(drawnPast.At(q.x, q.y, 0), q.level) << q.x << ", " << q.y;
    EXPECT_EQ(
        DifferingPixels(Render(pixelFar, false, &messages), Render(pixelOnSheet, false, &messages)),
        0)
        << messages;
    const Picture drawnBeyond = Render(beyond, false, &messages);
    EXPECT_EQ(std::count(drawnBeyond.levels.begin(), drawnBeyond.levels.end(), 255),
              long(drawnBeyond.levels.size()))
        << "nothing of it lands on the sheet";
}

// Every turn of the page: the grey job dithers the picture and makes only the dots on the
// sheet; the colour job sends the picture's own pixels and leaves the cut to the interpreter.
// The sheet shows the same, whatever part of driver space the turn puts on it.
TEST(GPostScriptRenderingTest, APictureFarPastTheSheetShowsAsTheInterpreterWouldCutIt) {
    // A checker of 16 x 16 cells, each 1,000 dots over the destination: several of its edges
    // cross the sheet wherever it lies.
    std::vector<BYTE> checker(256);
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = BYTE(((i / 16) + (i % 16)) % 2 ? 255 : 0);
    const GBitmap picture = GreyPicture(checker, 16, 16);
    const GShortRect farPast{-8000, -8000, 8000, 8000};
    const std::vector<std::pair<uint32_t, SHORT>> kTurns[] = {
        {}, {{265, 90}}, {{265, 90}, {954, 1}}, {{265, 180}}, {{265, 270}}, {{265, 270}, {954, 1}},
    };
    for (const auto& turn : kTurns) {
        SCOPED_TRACE(turn.empty() ? 0 : turn[0].second + (turn.size() > 1 ? 1 : 0));
        std::string messages;
        const std::string grey = PictureJob(picture, farPast, false, turn);
        const Picture cut = Render(grey, false, &messages);
        ASSERT_GT(cut.width, 0) << messages;
        const Picture whole = Render(PictureJob(picture, farPast, true, turn), false, &messages);
        EXPECT_EQ(DifferingPixels(cut, whole), 0);
        const long black = std::count(cut.levels.begin(), cut.levels.end(), 0);
        EXPECT_GT(black, long(cut.levels.size()) / 5) << "the checker shows";
        EXPECT_LT(black, long(cut.levels.size()) * 4 / 5) << "the checker shows";
        EXPECT_LT(grey.size(), size_t(2 * 2480 * 3508 / 8 * 2)) << "no more than the sheet";
    }
}

// --- Text ------------------------------------------------------------------------------------

// A face of the page's text as the platform's font service realises it at the page's height.
struct RealisedFace {
    HDC dc = nullptr;
    HFONT font = nullptr;
    std::vector<INT> advances; // of 32 to 126
};

const RealisedFace& Realised(const KvCString& name, int height) {
    static std::map<std::pair<std::string, int>, RealisedFace> faces;
    const auto key = std::make_pair(std::string(name.data(), name.length()), height);
    auto found = faces.find(key);
    if (found != faces.end())
        return found->second;
    RealisedFace& face = faces[key];
    const std::u16string wide(key.first.begin(), key.first.end());
    face.dc = CreateCompatibleDC(nullptr);
    face.font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            NONANTIALIASED_QUALITY, 0, wide.c_str());
    SelectObject(face.dc, face.font);
    face.advances.assign(95, 0);
    GetCharWidth32W(face.dc, 32, 126, face.advances.data());
    return face;
}

// A page face: outlines from its TrueType file, glyph bitmaps from the platform at its height.
class PageFont : public TestTextFont {
public:
    PageFont(GTextFontBody* body, GTTFontFile* file)
        : TestTextFont(body, nullptr, 2), file_(file) {}
    GTTFontFile* TrueTypeFile() const override { return file_; }
    DWORD GlyphBitmap(WORD code, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        bitmap = nullptr;
        cell = {};
        const RealisedFace& face = Realised(Name(), Height());
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS metrics{};
        const DWORD size =
            GetGlyphOutlineW(face.dc, code, GGO_BITMAP, &metrics, 0, nullptr, &identity);
        if (size == GDI_ERROR || size == 0)
            return 0;
        auto* bits = new BYTE[size];
        if (GetGlyphOutlineW(face.dc, code, GGO_BITMAP, &metrics, size, bits, &identity) != size) {
            delete[] bits;
            return 0;
        }
        cell = {metrics.gmptGlyphOrigin.x, metrics.gmptGlyphOrigin.y, LONG(metrics.gmBlackBoxX),
                LONG(metrics.gmBlackBoxY)};
        bitmap = new GByteBlock(bits, size, 1);
        return size;
    }

private:
    GTTFontFile* file_;
};

// The representative page's text: 50 lines of 80 characters of 10-point text, alternating
// between DejaVu Sans and DejaVu Serif, each character at its own advance, below the shapes'
// top band and over the rest. The fonts offer both outlines and bitmaps: the job's settings
// choose the kind of download.
struct PageText {
    std::unique_ptr<GTTFontFile> files[2];
    std::vector<GCountedPtr> commands;
    std::vector<RECT> cells; // each character's advance by the face's height

    PageText() {
        static const char* const kFaces[2] = {"DejaVu Sans", "DejaVu Serif"};
        static const char* const kFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};
        const int height = int(std::lround(10.0 * kDpi / 72.0));
        representative::Random random(61);
        for (int f = 0; f < 2; ++f)
            files[f] = std::make_unique<GTTFontFile>(
                nullptr, new GTTMappedFontBody(WORD(f + 1), KvWString(KvCString(kFiles[f]))));
        for (int line = 0; line < 50; ++line) {
            const int f = line % 2;
            const RealisedFace& face = Realised(KvCString(kFaces[f]), height);
            GTextMetrics metrics = AsciiMetrics();
            metrics.height = SHORT(height);
            metrics.long4 = 16;
            GTextAngleBlock angles;
            angles.value2 = 3; // outlines and bitmaps
            PageFont font(new TestTextFontBody(metrics, kFaces[f], new TestWidthSource, angles),
                          files[f].get());
            std::u16string chars;
            std::vector<GShortPoint> positions;
            int x = representative::PageWidth(kDpi) / 20;
            const SHORT y = SHORT(200 + line * 62);
            for (int i = 0; i < 80; ++i) {
                const int code = random.Between(33, 127);
                chars += char16_t(code);
                positions.push_back({SHORT(x), y});
                const int advance = face.advances[size_t(code - 32)];
                cells.push_back({x, y - height * 4 / 5, x + advance, y + height / 4});
                x += advance;
            }
            auto* graphic = new GTextStringGraphic(
                new PageFont(font), reinterpret_cast<const WCHAR*>(chars.data()), 0, 16,
                positions.data(), ULONG(chars.size()),
                representative::Bundle(new GNoPen, new GBrush(representative::Colour(0, 0, 0), 0)));
            graphic->OwnBorrowedData();
            commands.emplace_back(graphic);
        }
    }
};

// Ink (level below 128) inside the rectangle.
long InkIn(const Picture& picture, const RECT& r) {
    long ink = 0;
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, picture.height); ++y)
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, picture.width); ++x)
            ink += picture.At(int(x), int(y), 0) < 128 ? 1 : 0;
    return ink;
}

// Whether the rectangle is white paper.
bool IsBlank(const Picture& picture, const RECT& r) {
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, picture.height); ++y)
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, picture.width); ++x)
            if (picture.At(int(x), int(y), 0) < 250)
                return false;
    return true;
}

// The comparison's allowance of a few hundred pixels a block lets a glyph or two go missing
// unseen: where a character stands on white paper, its ink must match the reference's too.
long CellsWithoutTheirInk(const Picture& drawn, const Picture& expected, const Picture& paper,
                          const std::vector<RECT>& cells) {
    long wrong = 0;
    for (const RECT& cell : cells) {
        if (!IsBlank(paper, cell))
            continue;
        const long want = InkIn(expected, cell);
        const long got = InkIn(drawn, cell);
        if (got * 2 < want || got > want * 2 + 16)
            ++wrong;
    }
    return wrong;
}

TEST(GPostScriptRenderingTest, ThePagesTextMatchesItsReferenceDrawingInEveryDownloadKind) {
    const PageText text;
    ReferenceDrawing reference(representative::PageWidth(kDpi), representative::PageHeight(kDpi));
    for (const GCountedPtr& command : RepresentativeCommands())
        reference.Process(CommandOf(command));
    const Picture paper = ReferenceOf(reference, false);
    for (const GCountedPtr& command : text.commands)
        reference.Process(CommandOf(command));
    const Picture expected = ReferenceOf(reference, false);
    struct Case {
        const char* name;
        FontDownload fonts;
        const char* marker;
    };
    const Case cases[] = {
        {"Type 42", {0, 0}, "initFont"},
        {"Type 1", {1, 0}, "DefineNewType1Font"},
        {"Type 3", {0, 0x40000000}, "DefineNewFont"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = DriverJob(false, 1, text.commands, c.fonts);
        ASSERT_NE(job.find(c.marker), std::string::npos);
        std::string messages;
        const Picture drawn = Render(job, false, &messages);
        EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
        ASSERT_GE(drawn.width, reference.Width() - 1) << messages;
        const Comparison result = Compare(drawn, expected, reference.ImageAreas());
        EXPECT_TRUE(result.Passes()) << result.Describe();
        EXPECT_EQ(CellsWithoutTheirInk(drawn, expected, paper, text.cells), 0);
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(GPostScriptRenderingTest, PagesRenderAloneAndStayInsideTheMedia) {
    TempDir dir;
    WriteFile(dir.file("job.ps"), DriverJob(true, 2));
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";

    const CommandResult all = RunCommand(gs + "-sDEVICE=nullpage " + dir.file("job.ps"));
    EXPECT_EQ(all.exitCode, 0) << all.output;
    EXPECT_EQ(all.output.find("Error"), std::string::npos) << all.output;
    EXPECT_EQ(Count(all.output, "%%[Page: 1]%%"), 1u) << all.output;
    EXPECT_EQ(Count(all.output, "%%[Page: 2]%%"), 1u) << all.output;
    EXPECT_EQ(Count(all.output, "%%[LastPage]%%"), 1u) << all.output;

    const CommandResult boxes = RunCommand(gs + "-sDEVICE=bbox " + dir.file("job.ps"));
    EXPECT_EQ(boxes.exitCode, 0) << boxes.output;
    EXPECT_EQ(Count(boxes.output, "%%BoundingBox:"), 2u) << boxes.output;
    for (size_t at = boxes.output.find("%%BoundingBox:"); at != std::string::npos;
         at = boxes.output.find("%%BoundingBox:", at + 1)) {
        int left = -1, bottom = -1, right = 0, top = 0;
        ASSERT_EQ(std::sscanf(boxes.output.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &left,
                              &bottom, &right, &top),
                  4);
        EXPECT_GE(left, 0);
        EXPECT_GE(bottom, 0);
        EXPECT_LE(right, 595);
        EXPECT_LE(top, 842);
        EXPECT_LT(left, right);
        EXPECT_LT(bottom, top);
    }

    // The page-selection tool finds the pages by their structure comments.
    const CommandResult cut =
        RunCommand("psselect -p2 " + dir.file("job.ps") + " " + dir.file("page2.ps"));
    ASSERT_EQ(cut.exitCode, 0) << cut.output;
    const std::string alone = ReadFile(dir.file("page2.ps"));
    EXPECT_EQ(Count(alone, "\n%%Page:"), 1u);
    const CommandResult second = RunCommand(gs + "-sDEVICE=nullpage " + dir.file("page2.ps"));
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output.find("Error"), std::string::npos) << second.output;
    EXPECT_EQ(Count(second.output, "%%[Page: 2]%%"), 1u) << second.output;
    EXPECT_EQ(Count(second.output, "%%[Page: 1]%%"), 0u) << second.output;
}

} // namespace
