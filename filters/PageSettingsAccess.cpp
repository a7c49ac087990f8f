/*
 * Holds the helpers that the page-settings filters use to change command bodies. WritableBody
 * copies a shared body before any change, and value and transform attributes are replaced in place
 * of the old ones.
 */
#include "filters/PageSettingsAccess.h"

#include "graphics/GCommand.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "persist/MPersistentObject.h"

#include <cmath>
#include <memory>

MPersistentObject* WritableBody(GCommand& command) {
    MPersistentObject* body = command.GetBody();
    // A reference word above 0 counts as shared. The clone becomes the command's body, and the
    // pointer is fetched again from the command.
    if (body && body->ReferenceWord() > 0) {
        // Others hold this body: the command goes on with a copy of its own.
        command.SetBody(body->CloneTree());
        body = command.GetBody();
    }
    return body;
}

void PutValueSetting(MPersistentObject& body, uint32_t key, SHORT value) {
    const GValueAttribute replacement(value, key);
    if (GValueAttribute* found = FindValue(&body, key))
        body.ReplaceChild(found, &replacement);
    else
        body.AddChild(std::make_unique<GValueAttribute>(value, key));
}

GTransformAttribute* FindTransform(MPersistentObject* body) {
    return body
               ? MClassCast<GTransformAttribute>(body->FindByClassId(GTransformAttribute::kClassId))
               : nullptr;
}

bool ReplaceChildTransform(MPersistentObject& body, GTransformAttribute* found,
                           const GTransformAttribute& replacement) {
    GTransformAttribute keyed(replacement);
    // The replacement takes the key of the transform it stands for, so lookups by key still find
    // it.
    keyed.SetKey(found->Key());
    return body.ReplaceChild(found, &keyed);
}

bool ComposeUnder(MPersistentObject& body, const GTransformAttribute& outer) {
    return ReplaceTransform(
        body, [&outer](const GTransformAttribute& own) { return ComposeTransforms(outer, own); });
}

// NaN and the infinities fail isfinite, and 0 and negative factors fail the comparison.
bool IsUsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

bool IsIdentity(const GTransformAttribute& transform) {
    return transform.GetRotation() == 0 && transform.GetOffset() == GShortPoint{} &&
           transform.GetScale() == GScale{};
}
