/*
 * Implements the placed-image graphic and its pre-scaled kind: construction, visitor dispatch,
 * taking ownership of both bitmaps' pixels, the stored form, comparison, and cutting the bitmap
 * and page areas to a clip. The pre-scaled kind reuses every step of the raster graphic. It
 * differs only in IsPreScaled and in the extra version word it writes after the raster part.
 * RestoreRaster is shared so the subclass reads its own word only when the base part was accepted.
 */
#include "graphics/GRasterGraphic.h"

#include "graphics/GClipAttribute.h"
#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GRasterGraphic);
KV_REGISTER_CLASS(GPreScaledRasterGraphic);

namespace {

void WriteRect(MFieldWriter& out, const GShortRect& rect) {
    out.PutShort(rect.left).PutShort(rect.top).PutShort(rect.right).PutShort(rect.bottom);
}

bool ReadRect(MFieldReader& in, GShortRect& rect) {
    return in.GetShort(rect.left) && in.GetShort(rect.top) && in.GetShort(rect.right) &&
           in.GetShort(rect.bottom);
}

// Only a zero width or height counts as empty; a rectangle whose right lies left of its left is
// not treated as empty here.
bool IsEmpty(const GShortRect& rect) { return rect.right == rect.left || rect.bottom == rect.top; }

// Coordinates wrap as the 16-bit values they are stored as.
SHORT Coordinate(uint32_t value) { return SHORT(uint16_t(value)); }

} // namespace

// --- GRasterGraphic ---------------------------------------------------------------------------

GRasterGraphic::GRasterGraphic() : GGraphic(nullptr, 0) {}

GRasterGraphic::GRasterGraphic(const GBitmap& bitmap, GGraphicBundle* bundle,
                               const GShortRect& bitmapArea, const GShortRect& pageArea,
                               const GBitmap& secondBitmap)
    : GRasterGraphic(bitmap, bitmapArea, pageArea, secondBitmap, bundle, 0) {}

GRasterGraphic::GRasterGraphic(const GBitmap& bitmap, const GShortRect& bitmapArea,
                               const GShortRect& pageArea, const GBitmap& secondBitmap,
                               GGraphicBundle* bundle, uint32_t key)
    : GGraphic(bundle, key), bitmap_(bitmap), bitmapArea_(bitmapArea), pageArea_(pageArea),
      secondBitmap_(secondBitmap) {}

GRasterGraphic::~GRasterGraphic() = default;

// Without a visitor nothing is visited and 0 is answered.
WORD GRasterGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitRasterGraphic(this) : 0;
}

BOOL GRasterGraphic::IsPreScaled() const { return 0; }

void GRasterGraphic::OwnBorrowedData() {
    bitmap_.OwnData();
    secondBitmap_.OwnData();
}

BOOL GRasterGraphic::MapRectangles(const GClipAttribute* clip, GShortRect& bitmapArea,
                                   GShortRect& pageArea) const {
    // Both outputs are zeroed first, so each early return that does not set them hands back two
    // zero areas.
    bitmapArea = GShortRect{};
    pageArea = GShortRect{};
    const GShortRect& a = bitmapArea_;
    const GShortRect& b = pageArea_;
    if (IsEmpty(a) || IsEmpty(b))
        return 1;
    GShortRect clipped = b;
    GShortRect bounds;
    // When the clip gives no bounds, clipped stays the whole page area, so the next test passes
    // both areas through unchanged.
    if (clip && clip->GetBounds(bounds))
        bounds.Intersect(b, clipped);
    if (!clip || clipped == b || clip->GetClipRegion() != 0) {
        bitmapArea = a;
        pageArea = b;
        return 1;
    }
    if (IsEmpty(clipped))
        return 1;

    // The part of the bitmap under the clipped page area, rounded outwards to whole pixels,
    // in unsigned 32-bit arithmetic: the differences of 16-bit coordinates and their
    // products with 16-bit widths fit.
    const uint32_t aw = uint32_t(int32_t(a.right) - a.left);
    const uint32_t ah = uint32_t(int32_t(a.bottom) - a.top);
    const uint32_t bw = uint32_t(int32_t(b.right) - b.left);
    const uint32_t bh = uint32_t(int32_t(b.bottom) - b.top);
    // Because clipped was cut to b, these offsets are not negative. Example: a is (0,0,100,100), b
    // is (0,0,300,300) and clipped is (10,0,300,300). Then left is 10*100/300, which gives 3.
    // Right is (300*100+299)/300, which gives 100. So mapped is (3,0,100,100).
    const uint32_t left = uint32_t(int32_t(clipped.left) - b.left) * aw / bw;
    const uint32_t top = uint32_t(int32_t(clipped.top) - b.top) * ah / bh;
    const uint32_t right = (uint32_t(int32_t(clipped.right) - b.left) * aw + bw - 1) / bw;
    const uint32_t bottom = (uint32_t(int32_t(clipped.bottom) - b.top) * ah + bh - 1) / bh;
    const GShortRect mapped{Coordinate(left), Coordinate(top), Coordinate(right),
                            Coordinate(bottom)};
    GShortRect inBitmap;
    // The intersection keeps mapped within 0..aw and 0..ah, the bitmap area's own extent, which
    // rounding up may otherwise pass.
    mapped.Intersect(GShortRect{0, 0, Coordinate(aw), Coordinate(ah)}, inBitmap);

    // The rounded pixel edges are mapped back to the page, rounding down. In the example the left
    // edge becomes 3*300/100, which is 9, one unit before the clipped edge.
    pageArea = GShortRect{Coordinate(uint32_t(b.left) + uint32_t(inBitmap.left) * bw / aw),
                          Coordinate(uint32_t(b.top) + uint32_t(inBitmap.top) * bh / ah),
                          Coordinate(uint32_t(b.left) + uint32_t(inBitmap.right) * bw / aw),
                          Coordinate(uint32_t(b.top) + uint32_t(inBitmap.bottom) * bh / ah)};
    // The mapped offsets are relative to the bitmap area's origin, so adding a.left and a.top
    // returns them to bitmap coordinates.
    bitmapArea = GShortRect{Coordinate(uint32_t(inBitmap.left) + uint32_t(a.left)),
                            Coordinate(uint32_t(inBitmap.top) + uint32_t(a.top)),
                            Coordinate(uint32_t(inBitmap.right) + uint32_t(a.left)),
                            Coordinate(uint32_t(inBitmap.bottom) + uint32_t(a.top))};
    // In the example the page area starts at 9 rather than 10, so 0 is answered.
    return pageArea == clipped ? 1 : 0;
}

