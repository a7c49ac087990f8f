// Regions as handles and the clip region of a device context (kept in device units).
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

namespace {

// Wraps the region in a new region object and registers it. The answer is the handle that
// addObject gives, and each region-creating call below ends here.
HRGN newRegion(Region region) {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    return addObject(object);
}

// On a miss this sets ERROR_INVALID_HANDLE and still answers the empty pointer. Callers therefore
// only test for null and return their own failure value.
std::shared_ptr<RegionObject> regionOf(HRGN handle) {
    auto region = find<RegionObject>(handle, OBJ_REGION);
    if (!region)
        SetLastError(ERROR_INVALID_HANDLE);
    return region;
}

// A logical rectangle in device units, ordered.
Region deviceRect(const DeviceContext& dc, int left, int top, int right, int bottom) {
    // Each corner goes through the logical-to-device mapping on its own. With a flipped axis, such
    // as a negative viewport extent, the device corners can come out swapped, and Region::rect
    // receives them in that order.
    POINT a = logicalToDevice(dc, {left, top}), b = logicalToDevice(dc, {right, bottom});
    return Region::rect(a.x, a.y, b.x, b.y);
}

} // namespace

namespace platform::gdi {

// Combines area into the context's clip and answers the new region's kind. A null area is accepted
// only with RGN_COPY, which removes the clip and answers SIMPLEREGION. A null area with any other
// mode, or a mode outside RGN_AND..RGN_COPY, answers ERROR and leaves the clip as it was.
int combineClip(DeviceContext& dc, const Region* area, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY || (!area && mode != RGN_COPY))
        return ERROR;
    if (!area) {
        dc.state.clip.reset();
        return SIMPLEREGION;
    }
    // With RGN_COPY the area replaces the clip as it is, and the current clip is never read.
    Region result = *area;
    if (mode != RGN_COPY) {
        // With no clip, the base is the whole surface shifted by surfaceOrigin. So RGN_DIFF yields
        // the surface minus the area rather than an empty region. Example: a 200x100 surface with
        // origin (50,20) gives the base (-50,-20)-(150,80).
        Region base = dc.state.clip ? *dc.state.clip
                                    : Region::rect(-dc.surfaceOrigin.x, -dc.surfaceOrigin.y,
                                                   dc.width() - dc.surfaceOrigin.x,
                                                   dc.height() - dc.surfaceOrigin.y);
        result = Region::combine(base, *area, mode);
    }
    // The pointer is replaced rather than the old Region edited. State copies pushed by SaveDC
    // share that pointer and must keep their own clip.
    dc.state.clip = std::make_shared<Region>(std::move(result));
    return dc.state.clip->kind();
}

} // namespace platform::gdi

extern "C" {

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    return guarded<HRGN>(nullptr,
                         [&] { return newRegion(Region::rect(left, top, right, bottom)); });
}

// A null RECT fails with ERROR_INVALID_PARAMETER before any region is made.
HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
    return guarded<HRGN>(nullptr,
                         [&] { return newRegion(Region::ellipse(left, top, right, bottom)); });
}

HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    return guarded<HRGN>(nullptr, [&]() -> HRGN {
        // The points pointer is required even when count is zero, and only ALTERNATE or WINDING is
        // accepted.
        if (!points || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::vector<PointD> contour;
        for (int i = 0; i < count; ++i)
            contour.push_back({static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
        // Fewer than three points still give a handle, to an empty region. Three or more are
        // passed as one closed contour with the chosen fill mode.
        return newRegion(count < 3 ? Region() : Region::polygon({contour}, fillMode));
    });
}

BOOL WINAPI SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto region = regionOf(handle);
        if (!region)
            return FALSE;
        // Replaces the region in place, so every holder of this handle sees the new rectangle.
        region->region = Region::rect(left, top, right, bottom);
        return TRUE;
    });
}

int WINAPI CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
    return guarded<int>(ERROR, [&]() -> int {
        // Destination and first source are looked up before the mode is checked. An invalid handle
        // therefore sets ERROR_INVALID_HANDLE even when the mode is also wrong.
        auto dest = regionOf(destination), a = regionOf(source1);
        if (!dest || !a || mode < RGN_AND || mode > RGN_COPY)
            return ERROR;
        // RGN_COPY never looks at source2, so a null or stale second handle is accepted for it.
        if (mode == RGN_COPY) {
            dest->region = a->region;
            return dest->region.kind();
        }
        auto b = regionOf(source2);
        if (!b)
            return ERROR;
        // combine reads both sources before the result is assigned. The destination may therefore
        // be the same handle as a source.
        dest->region = Region::combine(a->region, b->region, mode);
        return dest->region.kind();
    });
}

