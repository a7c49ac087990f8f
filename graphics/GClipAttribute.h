// The clip family of a graphic bundle (key 177): the area drawing is limited to, the whole
// page, the inside or outside of a path, a list of rectangles or one rectangle. Every clip
// carries two words the output drivers send around the clip shape: the rule (0 even-odd,
// 1 non-zero winding), set before the shape is replayed, and the region (0 interior,
// 1 exterior), applied after it; 2 in either means not set, and nothing is sent. All clips
// are one family, so setting any clip into a bundle replaces the one there.
//
// Stored forms after the graphic attribute's part: version word 1, the rule and the region
// (32-bit each); then each clip's version word 1 and its own fields: nothing for the page;
// the path as one object graph (the nil object for none); the rectangle count (32-bit
// unsigned) and each rectangle's left, top, right and bottom (16-bit each); the single
// rectangle's four coordinates.
#pragma once

#include "graphics/GShortRectList.h"
#include "model/GGraphicAttribute.h"
#include "model/GShortGeometry.h"
#include "model/ModelKeys.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GPathGraphic;

class GClipAttribute : public GGraphicAttribute {
    M_ABSTRACT_CLASS(GGraphicAttribute, 756);
    M_STORED_FORM(GClipAttribute);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kNotSet = 2;

    ~GClipAttribute() override;
    // The same class, equal keys, rules and regions.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 756, for every clip.
    KvClassId ClassIdOf() const override { return kClassId; }

    // Writes the clip's bounding rectangle into bounds and answers 1; 0 when the clip has
    // none (bounds then stays as it was).
    virtual BOOL GetBounds(GShortRect& bounds) const = 0;
    // Non-zero when the clip is more than the rectangle of its bounds, so that cutting a
    // raster to those bounds does not stand for it: the exterior of a shape (region 1), a
    // path, or more than one rectangle. 0 for the interior of one rectangle, and for a clip
    // without bounds.
    virtual BOOL GetShapeFlag() const;

    LONG GetClipMode() const { return rule_; }
    LONG GetClipRegion() const { return region_; }
    void SetClipMode(LONG rule) { rule_ = rule; }
    void SetClipRegion(LONG region) { region_ = region; }

protected:
    // Rule 2, region 2, key 0.
    GClipAttribute() = default;
    GClipAttribute(LONG region, LONG rule, uint32_t key);
    GClipAttribute(const GClipAttribute& other) = default;
    GClipAttribute& operator=(const GClipAttribute& other) = default;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG rule_ = kNotSet;
    LONG region_ = kNotSet;
};

class GClipToPage : public GClipAttribute {
    M_CLASS(GClipToPage, GClipAttribute, 503, Data);
    M_STORED_FORM(GClipToPage);

public:
    static constexpr uint32_t kVersion = 1;

    // Region 0 (interior), rule 1 (non-zero winding), key 177.
    GClipToPage() : GClipToPage(keys::kClip) {}
    explicit GClipToPage(uint32_t key);
    GClipToPage(const GClipToPage& other) = default;

    ~GClipToPage() override;
    // The visitor's VisitClipToPage; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // No rectangle: 0.
    BOOL GetBounds(GShortRect& bounds) const override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GClipToPath : public GClipAttribute {
    M_CLASS(GClipToPath, GClipAttribute, 502, Data);
    M_STORED_FORM(GClipToPath);

public:
    static constexpr uint32_t kVersion = 1;

    // No path, rule 2, region 2, key 0.
    GClipToPath();
    // Takes the path (null: none).
    GClipToPath(GPathGraphic* path, LONG region, LONG rule, uint32_t key);
    // The clip base, and a duplicate of the other's path.
    GClipToPath(const GClipToPath& other);
    GClipToPath& operator=(const GClipToPath&) = delete;

    // Deletes the path.
    ~GClipToPath() override;
    // The clip base's comparison, and paths that match: both none, or the same contents.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitClipToPath; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // The path's bounds and 1; 0 without a path.
    BOOL GetBounds(GShortRect& bounds) const override;
    // 1 with a path: a path is no rectangle to the raster stages.
    BOOL GetShapeFlag() const override;

    // The path the drivers replay to build the clip shape, or null.
    GPathGraphic* GetPath() const { return path_.get(); }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the path by the one read (none for the nil object or an
    // object that is no path).
    void Restore(MFieldReader in);

    std::unique_ptr<GPathGraphic> path_;
};

class GClipToRectangle : public GClipAttribute {
    M_CLASS(GClipToRectangle, GClipAttribute, 501, Data);
    M_STORED_FORM(GClipToRectangle);

public:
    static constexpr uint32_t kVersion = 1;

    // No rectangles (room for one), rule 2, region 2, key 0.
    GClipToRectangle();
    // The one rectangle, in a list with room for one.
    GClipToRectangle(const GShortRect& rect, LONG region, LONG rule, uint32_t key);
    // A copy of the list's rectangles, with room for exactly their number.
    GClipToRectangle(const GShortRectList& rects, LONG region, LONG rule, uint32_t key);
    // The clip base (key, changed flag, rule, region) and a copy of the rectangles.
    GClipToRectangle(const GClipToRectangle& other) = default;

    ~GClipToRectangle() override;
    // The clip base's comparison, equal counts, and equal rectangles index by index.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitClipToRectangle; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // The smallest rectangle that holds them all (signed comparisons) and 1; 0 without any.
    BOOL GetBounds(GShortRect& bounds) const override;
    // 1 also for more than one rectangle.
    BOOL GetShapeFlag() const override;

    // Copies the rectangle at index into out (all four 0 when index is not below the
    // count) and answers out.
    GShortRect& GetRectangle(GShortRect& out, uint32_t index) const;
    uint32_t GetCount() const { return rects_.Count(); }
    const GShortRectList& GetRectangles() const { return rects_; }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the rectangles by those read; a list cut short leaves
    // the rectangles held.
    void Restore(MFieldReader in);

    GShortRectList rects_;
};

class GClipToSingleRectangle : public GClipAttribute {
    M_CLASS(GClipToSingleRectangle, GClipAttribute, 504, Data);
    M_STORED_FORM(GClipToSingleRectangle);

public:
    static constexpr uint32_t kVersion = 1;

    // All coordinates 0, rule 2, region 2, key 0.
    GClipToSingleRectangle() = default;
    GClipToSingleRectangle(const GShortRect& rect, LONG region, LONG rule, uint32_t key);
    GClipToSingleRectangle(const GClipToSingleRectangle& other) = default;

    ~GClipToSingleRectangle() override;
    // The clip base's comparison and equal rectangles.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitClipToSingleRectangle; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // The rectangle and 1.
    BOOL GetBounds(GShortRect& bounds) const override;

    const GShortRect& GetRectangle() const { return rect_; }
    void SetRectangle(const GShortRect& rect) { rect_ = rect; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    GShortRect rect_;
};
