// A heap of variable-sized regions inside one binary file. Callers reserve space and get
// a file offset, write there whatever they like, and later give the offset back. Free
// space is kept on disk in a ring of fixed-size free-space blocks, so a file can be closed
// and reopened with its free space intact.
//
// File layout (4-byte words in host order, little-endian on every target we build for):
//   0   start region: the caller's offset of the first region ever handed out, or -1
//   4   end of space: one past the last byte in use
//   8   free-space block size: 268 (32-entry blocks, every new file) or 92 (10 entries)
//   12  the first free-space block, which never moves
// A region of L bytes starts with a length word holding L; the caller's offset points
// 4 bytes further. Every other free-space block lives in a region of exactly one block
// size whose length word its magic overwrites.
//
// Errors go through the library's error handler. After a failed seek, read or write, or
// free-space data that cannot be trusted, the allocator stops handing out or taking back
// space (reserveSpace gives kNone), so a damaged file is never made worse.
#pragma once

#include "kv/KvBinaryFile.h"
#include "kv/KvIntegerMap.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "the file layouts are little-endian raw images");

class KvFreeSpaceList;

class KvFileAllocator : public KvBinaryFile {
public:
    // The offset that stands for "none" in the header and in every result.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Regions are read and written all over the file, so the file keeps this much of
    // itself in memory: a store's working set, written back in large pieces. A store of a
    // million records (about 110 MB) stays whole in it, as a peer that maps its file has it
    // all resident; a smaller file never takes more than its own size.
    static constexpr size_t kCacheLimit = 256 << 20;

    // mode null: "rb+", else "wb+" (see KvBinaryFile). An existing empty file is
    // formatted; any other existing file is read.
    KvFileAllocator(const char* name, const char* mode = nullptr);
    ~KvFileAllocator();

    // The caller's offset of a region of at least n bytes, or kNone. The first region
    // ever handed out becomes the start region.
    uint32_t reserveSpace(uint32_t n);
    // Gives a region back. kNone and the start region (which lives as long as the file)
    // are ignored.
    void releaseSpace(uint32_t offset);

    // A hint that the region at offset, of n bytes asked for, may well be given back soon:
    // what giving it back looks up starts coming into the cache. Changes nothing.
    void expectRelease(uint32_t offset, uint32_t n) const;
    // Whether the free-space list's tables in memory (the blocks by region start and end,
    // their longest regions, the blocks with room) are what its block images alone give.
    // A check for tests: it walks the whole ring.
    bool freeListAgrees() const;

    uint32_t startRegion() const { return startRegion_; }
    // Whether this opening formatted the file (it was missing or empty): it holds no store
    // yet, whatever its mode says (a file made empty beside its journal opens "rb+").
    bool formatted() const { return formatted_; }
    uint32_t endOfSpace() const { return endOfSpace_; }
    static constexpr uint32_t headerSize() { return 12; }

    // For the free-space lists: takes length bytes at the end of space and returns where
    // they start (kNone when the 32-bit space is exhausted).
    uint32_t extendEnd(uint32_t length);
    // For the free-space lists: when the region [start, start + length) reaches the end
    // of space, the end drops to start and the result is true.
    bool trimEnd(uint32_t start, uint32_t length);

    // Seek, then transfer size bytes; a failure is reported as a file error ([SEEKERR],
    // [READERR] or [WRITEERR]) and gives false.
    [[nodiscard]] bool readAt(uint32_t offset, void* data, size_t size);
    [[nodiscard]] bool writeAt(uint32_t offset, const void* data, size_t size);

    void raiseSeekError();
    void raiseReadError();
    void raiseWriteError();

private:
    friend class KvFreeSpaceList;

    void format();
    void readHeader();
    // Reports data read from the file that cannot be right as a read error and stops
    // the allocator.
    void reportDamage();
    [[nodiscard]] bool writeHeaderWord(uint32_t offset, uint32_t value);

    std::unique_ptr<KvFreeSpaceList> list_;
    uint32_t startRegion_;
    uint32_t endOfSpace_;
    // Set once the file or its free-space data failed; from then on nothing is reserved.
    bool failed_;
    bool formatted_ = false;
};

