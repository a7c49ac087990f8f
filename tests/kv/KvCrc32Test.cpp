#include "kv/KvCrc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <zlib.h>

namespace {

uint32_t Zlib(const unsigned char* data, size_t n, uint32_t crc = 0) {
    return uint32_t(::crc32(crc, data, uInt(n)));
}

TEST(KvCrc32, CheckValue) {
    const char text[] = "123456789";
    EXPECT_EQ(KvCrc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(KvCrc32(text, 0), 0u);
    EXPECT_EQ(KvCrc32(nullptr, 0, 0x1234u), 0x1234u);
}

// The checksums already in store files were zlib's: every length on both sides of the
// switches between the tables, the folding by carry-less multiplication and zlib, at every
// alignment, and continued runs agree.
TEST(KvCrc32, AgreesWithZlib) {
    std::vector<unsigned char> bytes(4200);
    uint32_t seed = 0x9E3779B9u;
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    for (size_t start = 0; start < 8; ++start)
        for (size_t n = 0; n + start <= bytes.size(); n += n < 160 ? 1 : 37)
            ASSERT_EQ(KvCrc32(bytes.data() + start, n), Zlib(bytes.data() + start, n))
                << start << "+" << n;
    // Both sides of the switch to 512-bit registers, and runs long enough to fold many times.
    for (const size_t n :
         {240u, 255u, 256u, 257u, 271u, 272u, 319u, 320u, 511u, 512u, 527u, 1024u, 4099u, 4100u})
        for (size_t start = 0; start < 8; ++start)
            ASSERT_EQ(KvCrc32(bytes.data() + start, n), Zlib(bytes.data() + start, n))
                << start << "+" << n;
    for (const size_t split :
         {0u, 1u, 7u, 8u, 63u, 64u, 65u, 100u, 511u, 512u, 513u, 1000u, 4100u}) {
        const uint32_t first = KvCrc32(bytes.data(), split, 0x5A5A5A5Au);
        EXPECT_EQ(KvCrc32(bytes.data() + split, bytes.size() - split, first),
                  Zlib(bytes.data(), bytes.size(), 0x5A5A5A5Au))
            << split;
    }
}

} // namespace
