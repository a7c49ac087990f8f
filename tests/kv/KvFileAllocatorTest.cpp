/*
 * Tests KvFileAllocator, which hands out regions of a file and keeps the free space in the file
 * itself. The file begins with three header words at 0, 4 and 8: the start region (kNone until one
 * is reserved), the end of space, and the free-space block size. The first block follows at 12, so
 * a new file ends at 280. Each region is preceded by a 4-byte length word, and free entries live
 * in blocks linked into a ring. Besides checks of exact bytes and errors, WalkingHeap redoes every
 * operation as a plain walk over an in-memory copy, and the allocator must match its offsets and
 * bytes.
 */
#include "kv/KvFileAllocator.h"
#include "tests/kv/AllocatorLayout.h"
#include "tests/kv/FileImage.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace layout;

// A 32-entry block takes 268 bytes after the 12-byte header, so the first region's length word
// sits at 280 and its offset is 284.
constexpr uint32_t kNone = KvFileAllocator::kNone;
constexpr uint32_t kFirstRegion = 280;

// Keeps one allocator on a file in a temporary directory, so a test can reopen the same file and
// read its bytes between steps.
class KvFileAllocatorTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("heap.bin");

    // Opens the file anew (closing the one open before).
    KvFileAllocator* open() {
        heap_.reset();
        heap_ = std::make_unique<KvFileAllocator>(path.c_str());
        return heap_.get();
    }
    void close() { heap_.reset(); }
    // The file as it stands, with whatever the open allocator has buffered.
    FileImage image() const {
        if (heap_) {
            EXPECT_TRUE(heap_->flush());
        }
        return FileImage(path);
    }
    // A region's length word is the 4 bytes just before the offset the caller was given.
    uint32_t lengthWord(uint32_t offset) const { return image().word(offset - 4); }

private:
    std::unique_ptr<KvFileAllocator> heap_;
};

// A file created empty must be formatted to exactly 280 bytes: no start region, end of space 280,
// block size 268, the block's magic in bytes 12 and 13, and the lone block linked to itself at 12.
TEST_F(KvFileAllocatorTest, FormatsAnEmptyFileExactly) {
    std::fclose(std::fopen(path.c_str(), "wb"));
    { KvFileAllocator file(path.c_str()); }
    std::vector<uint8_t> expected(280, 0);
    FileImage want(path);
    want.bytes() = expected;
    want.setWord(0, 0xFFFFFFFF);
    want.setWord(4, 280);
    want.setWord(8, 268);
    want.bytes()[12] = 0x35;
    want.bytes()[13] = 0x12;
    want.setWord(kBlock + kNextAt, 12);
    EXPECT_EQ(image().bytes(), want.bytes());
}

// A missing file is opened with mode "wb+", which creates it, and is then formatted the same way.
TEST_F(KvFileAllocatorTest, AMissingFileIsCreatedAndFormatted) {
    KvFileAllocator file(path.c_str());
    EXPECT_STREQ(file.mode(), "wb+");
    EXPECT_EQ(file.startRegion(), kNone);
    EXPECT_EQ(file.endOfSpace(), kFirstRegion);
    EXPECT_EQ(KvFileAllocator::headerSize(), 12u);
}

// Regions are laid one after another from the end of space, so each offset is the old end plus 4,
// and the first region reserved becomes the start region.
TEST_F(KvFileAllocatorTest, ReservesRegionsWithTheirLengthWords) {
    auto file = open();
    EXPECT_EQ(file->reserveSpace(40), 284u);
    EXPECT_EQ(file->startRegion(), 284u);
    EXPECT_EQ(file->endOfSpace(), 324u);
    FileImage afterFirst = image();
    EXPECT_EQ(afterFirst.word(0), 284u) << "the first region becomes the start region";
    EXPECT_EQ(afterFirst.word(4), 324u);
    EXPECT_EQ(afterFirst.word(280), 44u);

    struct Case {
        uint32_t request, length;
    };
    // The length word counts itself and is rounded up to a multiple of 4 by (n + 7) & ~3: 0 gives
    // 4, 1 gives 8, 5 gives 12 and 100 gives 104.
    const Case cases[] = {{1, 8}, {0, 4}, {4, 8}, {5, 12}, {8, 12}, {100, 104}};
    uint32_t end = 324;
    for (const Case& c : cases) {
        uint32_t offset = file->reserveSpace(c.request);
        EXPECT_EQ(offset, end + 4) << "request " << c.request;
        EXPECT_EQ(lengthWord(offset), c.length) << "request " << c.request;
        end += c.length;
        EXPECT_EQ(file->endOfSpace(), end);
    }
    EXPECT_EQ(image().word(0), 284u) << "later regions leave the start region alone";
}