// One free-space block as it lies in the file: entries 0 .. count - 1 describe free
// regions (first byte and whole length), sorted by offset; next links the ring.
template <uint32_t N>
struct KvFreeSpaceBlock {
    uint16_t magic;
    uint16_t reserved;
    uint32_t offsets[N];
    uint32_t lengths[N];
    int32_t count;
    uint32_t next;
};
static_assert(sizeof(KvFreeSpaceBlock<10>) == 92);
static_assert(offsetof(KvFreeSpaceBlock<10>, lengths) == 44);
static_assert(offsetof(KvFreeSpaceBlock<10>, count) == 84);
static_assert(sizeof(KvFreeSpaceBlock<32>) == 268);
static_assert(offsetof(KvFreeSpaceBlock<32>, lengths) == 132);
static_assert(offsetof(KvFreeSpaceBlock<32>, count) == 260);

// The free-space list of one allocator. Only one block is in memory at a time, and it is
// written back after each change.
class KvFreeSpaceList {
public:
    explicit KvFreeSpaceList(KvFileAllocator& file) : file_(file), current_(12) {}
    virtual ~KvFreeSpaceList() = default;
    KvFreeSpaceList(const KvFreeSpaceList&) = delete;
    KvFreeSpaceList& operator=(const KvFreeSpaceList&) = delete;

    // The caller's offset of a region of at least n bytes, or kNone.
    virtual uint32_t allocate(uint32_t n) = 0;
    // Frees the region whose caller's offset is given, reading its length word.
    virtual void deallocate(uint32_t offset) = 0;
    // Starts bringing into the cache what freeing the region [start, start + length) looks
    // up.
    virtual void expect(uint32_t start, uint32_t length) const = 0;
    // Whether the tables kept beside the blocks are what the blocks alone give.
    virtual bool agrees() const = 0;

protected:
    bool failed() const { return file_.failed_; }
    void reportDamage() { file_.reportDamage(); }
    void stop() { file_.failed_ = true; }

    KvFileAllocator& file_;
    uint32_t current_; // offset of the block in memory
};

// The list keeps a mirror of the whole ring in memory: every block's image, the ring's
// order, which blocks have room, and which block holds the free region that ends or starts
// at an offset. The searches that walk the ring block by block (first fit for a request,
// the first block that takes a freed region) then cost a look-up each instead of a walk,
// and go to the same blocks the walk would, so the file's bytes are the same.
template <uint32_t N, uint16_t Magic>
class KvFreeSpaceListOf : public KvFreeSpaceList {
public:
    using Block = KvFreeSpaceBlock<N>;
    static constexpr uint32_t kEntries = N;
    static constexpr uint16_t kMagic = Magic;
    static constexpr uint32_t kBlockSize = sizeof(Block);

    // fresh: writes an empty block at 12 that links to itself; else reads the ring from 12.
    KvFreeSpaceListOf(KvFileAllocator& file, bool fresh);

    uint32_t allocate(uint32_t n) override;
    void deallocate(uint32_t offset) override;
    void expect(uint32_t start, uint32_t length) const override;
    bool agrees() const override;

private:
    // A block of the ring as the mirror knows it. Labels grow along the ring from the block
    // at 12 (label 0), so ring order from any block is label order, wrapping round.
    struct RingBlock {
        uint32_t next = 0;
        uint32_t previous = 0;
        uint64_t label = 0;
        uint32_t longest = 0;  // the longest free region the block lists
        bool withRoom = false; // listed in withRoom_
        Block image{};
    };

    uint32_t count() const { return static_cast<uint32_t>(block_.count); }
    void makeFresh(uint32_t offset, uint32_t next);
    bool readBlock(uint32_t offset);
    bool writeBlock();
    bool checkBlock(uint32_t offset);
    bool loadRing();
    void dropCurrent();
    void freeRegion(uint32_t start, uint32_t length);
    void addBlock(uint32_t start, uint32_t length);

