// A set of 16-bit character codes, kept as a list of 128-code bit blocks in ascending order
// of their base code. Blocks are made on demand and stay until the whole set is cleared. The
// blocks of 16-bit codes are also found through a table by their base, made once the set
// holds more than a few blocks, so that a set of many blocks finds each at once.
#pragma once

#include <cstdint>
#include <memory>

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

    static constexpr uint32_t kIndexed = 0x10000 / 128;
    // Up to this many blocks the list alone is searched.
    static constexpr uint32_t kListedBlocks = 8;

    // The block of the base, or null; link is where a new block of that base goes.
    Block* Find(uint32_t base, Block**& link);
    const Block* Find(uint32_t base) const;

    Block* head_ = nullptr;
    uint32_t blocks_ = 0;
    // The blocks of codes below 0x10000 by base / 128, once there are more than a few.
    std::unique_ptr<Block*[]> index_;
};
