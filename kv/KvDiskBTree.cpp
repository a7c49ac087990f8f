#include "kv/KvDiskBTree.h"

#include "kv/KvError.h"
#include "kv/KvMessage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace {

constexpr uint32_t kNone = KvFileAllocator::kNone;
// A sound tree whose nodes hold at least one entry doubles its nodes with every level, so
// no tree that fits a 32-bit file comes near this height; a deeper one is damaged.
constexpr uint32_t kMostLevels = 64;

int compareBytes(const char* a, const char* b, size_t n) { return std::memcmp(a, b, n); }
int compareText(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }

// compareText in line, eight bytes at a time: a look-up compares a key a few times in
// every node on its way, mostly short keys, whose terminator lies in the first eight bytes.
// Within eight bytes, the first that differ and the first that ends a's text tell the
// order at once (bytes in memory order are the word's from its low end up).
inline int compareTextInLine(const char* a, const char* b, size_t n) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            const uint64_t ends = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
            const uint64_t differ = x ^ y;
            if ((differ | ends) == 0)
                continue;
            const int firstDiffering = differ ? std::countr_zero(differ) / 8 : 8;
            const int firstEnd = ends ? std::countr_zero(ends) / 8 : 8;
            if (firstEnd < firstDiffering)
                return 0; // both texts end there alike
            const auto ca = static_cast<unsigned char>(x >> (8 * firstDiffering));
            const auto cb = static_cast<unsigned char>(y >> (8 * firstDiffering));
            return ca < cb ? -1 : 1;
        }
    }
    for (; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Where a node image holds its values and its keys, after the count and 2o + 1 children.
size_t valuesAt(uint32_t order) { return size_t{8} * order + 8; }
size_t keysAt(uint32_t order) { return size_t{16} * order + 8; }

// The processor's cache line, the unit of a prefetch.
constexpr size_t kCacheLine = 64;

uint32_t imageWord(const char* image, size_t at) {
    uint32_t value;
    std::memcpy(&value, image + at, sizeof value);
    return value;
}

bool openedForWriting(const char* mode) {
    return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// KvDiskBTreeNode

namespace {
// The spare images a tree keeps: more than one removal's nodes at once.
constexpr size_t kMostSpareImages = 16;
} // namespace

KvDiskBTreeNode::KvDiskBTreeNode(const KvDiskBTree& tree, ToRead)
    : tree_(tree), order_(tree.info_.order), keyLength_(tree.info_.keyLength),
      valuesAt_(valuesAt(order_)), keysAt_(keysAt(order_)), size_(tree.nodeSize_) {
    if (tree.spareImages_.empty()) {
        image_.reset(new char[size_]);
    } else {
        image_ = std::move(tree.spareImages_.back());
        tree.spareImages_.pop_back();
    }
    data_ = image_.get();
}

KvDiskBTreeNode::~KvDiskBTreeNode() {
    // The node size is fixed once the tree is open, so every spare image fits every node.
    if (size_ == tree_.nodeSize_ && tree_.spareImages_.size() < kMostSpareImages)
        tree_.spareImages_.push_back(std::move(image_));
}

KvDiskBTreeNode::KvDiskBTreeNode(const KvDiskBTree& tree) : KvDiskBTreeNode(tree, ToRead{}) {
    clear();
}

void KvDiskBTreeNode::clear() {
    std::fill(data_, data_ + size_, 0);
    for (uint32_t j = 0; j <= 2 * order_; ++j)
        setChild(j, kNone);
}

uint32_t KvDiskBTreeNode::word(size_t at) const {
    uint32_t value;
    std::memcpy(&value, data_ + at, sizeof value);
    return value;
}

void KvDiskBTreeNode::setWord(size_t at, uint32_t value) {
    std::memcpy(data_ + at, &value, sizeof value);
}

void KvDiskBTreeNode::setKey(uint32_t j, const char* key) {
    std::memmove(data_ + keysAt_ + size_t{keyLength_} * j, key, keyLength_);
}

void KvDiskBTreeNode::copyEntry(uint32_t j, const KvDiskBTreeNode& from, uint32_t i) {
    setKey(j, from.key(i));
    setValue(j, from.value(i));
}

void KvDiskBTreeNode::clearEntry(uint32_t j) {
    std::memset(data_ + keysAt_ + size_t{keyLength_} * j, 0, keyLength_);
    setValue(j, 0);
}

void KvDiskBTreeNode::insertEntry(uint32_t p, const char* key, uint32_t value, uint32_t right) {
    uint32_t c = count();
    char* keys = data_ + keysAt_;
    std::memmove(keys + size_t{keyLength_} * (p + 1), keys + size_t{keyLength_} * p,
                 size_t{keyLength_} * (c - p));
    char* values = data_ + valuesAt_;
    std::memmove(values + size_t{4} * (p + 1), values + size_t{4} * p, 4 * size_t{c - p});
    char* children = data_ + 4;
    std::memmove(children + size_t{4} * (p + 2), children + size_t{4} * (p + 1), 4 * size_t{c - p});
    setKey(p, key);
    setValue(p, value);
    setChild(p + 1, right);
    setCount(c + 1);
}

void KvDiskBTreeNode::append(const char* key, uint32_t value, const char* image) {
    const uint32_t n = count();
    const uint32_t more = imageWord(image, 0);
    setKey(n, key);
    setValue(n, value);
    std::memcpy(data_ + 4 + size_t{4} * (n + 1), image + 4, size_t{4} * (more + 1));
    std::memcpy(data_ + valuesAt_ + size_t{4} * (n + 1), image + valuesAt_, size_t{4} * more);
    std::memcpy(data_ + keysAt_ + size_t{keyLength_} * (n + 1), image + keysAt_,
                size_t{keyLength_} * more);
    setCount(n + 1 + more);
}

void KvDiskBTreeNode::removeEntry(uint32_t p, bool withRightChild) {
    uint32_t c = count();
    char* keys = data_ + keysAt_;
    std::memmove(keys + size_t{keyLength_} * p, keys + size_t{keyLength_} * (p + 1),
                 size_t{keyLength_} * (c - p - 1));
    char* values = data_ + valuesAt_;
    std::memmove(values + size_t{4} * p, values + size_t{4} * (p + 1), 4 * size_t{c - p - 1});
    uint32_t gone = withRightChild ? p + 1 : p;
    char* children = data_ + 4;
    std::memmove(children + size_t{4} * gone, children + size_t{4} * (gone + 1),
                 4 * size_t{c - gone});
    clearEntry(c - 1);
    setChild(c, kNone);
    setCount(c - 1);
}

// ---------------------------------------------------------------------------------------
// KvNodeCache

KvNodeCache::KvNodeCache(KvFileAllocator& file, uint32_t buffers, uint32_t bufferSize,
                         bool keepInner)
    : file_(file), buffers_(std::clamp(buffers, 1u, 0xFFFFFFFFu / std::max(bufferSize, 1u))),
      inUse_(0), size_(bufferSize), lookups_(0), keepsInner_(keepInner && bufferSize >= 8) {}

// A flush that fails leaves the file's error indicator set, which the file's holder reads.
KvNodeCache::~KvNodeCache() { (void)file_.flush(); }

uint32_t KvNodeCache::lookup(uint32_t offset) {
    ++lookups_;
    for (uint32_t i = 0; i < inUse_; ++i)
        if (offsets_[i] == offset)
            return i;
    return kNone;
}

uint32_t KvNodeCache::take() {
    if (inUse_ < buffers_) {
        offsets_.push_back(kNone);
        lastUse_.push_back(0);
        images_.resize(images_.size() + size_);
        return inUse_++;
    }
    return static_cast<uint32_t>(std::min_element(lastUse_.begin(), lastUse_.end()) -
                                 lastUse_.begin());
}

void KvNodeCache::drop(uint32_t offset) {
    for (uint32_t i = 0; i < inUse_; ++i)
        if (offsets_[i] == offset)
            offsets_[i] = kNone;
}

void KvNodeCache::keepInner(uint32_t offset, const char* image) {
    if (keepsInner_)
        keepInner(offset, image, innerAt_.find(offset));
}

void KvNodeCache::keepInner(uint32_t offset, const char* image, uint32_t* slot) {
    if (imageWord(image, 4) == kNone) {
        if (slot)
            forget(offset);
        return;
    }
    if (!slot) {
        uint32_t made;
        if (freeInner_.empty()) {
            made = static_cast<uint32_t>(innerImages_.size());
            innerImages_.push_back(std::make_unique<char[]>(size_));
        } else {
            made = freeInner_.back();
            freeInner_.pop_back();
        }
        slot = &innerAt_[offset];
        *slot = made;
    }
    if (inner(*slot) != image)
        std::memcpy(inner(*slot), image, size_);
}

void KvNodeCache::forget(uint32_t offset) {
    if (const uint32_t* slot = innerAt_.find(offset)) {
        freeInner_.push_back(*slot);
        innerAt_.erase(offset);
    }
}

bool KvNodeCache::read(uint32_t offset, char* image) {
    const char* kept = view(offset);
    if (!kept)
        return false;
    std::memcpy(image, kept, size_);
    return true;
}

const char* KvNodeCache::view(uint32_t offset, bool leaf) {
    // A node with children is kept beside the buffers, with the same bytes as a buffer that
    // holds it too: every descent passes several, found at once without the buffers' scan.
    if (const uint32_t* slot = leaf ? nullptr : innerAt_.find(offset))
        return inner(*slot);
    if (keepsInner_) {
        if (const char* held = file_.bytesAt(offset, size_)) {
            // A leaf seldom lies in the processor's cache, and the search that follows reads
            // its count and keys here and there: its lines are asked for all at once rather
            // than one after another.
            for (size_t at = 0; at < size_; at += kCacheLine)
                __builtin_prefetch(held + at);
            if (imageWord(held, 4) != kNone)
                keepInner(offset, held);
            return held;
        }
    }
    uint32_t i = lookup(offset);
    if (i == kNone) {
        i = take();
        if (i == kNone) {
            file_.raiseReadError();
            return nullptr;
        }
        offsets_[i] = offset;
        if (!file_.moveTo(offset) || !file_.readChars(buffer(i), size_)) {
            offsets_[i] = kNone; // what the buffer holds now is no node image
            file_.raiseReadError();
            return nullptr;
        }
        keepInner(offset, buffer(i));
    }
    lastUse_[i] = lookups_;
    return buffer(i);
}

bool KvNodeCache::write(uint32_t offset, const char* image) {
    if (keepsInner_) {
        if (char* held = file_.bytesToChange(offset, size_)) {
            std::memmove(held, image, size_);
            drop(offset);
            keepInner(offset, held);
            return true;
        }
    }
    uint32_t i = lookup(offset);
    if (i == kNone)
        i = take();
    if (i == kNone) {
        file_.raiseWriteError();
        return false;
    }
    std::memcpy(buffer(i), image, size_);
    offsets_[i] = offset;
    lastUse_[i] = lookups_;
    if (!file_.moveTo(offset) || !file_.writeChars(buffer(i), size_)) {
        offsets_[i] = kNone; // the file does not hold this image
        forget(offset);
        file_.raiseWriteError();
        return false;
    }
    keepInner(offset, image);
    return true;
}

char* KvNodeCache::change(uint32_t offset) {
    if (const uint32_t* slot = innerAt_.find(offset))
        return inner(*slot);
    char* held = keepsInner_ ? file_.bytesToChange(offset, size_) : nullptr;
    if (held)
        drop(offset);
    return held;
}

bool KvNodeCache::changed(uint32_t offset, const char* image) {
    uint32_t* slot = innerAt_.find(offset);
    if (!slot || inner(*slot) != image) {
        if (keepsInner_)
            keepInner(offset, image, slot); // changed where the file holds it
        return true;
    }
    drop(offset);
    if (char* held = file_.bytesToChange(offset, size_)) {
        std::memcpy(held, image, size_);
        return true;
    }
    if (file_.moveTo(offset) && file_.writeChars(image, size_))
        return true;
    forget(offset); // the file does not hold this image
    file_.raiseWriteError();
    return false;
}

// ---------------------------------------------------------------------------------------
// KvDiskBTree

struct KvDiskBTree::Entry {
    explicit Entry(uint32_t keyLength) : key(keyLength + 1, 0) {}
    std::vector<char> key; // k bytes and a terminator
    uint32_t value = kNone;
    uint32_t right = kNone;
};

struct KvDiskBTree::Path {
    explicit Path(const KvDiskBTree& tree) : node(tree, KvDiskBTreeNode::ToRead{}) {}
    uint32_t offset = kNone;
    uint32_t p = 0;
    KvDiskBTreeNode node;
};

KvDiskBTree::KvDiskBTree(KvFileAllocator* file, uint32_t cacheBuffers, int makeNew,
                         uint32_t keyLength, int binaryKeys, uint32_t infoOffset,
                         int startRegionForm, uint32_t order, uint32_t minEntries)
    : compare_(compareText), infoOffset_(startRegionForm == 1 ? kNone : infoOffset), nodeSize_(0),
      file_(file), cacheBuffers_(cacheBuffers), info_{}, height_(0), failed_(false) {
    // Room made now: a node's destructor hands its image back without allocating.
    spareImages_.reserve(kMostSpareImages);
    if (!open(makeNew, keyLength, binaryKeys, startRegionForm, order, minEntries))
        failed_ = true;
}

KvDiskBTree::~KvDiskBTree() {
    const bool unchanged =
        infoOffset_ != kNone && onFileKnown_ && std::memcmp(&info_, &onFile_, sizeof info_) == 0;
    if (!failed_ && cache_ && openedForWriting(file_->mode()) && !unchanged)
        writeInfo();
    cache_.reset();
}

void KvDiskBTree::fromArguments(int32_t format, uint32_t keyLength, int binaryKeys, uint32_t order,
                                uint32_t minEntries) {
    info_ = KvDiskBTreeInfo{.root = kNone,
                            .reserved0 = kNone,
                            .format = format,
                            .entries = 0,
                            .keyLength = keyLength,
                            .order = order,
                            .minEntries = std::min(minEntries, order),
                            .reserved1 = kNone,
                            .reserved2 = 0,
                            .flags = binaryKeys ? 1u : 0u};
}

bool KvDiskBTree::open(int makeNew, uint32_t keyLength, int binaryKeys, int startRegionForm,
                       uint32_t order, uint32_t minEntries) {
    if (!file_ || !file_->isOpen())
        return false;
    if (startRegionForm == 1) {
        fromArguments(-1, keyLength, binaryKeys, order, minEntries);
        if (file_->startRegion() == kNone) {
            uint32_t at = file_->reserveSpace(4);
            if (at == kNone || !file_->writeAt(at, &info_.root, 4))
                return false;
        }
    } else if (infoOffset_ == kNone) {
        if (makeNew != 1)
            infoOffset_ = file_->startRegion();
        if (makeNew == 1 || infoOffset_ == kNone) {
            fromArguments(kRecordFormat, keyLength, binaryKeys, order, minEntries);
            if (!checkParameters(false))
                return false;
            infoOffset_ = file_->reserveSpace(sizeof info_);
            if (infoOffset_ == kNone || !writeInfo())
                return false;
        }
    }
    if (infoOffset_ != kNone) {
        if (!file_->readAt(infoOffset_, &info_, sizeof info_))
            return false;
        onFile_ = info_;
        onFileKnown_ = true;
        if (info_.format != kRecordFormat) {
            fromArguments(-1, keyLength, binaryKeys, order, minEntries);
            infoOffset_ = kNone;
        }
    }
    if (infoOffset_ == kNone && !readRoot())
        return false;
    if (!checkParameters(infoOffset_ != kNone))
        return false;
    // Callers hand over keys of the kind and length they asked for; a record that says
    // otherwise would have the tree read past the end of every binary key it is given.
    bool binary = (info_.flags & 1) != 0;
    if (info_.keyLength != keyLength || binary != (binaryKeys != 0)) {
        reportDamage();
        return false;
    }
    // The root must be a node inside the space, and inside the file: that also bounds the
    // node size, which a damaged record could make enormous, before any node is read.
    if (info_.root != kNone &&
        (!isNodeOffset(info_.root) || !file_->moveToEnd() ||
         uint64_t{info_.root} + nodeSize_ > static_cast<uint64_t>(file_->position()))) {
        reportDamage();
        return false;
    }
    compare_ = infoOffset_ != kNone && (info_.flags & 1) ? compareBytes : compareText;
    cache_ = std::make_unique<KvNodeCache>(*file_, cacheBuffers_, nodeSize_, true);
    return measureHeight();
}

bool KvDiskBTree::readRoot() {
    uint32_t start = file_->startRegion();
    return start == kNone || file_->readAt(start, &info_.root, sizeof info_.root);
}

// The key length and order must describe a node that a region can hold.
bool KvDiskBTree::checkParameters(bool fromFile) {
    uint64_t order = info_.order;
    uint64_t size = 16 * order + 8 + 2 * order * info_.keyLength;
    if (info_.keyLength >= 1 && order >= 1 && order < (1u << 28) && info_.minEntries <= order &&
        size < kNone - 8) {
        nodeSize_ = static_cast<uint32_t>(size);
        return true;
    }
    if (fromFile) {
        reportDamage();
    } else {
        KvFormattedMessage message(KvCoreMessages::Generic(), 0,
                                   "KvDiskBTree: key length or order out of range");
        KvRaiseLogicError(KvLogicError(message));
    }
    return false;
}

bool KvDiskBTree::isNodeOffset(uint32_t offset) const {
    uint32_t start = file_->startRegion();
    return offset != kNone && offset % 4 == 0 &&
           offset > (start == kNone ? KvFileAllocator::headerSize() : start) &&
           uint64_t{offset} + nodeSize_ <= file_->endOfSpace();
}

bool KvDiskBTree::measureHeight() {
    height_ = 0;
    if (info_.root == kNone)
        return true;
    KvDiskBTreeNode node(*this, KvDiskBTreeNode::ToRead{});
    for (uint32_t offset = info_.root; offset != kNone; offset = node.child(0)) {
        if (height_ == kMostLevels) {
            reportDamage();
            return false;
        }
        if (!readNode(offset, node))
            return false;
        ++height_;
    }
    return true;
}

bool KvDiskBTree::writeInfo() {
    bool written;
    if (infoOffset_ != kNone) {
        written = file_->writeAt(infoOffset_, &info_, sizeof info_);
        onFile_ = info_;
        onFileKnown_ = written;
    } else {
        uint32_t start = file_->startRegion();
        written = start != kNone && file_->writeAt(start, &info_.root, sizeof info_.root);
    }
    if (!written)
        failed_ = true;
    return written;
}

void KvDiskBTree::reportDamage() {
    file_->raiseReadError();
    failed_ = true;
}

uint32_t KvDiskBTree::minimum() const { return std::max(info_.minEntries, 1u); }

const char* KvDiskBTree::normalKeyInPlace(const char* key) {
    normalBuffer_.assign(info_.keyLength + 1, 0);
    if (info_.flags & 1)
        std::memcpy(normalBuffer_.data(), key, info_.keyLength);
    else
        std::strncpy(normalBuffer_.data(), key, info_.keyLength);
    return normalBuffer_.data();
}

KvDiskBTree::Entry& KvDiskBTree::scratch(std::unique_ptr<Entry>& entry) {
    if (!entry || entry->key.size() != size_t{info_.keyLength} + 1)
        entry = std::make_unique<Entry>(info_.keyLength);
    entry->value = kNone;
    entry->right = kNone;
    return *entry;
}

KvCString KvDiskBTree::keyString(const char* slot) const {
    size_t length = info_.flags & 1 ? info_.keyLength : strnlen(slot, info_.keyLength);
    return KvCString(slot, static_cast<uint32_t>(length));
}

int KvDiskBTree::compareKeys(const char* a, const char* b) const {
    return compare_ == compareText ? compareTextInLine(a, b, info_.keyLength)
                                   : compare_(a, b, info_.keyLength);
}

uint32_t KvDiskBTree::position(const KvDiskBTreeNode& node, const char* key) const {
    return positionIn(node.data(), key);
}

namespace {

// The first entry of the image whose key is not below key, by the comparison given: the
// first and last keys first, then halving.
template <typename Compare>
uint32_t firstNotBelow(const char* image, const char* keys, size_t k, const char* key,
                       Compare compare) {
    const uint32_t c = imageWord(image, 0);
    const auto keyAt = [keys, k](uint32_t j) { return keys + k * j; };
    if (c == 0 || compare(keyAt(0), key) >= 0)
        return 0;
    uint32_t hi = c - 1;
    if (compare(keyAt(hi), key) < 0)
        return c;
    uint32_t lo = 0;
    while (hi - lo >= 2) {
        uint32_t mid = (lo + hi) / 2;
        if (compare(keyAt(mid), key) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

} // namespace

// The comparison is chosen once for the node, not for each key: text keys, the most used,
// are then compared in line.
uint32_t KvDiskBTree::positionIn(const char* image, const char* key) const {
    const char* keys = image + keysAt(info_.order);
    const size_t k = info_.keyLength;
    if (compare_ == compareText)
        return firstNotBelow(image, keys, k, key, [k](const char* a, const char* b) {
            return compareTextInLine(a, b, k);
        });
    const KvDiskBTreeCompare compare = compare_;
    return firstNotBelow(image, keys, k, key,
                         [compare, k](const char* a, const char* b) { return compare(a, b, k); });
}

const char* KvDiskBTree::viewNode(uint32_t offset, bool leaf) {
    if (!isNodeOffset(offset)) {
        reportDamage();
        return nullptr;
    }
    const char* image = cache_->view(offset, leaf);
    if (!image) {
        failed_ = true;
        return nullptr;
    }
    if (imageWord(image, 0) > 2 * info_.order) {
        reportDamage();
        return nullptr;
    }
    return image;
}

bool KvDiskBTree::readNode(uint32_t offset, KvDiskBTreeNode& node) {
    node.own();
    if (!isNodeOffset(offset)) {
        reportDamage();
        return false;
    }
    if (!cache_->read(offset, node.data())) {
        failed_ = true;
        return false;
    }
    if (node.count() > 2 * info_.order) {
        reportDamage();
        return false;
    }
    return true;
}

bool KvDiskBTree::writeNode(uint32_t offset, const KvDiskBTreeNode& node) {
    if (cache_->write(offset, node.data()))
        return true;
    failed_ = true;
    return false;
}

bool KvDiskBTree::changeNode(uint32_t offset, KvDiskBTreeNode& node) {
    node.own();
    if (!isNodeOffset(offset)) {
        reportDamage();
        return false;
    }
    char* image = cache_->change(offset);
    if (!image)
        return readNode(offset, node);
    if (imageWord(image, 0) > 2 * info_.order) {
        reportDamage();
        return false;
    }
    node.over(image);
    return true;
}

bool KvDiskBTree::storeNode(uint32_t offset, KvDiskBTreeNode& node) {
    if (!node.inPlace())
        return writeNode(offset, node);
    if (cache_->changed(offset, node.data()))
        return true;
    failed_ = true;
    return false;
}

// Every leaf lies at the tree's height: a child link must be -1 exactly there.
bool KvDiskBTree::checkChild(uint32_t child, uint32_t depth) {
    if ((child == kNone) == (depth >= height_))
        return true;
    reportDamage();
    return false;
}

uint32_t KvDiskBTree::newNode(const KvDiskBTreeNode& node) {
    uint32_t offset = file_->reserveSpace(nodeSize_);
    if (offset == kNone || !writeNode(offset, node)) {
        failed_ = true;
        return kNone;
    }
    return offset;
}

bool KvDiskBTree::isShort(uint32_t offset, const KvDiskBTreeNode& node) const {
    return offset == info_.root ? node.count() == 0 : node.count() < minimum();
}

bool KvDiskBTree::locate(const char* key, Path& path) {
    uint32_t depth = 1;
    for (uint32_t offset = info_.root; offset != kNone; ++depth) {
        if (!readNode(offset, path.node))
            return false;
        uint32_t p = position(path.node, key);
        if (p < path.node.count() && compareKeys(key, path.node.key(p)) == 0) {
            path.offset = offset;
            path.p = p;
            return true;
        }
        offset = path.node.child(p);
        if (!checkChild(offset, depth))
            return false;
    }
    return false;
}

int KvDiskBTree::findEntry(const char* key, KvCString& foundKey, uint32_t& value) {
    return find(key, &foundKey, value);
}

int KvDiskBTree::findEntry(const char* key, uint32_t& value) { return find(key, nullptr, value); }

int KvDiskBTree::find(const char* key, KvCString* foundKey, uint32_t& value) {
    value = kNone;
    if (failed_ || !key || info_.root == kNone)
        return 0;
    // Searched in the cache's own images: a look-up changes no node, and copying each
    // node on the way out of the cache cost more than the search in it.
    const char* normal = normalKeyInPlace(key);
    const size_t keysFrom = keysAt(info_.order);
    uint32_t depth = 1;
    for (uint32_t offset = info_.root; offset != kNone; ++depth) {
        const char* image = viewNode(offset, depth >= height_);
        if (!image)
            return 0;
        const uint32_t p = positionIn(image, normal);
        const char* slot = image + keysFrom + size_t{info_.keyLength} * p;
        if (p < imageWord(image, 0) && compareKeys(normal, slot) == 0) {
            value = imageWord(image, valuesAt(info_.order) + size_t{4} * p);
            if (!foundKey)
                return 1;
            // Into the caller's string in place: a caller that looks up one key after
            // another then makes no string for each.
            const auto length = static_cast<uint32_t>(
                info_.flags & 1 ? info_.keyLength : strnlen(slot, info_.keyLength));
            foundKey->replace(0, foundKey->length(), slot, length);
            return 1;
        }
        offset = imageWord(image, 4 + size_t{4} * p);
        if (!checkChild(offset, depth))
            return 0;
    }
    return 0;
}

int KvDiskBTree::replaceValue(const char* key, uint32_t newValue, uint32_t& oldValue) {
    oldValue = kNone;
    if (failed_ || !key || info_.root == kNone)
        return 0;
    const char* normal = normalKeyInPlace(key);
    Path path(*this);
    if (!locate(normal, path))
        return 0;
    oldValue = path.node.value(path.p);
    path.node.setValue(path.p, newValue);
    return writeNode(path.offset, path.node) ? 1 : 0;
}

KvDiskBTreeCompare KvDiskBTree::setCompare(KvDiskBTreeCompare compare) {
    KvDiskBTreeCompare previous = compare_;
    compare_ = compare;
    lastLeaf_ = kNone; // the keys may lie in another order now
    return previous;
}

// ---------------------------------------------------------------------------------------
// Insertion

int KvDiskBTree::insertEntry(const char* key, uint32_t value) {
    if (failed_ || !key)
        return 0;
    Entry& item = scratch(item_);
    std::memcpy(item.key.data(), normalKeyInPlace(key), item.key.size());
    item.value = value;
    // Keys given in rising order (serial numbers, mostly) go one after the other into one
    // leaf: a key after the one inserted last and before the key that follows it (in its
    // leaf, or bounding the leaf from above), with room left, goes there straight, where
    // the walk would take it.
    // The leaf is looked at where the cache holds it, and changed there when the key goes in.
    if (lastLeaf_ != kNone) {
        const char* image = viewNode(lastLeaf_, true);
        if (!image)
            return 0;
        const auto keyAt = [this, image](uint32_t j) {
            return image + keysAt(info_.order) + size_t{info_.keyLength} * j;
        };
        const uint32_t c = imageWord(image, 0);
        const uint32_t p = lastAt_ + 1;
        if (p <= c && c < 2 * info_.order && compareKeys(item.key.data(), keyAt(lastAt_)) > 0 &&
            (p < c ? compareKeys(item.key.data(), keyAt(p)) < 0
                   : !leafBounded_ || compareKeys(item.key.data(), leafBound_.data()) < 0)) {
            KvDiskBTreeNode leaf(*this, KvDiskBTreeNode::ToRead{});
            if (!changeNode(lastLeaf_, leaf))
                return 0;
            leaf.insertEntry(p, item.key.data(), item.value, kNone);
            if (!storeNode(lastLeaf_, leaf))
                return 0;
            lastAt_ = p;
            ++info_.entries;
            return 1;
        }
    }
    Entry& up = scratch(up_);
    Step step = insertBelow(info_.root, 1, item, up, nullptr);
    if (step == Step::Promote) {
        KvDiskBTreeNode root(*this);
        root.insertEntry(0, up.key.data(), up.value, up.right);
        root.setChild(0, info_.root);
        uint32_t offset = newNode(root);
        if (offset == kNone)
            return 0;
        info_.root = offset;
        ++height_;
        if (!writeInfo())
            return 0;
    } else if (step != Step::Done) {
        return 0;
    }
    ++info_.entries;
    return 1;
}

KvDiskBTree::Step KvDiskBTree::insertBelow(uint32_t offset, uint32_t depth, const Entry& item,
                                           Entry& up, const char* bound) {
    if (offset == kNone) {
        up.key = item.key;
        up.value = item.value;
        up.right = kNone;
        return Step::Promote;
    }
    KvDiskBTreeNode node(*this, KvDiskBTreeNode::ToRead{});
    if (!readNode(offset, node))
        return Step::Failed;
    uint32_t p = position(node, item.key.data());
    if (p < node.count() && compareKeys(item.key.data(), node.key(p)) == 0)
        return Step::Duplicate;
    uint32_t child = node.child(p);
    if (!checkChild(child, depth))
        return Step::Failed;
    if (p < node.count() && child != kNone)
        bound = node.key(p);
    Step step = insertBelow(child, depth + 1, item, up, bound);
    if (step != Step::Promote)
        return step;
    if (node.count() < 2 * info_.order) {
        node.insertEntry(p, up.key.data(), up.value, up.right);
        if (!writeNode(offset, node))
            return Step::Failed;
        // Inserted in a leaf: the next key may well follow it there.
        if (child == kNone) {
            lastLeaf_ = offset;
            lastAt_ = p;
            leafBounded_ = bound != nullptr;
            if (bound)
                leafBound_.assign(bound, bound + info_.keyLength);
        }
        return Step::Done;
    }
    return split(node, offset, p, up);
}

// The full node and the promoted entry make 2o + 1 entries in order: the first o stay,
// the middle one goes up, the last o move to a new node on the right.
KvDiskBTree::Step KvDiskBTree::split(KvDiskBTreeNode& node, uint32_t offset, uint32_t p,
                                     Entry& up) {
    lastLeaf_ = kNone; // the leaf may be another now
    const uint32_t o = info_.order;
    const size_t k = info_.keyLength;
    std::vector<char>& keys = splitKeys_;
    std::vector<uint32_t>& values = splitValues_;
    std::vector<uint32_t>& children = splitChildren_;
    keys.resize((2 * o + 1) * k);
    values.resize(2 * o + 1);
    children.resize(2 * o + 2);
    for (uint32_t i = 0, from = 0; i <= 2 * o; ++i) {
        bool promoted = i == p;
        std::memcpy(keys.data() + i * k, promoted ? up.key.data() : node.key(from), k);
        values[i] = promoted ? up.value : node.value(from++);
    }
    for (uint32_t i = 0, from = 0; i <= 2 * o + 1; ++i)
        children[i] = i == p + 1 ? up.right : node.child(from++);

    KvDiskBTreeNode right(*this);
    node.clear();
    for (uint32_t i = 0; i < o; ++i) {
        node.setKey(i, keys.data() + i * k);
        node.setValue(i, values[i]);
        right.setKey(i, keys.data() + (o + 1 + i) * k);
        right.setValue(i, values[o + 1 + i]);
    }
    for (uint32_t i = 0; i <= o; ++i) {
        node.setChild(i, children[i]);
        right.setChild(i, children[o + 1 + i]);
    }
    node.setCount(o);
    right.setCount(o);

    uint32_t rightOffset = newNode(right);
    if (rightOffset == kNone || !writeNode(offset, node))
        return Step::Failed;
    std::memcpy(up.key.data(), keys.data() + o * k, k);
    up.value = values[o];
    up.right = rightOffset;
    return Step::Promote;
}

// ---------------------------------------------------------------------------------------
// Removal

int KvDiskBTree::removeEntry(const char* key, KvCString& removedKey, uint32_t& value) {
    return remove(key, &removedKey, value);
}

int KvDiskBTree::removeEntry(const char* key, uint32_t& value) {
    return remove(key, nullptr, value);
}

int KvDiskBTree::remove(const char* key, KvCString* removedKey, uint32_t& value) {
    if (failed_ || !key || info_.root == kNone)
        return 0;
    lastLeaf_ = kNone; // nodes may merge or go
    const char* normal = normalKeyInPlace(key);
    Entry& removed = scratch(removed_);
    Step step = removeBelow(info_.root, 1, normal, removed);
    if (step == Step::Short) {
        // The root has emptied: its only child, if any, becomes the root.
        KvDiskBTreeNode root(*this, KvDiskBTreeNode::ToRead{});
        if (!readNode(info_.root, root))
            return 0;
        uint32_t old = info_.root;
        info_.root = root.child(0);
        --height_;
        cache_->forget(old);
        file_->releaseSpace(old);
        if (!writeInfo())
            return 0;
    } else if (step != Step::Done) {
        return 0;
    }
    --info_.entries;
    if (removedKey)
        *removedKey = keyString(removed.key.data());
    value = removed.value;
    return 1;
}

// Searched in the cache's own images: of the nodes on the way down only the one that
// holds the key is copied out to be changed; the others are left as they are unless a
// child below runs short.
KvDiskBTree::Step KvDiskBTree::removeBelow(uint32_t offset, uint32_t depth, const char* key,
                                           Entry& removed) {
    const char* image = viewNode(offset, depth >= height_);
    if (!image)
        return Step::Failed;
    const uint32_t p = positionIn(image, key);
    const char* slot = image + keysAt(info_.order) + size_t{info_.keyLength} * p;
    if (p < imageWord(image, 0) && compareKeys(slot, key) == 0)
        return removeAt(offset, depth, p, key, removed);
    const uint32_t child = imageWord(image, 4 + size_t{4} * p);
    if (!checkChild(child, depth))
        return Step::Failed;
    if (child == kNone)
        return Step::Absent;
    Step step = removeBelow(child, depth + 1, key, removed);
    return step == Step::Short ? mend(offset, p) : step;
}

KvDiskBTree::Step KvDiskBTree::removeAt(uint32_t offset, uint32_t depth, uint32_t p,
                                        const char* key, Entry& removed) {
    KvDiskBTreeNode node(*this, KvDiskBTreeNode::ToRead{});
    if (depth >= height_) {
        if (!changeNode(offset, node))
            return Step::Failed;
        std::memcpy(removed.key.data(), node.key(p), info_.keyLength);
        removed.value = node.value(p);
        node.removeEntry(p, true);
        if (!storeNode(offset, node))
            return Step::Failed;
        return isShort(offset, node) ? Step::Short : Step::Done;
    }
    // The key trades places with its in-order successor, the first entry of the
    // leftmost leaf under child p + 1, and is then removed from that leaf.
    const uint32_t i = p + 1;
    const char* image = viewNode(offset);
    if (!image)
        return Step::Failed;
    const uint32_t child = imageWord(image, 4 + size_t{4} * i);
    // The walk down to the leaf reads nodes, which could move the bytes of a node changed
    // in place: the node is taken to change once the leaf is found.
    KvDiskBTreeNode leaf(*this, KvDiskBTreeNode::ToRead{});
    const uint32_t leafOffset = leftmostLeaf(child, depth);
    if (leafOffset == kNone || !changeNode(offset, node) || !changeNode(leafOffset, leaf))
        return Step::Failed;
    if (leaf.count() == 0) {
        reportDamage();
        return Step::Failed;
    }
    Entry& held = scratch(held_);
    std::memcpy(held.key.data(), node.key(p), info_.keyLength);
    held.value = node.value(p);
    node.copyEntry(p, leaf, 0);
    leaf.setKey(0, held.key.data());
    leaf.setValue(0, held.value);
    if (!storeNode(offset, node) || !storeNode(leafOffset, leaf))
        return Step::Failed;
    Step step = removeBelow(child, depth + 1, key, removed);
    return step == Step::Short ? mend(offset, i) : step;
}

uint32_t KvDiskBTree::leftmostLeaf(uint32_t child, uint32_t depth) {
    uint32_t offset = child;
    for (uint32_t d = depth;; ++d) {
        if (!checkChild(offset, d))
            return kNone;
        if (d + 1 >= height_)
            return offset;
        const char* image = viewNode(offset);
        if (!image)
            return kNone;
        offset = imageWord(image, 4);
    }
}

uint32_t KvDiskBTree::entriesOf(uint32_t offset) {
    const char* image = viewNode(offset);
    return image ? imageWord(image, 0) : kNone;
}

// Child i of the node at offset holds too few entries: it borrows one through the
// separator from a sibling that can spare one, else it merges with a sibling. The nodes are
// looked at where the cache holds them, and those that change are taken to change only
// once no other node is read before they are written back.
KvDiskBTree::Step KvDiskBTree::mend(uint32_t offset, uint32_t i) {
    const char* image = viewNode(offset);
    if (!image)
        return Step::Failed;
    const uint32_t c = imageWord(image, 0);
    if (c == 0) {
        reportDamage();
        return Step::Failed;
    }
    const auto childAt = [image](uint32_t j) { return imageWord(image, 4 + size_t{4} * j); };
    const uint32_t middle = childAt(i);
    const uint32_t left = i > 0 ? childAt(i - 1) : kNone;
    const uint32_t right = i < c ? childAt(i + 1) : kNone;
    const uint32_t m = minimum();
    if (left != kNone) {
        const uint32_t spare = entriesOf(left);
        if (spare == kNone)
            return Step::Failed;
        if (spare > m)
            return borrowLeft(offset, i, left, middle);
    }
    if (right != kNone) {
        const uint32_t spare = entriesOf(right);
        if (spare == kNone)
            return Step::Failed;
        if (spare > m)
            return borrowRight(offset, i, middle, right);
    }
    // Merge at separator j: child j takes the separator and all of child j + 1.
    return right != kNone ? merge(offset, i, middle, right) : merge(offset, i - 1, left, middle);
}

KvDiskBTree::Step KvDiskBTree::borrowLeft(uint32_t offset, uint32_t i, uint32_t leftAt,
                                          uint32_t childAt) {
    KvDiskBTreeNode parent(*this, KvDiskBTreeNode::ToRead{});
    KvDiskBTreeNode child(*this, KvDiskBTreeNode::ToRead{});
    KvDiskBTreeNode left(*this, KvDiskBTreeNode::ToRead{});
    if (!changeNode(offset, parent) || !changeNode(childAt, child) || !changeNode(leftAt, left))
        return Step::Failed;
    const uint32_t last = left.count() - 1;
    child.insertEntry(0, parent.key(i - 1), parent.value(i - 1), child.child(0));
    child.setChild(0, left.child(last + 1));
    parent.copyEntry(i - 1, left, last);
    left.removeEntry(last, true);
    const bool stored =
        storeNode(leftAt, left) && storeNode(childAt, child) && storeNode(offset, parent);
    return stored ? Step::Done : Step::Failed;
}

KvDiskBTree::Step KvDiskBTree::borrowRight(uint32_t offset, uint32_t i, uint32_t childAt,
                                           uint32_t rightAt) {
    KvDiskBTreeNode parent(*this, KvDiskBTreeNode::ToRead{});
    KvDiskBTreeNode child(*this, KvDiskBTreeNode::ToRead{});
    KvDiskBTreeNode right(*this, KvDiskBTreeNode::ToRead{});
    if (!changeNode(offset, parent) || !changeNode(childAt, child) || !changeNode(rightAt, right))
        return Step::Failed;
    child.insertEntry(child.count(), parent.key(i), parent.value(i), right.child(0));
    parent.copyEntry(i, right, 0);
    right.removeEntry(0, false);
    const bool stored =
        storeNode(rightAt, right) && storeNode(childAt, child) && storeNode(offset, parent);
    return stored ? Step::Done : Step::Failed;
}

// The node into takes separator j and every entry of the node from, which goes.
KvDiskBTree::Step KvDiskBTree::merge(uint32_t offset, uint32_t j, uint32_t intoAt,
                                     uint32_t fromAt) {
    KvDiskBTreeNode parent(*this, KvDiskBTreeNode::ToRead{});
    KvDiskBTreeNode into(*this, KvDiskBTreeNode::ToRead{});
    if (!changeNode(offset, parent) || !changeNode(intoAt, into))
        return Step::Failed;
    // Read where it lies and not kept: the file keeps the pages used last where they are.
    const char* from = viewNode(fromAt);
    if (!from)
        return Step::Failed;
    if (into.count() + 1 + imageWord(from, 0) > 2 * info_.order) {
        reportDamage();
        return Step::Failed;
    }
    into.append(parent.key(j), parent.value(j), from);
    parent.removeEntry(j, true);
    if (!storeNode(intoAt, into) || !storeNode(offset, parent))
        return Step::Failed;
    cache_->forget(fromAt);
    file_->releaseSpace(fromAt);
    return isShort(offset, parent) ? Step::Short : Step::Done;
}

// ---------------------------------------------------------------------------------------
// Whole-tree walks

// Visits every node once, in key order: onEntry(node, j) for each entry, onNode(offset)
// after all of a node's children (children before their parent). A node met twice means
// the links are damaged.
template <typename OnEntry, typename OnNode>
bool KvDiskBTree::traverse(OnEntry&& onEntry, OnNode&& onNode) {
    std::unordered_set<uint32_t> seen;
    auto visit = [&](auto& self, uint32_t offset, uint32_t depth) -> bool {
        KvDiskBTreeNode node(*this, KvDiskBTreeNode::ToRead{});
        if (!seen.insert(offset).second) {
            reportDamage();
            return false;
        }
        if (!readNode(offset, node))
            return false;
        for (uint32_t j = 0; j <= node.count(); ++j) {
            uint32_t child = node.child(j);
            if (!checkChild(child, depth))
                return false;
            if (child != kNone && !self(self, child, depth + 1))
                return false;
            if (j < node.count())
                onEntry(node, j);
        }
        onNode(offset);
        return true;
    };
    return info_.root == kNone || visit(visit, info_.root, 1);
}

void KvDiskBTree::clearAll() {
    if (failed_)
        return;
    std::vector<uint32_t> nodes;
    if (!traverse([](const KvDiskBTreeNode&, uint32_t) {},
                  [&](uint32_t offset) { nodes.push_back(offset); }))
        return;
    lastLeaf_ = kNone;
    for (uint32_t offset : nodes) {
        cache_->forget(offset);
        file_->releaseSpace(offset);
    }
    info_.root = kNone;
    info_.entries = 0;
    if (infoOffset_ == kNone)
        info_.format = 0; // the count is known now
    height_ = 0;
    writeInfo();
}

uint32_t KvDiskBTree::entryCount() {
    if (!failed_ && infoOffset_ == kNone && info_.format == -1) {
        uint32_t n = 0;
        if (traverse([&](const KvDiskBTreeNode&, uint32_t) { ++n; }, [](uint32_t) {})) {
            info_.entries = n;
            info_.format = 0;
        }
    }
    return info_.entries;
}

void KvDiskBTree::forEachEntry(void (*fn)(const char* key, uint32_t value, void* datum),
                               void* datum) {
    if (failed_ || !fn)
        return;
    // A key that fills its slot has no terminator of its own.
    std::vector<char> key(info_.keyLength + 1, 0);
    traverse(
        [&](const KvDiskBTreeNode& node, uint32_t j) {
            std::memcpy(key.data(), node.key(j), info_.keyLength);
            fn(key.data(), node.value(j), datum);
        },
        [](uint32_t) {});
}

uint32_t KvDiskBTree::setCacheSize(uint32_t buffers) {
    uint32_t previous = cacheBuffers_;
    if (buffers != cacheBuffers_) {
        cacheBuffers_ = buffers;
        if (cache_) {
            cache_.reset();
            cache_ = std::make_unique<KvNodeCache>(*file_, buffers, nodeSize_, true);
        }
    }
    return previous;
}
