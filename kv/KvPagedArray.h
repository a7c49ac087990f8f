// An array of value-initialised elements whose memory is laid out in huge pages once it is
// large enough to fill one, where the system offers them: hash tables that are touched all
// over as they are laid out and read at random afterwards would otherwise pay a fault and a
// TLB entry for every small page. Smaller arrays take ordinary memory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace kv_paged_array {

inline constexpr size_t kHugePage = size_t{2} << 20;

template <class T>
struct Free {
    size_t count = 0;
    void operator()(T* elements) const {
        std::destroy_n(elements, count);
        ::operator delete (elements, std::align_val_t{alignmentFor(count)});
    }
    static size_t alignmentFor(size_t n) {
        return n * sizeof(T) >= kHugePage ? kHugePage : alignof(T);
    }
};

} // namespace kv_paged_array

template <class T>
using KvPagedArray = std::unique_ptr<T[], kv_paged_array::Free<T>>;

// count value-initialised elements.
template <class T>
KvPagedArray<T> KvMakePagedArray(size_t count) {
    using Free = kv_paged_array::Free<T>;
    const size_t bytes = count * sizeof(T);
    const size_t alignment = Free::alignmentFor(count);
    void* memory = ::operator new (bytes, std::align_val_t{alignment});
    // Only advice: where huge pages are not to be had, the memory stays as it is.
    if (alignment == kv_paged_array::kHugePage)
        ::madvise(memory, bytes, MADV_HUGEPAGE);
    auto* elements = static_cast<T*>(memory);
    std::uninitialized_value_construct_n(elements, count);
    return KvPagedArray<T>(elements, Free{count});
}
