// The symbol-set numbers a device font supports, in the order its font data file lists them.
// A new or copied list has room for 64 codes and grows by 64 at a time.
#pragma once

#include "persist/GValueVector.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GFontCodeList : public GValueVector<LONG> {
public:
    // The room of a new list, and of a list emptied for a copy or a restore.
    static constexpr uint32_t kInitialCapacity = 64;

    GFontCodeList();
    // No codes, and room for capacity of them: a reader that knows how many codes a font
    // has takes no more room than that.
    explicit GFontCodeList(uint32_t capacity);
    // Room for 64 codes, then the other's codes appended one by one.
    GFontCodeList(const GFontCodeList& other);
    // The other's codes and room, taken without a copy; the other is left with no room.
    GFontCodeList(GFontCodeList&& other) noexcept;
    GFontCodeList& operator=(const GFontCodeList& other);
    ~GFontCodeList() override;
};

extern template class GValueVector<LONG>;
