#include "platform/gdi/FontCatalog.h"
#include "platform/gdi/FontFailure.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/Unicode.h"

#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_GLYPH_H
#include FT_BITMAP_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::gdi {

namespace {

// The families of the family list, each from files of the machine's font directories.
// Only the regular and bold files of the core set are named, so that every machine draws
// the same pixels; italics are slanted from the upright faces. The dialogs' templates were
// laid out for the system's dialog font, a raster font of 13-pixel cells at 8 points: its
// metric twin (a font of pixel strikes with the same advances, Cyrillic included) draws
// them, so that their texts fit where they were placed. Bold is overstruck from it.
struct ConfiguredFamily {
    const char16_t* name;
    BYTE pitchAndFamily;
    const char* regular;
    const char* bold;
    bool strikes;
};
const ConfiguredFamily kFamilies[] = {
    {u"DejaVu Sans", VARIABLE_PITCH | FF_SWISS, "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", false},
    {u"DejaVu Serif", VARIABLE_PITCH | FF_ROMAN, "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", false},
    {u"DejaVu Sans Mono", FIXED_PITCH | FF_MODERN, "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
     false},
    {u"MS Sans Serif", VARIABLE_PITCH | FF_SWISS, "ms_sans_serif.ttf", nullptr, true},
};

// Windows face names and the family that stands for each; the first three are also
// reported by the enumeration under their own names. A face named twice takes its first
// family that this machine has.
struct Alias {
    const char16_t* face;
    const char16_t* family;
    bool enumerated;
};
const Alias kAliases[] = {
    {u"Arial", u"DejaVu Sans", true},
    {u"Courier New", u"DejaVu Sans Mono", true},
    {u"Times New Roman", u"DejaVu Serif", true},
    {u"Tahoma", u"DejaVu Sans", false},
    {u"Verdana", u"DejaVu Sans", false},
    {u"Helvetica", u"DejaVu Sans", false},
    {u"MS Sans Serif", u"MS Sans Serif", false},
    {u"MS Sans Serif", u"DejaVu Sans", false},
    {u"Microsoft Sans Serif", u"MS Sans Serif", false},
    {u"Microsoft Sans Serif", u"DejaVu Sans", false},
    {u"MS Shell Dlg", u"MS Sans Serif", false},
    {u"MS Shell Dlg", u"DejaVu Sans", false},
    {u"MS Shell Dlg 2", u"DejaVu Sans", false},
    {u"System", u"DejaVu Sans", false},
    {u"Times", u"DejaVu Serif", false},
    {u"Courier", u"DejaVu Sans Mono", false},
    {u"Lucida Console", u"DejaVu Sans Mono", false},
};

struct Catalog {
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces;
    // The bytes of each face, read whole: FreeType would map the file, and a page the disk
    // then fails to read ends the process (SIGBUS) in the middle of a string drawn.
    std::map<std::string, std::vector<FT_Byte>> files;
    std::vector<std::string> directories;
    std::vector<FontFamily> added;
    // The first font file that is there and could not be read, "cannot read 'PATH': REASON",
    // or that a driver could not write, "cannot write 'PATH': REASON".
    std::string fileFailure;
};

Catalog& catalog() {
    static auto* c = new Catalog; // FreeType's faces stay open for the process
    return *c;
}

FT_Library library() {
    Catalog& c = catalog();
    if (!c.library && FT_Init_FreeType(&c.library) != 0)
        c.library = nullptr;
    return c.library;
}

// The whole regular file at path, read as every TrueType font a person names is read (no
// more than the program's bound of one); false with the system's error number when it could
// not be opened or a read failed, or 0 when it is gone, no regular file or too large for a
// font. A file found that the system refuses to open (one its owner keeps to himself) is
// not missing: drawn in another face, or without text, the picture would pass for sound.
bool readFontFile(const std::string& path, std::vector<FT_Byte>& bytes, int& error) {
    error = 0;
    const int fd = openRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != EISDIR && errno != ENXIO)
            error = errno;
        return false;
    }
    const bool read = readOutsideBytes(fd, OutsideKind::kTrueTypeFont, bytes, error);
    ::close(fd);
    return read;
}

