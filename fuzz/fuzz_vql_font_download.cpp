// The VQL 5 driver's TrueType and bitmap soft-font download from fonts with truncated or
// corrupt tables: "head", "hhea", "hmtx", "maxp", "OS/2", "vhea", "vmtx", "cmap" and the
// glyph records (composites among them) replaced by the input. A text in such a font goes
// through the driver on a printer with or without label capability; nothing is read outside
// a table, a malformed glyph goes as an empty one, and the VQL job reader accepts the job,
// every "W" count matching its data.
//
// Input: a flags byte (bit 0 label capability, bit 1 vertical, bit 2 the font also has glyph
// bitmaps, bit 3 a second text), a mask byte choosing which of the eight tables to replace,
// then per chosen table a length byte and that many bytes, then glyph records: a count byte
// (at most 8) and per glyph a length byte and its bytes (a first byte 0xFF starts a
// composite), and last the text's characters (16-bit little-endian, at most 64).
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "fuzz/FuzzTrueTypeText.h"
#include "graphics/GByteBlock.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/vql/GVql5e.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzztext::FuzzFont;

GConfiguration* Configuration(bool label) {
    std::vector<DWORD> bits = {1, 2};
    if (label)
        bits.push_back(0);
    auto* sets = new GConfiguration(112);
    sets->AddChild(new GCapabilities(136, 12, bits.data(), WORD(bits.size())));
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(sets);
    return configuration;
}

WORD Send(GVql5e& driver, GCommand* command) {
    const GCountedPtr held(command);
    driver.Process(command);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("font.ttf");
    fuzztext::Input in(data, size);
    const uint8_t flags = in.Byte();

    static const char* const kTables[] = {"head", "hhea", "hmtx", "maxp",
                                          "OS/2", "vhea", "vmtx", "cmap"};
    const std::u16string text = fuzztext::ReadFontAndText(in, kTables, path);

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    {
        GVql5e driver(101);
        driver.SetConfiguration(Configuration(flags & 1));
        driver.ReadCapabilities();
        auto* settings = new GState(246);
        auto* group = new GAttributeComposite(249);
        group->AddChild(new GValueAttribute(600, 323));
        group->AddChild(new GValueAttribute(600, 324));
        settings->AddChild(group);
        auto* start =
            new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, settings, 0);
        start->SetOutputChannel(&channel);
        Send(driver, start);
        auto* page = new GState(256);
        page->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259,
                                  0, "", ""));
        Send(driver, new GPageStart(page, 0));

        GTextMetrics metrics;
        metrics.word1 = metrics.word2 = 600;
        metrics.height = 80;
        metrics.short4 = 20;
        metrics.firstChar = 32;
        metrics.lastChar = 126;
        GTextFontFace face;
        face.technology =
            GTextFontFace::kOutlineData | ((flags & 4) ? GTextFontFace::kBitmapData : 0);
        face.charKind = 4;
        face.height = 100;
        face.cellWidth = face.averageWidth = 50;
        face.fixedPitch = 1;
        face.vertical = (flags & 2) ? 1 : 0;
        auto file = std::make_shared<GTTFontFile>(
            nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
        auto* body = new TestTextFontBody(metrics, "Fuzz", new TestWidthSource);
        FuzzFont keeper(body, face, file);
        std::vector<GShortPoint> positions;
        for (size_t i = 0; i < text.size(); ++i)
            positions.push_back({SHORT(1000 + 50 * int(i)), 1000});
        for (int round = 0; round < ((flags & 8) ? 2 : 1); ++round)
            Send(driver, new GTextStringGraphic(new FuzzFont(body, face, file), text.data(), FALSE,
                                                4, positions.data(), ULONG(text.size()), nullptr));
        Send(driver, new GPageEnd(nullptr, 0));
        Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));
        delete keeper.TakeCacheObject();
    }
    const VqlJob job = VqlReader::Read(channel.bytes);
    if (!job.ok()) {
        std::fprintf(stderr, "the reader refused the job: %s at %zu\n", job.error.c_str(),
                     job.errorOffset);
        std::abort();
    }
    return 0;
}
