// A TrueType font of any bytes, read through its table directory: the required-tables test,
// the preload, character to glyph in every code kind (with a converter on the platform's
// code pages), every glyph index up to two past the glyph count with its components, the
// metrics and the vertical substitutions end in answers, never in a read outside the font,
// a crash, a leak or a hang.
#include "fonts/GTTMappedFontBody.h"
#include "graphics/GByteBlock.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("font.ttf");
    static ConverterFactory* factory = new ConverterFactory;
    (void)factory;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    GTTMappedFontBody body(1, KvWString(path.c_str()));
    body.HasRequiredTables();
    GGlyphDescription description;
    description.codeKind = size % 2 ? 17 : 16;
    body.Preload(description);
    static const int kKinds[] = {0, 1, 3, 16, 17, 18, 19, 20, 21, 22, 23};
    static const uint32_t kCodes[] = {0x20,   0x41,   0xA5,   0xFF,   0x3042, 0x4E00,
                                      0x82A0, 0xA4A1, 0xB0A1, 0xF041, 0xFFFF, 0x10000};
    for (int kind : kKinds) {
        for (uint32_t code : kCodes) {
            body.CharToGlyph(FALSE, code, kind);
            body.CharToGlyph(TRUE, code, kind);
        }
    }
    WORD count = 0;
    body.GlyphCount(count);
    const uint32_t last = std::min<uint32_t>(uint32_t(count) + 2, 4096);
    for (uint32_t glyph = 0; glyph <= last; ++glyph) {
        GGlyphDescription one;
        one.glyph = glyph;
        one.codeKind = 16;
        body.LoadGlyph(one);
        SHORT advance = 0, bearing = 0;
        body.HorizontalMetrics(glyph, advance, bearing);
        body.VerticalMetrics(glyph, advance, bearing);
        std::unique_ptr<GByteBlock> straight(body.GlyphData(glyph, FALSE));
    }
    SHORT box[4];
    body.FontBox(box);
    SHORT value = 0;
    body.OS2Value(value);
    return 0;
}
