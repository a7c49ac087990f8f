// A counted array of untyped pointers. The vector owns its array, not what the
// pointers point to.
#pragma once

#include <cstdint>

class KvPtrVector {
public:
    // n slots, each set to fill.
    explicit KvPtrVector(uint32_t n = 0, void* fill = nullptr);
    KvPtrVector(const KvPtrVector& other);
    KvPtrVector& operator=(const KvPtrVector& other);
    ~KvPtrVector();

    uint32_t length() const { return length_; }
    void** data() { return array_; }
    void* const* data() const { return array_; }

    // Bounds-tested slot. When a replaced error handler returns from the index error,
    // the answer is a scratch slot outside the vector, so nothing past the array is
    // touched.
    void*& operator[](uint32_t i);
    void* operator[](uint32_t i) const;
    // Untested slot.
    void*& operator()(uint32_t i) { return array_[i]; }
    void* operator()(uint32_t i) const { return array_[i]; }

    void fillWith(void* p);
    // A new array of n slots receives the first min(old, n) pointers; callers set the
    // added slots (they start null).
    void setLength(uint32_t n);
    // setLength, then the added slots are set to null.
    void resize(uint32_t n);
    // Raises [NPOSINDEX] or [INDEXERR] for i not below the length; true when i is valid.
    bool checkIndex(uint32_t i) const;

private:
    uint32_t length_;
    void** array_;
};
