/*
 * Draws a picture whose areas stand for paper trays or an output bin, fills the area of the
 * current setting in green, and turns a click on an area into that setting's value. The picture,
 * with overlays for an installed feeder or duplex unit laid on, is composed once into a
 * GPictureSurface that the session keeps as a shared object. Interlock values hold the surface's
 * id and a count of the wrappers using it, and the last wrapper to go releases it. The item
 * classes give the areas in picture pixels, the settings they read and write, and the keys whose
 * change calls for a repaint. The wrapper finds the drawn part of the picture, scales and centres
 * it in the control, and passes the scale to the item so hit tests and fills map between control
 * and picture pixels. Each paint runs Compose, PlaceOrigin, ScaleCopy when the scale is not 1:1,
 * and then FillArea, in that order.
 */
#include "ui/pages/GPictureWrapper.h"

#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"

#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "platform/ui/User.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>
#include <utility>

// The composed picture: a memory device context with the picture selected into it, and the
// bitmap the context held before, which goes back in before the picture is deleted.
class GPictureSurface : public GUISharedObject {
public:
    // A surface whose context could not be made holds nothing. Selecting the earlier bitmap back
    // hands out the picture, which is then deleted while no context holds it.
    ~GPictureSurface() override {
        if (!dc)
            return;
        if (earlier)
            DeleteObject(SelectObject(dc, earlier));
        DeleteDC(dc);
    }
    // Puts a fresh copy of the picture in place of the one held.
    bool LoadPicture() {
        // Cached pixels belong to the old picture. Composing draws into the picture itself, so a
        // new style needs a fresh load, and the old one is released first.
        pixels.clear();
        if (earlier) {
            DeleteObject(SelectObject(dc, earlier));
            earlier = nullptr;
        }
        picture =
            LoadBitmapW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(GPictureItem::kPicture));
        if (!picture)
            return false;
        // This is the bitmap the context held at first. It is kept only while a picture is
        // selected, and Pixels and the destructor test for that.
        earlier = static_cast<HBITMAP>(SelectObject(dc, picture));
        BITMAP info{};
        GetObjectW(picture, sizeof info, &info);
        size = SIZE{info.bmWidth, info.bmHeight};
        return true;
    }
    // The composed picture's pixels (0x00RRGGBB, rows from the top), read once after it was
    // composed: finding what is drawn and scaling it read every pixel, which one call each
    // made far slower than the drawing itself. Empty when they cannot be read.
    const std::vector<uint32_t>& Pixels() {
        // Cached pixels are returned as they are, and with no picture or a zero size nothing is
        // read.
        if (!pixels.empty() || !picture || !earlier || size.cx <= 0 || size.cy <= 0)
            return pixels;
        BITMAPINFO info{};
        info.bmiHeader = TopDownRgb(size.cx, size.cy);
        pixels.resize(size_t(size.cx) * size_t(size.cy));
        // A bitmap is read while no context holds it.
        SelectObject(dc, earlier);
        const int rows =
            GetDIBits(dc, picture, 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
        SelectObject(dc, picture);
        // A short read leaves the vector empty, so callers see no rows rather than part of them,
        // and the next call tries again.
        if (rows != size.cy)
            pixels.clear();
        return pixels;
    }
    // A negative height asks for rows from the top, at 32 bits per pixel with no palette, which is
    // the layout that Pixels and ScaleCopy index as row times width plus column.
    static BITMAPINFOHEADER TopDownRgb(LONG width, LONG height) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = -height;
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        return header;
    }

    HDC dc = nullptr;
    HBITMAP earlier = nullptr;
    HBITMAP picture = nullptr;
    SIZE size{0, 0};
    // The style the picture was composed for; -1 before the first.
    int style = -1;
    std::vector<uint32_t> pixels;
};