int WINAPI OffsetRgn(HRGN handle, int dx, int dy) {
    return guarded<int>(ERROR, [&]() -> int {
        auto region = regionOf(handle);
        if (!region)
            return ERROR;
        region->region.offset(dx, dy);
        return region->region.kind();
    });
}

int WINAPI GetRgnBox(HRGN handle, LPRECT box) {
    return guarded<int>(ERROR, [&]() -> int {
        auto region = regionOf(handle);
        // A null box answers ERROR even for a valid handle.
        if (!region || !box)
            return ERROR;
        *box = region->region.box();
        return region->region.kind();
    });
}

BOOL WINAPI PtInRegion(HRGN handle, int x, int y) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto region = regionOf(handle);
        // An invalid handle answers FALSE, the same as a point outside the region.
        return region && region->region.contains(x, y);
    });
}

BOOL WINAPI EqualRgn(HRGN handle1, HRGN handle2) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto a = regionOf(handle1), b = regionOf(handle2);
        // Two invalid handles compare as unequal.
        return a && b && a->region == b->region;
    });
}

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN handle, int mode) {
    return guarded<int>(ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "ExtSelectClipRgn", args({mode}));
        if (!dc)
            return ERROR;
        // A null region handle removes the clip only with RGN_COPY. With any other mode it answers
        // ERROR.
        if (!handle)
            return combineClip(*dc, nullptr, mode);
        auto region = regionOf(handle);
        if (!region)
            return ERROR;
        return combineClip(*dc, &region->region, mode);
    });
}

// Because the mode is RGN_COPY, a null handle here removes the clip.
int WINAPI SelectClipRgn(HDC hdc, HRGN handle) { return ExtSelectClipRgn(hdc, handle, RGN_COPY); }

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return guarded<int>(ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "IntersectClipRect", args({left, top, right, bottom}));
        if (!dc)
            return ERROR;
        // The rectangle arrives in logical units and is converted, since the clip is kept in
        // device units.
        Region area = deviceRect(*dc, left, top, right, bottom);
        return combineClip(*dc, &area, RGN_AND);
    });
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return guarded<int>(ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "ExcludeClipRect", args({left, top, right, bottom}));
        if (!dc)
            return ERROR;
        Region area = deviceRect(*dc, left, top, right, bottom);
        // With no clip yet, this subtracts the rectangle from the whole surface (see combineClip).
        return combineClip(*dc, &area, RGN_DIFF);
    });
}

int WINAPI OffsetClipRgn(HDC hdc, int dx, int dy) {
    return guarded<int>(ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "OffsetClipRgn", args({dx, dy}));
        if (!dc)
            return ERROR;
        // With no clip there is nothing to move. The answer is SIMPLEREGION and no clip is
        // created.
        if (!dc->state.clip)
            return SIMPLEREGION;
        Transform t = transformOf(*dc);
        Region moved = *dc->state.clip;
        // The offset is in logical units and is scaled by the transform's factors, then rounded.
        // For example, sx 2.5 and dx 3 give 7.5, which lround makes 8.
        moved.offset(static_cast<int>(std::lround(dx * t.sx)),
                     static_cast<int>(std::lround(dy * t.sy)));
        // As in combineClip, a moved copy is swapped in so that saved states keep their own clip.
        dc->state.clip = std::make_shared<Region>(std::move(moved));
        return dc->state.clip->kind();
    });
}

int WINAPI GetClipBox(HDC hdc, LPRECT box) {
    return guarded<int>(ERROR, [&]() -> int {
        auto dc = findDc(hdc);
        if (!dc || !box)
            return ERROR;
        Region clip = effectiveClip(*dc);
        RECT r = clip.box();
        // The surface origin is taken off the box corners before mapping back to logical units.
        // The min and max below then reorder the corners, because a flipped mapping can swap them.
        POINT a = deviceToLogical(*dc, {r.left - dc->surfaceOrigin.x, r.top - dc->surfaceOrigin.y});
        POINT b =
            deviceToLogical(*dc, {r.right - dc->surfaceOrigin.x, r.bottom - dc->surfaceOrigin.y});
        *box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        return clip.kind();
    });
}

int WINAPI GetClipRgn(HDC hdc, HRGN handle) {
    // Answers -1 for a bad context or region handle. It answers 0 when no clip is selected,
    // leaving the region untouched, and 1 after copying the device-unit clip into the region.
    return guarded<int>(-1, [&]() -> int {
        auto dc = findDc(hdc);
        auto region = regionOf(handle);
        if (!dc || !region)
            return -1;
        if (!dc->state.clip)
            return 0;
        region->region = *dc->state.clip;
        return 1;
    });
}

} // extern "C"
