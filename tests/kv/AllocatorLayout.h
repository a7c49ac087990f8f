// Reading the allocator's structures out of a file image: the ring of free-space blocks,
// their free entries, and a check that every byte of the space is accounted for.
#pragma once

#include "tests/kv/FileImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace layout {

constexpr uint32_t kBlock = 12; // the first free-space block
constexpr uint32_t kBlockSize = 268;
constexpr uint32_t kCountAt = 260;
constexpr uint32_t kNextAt = 264;

struct Entry {
    uint32_t offset;
    uint32_t length;
    bool operator==(const Entry&) const = default;
};

// One free-space block as the file holds it.
struct BlockView {
    uint32_t offset;
    uint16_t magic;
    int32_t count;
    uint32_t next;
    std::vector<Entry> entries;
};

inline BlockView blockAt(const FileImage& image, uint32_t offset, uint32_t entries = 32) {
    BlockView block{offset, image.half(offset), 0, 0, {}};
    uint32_t countAt = 4 + 8 * entries;
    block.count = static_cast<int32_t>(image.word(offset + countAt));
    block.next = image.word(offset + countAt + 4);
    for (int32_t i = 0; i < block.count && i < static_cast<int32_t>(entries); ++i)
        block.entries.push_back(
            {image.word(offset + 4 + 4 * i), image.word(offset + 4 + 4 * (entries + i))});
    return block;
}

inline std::vector<BlockView> ring(const FileImage& image, uint32_t entries = 32) {
    std::vector<BlockView> blocks{blockAt(image, kBlock, entries)};
    while (blocks.back().next != kBlock && blocks.size() < 1000)
        blocks.push_back(blockAt(image, blocks.back().next, entries));
    return blocks;
}

inline std::vector<Entry> freeEntries(const FileImage& image) {
    std::vector<Entry> all;
    for (const BlockView& block : ring(image))
        all.insert(all.end(), block.entries.begin(), block.entries.end());
    return all;
}

// The live regions at the given callers' offsets, with the lengths their length words give.
inline std::map<uint32_t, uint32_t> regionsAt(const FileImage& image,
                                              const std::vector<uint32_t>& offsets) {
    std::map<uint32_t, uint32_t> regions;
    for (uint32_t offset : offsets)
        regions[offset] = image.word(offset - 4);
    return regions;
}

// Every byte below the end of space belongs to exactly one of: the header, a free-space
// block, a free entry or a live region (caller's offset -> length); the only gap allowed
// is the 4-byte tail of a block that was handed a region 4 bytes longer than itself.
inline void expectSpaceAccountedFor(const FileImage& image,
                                    const std::map<uint32_t, uint32_t>& live) {
    struct Piece {
        uint32_t start, length;
        bool block;
    };
    std::vector<Piece> pieces{{0, 12, false}, {kBlock, kBlockSize, false}};
    for (const BlockView& block : ring(image)) {
        if (block.offset != kBlock)
            pieces.push_back({block.offset, kBlockSize, true});
        for (const Entry& e : block.entries)
            pieces.push_back({e.offset, e.length, false});
    }
    for (const auto& [offset, length] : live)
        pieces.push_back({offset - 4, length, false});
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    uint64_t at = 0;
    bool afterBlock = false;
    for (const Piece& piece : pieces) {
        ASSERT_GE(piece.start, at) << "pieces overlap at " << piece.start;
        uint64_t gap = piece.start - at;
        EXPECT_TRUE(gap == 0 || (gap == 4 && afterBlock)) << "unaccounted gap at " << at;
        at = uint64_t{piece.start} + piece.length;
        afterBlock = piece.block;
    }
    uint64_t tail = image.word(4) - at;
    EXPECT_TRUE(tail == 0 || (tail == 4 && afterBlock)) << "space ends at " << image.word(4);
}

} // namespace layout
