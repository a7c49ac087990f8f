/*
 * Draws a preview of the printed sheet in one owner-drawn control from the current settings.
 * GSamplePageFeature reads the settings, capabilities and watermark into a GSamplePageFields, and
 * looks up paper extents and n-up grids by media; GSamplePageGroup paints from those fields. Paint
 * reads the fields afresh and draws into a memory bitmap: MeasureSheet, ChooseGrid, DrawPaper,
 * DocumentArea, LayoutArea and DrawCells work in logical units of a square window extent, then the
 * mapping is restored for mirroring and the marks, which use device points. Painting records the
 * paper and label rectangles; the cursor, clicks and the context menu use them to toggle
 * orientation, units or the label, and then force a redraw through Update.
 */
#include "ui/pages/GSamplePage.h"

#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/User.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GDocumentOptions.h"
#include "ui/pages/GPaperSizeWrapper.h"
#include "ui/pages/GWatermarkFeature.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <utility>

namespace {

// The keys whose change redraws the picture.
constexpr uint32_t kRedrawKeys[] = {keys::kWatermarkPlacement,
                                    keys::kPagesPerSheet,
                                    keys::kPageOrder,
                                    keys::kColourMode,
                                    keys::kTonerSaving,
                                    keys::kStapling,
                                    keys::kBinder,
                                    keys::kScale,
                                    keys::kBooklet,
                                    keys::kBookletPaper,
                                    keys::kPageBorders,
                                    keys::kPrintOnOtherPaper,
                                    keys::kTargetPaper,
                                    keys::kOutputBin,
                                    keys::kResolution,
                                    keys::kResolutionX,
                                    keys::kResolutionY,
                                    keys::kPSMirror,
                                    keys::kPSNegative,
                                    keys::kScaleToFit,
                                    keys::kOrientation,
                                    keys::kPaperSize,
                                    keys::kDuplex,
                                    keys::kDuplexAvailable,
                                    keys::kOutputAccessory,
                                    keys::kBookletMaker,
                                    keys::kWatermarkName,
                                    keys::kWatermarks,
                                    keys::kMeasurementUnit,
                                    keys::kSampleLabelFlag};

// Paper size value looked up when the chosen paper has no media at the orientation and resolution.
constexpr WORD kFallbackPaper = 1;
// Without a square resolution nor one of the settings the device is asked at this.
constexpr WORD kDefaultResolution = 600;

// Compared with the output accessory setting in Read: this accessory with bin kStackerBin marks
// the stacker.
constexpr const char* kStackerName = "QRX-40";
constexpr const char* kFinisherName = "Multifunction_Finish";
constexpr SHORT kStackerBin = 4;
// The two special-layout values that MeasureSheet treats as booklets.
constexpr SHORT kBookletLeft = 21;
constexpr SHORT kBookletRight = 22;

// COLORREF is 0x00BBGGRR, so these greys and black and white read the same in either byte order.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kLightGrey = 0xC0C0C0;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// A paper of a media group draws its cells without the star and the bar chart.
bool PaperIsPlain(SHORT paper) { return UIHelpers::IsMediaGroupValue(paper) != 0; }

// The watermark's look by the string ids the watermark feature names it with.
LONG WeightOf(UINT style) { return style == 11062 || style == 11064 ? 700 : 400; }
bool ItalicOf(UINT style) { return style == 11063 || style == 11064; }

COLORREF ColourOf(UINT id) {
    // The six named colours; any other (the grey entry) draws white, which the shade greys.
    return id >= 11083 && id <= 11088 ? GWatermarkFeature::SwatchColour(id) : kWhite;
}

// The shade value is cut to a byte, as ShadedColour takes it.
BYTE ShadeOf(UINT id) { return BYTE(GWatermarkFeature::ShadeValue(id)); }

bool SameText(const KvWString& a, const KvWString& b) {
    return a.length() == b.length() && std::equal(a.data(), a.data() + a.length(), b.data());
}

// Selects a GDI object into the DC for its lifetime; on destruction it selects back the previous
// object and deletes its own. A null object is neither selected nor deleted, so a failed creation
// draws with whatever the DC holds.
class GdiObject {
public:
    GdiObject(HDC dc, HGDIOBJ object) : dc_(dc), object_(object) {
        if (object_)
            old_ = SelectObject(dc_, object_);
    }
    ~GdiObject() {
        if (!object_)
            return;
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    explicit operator bool() const { return object_ != nullptr; }

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_ = nullptr;
};

} // namespace

// --- Feature ------------------------------------------------------------------------------------

GSamplePageFeature::GSamplePageFeature(GUISession* session)
    : GFeatureItem(session, keys::kPaperSize),
      resolution_(session ? session->SquareResolution() : 600),
      duplex_(std::make_unique<GDuplexFeature>(session)),
      orientation_(std::make_unique<GFeatureItem>(session, keys::kOrientation)),
      dimensions_(std::make_unique<GPaperSizeDisplayFeature>(session)),
      watermark_(std::make_unique<GWatermarkFeature>(session)) {
    // The label flag lives in the interlock settings, read by Read and flipped by ToggleLabel; it
    // is created here with 1, the label shown.
    if (session)
        session->MakeInterlockAccessor().CreateValue(keys::kSampleLabelFlag, 1);
}

GSamplePageFeature::~GSamplePageFeature() = default;

// The given default stands when there is no session or the key has no value.
SHORT GSamplePageFeature::Read(uint32_t key, SHORT byDefault) {
    SHORT value = byDefault;
    if (!Session() || !Session()->MakeAccessor().GetValue(key, value))
        return byDefault;
    return value;
}

// The value inside the page-layout section; a missing section or key gives the default.
SHORT GSamplePageFeature::ReadInLayout(uint32_t key, SHORT byDefault) {
    if (!Session())
        return byDefault;
    GSettingsAccessor view = Session()->MakeAccessor();
    SHORT value = byDefault;
    if (view.Descend(keys::kPageLayout) && view.GetValue(key, value))
        return value;
    return byDefault;
}

// The resolution is the session's square one when valid, else the installed readResolution
// service's answer, else 600 both ways. The media is looked up for the paper at the orientation
// and resolution, falling back to paper 1; with neither found the extent is 0 by 0 and the answer
// false.
bool GSamplePageFeature::PaperExtentOf(GUISession& session, WORD paper, SHORT& width,
                                       SHORT& height) {
    width = height = 0;
    GSettingsAccessor settings = session.MakeAccessor();
    SHORT angle = 0;
    settings.GetValue(keys::kOrientation, angle);
    WORD x = kDefaultResolution, y = kDefaultResolution;
    const SHORT square = session.SquareResolution();
    if (square > 0 && square != GUISession::kNoSquareResolution)
        x = y = WORD(square);
    else if (auto read = GUIFeatureServices::Installed().readResolution;
             !read || !read(session, x, y))
        x = y = kDefaultResolution;
    GSettingsAccessor capabilities = session.MakeCapabilityAccessor();
    GMedia* media = capabilities.FindMediaXY(paper, angle, x, y);
    if (!media)
        media = capabilities.FindMediaXY(kFallbackPaper, angle, x, y);
    if (!media)
        return false;
    width = media->GetPaperSize().x;
    height = media->GetPaperSize().y;
    return true;
}

// Uses the resolution taken at construction and never the readResolution service, then lets the
// n-up filter choose the grid from the media's paper size and its leading and trailing margins
// across and down.
bool GSamplePageFeature::NupGrid(WORD paper, SHORT pagesPerSheet, GNupGrid& grid) {
    GUISession* session = Session();
    if (!session)
        return false;
    SHORT angle = 0;
    session->MakeAccessor().GetValue(keys::kOrientation, angle);
    WORD x = kDefaultResolution, y = kDefaultResolution;
    if (resolution_ > 0 && resolution_ != GUISession::kNoSquareResolution)
        x = y = WORD(resolution_);
    GSettingsAccessor capabilities = session->MakeCapabilityAccessor();
    GMedia* media = capabilities.FindMediaXY(paper, angle, x, y);
    if (!media)
        media = capabilities.FindMediaXY(kFallbackPaper, angle, x, y);
    if (!media)
        return false;
    const GShortPair origin = media->GetPrintableOrigin();
    const GShortPair trailing = media->GetTrailingMargins();
    return GNupFilter::ChooseGrid(
        pagesPerSheet, media->GetPaperSize(), {origin.x, trailing.x, origin.y, trailing.y},
        GNupFilter::kDefaultGap, GNupFilter::kDefaultGap, NormalizeAngle(angle), grid);
}

// Paper 1 is used when the settings hold no paper size.
bool GSamplePageFeature::GetPaperExtent(GUISession& session, SHORT& width, SHORT& height) {
    SHORT paper = kFallbackPaper;
    session.MakeAccessor().GetValue(keys::kPaperSize, paper);
    return PaperExtentOf(session, WORD(paper), width, height);
}

// The angle of the paper's diagonal, truncated to whole degrees: 2100 by 2970 gives atan(1.414),
// about 54.7, so 54. A width of zero or less gives 0.
SHORT GSamplePageFeature::DiagonalDegrees(SHORT width, SHORT height) {
    if (width <= 0)
        return 0;
    return SHORT(std::atan(double(height) / double(width)) * 180.0 / std::numbers::pi);
}

// Both outputs are zeroed first, so without a session the caller sees 0 by 0 and false.
bool GSamplePageFeature::PaperExtentOf(WORD paper, SHORT& width, SHORT& height) {
    width = height = 0;
    return Session() && PaperExtentOf(*Session(), paper, width, height);
}

bool GSamplePageFeature::GetPaperExtent(SHORT& width, SHORT& height) {
    width = height = 0;
    return Session() && GetPaperExtent(*Session(), width, height);
}

// The duplex binding as the duplex check boxes show it, while the printer can print on both
// sides at all.
SHORT GSamplePageFeature::DuplexBinding() {
    // The back-side capability is read from the settings when present there, else from the
    // device's capabilities.
    SHORT capability = 0;
    if (!Session()->MakeAccessor().GetValue(keys::kBackSide, capability))
        Session()->MakeCapabilityAccessor().GetValue(keys::kBackSide, capability);
    // Neither duplex available nor a back side: no binding is drawn.
    if (Read(keys::kDuplexAvailable, 0) == 0 && capability == 0)
        return 0;
    return duplex_->CurrentValue();
}

void GSamplePageFeature::ReadWatermark(GSampleWatermark& watermark) {
    watermark = GSampleWatermark();
    GWatermarkFeature& feature = *watermark_;
    // While a watermark is being made or edited, the feature's current watermark is drawn as it
    // stands.
    const WORD mode = feature.SelectionMode();
    const bool editing = mode == GWatermarkFeature::kNew || mode == GWatermarkFeature::kEditedNew ||
                         mode == GWatermarkFeature::kEdited;
    if (!editing) {
        // The copy follows the selection; with none selected there is nothing to draw, and
        // the picture does not fill the settings with the default watermarks for it.
        const KvCString selected = feature.SelectedName();
        if (selected.length() == 0)
            return;
        const KvCString loaded =
            feature.Shared().current ? feature.CurrentWatermarkName() : KvCString();
        // The selected watermark is loaded only when none is loaded or the loaded name differs, so
        // repeated paints do not reload it.
        if (!feature.Shared().current || loaded.length() != selected.length() ||
            !std::equal(loaded.data(), loaded.data() + loaded.length(), selected.data()))
            feature.LoadCurrentWatermark();
    }
    watermark.text = KvWString(feature.CurrentText(), KvWString::multiByte);
    watermark.face = KvWString(feature.FontName(), KvWString::multiByte);
    const UINT style = feature.StyleId();
    watermark.weight = WeightOf(style);
    watermark.italic = ItalicOf(style);
    watermark.size = feature.Size();
    watermark.colour = ColourOf(feature.ColourId());
    watermark.shade = ShadeOf(feature.ShadeId());
    // A diagonal watermark takes the angle of the current paper's diagonal.
    if (feature.AngleMode() == GWatermarkFeature::kDiagonal) {
        SHORT w = 0, h = 0;
        GetPaperExtent(w, h);
        watermark.angle = DiagonalDegrees(w, h);
    } else {
        watermark.angle = feature.Angle();
    }
    KvWString none;
    UIHelpers::LoadResourceString(GWatermarkFeature::kNoneText, none);
    // Empty text, or text equal to the None entry's string, draws no watermark.
    watermark.present = watermark.text.length() > 0 && !SameText(watermark.text, none);
}

// Every field is reset first, so without a session the defaults of GSamplePageFields stand.
void GSamplePageFeature::Read(GSamplePageFields& f) {
    GUISession* session = Session();
    f = GSamplePageFields();
    if (!session)
        return;
    f.pagesPerSheet = ReadInLayout(keys::kPagesPerSheet, 1);
    const SHORT grey = Read(keys::kColourMode, 0);
    // Colour modes 1 and 3 draw in grey.
    f.grey = grey == 1 || grey == 3;
    f.dimmed = Read(keys::kTonerSaving, 0) == 1;
    f.inverted = Read(keys::kPSNegative, 0) == 1;
    f.mirror = Read(keys::kPSMirror, 0) == 1;
    f.staple = Read(keys::kStapling, 0) == 1;
    f.binder = Read(keys::kBinder, 0) == 1;
    f.plainCells = PaperIsPlain(Read(keys::kPaperSize, 1));
    f.angle = orientation_->CurrentValue();
    f.scale = Read(keys::kScale, 100);
    f.borders = ReadInLayout(keys::kPageBorders, 0) == 1;
    f.duplexBinding = DuplexBinding();
    f.firstPageOnly = Read(keys::kWatermarkPlacement, 0);
    f.resolution = resolution_;
    f.fitToPaper = Read(keys::kPrintOnOtherPaper, 0) == 1;
    f.bookletMode = Read(keys::kBooklet, 0);
    // The booklet paper counts only while booklet mode is on.
    f.specialLayout = f.bookletMode != 0 ? Read(keys::kBookletPaper, 0) : SHORT(0);
    f.scaleToFit = Read(keys::kScaleToFit, 0) == 1;
    KvCString accessory;
    session->MakeAccessor().GetNarrowString(keys::kOutputAccessory, accessory);
    const std::string name(accessory.data(), accessory.length());
    // The finisher is checked only when the stacker is not drawn, and a finisher with the booklet
    // maker on also draws the staple.
    f.stacker = name == kStackerName && Read(keys::kOutputBin, 0) == kStackerBin;
    if (!f.stacker) {
        f.finisher = name == kFinisherName && Read(keys::kBookletMaker, 0) == 1;
        if (f.finisher)
            f.staple = true;
    }
    f.hasExtent = GetPaperExtent(f.paperWidth, f.paperHeight);
    f.pageOrder = ReadInLayout(keys::kPageOrder, 0);
    SHORT label = 1;
    session->MakeInterlockAccessor().GetValue(keys::kSampleLabelFlag, label);
    f.label = label != 0;
    ReadWatermark(f.watermark);
}

// Answers true at the first change found: the sub-features first, then each redraw key, then the
// watermark attribute keys.
bool GSamplePageFeature::NeedsRedraw() {
    GUISession* session = Session();
    if (!session)
        return false;
    if (duplex_->WasChanged() || orientation_->WasChanged() || dimensions_->WasChanged() ||
        watermark_->AnyAttributeChanged() || watermark_->ListChanged())
        return true;
    for (uint32_t key : kRedrawKeys)
        if (session->MatchChangeRecord(key, nullptr))
            return true;
    // A watermark's own attributes are recorded with their own keys.
    for (uint32_t key = keys::kWatermarkEntryName; key <= keys::kWatermarkLevel; ++key)
        if (session->MatchChangeRecord(key, nullptr))
            return true;
    return false;
}

void GSamplePageFeature::TogglePageAngle() {
    const SHORT angle = orientation_->CurrentValue();
    // 0 and 180 both go to 90; any other angle, 270 included, goes to 0.
    orientation_->SetValue(angle == 0 || angle == 180 ? 90 : 0);
}

void GSamplePageFeature::ToggleUnits() { dimensions_->ToggleUnits(); }

void GSamplePageFeature::ToggleLabel() {
    if (!Session())
        return;
    GSettingsAccessor interlock = Session()->MakeInterlockAccessor();
    SHORT label = 1;
    interlock.GetValue(keys::kSampleLabelFlag, label);
    // Any non-zero flag counts as shown and becomes 0; zero becomes 1.
    interlock.SetValue(keys::kSampleLabelFlag, label ? 0 : 1);
}

void GSamplePageFeature::FormatDimensions(KvWString& text) { dimensions_->FormatDimensions(text); }

// --- Geometry and colours -----------------------------------------------------------------------

LONG GSamplePageGroup::ExtentFor(LONG largest, LONG itemSide) {
    // Fifteen pixels of the item stay around the paper; an item no larger holds no picture.
    if (itemSide <= 15 || largest < 0)
        return 0;
    // For largest 2970 and a 200-pixel item: 2970 / 185 = 16, plus 1 is 17, times 200 gives 3400,
    // so 3400 units map onto 200 pixels and the paper takes about 175 of them. The sum is done in
    // 64 bits and capped at INT32_MAX.
    const int64_t extent = (int64_t(largest) / (itemSide - 15) + 1) * itemSide;
    return LONG(std::min<int64_t>(extent, INT32_MAX));
}

// Counts other than 2, 4, 6, 9 and 16 draw one cell; 2 on an upright page gives 1 row of 2
// columns, on a turned one 2 rows of 1.
void GSamplePageGroup::Grid(SHORT pagesPerSheet, SHORT angle, int& rows, int& columns) {
    const bool upright = angle == 0 || angle == 180;
    switch (pagesPerSheet) {
    case 2:
        rows = upright ? 1 : 2;
        columns = upright ? 2 : 1;
        break;
    case 4:
        rows = columns = 2;
        break;
    case 6:
        rows = upright ? 2 : 3;
        columns = upright ? 3 : 2;
        break;
    case 9:
        rows = columns = 3;
        break;
    case 16:
        rows = columns = 4;
        break;
    default:
        rows = columns = 1;
        break;
    }
}

// Each cell appears once, in the order the pages fill them: 2 rows by 2 columns in order 2 give
// (0,1), (0,0), (1,1), (1,0).
std::vector<std::pair<int, int>> GSamplePageGroup::PageOrder(int rows, int columns, SHORT order) {
    std::vector<std::pair<int, int>> cells;
    switch (order) {
    case 1: // columns from the left, rows from the top
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                cells.emplace_back(r, c);
        break;
    case 2: // rows from the top, columns from the right
        for (int r = 0; r < rows; ++r)
            for (int c = columns - 1; c >= 0; --c)
                cells.emplace_back(r, c);
        break;
    case 3: // columns from the right, rows from the top
        for (int c = columns - 1; c >= 0; --c)
            for (int r = 0; r < rows; ++r)
                cells.emplace_back(r, c);
        break;
    default: // rows from the top, columns from the left
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                cells.emplace_back(r, c);
        break;
    }
    return cells;
}

// Inversion flips each channel; dimming then halves its distance from 255 (0 becomes 128, 128
// becomes 192, 255 stays), the modulo keeping the result within a byte.
COLORREF GSamplePageGroup::Filtered(COLORREF colour, bool inverted, bool dimmed) {
    BYTE channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (BYTE& c : channels) {
        int v = c;
        if (inverted)
            v = 255 - v;
        if (dimmed)
            v = (((v - 255) / 2 - 1) % 256 + 256) % 256;
        c = BYTE(v);
    }
    return RGB(channels[0], channels[1], channels[2]);
}

// White becomes the grey of the shade itself; in any other colour each zero channel takes the
// shade, 232 in place of 255. RGB(255,0,0) with shade 128 gives RGB(255,128,128).
COLORREF GSamplePageGroup::ShadedColour(COLORREF colour, BYTE shade) {
    const BYTE fill = shade == 255 ? BYTE(232) : shade;
    if (colour == kWhite)
        return RGB(shade, shade, shade);
    BYTE channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (BYTE& c : channels)
        if (c == 0)
            c = fill;
    return RGB(channels[0], channels[1], channels[2]);
}

COLORREF GSamplePageGroup::Colour(COLORREF colour) const {
    return Filtered(colour, fields_.inverted, fields_.dimmed);
}

// --- Group --------------------------------------------------------------------------------------

GSamplePageGroup::GSamplePageGroup(std::unique_ptr<GSamplePageFeature> feature,
                                   const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

GSamplePageGroup::~GSamplePageGroup() = default;

void GSamplePageGroup::OnAttach() {
    // The resource cursor may fail to load; WM_SETCURSOR then uses the system hand.
    hand_ = LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(kHandCursor));
    ResetHotRects();
    ReferenceExtent();
    forceRedraw_ = true;
}

void GSamplePageGroup::ResetHotRects() {
    pageRect_ = RECT{};
    labelRect_ = RECT{};
}

// Taller than wide, paper 1 counts with its height; otherwise with twice its height, so 2100 by
// 2970 gives 2970 and 2970 by 2100 gives 4200. PaintPicture never lets the window extent fall
// below it, so smaller papers draw smaller.
void GSamplePageGroup::ReferenceExtent() {
    SHORT a = 0, b = 0;
    referenceExtent_ = 0;
    if (!feature_->PaperExtentOf(1, a, b))
        return;
    const LONG extent = b > a ? LONG(b) : 2 * LONG(b);
    referenceExtent_ = std::max<LONG>(extent, 0);
}

// Paint reads the fields again itself, so a paint never uses fields older than the settings.
void GSamplePageGroup::UpdateControls(int) { feature_->Read(fields_); }

void GSamplePageGroup::Update(int changed) {
    // The redraw is decided before the base update runs.
    const bool redraw = changed || forceRedraw_ || feature_->NeedsRedraw();
    GControlGroup::Update(changed);
    if (redraw && ControlWindow(0)) {
        forceRedraw_ = false;
        // No erase: the paint covers the whole item from its bitmap.
        InvalidateRect(ControlWindow(0), nullptr, FALSE);
    }
}

bool GSamplePageGroup::IsReadOnly() { return (feature_->AccessMode() & 1) != 0; }

LRESULT GSamplePageGroup::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = ControlWindow(0);
    switch (message) {
    case WM_SETCURSOR: {
        POINT point{};
        GetCursorPos(&point);
        ScreenToClient(control, &point);
        // Both rectangles are in the control's client points and empty until the first paint draws
        // them.
        const bool hot = PtInRect(&pageRect_, point) || PtInRect(&labelRect_, point);
        // Over a hot area of a read-only page the cursor is left as it is.
        if (!hot)
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        else if (!IsReadOnly())
            SetCursor(hand_ ? hand_ : LoadCursorW(nullptr, IDC_HAND));
        // The dialog answers through its message result, so that the control does not put
        // its class cursor over the one set here.
        SetWindowLongPtrW(DialogWindow(), DWLP_MSGRESULT, 1);
        return 1;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only full draws of this control are painted.
        if (item && item->CtlID == ControlIdAt(0) && item->itemAction == ODA_DRAWENTIRE)
            Paint(item->hDC, item->rcItem);
        return 0;
    }
    case WM_CONTEXTMENU:
        // The label is toggled even on a read-only page.
        feature_->ToggleLabel();
        forceRedraw_ = true;
        return 1;
    case WM_COMMAND: {
        if (LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != STN_CLICKED || IsReadOnly())
            return 0;
        POINT point{};
        GetCursorPos(&point);
        ScreenToClient(control, &point);
        // The label is tested first, so a click where it covers the paper toggles the units.
        if (PtInRect(&labelRect_, point)) {
            feature_->ToggleUnits();
            forceRedraw_ = true;
            return 1;
        }
        if (PtInRect(&pageRect_, point)) {
            feature_->TogglePageAngle();
            forceRedraw_ = true;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// --- Painting -----------------------------------------------------------------------------------

void GSamplePageGroup::Paint(HDC dc, const RECT& item) {
    feature_->Read(fields_);
    ReferenceExtent();
    ResetHotRects();
    // The cells and the window extent are rebuilt by this paint; a zero-sized item leaves them
    // empty.
    cells_.clear();
    windowExtent_ = 0;
    const LONG w = Width(item), h = Height(item);
    if (w <= 0 || h <= 0)
        return;
    // Everything is drawn on a bitmap of the item's size and copied in one go, which also
    // lets the mirror turn the finished rows.
    HDC memory = CreateCompatibleDC(dc);
    // When the memory DC or its bitmap cannot be made nothing is drawn.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!bitmap) {
        if (memory)
            DeleteDC(memory);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    const RECT local{0, 0, w, h};
    PaintPicture(memory, local);
    BitBlt(dc, item.left, item.top, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

namespace {

// A brush that cannot be made draws nothing.
void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

void FrameSolid(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    FrameRect(dc, &area, brush);
    DeleteObject(brush);
}

// Logical units of a square of the window extent, in the middle of the item, keep the
// paper's proportions whatever the item's shape.
void MapToSquare(HDC dc, const RECT& item, LONG extent, LONG side) {
    // With an extent of 3400 and a side of 200 on a 300 by 200 item, the square starts 50 pixels
    // from the left and fills the height.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, extent, extent, nullptr);
    SetViewportExtEx(dc, side, side, nullptr);
    SetViewportOrgEx(dc, item.left + (Width(item) - side) / 2, item.top + (Height(item) - side) / 2,
                     nullptr);
}

// Every cell has the same size, so one font of each kind serves them all; a cell or a layout
// area without length makes no font, and that text is not drawn.
HFONT NumberFont(const GSamplePageFields& f, LONG cellSide, LONG layoutSide) {
    // Page numbers are drawn only with two or more pages a sheet and no special layout. The height
    // scales 400 points at the resolution by the cell's share of the layout: at 600, 3333 units
    // times 1000 / 2100 gives 1587.
    if (f.pagesPerSheet < 2 || f.specialLayout != 0)
        return nullptr;
    return CreateFontW(-LONG(int64_t(f.resolution) * 400 / 72 * cellSide / layoutSide), 0, 0, 0,
                       700, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, 0, 0, 0, u"Arial");
}

// The watermark's point size at the resolution, scaled by the cell's share of the layout;
// escapement and orientation take tenths of a degree.
HFONT WatermarkFont(const GSamplePageFields& f, LONG cellSide, LONG layoutSide) {
    const GSampleWatermark& w = f.watermark;
    if (!w.present || w.size <= 0)
        return nullptr;
    const std::u16string faceName(w.face.data(), w.face.length());
    return CreateFontW(-LONG(int64_t(w.size) * f.resolution / 72 * cellSide / layoutSide), 0,
                       w.angle * 10, w.angle * 10, w.weight, w.italic ? 1 : 0, 0, 0,
                       DEFAULT_CHARSET, OUT_TT_PRECIS, 0, 0, 0, faceName.c_str());
}

} // namespace

// The sheet the picture shows, worked out from the fields before anything is drawn on it.
struct GSamplePageGroup::Sheet {
    bool booklet = false;
    // The paper printed on, in the document's orientation until the grid turns it.
    SHORT paperW = 0;
    SHORT paperH = 0;
    // The document's page on that paper (smaller or larger when fitted to another paper).
    LONG docW = 0;
    LONG docH = 0;
    // Set when the target paper's sides differ from the document's, so the dotted frame shows the
    // document's page on it.
    bool fitFrame = false;
    // The paper the n-up filter is asked about: the paper size, or the target paper when fitting.
    SHORT sheetPaper = kFallbackPaper;
    int rows = 1;
    int columns = 1;
    // Whether the sheet as drawn stands upright, which decides the sides LayoutArea takes its
    // margins from.
    bool sheetUpright = true;
};

void GSamplePageGroup::PaintPicture(HDC dc, const RECT& item) {
    // The background is drawn first, so a sheet that cannot be measured leaves only it.
    FillSolid(dc, item, GetSysColor(COLOR_BTNFACE));
    Sheet sheet;
    if (!MeasureSheet(sheet))
        return;
    // The picture lives in a square of the item's smaller side.
    const LONG m = std::min(Width(item), Height(item));
    const LONG largest = std::max({LONG(sheet.paperW), LONG(sheet.paperH), referenceExtent_});
    const LONG extent = ExtentFor(largest, m);
    windowExtent_ = extent;
    // No picture fits, or the paper has no area: the frame of the item alone.
    if (extent == 0 || sheet.paperW <= 0 || sheet.paperH <= 0) {
        FrameSolid(dc, item, kBlack);
        return;
    }

    // The mapping is undone before mirroring and the marks, which work on pageRect_ in device
    // points.
    const int saved = SaveDC(dc);
    MapToSquare(dc, item, extent, m);
    ChooseGrid(sheet);
    const RECT paper = DrawPaper(dc, sheet, extent);
    const RECT document = DocumentArea(sheet, paper);
    if (sheet.fitFrame)
        DrawFitFrame(dc, document);
    DrawCells(dc, sheet, LayoutArea(sheet, document));
    RestoreDC(dc, saved);
    // Mirroring turns the paper and its cells; the marks drawn after it keep their sides.
    if (fields_.mirror)
        Mirror(dc, pageRect_);
    DrawMarks(dc, item);
}

bool GSamplePageGroup::MeasureSheet(Sheet& sheet) {
    GSamplePageFields& f = fields_;
    // The layout's paper replaces the document's only when its extent is found.
    sheet.booklet = f.specialLayout == kBookletLeft || f.specialLayout == kBookletRight;
    sheet.paperW = f.paperWidth;
    sheet.paperH = f.paperHeight;
    bool hasExtent = f.hasExtent;
    if (sheet.booklet) {
        // A booklet prints two pages on its own sheet: the layout names that sheet.
        SHORT bw = 0, bh = 0;
        if (feature_->PaperExtentOf(WORD(f.specialLayout), bw, bh)) {
            sheet.paperW = bw;
            sheet.paperH = bh;
            hasExtent = true;
        }
        // This changes fields_ itself; the next Read in Paint sets it back from the settings.
        f.pagesPerSheet = 2;
    }
    if (!hasExtent)
        return false;
    sheet.docW = sheet.paperW;
    sheet.docH = sheet.paperH;
    // The sheet paper stays kFallbackPaper when the settings hold no paper size.
    feature_->Session()->MakeAccessor().GetValue(keys::kPaperSize, sheet.sheetPaper);
    if (f.fitToPaper)
        FitToTarget(sheet);
    return true;
}

// Fitting to another paper: the sheet printed on is the target paper; the document's page
// sits on it at the fitting scale.
void GSamplePageGroup::FitToTarget(Sheet& sheet) {
    SHORT tw = 0, th = 0, target = 1;
    feature_->Session()->MakeAccessor().GetValue(keys::kTargetPaper, target);
    // When the target paper's extent is not found the sheet stays unfitted, with no frame.
    if (!feature_->PaperExtentOf(WORD(target), tw, th))
        return;
    sheet.sheetPaper = target;
    const SHORT paperW = sheet.paperW, paperH = sheet.paperH;
    // A side without length has no ratio to fit by: it counts as unscaled.
    const LONG rx = paperW > 0 && tw > 0 ? LONG(tw) * 100 / paperW : 100;
    const LONG ry = paperH > 0 && th > 0 ? LONG(th) * 100 / paperH : 100;
    const LONG scale = fields_.scaleToFit ? std::min(rx, ry) : 100;
    // The frame is drawn whenever the papers differ, even when the page keeps its size.
    sheet.fitFrame = !(rx == 100 && ry == 100);
    sheet.docW = LONG(paperW) * scale / 100;
    sheet.docH = LONG(paperH) * scale / 100;
    sheet.paperW = tw;
    sheet.paperH = th;
}

// Several pages a sheet print on the sheet the n-up filter chooses: two and six pages of a
// portrait document stand side by side on a landscape sheet, those of a landscape document
// one above the other on a portrait one.
void GSamplePageGroup::ChooseGrid(Sheet& sheet) {
    const GSamplePageFields& f = fields_;
    const bool upright = f.angle == 0 || f.angle == 180;
    // A booklet always lays two pages across its sheet; other layouts take the n-up filter's grid
    // when more than one cell is wanted and the filter answers, and Grid's otherwise.
    Grid(f.pagesPerSheet, f.angle, sheet.rows, sheet.columns);
    bool turned = false;
    if (sheet.booklet) {
        sheet.rows = upright ? 1 : 2;
        sheet.columns = upright ? 2 : 1;
    } else if (GNupGrid grid; sheet.rows * sheet.columns > 1 &&
                              feature_->NupGrid(WORD(sheet.sheetPaper), f.pagesPerSheet, grid)) {
        sheet.rows = grid.rows;
        sheet.columns = grid.columns;
        // Turned when the sheet's orientation and the document's differ by 90 degrees, the filter
        // placing the pages across a turned sheet.
        turned = grid.sheetOrientation % 180 != NormalizeAngle(f.angle) % 180;
    }
    if (turned) {
        std::swap(sheet.paperW, sheet.paperH);
        std::swap(sheet.docW, sheet.docH);
    }
    // Upright XOR turned: a portrait document on a turned sheet is drawn on a landscape one.
    sheet.sheetUpright = turned != upright;
}

// The white sheet in the middle of the window extent; records where it lies on the item.
RECT GSamplePageGroup::DrawPaper(HDC dc, const Sheet& sheet, LONG extent) {
    // Centred in the window extent with integer halves, so an odd difference leaves a unit more on
    // the right or bottom.
    RECT paper{(extent - sheet.paperW) / 2, (extent - sheet.paperH) / 2, 0, 0};
    paper.right = paper.left + sheet.paperW;
    paper.bottom = paper.top + sheet.paperH;
    paperRect_ = paper;
    {
        // The brush is handed to a GdiObject, so both are deselected and deleted when the block
        // ends, before anything else is drawn.
        HBRUSH white = CreateSolidBrush(Colour(kWhite));
        GdiObject pen(dc, CreatePen(PS_SOLID, 0, Colour(kBlack)));
        GdiObject brush(dc, white);
        Rectangle(dc, paper.left, paper.top, paper.right, paper.bottom);
    }
    POINT corners[2] = {{paper.left, paper.top}, {paper.right, paper.bottom}};
    // The corners go to device points, sorted and made exclusive with one added, for the hit
    // tests, the mirror and the marks.
    LPtoDP(dc, corners, 2);
    pageRect_ =
        RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
             std::max(corners[0].x, corners[1].x) + 1, std::max(corners[0].y, corners[1].y) + 1};
    return paper;
}

// The document's area on the sheet.
RECT GSamplePageGroup::DocumentArea(const Sheet& sheet, const RECT& paper) const {
    // When fitting, the document's page is centred on the target sheet; otherwise it is the sheet.
    RECT document = paper;
    if (fields_.fitToPaper) {
        document.left = paper.left + (sheet.paperW - sheet.docW) / 2;
        document.top = paper.top + (sheet.paperH - sheet.docH) / 2;
        document.right = document.left + sheet.docW;
        document.bottom = document.top + sheet.docH;
    }
    return document;
}

// The layout area: the document's area less the margins on the two sides across which the
// pages are laid. The booklet's pages fill the sheet.
RECT GSamplePageGroup::LayoutArea(const Sheet& sheet, const RECT& document) {
    RECT layout = document;
    if (sheet.booklet)
        return layout;
    if (sheet.sheetUpright) {
        // The margin is a sixteenth of the side the pages are laid along.
        const LONG margin = Height(document) / 16;
        layout.top += margin;
        layout.bottom -= margin;
    } else {
        const LONG margin = Width(document) / 16;
        layout.left += margin;
        layout.right -= margin;
    }
    return layout;
}

void GSamplePageGroup::DrawFitFrame(HDC dc, const RECT& document) {
    GdiObject pen(dc, CreatePen(PS_DOT, 0, Colour(kGrey)));
    GdiObject brush(dc, CreateSolidBrush(Colour(kLightGrey)));
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, document.left, document.top, document.right, document.bottom);
}

// The pages in their order over the layout area; the watermark on the first page only when
// the settings say so.
void GSamplePageGroup::DrawCells(HDC dc, const Sheet& sheet, const RECT& layout) {
    const GSamplePageFields& f = fields_;
    const int rows = sheet.rows, columns = sheet.columns;
    const bool single = rows * columns == 1;
    // A single page takes the whole area; several keep a gap of a fortieth of the smaller side
    // between them.
    const LONG gap = single ? 0 : std::min(Width(layout), Height(layout)) / 40;
    const LONG cellW = columns > 0 ? (Width(layout) - gap * (columns - 1)) / columns : 0;
    const LONG cellH = rows > 0 ? (Height(layout) - gap * (rows - 1)) / rows : 0;
    const bool special = f.specialLayout != 0;
    // Special layouts ignore the page order setting: booklet mode 2 lays the pages in order 2, any
    // other in order 0.
    const SHORT order = special ? SHORT(f.bookletMode == 2 ? 2 : 0) : f.pageOrder;
    const auto walk = PageOrder(rows, columns, order);
    const LONG cellSide = std::min(cellW, cellH);
    // A special layout sizes its texts by the cell alone.
    const LONG layoutSide = special ? cellSide : std::min(Width(layout), Height(layout));
    HFONT numberFont = nullptr, watermarkFont = nullptr;
    // Without a cell or layout length no font is made and no text is drawn.
    if (cellSide > 0 && layoutSide > 0) {
        numberFont = NumberFont(f, cellSide, layoutSide);
        watermarkFont = WatermarkFont(f, cellSide, layoutSide);
    }
    int number = 1;
    for (const auto& [row, column] : walk) {
        RECT cell{layout.left + column * (cellW + gap), layout.top + row * (cellH + gap), 0, 0};
        cell.right = cell.left + cellW;
        cell.bottom = cell.top + cellH;
        cells_.push_back(cell);
        // Placement 1 draws the watermark on the first page only; any other value on every page.
        const bool watermark = f.firstPageOnly != 1 || number == 1;
        DrawCell(dc, cell, number, watermark ? watermarkFont : nullptr, numberFont);
        ++number;
    }
    // The fonts serve every cell and are deleted only after the last one.
    if (numberFont)
        DeleteObject(numberFont);
    if (watermarkFont)
        DeleteObject(watermarkFont);
}

// The marks are drawn in device points over the finished page.
void GSamplePageGroup::DrawMarks(HDC dc, const RECT& item) {
    const GSamplePageFields& f = fields_;
    // Each mark is placed by pageRect_ over the finished picture.
    if (f.stacker || f.finisher)
        DrawAccessory(dc, pageRect_);
    if (f.duplexBinding != 0)
        DrawDuplex(dc, pageRect_);
    if (f.staple)
        DrawStaple(dc, pageRect_);
    if (f.binder)
        DrawBinder(dc, pageRect_);
    if (f.label)
        DrawLabel(dc, item);
}

void GSamplePageGroup::DrawCell(HDC dc, const RECT& cell, int number, HFONT watermarkFont,
                                HFONT numberFont) {
    const GSamplePageFields& f = fields_;
    if (Width(cell) <= 0 || Height(cell) <= 0)
        return;
    const int saved = SaveDC(dc);
    // The clip keeps each cell's drawing within the cell; RestoreDC drops it and the stock brush
    // selected below.
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    if (f.borders && f.pagesPerSheet >= 2) {
        GdiObject pen(dc, CreatePen(PS_SOLID, 0, Colour(kBlack)));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
    }
    const LONG cw = Width(cell), ch = Height(cell);
    // Text lines across the top of the cell.
    {
        GdiObject pen(dc, CreatePen(PS_SOLID, std::max<LONG>(1, ch / 60), Colour(kGrey)));
        for (int line = 0; line < 5; ++line) {
            // Five lines a fourteenth of the cell apart, the last ending a third short of the
            // right.
            const LONG y = cell.top + ch / 10 + line * ch / 14;
            MoveToEx(dc, cell.left + cw / 10, y, nullptr);
            LineTo(dc, cell.right - cw / (line == 4 ? 3 : 10), y);
        }
    }
    if (!f.plainCells) {
        // A twelve-pointed star at the lower left and a bar chart at the lower right.
        {
            GdiObject pen(dc, CreatePen(PS_SOLID, 0, Colour(f.grey ? RGB(64, 64, 64) : 0xFF0000)));
            GdiObject brush(dc, CreateSolidBrush(Colour(f.grey ? RGB(64, 64, 64) : 0xFF0000)));
            // Twelve points 30 degrees apart, the odd ones at half the outer radius.
            POINT star[12];
            const double cx = cell.left + cw * 0.28, cy = cell.top + ch * 0.72;
            const double outer = std::min(cw, ch) * 0.18, inner = outer * 0.5;
            for (int i = 0; i < 12; ++i) {
                const double a = i * std::numbers::pi / 6;
                const double r = (i % 2) ? inner : outer;
                star[i] = POINT{LONG(cx + r * std::cos(a)), LONG(cy - r * std::sin(a))};
            }
            Polygon(dc, star, 12);
        }
        const COLORREF bars[3] = {f.grey ? RGB(117, 117, 117) : RGB(255, 0, 0),
                                  f.grey ? RGB(204, 204, 204) : RGB(0, 255, 0),
                                  f.grey ? RGB(64, 64, 64) : RGB(0, 0, 255)};
        // Three bars, each a tenth of the cell wide, of two, three and four tenths of its height.
        const LONG barW = cw / 10, base = cell.top + ch * 9 / 10;
        for (int i = 0; i < 3; ++i) {
            HBRUSH brush = CreateSolidBrush(Colour(bars[i]));
            if (!brush)
                continue;
            const LONG left = cell.left + cw * 11 / 20 + i * (barW + barW / 3);
            RECT bar{left, base - ch * (i + 2) / 10, left + barW, base};
            FillRect(dc, &bar, brush);
            DeleteObject(brush);
        }
    }
    if (watermarkFont)
        DrawWatermark(dc, cell, watermarkFont);
    if (numberFont) {
        char digits[16];
        // The digits are widened one by one to UTF-16 for TextOutW.
        std::snprintf(digits, sizeof digits, "%d", number);
        WCHAR text[16] = {};
        int n = 0;
        for (; digits[n]; ++n)
            text[n] = WCHAR(digits[n]);
        HGDIOBJ old = SelectObject(dc, numberFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, n, &size);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, Colour(kWhite));
        TextOutW(dc, cell.left + (cw - size.cx) / 2, cell.top + (ch - size.cy) / 2, text, n);
        SelectObject(dc, old);
    }
    RestoreDC(dc, saved);
}

void GSamplePageGroup::DrawWatermark(HDC dc, const RECT& cell, HFONT font) {
    const GSampleWatermark& w = fields_.watermark;
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, w.text.data(), int(w.text.length()), &size);
    // TextOutW places the text by its top-left corner, so that corner is set by turning the vector
    // from the text's centre to it by the watermark's angle about the cell's centre; the text then
    // turns about the cell's centre.
    const double hw = size.cx / 2.0, hh = size.cy / 2.0;
    const double r = std::sqrt(hw * hw + hh * hh);
    double theta = w.angle * std::numbers::pi / 180.0 + (std::numbers::pi - std::atan2(hh, hw));
    theta = std::fmod(theta, 2 * std::numbers::pi);
    if (theta < 0)
        theta += 2 * std::numbers::pi;
    const double cx = (cell.left + cell.right) / 2.0, cy = (cell.top + cell.bottom) / 2.0;
    const LONG x = LONG(std::lround(cx + r * std::cos(theta)));
    const LONG y = LONG(std::lround(cy - r * std::sin(theta)));
    const COLORREF colour = Colour(ShadedColour(w.colour, w.shade));
    SetBkMode(dc, TRANSPARENT);
    // At 8 bits per pixel the fill is inverted, the text drawn in black, and the fill inverted
    // again, so only the text keeps the change.
    if (GetDeviceCaps(dc, BITSPIXEL) == 8) {
        // A palette display cannot show the shade: the text inverts the fill around it.
        HBRUSH brush = CreateSolidBrush(colour);
        if (!brush) {
            SelectObject(dc, oldFont);
            return;
        }
        HGDIOBJ old = SelectObject(dc, brush);
        PatBlt(dc, cell.left, cell.top, Width(cell), Height(cell), PATINVERT);
        SetTextColor(dc, kBlack);
        TextOutW(dc, x, y, w.text.data(), int(w.text.length()));
        PatBlt(dc, cell.left, cell.top, Width(cell), Height(cell), PATINVERT);
        SelectObject(dc, old);
        DeleteObject(brush);
    } else {
        SetTextColor(dc, colour);
        TextOutW(dc, x, y, w.text.data(), int(w.text.length()));
    }
    SelectObject(dc, oldFont);
}

// One transfer of the area onto itself with the width negated turns every row: a negative
// extent mirrors, and a transfer within one bitmap reads the pixels as they were before it.
// A pixel at a time cost four calls per pair of pixels.
void GSamplePageGroup::Mirror(HDC dc, const RECT& area) {
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    // Nothing narrower than two points needs turning.
    if (width < 2 || height <= 0)
        return;
    StretchBlt(dc, area.right, area.top, -width, height, dc, area.left, area.top, width, height,
               SRCCOPY);
}

namespace {

// A bitmap of the resource library at a point; through the mask (black where the picture
// is) when one is given.
void DrawResourceBitmap(HDC dc, UINT id, UINT maskId, LONG x, LONG y) {
    // With a mask the picture goes through XOR, AND with the mask, XOR again: where the mask is
    // black the picture shows, where it is white the destination is left as it was. A mask that
    // fails to load copies the picture whole.
    HBITMAP bitmap = LoadBitmapW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(id));
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    if (!source) {
        DeleteObject(bitmap);
        return;
    }
    HGDIOBJ old = SelectObject(source, bitmap);
    HBITMAP mask =
        maskId ? LoadBitmapW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(maskId)) : nullptr;
    if (mask) {
        HDC maskDc = CreateCompatibleDC(dc);
        if (maskDc) {
            HGDIOBJ oldMask = SelectObject(maskDc, mask);
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCINVERT);
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, maskDc, 0, 0, SRCAND);
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCINVERT);
            SelectObject(maskDc, oldMask);
            DeleteDC(maskDc);
        }
        DeleteObject(mask);
    } else {
        BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
}

