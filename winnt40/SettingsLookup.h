// Looking settings up by key in a settings tree or a configuration, as the settings record
// reads them: depth first, first match, then checked by class.
#pragma once

#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

// Sets the value attribute with the key, when there is one: whether there was.
inline bool SetValueOf(MPersistentObject* in, uint32_t key, SHORT value) {
    GValueAttribute* found = FindValue(in, key);
    if (found)
        found->SetValue(value);
    return found != nullptr;
}
