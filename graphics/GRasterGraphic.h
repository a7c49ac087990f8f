// An image placed on the page: a bitmap, the area of it that is drawn (in the bitmap's
// coordinates) and the area of the page it fills, plus a second bitmap that travels with the
// graphic unused by it. The pre-scaled kind is the same graphic for an image whose pixels
// were already scaled to the page area; the output drivers tell the two apart by IsPreScaled.
//
// Stored form after the graphic's part: version word 1, the bitmap as one object graph, the
// bitmap area and then the page area (left, top, right, bottom, 16-bit each), the second
// bitmap as one object graph. The pre-scaled kind adds its own version word 1.
#pragma once

#include "graphics/GBitmap.h"
#include "graphics/GGraphic.h"
#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GClipAttribute;
class GGraphicBundle;

class GRasterGraphic : public GGraphic {
    M_CLASS(GRasterGraphic, GGraphic, 604, Trusted);
    M_STORED_FORM(GRasterGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // Empty bitmaps, both areas 0, no bundle, key 0.
    GRasterGraphic();
    // The bitmaps are shared with the caller's; the bundle (null: none) is taken.
    GRasterGraphic(const GBitmap& bitmap, GGraphicBundle* bundle, const GShortRect& bitmapArea,
                   const GShortRect& pageArea, const GBitmap& secondBitmap);
    GRasterGraphic(const GBitmap& bitmap, const GShortRect& bitmapArea, const GShortRect& pageArea,
                   const GBitmap& secondBitmap, GGraphicBundle* bundle, uint32_t key);
    // Shares the body and both bitmaps' stores.
    GRasterGraphic(const GRasterGraphic& other) = default;
    GRasterGraphic& operator=(const GRasterGraphic&) = delete;

    ~GRasterGraphic() override;
    // The same object; else the same class, the command's test, bitmaps of the same contents,
    // equal areas and second bitmaps of the same contents.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitRasterGraphic, for the pre-scaled kind too.
    WORD Apply(GCommandVisitor* visitor) override;
    // 0; 1 for the pre-scaled kind.
    virtual BOOL IsPreScaled() const;
    // The stores of both bitmaps own their pixel data from here on: the second bitmap is
    // stored and compared with the graphic, so it may no more outlive borrowed pixels than the
    // first.
    void OwnBorrowedData() override;

    void GetBitmapArea(GShortRect& area) const { area = bitmapArea_; }
    GShortRect& GetPageArea(GShortRect& area) const { return area = pageArea_; }
    // out shares the bitmap's store; answers out.
    GBitmap& GetBitmap(GBitmap& out) const { return out = bitmap_; }
    GBitmap& GetSecondBitmap(GBitmap& out) const { return out = secondBitmap_; }

    // Both areas cut to the clip, in proportion: the page area becomes the part of it inside
    // the clip's bounds, the bitmap area the part of the bitmap that lands there, rounded
    // outwards to whole pixels. Answers 1 when the page area cut maps back exactly onto the
    // rounded bitmap area, 0 when the rounding made it larger. Without a clip, with a clip
    // over the whole page area or one whose region is not 0 (the exterior), the areas come
    // back as they are, and 1; two zero areas and 1 when either area is empty or the clip
    // misses the page area.
    BOOL MapRectangles(const GClipAttribute* clip, GShortRect& bitmapArea,
                       GShortRect& pageArea) const;

protected:
    // Restores this part; true when its version word (and the graphic's) was 1.
    bool RestoreRaster(MFieldReader& in);

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 reads the bitmaps into the members and replaces both areas; areas
    // cut short are left as they were.
    void Restore(MFieldReader in);

    GBitmap bitmap_;
    GShortRect bitmapArea_;
    GShortRect pageArea_;
    GBitmap secondBitmap_;
};

class GPreScaledRasterGraphic : public GRasterGraphic {
    M_CLASS(GPreScaledRasterGraphic, GRasterGraphic, 609, Trusted);
    M_STORED_FORM(GPreScaledRasterGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    GPreScaledRasterGraphic() = default;
    GPreScaledRasterGraphic(const GBitmap& bitmap, GGraphicBundle* bundle,
                            const GShortRect& bitmapArea, const GShortRect& pageArea,
                            const GBitmap& secondBitmap);
    GPreScaledRasterGraphic(const GBitmap& bitmap, const GShortRect& bitmapArea,
                            const GShortRect& pageArea, const GBitmap& secondBitmap,
                            GGraphicBundle* bundle, uint32_t key);
    GPreScaledRasterGraphic(const GPreScaledRasterGraphic& other) = default;

    ~GPreScaledRasterGraphic() override;
    BOOL IsPreScaled() const override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
