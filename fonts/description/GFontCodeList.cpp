/*
 * Builds code lists: a copy starts with room for 64 codes and appends the other's, a move swaps
 * contents, and assignment refills through AssignFrom with that same room.
 */
#include "fonts/description/GFontCodeList.h"

// The one instantiation that the header's extern template declaration points every other file to.
template class GValueVector<LONG>;

GFontCodeList::GFontCodeList() : GValueVector(kInitialCapacity) {}

GFontCodeList::GFontCodeList(uint32_t capacity) : GValueVector(capacity) {}

GFontCodeList::GFontCodeList(const GFontCodeList& other) : GValueVector(kInitialCapacity) {
    AppendAll(other);
}

GFontCodeList::GFontCodeList(GFontCodeList&& other) noexcept { Swap(other); }

GFontCodeList& GFontCodeList::operator=(const GFontCodeList& other) {
    AssignFrom(other, kInitialCapacity);
    return *this;
}

GFontCodeList::~GFontCodeList() = default;
