/*
 * Registers the two joint classes with the factory and implements their stored form, comparison
 * and visitor dispatch. A plain joint keeps only a style, and the miter joint adds a limit. The
 * miter joint writes its part after the joint's part, so restoring reads the joint's version and
 * style before its own version and limit.
 */
#include "graphics/GJoint.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GJoint);
KV_REGISTER_CLASS(GMiterJoint);

// --- GJoint ---------------------------------------------------------------------------------

GJoint::GJoint(LONG style, uint32_t key)
    : GGraphicAttribute(key), style_(style == kMiter ? kNone : style) {}

GJoint::~GJoint() = default;

void GJoint::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutLong(style_);
}

void GJoint::Restore(MFieldReader in) {
    // When the version check fails, the style keeps the value it had.
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        in.GetLong(style_);
}

bool GJoint::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GJoint* same = SameClass(*this, other);
    return same && same->Key() == Key() && same->style_ == style_;
}

WORD GJoint::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitJoint(this) : 0;
}

// --- GMiterJoint ----------------------------------------------------------------------------

GMiterJoint::GMiterJoint(float limit, uint32_t key) : GJoint(kNone, key), limit_(limit) {
    // The base constructor turns 0 into 3, so the miter style is set afterwards through SetJoint,
    // which stores 0 as given: GJoint(kNone) gives 3, then SetJoint(0) gives 0.
    SetJoint(kMiter);
}

GMiterJoint::~GMiterJoint() = default;

void GMiterJoint::Save(MFieldWriter out) const {
    out.WriteBase<GJoint>(*this).Version(kVersion).PutFloat(limit_);
}

void GMiterJoint::Restore(MFieldReader in) {
    if (in.ReadBase<GJoint>(*this).Version(kVersion))
        in.GetFloat(limit_);
}

bool GMiterJoint::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GMiterJoint* same = SameClass(*this, other);
    // Adds the limit test to the joint's key and style test.
    return same && GJoint::IsSameContents(other) && same->limit_ == limit_;
}

WORD GMiterJoint::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitMiterJoint(this) : 0;
}