void GRasterGraphic::Save(MFieldWriter out) const {
    // The field order here must match RestoreRaster's read order.
    out.WriteBase<GGraphic>(*this).Version(kVersion).PutObject(&bitmap_);
    WriteRect(out, bitmapArea_);
    WriteRect(out, pageArea_);
    out.PutObject(&secondBitmap_);
}

void GRasterGraphic::Restore(MFieldReader in) { RestoreRaster(in); }

bool GRasterGraphic::RestoreRaster(MFieldReader& in) {
    // A wrong version in either the graphic's part or this one answers false before any member of
    // this part changes.
    if (!RestoreGraphic(in) || !in.Version(kVersion))
        return false;
    GShortRect bitmapArea;
    GShortRect pageArea;
    // The areas are read into locals so both are replaced together or not at all. A failed read
    // still answers true because the version was accepted.
    if (!in.GetInto(bitmap_) || !ReadRect(in, bitmapArea) || !ReadRect(in, pageArea))
        return true;
    bitmapArea_ = bitmapArea;
    pageArea_ = pageArea;
    // The second bitmap's read result does not affect the answer.
    in.GetInto(secondBitmap_);
    return true;
}

bool GRasterGraphic::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // A null result, meaning a different class, makes the whole test false before any field is
    // compared.
    const GRasterGraphic* same = SameClass(*this, other);
    return same && GCommand::IsSameContents(other) && bitmap_.IsSameContents(&same->bitmap_) &&
           bitmapArea_ == same->bitmapArea_ && pageArea_ == same->pageArea_ &&
           secondBitmap_.IsSameContents(&same->secondBitmap_);
}

// --- GPreScaledRasterGraphic ------------------------------------------------------------------

GPreScaledRasterGraphic::GPreScaledRasterGraphic(const GBitmap& bitmap, GGraphicBundle* bundle,
                                                 const GShortRect& bitmapArea,
                                                 const GShortRect& pageArea,
                                                 const GBitmap& secondBitmap)
    : GRasterGraphic(bitmap, bundle, bitmapArea, pageArea, secondBitmap) {}

GPreScaledRasterGraphic::GPreScaledRasterGraphic(const GBitmap& bitmap,
                                                 const GShortRect& bitmapArea,
                                                 const GShortRect& pageArea,
                                                 const GBitmap& secondBitmap,
                                                 GGraphicBundle* bundle, uint32_t key)
    : GRasterGraphic(bitmap, bitmapArea, pageArea, secondBitmap, bundle, key) {}

GPreScaledRasterGraphic::~GPreScaledRasterGraphic() = default;

BOOL GPreScaledRasterGraphic::IsPreScaled() const { return 1; }

void GPreScaledRasterGraphic::Save(MFieldWriter out) const {
    // Only the version word is added; the raster part carries every field.
    out.WriteBase<GRasterGraphic>(*this).Version(kVersion);
}

void GPreScaledRasterGraphic::Restore(MFieldReader in) {
    ULONG version = 0;
    // The subclass's version word is read only after the raster part was accepted.
    if (RestoreRaster(in))
        in.GetULong(version);
}