// The bitmap's size, taken to place it at the paper's corner.
SIZE BitmapExtent(UINT id) {
    RECT rect{};
    UIHelpers::BitmapSize(id, rect);
    return SIZE{Width(rect), Height(rect)};
}

} // namespace

void GSamplePageGroup::DrawDuplex(HDC dc, const RECT& paper) {
    const GSamplePageFields& f = fields_;
    const bool special = f.specialLayout != 0;
    // A special layout draws a dashed fold across the middle of the paper: down it when upright,
    // across it otherwise.
    if (special) {
        GdiObject pen(dc, CreatePen(PS_DASH, 1, kGrey));
        SetBkMode(dc, TRANSPARENT);
        if (f.angle == 0 || f.angle == 180) {
            const LONG x = (paper.left + paper.right) / 2;
            MoveToEx(dc, x, paper.top, nullptr);
            LineTo(dc, x, paper.bottom - 1);
        } else {
            const LONG y = (paper.top + paper.bottom) / 2;
            MoveToEx(dc, paper.left, y, nullptr);
            LineTo(dc, paper.right - 1, y);
        }
    } else if (!f.staple && !f.binder) {
        // The edges of the pages turned behind the sheet, along its right and bottom.
        const COLORREF pens[3] = {kBlack, kGrey, kWhite};
        for (int i = 0; i < 3; ++i) {
            GdiObject pen(dc, CreatePen(PS_SOLID, 1, pens[i]));
            const LONG d = 1 + i;
            MoveToEx(dc, paper.right - 1 + d, paper.top + 2 + i, nullptr);
            LineTo(dc, paper.right - 1 + d, paper.bottom - 1 + d);
            LineTo(dc, paper.left + 2 + i, paper.bottom - 1 + d);
        }
    }
    // The page orders that start from the right column take the left-hand pictures, drawn through
    // their mask at the lower left; others go at the lower right.
    const bool left = f.pageOrder == 2 || f.pageOrder == 3;
    const bool longEdge = f.duplexBinding == 1;
    const UINT id = left ? (longEdge ? kDuplexLongLeft : kDuplexShortLeft)
                         : (longEdge ? kDuplexLong : kDuplexShort);
    const SIZE size = BitmapExtent(id);
    const LONG x = left ? paper.left : paper.right - size.cx;
    const LONG y = paper.bottom - size.cy;
    DrawResourceBitmap(dc, id, left ? kDuplexLeftMask : 0, x, y);
}