// Releasing a region that reaches the end of space lowers the end to its length word instead of
// adding a free entry. Releasing a then lowers the end again, because a is now the last region.
TEST_F(KvFileAllocatorTest, FreeingTheLastRegionLowersTheEndOfSpace) {
    auto file = open();
    file->reserveSpace(40);
    uint32_t a = file->reserveSpace(16);
    uint32_t b = file->reserveSpace(16);
    file->releaseSpace(b);
    EXPECT_EQ(file->endOfSpace(), b - 4);
    EXPECT_TRUE(freeEntries(image()).empty());
    file->releaseSpace(a);
    EXPECT_EQ(file->endOfSpace(), a - 4);
    EXPECT_EQ(image().word(4), a - 4);
    EXPECT_EQ(file->reserveSpace(16), a) << "the end hands the space out again";
}

// The 0-byte region reserved first becomes the start region, which release ignores, so a, b and c
// are ordinary. Freed in any order, including b last to close the gap, the neighbours must end as
// one entry that starts at a's length word and covers 24 bytes per freed region.
TEST_F(KvFileAllocatorTest, NeighbouringFreeRegionsMergeInAnyOrder) {
    // Regions a, b, c of 20 bytes each (length words 24), with d keeping them off the end.
    const std::vector<std::vector<int>> orders = {{0, 1},    {1, 0},    {0, 2, 1},
                                                  {2, 0, 1}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& order : orders) {
        close();
        std::remove(path.c_str());
        auto file = open();
        file->reserveSpace(0);
        uint32_t regions[3];
        for (uint32_t& r : regions)
            r = file->reserveSpace(20);
        file->reserveSpace(20);
        // first and last track the lowest and highest index freed. Every listed order frees a run
        // of neighbours, so together they bound the single entry expected.
        uint32_t first = 99, last = 0;
        for (int i : order) {
            file->releaseSpace(regions[i]);
            first = std::min<uint32_t>(first, i);
            last = std::max<uint32_t>(last, i);
        }
        std::vector<Entry> expected{{regions[first] - 4, 24 * (last - first + 1)}};
        EXPECT_EQ(freeEntries(image()), expected) << "order of " << order.size();
    }
}

// First fit takes the front of the 64-byte entry. A request of 20 gets 24 bytes, and the 40 bytes
// left, being at least 8, stay as an entry that starts 24 bytes further on.
TEST_F(KvFileAllocatorTest, FreeEntriesAreHandedOutFirstFitAndSplit) {
    auto file = open();
    file->reserveSpace(0);
    uint32_t big = file->reserveSpace(60); // 64 bytes
    file->reserveSpace(0);
    file->releaseSpace(big);
    uint32_t part = file->reserveSpace(20); // 24 bytes from the front of the entry
    EXPECT_EQ(part, big);
    EXPECT_EQ(lengthWord(part), 24u);
    EXPECT_EQ(freeEntries(image()), (std::vector<Entry>{{big - 4 + 24, 40}}));
}

// An entry is split only when 8 or more bytes would remain. Here 16 - 12 leaves 4, so the whole 16
// goes, the length word says 16, and a later release returns all 16.
TEST_F(KvFileAllocatorTest, AnEntryTooSmallToSplitIsHandedOutWhole) {
    auto file = open();
    file->reserveSpace(0);
    uint32_t region = file->reserveSpace(12); // 16 bytes
    file->reserveSpace(0);
    file->releaseSpace(region);
    uint32_t again = file->reserveSpace(8); // wants 12, the 4 left over go with it
    EXPECT_EQ(again, region);
    EXPECT_EQ(lengthWord(again), 16u);
    EXPECT_TRUE(freeEntries(image()).empty());
    file->releaseSpace(again);
    EXPECT_EQ(freeEntries(image()), (std::vector<Entry>{{region - 4, 16}}));
}

// Releasing kNone or the start region must not change a byte, and the start region must stay set.
TEST_F(KvFileAllocatorTest, StrayReleasesChangeNothing) {
    auto file = open();
    uint32_t start = file->reserveSpace(40);
    file->reserveSpace(8);
    FileImage before = image();
    file->releaseSpace(kNone);
    file->releaseSpace(start);
    EXPECT_EQ(image().bytes(), before.bytes());
    EXPECT_EQ(file->startRegion(), start);
}

