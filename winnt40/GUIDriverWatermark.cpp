// The watermark the user-interface module draws itself into the application's pages: chosen
// from the document settings at the start of each document, drawn at each page end (or the
// first only) centred on the page along the chosen angle, between two escapes that tell the
// rendering module where the watermark's drawing begins and ends. At printer setup an empty
// watermark list gets its four default entries.
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Version.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Resource.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GWatermarkDefaults.h"
#include "winnt40/LibraryEntry.h"
#include "winnt40/SettingsLookup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

namespace {

// The level of the default entries when there is no configuration to give it.
constexpr SHORT kLevelWithoutConfiguration = 224;

// Style bits of an entry.
constexpr LONG kBold = 1;
constexpr LONG kItalic = 2;
constexpr LONG kUnderline = 4;
constexpr LONG kStrikeOut = 8;

// The escape that brackets the watermark's drawing, and its phases.
constexpr int kWatermarkEscape = 0x303EB8ED;
// The escape's input is three DWORDs: this signature, the phase and the colour, 12 bytes in all.
constexpr DWORD kWatermarkSignature = 0xCFC14712;
// The before phase goes just ahead of the text output, and the after phase goes once the DC's
// settings are restored.
constexpr DWORD kBefore = 1;
constexpr DWORD kAfter = 0;

// The default entries' strings: the first entry's text, the names (and texts) of the three
// others, and their sizes in points.
constexpr UINT kNoneText = 11060;
// The three names give entries two to four. kDefaultSizes[0] sizes the first, nameless entry and
// kDefaultSizes[i + 1] the named ones.
constexpr UINT kDefaultNames[] = {11074, 11076, 11075};
constexpr UINT kDefaultSizes[] = {11077, 11078, 11079, 11080};

// An empty string stands for a missing or differently typed attribute.
KvCString TextOf(MPersistentObject* in, uint32_t key) {
    const GStringAttribute* text = FindSetting<GStringAttribute>(in, key);
    return text ? text->GetValue() : KvCString();
}

// The escape asks for no output, and its result is ignored.
void SendBracket(HDC dc, DWORD phase, COLORREF colour) {
    const DWORD input[3] = {kWatermarkSignature, phase, colour};
    ExtEscape(dc, kWatermarkEscape, int(sizeof input), reinterpret_cast<const char*>(input), 0,
              nullptr);
}

// The code page of the library's version translation, 0 when it has none.
WORD VersionCodePage(const KvWString& path) {
    if (path.length() == 0)
        return 0;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &handle);
    if (size == 0)
        return 0;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.data(), handle, size, block.data()))
        return 0;
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length) ||
        length < 4 || !translation)
        return 0;
    WORD pair[2] = {};
    std::memcpy(pair, translation, sizeof pair);
    return pair[1];
}

} // namespace

// Channels that are switched on get 255 and the rest get the level, e.g. red alone at level 128
// gives RGB(255, 128, 128). The level is cut to a byte, so 300 becomes 44. No colour, or all
// three, gives grey.
COLORREF GUIDriver::WatermarkColour(LONG level, LONG red, LONG green, LONG blue, bool greyscale) {
    const auto l = BYTE(level);
    if (greyscale)
        return RGB(l, l, l);
    const bool r = red != 0, g = green != 0, b = blue != 0;
    if (r && !g && !b) {
        // Red at level 255 would be pure white, so 232 keeps a tint.
        const BYTE m = l == 255 ? 232 : l;
        return RGB(255, m, m);
    }
    if (r && g && !b)
        return RGB(255, 255, l);
    if (!r && g && !b)
        return RGB(l, 255, l);
    if (!r && g && b)
        return RGB(l, 255, 255);
    if (!r && !g && b)
        return RGB(l, l, 255);
    if (r && !g && b)
        return RGB(255, l, 255);
    return RGB(l, l, l);
}

BOOL GUIDriver::PrepareWatermark() {
    watermarkMode_ = 0;
    MPersistentObject* state = GetDeviceState();
    MPersistentObject* job = state ? state->FindByKey(keys::kJobSection) : nullptr;
    MPersistentObject* selection = job ? job->FindByKey(keys::kWatermarkSelection) : nullptr;
    if (const GValueAttribute* placement = FindValue(selection, keys::kWatermarkPlacement)) {
        // Placement 0 draws on every page (mode 2), placement 1 on the first page only (mode 1),
        // and any other value not at all.
        watermarkMode_ = placement->GetValue() == 0 ? 2 : placement->GetValue() == 1 ? 1 : 0;
        watermarkGreyscale_ = ValueOr(selection, keys::kWatermarkGrayscale, 0) == 1 ? 1 : 0;
    }
    KvCString name;
    if (watermarkMode_) {
        const GValueAttribute* type = FindValue(selection, keys::kWatermarkType);
        name = TextOf(selection, keys::kWatermarkName);
        // Only type 0 with a non-empty name is drawn. Note that watermarkSuppressed_ is cleared
        // only on this path.
        if (type && type->GetValue() == 0 && name.length() != 0)
            watermarkSuppressed_ = 0;
        else
            watermarkMode_ = 0;
    }
    if (!watermarkMode_)
        return 1;
    // A non-zero mode implies a placement was found, hence a selection, a job and a state, so
    // state is not null here.
    MPersistentObject* section = state->FindByKey(keys::kWatermarkSection);
    MPersistentObject* list = section ? section->FindByKey(keys::kWatermarks) : nullptr;
    // The first entry whose name matches is loaded. If none matches, the watermark is switched
    // off.
    for (MPersistentObject* entry : ChildrenOf(list)) {
        const GStringAttribute* entryName =
            FindSetting<GStringAttribute>(entry, keys::kWatermarkEntryName);
        if (entryName && entryName->GetValue() == name) {
            LoadWatermark(*entry);
            return 1;
        }
    }
    watermarkMode_ = 0;
    return 1;
}

