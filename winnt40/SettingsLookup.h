// Looking settings up by key in a settings tree or a configuration, as the settings record
// reads them: depth first, first match, then checked by class.
#pragma once

#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentObject.h"

#include <cstdint>
#include <memory>
#include <vector>

// The object with the key (depth first) when it is a T, else null; null in gives null.
template <class T>
T* FindSetting(MPersistentObject* in, uint32_t key) {
    return in ? MClassCast<T>(in->FindByKey(key)) : nullptr;
}

inline GValueAttribute* FindValue(MPersistentObject* in, uint32_t key) {
    return FindSetting<GValueAttribute>(in, key);
}

// The 16-bit value of the value attribute with the key, or fallback when there is none.
inline SHORT ValueOr(MPersistentObject* in, uint32_t key, SHORT fallback) {
    const GValueAttribute* value = FindValue(in, key);
    return value ? value->GetValue() : fallback;
}

// Sets the value attribute with the key, when there is one: whether there was.
inline bool SetValueOf(MPersistentObject* in, uint32_t key, SHORT value) {
    GValueAttribute* found = FindValue(in, key);
    if (found)
        found->SetValue(value);
    return found != nullptr;
}

// The children of a composite in order; none for null or a leaf.
inline std::vector<MPersistentObject*> ChildrenOf(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    std::unique_ptr<MChildIterator> it(composite ? composite->NewChildIterator() : nullptr);
    while (it && it->Advance())
        children.push_back(it->Current());
    return children;
}
