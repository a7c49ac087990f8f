// Text in TrueType fonts and in fonts the printer holds, the header segments of a downloaded
// TrueType font, the character attributes, the font support queries, and fonts made anew
// once the printer let them go.
#include "output/xl/GQuillet.h"

#include "fonts/GTTMappedFontBody.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/ttftfile.h"
#include "graphics/GTransformAttribute.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "model/GMedia.h"
#include "model/GRangeAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/output/xl/QuilletTestSupport.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace xltest;

KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint32_t U32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// A text font whose outlines come from a TrueType file.
class OutlineFont : public TestTextFont {
public:
    OutlineFont(GTextFontBody* body, GTTFontFile* file)
        : TestTextFont(body, nullptr, 2), file_(file) {}
    GTTFontFile* TrueTypeFile() const override { return file_; }
    DWORD IsVertical() const override { return vertical; }
    DWORD vertical = 0;

private:
    GTTFontFile* file_;
};

// The written font of the TrueType tests ("A" to "E" are glyphs 1 to 5, 0x130 glyph 6), with
// the three program tables a printer takes and, on request, vertical metrics.
ttwriter::Font WrittenFont(bool vertical) {
    using ttwriter::Cmap, ttwriter::Format4, ttwriter::PutU16, ttwriter::SetU16;
    ttwriter::Font font;
    font.cmap = Cmap({{3, 1, Format4({{0x41, 0x45, -0x41 + 1}, {0x130, 0x130, -0x130 + 6}})}});
    font.tables["cvt "] = "cvtcvt";
    font.tables["fpgm"] = "fpgmf";
    font.tables["prep"] = "pre";
    if (vertical) {
        std::string vhea(36, '\0');
        SetU16(vhea, 34, 8);
        font.tables["vhea"] = vhea;
        std::string vmtx;
        for (uint32_t g = 0; g < 8; ++g) {
            PutU16(vmtx, 900 + g);
            PutU16(vmtx, 30 + g);
        }
        font.tables["vmtx"] = vmtx;
    }
    return font;
}

// A page of a job, a TrueType file on disk and the text fonts made over it.
struct FontJob : Job {
    explicit FontJob(const ttwriter::Font& written = WrittenFont(false)) {
        ttwriter::WriteFile(dir.file("font.ttf"), written.File());
        file = std::make_unique<GTTFontFile>(nullptr,
                                             new GTTMappedFontBody(1, Wide(dir.file("font.ttf"))));
        Start();
        StartPage();
        Mark();
    }
    // An outline font of character set `encoding` at size 40 with the description's flags.
    OutlineFont* Outline(const char* name, LONG encoding = 3, LONG flags = 0) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = 40;
        metrics.long4 = encoding;
        GTextAngleBlock angles;
        angles.value2 = GXLFontList::kOutlineKind;
        angles.value3 = flags;
        return new OutlineFont(new TestTextFontBody(metrics, name, new TestWidthSource, angles),
                               file.get());
    }

    TempDir dir;
    std::unique_ptr<GTTFontFile> file;
};

// A text graphic of 16-bit characters of the code set at x 10, 20, 30, ... on y 50.
std::unique_ptr<GTextStringGraphic> TextIn(GTextFont* font, const std::u16string& chars,
                                           LONG codeSet = 16) {
    std::vector<GShortPoint> positions;
    for (size_t i = 0; i < chars.size(); ++i)
        positions.push_back({SHORT(10 + 10 * i), 50});
    auto graphic = std::make_unique<GTextStringGraphic>(
        font, reinterpret_cast<const WCHAR*>(chars.data()), 0, codeSet, positions.data(),
        ULONG(chars.size()), nullptr);
    graphic->OwnBorrowedData();
    return graphic;
}

// The "GT" segment's tables by tag, as its directory gives them.
struct Directory {
    uint32_t count = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    std::vector<std::string> tags;
    std::vector<uint32_t> offsets;
    std::vector<Bytes> tables;
};
Directory ReadDirectory(const Bytes& segment) {
    Directory d;
    const Bytes sfnt(segment.begin() + 6, segment.end());
    d.count = uint32_t(sfnt[4] << 8 | sfnt[5]);
    d.searchRange = uint32_t(sfnt[6] << 8 | sfnt[7]);
    d.entrySelector = uint32_t(sfnt[8] << 8 | sfnt[9]);
    d.rangeShift = uint32_t(sfnt[10] << 8 | sfnt[11]);
    for (uint32_t i = 0; i < d.count; ++i) {
        const size_t at = 12 + 16 * i;
        d.tags.emplace_back(sfnt.begin() + long(at), sfnt.begin() + long(at) + 4);
        EXPECT_EQ(U32At(sfnt, at + 4), 0u) << "checksums are 0";
        const uint32_t offset = U32At(sfnt, at + 8);
        const uint32_t length = U32At(sfnt, at + 12);
        d.offsets.push_back(offset);
        EXPECT_LE(size_t(offset) + length, sfnt.size());
        d.tables.emplace_back(sfnt.begin() + offset, sfnt.begin() + offset + length);
    }
    return d;
}

