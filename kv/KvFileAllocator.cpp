#include "kv/KvFileAllocator.h"

#include "kv/KvError.h"
#include "kv/KvMessage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>

namespace {

// Copies a block image in 16-byte moves: the compiler's own copy of a structure this size is
// a string move, which costs more to start than the moves take here.
template <class Block>
void copyImage(Block& to, const Block& from) {
    static_assert(std::is_trivially_copyable_v<Block>);
    constexpr size_t kChunk = 16;
    constexpr size_t kWhole = sizeof(Block) / kChunk * kChunk;
    auto* out = reinterpret_cast<char*>(&to);
    const auto* in = reinterpret_cast<const char*>(&from);
    for (size_t at = 0; at < kWhole; at += kChunk) {
        char chunk[kChunk];
        std::memcpy(chunk, in + at, kChunk);
        std::memcpy(out + at, chunk, kChunk);
    }
    std::memcpy(out + kWhole, in + kWhole, sizeof(Block) - kWhole);
}

constexpr uint32_t kFirstBlock = KvFileAllocator::headerSize();

void raiseFileError(KvBinaryFile* file, const KvMessageRecord& record, uint32_t operation) {
    KvFormattedMessage message(record);
    KvRaiseFileError(KvFileError(message, file, operation));
}

bool isWordAligned(uint64_t offset) { return offset % 4 == 0; }

} // namespace

// ---------------------------------------------------------------------------------------
// KvFileAllocator

KvFileAllocator::KvFileAllocator(const char* name, const char* mode)
    : KvBinaryFile(name, mode), startRegion_(kNone), endOfSpace_(kNone), failed_(false) {
    setCacheLimit(kCacheLimit);
    // A store is mostly small and read back whole soon after it was opened.
    setReadAhead(kMostPagesAhead);
    // Open means it is there: no second look by its name.
    if (isOpen()) {
        if (isEmpty())
            format();
        else
            readHeader();
    }
}

KvFileAllocator::~KvFileAllocator() = default;

void KvFileAllocator::format() {
    formatted_ = true;
    startRegion_ = kNone;
    endOfSpace_ = kFirstBlock + KvFreeSpaceList32::kBlockSize;
    const uint32_t header[3] = {kNone, endOfSpace_, KvFreeSpaceList32::kBlockSize};
    if (!writeAt(0, header, sizeof header)) {
        failed_ = true;
        return;
    }
    list_ = std::make_unique<KvFreeSpaceList32>(*this, true);
}

void KvFileAllocator::readHeader() {
    uint32_t header[3];
    if (!readAt(0, header, sizeof header)) {
        failed_ = true;
        return;
    }
    uint32_t blockSize = header[2];
    if (blockSize != KvFreeSpaceList32::kBlockSize && blockSize != KvFreeSpaceList10::kBlockSize) {
        KvFormattedMessage message(KvToolsMessages::FList(),
                                   static_cast<long>(KvFreeSpaceList32::kBlockSize),
                                   static_cast<long>(static_cast<int32_t>(blockSize)));
        KvRaiseExternalError(KvExternalError(message));
        failed_ = true;
        return;
    }
    startRegion_ = header[0];
    endOfSpace_ = header[1];
    // The first block lies inside the space, and the start region, when there is one,
    // is a region behind it.
    uint32_t firstRegion = kFirstBlock + blockSize;
    bool startFits =
        startRegion_ == kNone || (isWordAligned(startRegion_) && startRegion_ >= firstRegion + 4 &&
                                  startRegion_ <= endOfSpace_);
    if (endOfSpace_ == kNone || endOfSpace_ < firstRegion || !startFits) {
        reportDamage();
        return;
    }
    if (blockSize == KvFreeSpaceList32::kBlockSize)
        list_ = std::make_unique<KvFreeSpaceList32>(*this, false);
    else
        list_ = std::make_unique<KvFreeSpaceList10>(*this, false);
}

