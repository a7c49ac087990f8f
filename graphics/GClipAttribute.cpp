/*
 * Implements the clip family: the shared base keeps the rule and region and compares them, and
 * four kinds add nothing (the page), an owned path, a list of rectangles, or one rectangle. Each
 * kind's Save writes its base part first and then its own version word and fields, and Restore
 * reads them back in that order. Comparison first requires the exact class, then the base's key,
 * rule and region, then the kind's own data. Apply sends each kind to its own visit method of a
 * command visitor, and GetBounds with GetShapeFlag tells the raster stages whether the clip can be
 * treated as a plain rectangle.
 */
#include "graphics/GClipAttribute.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GPathGraphic.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <vector>

// Registers each concrete clip with the class factory; the abstract base is not registered.
KV_REGISTER_CLASS(GClipToPage);
KV_REGISTER_CLASS(GClipToPath);
KV_REGISTER_CLASS(GClipToRectangle);
KV_REGISTER_CLASS(GClipToSingleRectangle);

namespace {

// Writes left, top, right, bottom, the same order GetRect reads them back in.
void PutRect(MFieldWriter& out, const GShortRect& rect) {
    out.PutShort(rect.left).PutShort(rect.top).PutShort(rect.right).PutShort(rect.bottom);
}

// Reads into a temporary so that a rectangle cut short leaves rect untouched, and answers false at
// the first failed read.
bool GetRect(MFieldReader& in, GShortRect& rect) {
    GShortRect read;
    if (!(in.GetShort(read.left) && in.GetShort(read.top) && in.GetShort(read.right) &&
          in.GetShort(read.bottom)))
        return false;
    rect = read;
    return true;
}

} // namespace

// --- GClipAttribute -------------------------------------------------------------------------

GClipAttribute::GClipAttribute(LONG region, LONG rule, uint32_t key)
    : GGraphicAttribute(key), rule_(rule), region_(region) {}

GClipAttribute::~GClipAttribute() = default;

void GClipAttribute::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutLong(rule_).PutLong(region_);
}

// When the base part or the version check fails, nothing more is read and rule and region stay as
// they were.
void GClipAttribute::Restore(MFieldReader in) {
    if (!in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        return;
    // Both words are read into locals first, so a stream that ends after the rule changes neither
    // field.
    LONG rule = 0;
    LONG region = 0;
    if (in.GetLong(rule) && in.GetLong(region)) {
        rule_ = rule;
        region_ = region;
    }
}

// SameClass answers null unless other has exactly this class, so a clip of another kind never
// matches.
bool GClipAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GClipAttribute* same = SameClass(*this, other);
    return same && same->Key() == Key() && same->rule_ == rule_ && same->region_ == region_;
}

// The && is tested before ?:, and GetBounds is virtual, so each kind's bounds decide. For example,
// region 1 on a rectangle clip answers 1, region 0 answers 0, and region 1 on the page clip
// answers 0 because the page has no bounds.
BOOL GClipAttribute::GetShapeFlag() const {
    GShortRect bounds;
    return region_ == 1 && GetBounds(bounds) ? 1 : 0;
}

// --- GClipToPage ----------------------------------------------------------------------------

GClipToPage::GClipToPage(uint32_t key) : GClipAttribute(0, 1, key) {}

GClipToPage::~GClipToPage() = default;

// The page clip has no fields of its own, so only its version word follows the base part.
void GClipToPage::Save(MFieldWriter out) const {
    out.WriteBase<GClipAttribute>(*this).Version(kVersion);
}

void GClipToPage::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<GClipAttribute>(*this).GetULong(version);
}

// A visitor that is not a command visitor gets 0 and visits nothing.
WORD GClipToPage::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitClipToPage(this) : 0;
}

BOOL GClipToPage::GetBounds(GShortRect&) const { return 0; }

// --- GClipToPath ----------------------------------------------------------------------------

GClipToPath::GClipToPath() = default;

// The clip takes ownership of path, and the unique_ptr deletes it together with the clip.
GClipToPath::GClipToPath(GPathGraphic* path, LONG region, LONG rule, uint32_t key)
    : GClipAttribute(region, rule, key), path_(path) {}

// The copy holds its own duplicate rather than the other's path, since each clip's unique_ptr
// deletes the path it holds.
GClipToPath::GClipToPath(const GClipToPath& other)
    : GClipAttribute(other), path_(other.path_ ? other.path_->duplicate() : nullptr) {}

GClipToPath::~GClipToPath() = default;

void GClipToPath::Save(MFieldWriter out) const {
    out.WriteBase<GClipAttribute>(*this).Version(kVersion).PutObject(path_.get());
}

// The path starts null, so when no path is read the reset below leaves the clip without one; reset
// also deletes the old path.
void GClipToPath::Restore(MFieldReader in) {
    if (!in.ReadBase<GClipAttribute>(*this).Version(kVersion))
        return;
    GPathGraphic* path = nullptr;
    in.GetOwnedAs<GPathGraphic>(path);
    path_.reset(path);
}

