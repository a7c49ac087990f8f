/*
 * Compares two byte arrays position by position and turns the resulting bit masks into ordered
 * position lists. ByteMatchMasks fills one 64-bit word per 64 bytes, bit k of word w set when
 * a[64w+k] equals b[64w+k]; ByteMatchCount counts equal positions; BitPositions lists the index of
 * every set bit of a word array in ascending order. On x86-64 the widest instruction set the CPU
 * has is picked once per process and cached in function statics; other builds use SSE2 or plain
 * loops. Position lists are written in fixed-size stores, so the output needs room for up to 32
 * entries past the returned count, and the 16-bit positions distinguish only the first 1024 words.
 */
#include "output/raster/ByteMatchMasks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The sum of the byte lanes that each held at most 255 equal positions.
#if defined(__SSE2__)
size_t SumLanes(__m128i lanes) {
    // Summing against zero adds the eight bytes of each 64-bit half into a 16-bit field, the low
    // half at lane 0 and the high half at lane 4.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    // Each half sums to at most 8 × 255 = 2040, so the two fields never overflow.
    return size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
}
#endif

// Never inlined: in a caller built for the 512-bit instructions, clang 14 at -O3 vectorises
// this loop into a compare its code generator cannot select, and the build stops.
[[gnu::noinline]] size_t CountTail(const BYTE* a, const BYTE* b, size_t from, size_t count) {
    // Scalar count of the bytes from index from up to count, left over after the vector blocks.
    size_t equal = 0;
    for (size_t k = from; k < count; ++k)
        equal += a[k] == b[k];
    return equal;
}

#if defined(__SSE2__)

// Reads 64 × words bytes from each array; four 16-byte compares fill one word, their 16-bit masks
// placed at bits 0, 16, 32 and 48.
void Masks128(const BYTE* a, const BYTE* b, size_t words, uint64_t* mask) {
    for (size_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (size_t q = 0; q < 4; ++q) {
            const size_t at = 64 * w + 16 * q;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            word |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * q);
        }
        mask[w] = word;
    }
}

// Each equal position adds 1 to its byte lane, at most 255 times before the lanes are summed.
size_t Count128(const BYTE* a, const BYTE* b, size_t count) {
    size_t equal = 0;
    size_t k = 0;
    while (k + 16 <= count) {
        __m128i lanes = _mm_setzero_si128();
        // A lane gains at most one per block, so 255 blocks is the most before it would wrap: 5000
        // bytes give 255 blocks, then 57, then an 8-byte tail.
        for (const size_t end = k + size_t{255} * 16; k + 16 <= count && k < end; k += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            // An equal byte compares to 0xFF, that is -1, so subtracting adds 1 to its lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, y));
        }
        equal += SumLanes(lanes);
    }
    return equal + CountTail(a, b, k, count);
}

#else

// Bit k of each word is set from byte k of its 64-byte block.
void Masks128(const BYTE* a, const BYTE* b, size_t words, uint64_t* mask) {
    for (size_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (size_t k = 0; k < 64; ++k)
            word |= uint64_t(a[64 * w + k] == b[64 * w + k]) << k;
        mask[w] = word;
    }
}

size_t Count128(const BYTE* a, const BYTE* b, size_t count) { return CountTail(a, b, 0, count); }

#endif

// For every byte value, the positions of its set bits packed to the front, and their count.
struct BytePositions {
    BYTE at[256][8];
    BYTE count[256];
};

// Built at compile time: byte 0x29 has bits 0, 3 and 5, giving at {0, 3, 5, 0, 0, 0, 0, 0} and
// count 3; unused slots stay 0.
constexpr BytePositions kBytePositions = [] {
    BytePositions table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1)
                table.at[byte][table.count[byte]++] = BYTE(bit);
        }
    }
    return table;
}();

// Eight positions are written for every byte of a word whether it has them or not, so that no
// branch waits on how many bits a word has, which on a page varies at random. Words without
// bits, which come in long stretches (rows that did not change), are passed over.
#if defined(__SSE2__)
size_t PositionsByBytes(const uint64_t* words, size_t count, uint16_t* positions) {
    const __m128i zero = _mm_setzero_si128();
    size_t total = 0;
    for (size_t w = 0; w < count; ++w) {
        const uint64_t bits = words[w];
        if (bits == 0)
            continue;
        for (size_t b = 0; b < 8; ++b) {
            // Byte b of the word covers positions 64w + 8b to 64w + 8b + 7.
            const auto byte = unsigned(bits >> (8 * b)) & 255;
            const __m128i at =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBytePositions.at[byte]));
            // The eight position bytes are widened to 16 bits and the byte's base added: word 1,
            // byte 2 with value 0x05 gives 80 and 82.
            const __m128i moved =
                _mm_add_epi16(_mm_unpacklo_epi8(at, zero), _mm_set1_epi16(short(64 * w + 8 * b)));
            // All eight values are stored, but total grows only by the real count, so the next
            // store overwrites the extras.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + total), moved);
            total += kBytePositions.count[byte];
        }
    }
    return total;
}
#else
// Unlike the SSE path, zero words are not skipped; their bytes add nothing to total.
size_t PositionsByBytes(const uint64_t* words, size_t count, uint16_t* positions) {
    size_t total = 0;
    for (size_t w = 0; w < count; ++w) {
        const uint64_t bits = words[w];
        for (size_t b = 0; b < 8; ++b) {
            const auto byte = unsigned(bits >> (8 * b)) & 255;
            for (unsigned k = 0; k < 8; ++k)
                positions[total + k] = uint16_t(64 * w + 8 * b + kBytePositions.at[byte][k]);
            total += kBytePositions.count[byte];
        }
    }
    return total;
}
#endif