// A face of outlines, or with `strikes` one of pixel strikes. A face of the machine's own
// (`ours`: a file of the family list) that holds no font is damaged, cut short say, and is
// told as a file that could not be read: what is drawn lacks its text. A file a program adds
// is only refused.
FT_Face openFace(const std::string& path, bool strikes = false, bool ours = false) {
    Catalog& c = catalog();
    auto it = c.faces.find(path);
    if (it != c.faces.end())
        return it->second;
    std::vector<FT_Byte> bytes;
    int error = 0;
    if (!library() || !readFontFile(path, bytes, error)) {
        if (error != 0 && c.fileFailure.empty())
            c.fileFailure = "cannot read '" + path + "': " + std::strerror(error);
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library(), bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
        if (ours && c.fileFailure.empty())
            c.fileFailure =
                "cannot read '" + path + "': it is damaged or cut short, no font is in it";
        return nullptr;
    }
    if (strikes ? !FT_HAS_FIXED_SIZES(face) : !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The bytes move with their buffer, which the face keeps pointing at.
    c.files[path] = std::move(bytes);
    c.faces[path] = face;
    return face;
}

std::vector<std::string> directories() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("TARN_FONT_PATH")) {
        std::string all = env;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            if (end > start)
                dirs.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    const auto& set = catalog().directories;
    if (!set.empty())
        dirs.insert(dirs.end(), set.begin(), set.end());
    else
        dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/dejavu", "/usr/share/wine/fonts"});
    return dirs;
}

std::string findFile(const char* name) {
    for (const std::string& dir : directories()) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return {};
}

std::vector<FontFamily> findFamilies() {
    std::vector<FontFamily> out;
    for (const ConfiguredFamily& f : kFamilies) {
        FontFamily family{f.name, f.pitchAndFamily, {}, f.strikes};
        std::string regular = findFile(f.regular), bold = f.bold ? findFile(f.bold) : "";
        if (!regular.empty())
            family.faces.push_back({regular, false, false});
        if (!bold.empty())
            family.faces.push_back({bold, true, false});
        if (!family.faces.empty())
            out.push_back(std::move(family));
    }
    return out;
}

// The families of the list whose files are found, looked for again when the directories
// change or the machine is reset (as a font installed while a program runs reaches it
// through AddFontResourceExW), not for every string drawn.
struct FoundFamilies {
    std::vector<std::string> directories;
    std::vector<FontFamily> families;
    bool known = false;
};

FoundFamilies& foundFamilies() {
    static auto* found = new FoundFamilies;
    return *found;
}

const std::vector<FontFamily>& configuredFamilies() {
    FoundFamilies& found = foundFamilies();
    std::vector<std::string> now = directories();
    if (!found.known || found.directories != now) {
        found.families = findFamilies();
        found.directories = std::move(now);
        found.known = true;
    }
    return found.families;
}

const FontFamily* familyNamed(const std::vector<FontFamily>& all, std::u16string_view name) {
    for (const FontFamily& f : all)
        if (Unicode::equalIgnoreCase(f.name, name))
            return &f;
    return nullptr;
}

// The family a logical font asks for: an added family of that name, a family of the list,
// an alias, else the family of its pitch and kind.
const FontFamily* chooseFamily(const std::vector<FontFamily>& all, const LOGFONTW& log) {
    std::u16string face;
    for (size_t i = 0; i < LF_FACESIZE && log.lfFaceName[i]; ++i)
        face += log.lfFaceName[i];
    if (const FontFamily* f = familyNamed(all, face))
        return f;
    for (const Alias& a : kAliases)
        if (Unicode::equalIgnoreCase(a.face, face))
            if (const FontFamily* f = familyNamed(all, a.family))
                return f;
    const char16_t* fallback = u"DejaVu Sans";
    if ((log.lfPitchAndFamily & 3) == FIXED_PITCH || (log.lfPitchAndFamily & 0xF0) == FF_MODERN)
        fallback = u"DejaVu Sans Mono";
    else if ((log.lfPitchAndFamily & 0xF0) == FF_ROMAN)
        fallback = u"DejaVu Serif";
    if (const FontFamily* f = familyNamed(all, fallback))
        return f;
    return all.empty() ? nullptr : &all.front();
}

