/*
 * A cap attribute holding one style number. It is stored after the graphic attribute's part as
 * version 1 and the style, counts as equal to a cap with the same key and style, and is handed to
 * a command visitor's VisitCap.
 */
#include "graphics/GCap.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GCap);

GCap::GCap(LONG style, uint32_t key) : GGraphicAttribute(key), style_(style) {}

GCap::~GCap() = default;

void GCap::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutLong(style_);
}

void GCap::Restore(MFieldReader in) {
    // Any stored version other than 1 leaves the style as it was.
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        in.GetLong(style_);
}

bool GCap::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GCap* same = SameClass(*this, other);
    return same && same->Key() == Key() && same->style_ == style_;
}

WORD GCap::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitCap(this) : 0;
}
