/*
 * Keeps the set as a sorted, singly linked list of 128-code blocks with one bit per code. Once
 * there are more than kListedBlocks blocks, it also keeps an index array of kIndexed pointers for
 * the blocks below 0x10000. The mutable Find both locates a block and reports the link where a new
 * one must be spliced in to keep the list sorted. Add uses that link and keeps the index in step,
 * while the const Find serves Remove and Contains.
 */
#include "fonts/GUsedCharSet.h"

GUsedCharSet::~GUsedCharSet() { Clear(); }

GUsedCharSet::Block* GUsedCharSet::Find(uint32_t base, Block**& link) {
    const uint32_t slot = base / 128;
    if (index_ && slot < kIndexed) {
        if (Block* block = index_[slot])
            return block;
        // After the nearest block below it, or first.
        for (uint32_t below = slot; below-- > 0;) {
            if (Block* previous = index_[below]) {
                link = &previous->next;
                return nullptr;
            }
        }
        link = &head_;
        return nullptr;
    }
    link = &head_;
    // With no index yet, or for codes at or above 0x10000, the list is walked linearly and stops
    // at the first base not below the target.
    while (*link && (*link)->base < base)
        link = &(*link)->next;
    return *link && (*link)->base == base ? *link : nullptr;
}

const GUsedCharSet::Block* GUsedCharSet::Find(uint32_t base) const {
    const uint32_t slot = base / 128;
    if (index_ && slot < kIndexed)
        return index_[slot];
    const Block* block = head_;
    while (block && block->base < base)
        block = block->next;
    return block && block->base == base ? block : nullptr;
}

void GUsedCharSet::Add(uint32_t code) {
    const uint32_t base = code & ~127u;
    Block** link = nullptr;
    Block* block = Find(base, link);
    if (!block) {
        // The new block takes over what link pointed to, which splices it in sorted order.
        block = new Block{*link, base, {}};
        *link = block;
        if (index_ && base / 128 < kIndexed) {
            index_[base / 128] = block;
        } else if (!index_ && ++blocks_ > kListedBlocks) {
            index_ = std::make_unique<Block*[]>(kIndexed);
            for (Block* listed = head_; listed && listed->base / 128 < kIndexed;
                 listed = listed->next)
                index_[listed->base / 128] = listed;
        }
    }
    // The code's bit is byte (code >> 3) & 15, bit code & 7 of its block; for example, code 0x41
    // is byte 8, bit 1.
    block->bits[(code >> 3) & 15] |= static_cast<uint8_t>(1u << (code & 7));
}

void GUsedCharSet::Remove(uint32_t code) {
    // The const Find is enough here; the cast removes const from a block that this non-const set
    // owns.
    if (Block* block = const_cast<Block*>(Find(code & ~127u)))
        block->bits[(code >> 3) & 15] &= static_cast<uint8_t>(~(1u << (code & 7)));
}

bool GUsedCharSet::Contains(uint32_t code) const {
    const Block* block = Find(code & ~127u);
    return block && (block->bits[(code >> 3) & 15] >> (code & 7) & 1) != 0;
}

int GUsedCharSet::ForEach(Visit visit, void* datum) const {
    int result = 0;
    for (const Block* block = head_; block; block = block->next) {
        for (uint32_t byte = 0; byte < 16; ++byte) {
            // bits &= bits - 1 clears the lowest set bit each round, so codes come out in
            // ascending order within a block and across the sorted list.
            for (uint32_t bits = block->bits[byte]; bits != 0; bits &= bits - 1)
                result = visit(block->base + byte * 8 + uint32_t(__builtin_ctz(bits)), datum);
        }
    }
    return result;
}

void GUsedCharSet::Clear() {
    while (head_) {
        Block* next = head_->next;
        delete head_;
        head_ = next;
    }
    index_.reset();
    blocks_ = 0;
}

// Blocks stay after Remove, so the set is empty when every bit is clear, not when the list is
// empty.
bool GUsedCharSet::IsEmpty() const {
    for (const Block* block = head_; block; block = block->next) {
        for (uint8_t byte : block->bits) {
            if (byte)
                return false;
        }
    }
    return true;
}