// The face of a family closest to the weight and slant asked for.
const FontFace& chooseFace(const FontFamily& family, const LOGFONTW& log) {
    bool bold = log.lfWeight >= FW_SEMIBOLD, italic = log.lfItalic != 0;
    const FontFace* chosen = &family.faces.front();
    int best = -1;
    for (const FontFace& f : family.faces) {
        int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
        if (score > best) {
            best = score;
            chosen = &f;
        }
    }
    return *chosen;
}

double round6(double v) { return std::round(v * 64) / 64; }

// Bold from a strike as the system makes it from a raster font: each glyph drawn again one
// pixel to the right, its advance one pixel wider.
void overstrike(FT_GlyphSlot slot) {
    if (FT_GlyphSlot_Own_Bitmap(slot) != 0 ||
        FT_Bitmap_Embolden(slot->library, &slot->bitmap, 64, 0) != 0)
        return;
    slot->advance.x += 64;
}

// The strike of a family of strikes for a height in pixels (of the cell, or of the em,
// which is the strike's ascent in the system's raster fonts): the highest one that is not
// higher, else the lowest; -1 when the face has none or the height is more than half as
// high again as the highest.
int chooseStrike(FT_Face face, double height, bool cell) {
    int chosen = -1, lowest = -1;
    double chosenSize = 0, lowestSize = 0, highestSize = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        if (FT_Select_Size(face, i) != 0)
            continue;
        const FT_Size_Metrics& m = face->size->metrics;
        double size = static_cast<double>(cell ? m.ascender - m.descender : m.ascender) / 64;
        highestSize = std::max(highestSize, size);
        if (lowest < 0 || size < lowestSize) {
            lowest = i;
            lowestSize = size;
        }
        if (size <= height + 0.5 && (chosen < 0 || size > chosenSize)) {
            chosen = i;
            chosenSize = size;
        }
    }
    if (lowest < 0 || height > highestSize * 1.5)
        return -1;
    return chosen >= 0 ? chosen : lowest;
}

// Realises a face of strikes: the strike's own ascent, descent and advances; the average
// width is that of an "x" and the widest glyph as wide as the cell is high, as the
// system's raster fonts give them.
bool realizeStrike(const FontFamily& family, FT_Face face, double height, bool cell,
                   RealizedFont& out) {
    int strike = chooseStrike(face, height, cell);
    if (strike < 0 || out.log.lfEscapement != 0 || FT_Select_Size(face, strike) != 0)
        return false;
    const FT_Size_Metrics& m = face->size->metrics;
    out.face = face;
    out.family = family.name;
    out.fixedPitch = false;
    out.emX = out.emY = static_cast<double>(face->available_sizes[strike].y_ppem) / 64;
    out.ascent = static_cast<int>(m.ascender >> 6);
    out.descent = static_cast<int>(-m.descender >> 6);
    out.internalLeading = out.descent;
    out.externalLeading = 0;
    out.syntheticBold = out.log.lfWeight >= FW_SEMIBOLD;
    out.syntheticItalic = out.log.lfItalic != 0;
    out.averageWidth = out.advance(u'x');
    out.maximumWidth = static_cast<int>(std::lround(out.emY)); // as the raster fonts say
    return true;
}

// What decides the pixels and the advance of a glyph: the face, the size FreeType is set
// to, the turn and slant, the synthetic bold, the load flags (the hinting) and where the pen
// stands within its pixel.
struct GlyphKey {
    FT_Face face = nullptr;
    FT_F26Dot6 emX = 0, emY = 0;
    FT_Fixed cos = 0x10000, sin = 0;
    bool bold = false, italic = false;
    UINT glyph = 0;
    FT_Int32 flags = 0;
    FT_Pos dx = 0, dy = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        uint64_t h = reinterpret_cast<uintptr_t>(k.face);
        for (uint64_t v : {uint64_t(k.emX), uint64_t(k.emY), uint64_t(k.cos), uint64_t(k.sin),
                           uint64_t(k.bold) | uint64_t(k.italic) << 1, uint64_t(k.glyph),
                           uint64_t(uint32_t(k.flags)), uint64_t(k.dx), uint64_t(k.dy)})
            h = (h ^ v) * 0x100000001B3ull + (h >> 29);
        return static_cast<size_t>(h);
    }
};