BOOL GUIDriver::LoadWatermark(MPersistentObject& entry) {
    if (!watermark_)
        watermark_.reset(new (std::nothrow) GWatermarkDescription);
    if (!watermark_)
        return 0;
    GWatermarkDescription& mark = *watermark_;
    // Clearing positioned makes the next page recompute the angle, height and start point for the
    // new entry.
    mark.positioned = 0;
    mark.font = LOGFONTW{};
    mark.font.lfCharSet = DEFAULT_CHARSET;
    mark.font.lfOutPrecision = OUT_TT_PRECIS;
    mark.text = KvWString(TextOf(&entry, keys::kWatermarkText), KvWString::multiByte);
    mark.length = mark.text.length();
    // The face field holds 31 characters and its terminator.
    const KvWString face(TextOf(&entry, keys::kWatermarkFace), KvWString::multiByte);
    // The rest of the face field is already zero from the reset above, so the copied name stays
    // terminated.
    const size_t faceLength = std::min<size_t>(face.length(), LF_FACESIZE - 1);
    std::copy_n(face.data(), faceLength, mark.font.lfFaceName);
    mark.font.lfCharSet = BYTE(NumberOr(&entry, keys::kWatermarkCharSet, SHORT(DEFAULT_CHARSET)));
    const LONG style = NumberOr(&entry, keys::kWatermarkStyle, 0);
    // Weight 0 and width 0 leave GDI to choose the defaults.
    mark.font.lfWeight = (style & kBold) ? FW_BOLD : 0;
    mark.font.lfItalic = (style & kItalic) ? 1 : 0;
    mark.font.lfUnderline = (style & kUnderline) ? 1 : 0;
    mark.font.lfStrikeOut = (style & kStrikeOut) ? 1 : 0;
    mark.font.lfWidth = NumberOr(&entry, keys::kWatermarkFontWidth, 0);
    mark.points = NumberOr(&entry, keys::kWatermarkPointSize, 0);
    mark.angleMode = NumberOr(&entry, keys::kWatermarkAngleMode, 0);
    mark.customAngle = SHORT(NumberOr(&entry, keys::kWatermarkAngle, 0));
    mark.reservedA = NumberOr(&entry, keys::kWatermarkReservedA, 0);
    mark.reservedB = NumberOr(&entry, keys::kWatermarkReservedB, 0);
    mark.level = NumberOr(&entry, keys::kWatermarkLevel, 0);
    mark.colour =
        WatermarkColour(mark.level, NumberOr(&entry, keys::kWatermarkRed, 0),
                        NumberOr(&entry, keys::kWatermarkGreen, 0),
                        NumberOr(&entry, keys::kWatermarkBlue, 0), watermarkGreyscale_ != 0);
    return 1;
}

BOOL GUIDriver::DrawWatermarkOnPage(HDC dc) {
    // Page counter 1 is the first page. Mode 0, or any page after the first in mode 1, draws
    // nothing and still succeeds.
    if (!(watermarkMode_ == 2 || (watermarkMode_ == 1 && pageCounter_ == 1)))
        return 1;
    // Nothing to draw is no failure of the page.
    if (!watermark_ || watermarkSuppressed_)
        return 1;
    const int saved = SaveDC(dc);
    // The origins are reset so the start point, worked out in device pixels from the page size,
    // lands where it was computed.
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetTextAlign(dc, 0);
    const BOOL drawn = DrawWatermarkText(dc);
    RestoreDC(dc, saved);
    return drawn;
}