TEST(GQuilletTrueType, AFontGoesWithItsTablesThenEachCharacterOnce) {
    FontJob job;
    auto text = TextIn(job.Outline("Serif"), u"AB");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x4F, 0x50, 0x50, 0x50, 0x50, 0x51, 0x52,
                                                  0x53, 0x53, 0x54, 0x6F, 0x6B, 0xA8}));
    EXPECT_EQ(read.operators[1].value(0xA8).text(), "0TTSerif");
    EXPECT_EQ(read.operators[1].value(0xA9).number(), 0);
    // The descriptor: symbol set 621, format 1, 95 characters.
    EXPECT_EQ(read.operators[2].data, (Bytes{0, 0, 0x02, 0x6D, 0x01, 0, 0, 95}));

    // "GT": the program tables, an empty "gdir", "head" and "maxp", in tag order, each on
    // four bytes, with the search fields of six tables.
    const Bytes gt = read.operators[3].data;
    ASSERT_GT(gt.size(), 18u);
    EXPECT_EQ(Bytes(gt.begin(), gt.begin() + 2), BytesOf("GT"));
    EXPECT_EQ(U32At(gt, 2), gt.size() - 6) << "the declared size is the data's";
    const Directory d = ReadDirectory(gt);
    EXPECT_EQ(d.tags, (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "maxp", "prep"}));
    EXPECT_EQ(d.searchRange, 64u);
    EXPECT_EQ(d.entrySelector, 2u);
    EXPECT_EQ(d.rangeShift, 32u);
    for (uint32_t offset : d.offsets)
        EXPECT_EQ(offset % 4, 0u);
    const ttwriter::Font written = WrittenFont(false);
    EXPECT_EQ(d.tables[0], BytesOf("cvtcvt"));
    EXPECT_EQ(d.tables[1], BytesOf("fpgmf"));
    EXPECT_TRUE(d.tables[2].empty());
    EXPECT_EQ(d.tables[3], BytesOf(written.Head()));
    EXPECT_EQ(d.tables[4], BytesOf(written.Maxp()));
    EXPECT_EQ(d.tables[5], BytesOf("pre"));

    // "GC" for a font of character set 3, and the end of the segments.
    EXPECT_EQ(read.operators[4].data, (Bytes{0x47, 0x43, 0, 0, 0, 0x06, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(read.operators[5].data, (Bytes{0xFF, 0xFF, 0, 0, 0, 0}));

    // "A" is glyph 1: the side bearing 11, the advance 501, its outline of 14 bytes.
    EXPECT_EQ(read.operators[7].value(0xA8).text(), "0TTSerif");
    EXPECT_EQ(read.operators[8].value(0xA2).number(), 'A');
    EXPECT_EQ(read.operators[8].value(0xA3).number(), 24);
    Bytes glyph = BytesOf(ttwriter::SimpleGlyph(3));
    glyph.push_back(0);
    Bytes expected = {1, 1, 0, 22, 0, 11, 0x01, 0xF5, 0, 1};
    expected.insert(expected.end(), glyph.begin(), glyph.end());
    EXPECT_EQ(read.operators[8].data, expected);
    EXPECT_EQ(read.operators[9].value(0xA2).number(), 'B');

    EXPECT_EQ(read.operators[11].value(0xA8).text(), "0TTSerif");
    EXPECT_FLOAT_EQ(read.operators[11].value(0xA6).real(), 40.0f);
    EXPECT_EQ(read.operators[11].value(0xAA).number(), 621);

    // The record holds what the printer keeps, from the printer's memory.
    auto* ref = dynamic_cast<GXLFontRef*>(text->GetFont()->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Kind(), GXLDownloadedFont::kTrueType);
    EXPECT_EQ(job.driver.GetMemoryUsed(), ref->Bytes());
    EXPECT_GT(ref->Bytes(), gt.size() + 2 * 24);

    // The same font again with one new character: that one alone, no header, no selection.
    job.Mark();
    auto again = TextIn(job.Outline("Serif"), u"BC");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(again.get()), 0);
    read = job.ReadSinceMark();
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x52, 0x53, 0x54, 0x6B, 0xA8}));
    EXPECT_EQ(read.operators[2].value(0xA2).number(), 'C');

    job.EndPage();
    job.End();
    job.ReadAll();
}