// Glyphs and advances as FreeType made them, so that text drawn again (a paint, the next
// line in the same font) is not hinted again. Held to a bound; a face stays open for the
// process, so its address names it.
struct GlyphCache {
    static constexpr size_t kMostGlyphs = 8192;
    std::unordered_map<GlyphKey, std::unique_ptr<GlyphImage>, GlyphKeyHash> images;
    std::unordered_map<GlyphKey, int, GlyphKeyHash> advances;
};

GlyphCache& glyphCache() {
    static auto* cache = new GlyphCache;
    return *cache;
}

GlyphKey keyOf(const RealizedFont& font, UINT glyph, FT_Int32 flags) {
    GlyphKey key;
    key.face = font.face;
    key.emX = static_cast<FT_F26Dot6>(std::lround(font.emX * 64));
    key.emY = static_cast<FT_F26Dot6>(std::lround(font.emY * 64));
    if (font.angle != 0) {
        key.cos = static_cast<FT_Fixed>(std::lround(std::cos(font.angle) * 0x10000));
        key.sin = static_cast<FT_Fixed>(std::lround(std::sin(font.angle) * 0x10000));
    }
    key.bold = font.syntheticBold;
    key.italic = font.syntheticItalic;
    key.glyph = glyph;
    key.flags = flags;
    return key;
}

} // namespace

UINT RealizedFont::glyphIndex(UINT character) const { return FT_Get_Char_Index(face, character); }

bool RealizedFont::load(UINT glyph, FT_Int32 flags, const FT_Matrix* extra, FT_Vector* delta) {
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emX * 64)),
                         static_cast<FT_F26Dot6>(std::lround(emY * 64)), 72, 72) != 0)
        return false;
    FT_Matrix m{0x10000, 0, 0, 0x10000};
    if (syntheticItalic)
        m.xy = 0x3333; // a slant of one in five
    if (angle != 0) {
        FT_Fixed c = static_cast<FT_Fixed>(std::lround(std::cos(angle) * 0x10000));
        FT_Fixed s = static_cast<FT_Fixed>(std::lround(std::sin(angle) * 0x10000));
        FT_Matrix r{c, -s, s, c};
        FT_Matrix_Multiply(&r, &m); // m = r * m: slant first, then turn
    }
    if (extra)
        FT_Matrix_Multiply(extra, &m);
    FT_Set_Transform(face, &m, delta);
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return false;
    if (syntheticBold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(emY * 64 / 24));
    if (syntheticBold && face->glyph->format == FT_GLYPH_FORMAT_BITMAP)
        overstrike(face->glyph);
    return true;
}

int RealizedFont::advance(UINT character, bool index) {
    UINT glyph = index ? character : glyphIndex(character);
    auto it = advances.find(glyph);
    if (it != advances.end())
        return it->second;
    double saved = angle;
    angle = 0;
    int value = 0;
    bool italic = syntheticItalic;
    syntheticItalic = false;
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
    GlyphCache& cache = glyphCache();
    const GlyphKey key = keyOf(*this, glyph, flags);
    auto known = cache.advances.find(key);
    if (known != cache.advances.end()) {
        value = known->second;
    } else {
        if (load(glyph, flags, nullptr, nullptr))
            value = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        if (cache.advances.size() >= GlyphCache::kMostGlyphs)
            cache.advances.clear();
        cache.advances.emplace(key, value);
    }
    syntheticItalic = italic;
    angle = saved;
    advances[glyph] = value;
    return value;
}