BOOL GUIDriver::DrawWatermarkText(HDC dc) {
    if (!watermark_)
        return 0;
    GWatermarkDescription& mark = *watermark_;
    const int width = GetDeviceCaps(dc, HORZRES);
    const int height = GetDeviceCaps(dc, VERTRES);
    if (!mark.positioned) {
        double degrees = 0;
        const double diagonal =
            width > 0 ? std::atan(double(height) / width) * 180 / std::numbers::pi : 0;
        switch (mark.angleMode) {
        case GWatermarkDescription::kRisingDiagonal:
            degrees = diagonal;
            break;
        case GWatermarkDescription::kFallingDiagonal:
            // The same diagonal falling: 360 - 53.97 = 306.03 degrees, which becomes 306 after the
            // cut to whole degrees below.
            degrees = -diagonal + 360;
            break;
        case GWatermarkDescription::kVertical:
            degrees = 90;
            break;
        case GWatermarkDescription::kCustomAngle:
            degrees = mark.customAngle;
            break;
        default:
            break;
        }
        const LONG angle = LONG(degrees);
        mark.font.lfEscapement = angle * 10;
        mark.font.lfOrientation = angle * 10;
        // Points become pixels at the DC's vertical resolution, e.g. 72 points at 600 dpi gives
        // -600. The negative sign asks for character height.
        mark.font.lfHeight = -MulDiv(mark.points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    }

    // The DC's current values are kept so they can be put back once the text is drawn.
    const int extra = GetTextCharacterExtra(dc);
    const int mapMode = GetMapMode(dc);
    const COLORREF textColour = GetTextColor(dc);
    const int background = GetBkMode(dc);
    SetMapMode(dc, MM_TEXT);
    HFONT font = CreateFontIndirectW(&mark.font);
    HGDIOBJ former = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, mark.colour);
    SetBkMode(dc, TRANSPARENT);
    SetTextCharacterExtra(dc, 0);

    if (!mark.positioned) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, mark.text.data(), int(mark.length), &extent);
        // The start point is the page centre moved back by half the rotated text box. At 0 degrees
        // it is (cx - w, cy - h); at 90 degrees it is (cx - h, cy + w), so text that rises is
        // centred too.
        const double w = extent.cx / 2.0, h = extent.cy / 2.0;
        const double a = mark.font.lfEscapement / 10.0 * std::numbers::pi / 180;
        // The centre in whole device units.
        const int centreX = width / 2, centreY = height / 2;
        const double cx = centreX, cy = centreY;
        mark.x = LONG(cx - h * std::sin(a) - w * std::cos(a));
        mark.y = LONG(cy + w * std::sin(a) - h * std::cos(a));
        mark.positioned = 1;
    }
    const int clipped = SaveDC(dc);
    // The clip to the page has its own saved state, which is undone after the closing escape.
    IntersectClipRect(dc, 0, 0, width, height);
    // Every page is measured again.
    mark.positioned = 0;

    SendBracket(dc, kBefore, mark.colour);
    ExtTextOutW(dc, mark.x, mark.y, 0, nullptr, mark.text.data(), UINT(mark.length), nullptr);
    // The old font is put back before the new one is deleted, so a selected font is never deleted.
    if (former)
        SelectObject(dc, former);
    if (font)
        DeleteObject(font);
    SetTextColor(dc, textColour);
    SetMapMode(dc, mapMode);
    SetTextCharacterExtra(dc, extra);
    SetBkMode(dc, background);
    SendBracket(dc, kAfter, mark.colour);
    RestoreDC(dc, clipped);
    return 1;
}

void GUIDriver::CreateDefaultWatermarks(MPersistentObject* settings) {
    MPersistentObject* section = settings ? settings->FindByKey(keys::kWatermarkSection) : nullptr;
    MPersistentObject* list = section ? section->FindByKey(keys::kWatermarks) : nullptr;
    // Defaults are added only when the list exists and is empty, so a user's entries are never
    // added to or doubled.
    if (!list || !ChildrenOf(list).empty())
        return;
    const KvWString libraryPath = GetResourceLibraryPath();
    // Printer set-up knows nothing of the OS family: the faces every family has.
    const GDefaultWatermarkFont font = WatermarkDefaults::FontFor(VersionCodePage(libraryPath), 0);
    const LONG level =
        NumberOr(GetConfiguration(), keys::kWatermarkShade, kLevelWithoutConfiguration);

    // The strings come from the resource library, else from the module's own table.
    HMODULE library = libraryPath.length() ? LoadLibraryW(libraryPath.data()) : nullptr;
    auto text = [&](UINT id) {
        // Each string is looked up in the resource library first, then in the module, capped at
        // 256 characters.
        KvWString found = LoadText(library, id, 256);
        if (found.length() == 0)
            found = LoadText(ModuleInstance(), id, 256);
        return found.toMultiByteText();
    };
    auto add = [&](const KvCString& name, const KvCString& shown, LONG style, UINT sizeId) {
        list->AddChild(WatermarkDefaults::MakeEntry(
            name, shown, font, SHORT(style), SHORT(std::atoi(text(sizeId).data())), SHORT(level)));
    };
    // The first entry has an empty name, the none text as its shown text, and no style. The others
    // are bold and show their own names.
    add(KvCString(), text(kNoneText), 0, kDefaultSizes[0]);
    for (size_t i = 0; i < std::size(kDefaultNames); ++i) {
        const KvCString name = text(kDefaultNames[i]);
        add(name, name, kBold, kDefaultSizes[i + 1]);
    }
    // The library stays loaded until every entry is made, since the text lookup uses it.
    if (library)
        FreeLibrary(library);
}