bool GClipToPath::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GClipToPath* same = SameClass(*this, other);
    // The base comparison adds key, rule and region to the class check above.
    if (!same || !GClipAttribute::IsSameContents(other))
        return false;
    // When either clip has no path, they match only if neither has one.
    if (!path_ || !same->path_)
        return !path_ && !same->path_;
    return path_->IsSameContents(same->path_.get());
}

WORD GClipToPath::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitClipToPath(this) : 0;
}

BOOL GClipToPath::GetBounds(GShortRect& bounds) const {
    if (!path_)
        return 0;
    // A path always has bounds, so any clip with a path answers 1.
    path_->GetBounds(bounds);
    return 1;
}

BOOL GClipToPath::GetShapeFlag() const { return path_ ? 1 : 0; }

// --- GClipToRectangle -----------------------------------------------------------------------

GClipToRectangle::GClipToRectangle() : rects_(1) {}

// The list is created with room for one, then takes this rectangle.
GClipToRectangle::GClipToRectangle(const GShortRect& rect, LONG region, LONG rule, uint32_t key)
    : GClipAttribute(region, rule, key), rects_(1) {
    rects_.Append(rect);
}

GClipToRectangle::GClipToRectangle(const GShortRectList& rects, LONG region, LONG rule,
                                   uint32_t key)
    : GClipAttribute(region, rule, key), rects_(rects) {}

GClipToRectangle::~GClipToRectangle() = default;

// The count goes first so Restore knows how many rectangles follow; two rectangles write the count
// 2 and then eight 16-bit coordinates.
void GClipToRectangle::Save(MFieldWriter out) const {
    out.WriteBase<GClipAttribute>(*this).Version(kVersion).PutULong(rects_.Count());
    for (const GShortRect& rect : rects_.Rects())
        PutRect(out, rect);
}

void GClipToRectangle::Restore(MFieldReader in) {
    if (!in.ReadBase<GClipAttribute>(*this).Version(kVersion))
        return;
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    // The list grows as the rectangles are read: a damaged count sizes nothing ahead of the
    // data. The rectangles read replace those held.
    std::vector<GShortRect> rects;
    for (ULONG i = 0; i < count; ++i) {
        GShortRect rect;
        // Returning here, before the Assign at the end, is what keeps the held list when the data
        // is cut short.
        if (!GetRect(in, rect))
            return;
        rects.push_back(rect);
    }
    rects_.Assign(rects);
}

bool GClipToRectangle::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GClipToRectangle* same = SameClass(*this, other);
    if (!same || !GClipAttribute::IsSameContents(other))
        return false;
    // std::equal with both ranges answers false when the counts differ, so no separate count check
    // is needed.
    const std::span<const GShortRect> mine = rects_.Rects();
    const std::span<const GShortRect> theirs = same->rects_.Rects();
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

WORD GClipToRectangle::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitClipToRectangle(this) : 0;
}

// Example: {0,0,10,10} and {5,-3,20,8} give {0,-3,20,10}. With no rectangles, bounds is left as it
// was.
BOOL GClipToRectangle::GetBounds(GShortRect& bounds) const {
    const std::span<const GShortRect> rects = rects_.Rects();
    if (rects.empty())
        return 0;
    GShortRect all = rects.front();
    for (const GShortRect& rect : rects.subspan(1)) {
        all.left = std::min(all.left, rect.left);
        all.top = std::min(all.top, rect.top);
        all.right = std::max(all.right, rect.right);
        all.bottom = std::max(all.bottom, rect.bottom);
    }
    bounds = all;
    return 1;
}

// One rectangle falls back to the base test on the region: one rectangle with region 0 gives 0,
// and two rectangles give 1 whatever the region.
BOOL GClipToRectangle::GetShapeFlag() const {
    return rects_.Count() > 1 ? 1 : GClipAttribute::GetShapeFlag();
}

GShortRect& GClipToRectangle::GetRectangle(GShortRect& out, uint32_t index) const {
    out = index < rects_.Count() ? rects_.Rects()[index] : GShortRect{};
    return out;
}

// --- GClipToSingleRectangle -----------------------------------------------------------------

GClipToSingleRectangle::GClipToSingleRectangle(const GShortRect& rect, LONG region, LONG rule,
                                               uint32_t key)
    : GClipAttribute(region, rule, key), rect_(rect) {}

GClipToSingleRectangle::~GClipToSingleRectangle() = default;

// The four coordinates follow the version word directly, with no count before them.
void GClipToSingleRectangle::Save(MFieldWriter out) const {
    out.WriteBase<GClipAttribute>(*this).Version(kVersion);
    PutRect(out, rect_);
}

// When the version matches but the coordinates are cut short, GetRect leaves rect_ unchanged.
void GClipToSingleRectangle::Restore(MFieldReader in) {
    if (in.ReadBase<GClipAttribute>(*this).Version(kVersion))
        GetRect(in, rect_);
}

bool GClipToSingleRectangle::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GClipToSingleRectangle* same = SameClass(*this, other);
    return same && GClipAttribute::IsSameContents(other) && same->rect_ == rect_;
}

WORD GClipToSingleRectangle::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitClipToSingleRectangle(this) : 0;
}

// Always 1, so the inherited GetShapeFlag depends on the region alone.
BOOL GClipToSingleRectangle::GetBounds(GShortRect& bounds) const {
    bounds = rect_;
    return 1;
}
