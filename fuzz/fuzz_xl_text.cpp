// The XL driver's text in a TrueType font of any bytes: the font's tables go into the header
// segments and its glyphs into characters only as far as they lie inside the font, whatever
// its directory, "loca", metrics and OS/2 table say; texts of any codes in several code sets,
// set horizontally or vertically, two pages, and a second document that downloads the font
// again. Nothing may read outside the font or end the process, and the test reader must
// accept the job the driver writes, with every header block and character as long as it
// says.
//
// Input: a flags byte (bit 0 vertical, bit 1 the font can also give glyph bitmaps, bits 2-3
// the text's code set: 16, 2, 1 or 17), the font's character set, a character count (0-31)
// and the characters (16-bit, little-endian), then the font file.
#include "fonts/GTTMappedFontBody.h"
#include "fonts/ttftfile.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "output/xl/GQuillet.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/output/xl/stream/XlReader.h"
#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

KV_REGISTER_CLASS(TestWidthSource);
KV_REGISTER_CLASS(TestTextFontBody);
KV_REGISTER_CLASS(TestTextFont);

namespace {

class OutlineFont : public TestTextFont {
public:
    OutlineFont(GTextFontBody* body, GTTFontFile* file, DWORD vertical)
        : TestTextFont(body, nullptr, 2), file_(file), vertical_(vertical) {
        glyphCell = {0, 8, 8, 2};
        glyphBits = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    }
    GTTFontFile* TrueTypeFile() const override { return file_; }
    DWORD IsVertical() const override { return vertical_; }

private:
    GTTFontFile* file_;
    DWORD vertical_;
};

// The graphic takes a handle of its own on the font's body, as a spooled page's does.
void Draw(GQuillet& driver, const OutlineFont& font, const std::u16string& chars, LONG codeSet) {
    if (chars.empty())
        return;
    std::vector<GShortPoint> positions;
    for (size_t i = 0; i < chars.size(); ++i)
        positions.push_back({SHORT(100 + 30 * i), 200});
    GTextStringGraphic graphic(new OutlineFont(font), reinterpret_cast<const WCHAR*>(chars.data()),
                               0, codeSet, positions.data(), ULONG(chars.size()), nullptr);
    graphic.OwnBorrowedData();
    driver.VisitTextStringGraphic(&graphic);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("font.ttf");
    static ConverterFactory* factory = new ConverterFactory;
    (void)factory;
    size_t at = 0;
    const auto byte = [&] { return at < size ? data[at++] : uint8_t(0); };
    const uint8_t flags = byte();
    const LONG characterSet = byte() % 56;
    std::u16string chars;
    for (int n = byte() % 32; n > 0; --n) {
        const uint8_t low = byte();
        chars.push_back(char16_t(low | byte() << 8));
    }
    static const LONG kCodeSets[] = {16, 2, 1, 17};
    const LONG codeSet = kCodeSets[(flags >> 2) & 3];
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (at < size)
        std::fwrite(data + at, 1, size - at, out);
    std::fclose(out);

    GTTFontFile file(nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
    GTextMetrics metrics;
    metrics.height = 40;
    metrics.long4 = characterSet;
    metrics.firstChar = 0x20;
    metrics.lastChar = 0xFFFF;
    GTextAngleBlock angles;
    angles.value2 = GXLFontList::kOutlineKind | ((flags & 2) ? GXLFontList::kBitmapKind : 0);
    std::unique_ptr<OutlineFont> font(new OutlineFont(
        new TestTextFontBody(metrics, "Fuzz", new TestWidthSource, angles), &file, flags & 1));

    // Two documents, each into a channel of its own, each read back whole.
    std::vector<std::unique_ptr<RecordingChannel>> channels;
    {
        GQuillet driver(101);
        driver.SetConfiguration(new GConfiguration(keys::kConfiguration));
        for (int document = 0; document < 2; ++document) {
            channels.push_back(std::make_unique<RecordingChannel>());
            channels.back()->Open(KvWString("fuzz"));
            GDocumentStart start(KvWString("fuzz"), KvWString("LPT1:"), nullptr, nullptr, 0);
            start.SetOutputChannel(channels.back().get());
            driver.VisitDocumentStart(&start);
            for (int page = 0; page < 2; ++page) {
                GPageStart begin(nullptr, 0);
                driver.VisitPageStart(&begin);
                Draw(driver, *font, chars, codeSet);
                Draw(driver, *font, chars.substr(chars.size() / 2) + u"AB", codeSet);
                GPageEnd end(nullptr, 0);
                driver.VisitPageEnd(&end);
            }
            GDocumentEnd done(KvWString("fuzz"), KvWString("LPT1:"), nullptr, 0);
            driver.VisitDocumentEnd(&done);
        }
    }
    // The font outlives the driver that attached a record to it, as a spooled job's does.
    font.reset();
    for (const auto& channel : channels) {
        const std::vector<uint8_t> job(channel->bytes.begin(), channel->bytes.end());
        const XlStreamContents read = ReadXlStream(job);
        if (!read.ok) {
            std::fprintf(stderr, "fuzz_xl_text: the reader refused the job: %s\n",
                         read.error.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