const GlyphImage* RealizedFont::render(UINT glyph, FT_Vector delta) {
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
    GlyphCache& cache = glyphCache();
    GlyphKey key = keyOf(*this, glyph, flags);
    key.dx = delta.x;
    key.dy = delta.y;
    auto known = cache.images.find(key);
    if (known != cache.images.end())
        return known->second.get();
    std::unique_ptr<GlyphImage> image;
    if (load(glyph, flags, nullptr, &delta) &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        image = std::make_unique<GlyphImage>();
        image->left = slot->bitmap_left;
        image->top = slot->bitmap_top;
        image->width = static_cast<int>(bitmap.width);
        image->rows = static_cast<int>(bitmap.rows);
        image->pitch = (image->width + 7) / 8;
        image->bits.resize(static_cast<size_t>(image->pitch) * image->rows);
        for (int row = 0; row < image->rows; ++row)
            std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, image->pitch,
                        image->bits.data() + static_cast<ptrdiff_t>(row) * image->pitch);
    }
    if (cache.images.size() >= GlyphCache::kMostGlyphs)
        cache.images.clear();
    return cache.images.emplace(key, std::move(image)).first->second.get();
}

std::vector<FontFamily> fontFamilies() {
    std::vector<FontFamily> all = configuredFamilies();
    std::vector<FontFamily> out;
    for (const Alias& a : kAliases)
        if (a.enumerated)
            if (const FontFamily* f = familyNamed(all, a.family)) {
                FontFamily alias = *f;
                alias.name = a.face;
                out.push_back(std::move(alias));
            }
    for (const FontFamily& f : all)
        if (!f.strikes)
            out.push_back(f);
    for (const FontFamily& f : catalog().added)
        if (!familyNamed(out, f.name))
            out.push_back(f);
    std::stable_sort(out.begin(), out.end(), [](const FontFamily& a, const FontFamily& b) {
        return Unicode::compareIgnoreCase(a.name, b.name) < 0;
    });
    return out;
}

bool realizeFace(const FontFamily& family, const FontFace& file, double height, bool cell,
                 RealizedFont& out) {
    FT_Face face = openFace(file.path, family.strikes, true);
    if (!face)
        return false;
    if (family.strikes)
        return realizeStrike(family, face, height, cell, out);
    out.face = face;
    out.family = family.name;
    out.fixedPitch = FT_IS_FIXED_WIDTH(face) || (family.pitchAndFamily & 3) == FIXED_PITCH;
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double ascent = os2 ? os2->usWinAscent : face->ascender;
    double descent = os2 ? os2->usWinDescent : -face->descender;
    const LOGFONTW& log = out.log;
    double em = cell && ascent + descent > 0 ? height * upem / (ascent + descent) : height;
    em = round6(std::max(em, 1.0 / 64));
    out.emY = em;
    out.emX = em;
    double average = os2 ? os2->xAvgCharWidth : upem / 2;
    if (log.lfWidth != 0 && average > 0)
        out.emX = round6(std::max(1.0 / 64, em * std::abs(log.lfWidth) / (average * em / upem)));
    out.ascent = static_cast<int>(std::lround(ascent * em / upem));
    out.descent = static_cast<int>(std::lround(descent * em / upem));
    out.internalLeading = std::max(0, out.ascent + out.descent - static_cast<int>(std::lround(em)));
    double gap = hhea ? hhea->Line_Gap + hhea->Ascender - hhea->Descender - (ascent + descent) : 0;
    out.externalLeading = std::max(0, static_cast<int>(std::lround(gap * em / upem)));
    out.averageWidth = static_cast<int>(std::lround(average * out.emX / upem));
    out.maximumWidth = static_cast<int>(
        std::lround(static_cast<double>(face->bbox.xMax - face->bbox.xMin) * out.emX / upem));
    bool wantBold = log.lfWeight >= FW_SEMIBOLD;
    out.syntheticBold = wantBold && !file.bold;
    out.syntheticItalic = log.lfItalic && !file.italic;
    return true;
}