uint32_t KvFileAllocator::reserveSpace(uint32_t n) {
    if (!list_ || failed_)
        return kNone;
    uint32_t offset = list_->allocate(n);
    if (offset == kNone || failed_)
        return kNone;
    if (startRegion_ == kNone) {
        if (!writeHeaderWord(0, offset))
            return kNone;
        startRegion_ = offset;
    }
    return offset;
}

void KvFileAllocator::releaseSpace(uint32_t offset) {
    if (offset == kNone || offset == startRegion_ || !list_ || failed_)
        return;
    list_->deallocate(offset);
}

void KvFileAllocator::expectRelease(uint32_t offset, uint32_t n) const {
    if (!list_ || failed_ || offset < 4 || n > kNone - 7)
        return;
    list_->expect(offset - 4, (n + 7) & ~3u);
}

bool KvFileAllocator::freeListAgrees() const { return !list_ || list_->agrees(); }

uint32_t KvFileAllocator::extendEnd(uint32_t length) {
    uint64_t end = uint64_t{endOfSpace_} + length;
    // kNone itself must stay out of reach: it means "no offset".
    if (failed_ || end >= kNone)
        return kNone;
    uint32_t start = endOfSpace_;
    if (!writeGrowth()) {
        raiseWriteError();
        failed_ = true;
        return kNone;
    }
    if (!writeHeaderWord(4, static_cast<uint32_t>(end)))
        return kNone;
    endOfSpace_ = static_cast<uint32_t>(end);
    return start;
}

bool KvFileAllocator::trimEnd(uint32_t start, uint32_t length) {
    if (uint64_t{start} + length < endOfSpace_)
        return false;
    // A failed write stops the allocator; the region is then simply not given back.
    if (writeHeaderWord(4, start))
        endOfSpace_ = start;
    return true;
}

bool KvFileAllocator::writeHeaderWord(uint32_t offset, uint32_t value) {
    if (writeAt(offset, &value, sizeof value))
        return true;
    failed_ = true;
    return false;
}

bool KvFileAllocator::readAt(uint32_t offset, void* data, size_t size) {
    if (!moveTo(offset)) {
        raiseSeekError();
        return false;
    }
    if (!readChars(static_cast<char*>(data), size)) {
        raiseReadError();
        return false;
    }
    return true;
}

bool KvFileAllocator::writeAt(uint32_t offset, const void* data, size_t size) {
    if (!moveTo(offset)) {
        raiseSeekError();
        return false;
    }
    if (!writeChars(static_cast<const char*>(data), size)) {
        raiseWriteError();
        return false;
    }
    return true;
}

void KvFileAllocator::raiseSeekError() {
    raiseFileError(this, KvToolsMessages::SeekErr(), KvFileError::kSeek);
}

void KvFileAllocator::raiseReadError() {
    raiseFileError(this, KvToolsMessages::ReadErr(), KvFileError::kRead);
}

void KvFileAllocator::raiseWriteError() {
    raiseFileError(this, KvToolsMessages::WriteErr(), KvFileError::kWrite);
}

void KvFileAllocator::reportDamage() {
    raiseReadError();
    failed_ = true;
}

// ---------------------------------------------------------------------------------------
// KvFreeSpaceListOf

