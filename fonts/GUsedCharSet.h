// A set of 16-bit character codes, kept as a list of 128-code bit blocks in ascending order
// of their base code. Blocks are made on demand and stay until the whole set is cleared.
#pragma once

#include <cstdint>

class GUsedCharSet {
public:
    // Called with each held code in ascending order and the datum; its answer is kept.
    using Visit = int (*)(uint32_t code, void* datum);

    GUsedCharSet() = default;
    GUsedCharSet(const GUsedCharSet&) = delete;
    GUsedCharSet& operator=(const GUsedCharSet&) = delete;
    ~GUsedCharSet();

    void Add(uint32_t code);
    // Clears the code's bit; a code never added changes nothing.
    void Remove(uint32_t code);
    bool Contains(uint32_t code) const;
    // The last call's answer, 0 for an empty set.
    int ForEach(Visit visit, void* datum) const;
    void Clear();
    bool IsEmpty() const;

private:
    struct Block {
        Block* next;
        uint32_t base;
        uint8_t bits[16];
    };

    Block* head_ = nullptr;
};
