// The reader against real fonts, with FreeType as the independent reader to agree with.
#include "fonts/GGlyphCache.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTTTableCache.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/ttftfile.h"

#include "graphics/GByteBlock.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/GOSLock.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each byte becomes one 16-bit unit of the same value, giving the wide path the font body is
// opened with.
KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// Reads the whole file as binary; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The font paths are fixed at build time through these macros.
const std::string kDejaVuSans = TARN_FONT_DEJAVUSANS;
const std::string kDejaVuSansMono = TARN_FONT_DEJAVUSANSMONO;
const std::string kExtraLight = TARN_FONT_DEJAVUSANS_EXTRALIGHT;
const std::string kLiberationSans = TARN_FONT_LIBERATIONSANS_REGULAR;
const std::string kIpaGothic = TARN_FONT_IPAG;

// A FreeType face of a file, for as long as it lives.
class Face {
public:
    // If the library starts but the face cannot be opened, face_ stays null, which the tests check
    // through get() before use.
    explicit Face(const std::string& path) {
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    // The face is released before the library it was made with.
    ~Face() {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face operator->() const { return face_; }
    FT_Face get() const { return face_; }
    // Selects the (3, 1) subtable.
    bool SelectWindowsUnicode() {
        // Platform 3 with encoding 1 is the Windows Unicode BMP subtable; the result is false when
        // the font has none or FreeType refuses it.
        for (int i = 0; i < face_->num_charmaps; ++i) {
            FT_CharMap map = face_->charmaps[i];
            if (map->platform_id == 3 && map->encoding_id == 1)
                return FT_Set_Charmap(face_, map) == 0;
        }
        return false;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

class RealFont : public ::testing::Test {
protected:
    void SetUp() override { factory_ = new ConverterFactory; }
    // Releases the Unicode converter and deletes the lock handed back when it is replaced by null,
    // then deletes the factory made in SetUp.
    void TearDown() override {
        DropUnicodeConverter();
        delete ReplaceUnicodeConverterLock(nullptr);
        delete factory_;
    }
    // An unmapped file is reported with EXPECT rather than ASSERT, so the body is still returned
    // and the later checks fail on it.
    std::unique_ptr<GTTMappedFontBody> Open(const std::string& path) {
        auto body = std::make_unique<GTTMappedFontBody>(1, Wide(path));
        EXPECT_TRUE(body->IsMapped()) << path << " is missing: install the test fonts";
        return body;
    }
    ConverterFactory* factory_ = nullptr;
    TempDir dir_;
};

TEST_F(RealFont, RequiredTablesOfDejaVuSansAndCopiesLackingEach) {
    EXPECT_EQ(Open(kDejaVuSans)->HasRequiredTables(), 1);
    const std::string bytes = FileBytes(kDejaVuSans);
    ASSERT_GT(bytes.size(), 12u);
    // The table directory starts after the 12-byte header with 16 bytes per table, its count
    // big-endian at bytes 4 and 5. Twenty tables, for example, would end it at 12 + 16 × 20 = 332.
    const size_t directoryEnd = 12 + 16 * size_t(uint8_t(bytes[4]) << 8 | uint8_t(bytes[5]));
    int file = 0;
    for (const char* tag :
         {"post", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "OS/2"}) {
        std::string renamed = bytes;
        // Only a match at the start of a directory record is the tag; the same four bytes found
        // elsewhere, such as in table data, are skipped.
        size_t at = renamed.find(tag);
        while (at != std::string::npos && (at < 12 || at >= directoryEnd || (at - 12) % 16 != 0))
            at = renamed.find(tag, at + 1);
        ASSERT_NE(at, std::string::npos) << tag;
        // Changing the tag's first letter hides that table, so each copy lacks exactly one
        // required table.
        renamed[at] = 'X';
        // The counter keeps each copy's file name distinct.
        const std::string path = dir_.file("renamed" + std::to_string(file++) + ".ttf");
        ttwriter::WriteFile(path, renamed);
        EXPECT_EQ(Open(path)->HasRequiredTables(), 0) << tag;
    }
}

TEST_F(RealFont, TableSizesFormatsAndCaching) {
    auto sans = Open(kDejaVuSans);
    EXPECT_EQ(sans->TableLength(tttable::kGlyf), 557508u);
    WORD count = 0;
    ASSERT_EQ(sans->GlyphCount(count), 1);
    EXPECT_EQ(count, 6253);
    BYTE buffer[8];
    EXPECT_EQ(sans->ReadTable(tttable::kGlyf, 0, TRUE, buffer, 8), 8u);
    // TableCache may be null, so it is tested before IsHeld; after one read, the larger glyf of
    // DejaVu Sans is not held.
    EXPECT_FALSE(sans->TableCache() && sans->TableCache()->IsHeld(tttable::kGlyf));
    uint32_t offset = 0;
    // Glyph 6252 is the last of 6253. A short loca stores half the offset in 16 bits, so it
    // reaches at most 2 × 0xFFFF = 0x1FFFE. An offset above 0x20000 can only come from the long
    // format.
    ASSERT_EQ(sans->GlyphOffset(6252, offset), 1);
    EXPECT_GT(offset, 0x20000u) << "long loca: offsets past 16 bits";

    auto light = Open(kExtraLight);
    EXPECT_EQ(light->TableLength(tttable::kGlyf), 99672u);
    EXPECT_EQ(light->ReadTable(tttable::kGlyf, 0, TRUE, buffer, 8), 8u);
    EXPECT_TRUE(light->TableCache()->IsHeld(tttable::kGlyf)) << "cached after one read";
    const uint32_t reads = light->FileReads();
    // The second read of the held table is served without a file read, so FileReads stays the
    // same.
    EXPECT_EQ(light->ReadTable(tttable::kGlyf, 1000, TRUE, buffer, 8), 8u);
    EXPECT_EQ(light->FileReads(), reads);
    // Short loca: glyph 5 starts at twice the sixth 16-bit entry.
    GByteBlock* loca = nullptr;
    ASSERT_GT(light->TableBlock(tttable::kLoca, TRUE, loca), 12u);
    std::unique_ptr<GByteBlock> held(loca);
    // The sixth entry is glyph 5's, at bytes 10 and 11, big-endian as in all TrueType tables.
    const uint32_t sixth = uint32_t(loca->GetData()[10]) << 8 | loca->GetData()[11];
    ASSERT_EQ(light->GlyphOffset(5, offset), 1);
    EXPECT_EQ(offset, 2 * sixth);
}

TEST_F(RealFont, EveryDejaVuSansGlyphLoadsWithFreeTypesComponents) {
    auto sans = Open(kDejaVuSans);
    Face face(kDejaVuSans);
    ASSERT_NE(face.get(), nullptr);
    WORD count = 0;
    ASSERT_EQ(sans->GlyphCount(count), 1);
    ASSERT_EQ(FT_Long(count), face->num_glyphs);
    int composites = 0;
    for (uint32_t g = 0; g < count; ++g) {
        GGlyphDescription description;
        description.glyph = g;
        ASSERT_EQ(sans->LoadGlyph(description), 1) << g;
        // FT_LOAD_NO_RECURSE leaves composites unexpanded so FreeType reports their component
        // indices; simple glyphs leave theirs empty, which ours must match.
        ASSERT_EQ(FT_Load_Glyph(face.get(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
        FT_GlyphSlot slot = face->glyph;
        std::vector<uint32_t> theirs;
        if (slot->format == FT_GLYPH_FORMAT_COMPOSITE) {
            ++composites;
            for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
                FT_Int index = 0, arg1 = 0, arg2 = 0;
                FT_UInt flags = 0;
                FT_Matrix matrix;
                FT_Get_SubGlyph_Info(slot, i, &index, &flags, &arg1, &arg2, &matrix);
                theirs.push_back(uint32_t(index));
            }
        }
        // The raw glyph data is parsed by CompositeComponents and its components compared in
        // order.
        std::unique_ptr<GByteBlock> data(sans->GlyphData(g, TRUE));
        ASSERT_NE(data, nullptr);
        std::vector<uint32_t> ours;
        ASSERT_TRUE(truetype::CompositeComponents(
            truetype::Bytes(data->GetData(), data->GetLength()), ours));
        EXPECT_EQ(ours, theirs) << "glyph " << g;
    }
    // DejaVu Sans is expected to hold 2607 composite glyphs.
    EXPECT_EQ(composites, 2607);
}

TEST_F(RealFont, CharacterToGlyphAgreesWithFreeType) {
    for (const std::string& path : {kDejaVuSans, kDejaVuSansMono, kLiberationSans}) {
        auto body = Open(path);
        Face face(path);
        ASSERT_NE(face.get(), nullptr);
        ASSERT_TRUE(face.SelectWindowsUnicode()) << path;
        int mapped = 0;
        // Every code of the Basic Multilingual Plane is compared, unmapped ones included, where
        // both sides must give glyph 0.
        for (uint32_t code = 0; code <= 0xFFFF; ++code) {
            const FT_UInt theirs = FT_Get_Char_Index(face.get(), code);
            mapped += theirs != 0;
            ASSERT_EQ(body->CharToGlyph(FALSE, code, 16), theirs)
                << path << " U+" << std::hex << code;
        }
        // Requiring over 100 mapped codes guards against a pass where both sides map nothing.
        EXPECT_GT(mapped, 100) << path;
    }
}

TEST_F(RealFont, MetricsAgreeWithFreeTypesUnscaledOnes) {
    auto mono = Open(kDejaVuSansMono);
    WORD count = 0;
    ASSERT_EQ(mono->GlyphCount(count), 1);
    EXPECT_EQ(count, 3377);
    SHORT advance = 0, bearing = 0, lastAdvance = 0, unused = 0;
    // Glyph 3's advance is the last of the mono font's four full metric entries, which every later
    // glyph repeats.
    ASSERT_EQ(mono->HorizontalMetrics(3, lastAdvance, unused), 1);
    for (const std::string& path : {kDejaVuSans, kDejaVuSansMono}) {
        auto body = Open(path);
        Face face(path);
        ASSERT_NE(face.get(), nullptr);
        ASSERT_EQ(body->GlyphCount(count), 1);
        // FreeType's unscaled bearing is the outline's left edge, which some glyphs' "hmtx"
        // entries miss by a unit; the bearings are checked against the "hmtx" bytes as
        // FreeType reads them instead: glyph g below the metric count n at 4g + 2, the others
        // at 2(g + n).
        FT_ULong hmtxLength = 0;
        // The first call with a null buffer only reports the length; the second fills the buffer
        // sized from it.
        ASSERT_EQ(FT_Load_Sfnt_Table(face.get(), TTAG_hmtx, 0, nullptr, &hmtxLength), 0);
        std::vector<FT_Byte> hmtx(hmtxLength);
        ASSERT_EQ(FT_Load_Sfnt_Table(face.get(), TTAG_hmtx, 0, hmtx.data(), &hmtxLength), 0);
        const auto* horizontal =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA));
        ASSERT_NE(horizontal, nullptr);
        const uint32_t metricCount = horizontal->number_Of_HMetrics;
        for (uint32_t g = 0; g < count; ++g) {
            ASSERT_EQ(body->HorizontalMetrics(g, advance, bearing), 1) << g;
            FT_Fixed theirs = 0;
            FT_Get_Advance(face.get(), g, FT_LOAD_NO_SCALE, &theirs);
            ASSERT_EQ(advance, theirs) << path << " glyph " << g;
            // For example, with n = 4, glyph 10 has its bearing at 2 × (10 + 4) = 28, after the 16
            // bytes of the four full entries and six 2-byte bearings.
            const size_t at = g < metricCount ? 4 * size_t{g} + 2 : 2 * size_t{g + metricCount};
            ASSERT_LT(at + 1, hmtx.size());
            ASSERT_EQ(bearing, SHORT(hmtx[at] << 8 | hmtx[at + 1])) << path << " glyph " << g;
            // From glyph 4 on, the mono font's glyphs have no advance of their own and reuse glyph
            // 3's.
            if (path == kDejaVuSansMono && g >= 4) {
                ASSERT_EQ(advance, lastAdvance);
            }
        }
        const auto* hhea =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA));
        ASSERT_NE(hhea, nullptr);
        // DejaVu Sans has 6238 full metric entries and the mono font 4.
        EXPECT_EQ(hhea->number_Of_HMetrics, path == kDejaVuSans ? 6238 : 4);
        SHORT box[4] = {};
        // FontBox returns 8 and fills four values, compared in the xMin, yMin, xMax, yMax order of
        // FreeType's unscaled box.
        ASSERT_EQ(body->FontBox(box), 8);
        EXPECT_EQ(box[0], face->bbox.xMin);
        EXPECT_EQ(box[1], face->bbox.yMin);
        EXPECT_EQ(box[2], face->bbox.xMax);
        EXPECT_EQ(box[3], face->bbox.yMax);
    }
    auto ipag = Open(kIpaGothic);
    Face face(kIpaGothic);
    ASSERT_NE(face.get(), nullptr);
    ASSERT_TRUE(FT_HAS_VERTICAL(face.get()));
    ASSERT_EQ(ipag->GlyphCount(count), 1);
    // Every seventh glyph of kIpaGothic is checked against FreeType's vertical advance in font
    // units.
    for (uint32_t g = 0; g < count; g += 7) {
        ASSERT_EQ(ipag->VerticalMetrics(g, advance, bearing), 1) << g;
        FT_Fixed theirs = 0;
        FT_Get_Advance(face.get(), g, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &theirs);
        ASSERT_EQ(advance, theirs) << "ipag glyph " << g;
    }
}

TEST_F(RealFont, VerticalFormsOfIpaGothicComeFromGsub) {
    auto ipag = Open(kIpaGothic);
    // The font must have a GSUB table, the source of its vertical forms.
    ASSERT_GT(ipag->TableLength(tttable::kGsub), 0u);
    // The ideographic full stop and the long vowel mark have vertical forms.
    for (uint32_t code : {0x3002u, 0x30FCu}) {
        const uint32_t upright = ipag->CharToGlyph(FALSE, code, 16);
        ASSERT_NE(upright, 0u);
        EXPECT_NE(ipag->CharToGlyph(TRUE, code, 16), upright) << std::hex << code;
    }
    // A Latin letter has no vertical form, so both directions give the same glyph.
    const uint32_t letter = ipag->CharToGlyph(FALSE, 0x41, 16);
    EXPECT_EQ(ipag->CharToGlyph(TRUE, 0x41, 16), letter);
    GGlyphDescription description;
    description.codeKind = 17;
    // Preload must leave the body marked preloaded.
    ipag->Preload(description);
    EXPECT_TRUE(ipag->IsPreloaded());
}

} // namespace
