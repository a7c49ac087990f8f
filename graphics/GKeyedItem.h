// An item of a list that is found by one 32-bit key (the font pool's entries).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GKeyedItem {
public:
    explicit GKeyedItem(uint32_t key) : key_(key) {}
    virtual ~GKeyedItem();

    // The same item, or equal keys.
    BOOL IsSameKey(const GKeyedItem& other) const { return &other == this || other.key_ == key_; }
    uint32_t GetKey() const { return key_; }

protected:
    GKeyedItem(const GKeyedItem&) = default;
    GKeyedItem& operator=(const GKeyedItem&) = default;

private:
    uint32_t key_;
};