// Keeps every other region so that none of the freed ones can merge.
std::vector<uint32_t> freeUnrelated(KvFileAllocator& file, int n) {
    // Reserving a 0-byte region after each 4-byte one puts a live region between every two freed
    // ones, so each release makes its own 8-byte entry.
    std::vector<uint32_t> freed;
    for (int i = 0; i < n; ++i) {
        freed.push_back(file.reserveSpace(4));
        file.reserveSpace(0);
    }
    for (uint32_t offset : freed)
        file.releaseSpace(offset);
    return freed;
}

// 33 entries overflow one 32-entry block. A second 268-byte block is therefore reserved from the
// end of space, linked after the first and back to 12, and it takes the 33rd entry.
TEST_F(KvFileAllocatorTest, TheRingGrowsWhenEveryBlockIsFullAndShrinksWhenOneEmpties) {
    auto file = open();
    file->reserveSpace(0);
    std::vector<uint32_t> freed = freeUnrelated(*file, 33);
    // The last 8-byte region starts at freed.back() - 4 and its 4-byte neighbour follows it, so
    // space ran to freed.back() + 8.
    uint32_t newBlock = freed.back() + 8; // the end of space when the block was needed

    std::vector<BlockView> blocks = ring(image());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].count, 32);
    EXPECT_EQ(blocks[0].next, newBlock) << "the new block follows the current one";
    EXPECT_EQ(blocks[1].magic, 0x1235);
    EXPECT_EQ(blocks[1].next, kBlock);
    EXPECT_EQ(blocks[1].entries, (std::vector<Entry>{{freed.back() - 4, 8}}));
    EXPECT_EQ(lengthWord(newBlock + 4), 0x1235u) << "the magic overwrites the length word";

    // Reopened, the free space is still there. Emptying the first block moves the second
    // one into it, and the second block's region, at the end, goes back to the end.
    file = open();
    for (uint32_t offset : freed)
        EXPECT_EQ(file->reserveSpace(4), offset);
    EXPECT_EQ(file->endOfSpace(), newBlock);
    blocks = ring(image());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].next, kBlock);
    EXPECT_EQ(blocks[0].count, 0);
}

// The 100-byte region keeps the second block from being the last thing in the file, so freeing
// that block's region later must make a free entry rather than lower the end. The 32 reservations
// of 4 drain the first block. Its successor is then copied into it at 12, and the successor's 268
// bytes become a second entry, not merged with the first because a live 4-byte region lies between
// them.
TEST_F(KvFileAllocatorTest, EmptyingTheFirstBlockMovesItsSuccessorIntoIt) {
    auto file = open();
    file->reserveSpace(0);
    std::vector<uint32_t> freed = freeUnrelated(*file, 33);
    file->reserveSpace(100); // keeps the second block off the end of space
    // The first block's 32 entries go; the second block then holds the only entry.
    for (int i = 0; i < 32; ++i)
        file->reserveSpace(4);
    std::vector<BlockView> blocks = ring(image());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].count, 2) << "the moved entry and the second block's own region";
    EXPECT_EQ(blocks[0].entries[0], (Entry{freed.back() - 4, 8}));
    EXPECT_EQ(blocks[0].entries[1], (Entry{freed.back() + 8, kBlockSize}));
}

// Builds by hand a ten-entry layout: block size word 92, magic bytes 0x34 then 0x12, the block
// linked to itself, and end of space 104 = 12 + 92, so the first region comes at 108. The
// allocator must keep that capacity, so an 11th unrelated free starts a second block with the same
// magic and leaves the header's 92 unchanged.
TEST_F(KvFileAllocatorTest, TenEntryFilesKeepTheirForm) {
    {
        FileImage made(path);
        made.bytes().assign(104, 0);
        made.setWord(0, kNone);
        made.setWord(4, 104);
        made.setWord(8, 92);
        made.bytes()[12] = 0x34;
        made.bytes()[13] = 0x12;
        made.setWord(kBlock + 88, kBlock);
        made.save();
    }
    auto file = open();
    EXPECT_EQ(file->reserveSpace(4), 108u);
    std::vector<uint32_t> freed = freeUnrelated(*file, 11);
    FileImage after = image();
    EXPECT_EQ(after.word(8), 92u);
    std::vector<BlockView> blocks = ring(after, 10);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].count, 10);
    EXPECT_EQ(blocks[1].magic, 0x1234);
    EXPECT_EQ(blocks[1].entries, (std::vector<Entry>{{freed.back() - 4, 8}}));
}

