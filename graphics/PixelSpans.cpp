/*
 * Converts runs of pixels from source row layouts into packed output. 1-bit and 4-bit runs are cut
 * out of a row at any pixel offset, and three planes are merged into nibbles or byte triplets. 16-
 * or 32-bit pixels are split by component masks into three bytes scaled to 0-255, using
 * GComponentScale's mask, shift and multiplier or fixed-point reciprocal. On x86 builds an SSSE3
 * path, checked once at run time, converts a leading part of the run, and the scalar code finishes
 * from the count it answers.
 */
#include "graphics/PixelSpans.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARN_PIXEL_SHUFFLES 1
#endif

// Triplets are packed into words first byte lowest and stored whole.
static_assert(std::endian::native == std::endian::little,
              "triplets are packed into words in little-endian order");

GComponentScale::GComponentScale(const GPixelComponent& component) {
    // Bit counts above 32 are clipped to 32; a zero count or a shift above 31 returns with the
    // members left at their defaults.
    const uint32_t count = std::min<uint32_t>(component.bitCount, 32);
    if (count == 0 || component.shift > 31)
        return;
    mask_ = component.mask;
    shift_ = component.shift;
    const uint64_t top = (uint64_t(1) << count) - 1;
    if (count == 8) {
        factor_ = 1;
    } else if (count < 8) {
        // Fewer than 8 bits take an integer multiplier: 5 bits give top 31 and factor 255 / 31 =
        // 8, so 31 maps to 248; 1 bit gives 255.
        factor_ = 255 / top;
    } else {
        // floor(value / d) = (value x ceil(2^64 / d)) >> 64 for every 32-bit value.
        factor_ = std::numeric_limits<uint64_t>::max() / (top / 255) + 1;
        productShift_ = 64;
    }
}

namespace {

template <uint32_t Size>
uint32_t LoadPixel(const BYTE* p) {
    if constexpr (Size == 2) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// Each pixel packed into a word whose low three bytes are its triplet, stored whole; the next
// pixel's bytes overwrite the fourth, and the last pixel stores only three.
template <uint32_t Size, class Pack>
void PackTriplets(BYTE* out, const BYTE* in, uint32_t count, const Pack& pack) {
    if (count == 0)
        return;
    for (uint32_t i = 0; i + 1 < count; ++i, in += Size, out += 3) {
        const uint32_t packed = pack(LoadPixel<Size>(in));
        std::memcpy(out, &packed, 4);
    }
    // Storing only three bytes of the last pixel keeps every write within 3 × count bytes of out.
    const uint32_t last = pack(LoadPixel<Size>(in));
    std::memcpy(out, &last, 3);
}

struct ScaledPack {
    GComponentScale first, second, third;
    uint32_t operator()(uint32_t pixel) const {
        return uint32_t(first(pixel)) | uint32_t(second(pixel)) << 8 | uint32_t(third(pixel)) << 16;
    }
};

#if TARN_PIXEL_SHUFFLES

bool HasShuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Five triplets (15 bytes) at a time through one byte shuffle; the sixteenth byte stored is
// rewritten by the next step, so the last step leaves at least one triplet to the rest.
__attribute__((target("ssse3"))) uint32_t SwapTripletsShuffled(BYTE* out, const BYTE* in,
                                                               uint32_t count) {
    // Each triplet's three bytes are reversed in place; lane 15 is the next triplet's first byte,
    // passed through and overwritten later.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    uint32_t i = 0;
    // The 16-byte load reaches byte 3i + 15, the first byte of triplet i + 5, so six triplets must
    // remain. Example: count 11 runs steps at 0 and 5 and answers 10; count 5 runs none.
    for (; i + 6 <= count; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * size_t(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * size_t(i)),
                         _mm_shuffle_epi8(v, order));
    }
    return i;
}

// Four 32-bit pixels whose components are whole bytes, picked out by one shuffle; the four
// bytes stored past the twelve are rewritten by the next step.
__attribute__((target("ssse3"))) uint32_t
ByteComponentsShuffled(BYTE* out, const BYTE* in, uint32_t count, const uint32_t (&bytes)[3]) {
    alignas(16) int8_t order[16];
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int k = 0; k < 3; ++k)
            order[3 * pixel + k] = int8_t(4 * pixel + int(bytes[k]));
    }
    std::fill(order + 12, order + 16, int8_t(-128));
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    uint32_t i = 0;
    // The 16-byte store at 3i reaches byte 3i + 15, inside the output only when i + 6 ≤ count.
    // Example: count 8 runs the step at 0 only and answers 4.
    for (; i + 6 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * size_t(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * size_t(i)),
                         _mm_shuffle_epi8(v, shuffle));
    }
    return i;
}

