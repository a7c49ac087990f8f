// The PostScript driver's font download from fonts with truncated or corrupt tables: "head",
// "hhea", "hmtx", "maxp", "cvt ", "fpgm", "prep", "cmap" and the glyph records (composites
// among them) replaced by the input. A text in such a font goes through the driver as a
// Type 42, Type 1 or Type 3 font, or the face is sent whole; nothing is read or written
// outside a table or a glyph, and a malformed glyph is skipped.
//
// Input: a flags byte (bits 0 and 1 the kind: Type 42, Type 1, Type 3, the whole face; bit 2
// the font also has glyph bitmaps, bit 3 a second text), a mask byte choosing which of the
// eight tables to replace, then per chosen table a length byte and that many bytes, then
// glyph records: a count byte (at most 8) and per glyph a length byte and its bytes, and last
// the text's characters (16-bit little-endian, at most 64).
#include "fonts/GDownloadFace.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "fuzz/FuzzTrueTypeText.h"
#include "graphics/GByteBlock.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "output/postscript/GPostScript.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using fuzztext::FuzzFont;

WORD Send(GPostScript& driver, GCommand* command) {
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
    const int kind = flags & 3;

    static const char* const kTables[] = {"head", "hhea", "hmtx", "maxp",
                                          "cvt ", "fpgm", "prep", "cmap"};
    const std::u16string text = fuzztext::ReadFontAndText(in, kTables, path);

    RecordingChannel channel;
    channel.Open(KvWString("Fuzz"));
    GPostScript driver(101);
    driver.SetPrinterFlags(kind == 2 ? 0x40000000 : 0);
    auto* settings = new GState(246);
    settings->AddChild(new GValueAttribute(SHORT(kind == 1 ? 1 : 0), 570));
    auto* start = new GDocumentStart(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, settings, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);
    auto* page = new GState(256);
    page->AddChild(
        new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, 259, 0, "", ""));
    Send(driver, new GPageStart(page, 0));

    GTextMetrics metrics;
    metrics.height = 80;
    metrics.firstChar = 32;
    metrics.lastChar = 126;
    metrics.long4 = 16;
    GTextFontFace face;
    face.technology = GTextFontFace::kOutlineData | ((flags & 4) ? GTextFontFace::kBitmapData : 0);
    face.charKind = 16;
    face.height = 80;
    auto file =
        std::make_shared<GTTFontFile>(nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
    auto* body = new TestTextFontBody(metrics, "Fuzz", new TestWidthSource);
    FuzzFont keeper(body, face, file);
    if (kind == 3) {
        GDownloadFace download(new FuzzFont(body, face, file), 0);
        download.SetFaceNumber(1);
        (void)driver.VisitDownloadFace(&download);
    }
    std::vector<GShortPoint> positions;
    for (size_t i = 0; i < text.size(); ++i)
        positions.push_back({SHORT(1000 + 50 * int(i)), 1000});
    for (int round = 0; round < ((flags & 8) ? 2 : 1); ++round)
        Send(driver, new GTextStringGraphic(new FuzzFont(body, face, file), text.data(), FALSE, 16,
                                            positions.data(), ULONG(text.size()), nullptr));
    Send(driver, new GPageEnd(nullptr, 0));
    Send(driver, new GDocumentEnd(KvWString("Fuzz"), KvWString("LPT1:"), nullptr, 0));
    delete keeper.TakeCacheObject();
    return 0;
}
