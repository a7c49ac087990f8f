// What the page-settings filters read and change in the attribute bodies of the commands
// that pass them: value settings put by key, and the transform a body carries (settings are
// read through model/SettingValues.h).
//
// A body the filters change may be shared with commands someone else still holds (a page a
// spooling filter keeps, a replayed document): such a body is copied before it changes, and
// the attributes in it are replaced rather than changed, so that no holder upstream sees the
// change twice.
#pragma once

#include "graphics/GTransformAttribute.h"
#include "model/SettingValues.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GCommand;
class MPersistentObject;

// The command's body, ready to be changed: a deep copy of it becomes the body first when
// others hold the body too. Null when the command has none.
MPersistentObject* WritableBody(GCommand& command);
// Puts a value attribute of key with value where the one of that key stands in body (at any
// depth), or appends one; the one replaced is released, never changed.
void PutValueSetting(MPersistentObject& body, uint32_t key, SHORT value);

// The transform body carries (class id 103, at any depth), or null.
GTransformAttribute* FindTransform(MPersistentObject* body);
// Replaces the transform of body (when it has one) by the composition that compose makes of
// it, keeping its key and place. Answers whether there was one.
template <class Compose>
bool ReplaceTransform(MPersistentObject& body, Compose compose);
// The composition of the body's transform drawn inside outer (outer first); nothing without
// one.
bool ComposeUnder(MPersistentObject& body, const GTransformAttribute& outer);

// Whether the transform scales by finite factors above 0 (a page can be drawn with it).
bool IsUsableScale(float scale);
// Whether the transform is the identity (rotation 0, offset (0, 0), scale (1, 1)).
bool IsIdentity(const GTransformAttribute& transform);

// Floor halving of a difference, as the filters centre a page ("halved rounding down").
inline int32_t HalfDown(int32_t value) { return value >> 1; }

// --- Template implementation ---------------------------------------------------------------

bool ReplaceChildTransform(MPersistentObject& body, GTransformAttribute* found,
                           const GTransformAttribute& replacement);

template <class Compose>
bool ReplaceTransform(MPersistentObject& body, Compose compose) {
    GTransformAttribute* found = FindTransform(&body);
    if (!found)
        return false;
    GTransformAttribute replacement = compose(*found);
    return ReplaceChildTransform(body, found, replacement);
}