// Random reserves and releases, with each live region filled with its step's mark. Every 1500
// steps the file is closed, its bytes are checked and it is reopened; every 11 steps
// freeListAgrees must hold.
TEST_F(KvFileAllocatorTest, RandomUseKeepsRegionsApartAndSpaceAccountedFor) {
    std::mt19937 random(7);
    std::map<uint32_t, uint32_t> live; // caller's offset -> bytes asked for
    std::map<uint32_t, uint8_t> fill;
    auto file = open();
    for (int step = 0; step < 6000; ++step) {
        bool reserve = live.empty() || random() % 100 < 55;
        if (reserve) {
            uint32_t n = uint32_t(random() % 3 == 0 ? random() % 600 : random() % 40);
            uint32_t offset = file->reserveSpace(n);
            ASSERT_NE(offset, kNone);
            ASSERT_FALSE(live.count(offset)) << "region handed out twice";
            uint8_t mark = static_cast<uint8_t>(step);
            std::vector<uint8_t> bytes(n, mark);
            ASSERT_TRUE(file->writeAt(offset, bytes.data(), n));
            live[offset] = n;
            fill[offset] = mark;
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            // Releasing the start region is ignored, so removing it from live here would leave the
            // model out of step with the file.
            if (it->first == file->startRegion())
                continue;
            file->releaseSpace(it->first);
            fill.erase(it->first);
            live.erase(it);
        }
        if (step % 1500 == 1499) {
            close();
            FileImage now = image();
            std::map<uint32_t, uint32_t> regions;
            for (const auto& [offset, n] : live) {
                uint32_t length = now.word(offset - 4);
                // A length word is at least n + 4 and at most 4 above the rounded length, because
                // a whole entry handed out brings up to 4 spare bytes; n = 8 allows 12 to 16.
                ASSERT_GE(length, n + 4);
                ASSERT_LE(length, ((n + 7) & ~3u) + 4);
                regions[offset] = length;
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(now.bytes()[offset + i], fill[offset]) << "region overwritten";
            }
            expectSpaceAccountedFor(now, regions);
            file = open();
            ASSERT_TRUE(file->freeListAgrees()) << "reopened at step " << step;
        }
        if (step % 11 == 0) {
            ASSERT_TRUE(file->freeListAgrees()) << "step " << step;
        }
    }
}

