// Reading a setting by key in a settings tree, a state or a configuration: depth first, the
// first object of the key, taken only when it is of the class asked for. Every reader of a
// value by key goes through here, so that a missing setting, a null tree and a setting of
// another class are answered alike everywhere.
#pragma once

#include "model/GRangeAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <optional>

// The object of the key (depth first) when it is a T, else null; null in gives null.
template <class T>
T* FindSetting(MPersistentObject* in, uint32_t key) {
    return in ? MClassCast<T>(in->FindByKey(key)) : nullptr;
}

inline GValueAttribute* FindValue(MPersistentObject* in, uint32_t key) {
    return FindSetting<GValueAttribute>(in, key);
}

// The 16-bit value of the value attribute of the key, when there is one (as a condition it
// says whether there is one, not whether the value is non-zero).
inline std::optional<SHORT> ValueOf(MPersistentObject* in, uint32_t key) {
    if (const GValueAttribute* value = FindValue(in, key))
        return value->GetValue();
    return std::nullopt;
}

// The 16-bit value of the value attribute of the key, or fallback when there is none.
inline SHORT ValueOr(MPersistentObject* in, uint32_t key, SHORT fallback) {
    return ValueOf(in, key).value_or(fallback);
}

// Whether in holds a value attribute of the key with the value.
inline bool HoldsValue(MPersistentObject* in, uint32_t key, SHORT value) {
    const std::optional<SHORT> found = ValueOf(in, key);
    return found && *found == value;
}

// The 16-bit number of the value or range attribute of the key (a range's current value), when
// there is one: for settings that a printer gives either as a fixed value or as a range.
inline std::optional<SHORT> NumberOf(MPersistentObject* in, uint32_t key) {
    MPersistentObject* found = in ? in->FindByKey(key) : nullptr;
    if (const auto* value = MClassCast<GValueAttribute>(found))
        return value->GetValue();
    if (const auto* range = MClassCast<GRangeAttribute>(found))
        return range->GetValue();
    return std::nullopt;
}

inline SHORT NumberOr(MPersistentObject* in, uint32_t key, SHORT fallback) {
    return NumberOf(in, key).value_or(fallback);
}