namespace {

// The overlay's background is turned into this colour before the mask is made from it.
constexpr COLORREF kMaskKey = RGB(128, 128, 0);
// Style compares the input accessory name with this to set the feeder style.
constexpr char kFeederName[] = "XXXX1";

// Lays the overlay over the picture, its background (the colour of its pixel 0,0) left out.
void LayTransparently(HDC picture, SIZE size, WORD overlayId) {
    HBITMAP overlay = LoadBitmapW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(overlayId));
    if (!overlay)
        return;
    HDC overlayDC = CreateCompatibleDC(picture);
    HDC maskDC = CreateCompatibleDC(picture);
    // The mask is monochrome and the size of the picture, and the overlay is blitted at that same
    // size.
    HBITMAP mask = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
    HGDIOBJ oldOverlay = SelectObject(overlayDC, overlay);
    HGDIOBJ oldMask = SelectObject(maskDC, mask);
    // The background becomes a colour the drawing does not use, so that the mask takes only
    // what is connected to the corner.
    HBRUSH key = CreateSolidBrush(kMaskKey);
    HGDIOBJ oldBrush = SelectObject(overlayDC, key);
    ExtFloodFill(overlayDC, 0, 0, GetPixel(overlayDC, 0, 0), FLOODFILLSURFACE);
    SelectObject(overlayDC, oldBrush);
    DeleteObject(key);
    // Copying colour to monochrome turns pixels of the background colour white and all others
    // black.
    SetBkColor(overlayDC, kMaskKey);
    BitBlt(maskDC, 0, 0, size.cx, size.cy, overlayDC, 0, 0, SRCCOPY);
    // XOR, then AND with the mask, then XOR again. Where the mask is white the two XORs cancel and
    // the picture stays. Where it is black the AND clears the pixel and the second XOR leaves the
    // overlay's own colour.
    BitBlt(picture, 0, 0, size.cx, size.cy, overlayDC, 0, 0, SRCINVERT);
    BitBlt(picture, 0, 0, size.cx, size.cy, maskDC, 0, 0, SRCAND);
    BitBlt(picture, 0, 0, size.cx, size.cy, overlayDC, 0, 0, SRCINVERT);
    SelectObject(maskDC, oldMask);
    SelectObject(overlayDC, oldOverlay);
    DeleteObject(mask);
    DeleteObject(overlay);
    DeleteDC(maskDC);
    DeleteDC(overlayDC);
}

// Edges count as inside, so an area {28, 62, 112, 86} takes x 28 through 112 and y 62 through 86.
bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

} // namespace

// --- GPictureItem ---------------------------------------------------------------------------

int GPictureItem::Style() {
    // Bit flags are combined, so a feeder and duplex together give kFeederStyle | kDuplexStyle,
    // which Overlays and the tray areas switch on.
    int style = 0;
    KvCString feeder;
    if (Session() && Session()->MakeAccessor().GetNarrowString(keys::kInputAccessory, feeder) &&
        feeder == KvCString(kFeederName))
        style |= kFeederStyle;
    if (GetSettingValue(keys::kDuplexAvailable) == 1)
        style |= kDuplexStyle;
    return style;
}

std::vector<WORD> GPictureItem::Overlays() {
    // With both styles two overlays are laid, in this order. With neither, the bare picture is
    // shown.
    switch (Style()) {
    case kFeederStyle | kDuplexStyle:
        return {kDuplexUnit, kFeederUnderDuplex};
    case kDuplexStyle:
        return {kDuplexUnit};
    case kFeederStyle:
        return {kFeeder};
    default:
        return {};
    }
}

void GPictureItem::SetScale(LONG numerator, LONG denominator) {
    // A part of zero would divide by zero and a negative one would flip coordinates, so either
    // falls back to 1:1.
    if (numerator <= 0 || denominator <= 0)
        numerator = denominator = 1;
    numerator_ = numerator;
    denominator_ = denominator;
}

