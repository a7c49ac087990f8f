#include "kv/KvCrc32.h"

#include <array>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Below this many bytes the tables win over zlib's word-wise loop (measured on stored
// objects of 20 to 150 bytes).
constexpr size_t kTableRun = 512;
// From this many bytes on, a processor that multiplies without carries folds the bytes 64
// at a time (a spooled page's bitmap is checksummed as it is stored and again as it is
// read back, at several times zlib's speed).
constexpr size_t kFoldRun = 64;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t t = 1; t < 8; ++t)
        for (size_t i = 0; i < 256; ++i)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    return tables;
}

constexpr Tables kTables = MakeTables();

uint32_t Little(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The register of the CRC (the checksum inverted) over n bytes through the tables.
uint32_t TableRun(const unsigned char* p, size_t n, uint32_t crc) {
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t low = Little(p) ^ crc;
        const uint32_t high = Little(p + 4);
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^
              kTables[2][(high >> 8) & 0xFF] ^ kTables[1][(high >> 16) & 0xFF] ^
              kTables[0][high >> 24];
    }
    for (; n > 0; --n, ++p)
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
    return crc;
}

#if defined(__x86_64__)

// The register over n bytes (at least 64, a multiple of 16) by carry-less multiplication:
// four 128-bit lanes folded forward 512 bits at a time, then into one lane, then reduced
// to 32 bits (Barrett). The constants are powers of x modulo the polynomial, bit-reflected:
// x^(512+64) and x^512 for the four-lane fold, x^(128+64) and x^128 for the one-lane fold,
// x^64 for 64 to 32 bits, then the polynomial and its quotient.
#define TARN_FOLDING __attribute__((target("pclmul,sse4.1")))

// One lane carried forward by the distance that by stands for, onto the next bytes.
TARN_FOLDING inline __m128i Fold(__m128i lane, __m128i by, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, by, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, by, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

inline __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

TARN_FOLDING uint32_t FoldRun(const unsigned char* p, size_t n, uint32_t crc) {
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i to32 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; n -= 64, p += 64) {
        x1 = Fold(x1, fold4, Load(p));
        x2 = Fold(x2, fold4, Load(p + 16));
        x3 = Fold(x3, fold4, Load(p + 32));
        x4 = Fold(x4, fold4, Load(p + 48));
    }
    x1 = Fold(x1, fold1, x2);
    x1 = Fold(x1, fold1, x3);
    x1 = Fold(x1, fold1, x4);
    for (; n >= 16; n -= 16, p += 16)
        x1 = Fold(x1, fold1, Load(p));
    // 128 bits to 64, then to 32 and the Barrett reduction.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), to32, 0x00),
                       _mm_srli_si128(x1, 4));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

#undef TARN_FOLDING

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#else

uint32_t FoldRun(const unsigned char*, size_t, uint32_t crc) { return crc; }
bool CanFold() { return false; }

#endif

} // namespace

uint32_t KvCrc32(const void* data, size_t n, uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (n >= kFoldRun && CanFold()) {
        const size_t folded = n & ~size_t{15};
        const uint32_t reg = FoldRun(p, folded, ~crc);
        return ~TableRun(p + folded, n - folded, reg);
    }
    if (n >= kTableRun)
        return uint32_t(::crc32_z(crc, p, n));
    return ~TableRun(p, n, ~crc);
}
