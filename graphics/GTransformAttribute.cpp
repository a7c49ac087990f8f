/*
 * Implements the transform attribute. Save writes rotation, offset and scale after the
 * flagged-object part. Restore reads them into locals and keeps them only when all five arrive.
 * ComposeTransforms builds a new key-0 transform from an outer and an inner one.
 */
#include "graphics/GTransformAttribute.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/Truncate.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <cmath>

KV_REGISTER_CLASS(GTransformAttribute);

GTransformAttribute::GTransformAttribute(SHORT rotation, GShortPoint offset, GScale scale,
                                         uint32_t key)
    : MFlaggedObject(key), rotation_(rotation), offset_(offset), scale_(scale) {}

GTransformAttribute::~GTransformAttribute() = default;

void GTransformAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this)
        .Version(kVersion)
        .PutShort(rotation_)
        .PutShort(offset_.x)
        .PutShort(offset_.y)
        .PutFloat(scale_.x)
        .PutFloat(scale_.y);
}

void GTransformAttribute::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    // Whole or not at all: a transform cut short keeps the one held.
    SHORT rotation = 0;
    GShortPoint offset;
    GScale scale;
    if (in.GetShort(rotation) && in.GetShort(offset.x) && in.GetShort(offset.y) &&
        in.GetFloat(scale.x) && in.GetFloat(scale.y)) {
        rotation_ = rotation;
        offset_ = offset;
        scale_ = scale;
    }
}

bool GTransformAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTransformAttribute* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && same->rotation_ == rotation_ &&
           same->scale_ == scale_ && same->offset_ == offset_;
}

WORD GTransformAttribute::Apply(GAttributeVisitor* visitor) {
    GCommandVisitor* commands = AsCommandVisitor(visitor);
    return commands ? commands->VisitTransformAttribute(this) : 0;
}

GTransformAttribute ComposeTransforms(const GTransformAttribute& outer,
                                      const GTransformAttribute& inner) {
    const GShortPoint outerOffset = outer.GetOffset();
    const GShortPoint innerOffset = inner.GetOffset();
    const GScale outerScale = outer.GetScale();
    const GScale innerScale = inner.GetScale();
    // Example: outer offset (10, 20) and scale (2.0, 0.5), inner offset (7, -3): x is 10 + 14 =
    // 24, y is 20 + trunc(-1.5) = 20 - 1 = 19.
    const GShortPoint offset{
        AddWrapped(outerOffset.x, TruncateToShort(double(innerOffset.x) * outerScale.x)),
        AddWrapped(outerOffset.y, TruncateToShort(double(innerOffset.y) * outerScale.y))};
    // Scales multiply in float: inner (1.5, 4.0) inside outer (2.0, 0.5) gives (3.0, 2.0).
    const GScale scale{innerScale.x * outerScale.x, innerScale.y * outerScale.y};
    // A rotation sum of 30000 + 10000 wraps to -25536.
    return GTransformAttribute(AddWrapped(outer.GetRotation(), inner.GetRotation()), offset, scale,
                               0);
}

GScale GTransformAttribute::GetUsableScale() const {
    const auto usable = [](float factor) {
        // A scale of (0.0, 2.5) is drawn as (1.0, 2.5); an infinite or NaN factor also becomes 1.
        return factor == 0.0f || !std::isfinite(factor) ? 1.0f : factor;
    };
    return {usable(scale_.x), usable(scale_.y)};
}