// Eight 16-bit pixels at a time, each component masked, shifted and multiplied in 16-bit
// lanes (exact for counts up to 8, whose products keep their low byte), then interleaved
// into 24 bytes.
__attribute__((target("ssse3"))) uint32_t
SmallComponentsShuffled(BYTE* out, const BYTE* in, uint32_t count,
                        const GComponentScale (&scales)[3]) {
    __m128i masks[3], factors[3], shifts[3];
    for (int k = 0; k < 3; ++k) {
        // Mask and factor are cut to 16 bits, one copy per lane; the shift is applied to every
        // lane from the register's count.
        masks[k] = _mm_set1_epi16(int16_t(uint16_t(scales[k].Mask())));
        factors[k] = _mm_set1_epi16(int16_t(uint16_t(scales[k].Factor())));
        shifts[k] = _mm_cvtsi32_si128(int(scales[k].Shift()));
    }
    const __m128i low = _mm_set1_epi16(0xFF);
    // Output byte n of 24 is component n % 3 of pixel n / 3: the first two components come
    // from one register (pixels 0-7, then 8-15), the third from another.
    alignas(16) int8_t fromPair[32];
    alignas(16) int8_t fromThird[32];
    for (int n = 0; n < 24; ++n) {
        const int pixel = n / 3;
        const int k = n % 3;
        // After the packs, the pair register holds the first component of pixels 0-7 in lanes 0-7
        // and the second in lanes 8-15, hence k × 8 + pixel; e.g. n = 4 is pixel 1, component 1,
        // lane 9.
        fromPair[n] = k == 2 ? int8_t(-128) : int8_t(k * 8 + pixel);
        fromThird[n] = k == 2 ? int8_t(pixel) : int8_t(-128);
    }
    std::fill(fromPair + 24, fromPair + 32, int8_t(-128));
    std::fill(fromThird + 24, fromThird + 32, int8_t(-128));
    const __m128i pairLow = _mm_load_si128(reinterpret_cast<const __m128i*>(fromPair));
    const __m128i pairHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(fromPair + 16));
    const __m128i thirdLow = _mm_load_si128(reinterpret_cast<const __m128i*>(fromThird));
    const __m128i thirdHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(fromThird + 16));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i pixels =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(i)));
        __m128i c[3];
        for (int k = 0; k < 3; ++k) {
            const __m128i value = _mm_srl_epi16(_mm_and_si128(pixels, masks[k]), shifts[k]);
            // Only the low byte of each product is kept, so the unsigned-saturating pack copies it
            // unchanged.
            c[k] = _mm_and_si128(_mm_mullo_epi16(value, factors[k]), low);
        }
        const __m128i pair = _mm_packus_epi16(c[0], c[1]);
        const __m128i third = _mm_packus_epi16(c[2], c[2]);
        BYTE* at = out + 3 * size_t(i);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(at),
            _mm_or_si128(_mm_shuffle_epi8(pair, pairLow), _mm_shuffle_epi8(third, thirdLow)));
        // The second store writes 8 bytes at 16, so each step writes exactly 24 bytes and needs
        // only eight whole pixels, which the 16-byte load reads.
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(at + 16),
            _mm_or_si128(_mm_shuffle_epi8(pair, pairHigh), _mm_shuffle_epi8(third, thirdHigh)));
    }
    return i;
}

#endif

void SwapTripletsScalar(BYTE* out, const BYTE* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, in += 3, out += 3) {
        const BYTE first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
    }
}

} // namespace

void CopyBits(BYTE* out, const BYTE* row, DWORD rowBytes, uint32_t left, uint32_t count) {
    // Bits run most significant first. Example: left 3, count 10 gives 2 bytes starting at byte 0
    // with shift 3; each takes 5 bits of its byte and 3 of the next, and the last keeps its top 2
    // bits (mask 0xC0).
    const uint32_t bytes = (count + 7) / 8;
    const uint32_t first = left / 8;
    const uint32_t shift = left % 8;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t at = first + i;
        uint32_t value = uint32_t(row[at]) << shift;
        // The byte after the row's last is never read; its bits come in as zeros.
        if (shift != 0 && at + 1 < rowBytes)
            value |= row[at + 1] >> (8 - shift);
        out[i] = BYTE(value);
    }
    if (count % 8 != 0)
        out[bytes - 1] &= BYTE(0xFF << (8 - count % 8));
}

