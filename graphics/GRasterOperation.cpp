/*
 * Implements the raster-operation attribute: its code and kind are written after the graphic
 * attribute's part, read back, compared by value and handed to a command visitor.
 */
#include "graphics/GRasterOperation.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GRasterOperation);

GRasterOperation::GRasterOperation(WORD code, LONG kind, uint32_t key)
    : GGraphicAttribute(key), code_(code), kind_(kind) {}

GRasterOperation::~GRasterOperation() = default;

void GRasterOperation::Save(MFieldWriter out) const {
    // Restore gets the fields in this same order, so the two must change together.
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutUShort(code_).PutLong(kind_);
}

void GRasterOperation::Restore(MFieldReader in) {
    if (!in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        return;
    // Whole or not at all.
    WORD code = 0;
    LONG kind = 0;
    // Locals take the values, so a stream that ends after the code leaves both code_ and kind_
    // unchanged.
    if (in.GetUShort(code) && in.GetLong(kind)) {
        code_ = code;
        kind_ = kind;
    }
}

bool GRasterOperation::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GRasterOperation* same = SameClass(*this, other);
    return same && same->code_ == code_ && same->kind_ == kind_;
}

WORD GRasterOperation::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitRasterOperation(this) : 0;
}