POINT GPictureItem::ToControl(POINT inPicture) {
    // Integer division truncates. At a scale of 98/140 with origin x -6, picture x 10 lands at
    // control x 1, and ToPicture maps 1 back to (1+6)*140/98 = 10. Other points can come back a
    // pixel off.
    return POINT{Origin().x + inPicture.x * numerator_ / denominator_,
                 Origin().y + inPicture.y * numerator_ / denominator_};
}

POINT GPictureItem::ToPicture(POINT inControl) {
    return POINT{(inControl.x - Origin().x) * denominator_ / numerator_,
                 (inControl.y - Origin().y) * denominator_ / numerator_};
}

void GPictureItem::FillArea(HDC dc, int area) {
    POINT at{};
    // AreaOrigin gives a point inside the area in picture pixels. The fill recolours everything
    // connected to it that has the colour found there, so it stops at the area's outline as drawn
    // on dc.
    if (!AreaOrigin(area, at))
        return;
    at = ToControl(at);
    HBRUSH green = CreateSolidBrush(kChosenColour);
    HGDIOBJ old = SelectObject(dc, green);
    ExtFloodFill(dc, at.x, at.y, GetPixel(dc, at.x, at.y), FLOODFILLSURFACE);
    SelectObject(dc, old);
    DeleteObject(green);
}

// A lookup also creates the value. A key not yet in the session is added with whenAbsent, so later
// readers share one value.
SHORT GPictureItem::SharedValue(uint32_t key, SHORT whenAbsent) {
    if (!Session())
        return whenAbsent;
    auto* value = MClassCast<GValueAttribute>(Session()->FindInterlockValue(key));
    if (value)
        return value->GetValue();
    Session()->AddInterlockValue(std::make_unique<GValueAttribute>(whenAbsent, key));
    return whenAbsent;
}

void GPictureItem::SetSharedValue(uint32_t key, SHORT value) {
    // The first call makes sure the value exists, and the set then covers the case where it
    // already did.
    SharedValue(key, value);
    if (auto* found =
            MClassCast<GValueAttribute>(Session() ? Session()->FindInterlockValue(key) : nullptr))
        found->SetValue(value);
}

GPictureSurface* GPictureItem::Surface() {
    // Id 0 means there is no surface. Any other id names a shared object kept by the session, so
    // each picture reading these interlock values draws from one surface.
    const WORD id = WORD(SharedValue(kSurfaceId, 0));
    if (id == 0 || !Session())
        return nullptr;
    return dynamic_cast<GPictureSurface*>(Session()->SharedObject(id));
}

void GPictureItem::SetSurfaceId(WORD id) {
    SetSharedValue(kSurfaceId, SHORT(id));
    // The high value is cleared with each write of the id.
    SetSharedValue(kSurfaceIdHigh, 0);
}

// The tab being edited, 0 when there is no session or no value. Value, SetValue and Paint choose
// settings by it.
SHORT GPictureItem::Section() {
    SHORT section = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, section);
    return section;
}

int GPictureItem::HitTestAreas(const std::vector<Area>& areas, int x, int y) {
    const POINT at = ToPicture(POINT{x, y});
    // Areas are tried in the order given, so where two overlap the first wins. -1 means the point
    // hits none.
    for (const Area& area : areas)
        if (Inside(area.bounds, at.x, at.y))
            return area.id;
    return -1;
}

// --- GTrayPictureItem -----------------------------------------------------------------------

std::vector<GPictureItem::Area> GTrayPictureItem::Areas() {
    // Each area's id is the source value it stands for: SetValue writes it on a click, and Value
    // reads it back to choose what to fill.
    std::vector<Area> areas = {{6, {28, 62, 112, 86}}, {1, {28, 112, 112, 132}}};
    const int style = Style();
    if (style & kFeederStyle) {
        // The duplex overlay moves the feeder down 11 pixels, so its area spans y 143..172 rather
        // than 132..161.
        const int down = (style & kDuplexStyle) ? 11 : 0;
        areas.push_back({3, {28, 132 + down, 112, 161 + down}});
    }
    return areas;
}

int GTrayPictureItem::HitTest(int x, int y) { return HitTestAreas(Areas(), x, y); }

