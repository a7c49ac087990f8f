// Small helpers every part of the class library shares: the no-position value, the
// buffer-growth rule of the growing strings and tables, a binary search over a sorted
// array, and the library's version number.
#pragma once

#include <cstddef>
#include <cstdint>

// The no-position value: all 32 bits set (-1 read as signed). Searches answer it when
// nothing is found; as an index it is refused with its own message.
inline constexpr uint32_t KV_NPOS = 0xFFFFFFFFu;

// The next capacity, in elements of elementSize bytes, for a buffer that holds
// `current`: 16 below 16, else doubled while the bytes stay within 2 GiB, then what
// still fits below 4 GiB. Past that it raises [OVFLOW] and, when the handler returns,
// answers 0.
uint32_t KvNextCapacity(uint32_t current, uint32_t elementSize);

// Raises [OVFLOW] "Buffer may not resize larger than" with the limit 0xFFFFFFFF, as an
// index error: the answer of every growing buffer asked to pass 32 bits.
void KvRaiseBufferOverflow();

// compare(element, key) answers negative, zero or positive.
typedef int (*KvCompareFunction)(const void* element, const void* key);

// Searches `count` sorted elements at `base`. True with the index of an equal element,
// else false with the index where the search ended (0 for an empty array).
bool KvBinarySearch(const void* key, const void* base, size_t count, size_t elementSize,
                    KvCompareFunction compare, size_t& indexOut);

// 0x700.
uint32_t KvLibraryVersion();
