/*
 * Keeps a stack of freed small blocks for each size class under one mutex and hands back the most
 * recently freed block of a class before turning to malloc. Sizes are rounded up to even, so a
 * cached block fits both sizes of its class.
 */
#include "kv/KvSmallBlockPool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr size_t kClasses = 5;
constexpr size_t kBlocksPerClass = 5;
constexpr size_t kLargestPooled = 10;

struct SizeClass {
    uint16_t count;
    void* blocks[kBlocksPerClass];
};

// Blocks may be freed on another thread than the one that took them.
std::mutex gPoolLock;
SizeClass gClasses[kClasses];

// Sizes 1 and 2 give class 0, 7 and 8 give class 3, and 9 and 10 give class 4.
size_t classOf(size_t size) { return (size + 1) / 2 - 1; }

bool pooled(size_t size) { return size >= 1 && size <= kLargestPooled; }

} // namespace

void* smallBlockAlloc(size_t size) {
    if (pooled(size)) {
        std::lock_guard<std::mutex> hold(gPoolLock);
        SizeClass& sizeClass = gClasses[classOf(size)];
        if (sizeClass.count > 0)
            return sizeClass.blocks[--sizeClass.count];
    }
    size_t even = (size + 1) & ~size_t(1);
    // Size 0 is not pooled and rounds to 0, so it still gets a 2-byte block.
    return std::malloc(even ? even : 2);
}

void smallBlockFree(void* block, size_t size) {
    if (!block)
        return;
    if (pooled(size)) {
        std::lock_guard<std::mutex> hold(gPoolLock);
        SizeClass& sizeClass = gClasses[classOf(size)];
        if (sizeClass.count < kBlocksPerClass) {
            sizeClass.blocks[sizeClass.count++] = block;
            return;
        }
    }
    std::free(block);
}

void smallBlockClearCache() {
    std::lock_guard<std::mutex> hold(gPoolLock);
    for (SizeClass& sizeClass : gClasses) {
        while (sizeClass.count > 0)
            std::free(sizeClass.blocks[--sizeClass.count]);
    }
}
