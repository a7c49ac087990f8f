// The first test of every attribute comparison: the other object counts only when it is of
// exactly the same class.
#pragma once

#include "persist/MPersistentObject.h"

// other as a T when its classId is self's, else null.
template <class T>
const T* SameClass(const T& self, const MPersistentObject* other) {
    if (!other || other->classId() != self.classId())
        return nullptr;
    return dynamic_cast<const T*>(other);
}
