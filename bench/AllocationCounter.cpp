/*
 * Counts heap allocations per thread. Without a sanitizer, the replaced global new and new[]
 * (plain and aligned) add one to a thread-local count, then take memory from malloc or
 * aligned_alloc. Every delete returns memory with free. Under ASan or TSan, the runtime's malloc
 * hook adds to the same count.
 */
#include "bench/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARN_SANITIZED_ALLOCATOR 1
#endif
#endif

#ifdef TARN_SANITIZED_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// One count per thread, so work on other threads does not disturb a benchmark's difference.
thread_local uint64_t allocations = 0;

} // namespace

uint64_t AllocationsOfThisThread() { return allocations; }

#ifdef TARN_SANITIZED_ALLOCATOR
// A sanitizer's runtime owns operator new, so the count comes from its allocation hook
// instead (it also sees malloc: the counts of a sanitized build are an upper bound).
namespace {

void CountAllocation(const volatile void*, std::size_t) { ++allocations; }

// Installed during static initialisation; the value exists only to make the call run.
const int kHooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, nullptr);

} // namespace
#else
namespace {

void* Allocate(std::size_t size) {
    ++allocations;
    // A zero-size request asks for one byte, since malloc(0) may answer null.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a multiple of the alignment: size 100 at alignment 64 gives (163 / 64) *
    // 64 = 128.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded ? rounded : align))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// Blocks from both malloc and aligned_alloc are released by free, so every delete form is the
// same.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
#endif