template <uint32_t N, uint16_t Magic>
KvFreeSpaceListOf<N, Magic>::KvFreeSpaceListOf(KvFileAllocator& file, bool fresh)
    : KvFreeSpaceList(file), block_{} {
    if (fresh) {
        makeFresh(kFirstBlock, kFirstBlock);
        ring_[kFirstBlock] = RingBlock{kFirstBlock, kFirstBlock, 0, 0, false, Block{}};
        writeBlock();
    } else if (loadRing()) {
        readBlock(kFirstBlock);
    }
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::makeFresh(uint32_t offset, uint32_t next) {
    block_ = Block{};
    block_.magic = Magic;
    block_.next = next;
    current_ = offset;
}

// Reads every block of the ring once, checking it, into the mirror. A ring that does not
// come back to 12 within as many blocks as the space can hold is damaged.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::loadRing() {
    const uint32_t mostBlocks = (file_.endOfSpace() - kFirstBlock) / kBlockSize;
    uint32_t offset = kFirstBlock;
    uint32_t previous = kFirstBlock;
    for (uint64_t label = 0;; label += uint64_t{1} << 32) {
        current_ = offset;
        if (!file_.readAt(offset, &block_, kBlockSize)) {
            stop();
            return false;
        }
        if (!checkBlock(offset))
            return false;
        if (ring_.count(offset) || ring_.size() >= mostBlocks) {
            reportDamage();
            return false;
        }
        ring_[offset] = RingBlock{block_.next, previous, label, 0, false, Block{}};
        mirror(offset, block_);
        previous = offset;
        if (block_.next == kFirstBlock)
            break;
        offset = block_.next;
    }
    ring_[kFirstBlock].previous = previous;
    return true;
}

template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::readBlock(uint32_t offset) {
    const RingBlock* at = ring_.find(offset);
    if (!at) {
        reportDamage();
        return false;
    }
    current_ = offset;
    copyImage(block_, at->image);
    return true;
}

template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::writeBlock() {
    if (!file_.writeAt(current_, &block_, kBlockSize)) {
        stop();
        return false;
    }
    mirror(current_, block_);
    return true;
}

namespace {

// The number of leading words of n in which a and b agree, compared two at a time.
uint32_t leadingAgreement(const uint32_t* a, const uint32_t* b, uint32_t n) {
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + (static_cast<uint32_t>(x) == static_cast<uint32_t>(y) ? 1 : 0);
    }
    return i < n && a[i] == b[i] ? i + 1 : i;
}

// The number of trailing words of n in which a and b agree (a and b end at a + n, b + n).
uint32_t trailingAgreement(const uint32_t* a, const uint32_t* b, uint32_t n) {
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t x, y;
        std::memcpy(&x, a + n - i - 2, 8);
        std::memcpy(&y, b + n - i - 2, 8);
        if (x != y)
            return i + ((x >> 32) == (y >> 32) ? 1 : 0);
    }
    return i < n && a[n - i - 1] == b[n - i - 1] ? i + 1 : i;
}

} // namespace

// The mirror of one block takes the image written. Both images list their regions in
// offset order, so only the regions that differ between them are forgotten or entered.
// A write changes one or two entries and shifts the rest by at most one place, so the
// entries both images share before and after the change are passed over first: the merge
// below then sees only the few that differ. A start or an end that a changed region keeps
// (a region that grows at one side) is not forgotten: it is entered again at once.
template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::mirror(uint32_t offset, const Block& image) {
    RingBlock& node = ring_[offset];
    const Block& old = node.image;
    uint32_t oldCount = static_cast<uint32_t>(old.count);
    uint32_t newCount = static_cast<uint32_t>(image.count);
    const uint32_t both = std::min(oldCount, newCount);
    const uint32_t shared = std::min(leadingAgreement(old.offsets, image.offsets, both),
                                     leadingAgreement(old.lengths, image.lengths, both));
    const uint32_t rest = both - shared;
    const uint32_t tail = std::min(
        trailingAgreement(old.offsets + oldCount - rest, image.offsets + newCount - rest, rest),
        trailingAgreement(old.lengths + oldCount - rest, image.lengths + newCount - rest, rest));
    oldCount -= tail;
    newCount -= tail;
    auto kept = [&](uint32_t at, bool end) {
        for (uint32_t j = shared; j < newCount; ++j) {
            if (image.offsets[j] + (end ? image.lengths[j] : 0) == at)
                return true;
        }
        return false;
    };
    auto drop = [&](uint32_t i) {
        const uint32_t start = old.offsets[i];
        const uint32_t end = start + old.lengths[i];
        if (!kept(start, false))
            forgetStart(offset, start);
        if (!kept(end, true))
            forgetEnd(offset, end);
    };
    auto enter = [&](uint32_t j) {
        byStart_[image.offsets[j]] = offset;
        byEnd_[image.offsets[j] + image.lengths[j]] = offset;
    };
    // Every region that goes is forgotten before any that comes is entered: the two may
    // share a start or an end.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t i = shared, j = shared;
        while (i < oldCount || j < newCount) {
            if (i < oldCount && j < newCount && old.offsets[i] == image.offsets[j] &&
                old.lengths[i] == image.lengths[j]) {
                ++i, ++j;
            } else if (j >= newCount || (i < oldCount && old.offsets[i] <= image.offsets[j])) {
                if (pass == 0)
                    drop(i);
                ++i;
            } else {
                if (pass == 1)
                    enter(j);
                ++j;
            }
        }
    }
    copyImage(node.image, image);
    node.longest = longestOf(image);
    noteRoom(offset, node);
}

