/*
 * Manages a heap array of untyped pointers and its length, copying the array on copy and
 * assignment and reallocating it whenever the length changes. Checked access goes through
 * checkIndex, which raises the index error; if that returns, the reference accessor falls back to
 * a per-thread scratch slot.
 */
#include "kv/KvPtrVector.h"

#include "kv/KvError.h"

#include <algorithm>

namespace {

// The slot is cleared on every call, so a value written through one refused index is not seen by a
// later refused access on the same thread.
void*& scratchSlot() {
    thread_local void* slot;
    slot = nullptr;
    return slot;
}

} // namespace

KvPtrVector::KvPtrVector(uint32_t n, void* fill) : length_(n), array_(new void*[n]) {
    std::fill_n(array_, n, fill);
}

KvPtrVector::KvPtrVector(const KvPtrVector& other)
    : length_(other.length_), array_(new void*[other.length_]) {
    std::copy_n(other.array_, length_, array_);
}

KvPtrVector& KvPtrVector::operator=(const KvPtrVector& other) {
    if (this != &other) {
        // The new array is filled before the old one is deleted, so a failing allocation leaves
        // this vector unchanged.
        void** copy = new void*[other.length_];
        std::copy_n(other.array_, other.length_, copy);
        delete[] array_;
        array_ = copy;
        length_ = other.length_;
    }
    return *this;
}

KvPtrVector::~KvPtrVector() { delete[] array_; }

void*& KvPtrVector::operator[](uint32_t i) { return checkIndex(i) ? array_[i] : scratchSlot(); }

void* KvPtrVector::operator[](uint32_t i) const { return checkIndex(i) ? array_[i] : nullptr; }

void KvPtrVector::fillWith(void* p) { std::fill_n(array_, length_, p); }

void KvPtrVector::setLength(uint32_t n) {
    if (n == length_)
        return;
    // Added slots start null rather than holding whatever the heap left there.
    void** grown = new void*[n]();
    std::copy_n(array_, std::min(n, length_), grown);
    delete[] array_;
    array_ = grown;
    length_ = n;
}

void KvPtrVector::resize(uint32_t n) {
    uint32_t old = length_;
    setLength(n);
    if (n > old)
        std::fill(array_ + old, array_ + n, nullptr);
}

bool KvPtrVector::checkIndex(uint32_t i) const {
    if (i < length_)
        return true;
    KvRaiseIndexOutOfRange(i, length_);
    return false;
}