    // Giving a region to a block in place: the block's image in the mirror merges it into an
    // entry it touches (folding in the following entry when it closes the gap between them)
    // or else takes it in offset order while there is room; the tables learn the entries it
    // changed, and the file takes only the words it changed, so its bytes end as a whole
    // write would leave them. False when the block neither touches the region nor has room.
    bool addInPlace(uint32_t offset, RingBlock& node, uint32_t start, uint32_t length);
    bool joinInPlace(uint32_t offset, RingBlock& node, uint32_t i, uint32_t start, uint32_t length);
    bool prependInPlace(uint32_t offset, RingBlock& node, uint32_t i, uint32_t start,
                        uint32_t length);
    bool insertInPlace(uint32_t offset, RingBlock& node, uint32_t start, uint32_t length);
    // Taking a region from a block in place, the same way.
    uint32_t takeInPlace(uint32_t offset, RingBlock& node, uint32_t& length);
    static bool leavesRing(uint32_t offset, const RingBlock& node);
    static uint32_t longestOf(const Block& image);
    // Puts the region into the image in offset order (there is room); its place.
    static uint32_t insertImageEntry(Block& image, uint32_t start, uint32_t length);
    // Removes entry i of the image; the place it leaves at the end is cleared.
    static void removeImageEntry(Block& image, uint32_t i);
    // The fields [first, first + n) of the block at offset, written as its image holds them.
    template <class Field>
    bool writeFields(uint32_t offset, const Block& image, const Field* first, uint32_t n);
    // Keeps withRoom_ in step with the image's entry count.
    void noteRoom(uint32_t offset, RingBlock& node);

    // The mirror.
    void mirror(uint32_t offset, const Block& image);
    void forget(uint32_t offset, const Block& image);
    // Forgets that the block lists the region, unless another block has taken it since; the
    // same for its start or its end alone.
    void forgetRegion(uint32_t block, uint32_t start, uint32_t length);
    void forgetStart(uint32_t block, uint32_t start);
    void forgetEnd(uint32_t block, uint32_t end);
    void insertAfter(uint32_t at, uint32_t offset);
    void unlinkBlock(uint32_t offset);
    void relabel();
    // The first block from the current one, in ring order, that takes the freed region;
    // kNone when none does.
    uint32_t blockTaking(uint32_t start, uint32_t length) const;

    // The ring's blocks by offset, looked up several times by every take and return: one
    // open-addressing table of blocks that never move.
    class Ring {
    public:
        // The block at offset, made when missing.
        RingBlock& operator[](uint32_t offset) {
            std::unique_ptr<RingBlock>& block = blocks_[offset];
            if (!block)
                block = std::make_unique<RingBlock>();
            return *block;
        }
        // The block at offset, which must be in the ring.
        RingBlock& at(uint32_t offset) const {
            RingBlock* block = find(offset);
            if (!block)
                throw std::out_of_range("KvFreeSpaceList: no block at that offset");
            return *block;
        }
        RingBlock* find(uint32_t offset) const {
            const std::unique_ptr<RingBlock>* block = blocks_.find(offset);
            return block ? block->get() : nullptr;
        }
        bool count(uint32_t offset) const { return find(offset) != nullptr; }
        size_t size() const { return blocks_.size(); }
        void erase(uint32_t offset) { blocks_.erase(offset); }

    private:
        KvIntegerMap<uint32_t, std::unique_ptr<RingBlock>> blocks_;
    };

    // A copy of a block's image for the edits that write a block whole (a new block, the
    // block before one emptied out of the ring); loaded afresh before each, as the others
    // edit the images in the mirror and leave it behind.
    Block block_;
    Ring ring_;
    std::set<std::pair<uint64_t, uint32_t>> withRoom_; // (label, offset) of blocks not full
    KvIntegerMap<uint32_t, uint32_t> byEnd_;           // end of a free region: its block
    KvIntegerMap<uint32_t, uint32_t> byStart_;         // start of a free region: its block
};

class KvFreeSpaceList10 final : public KvFreeSpaceListOf<10, 0x1234> {
public:
    using KvFreeSpaceListOf::KvFreeSpaceListOf;
};

class KvFreeSpaceList32 final : public KvFreeSpaceListOf<32, 0x1235> {
public:
    using KvFreeSpaceListOf::KvFreeSpaceListOf;
};

extern template class KvFreeSpaceListOf<10, 0x1234>;
extern template class KvFreeSpaceListOf<32, 0x1235>;