// Most writes change a block's entries but not whether it has room.
template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::noteRoom(uint32_t offset, RingBlock& node) {
    const bool room = static_cast<uint32_t>(node.image.count) < N;
    if (room == node.withRoom)
        return;
    if (room)
        withRoom_.insert({node.label, offset});
    else
        withRoom_.erase({node.label, offset});
    node.withRoom = room;
}

// Builds the tables afresh from the images, walking the ring, and compares. Regions are
// disjoint, so every start and every end has one block.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::agrees() const {
    std::map<uint32_t, uint32_t> starts, ends;
    size_t withRoom = 0;
    uint32_t offset = kFirstBlock;
    for (size_t seen = 0; seen < ring_.size(); ++seen) {
        const RingBlock* at = ring_.find(offset);
        if (!at)
            return false;
        const RingBlock& node = *at;
        const auto count = static_cast<uint32_t>(node.image.count);
        uint32_t longest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t start = node.image.offsets[i];
            const uint32_t length = node.image.lengths[i];
            if (!starts.emplace(start, offset).second ||
                !ends.emplace(start + length, offset).second)
                return false;
            longest = std::max(longest, length);
        }
        const bool room = count < N;
        if (node.longest != longest || node.withRoom != room ||
            withRoom_.count({node.label, offset}) != (room ? 1u : 0u))
            return false;
        withRoom += room ? 1 : 0;
        const RingBlock* next = ring_.find(node.next);
        if (!next || next->previous != offset ||
            (node.next == kFirstBlock) != (seen + 1 == ring_.size()))
            return false;
        offset = node.next;
    }
    auto same = [](const KvIntegerMap<uint32_t, uint32_t>& table,
                   const std::map<uint32_t, uint32_t>& fresh) {
        bool alike = table.size() == fresh.size();
        table.forEach([&](uint32_t key, uint32_t block) {
            const auto it = fresh.find(key);
            alike = alike && it != fresh.end() && it->second == block;
        });
        return alike;
    };
    return withRoom_.size() == withRoom && same(byStart_, starts) && same(byEnd_, ends);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::forgetStart(uint32_t block, uint32_t start) {
    if (const uint32_t* first = byStart_.find(start); first && *first == block)
        byStart_.erase(start);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::forgetEnd(uint32_t block, uint32_t end) {
    if (const uint32_t* last = byEnd_.find(end); last && *last == block)
        byEnd_.erase(end);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::forgetRegion(uint32_t block, uint32_t start, uint32_t length) {
    forgetStart(block, start);
    forgetEnd(block, start + length);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::forget(uint32_t offset, const Block& image) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(image.count); ++i)
        forgetRegion(offset, image.offsets[i], image.lengths[i]);
    RingBlock& node = ring_[offset];
    withRoom_.erase({node.label, offset});
    node.withRoom = false;
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::insertAfter(uint32_t at, uint32_t offset) {
    RingBlock& before = ring_[at];
    const uint32_t after = before.next;
    const uint64_t from = before.label;
    const uint64_t to = after == kFirstBlock ? from + (uint64_t{2} << 32) : ring_[after].label;
    ring_[offset] = RingBlock{after, at, from + (to - from) / 2, 0, false, Block{}};
    ring_[at].next = offset;
    ring_[after].previous = offset;
    // No room left between the two labels, or labels running high: number them afresh.
    if (ring_[offset].label == from || ring_[offset].label > (uint64_t{1} << 62))
        relabel();
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::relabel() {
    withRoom_.clear();
    uint32_t offset = kFirstBlock;
    uint64_t label = 0;
    do {
        RingBlock& node = ring_[offset];
        node.label = label;
        label += uint64_t{1} << 32;
        node.withRoom = node.image.count < static_cast<int32_t>(N);
        if (node.withRoom)
            withRoom_.insert({node.label, offset});
        offset = node.next;
    } while (offset != kFirstBlock);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::unlinkBlock(uint32_t offset) {
    RingBlock& node = ring_[offset];
    forget(offset, node.image);
    ring_[node.previous].next = node.next;
    ring_[node.next].previous = node.previous;
    ring_.erase(offset);
}

template <uint32_t N, uint16_t Magic>
uint32_t KvFreeSpaceListOf<N, Magic>::blockTaking(uint32_t start, uint32_t length) const {
    // The steps along the ring from the current block: label differences, since labels lie
    // below 2^63, a block behind the current one comes out farther than every block ahead
    // of it.
    const RingBlock& current = ring_.at(current_);
    // The current block comes first in the walk: with room, it takes the region whichever
    // blocks its neighbours are in.
    if (current.withRoom)
        return current_;
    const uint64_t here = current.label;
    uint32_t best = KvFileAllocator::kNone;
    uint64_t bestDistance = 0;
    auto consider = [&](uint32_t offset, uint64_t label) {
        const uint64_t steps = label - here;
        if (best == KvFileAllocator::kNone || steps < bestDistance) {
            best = offset;
            bestDistance = steps;
        }
    };
    // A block takes the region when one of its regions touches it, or when it has room.
    if (const uint32_t* at = byEnd_.find(start))
        consider(*at, ring_.at(*at).label);
    if (const uint32_t* at = byStart_.find(start + length))
        consider(*at, ring_.at(*at).label);
    auto room = withRoom_.lower_bound({here, 0});
    if (room == withRoom_.end())
        room = withRoom_.begin();
    if (room != withRoom_.end())
        consider(room->second, room->first);
    return best;
}

// Everything the list later trusts is checked as a block comes in: the entry count
// bounds every array access, the entries must be sorted regions inside the space, and
// the link must name a block-sized region inside the space.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::checkBlock(uint32_t offset) {
    if (block_.magic != Magic) {
        KvFormattedMessage message(KvToolsMessages::Magic(), static_cast<long>(block_.magic),
                                   static_cast<long>(Magic));
        KvRaiseExternalError(KvExternalError(message));
        stop();
        return false;
    }
    if (block_.count < 0 || block_.count > static_cast<int32_t>(N)) {
        KvFormattedMessage message(KvToolsMessages::FList(), static_cast<long>(N),
                                   static_cast<long>(block_.count));
        KvRaiseExternalError(KvExternalError(message));
        stop();
        return false;
    }
    const uint64_t firstRegion = kFirstBlock + kBlockSize;
    const uint64_t end = file_.endOfSpace();
    uint64_t previousEnd = firstRegion;
    for (uint32_t i = 0; i < count(); ++i) {
        uint64_t start = block_.offsets[i];
        uint64_t length = block_.lengths[i];
        if (start < previousEnd || !isWordAligned(start) || length < 4 || !isWordAligned(length) ||
            start + length > end) {
            reportDamage();
            return false;
        }
        previousEnd = start + length;
    }
    uint64_t next = block_.next;
    bool linkFits = next == kFirstBlock || (next != offset && next >= firstRegion &&
                                            isWordAligned(next) && next + kBlockSize <= end);
    if (!linkFits) {
        reportDamage();
        return false;
    }
    return true;
}

// First fit, in the block's image in the mirror. A remainder too small to hold a region of
// its own goes with the region. A block emptied and leaving the ring is not written.
template <uint32_t N, uint16_t Magic>
uint32_t KvFreeSpaceListOf<N, Magic>::takeInPlace(uint32_t offset, RingBlock& node,
                                                  uint32_t& length) {
    Block& image = node.image;
    const auto n = static_cast<uint32_t>(image.count);
    for (uint32_t i = 0; i < n; ++i) {
        if (image.lengths[i] < length)
            continue;
        const uint32_t start = image.offsets[i];
        const uint32_t whole = image.lengths[i];
        const uint32_t rest = whole - length;
        const bool split = rest >= 8;
        if (split) {
            forgetStart(offset, start);
            image.offsets[i] += length;
            image.lengths[i] = rest;
            byStart_[image.offsets[i]] = offset;
        } else {
            length += rest;
            forgetRegion(offset, start, whole);
            removeImageEntry(image, i);
            noteRoom(offset, node);
        }
        if (whole == node.longest)
            node.longest = longestOf(image);
        // A removed entry moved the later ones down a place and cleared the last.
        const uint32_t changed = split ? 1 : n - i;
        if (!leavesRing(offset, node))
            static_cast<void>(writeFields(offset, image, image.offsets + i, changed) &&
                              writeFields(offset, image, image.lengths + i, changed) &&
                              (split || writeFields(offset, image, &image.count, 1)));
        return start;
    }
    return KvFileAllocator::kNone;
}

// A block with no entries goes, unless it is the ring's only block.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::leavesRing(uint32_t offset, const RingBlock& node) {
    return node.image.count == 0 && !(offset == kFirstBlock && node.image.next == kFirstBlock);
}

template <uint32_t N, uint16_t Magic>
uint32_t KvFreeSpaceListOf<N, Magic>::longestOf(const Block& image) {
    uint32_t longest = 0;
    for (uint32_t j = 0; j < static_cast<uint32_t>(image.count); ++j)
        longest = std::max(longest, image.lengths[j]);
    return longest;
}

template <uint32_t N, uint16_t Magic>
uint32_t KvFreeSpaceListOf<N, Magic>::allocate(uint32_t n) {
    // Larger requests cannot be described by a 32-bit length word.
    if (failed() || n > KvFileAllocator::kNone - 7)
        return KvFileAllocator::kNone;
    uint32_t length = (n + 7) & ~3u;
    // First fit along the ring from the current block; the mirror tells which blocks list
    // a region long enough without reading them.
    const uint32_t from = current_;
    uint32_t at = from;
    uint32_t start = KvFileAllocator::kNone;
    RingBlock* node = nullptr;
    for (;;) {
        node = &ring_.at(at);
        // The walk ends on the block before the one it started from.
        if (node->longest >= length || node->next == from)
            break;
        at = node->next;
    }
    current_ = at;
    if (node->longest >= length)
        start = takeInPlace(at, *node, length);
    if (failed())
        return KvFileAllocator::kNone;
    if (start == KvFileAllocator::kNone) {
        start = file_.extendEnd(length);
        if (start == KvFileAllocator::kNone)
            return KvFileAllocator::kNone;
    } else if (leavesRing(at, *node) && readBlock(at)) {
        dropCurrent();
    }
    if (failed())
        return KvFileAllocator::kNone;
    if (!file_.writeAt(start, &length, sizeof length)) {
        stop();
        return KvFileAllocator::kNone;
    }
    return start + 4;
}

// Takes the current, empty block out of the ring. The block at 12 cannot move, so when it
// is the one emptied its successor moves into it instead.
template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::dropCurrent() {
    uint32_t dropped = current_;
    if (dropped != kFirstBlock) {
        uint32_t next = block_.next;
        if (!readBlock(ring_.at(dropped).previous))
            return;
        block_.next = next;
        unlinkBlock(dropped);
        if (writeBlock())
            freeRegion(dropped, kBlockSize);
    } else {
        uint32_t successor = block_.next;
        if (!readBlock(successor))
            return;
        const uint32_t after = block_.next;
        unlinkBlock(successor);
        ring_[kFirstBlock].next = after;
        ring_[after].previous = kFirstBlock;
        current_ = kFirstBlock;
        if (writeBlock())
            freeRegion(successor, kBlockSize);
    }
}

// The neighbours looked for and the entries made for the region lie in four unrelated
// places of the two tables: fetched together, they are waited for once.
template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::expect(uint32_t start, uint32_t length) const {
    byEnd_.prefetch(start);
    byStart_.prefetch(start + length);
    byStart_.prefetch(start);
    byEnd_.prefetch(start + length);
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::freeRegion(uint32_t start, uint32_t length) {
    if (file_.trimEnd(start, length) || failed())
        return;
    expect(start, length);
    const uint32_t taker = blockTaking(start, length);
    if (taker != KvFileAllocator::kNone) {
        RingBlock* node = ring_.find(taker);
        if (!node) {
            reportDamage();
            return;
        }
        current_ = taker;
        addInPlace(taker, *node, start, length);
        return;
    }
    // No block takes it: the walk round the ring ends on the block before the current one,
    // and a new block follows the block current then.
    if (readBlock(ring_.at(current_).previous))
        addBlock(start, length);
}

template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::addInPlace(uint32_t offset, RingBlock& node, uint32_t start,
                                             uint32_t length) {
    const Block& image = node.image;
    const auto n = static_cast<uint32_t>(image.count);
    for (uint32_t i = 0; i < n; ++i) {
        if (image.offsets[i] + image.lengths[i] == start)
            return joinInPlace(offset, node, i, start, length);
        if (image.offsets[i] == start + length)
            return prependInPlace(offset, node, i, start, length);
    }
    return n < N && insertInPlace(offset, node, start, length);
}

// Entry i ends where the region starts: it grows over the region, and over the next entry
// too when the region closes the gap to it.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::joinInPlace(uint32_t offset, RingBlock& node, uint32_t i,
                                              uint32_t start, uint32_t length) {
    Block& image = node.image;
    const auto n = static_cast<uint32_t>(image.count);
    const uint32_t end = start + length;
    forgetEnd(offset, start);
    image.lengths[i] += length;
    if (i + 1 < n && image.offsets[i + 1] == end) {
        forgetStart(offset, end);
        image.lengths[i] += image.lengths[i + 1];
        removeImageEntry(image, i + 1);
        node.longest = std::max(node.longest, image.lengths[i]);
        noteRoom(offset, node);
        // The entries after i moved down a place, and the place they left was cleared.
        return writeFields(offset, image, image.offsets + i + 1, n - i - 1) &&
               writeFields(offset, image, image.lengths + i, n - i) &&
               writeFields(offset, image, &image.count, 1);
    }
    byEnd_[end] = offset;
    node.longest = std::max(node.longest, image.lengths[i]);
    return writeFields(offset, image, image.lengths + i, 1);
}

// Entry i starts where the region ends: it grows back over the region.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::prependInPlace(uint32_t offset, RingBlock& node, uint32_t i,
                                                 uint32_t start, uint32_t length) {
    Block& image = node.image;
    forgetStart(offset, start + length);
    byStart_[start] = offset;
    image.offsets[i] = start;
    image.lengths[i] += length;
    node.longest = std::max(node.longest, image.lengths[i]);
    return writeFields(offset, image, image.offsets + i, 1) &&
           writeFields(offset, image, image.lengths + i, 1);
}

// A region that touches none of the block's goes in offset order.
template <uint32_t N, uint16_t Magic>
bool KvFreeSpaceListOf<N, Magic>::insertInPlace(uint32_t offset, RingBlock& node, uint32_t start,
                                                uint32_t length) {
    Block& image = node.image;
    const auto n = static_cast<uint32_t>(image.count);
    const uint32_t at = insertImageEntry(image, start, length);
    byStart_[start] = offset;
    byEnd_[start + length] = offset;
    node.longest = std::max(node.longest, length);
    noteRoom(offset, node);
    return writeFields(offset, image, image.offsets + at, n + 1 - at) &&
           writeFields(offset, image, image.lengths + at, n + 1 - at) &&
           writeFields(offset, image, &image.count, 1);
}

template <uint32_t N, uint16_t Magic>
uint32_t KvFreeSpaceListOf<N, Magic>::insertImageEntry(Block& image, uint32_t start,
                                                       uint32_t length) {
    const auto n = static_cast<uint32_t>(image.count);
    uint32_t at = 0;
    while (at < n && image.offsets[at] <= start)
        ++at;
    std::copy_backward(image.offsets + at, image.offsets + n, image.offsets + n + 1);
    std::copy_backward(image.lengths + at, image.lengths + n, image.lengths + n + 1);
    image.offsets[at] = start;
    image.lengths[at] = length;
    ++image.count;
    return at;
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::removeImageEntry(Block& image, uint32_t i) {
    const auto n = static_cast<uint32_t>(image.count);
    std::copy(image.offsets + i + 1, image.offsets + n, image.offsets + i);
    std::copy(image.lengths + i + 1, image.lengths + n, image.lengths + i);
    image.offsets[n - 1] = 0;
    image.lengths[n - 1] = 0;
    --image.count;
}

template <uint32_t N, uint16_t Magic>
template <class Field>
bool KvFreeSpaceListOf<N, Magic>::writeFields(uint32_t offset, const Block& image,
                                              const Field* first, uint32_t n) {
    const auto within = static_cast<uint32_t>(reinterpret_cast<const char*>(first) -
                                              reinterpret_cast<const char*>(&image));
    if (file_.writeAt(offset + within, first, size_t{n} * sizeof *first))
        return true;
    stop();
    return false;
}

// Every block in the ring is full: a new one joins the ring behind the block that is
// current once its space has been found.
template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::addBlock(uint32_t start, uint32_t length) {
    uint32_t at = allocate(kBlockSize - 4);
    if (at == KvFileAllocator::kNone)
        return;
    at -= 4;
    // The block current once the space is found, which giving space back may have made
    // another one, takes the new block as its next.
    RingBlock* before = ring_.find(current_);
    if (!before) {
        reportDamage();
        return;
    }
    const uint32_t next = before->image.next;
    before->image.next = at;
    if (!writeFields(current_, before->image, &before->image.next, 1))
        return;
    insertAfter(current_, at);
    makeFresh(at, next);
    insertImageEntry(block_, start, length);
    writeBlock();
}

template <uint32_t N, uint16_t Magic>
void KvFreeSpaceListOf<N, Magic>::deallocate(uint32_t offset) {
    if (failed())
        return;
    // The offset must lead to a region whose length word fits the space; anything else
    // is a stray offset or a damaged word, and freeing it would corrupt the free list.
    const uint64_t firstRegion = kFirstBlock + kBlockSize;
    const uint64_t end = file_.endOfSpace();
    uint64_t start = uint64_t{offset} - 4;
    if (offset < 4 || start < firstRegion || !isWordAligned(start) || start + 4 > end) {
        file_.raiseReadError();
        return;
    }
    uint32_t length;
    if (!file_.readAt(static_cast<uint32_t>(start), &length, sizeof length)) {
        stop();
        return;
    }
    if (length < 4 || !isWordAligned(length) || start + length > end) {
        file_.raiseReadError();
        return;
    }
    freeRegion(static_cast<uint32_t>(start), length);
}

template class KvFreeSpaceListOf<10, 0x1234>;
template class KvFreeSpaceListOf<32, 0x1235>;
