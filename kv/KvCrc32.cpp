#include "kv/KvCrc32.h"

#include <array>
#include <cstdint>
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
// From this many bytes on, a processor that multiplies 512-bit registers so folds them 256
// at a time.
constexpr size_t kWideFoldRun = 256;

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

// The four lanes carried to the last 64 bytes folded, then the n bytes left (a multiple of
// 16, fewer than 64) into one lane, reduced to the register.
TARN_FOLDING uint32_t Reduce(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const unsigned char* p,
                             size_t n) {
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i to32 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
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

TARN_FOLDING uint32_t FoldRun(const unsigned char* p, size_t n, uint32_t crc) {
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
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
    return Reduce(x1, x2, x3, x4, p, n);
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

// The same four lanes four times as wide where the processor multiplies 512-bit registers
// without carries: each 512-bit lane is four of FoldRun's lanes side by side, and four of
// them fold 256 bytes forward at a time (x^(2048+64) and x^2048) before they fold into one
// (by 512 bits, FoldRun's own step) whose four parts are FoldRun's lanes at its end.
#define TARN_WIDE_FOLDING __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

TARN_WIDE_FOLDING inline __m512i FoldWide(__m512i lane, __m512i by, __m512i next) {
    const __m512i low = _mm512_clmulepi64_epi128(lane, by, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(lane, by, 0x11);
    return _mm512_xor_si512(_mm512_xor_si512(high, low), next);
}

// The two words in each 128-bit part (high, low).
TARN_WIDE_FOLDING inline __m512i Repeated(int64_t high, int64_t low) {
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

TARN_WIDE_FOLDING inline __m512i LoadWide(const unsigned char* at) {
    return _mm512_loadu_si512(at);
}

// n at least 256 and a multiple of 16.
TARN_WIDE_FOLDING uint32_t WideFoldRun(const unsigned char* p, size_t n, uint32_t crc) {
    const __m512i fold16 = Repeated(0x01322d1430, 0x011542778a);
    const __m512i fold4 = Repeated(0x01c6e41596, 0x0154442bd4);
    const __m512i start = _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, int64_t{crc});
    __m512i z1 = _mm512_xor_si512(LoadWide(p), start);
    __m512i z2 = LoadWide(p + 64);
    __m512i z3 = LoadWide(p + 128);
    __m512i z4 = LoadWide(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; n -= 256, p += 256) {
        z1 = FoldWide(z1, fold16, LoadWide(p));
        z2 = FoldWide(z2, fold16, LoadWide(p + 64));
        z3 = FoldWide(z3, fold16, LoadWide(p + 128));
        z4 = FoldWide(z4, fold16, LoadWide(p + 192));
    }
    z1 = FoldWide(z1, fold4, z2);
    z1 = FoldWide(z1, fold4, z3);
    z1 = FoldWide(z1, fold4, z4);
    for (; n >= 64; n -= 64, p += 64)
        z1 = FoldWide(z1, fold4, LoadWide(p));
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, z1);
    return Reduce(lanes[0], lanes[1], lanes[2], lanes[3], p, n);
}

#undef TARN_WIDE_FOLDING

bool CanFoldWide() {
    static const bool can =
        CanFold() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return can;
}

#undef TARN_FOLDING

#else

uint32_t FoldRun(const unsigned char*, size_t, uint32_t crc) { return crc; }
bool CanFold() { return false; }
uint32_t WideFoldRun(const unsigned char*, size_t, uint32_t crc) { return crc; }
bool CanFoldWide() { return false; }

#endif

} // namespace

uint32_t KvCrc32(const void* data, size_t n, uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (n >= kFoldRun && CanFold()) {
        const size_t folded = n & ~size_t{15};
        const uint32_t reg = n >= kWideFoldRun && CanFoldWide() ? WideFoldRun(p, folded, ~crc)
                                                                : FoldRun(p, folded, ~crc);
        return ~TableRun(p + folded, n - folded, reg);
    }
    if (n >= kTableRun)
        return uint32_t(::crc32_z(crc, p, n));
    return ~TableRun(p, n, ~crc);
}
