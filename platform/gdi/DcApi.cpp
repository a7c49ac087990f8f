// Device-context state: save and restore, map modes, colours and modes, capabilities.
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <cmath>

using namespace platform::gdi;

namespace {

// Sets one field of the state and answers the former value.
template <class T, class V>
T swapField(HDC hdc, const char* function, T failed, T DcState::*field, V value) {
    // The value is logged as a long long, then cast to the field's type. failed is answered only
    // for an unknown context, so the callers check their modes before calling.
    return guarded<T>(failed, [&]() -> T {
        auto dc = dcFor(hdc, function, args({static_cast<long long>(value)}));
        if (!dc)
            return failed;
        T old = dc->state.*field;
        dc->state.*field = static_cast<T>(value);
        return old;
    });
}

template <class T>
T readField(HDC hdc, T failed, T DcState::*field) {
    // Reads through findDc, which, unlike dcFor, is given no function name or arguments. An
    // unknown handle answers the given failure value.
    return guarded<T>(failed, [&]() -> T {
        auto dc = findDc(hdc);
        return dc ? dc->state.*field : failed;
    });
}

// Extents for the fixed metric map modes: logical units per inch against pixels.
void applyMapMode(DeviceContext& dc, int mode) {
    DcState& s = dc.state;
    s.mapMode = mode;
    int perInch = 0;
    switch (mode) {
    case MM_LOMETRIC:
        perInch = 254;
        break;
    case MM_HIMETRIC:
        perInch = 2540;
        break;
    case MM_LOENGLISH:
        perInch = 100;
        break;
    case MM_HIENGLISH:
        perInch = 1000;
        break;
    case MM_TWIPS:
        perInch = 1440;
        break;
    // MM_TEXT resets both extents to 1, a one-to-one mapping.
    case MM_TEXT:
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
        return;
    case MM_ISOTROPIC:
    // Switching to MM_ISOTROPIC does not call keepIsotropic. The scales are only equalised when an
    // extent is next set.
    case MM_ANISOTROPIC:
        return; // the extents stay until set
    }
    // Example: MM_LOENGLISH on a 96 dpi context gives windowExt 100x100 and viewportExt 96x-96. So
    // 100 logical units span 96 pixels, and the negative y extent makes logical y grow upward.
    s.windowExt = {perInch, perInch};
    s.viewportExt = {dc.logPixelsX, -dc.logPixelsY};
}

// In MM_ISOTROPIC one logical unit is as long on both axes: the viewport gives way.
void keepIsotropic(DcState& s) {
    if (s.mapMode != MM_ISOTROPIC)
        return;
    // Only the viewport axis with the larger scale shrinks, keeping its sign, and windowExt is
    // never changed. Example: window 100x100 and viewport 400x-200 give xs 4 and ys 2, so cx
    // becomes lround(100*2) = 200, for 200x-200.
    double xs = std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
    double ys = std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
    if (xs < ys)
        s.viewportExt.cy = static_cast<LONG>((s.viewportExt.cy < 0 ? -1 : 1) *
                                             std::lround(std::fabs(s.windowExt.cy * xs)));
    else if (ys < xs)
        s.viewportExt.cx = static_cast<LONG>((s.viewportExt.cx < 0 ? -1 : 1) *
                                             std::lround(std::fabs(s.windowExt.cx * ys)));
}

BOOL setPoint(HDC hdc, const char* function, POINT DcState::*field, int x, int y, LPPOINT previous,
              bool offset) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, function, args({x, y}));
        if (!dc)
            return FALSE;
        POINT& p = dc->state.*field;
        // previous receives the value before the change. With offset the values are added, so
        // origin (10,5) offset by (3,-2) becomes (13,3).
        if (previous)
            *previous = p;
        p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
        return TRUE;
    });
}

BOOL setExtent(HDC hdc, const char* function, SIZE DcState::*field, int x, int y, LPSIZE previous) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, function, args({x, y}));
        if (!dc)
            return FALSE;
        SIZE& s = dc->state.*field;
        if (previous)
            *previous = s;
        int mode = dc->state.mapMode;
        // Outside the isotropic and anisotropic modes, previous is still filled and TRUE answered,
        // but the extent stays as it was. Zero is not checked in those modes either.
        if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
            return TRUE; // fixed by the map mode
        // Refusing zero keeps the extents set here nonzero. keepIsotropic divides by the window
        // extent.
        if (x == 0 || y == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        s = {x, y};
        // After each extent is set in MM_ISOTROPIC, the viewport extent may be adjusted, whichever
        // extent was given.
        keepIsotropic(dc->state);
        return TRUE;
    });
}