// The free-space list as a plain walk round the ring, block by block, over a file image in
// memory: the allocator, which finds its blocks without walking, must hand out the same
// offsets and leave the same bytes.
class WalkingHeap {
public:
    // Starts as the formatted empty file: no start region, end 280, block size 268, and one block
    // at 12 linked to itself.
    WalkingHeap() : bytes_(kFirstRegion, 0) {
        put(0, kNone);
        put(4, kFirstRegion);
        put(8, 268);
        fresh(12, 12);
        writeBlock();
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // The file's bytes over the walk's length, zeros where the file is shorter: what the
    // walk's bytes must equal.
    std::vector<uint8_t> sized(const FileImage& image) const {
        std::vector<uint8_t> bytes = image.bytes();
        bytes.resize(bytes_.size(), 0);
        return bytes;
    }

    // As in the allocator, the first region reserved becomes the start region.
    uint32_t reserve(uint32_t n) {
        uint32_t offset = allocate(n);
        if (word(0) == kNone)
            put(0, offset);
        return offset;
    }
    // Releasing the start region does nothing; any other region is freed with the length read from
    // its length word.
    void release(uint32_t offset) {
        if (offset != word(0))
            freeRegion(offset - 4, word(offset - 4));
    }

private:
    using Block = KvFreeSpaceBlock<32>;

    uint32_t word(uint32_t at) const {
        uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + at, 4);
        return value;
    }
    void put(uint32_t at, uint32_t value) {
        if (bytes_.size() < at + 4)
            bytes_.resize(at + 4, 0);
        std::memcpy(bytes_.data() + at, &value, 4);
    }
    // Begins a new empty block in memory with the block magic and a ring link; it reaches the
    // bytes only through writeBlock.
    void fresh(uint32_t at, uint32_t next) {
        block_ = Block{};
        block_.magic = 0x1235;
        block_.next = next;
        current_ = at;
    }
    void readBlock(uint32_t at) {
        current_ = at;
        std::memcpy(&block_, bytes_.data() + at, sizeof block_);
    }
    void writeBlock() {
        if (bytes_.size() < current_ + sizeof block_)
            bytes_.resize(current_ + sizeof block_, 0);
        std::memcpy(bytes_.data() + current_, &block_, sizeof block_);
    }
    // Moves to the next block unless that would come back round to the block where the search
    // began.
    bool advance(uint32_t from) {
        if (block_.next == from)
            return false;
        readBlock(block_.next);
        return true;
    }
    // Shifts the later entries down and zeroes the vacated last slot, so an emptied slot reads as
    // zero in the file.
    void removeEntry(int i) {
        for (int j = i; j + 1 < block_.count; ++j) {
            block_.offsets[j] = block_.offsets[j + 1];
            block_.lengths[j] = block_.lengths[j + 1];
        }
        block_.offsets[block_.count - 1] = block_.lengths[block_.count - 1] = 0;
        --block_.count;
    }
    // First fit within the current block. A large enough entry is split from its front when 8 or
    // more bytes would remain; otherwise it is handed out whole and length is raised so the length
    // word covers it. For example, an entry of 16 against a length of 12 leaves 4, so length
    // becomes 16 and the entry is removed.
    uint32_t take(uint32_t& length) {
        for (int i = 0; i < block_.count; ++i) {
            if (block_.lengths[i] < length)
                continue;
            uint32_t start = block_.offsets[i], rest = block_.lengths[i] - length;
            if (rest >= 8) {
                block_.offsets[i] += length;
                block_.lengths[i] = rest;
            } else {
                length += rest;
                removeEntry(i);
            }
            return start;
        }
        return kNone;
    }
    // Entries stay in offset order. For each entry in turn, the freed range either extends an
    // entry that ends at its start, then absorbs the following entry if they now touch, or extends
    // an entry that starts at its end. Otherwise the range is inserted in order, unless the block
    // already holds 32, in which case false sends the caller on to the next block.
    bool add(uint32_t start, uint32_t length) {
        for (int i = 0; i < block_.count; ++i) {
            if (block_.offsets[i] + block_.lengths[i] == start) {
                block_.lengths[i] += length;
                if (i + 1 < block_.count &&
                    block_.offsets[i] + block_.lengths[i] == block_.offsets[i + 1]) {
                    block_.lengths[i] += block_.lengths[i + 1];
                    removeEntry(i + 1);
                }
                return true;
            }
            if (block_.offsets[i] == start + length) {
                block_.offsets[i] = start;
                block_.lengths[i] += length;
                return true;
            }
        }
        if (block_.count == 32)
            return false;
        int at = 0;
        while (at < block_.count && block_.offsets[at] <= start)
            ++at;
        for (int j = block_.count; j > at; --j) {
            block_.offsets[j] = block_.offsets[j - 1];
            block_.lengths[j] = block_.lengths[j - 1];
        }
        block_.offsets[at] = start;
        block_.lengths[at] = length;
        ++block_.count;
        return true;
    }
    // The search starts at the current block and goes once round the ring; with no fit, the region
    // comes from the end of space. A take that empties a block drops that block unless it is the
    // lone block at 12.
    uint32_t allocate(uint32_t n) {
        uint32_t length = (n + 7) & ~3u;
        uint32_t from = current_;
        uint32_t start;
        while ((start = take(length)) == kNone && advance(from)) {
        }
        if (start == kNone) {
            start = word(4);
            put(4, start + length);
        } else if (block_.count == 0 && !(current_ == 12 && block_.next == 12)) {
            dropCurrent();
        } else {
            writeBlock();
        }
        put(start, length);
        return start + 4;
    }
    // A block other than 12 is unlinked by walking the ring from 12 to its predecessor, and its
    // 268 bytes are then freed. Block 12 cannot leave the ring, so its successor is copied into it
    // and the successor's bytes are freed instead.
    void dropCurrent() {
        uint32_t dropped = current_;
        if (dropped != 12) {
            uint32_t next = block_.next;
            readBlock(12);
            while (block_.next != dropped)
                readBlock(block_.next);
            block_.next = next;
            writeBlock();
            freeRegion(dropped, 268);
        } else {
            uint32_t successor = block_.next;
            readBlock(successor);
            current_ = 12;
            writeBlock();
            freeRegion(successor, 268);
        }
    }
    // A range that reaches the end of space just lowers the end. Otherwise each block is tried
    // from the current one; when all are full, allocate(264), rounded to 268, reserves a new
    // block, which is linked after the current block and takes the range.
    void freeRegion(uint32_t start, uint32_t length) {
        if (start + length >= word(4)) {
            put(4, start);
            return;
        }
        uint32_t from = current_;
        do {
            if (add(start, length)) {
                writeBlock();
                return;
            }
        } while (advance(from));
        uint32_t at = allocate(268 - 4) - 4;
        uint32_t next = block_.next;
        block_.next = at;
        writeBlock();
        fresh(at, next);
        add(start, length);
        writeBlock();
    }