// These are the furthest right and bottom edges of all areas, for example 112 by 132 without the
// feeder. PlaceOrigin keeps at least this much of the picture shown.
POINT GTrayPictureItem::AreasExtent() {
    POINT extent{0, 0};
    for (const Area& area : Areas()) {
        extent.x = std::max(extent.x, area.bounds.right);
        extent.y = std::max(extent.y, area.bounds.bottom);
    }
    return extent;
}

// Each point lies inside an area's drawn outline, where FillArea starts its fill, and it follows
// the duplex shift that Areas applies.
bool GTrayPictureItem::AreaOrigin(int area, POINT& point) {
    switch (area) {
    case 1:
        point = POINT{82, 118};
        return true;
    case 3:
        if (!(Style() & kFeederStyle))
            return false;
        point = POINT{42, (Style() & kDuplexStyle) ? 146 : 135};
        return true;
    case 6:
    // Source 18 has no area of its own in Areas and is shown by filling area 6's region.
    case 18:
        point = POINT{80, 78};
        return true;
    default:
        return false;
    }
}

SHORT GTrayPictureItem::Value() {
    switch (Section()) {
    case 0:
        return GetSettingValue(keys::kPaperSource);
    case 1:
        return GetSettingValue(keys::kOtherPagesSource);
    // Tab 2 and any other value read the back cover source.
    default:
        return GetSettingValue(keys::kBackCoverSource);
    }
}

void GTrayPictureItem::SetValue(SHORT value) {
    if (!Session())
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    switch (Section()) {
    case 0:
        settings.SetValue(keys::kPaperSource, value);
        // The other pages follow the first page's source unless the first page has its own paper.
        if (GetSettingValue(keys::kFirstPageOwnPaper) == 0)
            settings.SetValue(keys::kOtherPagesSource, value);
        break;
    case 1:
        settings.SetValue(keys::kOtherPagesSource, value);
        break;
    default:
        // A back cover printed as the first page takes the first page's source.
        settings.SetValue(GetSettingValue(keys::kBackCoverMode) == 1 ? keys::kPaperSource
                                                                     : keys::kBackCoverSource,
                          value);
        break;
    }
}

int GTrayPictureItem::HasChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // A change to the sources, to the options that decide the picture's style, or to the tab being
    // edited calls for a repaint.
    for (uint32_t key : {keys::kPaperSource, keys::kOtherPagesSource, keys::kBackCoverMode,
                         keys::kInstalledOptionsValue, keys::kInputAccessory,
                         keys::kDuplexAvailable, keys::kOutputAccessory, keys::kEditedSection})
        if (settings.HasChangeRecord(key))
            return 1;
    return 0;
}

// --- GBinPictureItem ------------------------------------------------------------------------

int GBinPictureItem::HitTest(int x, int y) { return HitTestAreas({{1, {52, 8, 124, 26}}}, x, y); }

// The single area, id 1, spans 52..124 by 8..26, and its far corner is the extent.
POINT GBinPictureItem::AreasExtent() { return POINT{124, 26}; }

bool GBinPictureItem::AreaOrigin(int area, POINT& point) {
    if (area != 1)
        return false;
    point = POINT{95, 15};
    return true;
}

SHORT GBinPictureItem::Value() { return GetSettingValue(keys::kOutputBin); }

void GBinPictureItem::SetValue(SHORT value) {
    if (Session())
        Session()->MakeAccessor().SetValue(keys::kOutputBin, value);
}

int GBinPictureItem::HasChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // A change to the bin or to the options and model that decide the picture calls for a repaint.
    for (uint32_t key : {keys::kOutputBin, keys::kInstalledOptionsValue, keys::kInputAccessory,
                         keys::kDeviceModel, keys::kOutputAccessory})
        if (settings.HasChangeRecord(key))
            return 1;
    return 0;
}

// --- GPictureWrapper ------------------------------------------------------------------------

