/*
 * Implements three pens: GPen holds a width and a shared paint, GNoPen adds only its own version
 * word, and GDashedPen adds owned dash lengths. Each class writes its base's part and then its own
 * version and fields, and restores them in the same order. GDashedPen reads all of its fields
 * before setting any. Apply reaches the command visitor only when the attribute visitor converts
 * to one.
 */
#include "graphics/GPen.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GPaint.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <vector>

KV_REGISTER_CLASS(GPen);
KV_REGISTER_CLASS(GNoPen);
KV_REGISTER_CLASS(GDashedPen);

// --- GPen -----------------------------------------------------------------------------------

GPen::GPen(WORD width, GPaint* paint, uint32_t key)
    : GGraphicAttribute(key), width_(width), paint_(paint) {}

GPen::~GPen() = default;

void GPen::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutUShort(width_).PutObject(
        paint_.Get());
}

void GPen::Restore(MFieldReader in) {
    // The width is read before the paint and stays set even if reading the paint then fails.
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion) && in.GetUShort(width_))
        in.GetSharedAs<GPaint>(paint_);
}

bool GPen::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPen* same = SameClass(*this, other);
    // Keys are compared here directly, without the attribute base's comparison. SameClass keeps a
    // plain pen from ever matching a dashed pen.
    return same && same->Key() == Key() && same->width_ == width_ &&
           SamePaints(GetPaint(), same->GetPaint());
}

WORD GPen::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitPen(this) : 0;
}

void GPen::SetPaint(GPaint* paint) { paint_.Assign(paint); }

GPaint* GPen::GetPaint() const { return static_cast<GPaint*>(paint_.Get()); }

// --- GNoPen ---------------------------------------------------------------------------------

GNoPen::~GNoPen() = default;

void GNoPen::Save(MFieldWriter out) const { out.WriteBase<GPen>(*this).Version(kVersion); }

void GNoPen::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version word is read but not checked, and nothing follows it in the stored form.
    in.ReadBase<GPen>(*this).GetULong(version);
}

bool GNoPen::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // Apart from the identity case above, a no-pen that holds a paint never compares equal.
    return GPen::IsSameContents(other) && !GetPaint();
}

WORD GNoPen::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitNoPen(this) : 0;
}

// --- GDashedPen -----------------------------------------------------------------------------

GDashedPen::GDashedPen(std::unique_ptr<WORD[]> dashes, ULONG dashCount, WORD width, GPaint* paint,
                       SHORT dashOffset, uint32_t key)
    : GPen(width, paint, key), dashes_(std::move(dashes)), dashCount_(dashes_ ? dashCount : 0),
      dashOffset_(dashOffset) {}

GDashedPen::GDashedPen(const GDashedPen& other)
    : GPen(other), dashCount_(other.dashCount_), dashOffset_(other.dashOffset_) {
    // When the other has no array, this pen has none either, and the count is copied as it stands.
    if (other.dashes_) {
        dashes_ = std::make_unique<WORD[]>(dashCount_);
        std::copy_n(other.dashes_.get(), dashCount_, dashes_.get());
    }
}

GDashedPen::~GDashedPen() = default;

void GDashedPen::Save(MFieldWriter out) const {
    out.WriteBase<GPen>(*this).Version(kVersion).PutShort(dashOffset_).PutULong(dashCount_);
    for (ULONG i = 0; i < dashCount_; ++i)
        out.PutUShort(dashes_[i]);
}

void GDashedPen::Restore(MFieldReader in) {
    if (!in.ReadBase<GPen>(*this).Version(kVersion))
        return;
    SHORT offset = 0;
    ULONG count = 0;
    if (!in.GetShort(offset) || !in.GetULong(count))
        return;
    // The lengths grow as they are read: a damaged count sizes nothing ahead of the data.
    std::vector<WORD> lengths;
    for (ULONG i = 0; i < count; ++i) {
        WORD length = 0;
        // A short read returns before any field changes, so the pen keeps its old dashes, offset
        // and count.
        if (!in.GetUShort(length))
            return;
        lengths.push_back(length);
    }
    dashOffset_ = offset;
    dashCount_ = count;
    dashes_.reset();
    // Count 0 leaves dashes_ null, which GetDashArray answers as no dashes.
    if (count != 0) {
        dashes_ = std::make_unique<WORD[]>(count);
        std::copy(lengths.begin(), lengths.end(), dashes_.get());
    }
}

bool GDashedPen::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDashedPen* same = SameClass(*this, other);
    // The counts are compared first, so std::equal reads the same number of lengths from both
    // arrays; with count 0 it reads neither.
    return same && GPen::IsSameContents(other) && same->dashCount_ == dashCount_ &&
           same->dashOffset_ == dashOffset_ &&
           std::equal(dashes_.get(), dashes_.get() + dashCount_, same->dashes_.get());
}

WORD GDashedPen::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitDashedPen(this) : 0;
}