TEST(GQuilletTrueType, WideCodesGoAsThePrinterCodesOfTheCodeMap) {
    FontJob job;
    auto text = TextIn(job.Outline("Serif"), u"A\u0130");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    std::vector<int64_t> sent;
    for (const XlOperator& op : read.operators)
        if (op.code == 0x53)
            sent.push_back(op.value(0xA2).number());
    EXPECT_EQ(sent, (std::vector<int64_t>{'A', 256}));
    // 0x130 is glyph 6 of the font.
    EXPECT_EQ(read.codes().back(), 0xA8);
    EXPECT_EQ(read.operators.back().value(0xAB).bytes, (Bytes{'A', 0, 0x00, 0x01}));
}

TEST(GQuilletTrueType, AVerticalFontSendsItsRangesRotationAndVerticalMetrics) {
    FontJob job(WrittenFont(true));
    OutlineFont* font = job.Outline("Mincho", 17);
    font->vertical = 1;
    auto text = TextIn(font, u"A");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x4F, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50,
                                                  0x51, 0x52, 0x53, 0x54, 0x6F, 0x6B, 0xA8}));
    // Character set 17 with a record of code set 2 (a wide text's): the 12-byte "GC".
    EXPECT_EQ(read.operators[4].data, (Bytes{0x47, 0x43, 0, 0, 0, 0x0C, 0, 0, 0xFF, 0xFF, 0, 0x01,
                                             0, 0, 0, 0xFF, 0, 0xA5}));
    // "VE" for character set 17 and a wide text, then "VR" with the OS/2 value 777.
    EXPECT_EQ(read.operators[5].data, GQuillet::VerticalSegment(17, 16));
    EXPECT_EQ(read.operators[6].data, (Bytes{'V', 'R', 0, 0, 0, 4, 0, 0, 0x03, 0x09}));
    // The character's header has the vertical metric (top side bearing 31) before the glyph.
    const Bytes data = read.operators[10].data;
    ASSERT_GE(data.size(), 12u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 12),
              (Bytes{1, 2, 0, 24, 0, 11, 0x01, 0xF5, 0, 31, 0, 1}));
    auto* ref = dynamic_cast<GXLFontRef*>(font->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Vertical(), 1u);
}

TEST(GQuilletTrueType, AVerticalValueOfMinusThirtySixSendsNoRotation) {
    ttwriter::Font written = WrittenFont(true);
    ttwriter::Bytes os2(78, '\0');
    ttwriter::SetU16(os2, 70, uint32_t(-36) & 0xFFFF);
    written.tables["OS/2"] = os2;
    FontJob job(written);
    OutlineFont* font = job.Outline("Mincho", 5);
    font->vertical = 1;
    auto text = TextIn(font, u"A");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    // Descriptor, "GT", "GC", "VE" (any other character set: the 12-byte one), end.
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x4F, 0x50, 0x50, 0x50, 0x50, 0x50, 0x51,
                                                  0x52, 0x53, 0x54, 0x6F, 0x6B, 0xA8}));
    EXPECT_EQ(read.operators[5].data, (Bytes{0x56, 0x45, 0, 0, 0, 0x06, 0, 0x01, 0, 0, 0, 0x7F}));
}

TEST(GQuilletTrueType, AFontWithoutItsOutlineTablesIsNotDrawn) {
    ttwriter::Font written = WrittenFont(false);
    written.tables["loca"] = "";
    FontJob job(written);
    auto text = TextIn(job.Outline("Broken"), u"A");
    EXPECT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    EXPECT_TRUE(job.SinceMark().empty());

    // Nor is one whose font gives no TrueType file.
    FontJob other;
    GTextMetrics metrics = AsciiMetrics();
    GTextAngleBlock angles;
    angles.value2 = GXLFontList::kOutlineKind;
    auto plain =
        TextIn(new OutlineFont(new TestTextFontBody(metrics, "NoFile", new TestWidthSource, angles),
                               nullptr),
               u"A");
    EXPECT_EQ(other.driver.VisitTextStringGraphic(plain.get()), 0);
    EXPECT_TRUE(other.SinceMark().empty());
}

// A glyph whose "loca" entry points past "glyf" is left out; the others go.
TEST(GQuilletTrueType, AGlyphOutsideItsTableIsNotSent) {
    ttwriter::Font written = WrittenFont(false);
    written.locaFormat = 1;
    auto [loca, glyf] = written.LocaGlyf();
    ttwriter::SetU32(loca, 4 * 3, 0x00FFFFF0); // glyph 2 ("B") ends far past the table
    written.tables["loca"] = loca;
    written.tables["glyf"] = glyf;
    FontJob job(written);
    auto text = TextIn(job.Outline("Serif"), u"AB");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    std::vector<int64_t> sent;
    for (const XlOperator& op : read.operators)
        if (op.code == 0x53)
            sent.push_back(op.value(0xA2).number());
    EXPECT_EQ(sent, (std::vector<int64_t>{'A'}));
}

