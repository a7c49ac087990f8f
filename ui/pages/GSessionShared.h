// A per-session object that feature items of several pages share, kept in the session's
// registry and named in two interlock values, as older sessions kept an address there: the
// low value holds the registry id, the high one 0 (both 0: none yet). The first item makes
// the object, each item counts itself, the last one frees it and clears the two values.
#pragma once

#include "model/GValueAttribute.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"

#include <memory>

namespace SessionShared {

// Writes an interlock value without a change record: naming the shared object is no edit
// of the user's, and reverting it would orphan the object.
inline void SetQuietly(GUISession& session, uint32_t key, SHORT value) {
    session.RemoveInterlockValue(key);
    session.AddInterlockValue(std::make_unique<GValueAttribute>(value, key));
}

// The object the two values name (made when there is none), one user more; id is its
// registry id.
template <class T>
T* Acquire(GUISession& session, uint32_t lowKey, uint32_t highKey, WORD& id) {
    GSettingsAccessor interlock = session.MakeInterlockAccessor();
    SHORT low = 0, high = 0;
    interlock.GetValue(lowKey, low);
    interlock.GetValue(highKey, high);
    id = WORD(low);
    T* found = (low || high) ? dynamic_cast<T*>(session.SharedObject(id)) : nullptr;
    if (found && high == 0 && session.RetainSharedObject(id)) {
        ++found->users;
        return found;
    }
    auto made = std::make_unique<T>();
    T* object = made.get();
    id = session.AddSharedObject(std::move(made));
    SetQuietly(session, lowKey, SHORT(id));
    SetQuietly(session, highKey, 0);
    object->users = 1;
    return object;
}

// One user less; the last one frees the object and clears the two values.
template <class T>
void Release(GUISession& session, uint32_t lowKey, uint32_t highKey, WORD id, T* object) {
    if (!object)
        return;
    if (--object->users <= 0) {
        SetQuietly(session, lowKey, 0);
        SetQuietly(session, highKey, 0);
    }
    session.ReleaseSharedObject(id);
}

} // namespace SessionShared