template <class T>
BOOL getField(HDC hdc, T DcState::*field, T* out) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        // A null output pointer answers FALSE even for a valid context.
        if (!dc || !out)
            return FALSE;
        *out = dc->state.*field;
        return TRUE;
    });
}

} // namespace

extern "C" {

int WINAPI SaveDC(HDC hdc) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(hdc, "SaveDC", "");
        if (!dc)
            return 0;
        // Pushes a copy of the whole state; pointer members such as the clip are shared with it.
        // The answer is the new depth, 1 for the first save, and is the number RestoreDC accepts.
        dc->saved.push_back(dc->state);
        return static_cast<int>(dc->saved.size());
    });
}

BOOL WINAPI RestoreDC(HDC hdc, int saved) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = dcFor(hdc, "RestoreDC", args({saved}));
        if (!dc)
            return FALSE;
        int depth = static_cast<int>(dc->saved.size());
        // A negative number counts back from the top: with depth 3, -1 selects level 3 and -3
        // level 1. A positive number is the level itself.
        int target = saved < 0 ? depth + saved + 1 : saved;
        // Zero, or a level outside 1..depth, fails with the stack and state left as they were.
        if (saved == 0 || target < 1 || target > depth)
            return FALSE;
        // Levels above the target are dropped, and the target becomes the current state and is
        // removed too. So restoring level 2 of 3 leaves depth 1.
        dc->saved.resize(target);
        dc->state = dc->saved.back();
        dc->saved.pop_back();
        return TRUE;
    });
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    return guarded<int>(0, [&]() -> int {
        auto dc = findDc(hdc);
        if (!dc)
            return 0;
        int width = dc->physicalWidth, height = dc->physicalHeight;
        switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return dc->technology;
        case HORZSIZE:
            // Millimetres from pixels and dots per inch: 1024 pixels at 96 dpi is 270.9 mm,
            // answered as 271.
            return static_cast<int>(std::lround(width * 25.4 / dc->logPixelsX));
        case VERTSIZE:
            return static_cast<int>(std::lround(height * 25.4 / dc->logPixelsY));
        case HORZRES:
        // The printable area is answered as the whole physical size, so the offsets below are 0.
        case PHYSICALWIDTH:
            return width;
        case VERTRES:
        case PHYSICALHEIGHT:
            return height;
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY:
        case SCALINGFACTORX:
        case SCALINGFACTORY:
            return 0;
        case BITSPIXEL:
            return dc->bitsPerPixel;
        case PLANES:
            return 1;
        case NUMBRUSHES:
        case NUMPENS:
        case NUMCOLORS:
            // Up to 8 bits the count is 2 to the number of bits, 256 at 8 bits. Deeper formats
            // answer -1.
            return dc->bitsPerPixel <= 8 ? 1 << dc->bitsPerPixel : -1;
        case NUMFONTS:
            return 0;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                   RC_FLOODFILL | RC_STRETCHDIB | (dc->bitsPerPixel == 8 ? RC_PALETTE : 0);
        case ASPECTX:
        case ASPECTY:
            return 36;
        case ASPECTXY:
            return 51;
        case LOGPIXELSX:
            return dc->logPixelsX;
        case LOGPIXELSY:
            return dc->logPixelsY;
        case SIZEPALETTE:
            return dc->bitsPerPixel == 8 ? 256 : 0;
        case NUMRESERVED:
            return dc->bitsPerPixel == 8 ? 20 : 0;
        case COLORRES:
            return 24;
        default:
            return 0;
        }
    });
}

int WINAPI SetMapMode(HDC hdc, int mode) {
    return guarded<int>(0, [&]() -> int {
        auto dc = dcFor(hdc, "SetMapMode", args({mode}));
        // A mode outside MM_TEXT..MM_ANISOTROPIC answers 0 and leaves the mode. Otherwise the
        // former mode is answered after the new mode's extents are applied.
        if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
            return 0;
        int old = dc->state.mapMode;
        applyMapMode(*dc, mode);
        return old;
    });
}