TEST(GQuilletTrueType, TheGlyphCodeAndVerticalSegmentsByCodeSet) {
    // Declared size (bytes 2 to 5) and the data after the six-byte head.
    const auto declared = [](const Bytes& segment) {
        return segment.size() < 6 ? -1 : int(U32At(segment, 2));
    };
    const struct {
        LONG font, record;
        int size;
    } gc[] = {{3, 2, 6}, {16, 16, 6}, {17, 17, 12}, {17, 2, 12}, {17, 16, 24}, {17, 3, -1}};
    for (const auto& c : gc) {
        const Bytes segment = GQuillet::GlyphCodeSegment(c.font, c.record);
        EXPECT_EQ(declared(segment), c.size) << c.font << "/" << c.record;
        if (c.size >= 0) {
            EXPECT_EQ(segment.size(), size_t(c.size) + 6) << c.font << "/" << c.record;
        }
    }
    EXPECT_EQ(GQuillet::GlyphCodeSegment(17, 16),
              (Bytes{0x47, 0x43, 0,    0,    0,    0x18, 0,    0,    0xFF, 0xFF,
                     0,    0x03, 0,    0x20, 0,    0x7D, 0xFF, 0x65, 0x20, 0x3E,
                     0x20, 0x3E, 0xFF, 0x65, 0xFF, 0x61, 0xFF, 0x9F, 0xFF, 0x65}));

    const struct {
        LONG font, text;
        int size;
        uint8_t last; // the last byte of the segment
    } ve[] = {{17, 17, 6, 0xFF},  {17, 16, 94, 0xFF}, {23, 16, 50, 0xFF}, {18, 16, 54, 0xFF},
              {19, 16, 54, 0xFF}, {20, 16, 18, 0xFF}, {22, 16, 18, 0xFF}, {16, 3, 18, 0xFF},
              {23, 23, 6, 0x7F},  {18, 19, 6, 0x7F},  {21, 20, 6, 0x7F},  {3, 16, 6, 0x7F},
              {5, 2, 6, 0x7F},    {17, 2, -1, 0},     {23, 17, -1, 0},    {19, 20, -1, 0},
              {20, 18, -1, 0}};
    for (const auto& c : ve) {
        const Bytes segment = GQuillet::VerticalSegment(c.font, c.text);
        EXPECT_EQ(declared(segment), c.size) << c.font << "/" << c.text;
        if (c.size < 0)
            continue;
        EXPECT_EQ(segment.size(), size_t(c.size) + 6) << c.font << "/" << c.text;
        EXPECT_EQ(Bytes(segment.begin(), segment.begin() + 2), BytesOf("VE"));
        EXPECT_EQ(segment.back(), c.last) << c.font << "/" << c.text;
    }
    EXPECT_EQ(GQuillet::VerticalSegment(20, 16),
              (Bytes{0x56, 0x45, 0,    0,    0,    0x12, 0,    0x04, 0,    0,    0,    0xFF,
                     0x20, 0xA9, 0x20, 0xA9, 0xFF, 0x60, 0xFF, 0xDF, 0xFF, 0xE7, 0xFF, 0xFF}));
    EXPECT_EQ(GQuillet::VerticalSegment(17, 17),
              (Bytes{0x56, 0x45, 0, 0, 0, 0x06, 0, 0x01, 0, 0, 0, 0xFF}));

    EXPECT_EQ(GQuillet::RecordEncodingOf(1), 2);
    EXPECT_EQ(GQuillet::RecordEncodingOf(16), 2);
    EXPECT_EQ(GQuillet::RecordEncodingOf(23), 2);
    EXPECT_EQ(GQuillet::RecordEncodingOf(3), 3);
    EXPECT_EQ(GQuillet::RecordEncodingOf(24), 24);
}

// The "GT" segment of a real font, cut out of the stream, reads back as an SFNT whose tables
// are the source font's.
TEST(GQuilletTrueType, TheTableSegmentReadsBackAsTheSourcesTables) {
    TempDir dir;
    ASSERT_TRUE(std::ifstream(TARN_FONT_DEJAVUSANS).good()) << "the font is missing";
    GTTFontFile file(nullptr, new GTTMappedFontBody(1, Wide(TARN_FONT_DEJAVUSANS)));
    const Bytes segment = GQuillet::TrueTypeSegment(file);
    ASSERT_GT(segment.size(), 6u);
    {
        std::ofstream out(dir.file("gt.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(segment.data()) + 6,
                  std::streamsize(segment.size() - 6));
    }
    const std::string script = R"(
import sys
from fontTools.ttLib.sfnt import SFNTReader
with open(sys.argv[1], 'rb') as f:
    cut = SFNTReader(f, checkChecksums=0)
    with open(sys.argv[2], 'rb') as g:
        source = SFNTReader(g, checkChecksums=0)
        tags = sorted(cut.tables.keys())
        want = [t for t in ['cvt ', 'fpgm', 'gdir', 'head', 'maxp', 'prep']
                if t == 'gdir' or t in source.tables]
        assert tags == want, (tags, want)
        for tag in tags:
            entry = cut.tables[tag]
            assert entry.offset % 4 == 0, tag
            if tag == 'gdir':
                assert entry.length == 0
                continue
            assert entry.length == source.tables[tag].length, tag
            assert cut[tag] == source[tag], tag
print('ok')
)";
    {
        std::ofstream out(dir.file("check.py"));
        out << script;
    }
    // Debian's python3, beside which python3-fonttools is installed (tools/deps.sh).
    const std::string command = "/usr/bin/python3 " + dir.file("check.py") + " " +
                                dir.file("gt.bin") + " " + TARN_FONT_DEJAVUSANS + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ok\n");
}