bool realizeFont(const DeviceContext& dc, RealizedFont& out) {
    std::vector<FontFamily> withAdded;
    if (!catalog().added.empty()) {
        withAdded = configuredFamilies();
        withAdded.insert(withAdded.end(), catalog().added.begin(), catalog().added.end());
    }
    const std::vector<FontFamily>& all = withAdded.empty() ? configuredFamilies() : withAdded;
    out.log = dc.state.font->log;
    const FontFamily* family = chooseFamily(all, out.log);
    if (!family)
        return false;
    // Heights are logical units; 0 asks for a twelve-point font of the device.
    double height =
        out.log.lfHeight == 0 ? 12.0 * dc.logPixelsY / 72 : scaleY(dc, std::abs(out.log.lfHeight));
    if (out.log.lfWidth != 0)
        out.log.lfWidth = static_cast<LONG>(std::lround(scaleX(dc, out.log.lfWidth)));
    const bool cell = out.log.lfHeight > 0;
    if (!realizeFace(*family, chooseFace(*family, out.log), height, cell, out)) {
        // A size or an angle that the strikes do not serve is drawn in outlines.
        const FontFamily* outlines = family->strikes ? familyNamed(all, u"DejaVu Sans") : nullptr;
        if (!outlines || !realizeFace(*outlines, chooseFace(*outlines, out.log), height, cell, out))
            return false;
    }
    out.angle = out.log.lfEscapement / 10.0 * 3.14159265358979323846 / 180;
    return true;
}

int addFontFile(const std::string& path) {
    foundFamilies().known = false;
    FT_Face face = openFace(path);
    if (!face)
        return 0;
    std::u16string name = Unicode::fromUtf8(face->family_name ? face->family_name : "");
    if (name.empty())
        return 0;
    Catalog& c = catalog();
    FontFamily* family = nullptr;
    for (FontFamily& f : c.added)
        if (Unicode::equalIgnoreCase(f.name, name))
            family = &f;
    if (!family) {
        c.added.push_back(
            {name,
             static_cast<BYTE>(FT_IS_FIXED_WIDTH(face) ? FIXED_PITCH | FF_MODERN
                                                       : VARIABLE_PITCH | FF_DONTCARE),
             {}});
        family = &c.added.back();
    }
    for (const FontFace& f : family->faces)
        if (f.path == path)
            return 1;
    family->faces.push_back({path, (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                             (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
    return 1;
}

bool removeFontFile(const std::string& path) {
    foundFamilies().known = false;
    Catalog& c = catalog();
    bool removed = false;
    for (FontFamily& f : c.added) {
        auto end = std::remove_if(f.faces.begin(), f.faces.end(),
                                  [&](const FontFace& face) { return face.path == path; });
        removed |= end != f.faces.end();
        f.faces.erase(end, f.faces.end());
    }
    c.added.erase(std::remove_if(c.added.begin(), c.added.end(),
                                 [](const FontFamily& f) { return f.faces.empty(); }),
                  c.added.end());
    return removed;
}

void resetFonts() {
    Catalog& c = catalog();
    c.added.clear();
    c.directories.clear();
    c.fileFailure.clear();
    glyphCache().images.clear();
    glyphCache().advances.clear();
    foundFamilies().known = false;
}

} // namespace platform::gdi

namespace platform {

std::string fontFileFailure() {
    std::lock_guard<std::recursive_mutex> guard(gdi::gdiLock());
    return gdi::catalog().fileFailure;
}

void noteFontFileReadFailure(const std::string& path, int error) {
    std::lock_guard<std::recursive_mutex> guard(gdi::gdiLock());
    std::string& failure = gdi::catalog().fileFailure;
    if (failure.empty() && error != 0)
        failure = "cannot read '" + path + "': " + std::strerror(error);
}

void noteFontFileWriteFailure(const std::string& path, int error) {
    std::lock_guard<std::recursive_mutex> guard(gdi::gdiLock());
    std::string& failure = gdi::catalog().fileFailure;
    if (failure.empty() && error != 0)
        failure = "cannot write '" + path + "': " + std::strerror(error);
}

} // namespace platform

namespace machine {

void setFontDirectories(const std::vector<std::string>& directories) {
    std::lock_guard<std::recursive_mutex> guard(platform::gdi::gdiLock());
    platform::gdi::catalog().directories = directories;
}

std::string fontFileNamed(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    std::lock_guard<std::recursive_mutex> guard(platform::gdi::gdiLock());
    return platform::gdi::findFile(name.c_str());
}

} // namespace machine
