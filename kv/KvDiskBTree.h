// A B-tree of fixed-length keys to 32-bit values (in practice offsets of other regions of
// the same file), kept in regions of a KvFileAllocator. Nodes go to the file at once,
// through a small write-through cache of node images.
//
// Parameters: key length k, order o (a node holds at most 2o entries), minimum entries m
// (a node other than the root keeps at least m), and the key kind: binary keys are k bytes
// copied whole and compared bytewise; text keys are texts of at most k characters, cut to
// k when stored and compared as text bounded by k. A text of exactly k characters fills
// its slot with no terminator.
//
// The tree's information record (KvDiskBTreeInfo) lives in a region of its own, which is
// the file's start region when the file had none (record form). In the older start-region
// form there is no record: the 4 bytes at the start region hold the root offset and the
// other fields come from the constructor.
//
// Everything read from the file is checked before it is followed: a damaged record or
// node gives [READERR] and the tree does nothing more, instead of running off a node or
// round a loop of nodes.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvFileAllocator.h"
#include "kv/KvIntegerMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The information record as it lies in the file.
struct KvDiskBTreeInfo {
    uint32_t root;       // offset of the root node, -1 for an empty tree
    uint32_t reserved0;  // -1 when made
    int32_t format;      // 512 in a record; in the start-region form 0 (count known) or -1
    uint32_t entries;    // number of entries
    uint32_t keyLength;  // k
    uint32_t order;      // o
    uint32_t minEntries; // m, at most o
    uint32_t reserved1;  // -1 when made
    uint32_t reserved2;  // 0 when made, not interpreted
    uint32_t flags;      // bit 0: binary keys
};
static_assert(sizeof(KvDiskBTreeInfo) == 40);

// Three-way comparison of two keys of n bytes.
typedef int (*KvDiskBTreeCompare)(const char* a, const char* b, size_t n);

class KvDiskBTree;

// One node image: the entry count c, 2o + 1 child offsets, 2o values and 2o keys of k
// bytes. Slots at and after c are kept clear (children -1, values and keys zero), so a
// node's bytes depend only on its entries.
class KvDiskBTreeNode {
public:
    explicit KvDiskBTreeNode(const KvDiskBTree& tree);
    // A node whose image is about to be read whole from the file: left unset until then,
    // since a look-up or removal reads several nodes for each entry.
    struct ToRead {};
    KvDiskBTreeNode(const KvDiskBTree& tree, ToRead);
    // Hands the image back to the tree for the next node.
    ~KvDiskBTreeNode();
    KvDiskBTreeNode(const KvDiskBTreeNode&) = delete;
    KvDiskBTreeNode& operator=(const KvDiskBTreeNode&) = delete;

    // An empty node: no entries, every child -1, every value and key zero.
    void clear();

    uint32_t count() const { return word(0); }
    uint32_t child(uint32_t j) const { return word(4 + size_t{4} * j); }
    uint32_t value(uint32_t j) const { return word(valuesAt_ + size_t{4} * j); }
    const char* key(uint32_t j) const { return data_ + keysAt_ + size_t{keyLength_} * j; }
    bool isLeaf() const { return child(0) == KvFileAllocator::kNone; }

    void setCount(uint32_t c) { setWord(0, c); }
    void setChild(uint32_t j, uint32_t offset) { setWord(4 + size_t{4} * j, offset); }
    void setValue(uint32_t j, uint32_t value) { setWord(valuesAt_ + size_t{4} * j, value); }
    void setKey(uint32_t j, const char* key);
    // Entry j of this node takes the key and value of entry i of another.
    void copyEntry(uint32_t j, const KvDiskBTreeNode& from, uint32_t i);

    // Puts an entry at position p, with `right` as the child after it; later entries and
    // children move up one place.
    void insertEntry(uint32_t p, const char* key, uint32_t value, uint32_t right);
    // Takes, after its entries, the separator (key and value) and every entry and child of
    // another node's image, whose entries must fit: as inserting each in turn at the end.
    void append(const char* key, uint32_t value, const char* image);
    // Removes entry p and the child after it (`withRightChild`) or before it; the slots
    // freed at the end are cleared.
    void removeEntry(uint32_t p, bool withRightChild);

