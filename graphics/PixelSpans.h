// The conversions of a span of stored pixels into the rows an output stage reads: bits and
// nibbles shifted to the start of the output, planes interleaved, triplets copied or swapped,
// and 16- and 32-bit pixels split by colour masks and scaled to 8-bit components. Callers
// check that the span lies inside the stored row; nothing here reads or writes beyond the
// span's bytes.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

// One colour component of 16- and 32-bit pixels: (pixel AND mask) >> shift, scaled from
// bitCount bits to 8.
struct GPixelComponent {
    DWORD mask = 0;
    BYTE bitCount = 0;
    BYTE shift = 0;
    bool operator==(const GPixelComponent&) const = default;
};

// The component of a pixel as 8 bits: a count of 8 as it is, below 8 multiplied by
// 255 / (2^count - 1), above 8 divided by (2^count - 1) / 255 (64-bit arithmetic, exact up to
// 32 bits), the low 8 bits kept; 0 for a component without bits.
class GComponentScale {
public:
    explicit GComponentScale(const GPixelComponent& component);
    BYTE operator()(uint32_t pixel) const {
        const uint32_t value = (pixel & mask_) >> shift_;
        return BYTE((static_cast<unsigned __int128>(value) * factor_) >> productShift_);
    }
    // Counts of 8 and below multiply without dividing.
    bool Multiplies() const { return productShift_ == 0; }
    uint32_t Factor() const { return uint32_t(factor_); }
    uint32_t Mask() const { return mask_; }
    uint32_t Shift() const { return shift_; }

private:
    uint32_t mask_ = 0;
    uint32_t shift_ = 0;
    uint64_t factor_ = 0;
    uint32_t productShift_ = 0;
};

// count bits from bit left of row (most significant first) into whole bytes from out's first
// bit; the unused low bits of the last byte 0. rowBytes bounds what is read.
void CopyBits(BYTE* out, const BYTE* row, DWORD rowBytes, uint32_t left, uint32_t count);
// count nibbles from nibble left (high nibble first); the missing low nibble of an odd count 0.
void CopyNibbles(BYTE* out, const BYTE* row, DWORD rowBytes, uint32_t left, uint32_t count);
// 1-bit pixels of three planes as nibbles (plane 0 x 4 + plane 1 x 2 + plane 2; planes 0 and 2
// exchanged under swap), two per byte, first in the high nibble; 7 for a missing second one.
void PlanarBitsToNibbles(BYTE* out, const BYTE* const planes[3], uint32_t left, uint32_t count,
                         bool swap);
// 8-bit pixels of three planes as triplets in plane order (2, 1, 0 under swap).
void PlanarBytesToTriplets(BYTE* out, const BYTE* const planes[3], uint32_t left, uint32_t count,
                           bool swap);
// count triplets as they are, or with their first and third byte exchanged.
void CopyTriplets(BYTE* out, const BYTE* in, uint32_t count, bool swap);
// count little-endian pixels of bytesPerPixel (2 or 4) bytes as triplets of the components in
// the order given.
void MaskedTriplets(BYTE* out, const BYTE* in, uint32_t count, uint32_t bytesPerPixel,
                    const GPixelComponent (&order)[3]);
