/*
 * Brushes and no-brushes: how each is stored, restored, compared and handed to a command visitor.
 * A brush keeps its paint in a counted pointer, so SetPaint and Restore change which shared paint
 * is held rather than copying one, and GetPaint casts back what the pointer holds. A no-brush is a
 * brush made with no paint that writes only its own version word after the brush part.
 */
#include "graphics/GBrush.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GPaint.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GBrush);
KV_REGISTER_CLASS(GNoBrush);

// --- GBrush ---------------------------------------------------------------------------------

GBrush::GBrush() = default;

GBrush::GBrush(GPaint* paint, uint32_t key) : GGraphicAttribute(key), paint_(paint) {}

GBrush::~GBrush() = default;

void GBrush::Save(MFieldWriter out) const {
    // The paint is written last, as one object graph, so Restore reads it only after the base part
    // and a matching version.
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutObject(paint_.Get());
}

void GBrush::Restore(MFieldReader in) {
    // Any other stored version leaves the paint held as it was.
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        in.GetSharedAs<GPaint>(paint_);
}

bool GBrush::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GBrush* same = SameClass(*this, other);
    return same && same->Key() == Key() && SamePaints(GetPaint(), same->GetPaint());
}

WORD GBrush::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitBrush(this) : 0;
}

void GBrush::SetPaint(GPaint* paint) { paint_.Assign(paint); }

GPaint* GBrush::GetPaint() const { return static_cast<GPaint*>(paint_.Get()); }

// --- GNoBrush -------------------------------------------------------------------------------

GNoBrush::GNoBrush(uint32_t key) : GBrush(nullptr, key) {}

GNoBrush::~GNoBrush() = default;

void GNoBrush::Save(MFieldWriter out) const { out.WriteBase<GBrush>(*this).Version(kVersion); }

void GNoBrush::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version word is read but not checked; nothing follows it, so whatever value it has, the
    // no-brush keeps only what its brush part restored.
    in.ReadBase<GBrush>(*this).GetULong(version);
}

bool GNoBrush::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GNoBrush* same = SameClass(*this, other);
    return same && same->Key() == Key();
}

WORD GNoBrush::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitNoBrush(this) : 0;
}
