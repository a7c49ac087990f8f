// What the VQL 5 driver's text tests share: a text font that tells its face and may carry a
// TrueType file, printer fonts for the configuration, and a job with a page whose text
// graphics go through the driver.
#pragma once

#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontSource.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/description/GFontCodeList.h"
#include "fonts/ttftfile.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/text/GTextStringGraphic.h"
#include "model/GDeviceFontList.h"
#include "model/GDeviceFontListComposite.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/output/vql/Vql5eTestSupport.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace vqltext {

// A text font with the face the test gives it, its glyph bitmap and, for an outline font, a
// TrueType file.
class Font : public GTextFont, public GTextFontSource {
    M_CLASS(Font, GTextFont, 0x7F61, Trusted);

public:
    Font() = default;
    explicit Font(GTextFontBody* body) : GTextFont(body, nullptr) {}
    Font(const Font& other) = default;

    LONG Kind() const override { return 2; }
    DWORD GlyphBitmap(WORD, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        cell = glyphCell;
        if (glyphBits.empty()) {
            bitmap = nullptr;
            return 0;
        }
        auto* data = new BYTE[glyphBits.size()];
        std::memcpy(data, glyphBits.data(), glyphBits.size());
        bitmap = new GByteBlock(data, uint32_t(glyphBits.size()), 1);
        return DWORD(glyphBits.size());
    }
    GTextFontFace Face() const override { return face; }
    GTTFontFile* TrueTypeFile() const override { return file.get(); }

    GTextFontFace face;
    std::shared_ptr<GTTFontFile> file;
    GGlyphCell glyphCell;
    std::vector<BYTE> glyphBits;
};

// Metrics at 600 dpi: ascent 80, descent 20, the codes given.
inline GTextMetrics Metrics(WORD first = 32, WORD last = 126) {
    GTextMetrics metrics;
    metrics.word1 = 600;
    metrics.word2 = 600;
    metrics.height = 80;
    metrics.short4 = 20;
    metrics.firstChar = first;
    metrics.lastChar = last;
    metrics.defaultChar = first;
    metrics.breakChar = 32;
    return metrics;
}

// A 12-point face at 600 dpi (100 dots), fixed pitch with 50-dot cells.
inline GTextFontFace Face(LONG technology, LONG charKind = 4) {
    GTextFontFace face;
    face.technology = technology;
    face.charKind = charKind;
    face.height = 100;
    face.averageWidth = 50;
    face.cellWidth = 50;
    face.fixedPitch = 1;
    return face;
}

inline KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// A TrueType file on the font at path.
inline std::shared_ptr<GTTFontFile> FileOf(const std::string& path) {
    return std::make_shared<GTTFontFile>(nullptr, new GTTMappedFontBody(1, Wide(path)));
}

// A printer font (named as the tests' text fonts) selected by the text given, for the codes given.
inline GDeviceFontDescription Resident(const char* select, std::vector<LONG> codes, LONG tag = 4,
                                       LONG scalable = 0, LONG fontKind = 0,
                                       const char* name = "Face") {
    GFontCodeList list;
    for (LONG code : codes)
        EXPECT_TRUE(list.Append(code));
    return GDeviceFontDescription(KvCString(name), KvCString(select), tag, list, 400, 0, 0, 0,
                                  scalable, 100, 0, fontKind);
}

// A job on an A4 page (printable origin 100, 100) whose configuration holds the printer fonts
// given, with text fonts sharing one body that the job keeps to the end.
struct TextJob : vqltest::Job {
    explicit TextJob(std::vector<DWORD> bits = {1, 2},
                     std::vector<GDeviceFontDescription> residents = {},
                     GTextMetrics metrics = Metrics(), GTextAngleBlock angles = {})
        : vqltest::Job(std::move(bits)) {
        auto* lists = new GDeviceFontListComposite;
        auto* fonts = new GDeviceFontList(1);
        for (const GDeviceFontDescription& description : residents)
            fonts->AddEntry(description);
        lists->AddFontList(fonts);
        driver.GetConfiguration()->AddChild(lists);
        body = new TestTextFontBody(metrics, "Face", new TestWidthSource, angles);
        keeper = std::make_unique<Font>(body);
        EXPECT_EQ(Start(vqltest::DocumentSettings({}, 600, 600)), 0);
        EXPECT_EQ(StartPage(vqltest::PageSettings({}, vqltest::MediaWithOrigin(100))), 0);
        Mark();
    }
    ~TextJob() { delete keeper->TakeCacheObject(); }

    // A font on the job's body, with the face (and file) of the keeper.
    Font* NewFont() {
        auto* font = new Font(body);
        font->face = keeper->face;
        font->file = keeper->file;
        font->glyphCell = keeper->glyphCell;
        font->glyphBits = keeper->glyphBits;
        return font;
    }
    // A text of the code set at (x, y) with advances of `step` dots; a clip when given.
    WORD Text(const std::u16string& characters, LONG codeSet, SHORT x = 1000, SHORT y = 1000,
              SHORT step = 50, const GShortRect* clip = nullptr) {
        std::vector<GShortPoint> positions;
        for (size_t i = 0; i < characters.size(); ++i)
            positions.push_back({SHORT(x + int(i) * step), y});
        GGraphicBundle* bundle = nullptr;
        if (clip) {
            bundle = new GGraphicBundle;
            bundle->SetClip(new GClipToSingleRectangle(*clip, 0, 0, 0));
        }
        return Send(new GTextStringGraphic(NewFont(), characters.data(), FALSE, codeSet,
                                           positions.data(), ULONG(characters.size()), bundle));
    }

    TestTextFontBody* body = nullptr;
    std::unique_ptr<Font> keeper;
};

} // namespace vqltext
