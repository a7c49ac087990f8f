// A run of bytes handed between the font caches and the output drivers, which either owns
// its data (and frees it) or borrows it from whoever made it. Owned data is an array of BYTE
// made with new[].
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GByteBlock {
public:
    GByteBlock(BYTE* data, uint32_t length, BOOL owned);
    // Frees the data when the block owns it.
    ~GByteBlock();
    GByteBlock(const GByteBlock&) = delete;
    GByteBlock& operator=(const GByteBlock&) = delete;

    BYTE* GetData() const { return data_; }
    uint32_t GetLength() const { return length_; }
    BOOL IsOwned() const { return owned_; }

    // Hands the data to the caller, who owns it from then on: null for a length of 0; an
    // owned block gives up its data (it stays readable here, but no longer owned); a
    // borrowed block hands out a new copy (null when memory is short).
    BYTE* TakeData();
    // A new block of the same length that owns what TakeData handed out (an empty one when
    // that was null); the caller owns it.
    GByteBlock* CloneOwned();
    // Makes the block own its data: at once for a length of 0 or owned data, else through a
    // copy of its own. Answers 1, or 0 when memory is short (the block stays as it was).
    BOOL MakeOwned();

private:
    BYTE* data_;
    uint32_t length_;
    BOOL owned_;
};