    std::vector<uint8_t> bytes_;
    Block block_{};
    // The current block's copy in memory and its offset in the file; every edit works on this
    // copy.
    uint32_t current_ = 12;
};

// count regions reserved one after another, each where the walk puts it, sized by size();
// their offsets in random order.
template <class Size>
std::vector<uint32_t> reservedInRandomOrder(KvFileAllocator& file, WalkingHeap& walking, int count,
                                            Size size, std::mt19937& random) {
    // Each offset is checked against the walk as it is made, before the order is shuffled for
    // release.
    std::vector<uint32_t> live;
    for (int i = 0; i < count; ++i) {
        const uint32_t n = size();
        const uint32_t offset = file.reserveSpace(n);
        EXPECT_EQ(offset, walking.reserve(n)) << "region " << i;
        live.push_back(offset);
    }
    std::shuffle(live.begin(), live.end(), random);
    return live;
}

// 20000 steps in phases of 2500 that mostly reserve (70%) or mostly release (25% reserving), so
// the ring grows to several blocks and shrinks again. Each offset must equal the walk's, the
// tables are checked every 13 steps and the whole file every 997.
TEST_F(KvFileAllocatorTest, FindsTheBlocksARingWalkFinds) {
    std::mt19937 random(17);
    WalkingHeap walking;
    auto file = open();
    std::vector<uint32_t> live;
    for (int step = 0; step < 20000; ++step) {
        // Phases of mostly reserving and mostly releasing, so the ring grows and shrinks.
        const bool filling = (step / 2500) % 2 == 0;
        if (live.empty() || random() % 100 < (filling ? 70u : 25u)) {
            uint32_t n = uint32_t(random() % 4 == 0 ? random() % 300 : random() % 24);
            uint32_t offset = file->reserveSpace(n);
            ASSERT_EQ(offset, walking.reserve(n)) << "step " << step;
            live.push_back(offset);
        } else {
            size_t i = random() % live.size();
            file->releaseSpace(live[i]);
            walking.release(live[i]);
            // Moving the last offset into the chosen slot removes it in constant time; the order
            // of live does not matter.
            live[i] = live.back();
            live.pop_back();
        }
        // A wrong table shows in the bytes only once it changes which block is chosen, so
        // the tables are compared themselves too.
        if (step % 13 == 0) {
            ASSERT_TRUE(file->freeListAgrees()) << "step " << step;
        }
        if (step % 997 == 0) {
            ASSERT_EQ(walking.sized(image()), walking.bytes()) << "step " << step;
        }
    }
}

// A store's pattern: thousands of small regions made one after another, then given back in
// random order, so that freed regions keep joining one neighbour or closing the gap between
// two and blocks fill, split off and empty. The bytes stay those of the walk at every step.
TEST_F(KvFileAllocatorTest, RegionsGivenBackInRandomOrderLeaveTheBytesOfTheWalk) {
    std::mt19937 random(29);
    WalkingHeap walking;
    auto file = open();
    // Sizes of 8, 12 or 16 give length words of 12, 16 or 20, all laid out back to back.
    const std::vector<uint32_t> live = reservedInRandomOrder(
        *file, walking, 3000, [&] { return uint32_t(8 + random() % 3 * 4); }, random);
    // Stops before releasing if any offset differed, since the walk would then no longer model the
    // file.
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < live.size(); ++i) {
        file->expectRelease(live[i], 12);
        file->releaseSpace(live[i]);
        walking.release(live[i]);
        if (i % 7 == 0) {
            ASSERT_TRUE(file->freeListAgrees()) << "release " << i;
        }
        if (i % 97 == 0 || i + 1 == live.size()) {
            ASSERT_EQ(walking.sized(image()), walking.bytes()) << "release " << i;
        }
    }
}