// --- Fonts the printer holds ---------------------------------------------------------------------

struct ResidentJob : Job {
    // A device font "Courier" of code sets 16 and 3 (or `codes`) in the configuration's lists.
    explicit ResidentJob(std::vector<LONG> codes = {16, 3}, LONG fontKind = 2, LONG scaling = 1) {
        GFontCodeList list;
        for (LONG code : codes)
            EXPECT_TRUE(list.Append(code));
        auto* fonts = new GDeviceFontList(1);
        fonts->AddEntry(GDeviceFontDescription(KvCString("Courier"), KvCString("CourierPS"), 3,
                                               list, 5, 7, 0, 0, scaling, 40, 0, fontKind));
        auto* lists = new GDeviceFontListComposite;
        lists->AddFontList(fonts);
        driver.GetConfiguration()->AddChild(lists);
        Start();
        StartPage();
        Mark();
    }
    // A text font standing for it: name, identity words 5 and 7, character set 3, size 40,
    // marked as a printer font.
    static TestTextFont* Font(const char* name = "Courier", LONG capability = 1, SHORT size = 40,
                              float scale = 1.0f) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = size;
        metrics.short6 = 5;
        metrics.long3 = 7;
        metrics.long4 = 3;
        metrics.float1 = metrics.float2 = scale;
        GTextAngleBlock angles;
        angles.value2 = capability;
        angles.value3 = GXLFontList::kDescriptionResidentFlag;
        return new TestTextFont(new TestTextFontBody(metrics, name, new TestWidthSource, angles),
                                nullptr, 2);
    }
};

TEST(GQuilletResident, AFontThePrinterHoldsIsSelectedByItsSelectString) {
    ResidentJob job;
    auto text = TextIn(ResidentJob::Font(), u"AB");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0x85, 0x6F, 0x6B, 0xA8}));
    EXPECT_EQ(read.operators[1].value(0xA8).text(), "CourierPS");
    EXPECT_FLOAT_EQ(read.operators[1].value(0xA6).real(), 40.0f);
    EXPECT_EQ(read.operators[1].value(0xAA).number(), 621);
    auto* ref = dynamic_cast<GXLFontRef*>(text->GetFont()->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Kind(), GXLDownloadedFont::kResident);
    EXPECT_EQ(job.driver.GetMemoryUsed(), 0u);

    // A font of another name, or a scaled one of a fixed-size description, is not it: it is
    // downloaded as a bitmap font instead.
    ResidentJob fixed({16}, 2, 0);
    auto scaled = TextIn(ResidentJob::Font("Courier", 1, 40, 2.0f), u"A");
    ASSERT_EQ(fixed.driver.VisitTextStringGraphic(scaled.get()), 0);
    EXPECT_EQ(fixed.ReadSinceMark().codes()[1], 0x4F);
}