GPictureWrapper::GPictureWrapper(std::unique_ptr<GPictureItem> item, const GControlEntry* table)
    : GControlGroup(item.get(), table), item_(std::move(item)) {
    // Each shared value from kPictureBitmapLow up to, but not including, kPictureCount starts at 0
    // unless another picture made it first. kReserved68 starts at -1.
    for (uint32_t key = GPictureItem::kPictureBitmapLow; key < GPictureItem::kPictureCount; ++key)
        item_->SharedValue(key, 0);
    item_->SharedValue(GPictureItem::kReserved68, -1);
    // This counts the pictures sharing the surface. The first one starts with no surface id, so
    // Compose makes a new surface.
    const SHORT count = SHORT(item_->SharedValue(GPictureItem::kPictureCount, 0) + 1);
    item_->SetSharedValue(GPictureItem::kPictureCount, count);
    if (count == 1)
        item_->SetSurfaceId(0);
}

GPictureWrapper::~GPictureWrapper() {
    // The scaled copy belongs to this wrapper alone. Its earlier bitmap is selected back before
    // the context and the copy are deleted.
    if (scaledDC_) {
        if (scaledEarlier_)
            SelectObject(scaledDC_, scaledEarlier_);
        DeleteDC(scaledDC_);
    }
    if (scaled_)
        DeleteObject(scaled_);
    // The last picture to go releases the shared surface and clears its id. Reading the count with
    // 1 as the default makes a missing count come out as 0.
    const SHORT count = SHORT(item_->SharedValue(GPictureItem::kPictureCount, 1) - 1);
    item_->SetSharedValue(GPictureItem::kPictureCount, count);
    const WORD id = WORD(item_->SharedValue(GPictureItem::kSurfaceId, 0));
    if (count <= 0 && id != 0 && item_->Session()) {
        item_->Session()->ReleaseSharedObject(id);
        item_->SetSurfaceId(0);
    }
}

void GPictureWrapper::OnAttach() {
    hand_ = LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(kHandCursor));
    // Composing comes before placing, since PlaceOrigin needs the composed size and pixels.
    Compose();
    PlaceOrigin();
}

void GPictureWrapper::Compose() {
    GPictureSurface* surface = item_->Surface();
    if (!surface && item_->Session()) {
        auto made = std::make_unique<GPictureSurface>();
        HWND control = ControlWindow(0);
        // The surface's context is made compatible with the control's screen context, which is
        // released at once.
        HDC screen = GetDC(control);
        made->dc = CreateCompatibleDC(screen);
        ReleaseDC(control, screen);
        // Without a context nothing is registered, and the surface's destructor returns early on
        // the null context.
        if (!made->dc)
            return;
        surface = made.get();
        item_->SetSurfaceId(item_->Session()->AddSharedObject(std::move(made)));
    }
    if (!surface)
        return;
    const int style = item_->Style();
    // With the same style and a picture already loaded, the composed picture is reused and only
    // its size is copied.
    if (surface->style == style && surface->picture) {
        size_ = surface->size;
        return;
    }
    if (!surface->LoadPicture())
        return;
    size_ = surface->size;
    // The background takes the colour of the dialog around it.
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(surface->dc, face);
    // The fill starts at the corner, so only the background connected to 0,0 changes. PlaceOrigin
    // later reads this colour back at pixel 0,0 as empty space.
    ExtFloodFill(surface->dc, 0, 0, GetPixel(surface->dc, 0, 0), FLOODFILLSURFACE);
    SelectObject(surface->dc, old);
    DeleteObject(face);
    for (WORD overlay : item_->Overlays())
        LayTransparently(surface->dc, size_, overlay);
    // The style is recorded only after composing. The pixels are cleared so that the next Pixels
    // call reads the composed picture.
    surface->style = style;
    surface->pixels.clear();
}

