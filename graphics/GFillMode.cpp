/*
 * Implements the fill-mode attribute: it stores and restores one 32-bit rule after the attribute
 * base, compares only that rule, and passes itself to a command visitor's VisitFillMode.
 */
#include "graphics/GFillMode.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GFillMode);

GFillMode::GFillMode(LONG rule, uint32_t key) : GGraphicAttribute(key), rule_(rule) {}

GFillMode::~GFillMode() = default;

void GFillMode::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutLong(rule_);
}

void GFillMode::Restore(MFieldReader in) {
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        in.GetLong(rule_);
}

bool GFillMode::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GFillMode* same = SameClass(*this, other);
    // Only the rule is compared; the base attribute's fields, the key included, play no part.
    return same && same->rule_ == rule_;
}

WORD GFillMode::Apply(GAttributeVisitor* visitor) {
    // A visitor that is no command visitor yields null here, and the answer is then 0.
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitFillMode(this) : 0;
}