// Glyph indices (code set 1) are no character codes of the printer's font: such a text in a
// font the printer holds is downloaded as a bitmap font, whatever the font's own kind.
TEST(GQuilletResident, GlyphIndicesAreNeverSentInAFontThePrinterHolds) {
    ResidentJob job({16, 3, 1});
    auto indices = TextIn(ResidentJob::Font(), u"AB", 1);
    ASSERT_EQ(job.driver.VisitTextStringGraphic(indices.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_GE(read.codes().size(), 2u);
    EXPECT_EQ(read.codes()[1], 0x4F) << "a font header: the font is downloaded";
    auto* ref = dynamic_cast<GXLFontRef*>(indices->GetFont()->CacheObject());
    ASSERT_NE(ref, nullptr);
    EXPECT_NE(ref->Kind(), GXLDownloadedFont::kResident);
}

TEST(GQuilletResident, ATextOfACodeSetTheFontLacksGoesInTheFontsOwnAsBytes) {
    DropUnicodeConverter();
    auto* factory = new ConverterFactory;
    {
        ResidentJob job({3});
        auto text = TextIn(ResidentJob::Font(), u"AB");
        ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
        const XlStreamContents read = job.ReadSinceMark();
        ASSERT_EQ(read.codes().back(), 0xA8);
        const XlValue codes = read.operators.back().value(0xAB);
        EXPECT_EQ(codes.tag, 0xC8) << "one byte a character";
        EXPECT_EQ(codes.bytes, (Bytes{'A', 'B'}));
    }
    DropUnicodeConverter();
    delete ReplaceUnicodeConverterLock(nullptr);
    delete factory;
}

TEST(GQuilletResident, TheFontSupportQueries) {
    ResidentJob job({16, 3}, 4);
    std::unique_ptr<TestTextFont> none(ResidentJob::Font("Courier", 0));
    EXPECT_EQ(job.driver.QueryFontSupport(*none), 4);
    EXPECT_EQ(job.driver.GetFontQueryFlag(), 0u);
    std::unique_ptr<TestTextFont> held(ResidentJob::Font("Courier", 1));
    EXPECT_EQ(job.driver.QueryFontSupport(*held), 0x48) << "a font-memory font";
    EXPECT_EQ(job.driver.GetFontQueryFlag(), 1u);
    std::unique_ptr<TestTextFont> other(ResidentJob::Font("Gothic", 3));
    EXPECT_EQ(job.driver.QueryFontSupport(*other), 0x30);

    ResidentJob disk({16, 3}, 2);
    EXPECT_EQ(disk.driver.QueryFontSupport(*held), 8);
    const GDeviceFontDescription* found = nullptr;
    const char* code = "left";
    EXPECT_EQ(disk.driver.QueryFontSupportFor(0, *held, &found, &code), 8);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SelectString(), KvCString("CourierPS"));
    EXPECT_EQ(code, nullptr) << "no extra code, no short key";
    EXPECT_EQ(disk.driver.QueryFontSupportFor(2, *other, &found, &code), 0x30);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(disk.driver.QueryFontSupportFor(7, *held, &found, &code), 4);
}

// --- Selection
// ------------------------------------------------------------------------------------

TEST(GQuilletSelection, OnlyChangedAttributesGoAndInTheirOrder) {
    Job job;
    job.Start();
    const auto through = [&](const GQuillet::CharAttributes& wanted, const char* name = "F",
                             float size = 10.0f, WORD set = 621) {
        job.Mark();
        job.driver.SelectFont(KvCString(name), size, set, wanted);
        return job.ReadSinceMark().codes();
    };
    GQuillet::CharAttributes all;
    all.bold = 0.5f;
    all.shearX = 0.25f;
    all.scaleY = 2.0f;
    all.angle = 90.0f;
    all.subMode = 1;
    all.writingMode = 1;
    EXPECT_EQ(through(all), (std::vector<uint8_t>{0x7D, 0x66, 0x65, 0x64, 0x81, 0x56, 0x6F}));
    EXPECT_EQ(through(all), (std::vector<uint8_t>{})) << "nothing changed";
    GQuillet::CharAttributes bolder = all;
    bolder.bold = 1.0f;
    EXPECT_EQ(through(bolder), (std::vector<uint8_t>{0x7D}));
    EXPECT_EQ(through(bolder, "F", 12.0f), (std::vector<uint8_t>{0x6F})) << "a new size";
    EXPECT_EQ(through(bolder, "F", 12.0f, 2), (std::vector<uint8_t>{0x6F})) << "a new set";
    EXPECT_EQ(through(bolder, "F", 12.0f, 2), (std::vector<uint8_t>{}));
    EXPECT_FLOAT_EQ(job.driver.GetCharAttributes().bold, 1.0f);
}

// --- Fonts the printer let go
// ----------------------------------------------------------------------

TEST(GQuilletTrueType, AFontReleasedAtTheDocumentsEndIsSentAgainInTheNext) {
    FontJob job;
    auto first = TextIn(job.Outline("Serif"), u"A");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(first.get()), 0);
    job.EndPage();
    job.End();
    job.ReadAll();

    // The next document: the printer has no font; the same text font sends its header again
    // under a new name, and its characters again.
    job.recording.bytes.clear();
    job.Start();
    job.StartPage();
    job.Mark();
    ASSERT_EQ(job.driver.VisitTextStringGraphic(first.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    ASSERT_GE(read.operators.size(), 2u);
    EXPECT_EQ(read.operators[1].code, 0x4F);
    EXPECT_EQ(read.operators[1].value(0xA8).text(), "1TTSerif");
    const std::vector<uint8_t> codes = read.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x53), codes.end());
    job.EndPage();
    job.End();
}

