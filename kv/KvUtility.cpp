/*
 * Implements the shared helpers. It holds the capacity rule that growing buffers ask for their
 * next size, the overflow error that rule raises past 32 bits, and a binary search that also
 * reports where a miss ended.
 */
#include "kv/KvUtility.h"

#include "kv/KvError.h"

uint32_t KvNextCapacity(uint32_t current, uint32_t elementSize) {
    if (current < 16)
        return 16;
    uint64_t bytes = uint64_t(current) * elementSize;
    // Doubling is chosen only while the current bytes fit in 31 bits; for example, 100 two-byte
    // elements (200 bytes) grow to 200.
    if (bytes <= 0x7FFFFFFFu)
        return current * 2;
    // Past 31 bits the answer is half the 32-bit element limit plus half the current count; for
    // example, 0x50000000 two-byte elements give 0x3FFFFFFF + 0x28000000 = 0x67FFFFFF.
    if (bytes < 0xFFFFFFFFull - 2)
        return 0xFFFFFFFFu / (2 * elementSize) + current / 2;
    KvRaiseBufferOverflow();
    return 0;
}

void KvRaiseBufferOverflow() {
    static const char kWhat[] = "Buffer may not resize larger than";
    // The length passed excludes the array's terminator.
    KvFormattedMessage message(KvCoreMessages::Overflow(), int(sizeof(kWhat) - 1), kWhat,
                               0xFFFFFFFFu);
    KvRaiseIndexError(KvIndexError(message));
}

bool KvBinarySearch(const void* key, const void* base, size_t count, size_t elementSize,
                    KvCompareFunction compare, size_t& indexOut) {
    indexOut = 0;
    if (count == 0)
        return false;
    const char* elements = static_cast<const char*>(base);
    size_t lo = 0;
    size_t hi = count - 1;
    // Example: in [1, 3, 5] with key 4, mid 1 compares below, so lo becomes 2 and the loop ends;
    // the final compare with 5 misses, answering false with index 2.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int order = compare(elements + mid * elementSize, key);
        if (order == 0) {
            indexOut = mid;
            return true;
        }
        // On a greater element hi is clamped at 0, so a mid of 0 cannot wrap the unsigned index.
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid == 0 ? 0 : mid - 1;
    }
    // lo never passes count - 1: it only moves to mid + 1 with mid below hi.
    indexOut = lo;
    return compare(elements + lo * elementSize, key) == 0;
}

uint32_t KvLibraryVersion() { return 0x700; }