void GPictureWrapper::PlaceOrigin() {
    GPictureSurface* surface = item_->Surface();
    if (!surface || !surface->dc || size_.cx <= 0 || size_.cy <= 0)
        return;
    const int style = item_->Style();
    // The drawn bounds depend only on the style, so they are measured once per style rather than
    // on every paint.
    if (style != shownStyle_) {
        // What is drawn: every pixel that is not the background the picture was given.
        const std::vector<uint32_t>& pixels = surface->Pixels();
        // The bounds start inverted, so any drawn pixel narrows them. If none is found, right
        // stays at or below left and the whole picture is shown.
        RECT drawn{size_.cx, size_.cy, 0, 0};
        for (LONG y = 0; y < size_.cy && !pixels.empty(); ++y) {
            const uint32_t* row = pixels.data() + size_t(y) * size_t(size_.cx);
            const uint32_t face = pixels[0];
            LONG first = 0, last = size_.cx;
            while (first < last && row[first] == face)
                ++first;
            if (first == last)
                continue;
            // The loop cannot run past first, since that pixel is not background.
            while (row[last - 1] == face)
                --last;
            drawn.left = std::min(drawn.left, first);
            drawn.top = std::min(drawn.top, y);
            drawn.right = std::max(drawn.right, last);
            // Rows are scanned from the top, so the last row with a drawing sets the bottom.
            drawn.bottom = y + 1;
        }
        const POINT extent = item_->AreasExtent();
        // The shown part is widened to take in each clickable area, with one added because Inside
        // counts the right and bottom edges. A drawing of 10..130 by 5..120 with extent 112,132
        // gives 10..130 by 5..133.
        shown_ = drawn.right > drawn.left
                     ? RECT{drawn.left, drawn.top, std::max(drawn.right, extent.x + 1),
                            std::max(drawn.bottom, extent.y + 1)}
                     : RECT{0, 0, size_.cx, size_.cy};
        shownStyle_ = style;
    }
    RECT client{};
    GetClientRect(ControlWindow(0), &client);
    // A pixel of the dialog's colour around the picture, so that none of it touches the edge.
    constexpr LONG kMargin = 1;
    const LONG roomX = std::max(LONG{1}, client.right - 2 * kMargin);
    const LONG roomY = std::max(LONG{1}, client.bottom - 2 * kMargin);
    const LONG width = shown_.right - shown_.left, height = shown_.bottom - shown_.top;
    LONG numerator = 1, denominator = 1;
    // The picture is only shrunk, never enlarged.
    if (width > roomX || height > roomY) {
        // The axis that needs the smaller scale decides it.
        if (roomX * height <= roomY * width) {
            numerator = roomX;
            denominator = width;
        } else {
            numerator = roomY;
            denominator = height;
        }
    }
    // The wrapper keeps its own copy of the scale for Paint and ScaleCopy, while the item's copy
    // drives hit tests and fills.
    numerator_ = numerator;
    denominator_ = denominator;
    item_->SetScale(numerator, denominator);
    const LONG shownWidth = width * numerator / denominator;
    const LONG shownHeight = height * numerator / denominator;
    // This centres the shown part, not the whole picture. With a client width of 100, a shown
    // width of 98 and shown_.left 10 at 98/140 (7), x = 1 - 7 = -6. The shown part then starts at
    // x 1, and the picture's own corner lies outside the control.
    const LONG x = (client.right - shownWidth) / 2 - shown_.left * numerator / denominator;
    const LONG y = (client.bottom - shownHeight) / 2 - shown_.top * numerator / denominator;
    item_->SetOrigin(SHORT(x), SHORT(y));
}