// When printer memory runs short the least recently used font leaves the printer (0x55 with
// its name); a later text in it downloads it again under a new name.
TEST(GQuilletBitmap, AnEvictedFontIsSentAgainWhenItsTextComesBack) {
    Job job;
    // One unit of printer memory (10,485 bytes): three fonts of 95 characters fit, a fourth
    // does not.
    job.driver.GetConfiguration()->AddChild(new GRangeAttribute(0, 100, 1, 1, keys::kMemoryRange));
    job.Start();
    job.StartPage();
    const auto bitmapFont = [](const char* name) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = 20;
        metrics.long4 = 3;
        GTextAngleBlock angles;
        angles.value2 = GXLFontList::kBitmapKind;
        auto* font = new TestTextFont(
            new TestTextFontBody(metrics, name, new TestWidthSource, angles), nullptr, 2);
        font->glyphCell = {0, 2, 8, 2};
        font->glyphBits = {0xFF, 0, 0, 0, 0x81, 0, 0, 0};
        return font;
    };
    std::vector<std::unique_ptr<GTextStringGraphic>> texts;
    for (const char* name : {"F0", "F1", "F2", "F3"})
        texts.push_back(TextIn(bitmapFont(name), u"A", 2));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(job.driver.VisitTextStringGraphic(texts[size_t(i)].get()), 0);
    ASSERT_EQ(job.driver.GetMemoryCapacity(), GPdlPeripheral::kMemoryUnit);

    job.Mark();
    ASSERT_EQ(job.driver.VisitTextStringGraphic(texts[3].get()), 0);
    XlStreamContents read = job.ReadSinceMark();
    ASSERT_GE(read.operators.size(), 3u);
    EXPECT_EQ(read.operators[1].code, 0x55) << "the oldest font leaves first";
    EXPECT_EQ(read.operators[1].value(0xA8).text(), "0BMF0");
    EXPECT_EQ(read.operators[2].code, 0x4F);
    EXPECT_EQ(read.operators[2].value(0xA8).text(), "3BMF3");
    EXPECT_LE(job.driver.GetMemoryUsed(), job.driver.GetMemoryCapacity());

    // The evicted font's text again: a new header (evicting the next oldest) and its
    // character, never characters for the font the printer no longer has.
    job.Mark();
    ASSERT_EQ(job.driver.VisitTextStringGraphic(texts[0].get()), 0);
    read = job.ReadSinceMark();
    std::vector<std::string> headers;
    for (const XlOperator& op : read.operators)
        if (op.code == 0x4F || op.code == 0x52)
            headers.push_back(op.value(0xA8).text());
    EXPECT_EQ(headers, (std::vector<std::string>{"4BMF0", "4BMF0"}));
    job.EndPage();
    job.End();
    job.ReadAll();
}

// A TrueType font that asks for the page's scale is scaled by the printer (0x65 before the
// font's selection); one that does not keeps the scale 1.
TEST(GQuilletTrueType, ThePagesScaleGoesAsTheCharacterScale) {
    FontJob job;
    if (GState* section = job.driver.GetStateSection(keys::kGraphicBundle))
        section->AddChild(new GTransformAttribute(0, {0, 0}, {2.0f, 0.0f}));
    auto text = TextIn(job.Outline("Scaled", 3, 0x10000), u"A");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(text.get()), 0);
    XlStreamContents read = job.ReadSinceMark();
    std::vector<uint8_t> codes = read.codes();
    const auto at = std::find(codes.begin(), codes.end(), 0x65);
    ASSERT_NE(at, codes.end());
    EXPECT_EQ(*(at + 1), 0x6F);
    const XlOperator& scale = read.operators[size_t(at - codes.begin())];
    EXPECT_FLOAT_EQ(scale.value(0xA4).real(0), 2.0f);
    EXPECT_FLOAT_EQ(scale.value(0xA4).real(1), 1.0f) << "a zero factor counts as 1";

    job.Mark();
    auto plain = TextIn(job.Outline("Plain"), u"A");
    ASSERT_EQ(job.driver.VisitTextStringGraphic(plain.get()), 0);
    read = job.ReadSinceMark();
    codes = read.codes();
    const auto back = std::find(codes.begin(), codes.end(), 0x65);
    ASSERT_NE(back, codes.end()) << "back to 1, 1";
    EXPECT_FLOAT_EQ(read.operators[size_t(back - codes.begin())].value(0xA4).real(0), 1.0f);
}