int WINAPI GetMapMode(HDC hdc) { return readField<int>(hdc, 0, &DcState::mapMode); }

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    // The Set and Offset variants share setPoint and differ only in the offset flag.
    return setPoint(hdc, "SetWindowOrgEx", &DcState::windowOrg, x, y, previous, false);
}
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return setPoint(hdc, "OffsetWindowOrgEx", &DcState::windowOrg, x, y, previous, true);
}
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return setPoint(hdc, "SetViewportOrgEx", &DcState::viewportOrg, x, y, previous, false);
}
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return setPoint(hdc, "OffsetViewportOrgEx", &DcState::viewportOrg, x, y, previous, true);
}
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return setPoint(hdc, "SetBrushOrgEx", &DcState::brushOrg, x, y, previous, false);
}
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE previous) {
    // Both extent setters go through setExtent, so they change nothing outside MM_ISOTROPIC and
    // MM_ANISOTROPIC.
    return setExtent(hdc, "SetWindowExtEx", &DcState::windowExt, x, y, previous);
}
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE previous) {
    return setExtent(hdc, "SetViewportExtEx", &DcState::viewportExt, x, y, previous);
}
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT p) { return getField(hdc, &DcState::windowOrg, p); }
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT p) { return getField(hdc, &DcState::viewportOrg, p); }
BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE s) { return getField(hdc, &DcState::windowExt, s); }
BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE s) { return getField(hdc, &DcState::viewportExt, s); }
BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT p) {
    return getField(hdc, &DcState::position, p);
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT points, int count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        // Converts in place. A null array is allowed only with count 0, which answers TRUE, and a
        // negative count fails.
        if (!dc || (!points && count > 0) || count < 0)
            return FALSE;
        for (int i = 0; i < count; ++i)
            points[i] = deviceToLogical(*dc, points[i]);
        return TRUE;
    });
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT points, int count) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        if (!dc || (!points && count > 0) || count < 0)
            return FALSE;
        // The mirror of DPtoLP: each point is replaced by its device position.
        for (int i = 0; i < count; ++i)
            points[i] = logicalToDevice(*dc, points[i]);
        return TRUE;
    });
}

int WINAPI SetGraphicsMode(HDC hdc, int mode) {
    // Invalid modes are refused before the context is looked up, so they answer 0 without touching
    // it. The same 0 is answered for an unknown handle.
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    return swapField<int>(hdc, "SetGraphicsMode", 0, &DcState::graphicsMode, mode);
}
int WINAPI GetGraphicsMode(HDC hdc) { return readField<int>(hdc, 0, &DcState::graphicsMode); }

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF colour) {
    // Colours are stored unchecked. CLR_INVALID is answered only for an unknown handle.
    return swapField<COLORREF>(hdc, "SetTextColor", CLR_INVALID, &DcState::textColour, colour);
}
COLORREF WINAPI GetTextColor(HDC hdc) {
    return readField<COLORREF>(hdc, CLR_INVALID, &DcState::textColour);
}
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF colour) {
    return swapField<COLORREF>(hdc, "SetBkColor", CLR_INVALID, &DcState::bkColour, colour);
}
COLORREF WINAPI GetBkColor(HDC hdc) {
    return readField<COLORREF>(hdc, CLR_INVALID, &DcState::bkColour);
}
int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return swapField<int>(hdc, "SetBkMode", 0, &DcState::bkMode, mode);
}
int WINAPI GetBkMode(HDC hdc) { return readField<int>(hdc, 0, &DcState::bkMode); }
UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    // Any alignment bits are stored as given. GDI_ERROR means an unknown handle.
    return swapField<UINT>(hdc, "SetTextAlign", GDI_ERROR, &DcState::textAlign, align);
}
UINT WINAPI GetTextAlign(HDC hdc) { return readField<UINT>(hdc, GDI_ERROR, &DcState::textAlign); }
int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
    // Any int, including negatives, is stored. The failure value is the same one
    // GetTextCharacterExtra answers.
    return swapField<int>(hdc, "SetTextCharacterExtra", static_cast<int>(0x80000000),
                          &DcState::charExtra, extra);
}
int WINAPI GetTextCharacterExtra(HDC hdc) {
    return readField<int>(hdc, static_cast<int>(0x80000000), &DcState::charExtra);
}
int WINAPI SetROP2(HDC hdc, int rop) {
    // R2_BLACK..R2_WHITE is treated as one contiguous range of codes.
    if (rop < R2_BLACK || rop > R2_WHITE)
        return 0;
    return swapField<int>(hdc, "SetROP2", 0, &DcState::rop2, rop);
}
int WINAPI GetROP2(HDC hdc) { return readField<int>(hdc, 0, &DcState::rop2); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return swapField<int>(hdc, "SetPolyFillMode", 0, &DcState::fillMode, mode);
}
int WINAPI GetPolyFillMode(HDC hdc) { return readField<int>(hdc, 0, &DcState::fillMode); }
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    // BLACKONWHITE..HALFTONE is treated as one contiguous range of modes.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return swapField<int>(hdc, "SetStretchBltMode", 0, &DcState::stretchMode, mode);
}
int WINAPI GetStretchBltMode(HDC hdc) { return readField<int>(hdc, 0, &DcState::stretchMode); }
int WINAPI SetArcDirection(HDC hdc, int direction) {
    if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)
        return 0;
    return swapField<int>(hdc, "SetArcDirection", 0, &DcState::arcDirection, direction);
}
int WINAPI GetArcDirection(HDC hdc) { return readField<int>(hdc, 0, &DcState::arcDirection); }

} // extern "C"