// A block edited for a take or a release writes only the words the edit changes: joining
// an entry, growing one back, closing the gap between two, going in among them, filling the
// block, splitting an entry or handing it out whole, emptying a block out of the ring. Each
// step must leave the bytes a whole block's write would, and the tables those bytes give,
// before a later step can cover a missed word.
TEST_F(KvFileAllocatorTest, EveryStepLeavesTheBytesOfTheWalkAtOnce) {
    std::mt19937 random(41);
    WalkingHeap walking;
    auto file = open();
    std::vector<uint32_t> live = reservedInRandomOrder(
        *file, walking, 400, [&] { return uint32_t(4 + random() % 4 * 4); }, random);
    ASSERT_FALSE(HasFailure());
    size_t mostBlocks = 1;
    size_t fewestAfter = 0;
    // Mostly releases, which grow the ring as regions scatter, then takes only, which empty
    // blocks out of it.
    for (int step = 0; step < 700; ++step) {
        // Until step 300, three steps in four release; from step 300 every step reserves, mostly 4
        // to 16 bytes and now and then up to 299.
        if (step >= 300 || step % 4 == 3) {
            const auto n = uint32_t(random() % 4 ? 4 + random() % 4 * 4 : random() % 300);
            const uint32_t offset = file->reserveSpace(n);
            ASSERT_EQ(offset, walking.reserve(n)) << "step " << step;
        } else {
            file->releaseSpace(live.back());
            walking.release(live.back());
            live.pop_back();
        }
        ASSERT_TRUE(file->freeListAgrees()) << "step " << step;
        const FileImage now = image();
        ASSERT_EQ(walking.sized(now), walking.bytes()) << "step " << step;
        const size_t blocks = ring(now).size();
        mostBlocks = std::max(mostBlocks, blocks);
        // fewestAfter restarts at each new peak and then follows the smallest ring seen after it,
        // so the checks below show that the ring shrank after reaching its largest size of at
        // least 3 blocks.
        fewestAfter = blocks == mostBlocks ? blocks : std::min(fewestAfter, blocks);
    }
    EXPECT_GE(mostBlocks, 3u);
    EXPECT_LT(fewestAfter, mostBlocks);
}

// Damaged files: the catalogued error, no overrun, no endless walk, and no further use
// of space that can no longer be trusted.
struct Damage {
    const char* name;
    void (*apply)(FileImage& image);
    const char* error;
};

// A file with two blocks in its ring (33 unrelated free regions).
void makeTwoBlockFile(const std::string& path) {
    // Reserving 0 first takes the start region, so all 33 frees that follow are ordinary.
    KvFileAllocator file(path.c_str());
    file.reserveSpace(0);
    freeUnrelated(file, 33);
}

// Counts in the size errors are printed signed, so 0xFFFFFFFF appears as -1, and the magic edit
// changes only the low byte, turning 0x1235 into 0x1234.
const Damage kDamage[] = {
    {"block size in the header", [](FileImage& f) { f.setWord(8, 100); },
     "[FLIST] Free list size error: expected 268, got 100"},
    {"block magic", [](FileImage& f) { f.bytes()[12] = 0x34; },
     "[MAGIC] Bad magic number: 4660 (should be 4661)"},
    {"entry count above the capacity", [](FileImage& f) { f.setWord(kBlock + kCountAt, 33); },
     "[FLIST] Free list size error: expected 32, got 33"},
    {"negative entry count", [](FileImage& f) { f.setWord(kBlock + kCountAt, 0xFFFFFFFF); },
     "[FLIST] Free list size error: expected 32, got -1"},
    {"ring link past the end of space",
     [](FileImage& f) { f.setWord(kBlock + kNextAt, f.word(4)); }, "[READERR] Read error"},
    {"ring link into the header", [](FileImage& f) { f.setWord(kBlock + kNextAt, 4); },
     "[READERR] Read error"},
    {"free entry past the end of space",
     [](FileImage& f) { f.setWord(kBlock + 4 + 4 * 32, 0x10000); }, "[READERR] Read error"},
    {"free entries out of order",
     [](FileImage& f) { f.setWord(kBlock + 4, f.word(kBlock + 8) + 8); }, "[READERR] Read error"},
    {"end of space inside the first block", [](FileImage& f) { f.setWord(4, 100); },
     "[READERR] Read error"},
    {"start region past the end of space", [](FileImage& f) { f.setWord(0, 0x7FFFFFF0); },
     "[READERR] Read error"},
    {"file shorter than the header", [](FileImage& f) { f.bytes().resize(6); },
     "[READERR] Read error"},
    {"file shorter than the first block", [](FileImage& f) { f.bytes().resize(100); },
     "[READERR] Read error"},
};