void GSamplePageGroup::DrawStaple(HDC dc, const RECT& paper) {
    // A staple across the upper left corner.
    GdiObject pen(dc, CreatePen(PS_SOLID, 2, RGB(64, 64, 64)));
    // A fifth of the smaller side is never shorter than four points.
    const LONG s = std::max<LONG>(4, std::min(Width(paper), Height(paper)) / 8);
    MoveToEx(dc, paper.left + 3, paper.top + s, nullptr);
    LineTo(dc, paper.left + s, paper.top + 3);
}

void GSamplePageGroup::DrawBinder(HDC dc, const RECT& paper) {
    // Rings along the left edge.
    GdiObject pen(dc, CreatePen(PS_SOLID, 1, RGB(64, 64, 64)));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // A ring every eighth of the height, at least six points apart, stopping before one would pass
    // the bottom.
    const LONG step = std::max<LONG>(6, Height(paper) / 8);
    for (LONG y = paper.top + step / 2; y + 4 < paper.bottom; y += step)
        Ellipse(dc, paper.left + 2, y, paper.left + 7, y + 5);
}

void GSamplePageGroup::DrawLabel(HDC dc, const RECT& item) {
    KvWString text;
    feature_->FormatDimensions(text);
    if (text.length() == 0)
        return;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), int(text.length()), &size);
    // The box wraps the text with a few points to spare and is cut to the item.
    RECT box{item.left + 4, item.top + 2, item.left + 4 + size.cx + 4, item.top + 2 + size.cy + 2};
    box.right = std::min(box.right, item.right);
    box.bottom = std::min(box.bottom, item.bottom);
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    if (back) {
        FillRect(dc, &box, back);
        DeleteObject(back);
    }
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    if (frame) {
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    ExtTextOutW(dc, box.left + 2, box.top + 1, ETO_CLIPPED, &box, text.data(), UINT(text.length()),
                nullptr);
    SelectObject(dc, oldFont);
    // Set only when the label is drawn, so with no text the label cannot be clicked.
    labelRect_ = box;
}

// --- Builder ------------------------------------------------------------------------------------

namespace {
// The owner-drawn control's id, used as ControlIdAt(0).
constexpr GControlEntry kSampleTable[] = {{1070, 0}, {0, 0}};
} // namespace

// The group owns the feature it is given.
void AddSamplePage(GPageBuild& build) {
    build.page.AddGroup(std::make_unique<GSamplePageGroup>(
        std::make_unique<GSamplePageFeature>(&build.session), kSampleTable));
}
