// The character attributes a text font's face and request give through the XL driver: a bold
// value when more weight is asked for than the face has, a shear when italic is asked of an
// upright face, each sent only when it changes, and never on a bitmap font.
#include "output/xl/GQuillet.h"

#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontSource.h"
#include "fonts/ttftfile.h"
#include "graphics/text/GTextStringGraphic.h"
#include "tests/fonts/TextFontTestSupport.h"
#include "tests/output/xl/QuilletTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace xltest;
using Codes = std::vector<uint8_t>;

KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// A text font that tells its face and the request: with a TrueType file an outline font,
// else a bitmap font of 8 x 2 glyphs.
class StyledFont : public TestTextFont, public GTextFontSource {
public:
    StyledFont(GTextFontBody* body, GTTFontFile* file, const GTextFontFace& face)
        : TestTextFont(body, nullptr, 2), file_(file), face_(face) {
        glyphCell = {1, 2, 8, 2};
        glyphBits = {0xFF, 0, 0, 0, 0x81, 0, 0, 0};
    }
    GTTFontFile* TrueTypeFile() const override { return file_; }
    GTextFontFace Face() const override { return face_; }

private:
    GTTFontFile* file_;
    GTextFontFace face_;
};

// The face as asked for: the face's own weight and slant and the request's.
GTextFontFace FaceOf(WORD weight, WORD requested, LONG italic = 0, LONG wantsItalic = 0) {
    GTextFontFace face;
    face.weight = weight;
    face.requestedWeight = requested;
    face.italic = italic;
    face.wantsItalic = wantsItalic;
    return face;
}

// A page in DejaVu Sans, whose texts each come in a new handle on a new body of the face,
// as an application's font requests do.
struct StyleJob : Job {
    StyleJob() : file(nullptr, new GTTMappedFontBody(1, Wide(TARN_FONT_DEJAVUSANS))) {
        Start();
        StartPage();
        Mark();
    }
    // "Sans" at size 40 in character set 3, outline or bitmap.
    StyledFont* Font(const GTextFontFace& face, bool outline = true) {
        GTextMetrics metrics = AsciiMetrics();
        metrics.height = 40;
        metrics.long4 = 3;
        GTextAngleBlock angles;
        angles.value2 = LONG(outline ? GXLFontList::kOutlineKind : GXLFontList::kBitmapKind);
        return new StyledFont(new TestTextFontBody(metrics, "Sans", new TestWidthSource, angles),
                              outline ? &file : nullptr, face);
    }
    // The operators a text of "AB" in the font sends.
    Codes Print(StyledFont* font) {
        const std::u16string chars = u"AB";
        const GShortPoint at[] = {{10, 50}, {20, 50}};
        GTextStringGraphic graphic(font, reinterpret_cast<const WCHAR*>(chars.data()), 0, 2, at, 2,
                                   nullptr);
        Mark();
        EXPECT_EQ(driver.VisitTextStringGraphic(&graphic), 0);
        return ReadSinceMark().codes();
    }
    // The last operator of the code since the mark, as the reader read it.
    XlOperator Last(uint8_t code) {
        const XlStreamContents read = ReadSinceMark();
        for (auto it = read.operators.rbegin(); it != read.operators.rend(); ++it)
            if (it->code == code)
                return *it;
        ADD_FAILURE() << "no operator " << int(code);
        return {};
    }

    GTTFontFile file;
};

} // namespace

