// A one-page PostScript job from any settings (title, media-type name, copies, duplex, tray,
// orientation, the data and screen keys 574 to 584, raw mode, rotation) and any list of
// graphics, images and patterns. Nothing may end the process, and the job must read as a
// structured document: only the structure comments the driver writes start a line with
// "%%", pages come in order, "%%EOF" closes the job once, and every string literal outside
// the data blocks is closed (a name that broke out of its string would run as code).
//
// Under the binary protocol data blocks are raw bytes that no line reader can skip, so there
// only the document set-up is read, up to "%%EndSetup", and the job's end.
//
// Input: the settings (a title and a media-type name, each a length byte and bytes; then a
// 16-bit value for each key of kKeys), then actions, each a kind byte and its arguments.
#include "output/postscript/GPostScript.h"

#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GPathGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterGraphic.h"
#include "graphics/GRasterOperation.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/GShapeGraphics.h"
#include "tests/graphics/ChannelTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKeys[] = {247, 253, 258, 265, 296, 325, 574, 575, 576, 577,
                              578, 579, 580, 581, 582, 583, 584, 600, 954};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t s16() {
        const uint16_t low = u8();
        return static_cast<int16_t>(low | u8() << 8);
    }
    std::string text() {
        std::string out;
        for (uint8_t n = u8(); n > 0 && !done(); --n)
            out += char(u8());
        return out;
    }
    GShortPoint point() {
        const int16_t x = s16();
        return {x, s16()};
    }
    GShortRect rect() {
        const int16_t left = s16();
        const int16_t top = s16();
        const int16_t right = s16();
        return {left, top, right, s16()};
    }
    std::vector<GShortPoint> points() {
        std::vector<GShortPoint> result(u8() % 64);
        for (GShortPoint& p : result)
            p = point();
        return result;
    }
    // A small bitmap: width and height 1 to 64, depth 1, 4, 8 or 24, a palette for the
    // indexed depths, LZW-coded data (of any bytes) now and then.
    GBitmap bitmap() {
        const SHORT width = SHORT(1 + u8() % 64);
        const SHORT height = SHORT(1 + u8() % 64);
        static constexpr BYTE kDepths[] = {1, 4, 8, 24};
        const uint8_t form = u8();
        const BYTE bits = kDepths[form % 4];
        const bool coded = (form & 0x80) != 0;
        const size_t rowBytes = (size_t(width) * bits + 7) / 8;
        const size_t size = coded ? 4 + size_t(u8()) : rowBytes * size_t(height);
        auto* data = new BYTE[size];
        for (size_t i = 0; i < size; ++i)
            data[i] = u8();
        GPaletteTable* palette = nullptr;
        if (bits <= 8) {
            std::vector<GRGBColor> colours;
            for (uint32_t i = 0; i < (1u << bits) && i < 16; ++i)
                colours.emplace_back(u8(), u8(), u8(), 0);
            std::vector<const GColor*> entries;
            for (const GRGBColor& colour : colours)
                entries.push_back(&colour);
            palette = new GPaletteTable(entries);
        }
        return GBitmap(1, data, DWORD(size), 1, GShortRect{0, 0, width, height}, bits, 1, 0,
                       coded ? 3 : 0, palette, 0, 0, 0, 0, 0, 0, 0, 0);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

GPointArray ArrayOf(std::vector<GShortPoint>& points) {
    return {1, points.data(), points.data(), ULONG(points.size())};
}

void Apply(GPostScript& driver, MPersistentObject* object) {
    const GCountedPtr held(object);
    if (auto* command = dynamic_cast<GCommand*>(object))
        driver.Process(command);
}

void Draw(GPostScript& driver, Input& in) {
    const uint8_t kind = in.u8();
    switch (kind % 9) {
    case 0: {
        std::vector<GShortPoint> points = in.points();
        Apply(driver, new GPolygonGraphic(ArrayOf(points), nullptr, 0));
        break;
    }
    case 1: {
        std::vector<GShortPoint> points = in.points();
        Apply(driver, new GPolyBezierGraphic(ArrayOf(points), nullptr, 0));
        break;
    }
    case 2: {
        const GShortRect box = in.rect();
        const GShortPoint first = in.point();
        Apply(driver, new GChordGraphic(box, first, in.point(), in.u8() & 1, nullptr, 0));
        break;
    }
    case 3:
        Apply(driver, new GRectangleGraphic(in.rect(), nullptr, 0));
        break;
    case 4: {
        const GBitmap bitmap = in.bitmap();
        GShortRect area;
        bitmap.GetRectangle(area);
        Apply(driver, new GRasterGraphic(bitmap, nullptr, area, in.rect(), GBitmap()));
        break;
    }
    case 5:
        if (kind & 0x80)
            driver.SetPenPattern(in.bitmap());
        else
            driver.SetBrushPattern(in.bitmap());
        break;
    case 6: {
        const GCountedPtr rop(new GRasterOperation(WORD(in.s16()), 1, 0));
        driver.VisitRasterOperation(static_cast<GRasterOperation*>(rop.Get()));
        break;
    }
    case 7: {
        const GCountedPtr clip(new GClipToSingleRectangle(in.rect(), in.u8() % 2, 0, 0));
        driver.VisitClipToSingleRectangle(static_cast<GClipToSingleRectangle*>(clip.Get()));
        break;
    }
    default: {
        auto* path = new GPathGraphic(nullptr, 0);
        for (uint8_t i = in.u8() % 4; i > 0; --i) {
            std::vector<GShortPoint> points = in.points();
            path->AddChild(new GPolygonGraphic(ArrayOf(points), nullptr, 0));
        }
        Apply(driver, path);
        break;
    }
    }
}

[[noreturn]] void Fail(const char* why, const std::string& line) {
    std::fprintf(stderr, "fuzz_ps_driver: %s: %.200s\n", why, line.c_str());
    __builtin_trap();
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The structure comments the driver writes.
bool IsKnownComment(const std::string& line) {
    static const char* const kComments[] = {"%%Title: ",
                                            "%%Creator: ",
                                            "%%BoundingBox: ",
                                            "%%Pages: ",
                                            "%%PageOrder: ",
                                            "%%DocumentNeededResources:",
                                            "%%DocumentSuppliedResources:",
                                            "%%DocumentData: ",
                                            "%%LanguageLevel: ",
                                            "%%EndComments",
                                            "%%BeginProlog",
                                            "%%BeginResource: ",
                                            "%%EndResource",
                                            "%%EndProlog",
                                            "%%BeginSetup",
                                            "%%EndSetup",
                                            "%%Page: ",
                                            "%%BeginPageSetup",
                                            "%%EndPageSetup",
                                            "%%PageTrailer",
                                            "%%Trailer",
                                            "%%+ ",
                                            "%%EOF"};
    for (const char* comment : kComments)
        if (StartsWith(line, comment))
            return true;
    return false;
}

// Reads the job line by line: the data blocks behind the data operator are passed over,
// string literals are followed across lines (with their escapes), comments outside strings
// end at the line end.
void CheckDocument(const std::string& job, bool binary) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = job.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(job.substr(start, end - start));
    if (start < job.size())
        lines.push_back(job.substr(start));
    if (lines.empty())
        return;
    if (lines.back() == "\x04")
        lines.pop_back();
    if (lines.empty() || lines.back() != "%%EOF")
        Fail("the job does not end with %%EOF", lines.empty() ? "" : lines.back());
    int depth = 0;
    int page = 0;
    int eofs = 0;
    bool inSetup = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (binary && !inSetup && i + 1 != lines.size())
            continue;
        if (line == "%%EndSetup")
            inSetup = false;
        // A hex or ASCII85 block on the lines after the data operator.
        if (!binary && i > 0 && lines[i - 1].size() >= 2 &&
            lines[i - 1].compare(lines[i - 1].size() - 2, 2, "l ") == 0 && StartsWith(line, "<")) {
            const bool a85 = StartsWith(line, "<~");
            while (i < lines.size() && lines[i].find(a85 ? "~>" : ">") == std::string::npos)
                ++i;
            continue;
        }
        if (depth == 0 && StartsWith(line, "%%")) {
            if (!IsKnownComment(line))
                Fail("a line starts with %% that is no structure comment", line);
            if (StartsWith(line, "%%Page: ")) {
                ++page;
                const std::string expected =
                    "%%Page: " + std::to_string(page) + " " + std::to_string(page);
                if (line != expected)
                    Fail("pages out of order", line);
            }
            if (line == "%%EOF")
                ++eofs;
            continue;
        }
        for (size_t c = 0; c < line.size(); ++c) {
            const char ch = line[c];
            if (depth > 0) {
                if (ch == '\\')
                    ++c;
                else if (ch == '(')
                    ++depth;
                else if (ch == ')')
                    --depth;
            } else if (ch == '%') {
                break;
            } else if (ch == '(') {
                depth = 1;
            } else if (ch == ')') {
                Fail("a string closed that was never opened", line);
            }
        }
    }
    if (depth != 0)
        Fail("a string literal is not closed", "");
    if (eofs != 1)
        Fail("not exactly one %%EOF", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::string title = in.text();
    const std::string mediaType = in.text();
    auto* settings = new GState(246);
    SHORT values[sizeof kKeys / sizeof kKeys[0]];
    for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) {
        values[i] = in.s16();
        // A value of -1 leaves the setting out.
        if (values[i] != -1)
            settings->AddChild(new GValueAttribute(values[i], kKeys[i]));
    }
    auto* page = new GState(256);
    for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
        if (values[i] != -1)
            page->AddChild(new GValueAttribute(values[i], kKeys[i]));
    page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0,
                              "", mediaType.c_str()));

    RecordingChannel channel;
    channel.Open(KvWString("fuzz"));
    bool binary = false;
    {
        GPostScript driver(101);
        driver.SetConfiguration(new GConfiguration(keys::kConfiguration));
        const GCountedPtr start(new GDocumentStart(KvWString(KvCString(title.c_str())),
                                                   KvWString("LPT1:"), nullptr, settings, 0));
        static_cast<GDocumentStart*>(start.Get())->SetOutputChannel(&channel);
        driver.Process(static_cast<GCommand*>(start.Get()));
        binary = driver.GetWriter().GetBinaryProtocol();
        const GCountedPtr pageStart(new GPageStart(page, 0));
        driver.Process(static_cast<GCommand*>(pageStart.Get()));
        for (int actions = 0; !in.done() && actions < 64; ++actions)
            Draw(driver, in);
        const GCountedPtr pageEnd(new GPageEnd(nullptr, 0));
        driver.Process(static_cast<GCommand*>(pageEnd.Get()));
        const GCountedPtr end(new GDocumentEnd(KvWString("fuzz"), KvWString("LPT1:"), nullptr, 0));
        driver.Process(static_cast<GCommand*>(end.Get()));
        if (driver.GetRawMode() != 0) {
            // The graphics are drawn with the standard set, but no structure comment is
            // written: the application writes its own.
            const std::string& bytes = channel.bytes;
            if (bytes.compare(0, 2, "%%") == 0)
                Fail("raw mode wrote a structure comment", bytes.substr(0, 40));
            for (size_t at = bytes.find('\n'); at != std::string::npos;
                 at = bytes.find('\n', at + 1))
                if (bytes.compare(at + 1, 2, "%%") == 0)
                    Fail("raw mode wrote a structure comment", bytes.substr(at + 1, 40));
            return 0;
        }
    }
    std::string job = channel.bytes;
    if (!job.empty() && job[0] == '\x04')
        job.erase(0, 1);
    if (binary) {
        if (job.compare(0, 2, "\x01\x4D") != 0)
            Fail("a binary-protocol job without its opening bytes", job.substr(0, 16));
        job.erase(0, 2);
    }
    CheckDocument(job, binary);
    return 0;
}