    char* data() { return data_; }
    const char* data() const { return data_; }
    // The node is the image held elsewhere (in the cache or the file), changed where it lies,
    // until own() turns it back to its own image.
    void over(char* image) { data_ = image; }
    void own() { data_ = image_.get(); }
    bool inPlace() const { return data_ != image_.get(); }

private:
    uint32_t word(size_t at) const;
    void setWord(size_t at, uint32_t value);
    void clearEntry(uint32_t j);

    const KvDiskBTree& tree_;
    uint32_t order_;
    uint32_t keyLength_;
    size_t valuesAt_;
    size_t keysAt_;
    size_t size_;
    std::unique_ptr<char[]> image_;
    char* data_;
};

// A write-through cache of node images. Reads are served from the cache when they can;
// writes update the cache and go to the file at once. When every buffer is in use, the
// one used longest ago is reused: it holds nothing the file does not have, so reusing it
// needs no flush.
//
// Beside the buffers, the images of the nodes above the leaves stay once read or written:
// every look-up passes through them, and they are few (a leaf holds at least m entries, so
// at most one node in m + 1 has children), so they cost little memory and spare each
// look-up all its reads but the leaf's. A tree's other nodes, its leaves, are read and
// changed where the file's own cache holds them when they lie within one of its pages (most
// do): a removal then touches a leaf's bytes once instead of copying them through a buffer
// and back. The buffers serve the rest.
class KvNodeCache {
public:
    // buffers is capped so that buffers x bufferSize stays below 2^32; at least one buffer
    // is kept. Buffers take memory only once they come into use. keepInner: the images are
    // nodes of a tree, whose inner nodes stay and whose leaves lie in the file (above).
    KvNodeCache(KvFileAllocator& file, uint32_t buffers, uint32_t bufferSize,
                bool keepInner = false);
    // Flushes the file.
    ~KvNodeCache();
    KvNodeCache(const KvNodeCache&) = delete;
    KvNodeCache& operator=(const KvNodeCache&) = delete;

    uint32_t bufferCount() const { return buffers_; }

    // Failures are reported as [READERR] and [WRITEERR] and give false.
    [[nodiscard]] bool read(uint32_t offset, char* image);
    // The image itself, read in when the cache lacks it: valid until the next call on the
    // cache, and, for an image the file holds, while the file uses at most two other pages.
    // Null on a failure, reported as by read. leaf: the caller knows the node to be a leaf,
    // which is never kept, and spares the look-up among the kept images.
    const char* view(uint32_t offset, bool leaf = false);
    [[nodiscard]] bool write(uint32_t offset, const char* image);
    // The image of the node at offset to change where it lies, for a cache of a tree's
    // nodes: the kept image of a node with children, or the node's bytes where the file
    // holds them; null when neither can be had, and the caller reads and writes a copy.
    // The image stays where it lies while the cache reads or changes at most two other
    // nodes after it (the file keeps the pages it used last); changed must follow once the
    // change is made, before the cache goes further.
    char* change(uint32_t offset);
    // The image change gave is changed: a kept image goes through to the file; a failure is
    // reported as by write and gives false.
    [[nodiscard]] bool changed(uint32_t offset, const char* image);
    // The node at offset is gone (its region given back): nothing of it is kept.
    void forget(uint32_t offset);

private:
    uint32_t lookup(uint32_t offset);
    uint32_t take();
    // No buffer holds the node at offset any longer: its bytes changed in the file.
    void drop(uint32_t offset);
    char* buffer(uint32_t i) { return images_.data() + size_t{i} * size_; }
    // Keeps the image when it is a node with children; a leaf written where such a node
    // was replaces it. A tree's leaves that lie within one page of the file are read and
    // written where the file holds them, not in the buffers.
    void keepInner(uint32_t offset, const char* image);
    // The same where the slot kept for offset, if any, is known.
    void keepInner(uint32_t offset, const char* image, uint32_t* slot);
    char* inner(uint32_t slot) { return innerImages_[slot].get(); }