void CopyNibbles(BYTE* out, const BYTE* row, DWORD rowBytes, uint32_t left, uint32_t count) {
    const uint32_t bytes = (count + 1) / 2;
    const uint32_t first = left / 2;
    // An even left starts on a byte boundary, so whole bytes are copied; an odd one pairs each
    // byte's low nibble with the next byte's high nibble.
    if (left % 2 == 0) {
        std::memcpy(out, row + first, bytes);
    } else {
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t at = first + i;
            uint32_t value = uint32_t(row[at]) << 4;
            if (at + 1 < rowBytes)
                value |= row[at + 1] >> 4;
            out[i] = BYTE(value);
        }
    }
    if (count % 2 != 0)
        out[bytes - 1] &= 0xF0;
}

void PlanarBitsToNibbles(BYTE* out, const BYTE* const planes[3], uint32_t left, uint32_t count,
                         bool swap) {
    const BYTE* high = swap ? planes[2] : planes[0];
    const BYTE* low = swap ? planes[0] : planes[2];
    auto bit = [](const BYTE* plane, uint32_t x) { return (plane[x / 8] >> (7 - x % 8)) & 1; };
    for (uint32_t i = 0; i < count; i += 2) {
        // Starting at 0x77 leaves 7 in the low nibble of the last byte when count is odd: count 3
        // writes pixels 0 and 1 into byte 0, and byte 1 as pixel 2's nibble followed by 7.
        uint32_t value = 0x77;
        for (uint32_t k = 0; k < 2 && i + k < count; ++k) {
            const uint32_t x = left + i + k;
            // The high plane gives bit 2, plane 1 bit 1 and the low plane bit 0; swap trades
            // planes 0 and 2.
            const uint32_t nibble = bit(high, x) << 2 | bit(planes[1], x) << 1 | bit(low, x);
            value = k == 0 ? (nibble << 4 | (value & 0x0F)) : ((value & 0xF0) | nibble);
        }
        out[i / 2] = BYTE(value);
    }
}

void PlanarBytesToTriplets(BYTE* out, const BYTE* const planes[3], uint32_t left, uint32_t count,
                           bool swap) {
    const BYTE* first = planes[swap ? 2 : 0];
    const BYTE* third = planes[swap ? 0 : 2];
    // Each plane holds one byte a pixel; the bytes are written first, second, third, with swap
    // trading planes 0 and 2.
    for (uint32_t i = 0; i < count; ++i, out += 3) {
        out[0] = first[left + i];
        out[1] = planes[1][left + i];
        out[2] = third[left + i];
    }
}

void CopyTriplets(BYTE* out, const BYTE* in, uint32_t count, bool swap) {
    if (!swap) {
        std::memcpy(out, in, 3 * size_t(count));
        return;
    }
    uint32_t done = 0;
#if TARN_PIXEL_SHUFFLES
    if (HasShuffles())
        done = SwapTripletsShuffled(out, in, count);
#endif
    // The scalar loop takes whatever the shuffle left, or the whole run when the shuffle did not
    // run.
    SwapTripletsScalar(out + 3 * size_t(done), in + 3 * size_t(done), count - done);
}

void MaskedTriplets(BYTE* out, const BYTE* in, uint32_t count, uint32_t bytesPerPixel,
                    const GPixelComponent (&order)[3]) {
    const GComponentScale scales[3] = {GComponentScale(order[0]), GComponentScale(order[1]),
                                       GComponentScale(order[2])};
    const ScaledPack pack{scales[0], scales[1], scales[2]};
    uint32_t done = 0;
#if TARN_PIXEL_SHUFFLES
    if (HasShuffles()) {
        // The 16-bit shuffle runs only when all three scales multiply, since its lanes keep 16-bit
        // masks and factors.
        const bool multiply =
            scales[0].Multiplies() && scales[1].Multiplies() && scales[2].Multiplies();
        if (bytesPerPixel == 2 && multiply)
            done = SmallComponentsShuffled(out, in, count, scales);
        bool wholeBytes = bytesPerPixel == 4;
        uint32_t bytes[3] = {};
        for (int k = 0; k < 3 && wholeBytes; ++k) {
            // A component qualifies when it is one whole byte: factor 1 and mask 0xFF at a shift
            // that is a multiple of 8, e.g. mask 0x00FF0000 with shift 16 gives byte 2.
            wholeBytes = scales[k].Factor() == 1 && scales[k].Multiplies() &&
                         scales[k].Shift() % 8 == 0 &&
                         scales[k].Mask() == 0xFFu << scales[k].Shift();
            bytes[k] = scales[k].Shift() / 8;
        }
        if (wholeBytes)
            done = ByteComponentsShuffled(out, in, count, bytes);
    }
#endif
    // Input advances by the pixel size for each pixel done; any size but 2 is read as four bytes.
    out += 3 * size_t(done);
    in += size_t(bytesPerPixel) * done;
    if (bytesPerPixel == 2)
        PackTriplets<2>(out, in, count - done, pack);
    else
        PackTriplets<4>(out, in, count - done, pack);
}