// Each pixel of the copy is the average of the picture's pixels it stands for, so that the
// picture's thin lines stay lines and its areas stay closed for the green fill. The copy
// starts at the shown part's top left corner.
void GPictureWrapper::ScaleCopy() {
    GPictureSurface* surface = item_->Surface();
    // The copy is remade only when the style or scale differs from scaledFor_. That is set only
    // after a full copy, so a failed attempt is retried on the next paint.
    const int wanted[3] = {item_->Style(), int(numerator_), int(denominator_)};
    if (!surface || !surface->dc ||
        std::equal(std::begin(wanted), std::end(wanted), std::begin(scaledFor_)))
        return;
    if (scaledDC_) {
        SelectObject(scaledDC_, scaledEarlier_);
        DeleteDC(scaledDC_);
        scaledDC_ = nullptr;
    }
    if (scaled_) {
        DeleteObject(scaled_);
        scaled_ = nullptr;
    }
    // scaled maps picture pixels to control pixels and source maps them back, both truncating.
    const auto scaled = [&](LONG v) { return v * numerator_ / denominator_; };
    const auto source = [&](LONG v) { return v * denominator_ / numerator_; };
    const LONG left = scaled(shown_.left), top = scaled(shown_.top);
    const LONG width = std::max(LONG{1}, scaled(shown_.right) - left);
    const LONG height = std::max(LONG{1}, scaled(shown_.bottom) - top);
    scaledDC_ = CreateCompatibleDC(surface->dc);
    scaled_ = CreateCompatibleBitmap(surface->dc, width, height);
    if (!scaledDC_ || !scaled_)
        return;
    scaledEarlier_ = SelectObject(scaledDC_, scaled_);
    const std::vector<uint32_t>& pixels = surface->Pixels();
    if (pixels.empty())
        return;
    // A pixel no picture pixel stands for stays as the new bitmap is: black.
    std::vector<uint32_t> copy(size_t(width) * size_t(height), 0);
    // The picture's columns [first, end) each column of the copy stands for.
    std::vector<std::pair<LONG, LONG>> columns(static_cast<size_t>(width));
    // Each column takes at least one picture column, clamped to the picture's width. At 98/140
    // with left 7, copy column 0 takes picture column 10, column 1 takes 11, and column 2 takes
    // 12..13.
    for (LONG x = 0; x < width; ++x) {
        const LONG x0 = source(left + x);
        columns[size_t(x)] = {x0, std::min(std::max(x0 + 1, source(left + x + 1)), LONG{size_.cx})};
    }
    for (LONG y = 0; y < height; ++y) {
        const LONG y0 = source(top + y),
                   y1 = std::min(std::max(y0 + 1, source(top + y + 1)), LONG{size_.cy});
        for (LONG x = 0; x < width; ++x) {
            const auto [x0, x1] = columns[size_t(x)];
            uint32_t sum[3] = {0, 0, 0}, count = 0;
            for (LONG sy = y0; sy < y1; ++sy) {
                const uint32_t* row = pixels.data() + size_t(sy) * size_t(size_.cx);
                for (LONG sx = x0; sx < x1; ++sx) {
                    sum[0] += (row[sx] >> 16) & 0xFF;
                    sum[1] += (row[sx] >> 8) & 0xFF;
                    sum[2] += row[sx] & 0xFF;
                    ++count;
                }
            }
            // A copy pixel past the picture's right or bottom edge finds no pixels and stays
            // black.
            if (count == 0)
                continue;
            // This rounds to the nearest value: a total of 5 over 2 pixels gives 3.
            const auto mean = [&](uint32_t total) { return (total + count / 2) / count; };
            copy[size_t(y) * size_t(width) + size_t(x)] =
                (mean(sum[0]) << 16) | (mean(sum[1]) << 8) | mean(sum[2]);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader = GPictureSurface::TopDownRgb(width, height);
    // The copy is written in the same top-down 32-bit layout it was built in.
    SetDIBitsToDevice(scaledDC_, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                      copy.data(), &info, DIB_RGB_COLORS);
    std::copy(std::begin(wanted), std::end(wanted), std::begin(scaledFor_));
}

void GPictureWrapper::Paint(HDC dc, const RECT& bounds) {
    // Composition and placement are checked on every paint, because the style can change while the
    // page is open.
    Compose();
    PlaceOrigin();
    UIHelpers::FillWithButtonFace(dc, bounds);
    GPictureSurface* surface = item_->Surface();
    if (surface && surface->dc) {
        // At 1:1 the whole composed picture is copied at the origin, background included.
        if (numerator_ == denominator_) {
            BitBlt(dc, bounds.left + item_->Origin().x, bounds.top + item_->Origin().y, size_.cx,
                   size_.cy, surface->dc, 0, 0, SRCCOPY);
        } else {
            ScaleCopy();
            // The scaled copy starts at the shown part's corner. Its width and height come from
            // where ToControl puts the far corner, which matches the truncation that hit tests
            // use.
            const POINT corner = item_->ToControl(POINT{shown_.left, shown_.top});
            const POINT far = item_->ToControl(POINT{shown_.right, shown_.bottom});
            if (scaledDC_)
                BitBlt(dc, bounds.left + corner.x, bounds.top + corner.y, far.x - corner.x,
                       far.y - corner.y, scaledDC_, 0, 0, SRCCOPY);
        }
    }
    const SHORT value = item_->Value();
    // On the back cover tab the chosen tray is filled only when back cover mode is 2, and kNoTray
    // is never filled.
    const bool sectionShown =
        item_->Section() != 2 || item_->GetSettingValue(keys::kBackCoverMode) == 2;
    if (value != GPictureItem::kNoTray && sectionShown)
        item_->FillArea(dc, value);
}

POINT GPictureWrapper::CursorInControl() {
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(ControlWindow(0), &point);
    return point;
}

void GPictureWrapper::UpdateControls(int changed) {
    // Changes made elsewhere to the item's keys also repaint. Erasing the background clears the
    // old fill.
    if (!changed && !item_->HasChanged())
        return;
    InvalidateRect(ControlWindow(0), nullptr, TRUE);
}

LRESULT GPictureWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the picture's own control is painted, and only when the whole item is to be drawn.
        if (!draw || draw->CtlID != ControlIdAt(0))
            return 0;
        if (draw->itemAction & ODA_DRAWENTIRE)
            Paint(draw->hDC, draw->rcItem);
        return 1;
    }
    case WM_COMMAND: {
        // A static control reports clicks with STN_CLICKED, which carries no point, so the point
        // is taken from the cursor position.
        if (LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != STN_CLICKED)
            return 0;
        // On a read-only page the click is consumed and nothing changes.
        if (IsReadOnly())
            return 1;
        const POINT point = CursorInControl();
        const int area = item_->HitTest(point.x, point.y);
        if (area < 0)
            return 1;
        // The area id is written as the setting's value.
        selected_ = area;
        item_->SetValue(SHORT(area));
        InvalidateRect(ControlWindow(0), nullptr, TRUE);
        return 1;
    }
    case WM_SETCURSOR: {
        if (reinterpret_cast<HWND>(wParam) != ControlWindow(0))
            return 0;
        const POINT point = CursorInControl();
        // The hand shows over a clickable area on an editable page. On leaving, the arrow is set
        // back once, and after that default handling takes over.
        if (!IsReadOnly() && item_->HitTest(point.x, point.y) >= 0 && hand_) {
            SetCursor(hand_);
            handShown_ = true;
        } else if (handShown_) {
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            handShown_ = false;
        } else {
            return 0;
        }
        // This tells the dialog that the cursor was set, so default processing does not reset it.
        SetWindowLongPtrW(DialogWindow(), DWLP_MSGRESULT, TRUE);
        return 1;
    }
    default:
        return GControlGroup::OnMessage(message, wParam, lParam);
    }
}

namespace {
// Entry 0 is the picture control, and the tray and bin pictures both use this table.
constexpr GControlEntry kPictureTable[] = {{2021, 0}, {0, 0}};
}

void AddTrayPicture(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GPictureWrapper>(
        std::make_unique<GTrayPictureItem>(&build.session), kPictureTable));
}

void AddBinPicture(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GPictureWrapper>(
        std::make_unique<GBinPictureItem>(&build.session), kPictureTable));
}