    KvFileAllocator& file_;
    uint32_t buffers_;
    uint32_t inUse_;
    uint32_t size_;
    std::vector<uint32_t> offsets_;
    // Instead of ageing every buffer at each look-up, each buffer keeps the look-up count
    // of its last use: the oldest buffer is the one with the smallest stamp.
    std::vector<uint64_t> lastUse_;
    uint64_t lookups_;
    std::vector<char> images_;
    // The nodes with children: offset to slot, the slots' images, and slots free again. Each
    // image has a block of its own, so that one kept later moves none that a caller changes.
    bool keepsInner_;
    KvIntegerMap<uint32_t, uint32_t> innerAt_;
    std::vector<std::unique_ptr<char[]>> innerImages_;
    std::vector<uint32_t> freeInner_;
};

class KvDiskBTree {
public:
    static constexpr uint32_t kNone = KvFileAllocator::kNone;
    // The format word of the record form.
    static constexpr int32_t kRecordFormat = 512;

    // Opens or makes a tree in an open allocator file, which must outlive the tree.
    // infoOffset kNone in the record form: the record at the file's start region, or a new
    // record (always a new one when makeNew is 1). startRegionForm 1: no record; the root
    // offset lives at the start region.
    KvDiskBTree(KvFileAllocator* file, uint32_t cacheBuffers, int makeNew, uint32_t keyLength,
                int binaryKeys, uint32_t infoOffset, int startRegionForm, uint32_t order,
                uint32_t minEntries);
    // Writes the record (or the root offset) back when the file was opened for writing.
    ~KvDiskBTree();
    KvDiskBTree(const KvDiskBTree&) = delete;
    KvDiskBTree& operator=(const KvDiskBTree&) = delete;

    // 1 when added, 0 when an equal key is present.
    int insertEntry(const char* key, uint32_t value);
    // value is -1 unless found; 1 with the stored key and value when found.
    int findEntry(const char* key, KvCString& foundKey, uint32_t& value);
    // The same for a caller that knows the key already: no string is made.
    int findEntry(const char* key, uint32_t& value);
    // 1 with the stored key and value when removed; 0 (outputs untouched) when absent.
    int removeEntry(const char* key, KvCString& removedKey, uint32_t& value);
    int removeEntry(const char* key, uint32_t& value);
    // 1 with the old value when found; 0 with oldValue -1 when absent.
    int replaceValue(const char* key, uint32_t newValue, uint32_t& oldValue);
    KvDiskBTreeCompare setCompare(KvDiskBTreeCompare compare);
    // Frees every node and empties the tree.
    void clearAll();
    uint32_t entryCount();
    uint32_t height() const { return height_; }
    // fn gets each key (zero-terminated copy), its value and datum, in key order.
    void forEachEntry(void (*fn)(const char* key, uint32_t value, void* datum), void* datum);
    // Replaces the cache by one of the given size; returns the previous size.
    uint32_t setCacheSize(uint32_t buffers);

    uint32_t keyLength() const { return info_.keyLength; }
    uint32_t order() const { return info_.order; }
    uint32_t nodeSize() const { return nodeSize_; }

private:
    friend class KvDiskBTreeNode;
    enum class Step { Done, Duplicate, Absent, Promote, Short, Failed };
    struct Entry;
    struct Path;

    void fromArguments(int32_t format, uint32_t keyLength, int binaryKeys, uint32_t order,
                       uint32_t minEntries);
    [[nodiscard]] bool open(int makeNew, uint32_t keyLength, int binaryKeys, int startRegionForm,
                            uint32_t order, uint32_t minEntries);
    [[nodiscard]] bool readRoot();
    bool checkParameters(bool fromFile);
    bool isNodeOffset(uint32_t offset) const;
    [[nodiscard]] bool measureHeight();
    bool writeInfo();
    void reportDamage();
    // The fewest entries a node other than the root keeps. At least 1, so that every
    // leaf has an entry to trade in a removal.
    uint32_t minimum() const;

