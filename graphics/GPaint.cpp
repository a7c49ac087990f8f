/*
 * Gives paints their stored form and implements the color paint. A color paint owns one optional
 * color and hands itself to a paint target as the pen paint or the brush paint. SamePaints
 * compares two paints that may be null through IsSameContents.
 */
#include "graphics/GPaint.h"

#include "graphics/GColor.h"
#include "graphics/GPaintTarget.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GColorPaint);

// --- GPaint ---------------------------------------------------------------------------------

GPaint::~GPaint() = default;

void GPaint::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void GPaint::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<MPersistentObject>(*this).GetULong(version);
}

// --- GColorPaint ----------------------------------------------------------------------------

GColorPaint::GColorPaint() = default;

GColorPaint::GColorPaint(GColor* color) : color_(color) {}

// The copy duplicates the color, so each paint owns its own color.
GColorPaint::GColorPaint(const GColorPaint& other)
    : GPaint(other),
      color_(other.color_ ? static_cast<GColor*>(other.color_->duplicate()) : nullptr) {}

GColorPaint::~GColorPaint() = default;

void GColorPaint::Save(MFieldWriter out) const {
    out.WriteBase<GPaint>(*this).Version(kVersion).PutObject(color_.get());
}

void GColorPaint::Restore(MFieldReader in) {
    if (!in.ReadBase<GPaint>(*this).Version(kVersion))
        return;
    GColor* color = nullptr;
    // If the read leaves the pointer null, the reset below deletes any earlier color.
    in.GetOwnedAs<GColor>(color);
    color_.reset(color);
}

bool GColorPaint::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GColorPaint* same = SameClass(*this, other);
    if (!same || same->Key() != Key())
        return false;
    // A missing color on either side counts as a match, so a paint without a color equals any
    // color paint of the same class and key.
    if (!color_ || !same->color_)
        return true;
    return color_->IsSameContents(same->color_.get());
}

WORD GColorPaint::ApplyToPen(GPaintTarget* driver) {
    return driver ? driver->SetPenPaint(this) : 0;
}

WORD GColorPaint::ApplyToBrush(GPaintTarget* driver) {
    return driver ? driver->SetBrushPaint(this) : 0;
}

void GColorPaint::SetColor(GColor* color) {
    // Resetting to the pointer already held would delete it, so the same pointer is ignored.
    if (color != color_.get())
        color_.reset(color);
}

bool SamePaints(const GPaint* a, const GPaint* b) {
    // Two nulls match; a single null does not.
    if (!a || !b)
        return !a && !b;
    return a->IsSameContents(b);
}