TEST(GQuilletStyle, ABoldOrItalicRequestOfARealFaceSendsOnlyItsAttribute) {
    ASSERT_TRUE(std::ifstream(TARN_FONT_DEJAVUSANS).good()) << "the font is missing";
    StyleJob job;
    // The face as it is: the header, both characters, the font; no attribute but the scale.
    const Codes first = job.Print(job.Font(FaceOf(400, 400)));
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x4F), 1) << "one header";
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x7D), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x66), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x6F), 1);

    // Bold asked of the regular face: the bold value alone.
    EXPECT_EQ(job.Print(job.Font(FaceOf(400, 700))), (Codes{0x85, 0x7D, 0x6B, 0xA8}));
    EXPECT_FLOAT_EQ(job.Last(0x7D).value(0xB1).real(), GQuillet::kSyntheticBold);
    // The same again: nothing to select.
    EXPECT_EQ(job.Print(job.Font(FaceOf(400, 700))), (Codes{0x85, 0x6B, 0xA8}));
    // Italic asked as well: the shear alone.
    EXPECT_EQ(job.Print(job.Font(FaceOf(400, 700, 0, 1))), (Codes{0x85, 0x66, 0x6B, 0xA8}));
    const XlOperator shear = job.Last(0x66);
    EXPECT_FLOAT_EQ(shear.value(0xA5).real(0), GQuillet::kSyntheticShear);
    EXPECT_FLOAT_EQ(shear.value(0xA5).real(1), 0.0f);
    // Back to the face as it is: both go back to 0, in their order.
    EXPECT_EQ(job.Print(job.Font(FaceOf(400, 400))), (Codes{0x85, 0x7D, 0x66, 0x6B, 0xA8}));
    EXPECT_FLOAT_EQ(job.driver.GetCharAttributes().bold, 0.0f);
    EXPECT_FLOAT_EQ(job.driver.GetCharAttributes().shearX, 0.0f);
    job.EndPage();
    job.End();
    job.ReadAll();
}

TEST(GQuilletStyle, WhatTheFaceHasItselfIsNotAddedAgain) {
    struct Case {
        const char* name;
        GTextFontFace face;
        float bold;
        float shear;
    };
    const Case cases[] = {
        {"a bold face asked for bold", FaceOf(700, 700), 0.0f, 0.0f},
        {"a bold face asked for less", FaceOf(700, 400), 0.0f, 0.0f},
        {"heavier than the face", FaceOf(700, 900), GQuillet::kSyntheticBold, 0.0f},
        {"an italic face asked for italic", FaceOf(400, 400, 1, 1), 0.0f, 0.0f},
        {"an italic face asked for upright", FaceOf(400, 400, 1, 0), 0.0f, 0.0f},
        {"an upright face asked for italic", FaceOf(400, 400, 0, 1), 0.0f,
         GQuillet::kSyntheticShear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledFont font(new TestTextFontBody(AsciiMetrics(), "Sans", new TestWidthSource),
                              nullptr, c.face);
        const GQuillet::CharAttributes style = GQuillet::StyleOf(font);
        EXPECT_FLOAT_EQ(style.bold, c.bold);
        EXPECT_FLOAT_EQ(style.shearX, c.shear);
        EXPECT_FLOAT_EQ(style.shearY, 0.0f);
    }
    // A font that cannot tell its face is printed as it is.
    const TestTextFont plain(new TestTextFontBody(AsciiMetrics(), "Sans", new TestWidthSource),
                             nullptr, 2);
    EXPECT_FLOAT_EQ(GQuillet::StyleOf(plain).bold, 0.0f);
    EXPECT_FLOAT_EQ(GQuillet::StyleOf(plain).shearX, 0.0f);
}

TEST(GQuilletStyle, ABitmapFontTakesNoStyleFromThePrinter) {
    ASSERT_TRUE(std::ifstream(TARN_FONT_DEJAVUSANS).good()) << "the font is missing";
    StyleJob job;
    const Codes first = job.Print(job.Font(FaceOf(400, 700, 0, 1), false));
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x4F), 1) << "a bitmap font's header";
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x7D), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x66), 0);
    // A TrueType text in between leaves its style with the printer; the next bitmap text
    // takes it back.
    EXPECT_EQ(job.Print(job.Font(FaceOf(400, 700))).at(1), 0x4F);
    const Codes back = job.Print(job.Font(FaceOf(400, 700, 0, 1), false));
    EXPECT_EQ(std::count(back.begin(), back.end(), 0x7D), 1);
    EXPECT_FLOAT_EQ(job.driver.GetCharAttributes().bold, 0.0f);
    EXPECT_FLOAT_EQ(job.driver.GetCharAttributes().shearX, 0.0f);
}
