// Bounds the nesting of the operations that follow the structure of objects: the equality
// of collections and the hash, equality and order of pairs, which ask their elements or
// keys the same question. Restored data can make a structure that contains itself (a pair
// that is its own key, a set that holds itself); past the limit the walk answers at once
// instead of running on until the stack is gone.
#pragma once

#include <cstdint>

class KvNestingGuard {
public:
    static constexpr uint32_t kLimit = 1000;

    KvNestingGuard() : within_(depth_ < kLimit) { ++depth_; }
    ~KvNestingGuard() { --depth_; }
    KvNestingGuard(const KvNestingGuard&) = delete;
    KvNestingGuard& operator=(const KvNestingGuard&) = delete;

    // False when the walk is too deep to go further: answer without asking the elements.
    bool within() const { return within_; }

private:
    static inline thread_local uint32_t depth_ = 0;
    bool within_;
};
