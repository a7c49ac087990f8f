/*
 * Ownership of a run of bytes: a block either frees its array or borrows it. TakeData and
 * MakeOwned both fall back on one nothrow copy helper when the bytes are borrowed.
 */
#include "graphics/GByteBlock.h"

#include <cstring>
#include <new>

namespace {

BYTE* CopyOf(const BYTE* data, uint32_t length) {
    // With nothrow allocation, short memory reaches callers as null instead of as an exception.
    BYTE* copy = new (std::nothrow) BYTE[length];
    if (copy && data)
        std::memcpy(copy, data, length);
    return copy;
}

} // namespace

GByteBlock::GByteBlock(BYTE* data, uint32_t length, BOOL owned)
    : data_(data), length_(length), owned_(owned ? 1 : 0) {}

GByteBlock::~GByteBlock() {
    if (owned_)
        delete[] data_;
}

BYTE* GByteBlock::TakeData() {
    if (length_ == 0)
        return nullptr;
    if (owned_) {
        // Clearing the flag first keeps the destructor from freeing the array the caller now
        // holds.
        owned_ = 0;
        return data_;
    }
    return CopyOf(data_, length_);
}

GByteBlock* GByteBlock::CloneOwned() {
    BYTE* data = TakeData();
    // No data (memory was short) makes an empty block rather than a length without bytes.
    return new GByteBlock(data, data ? length_ : 0, 1);
}

BOOL GByteBlock::MakeOwned() {
    if (length_ == 0 || owned_)
        return 1;
    BYTE* copy = CopyOf(data_, length_);
    if (!copy)
        return 0;
    data_ = copy;
    owned_ = 1;
    return 1;
}