#if defined(__x86_64__)

// Each half word's positions are the lanes 0 to 31 (plus the half's base) that its bits select,
// packed to the front of a vector by one compress and stored whole.
__attribute__((target("avx512bw,avx512vbmi2,popcnt"))) size_t
PositionsCompress(const uint64_t* words, size_t count, uint16_t* positions) {
    // Lanes are listed highest first, so lane i holds the value i.
    const __m512i lanes =
        _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i half = _mm512_set1_epi16(32);
    size_t total = 0;
    for (size_t w = 0; w < count; ++w) {
        const uint64_t bits = words[w];
        if (bits == 0)
            continue;
        // Positions of the low half are 64w to 64w + 31; the high half adds 32.
        const __m512i low = _mm512_add_epi16(lanes, _mm512_set1_epi16(short(64 * w)));
        const auto lowBits = __mmask32(bits);
        const auto highBits = __mmask32(bits >> 32);
        // The compress packs the selected lanes to the front and zeroes the rest; all 32 values
        // are stored.
        _mm512_storeu_si512(positions + total, _mm512_maskz_compress_epi16(lowBits, low));
        total += size_t(__builtin_popcount(unsigned(bits)));
        // The high half is stored right after the low half's real entries, over its zero fill:
        // bits 0x100000002 in word 0 give 1 and 32.
        _mm512_storeu_si512(positions + total,
                            _mm512_maskz_compress_epi16(highBits, _mm512_add_epi16(low, half)));
        total += size_t(__builtin_popcount(unsigned(bits >> 32)));
    }
    return total;
}

// One 64-byte compare per word gives the mask directly, with no movemask assembly.
__attribute__((target("avx512bw"))) void Masks512(const BYTE* a, const BYTE* b, size_t words,
                                                  uint64_t* mask) {
    for (size_t w = 0; w < words; ++w)
        mask[w] =
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(a + 64 * w), _mm512_loadu_si512(b + 64 * w));
}

__attribute__((target("avx512bw,popcnt"))) size_t Count512(const BYTE* a, const BYTE* b,
                                                           size_t count) {
    size_t equal = 0;
    size_t k = 0;
    // Each 64-byte block adds the popcount of its equality mask; shorter tails go to CountTail.
    for (; k + 64 <= count; k += 64)
        equal += size_t(__builtin_popcountll(
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(a + k), _mm512_loadu_si512(b + k))));
    return equal + CountTail(a, b, k, count);
}

__attribute__((target("avx2"))) void Masks256(const BYTE* a, const BYTE* b, size_t words,
                                              uint64_t* mask) {
    for (size_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (size_t h = 0; h < 2; ++h) {
            const size_t at = 64 * w + 32 * h;
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
            // The mask goes through uint32_t before widening, so a set bit 31 does not sign-extend
            // into the upper half of the word.
            word |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)))) << (32 * h);
        }
        mask[w] = word;
    }
}

__attribute__((target("avx2"))) size_t Count256(const BYTE* a, const BYTE* b, size_t count) {
    size_t equal = 0;
    size_t k = 0;
    while (k + 32 <= count) {
        __m256i lanes = _mm256_setzero_si256();
        // The same 255-block cap as the 128-bit count, with 32-byte blocks.
        for (const size_t end = k + size_t{255} * 32; k + 32 <= count && k < end; k += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(x, y));
        }
        equal +=
            SumLanes(_mm256_castsi256_si128(lanes)) + SumLanes(_mm256_extracti128_si256(lanes, 1));
    }
    return equal + CountTail(a, b, k, count);
}

enum class Width { k512, k256, k128 };

// All three features are needed by PositionsCompress's target, and the answer is computed once on
// first call.
bool HasCompress() {
    static const bool has = __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi2") &&
                            __builtin_cpu_supports("popcnt");
    return has;
}

Width CompareWidth() {
    // AVX-512BW is preferred, then AVX2; anything else takes the SSE2 path that every x86-64
    // processor has.
    static const Width width = __builtin_cpu_supports("avx512bw") ? Width::k512
                               : __builtin_cpu_supports("avx2")   ? Width::k256
                                                                  : Width::k128;
    return width;
}

#endif

} // namespace

// Reads 64 × words bytes from each array and writes words entries to mask.
void ByteMatchMasks(const BYTE* a, const BYTE* b, size_t words, uint64_t* mask) {
#if defined(__x86_64__)
    switch (CompareWidth()) {
    case Width::k512:
        return Masks512(a, b, words, mask);
    case Width::k256:
        return Masks256(a, b, words, mask);
    case Width::k128:
        // Falls out of the switch to the 128-bit path, which is also the only path off x86-64.
        break;
    }
#endif
    Masks128(a, b, words, mask);
}

size_t ByteMatchCount(const BYTE* a, const BYTE* b, size_t count) {
#if defined(__x86_64__)
    switch (CompareWidth()) {
    case Width::k512:
        return Count512(a, b, count);
    case Width::k256:
        return Count256(a, b, count);
    case Width::k128:
        break;
    }
#endif
    return Count128(a, b, count);
}

// The compress path is used whenever the CPU supports it; otherwise the byte-table path.
size_t BitPositions(const uint64_t* words, size_t count, uint16_t* positions) {
#if defined(__x86_64__)
    if (HasCompress())
        return PositionsCompress(words, count, positions);
#endif
    return PositionsByBytes(words, count, positions);
}

// Always the byte-table path, whatever the CPU supports.
size_t BitPositionsWithoutCompress(const uint64_t* words, size_t count, uint16_t* positions) {
    return PositionsByBytes(words, count, positions);
}