// The characters go at the text's position (moved by the printable origin when the page
// prints edge to edge) with their advances: one list as bytes while every advance fits a byte,
// else as 16-bit values; both lists as 16-bit values.
TEST(GQuilletTrueType, TheTextGoesAtItsPositionWithItsAdvances) {
    struct Case {
        const char* what;
        std::vector<GShortPoint> positions;
        uint8_t xTag; // 0: no x advances
        Bytes xs;
        uint8_t yTag;
        Bytes ys;
    };
    const Case cases[] = {
        {"x in bytes", {{10, 50}, {30, 50}, {45, 50}}, 0xC8, {20, 15, 0}, 0, {}},
        {"x past a byte", {{10, 50}, {310, 50}, {320, 50}}, 0xCB, {0x2C, 0x01, 10, 0, 0, 0}, 0, {}},
        {"x backwards", {{50, 50}, {40, 50}}, 0xCB, {0xF6, 0xFF, 0, 0}, 0, {}},
        {"both", {{10, 50}, {20, 60}}, 0xCB, {10, 0, 0, 0}, 0xCB, {10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FontJob job;
        job.EndPage();
        job.End();
        // An edge-to-edge document on A4, whose printable area starts at x 100.
        auto* sizes = new MAssociationList;
        sizes->SetKey(192);
        sizes->PutAssociation(new MPersistentAssociation(new GValueAttribute(9, 0),
                                                         new GSelectionString("A4", 9), 0));
        job.driver.GetConfiguration()->AddChild(sizes);
        job.Start(DocumentSettings({{442, 1}}));
        job.StartPage(PageSettings({}, new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0,
                                                  9, 600, 600, 259, 0, "", "")));
        ASSERT_TRUE(job.driver.IsEdgeToEdge());
        ASSERT_NE(job.driver.GetCurrentMedia(), nullptr);
        const std::u16string chars(c.positions.size(), u'A');
        GTextStringGraphic graphic(job.Outline("Serif"),
                                   reinterpret_cast<const WCHAR*>(chars.data()), 0, 16,
                                   c.positions.data(), ULONG(chars.size()), nullptr);
        graphic.OwnBorrowedData();
        job.Mark();
        ASSERT_EQ(job.driver.VisitTextStringGraphic(&graphic), 0) << c.what;
        const XlStreamContents read = job.ReadSinceMark();
        ASSERT_GE(read.operators.size(), 2u) << c.what;
        const XlOperator& cursor = read.operators[read.operators.size() - 2];
        ASSERT_EQ(cursor.code, 0x6B) << c.what;
        EXPECT_EQ(cursor.value(0x4C).number(0), c.positions[0].x + 100) << c.what;
        EXPECT_EQ(cursor.value(0x4C).number(1), c.positions[0].y) << c.what;
        const XlOperator& draw = read.operators.back();
        EXPECT_EQ(draw.value(0xAF).tag, c.xTag) << c.what;
        EXPECT_EQ(draw.value(0xAF).bytes, c.xs) << c.what;
        EXPECT_EQ(draw.value(0xB0).tag, c.yTag) << c.what;
        EXPECT_EQ(draw.value(0xB0).bytes, c.ys) << c.what;
    }
}

// Characters that need more printer memory than is left make room before their bracket
// begins, evicting older fonts but never the font they are for.
TEST(GQuilletBitmap, CharactersMakeRoomBeforeTheyBegin) {
    Job job;
    job.driver.GetConfiguration()->AddChild(new GRangeAttribute(0, 100, 1, 1, keys::kMemoryRange));
    job.Start();
    job.StartPage();
    const auto bitmapFont = [](const char* name, size_t glyphBytes) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = 20;
        metrics.long4 = 3;
        GTextAngleBlock angles;
        angles.value2 = GXLFontList::kBitmapKind;
        auto* font = new TestTextFont(
            new TestTextFontBody(metrics, name, new TestWidthSource, angles), nullptr, 2);
        font->glyphCell = {0, 2, 8, SHORT(glyphBytes / 4)};
        font->glyphBits.assign(glyphBytes, 0x5A);
        return font;
    };
    auto first = TextIn(bitmapFont("F0", 8), u"A", 2);
    auto second = TextIn(bitmapFont("F1", 8), u"A", 2);
    ASSERT_EQ(job.driver.VisitTextStringGraphic(first.get()), 0);
    ASSERT_EQ(job.driver.VisitTextStringGraphic(second.get()), 0);
    // 95 characters of 64 bytes: 7,030 bytes, more than the two older fonts leave.
    std::u16string all;
    for (char16_t c = 32; c <= 126; ++c)
        all.push_back(c);
    auto large = TextIn(bitmapFont("F2", 64), all, 2);
    job.Mark();
    ASSERT_EQ(job.driver.VisitTextStringGraphic(large.get()), 0);
    const XlStreamContents read = job.ReadSinceMark();
    std::vector<uint8_t> codes = read.codes();
    const auto begin = std::find(codes.begin(), codes.end(), 0x52);
    ASSERT_NE(begin, codes.end());
    EXPECT_EQ(std::count(codes.begin(), begin, 0x55), 2) << "both older fonts, before 0x52";
    EXPECT_EQ(std::count(begin, codes.end(), 0x55), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x53), 95);
    for (const XlOperator& op : read.operators) {
        if (op.code == 0x55) {
            EXPECT_NE(op.value(0xA8).text(), "2BMF2");
        }
    }
    EXPECT_LE(job.driver.GetMemoryUsed(), job.driver.GetMemoryCapacity());
}

} // namespace
