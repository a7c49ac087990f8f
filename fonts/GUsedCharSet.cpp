#include "fonts/GUsedCharSet.h"

GUsedCharSet::~GUsedCharSet() { Clear(); }

void GUsedCharSet::Add(uint32_t code) {
    const uint32_t base = code & ~127u;
    Block** link = &head_;
    while (*link && (*link)->base < base)
        link = &(*link)->next;
    if (!*link || (*link)->base != base)
        *link = new Block{*link, base, {}};
    (*link)->bits[(code >> 3) & 15] |= static_cast<uint8_t>(1u << (code & 7));
}

void GUsedCharSet::Remove(uint32_t code) {
    const uint32_t base = code & ~127u;
    for (Block* block = head_; block && block->base <= base; block = block->next) {
        if (block->base == base)
            block->bits[(code >> 3) & 15] &= static_cast<uint8_t>(~(1u << (code & 7)));
    }
}

bool GUsedCharSet::Contains(uint32_t code) const {
    const uint32_t base = code & ~127u;
    for (const Block* block = head_; block && block->base <= base; block = block->next) {
        if (block->base == base)
            return (block->bits[(code >> 3) & 15] >> (code & 7) & 1) != 0;
    }
    return false;
}

int GUsedCharSet::ForEach(Visit visit, void* datum) const {
    int result = 0;
    for (const Block* block = head_; block; block = block->next) {
        for (uint32_t i = 0; i < 128; ++i) {
            if (block->bits[i >> 3] >> (i & 7) & 1)
                result = visit(block->base + i, datum);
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
}

bool GUsedCharSet::IsEmpty() const {
    for (const Block* block = head_; block; block = block->next) {
        for (uint8_t byte : block->bits) {
            if (byte)
                return false;
        }
    }
    return true;
}