    // The key as the tree stores it: k bytes (a text cut to k and padded with zeros),
    // followed by a terminator, in the tree's own buffer, which the next call overwrites.
    const char* normalKeyInPlace(const char* key);
    KvCString keyString(const char* slot) const;
    // One of the scratch entries, sized for the tree's keys.
    Entry& scratch(std::unique_ptr<Entry>& entry);
    uint32_t position(const KvDiskBTreeNode& node, const char* key) const;
    uint32_t positionIn(const char* image, const char* key) const;
    // The image of a node in the cache, checked as readNode checks it; null on failure.
    // leaf: the node lies at the tree's height.
    const char* viewNode(uint32_t offset, bool leaf = false);
    [[nodiscard]] bool readNode(uint32_t offset, KvDiskBTreeNode& node);
    [[nodiscard]] bool writeNode(uint32_t offset, const KvDiskBTreeNode& node);
    // The node at offset to change, in place when the cache can give it so (else a copy,
    // as readNode), checked as readNode checks it; storeNode writes it back either way.
    [[nodiscard]] bool changeNode(uint32_t offset, KvDiskBTreeNode& node);
    [[nodiscard]] bool storeNode(uint32_t offset, KvDiskBTreeNode& node);
    bool checkChild(uint32_t child, uint32_t depth);
    bool locate(const char* key, Path& path);
    // findEntry and removeEntry, the stored key copied out only when asked for (not null).
    int find(const char* key, KvCString* foundKey, uint32_t& value);
    int remove(const char* key, KvCString* removedKey, uint32_t& value);
    // The tree's comparison of two keys of its length.
    int compareKeys(const char* a, const char* b) const;
    uint32_t newNode(const KvDiskBTreeNode& node);

    // bound: the least key above offset's node that bounds it from above (null: none).
    Step insertBelow(uint32_t offset, uint32_t depth, const Entry& item, Entry& up,
                     const char* bound);
    Step split(KvDiskBTreeNode& node, uint32_t offset, uint32_t p, Entry& up);
    Step removeBelow(uint32_t offset, uint32_t depth, const char* key, Entry& removed);
    // The key is entry p of the node at offset: removed there, or swapped with its
    // in-order successor and removed from that leaf.
    Step removeAt(uint32_t offset, uint32_t depth, uint32_t p, const char* key, Entry& removed);
    // The leftmost leaf under the node's child: its offset, or kNone on damage.
    uint32_t leftmostLeaf(uint32_t child, uint32_t depth);
    Step mend(uint32_t offset, uint32_t i);
    // The ways mend takes, given the offsets of the children involved.
    Step borrowLeft(uint32_t offset, uint32_t i, uint32_t leftAt, uint32_t childAt);
    Step borrowRight(uint32_t offset, uint32_t i, uint32_t childAt, uint32_t rightAt);
    Step merge(uint32_t offset, uint32_t j, uint32_t intoAt, uint32_t fromAt);
    // The entry count of the node at offset, as the cache holds it; kNone on failure.
    uint32_t entriesOf(uint32_t offset);
    bool isShort(uint32_t offset, const KvDiskBTreeNode& node) const;
    template <typename OnEntry, typename OnNode>
    bool traverse(OnEntry&& onEntry, OnNode&& onNode);

    KvDiskBTreeCompare compare_;
    uint32_t infoOffset_;
    uint32_t nodeSize_;
    KvFileAllocator* file_;
    std::unique_ptr<KvNodeCache> cache_;
    uint32_t cacheBuffers_;
    KvDiskBTreeInfo info_;
    // The record as the file holds it at infoOffset_, when read or written there: a tree
    // that changed nothing leaves the file untouched at closing.
    KvDiskBTreeInfo onFile_{};
    bool onFileKnown_ = false;
    uint32_t height_;
    // Node images no node holds now: each operation works on several nodes per level, and
    // taking their images from here spares the heap that work.
    mutable std::vector<std::unique_ptr<char[]>> spareImages_;
    std::vector<char> normalBuffer_;
    // The entries an insertion or removal works with (the one handed down, the one promoted,
    // the one removed, the one traded) and a split's 2o + 1 entries, kept from one call to
    // the next so that no call allocates them.
    std::unique_ptr<Entry> item_, up_, removed_, held_;
    std::vector<char> splitKeys_;
    std::vector<uint32_t> splitValues_;
    std::vector<uint32_t> splitChildren_;
    // The leaf the last insertion put its key in, when it changed no other node, where in it
    // the key went, and the key that bounds the leaf from above (none on the tree's right
    // edge). Forgotten by whatever may move or remove nodes.
    uint32_t lastLeaf_ = kNone;
    uint32_t lastAt_ = 0;
    bool leafBounded_ = false;
    std::vector<char> leafBound_;
    // Set after a failed read or write or damage found in the file: the tree then
    // answers 0 and writes nothing more.
    bool failed_;
};
