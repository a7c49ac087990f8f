/*
 * Reads the run in pieces of at most 64 KiB, so a length larger than the input fails at the first
 * short piece after having allocated no more than about twice what was actually read.
 */
#include "fonts/FontCacheBytes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kChunk = 64 * 1024;
}

bool ReadCachedBytes(MFieldReader& in, uint32_t length, std::unique_ptr<BYTE[]>& data) {
    data.reset();
    if (length == 0)
        return true;
    std::unique_ptr<BYTE[]> block;
    uint32_t capacity = 0;
    for (uint32_t got = 0; got < length;) {
        const uint32_t want = std::min(length - got, kChunk);
        if (got + want > capacity) {
            // The new capacity doubles but never exceeds the length, and 64-bit math keeps the
            // doubling from wrapping; for 200 KiB the capacities go 64, 128, then 200 KiB, and the
            // last 8 KiB fits without growing.
            const uint32_t grown = uint32_t(
                std::min<uint64_t>(length, std::max<uint64_t>(got + want, uint64_t(capacity) * 2)));
            std::unique_ptr<BYTE[]> bigger(new (std::nothrow) BYTE[grown]);
            if (!bigger)
                return false;
            if (got)
                std::memcpy(bigger.get(), block.get(), got);
            block = std::move(bigger);
            capacity = grown;
        }
        if (!in.GetChars(reinterpret_cast<char*>(block.get()) + got, want))
            return false;
        got += want;
    }
    data = std::move(block);
    return true;
}
