// A process-wide cache of small memory blocks in five size classes (2, 4, 6, 8 and 10
// bytes), each holding up to five free blocks, so that tiny allocations that come and
// go do not reach the heap each time.
#pragma once

#include <cstddef>

// A block of at least `size` bytes: the most recently cached block of its class for
// sizes 1 to 10, else a new block of size rounded up to an even number.
void* smallBlockAlloc(size_t size);
// Caches a block of size 1 to 10 when its class holds fewer than five, else frees it.
// `size` must be the size the block was allocated with.
void smallBlockFree(void* block, size_t size);
// Frees every cached block.
void smallBlockClearCache();