// Each damaged file must raise its error exactly once on first use. The reservation returns kNone,
// and the release that follows raises nothing more.
TEST_F(KvFileAllocatorTest, DamagedFilesGiveTheCataloguedErrorAndNoFurtherSpace) {
    for (const Damage& damage : kDamage) {
        close();
        std::remove(path.c_str());
        makeTwoBlockFile(path);
        FileImage damaged = image();
        damage.apply(damaged);
        damaged.save();
        KvErrorCapture errors;
        auto file = open();
        EXPECT_EQ(file->reserveSpace(2000), kNone) << damage.name;
        file->releaseSpace(file->endOfSpace() - 8);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{damage.error}) << damage.name;
    }
}

// 66 unrelated frees fill two blocks and start a third. Pointing B back at A makes a cycle that
// never returns to 12. A request that no entry can meet searches the whole ring, so the walk must
// stop with one read error, and afterwards even a small request is refused.
TEST_F(KvFileAllocatorTest, ARingThatNeverReturnsIsCaughtNotWalkedForEver) {
    // Three blocks: 12 -> A -> B -> 12; B is sent back to A instead.
    {
        KvFileAllocator file(path.c_str());
        file.reserveSpace(0);
        freeUnrelated(file, 66);
    }
    FileImage damaged = image();
    std::vector<BlockView> blocks = ring(damaged);
    ASSERT_EQ(blocks.size(), 3u);
    damaged.setWord(blocks[2].offset + kNextAt, blocks[1].offset);
    damaged.save();

    KvErrorCapture errors;
    auto file = open();
    EXPECT_EQ(file->reserveSpace(1000), kNone) << "no block has room, so the search goes round";
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"[READERR] Read error"});
    EXPECT_EQ(file->reserveSpace(4), kNone) << "nothing more is handed out";
}

// Length words of 0x7FFFFFF0, 0, 6 and 1 << 31 must each make the release fail with a read error
// and leave no free entry. Stray offsets 2, 13, 280 and 0x7FFFFFF0 each raise exactly one error,
// and the allocator must still reserve afterwards.
TEST_F(KvFileAllocatorTest, AReleaseWhoseLengthWordIsDamagedIsRefused) {
    auto file = open();
    file->reserveSpace(0);
    uint32_t a = file->reserveSpace(8);
    uint32_t b = file->reserveSpace(8);
    file->reserveSpace(8);
    struct Case {
        uint32_t offset, lengthWord;
    };
    const Case cases[] = {{a, 0x7FFFFFF0}, {a, 0}, {a, 6}, {b, 1u << 31}};
    for (const Case& c : cases) {
        ASSERT_TRUE(file->writeAt(c.offset - 4, &c.lengthWord, 4));
        KvErrorCapture errors;
        file->releaseSpace(c.offset);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{"[READERR] Read error"});
        EXPECT_TRUE(freeEntries(image()).empty());
    }
    for (uint32_t stray : {2u, 13u, 280u, 0x7FFFFFF0u}) {
        KvErrorCapture errors;
        file->releaseSpace(stray);
        EXPECT_EQ(errors.count(), 1u) << stray;
    }
    EXPECT_NE(file->reserveSpace(8), kNone) << "a refused release leaves the allocator working";
}

// Neither request fits in a 32-bit file space after the first 280 bytes, so both are refused
// without moving the end of space, and the next small request still gets 284.
TEST_F(KvFileAllocatorTest, RequestsBeyondTheThirtyTwoBitSpaceAreRefused) {
    auto file = open();
    EXPECT_EQ(file->reserveSpace(0xFFFFFFFF), kNone);
    EXPECT_EQ(file->reserveSpace(0xFFFFFFF0), kNone);
    EXPECT_EQ(file->endOfSpace(), kFirstRegion);
    EXPECT_EQ(file->reserveSpace(4), 284u);
}

// The path lies in a subdirectory the test never creates, so the file cannot be opened; the
// allocator then reports no start region and reserves nothing.
TEST_F(KvFileAllocatorTest, AFileThatCannotBeOpenedHasNoSpace) {
    KvFileAllocator file(dir.file("missing/heap.bin").c_str());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.startRegion(), kNone);
    EXPECT_EQ(file.reserveSpace(4), kNone);
}

} // namespace
