/*
 * Tests a B-tree kept in a file through KvFileAllocator, judging it both by its own calls and by
 * the raw bytes that FileImage reads back. The fixture opens an allocator and a tree over one
 * temporary file, and its image() flushes the allocator first so the bytes on disk match what the
 * tree has written. Helpers decode nodes from those bytes, print a tree as bracketed text, and
 * walk it to check the B-tree rules and collect its entries in order. Later tests pin whole files
 * by CRC-32, damage files on purpose, and drive KvNodeCache on its own.
 */
#include "kv/KvDiskBTree.h"
#include "kv/KvCrc32.h"
#include "tests/kv/AllocatorLayout.h"
#include "tests/kv/FileImage.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kNone = KvFileAllocator::kNone;
// The record found here holds the root's offset in its first word, so root() reads word(kRecord),
// and the record's other words sit at fixed steps of 4 after it.
constexpr uint32_t kRecord = 284; // the start region of a new file

// Parameters handed to the KvDiskBTree constructor: key slot length, whether keys compare as
// binary, order o (a node holds at most 2o entries), minimum entries for a non-root node, and the
// start-region form. The braced rows in the tests follow this field order.
struct Shape {
    uint32_t keyLength = 16;
    int binary = 0;
    uint32_t order = 10;
    uint32_t minEntries = 10;
    int startRegionForm = 0;
};

// Copies exactly length() bytes, so binary keys with zero bytes come through whole.
std::string text(const KvCString& s) { return std::string(s.data(), s.length()); }

// One node as the file holds it.
struct NodeView {
    uint32_t count = 0;
    // children has 2o + 1 slots and values 2o; every slot is read, used or not, so the walk can
    // check the unused ones.
    std::vector<uint32_t> children, values;
    std::vector<std::string> keys; // all 2o slots, k bytes each
};

// Decodes a node from its layout: the entry count at offset 0, 2o + 1 child offsets from 4, 2o
// values from 8o + 8, and 2o key slots of k bytes from 16o + 8. With o = 10 and k = 16 the values
// start at 88, the keys at 168, and the node ends at 168 + 20 × 16 = 488, the node size the tests
// expect.
NodeView nodeAt(const FileImage& image, uint32_t offset, const Shape& shape) {
    const uint32_t o = shape.order, k = shape.keyLength;
    NodeView node;
    node.count = image.word(offset);
    for (uint32_t j = 0; j <= 2 * o; ++j)
        node.children.push_back(image.word(offset + 4 + 4 * j));
    for (uint32_t j = 0; j < 2 * o; ++j) {
        node.values.push_back(image.word(offset + 8 * o + 8 + 4 * j));
        const uint8_t* key = image.bytes().data() + offset + 16 * o + 8 + k * j;
        node.keys.emplace_back(reinterpret_cast<const char*>(key), k);
    }
    return node;
}

// A text key ends at the first zero byte in its slot, or at the slot's end when it fills all k
// bytes; a binary key keeps the whole slot, zeros included.
std::string shownKey(const std::string& slot, const Shape& shape) {
    return shape.binary ? slot : std::string(slot.c_str(), strnlen(slot.data(), slot.size()));
}

// The tree as text, e.g. "[c]([a b] [d e])", read from the file alone.
std::string shapeOf(const FileImage& image, uint32_t root, const Shape& shape) {
    if (root == kNone)
        return "";
    NodeView node = nodeAt(image, root, shape);
    std::string out = "[";
    for (uint32_t j = 0; j < node.count; ++j)
        out += (j ? " " : "") + shownKey(node.keys[j], shape);
    out += "]";
    // A first child of kNone marks a leaf, so only inner nodes print their count + 1 subtrees in
    // parentheses.
    if (node.children[0] != kNone) {
        out += "(";
        for (uint32_t j = 0; j <= node.count; ++j)
            out += (j ? " " : "") + shapeOf(image, node.children[j], shape);
        out += ")";
    }
    return out;
}

// Checks the B-tree rules on the file itself and gives back the entries in order and the
// offsets of the nodes.
struct Walked {
    // Pairs in the order an in-order walk meets them, which for a sound tree is sorted key order.
    std::vector<std::pair<std::string, uint32_t>> entries;
    // Offsets of every node visited; the space checks pass them on as live regions.
    std::vector<uint32_t> nodes;
};

// Recursive in-order walk: child j is visited before key j, so entries come out in key order. A
// failed ASSERT returns only from the current call, so callers may carry on, but the test is
// marked failed all the same.
void walk(const FileImage& image, uint32_t offset, const Shape& shape, uint32_t depth,
          uint32_t& leafDepth, bool isRoot, Walked& out) {
    NodeView node = nodeAt(image, offset, shape);
    out.nodes.push_back(offset);
    ASSERT_LE(node.count, 2 * shape.order);
    // The root may hold a single entry; any other node needs minEntries, and at least one even
    // when minEntries is 0.
    if (isRoot)
        ASSERT_GE(node.count, 1u);
    else
        ASSERT_GE(node.count, std::max(shape.minEntries, 1u)) << "node at " << offset;
    // Slots past count must be zeroed: value 0, an all-zero key, child kNone. Child j + 1 is
    // checked because child slot count still belongs to the last used entry.
    for (uint32_t j = node.count; j < 2 * shape.order; ++j) {
        EXPECT_EQ(node.values[j], 0u) << "unused value slot";
        EXPECT_EQ(node.keys[j], std::string(shape.keyLength, '\0')) << "unused key slot";
        EXPECT_EQ(node.children[j + 1], kNone) << "unused child slot";
    }
    bool leaf = node.children[0] == kNone;
    // leafDepth 0 means no leaf has been seen yet, which works because depth starts at 1; every
    // later leaf must sit at the first leaf's depth.
    if (leaf) {
        if (leafDepth == 0)
            leafDepth = depth;
        ASSERT_EQ(depth, leafDepth) << "leaves at different depths";
    }
    for (uint32_t j = 0; j <= node.count; ++j) {
        if (!leaf) {
            ASSERT_NE(node.children[j], kNone);
            walk(image, node.children[j], shape, depth + 1, leafDepth, false, out);
        } else {
            ASSERT_EQ(node.children[j], kNone);
        }
        if (j < node.count)
            out.entries.emplace_back(shownKey(node.keys[j], shape), node.values[j]);
    }
}

Walked walkTree(const FileImage& image, uint32_t root, const Shape& shape) {
    Walked out;
    uint32_t leafDepth = 0;
    if (root != kNone)
        walk(image, root, shape, 1, leafDepth, true, out);
    return out;
}

class KvDiskBTreeTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("tree.bin");
    Shape shape;

    // Closes any previous tree first, so the old tree is gone before its allocator and before a
    // new allocator opens the same path. A null mode leaves the choice to KvFileAllocator, which
    // the update test shows picks rb+ once the file exists.
    KvDiskBTree* open(const char* mode = nullptr, int makeNew = 0, uint32_t buffers = 10) {
        close();
        file_ = std::make_unique<KvFileAllocator>(path.c_str(), mode);
        tree_ = std::make_unique<KvDiskBTree>(file_.get(), buffers, makeNew, shape.keyLength,
                                              shape.binary, kNone, shape.startRegionForm,
                                              shape.order, shape.minEntries);
        return tree_.get();
    }
    // The tree is reset before the allocator because it holds a raw pointer to it, and, as the
    // update test shows, it writes its record while being destroyed.
    void close() {
        tree_.reset();
        file_.reset();
    }
    KvFileAllocator& file() { return *file_; }
    // Flushes only while open; after close() the file is read exactly as it was left.
    FileImage image() const {
        if (file_) {
            EXPECT_TRUE(file_->flush());
        }
        return FileImage(path);
    }
    // Reads the root offset from the record on disk, not from the tree object.
    uint32_t root() const { return image().word(kRecord); }
    std::string treeShape() const { return shapeOf(image(), root(), shape); }

    // The lambda captures nothing, so the vector travels through the datum pointer. Keys are built
    // from a const char*, so each one stops at its first zero byte.
    std::vector<std::pair<std::string, uint32_t>> entries() {
        std::vector<std::pair<std::string, uint32_t>> out;
        tree_->forEachEntry(
            [](const char* key, uint32_t value, void* datum) {
                static_cast<decltype(out)*>(datum)->emplace_back(key, value);
            },
            &out);
        return out;
    }

private:
    std::unique_ptr<KvFileAllocator> file_;
    std::unique_ptr<KvDiskBTree> tree_;
};

TEST_F(KvDiskBTreeTest, ANewTreeWritesItsRecordAtTheStartRegion) {
    open();
    EXPECT_EQ(file().startRegion(), kRecord);
    FileImage now = image();
    ASSERT_EQ(now.size(), 324u);
    // A new file is 324 bytes, with the 40-byte record ending there. Its words are root kNone,
    // kNone, the format word 512, entry count 0, key length 16, order 10, minimum 10, kNone, 0, 0;
    // the damage cases below treat word 9 as the binary flag.
    const uint32_t record[10] = {kNone, kNone, 512, 0, 16, 10, 10, kNone, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(now.word(kRecord + 4 * i), record[i]) << "word " << i;
}

TEST_F(KvDiskBTreeTest, TheFirstInsertMakesAOneEntryRootWithCleanSlots) {
    KvDiskBTree* tree = open();
    // 16o + 8 + 2o·k = 168 + 320 = 488 for o = 10 and k = 16.
    EXPECT_EQ(tree->nodeSize(), 488u);
    // The key lies on the heap with no room behind it: the tree must not read past it.
    auto key = std::make_unique<char[]>(4);
    std::memcpy(key.get(), "abc", 4);
    EXPECT_EQ(tree->insertEntry(key.get(), 7), 1);
    EXPECT_EQ(tree->height(), 1u);
    EXPECT_EQ(tree->entryCount(), 1u);

    FileImage now = image();
    uint32_t rootOffset = now.word(kRecord);
    // The root's region comes right after the record, one word past 324. The word before it holds
    // 492, which is 488 + 4.
    EXPECT_EQ(rootOffset, 328u);
    EXPECT_EQ(now.word(rootOffset - 4), 492u);
    // The expected image is count 1, all 21 child slots kNone, value 7 at 88, the three key bytes
    // at 168 without their terminator, and every other byte zero.
    std::vector<uint8_t> expected(488, 0);
    FileImage want(dir.file("want"));
    want.bytes() = expected;
    want.setWord(0, 1);
    for (uint32_t j = 0; j <= 20; ++j)
        want.setWord(4 + 4 * j, kNone);
    want.setWord(88, 7);
    std::memcpy(want.bytes().data() + 168, "abc", 3);
    std::vector<uint8_t> node(now.bytes().begin() + rootOffset,
                              now.bytes().begin() + rootOffset + 488);
    EXPECT_EQ(node, want.bytes());
}

TEST_F(KvDiskBTreeTest, FindReplaceAndAbsentKeys) {
    KvDiskBTree* tree = open();
    KvCString found;
    uint32_t value = 5;
    EXPECT_EQ(tree->findEntry("x", found, value), 0);
    EXPECT_EQ(value, kNone) << "an empty tree answers -1";
    for (uint32_t i = 0; i < 50; ++i)
        tree->insertEntry(("key" + std::to_string(i)).c_str(), 1000 + i);
    EXPECT_EQ(tree->findEntry("key17", found, value), 1);
    EXPECT_EQ(text(found), "key17");
    EXPECT_EQ(value, 1017u);
    EXPECT_EQ(tree->findEntry("key50", found, value), 0);
    EXPECT_EQ(value, kNone);

    uint32_t old = 0;
    EXPECT_EQ(tree->replaceValue("key17", 9, old), 1);
    EXPECT_EQ(old, 1017u);
    EXPECT_EQ(tree->findEntry("key17", found, value), 1);
    EXPECT_EQ(value, 9u);
    // A missing key answers 0 and puts kNone in old.
    EXPECT_EQ(tree->replaceValue("nope", 9, old), 0);
    EXPECT_EQ(old, kNone);

    EXPECT_EQ(tree->insertEntry("key17", 1), 0) << "a duplicate is refused";
    EXPECT_EQ(tree->entryCount(), 50u);
    EXPECT_EQ(tree->findEntry("key17", found, value), 1);
    EXPECT_EQ(value, 9u) << "and changes nothing";
}

TEST_F(KvDiskBTreeTest, TheTwentyFirstInsertSplitsTheRoot) {
    KvDiskBTree* tree = open();
    // Twenty keys fill a root of order 10 exactly, since 2o = 20.
    for (char c = 'a'; c < 'a' + 20; ++c)
        tree->insertEntry(std::string(1, c).c_str(), c);
    EXPECT_EQ(treeShape(), "[a b c d e f g h i j k l m n o p q r s t]");
    // The twenty-first overflows the root. The eleventh of a to u is k, which moves up, and each
    // half keeps 10 entries.
    tree->insertEntry("u", 'u');
    EXPECT_EQ(tree->height(), 2u);
    EXPECT_EQ(treeShape(), "[k]([a b c d e f g h i j] [l m n o p q r s t u])");
    // The median is the middle of the 21 entries wherever the new one falls.
    struct Case {
        const char* inserted;
        const char* shape;
    };
    // With A in front, the eleventh of A and a to t is j. The key jj sorts between j and k, so it
    // is the eleventh itself and moves up.
    const Case cases[] = {
        {"A", "[j]([A a b c d e f g h i] [k l m n o p q r s t])"},
        {"jj", "[jj]([a b c d e f g h i j] [k l m n o p q r s t])"},
    };
    for (const Case& c : cases) {
        // Starts with no file, so open() makes a new tree each time.
        std::remove(path.c_str());
        tree = open();
        for (char ch = 'a'; ch < 'a' + 20; ++ch)
            tree->insertEntry(std::string(1, ch).c_str(), ch);
        tree->insertEntry(c.inserted, 0);
        EXPECT_EQ(treeShape(), c.shape) << c.inserted;
    }
}

TEST_F(KvDiskBTreeTest, RemovingBorrowsFromASiblingOrMerges) {
    // Order 1 gives nodes of at most 2 entries with a minimum of 1, so a handful of keys reaches
    // every removal case.
    shape.order = 1;
    shape.minEntries = 1;
    KvDiskBTree* tree = open();
    // b and c fill the root, d makes it split at c into [b] and [d], and a then joins the left
    // leaf.
    for (const char* key : {"b", "c", "d", "a"})
        tree->insertEntry(key, 0);
    ASSERT_EQ(treeShape(), "[c]([a b] [d])");
    KvCString removed;
    uint32_t value;
    // Removing d empties the right leaf. Its left sibling holds 2 entries, so b moves up and c
    // moves down.
    EXPECT_EQ(tree->removeEntry("d", removed, value), 1);
    EXPECT_EQ(treeShape(), "[b]([a] [c])") << "the last child borrows from the left";
    // Removing a empties its leaf while [c] holds only the minimum, so the two merge around b. The
    // root is left with no key and is replaced.
    EXPECT_EQ(tree->removeEntry("a", removed, value), 1);
    EXPECT_EQ(treeShape(), "[b c]") << "a merge that empties the root makes a new root";
    EXPECT_EQ(tree->height(), 1u);
    // d joins [b c] and splits it at c; e then joins [d].
    tree->insertEntry("d", 0);
    tree->insertEntry("e", 0);
    ASSERT_EQ(treeShape(), "[c]([b] [d e])");
    // The emptied left leaf borrows through the root: c comes down and d goes up.
    EXPECT_EQ(tree->removeEntry("b", removed, value), 1);
    EXPECT_EQ(treeShape(), "[d]([c] [e])") << "the first child borrows from the right";
    // d sits in the root and is exchanged with its successor e. Removing e from the leaf then
    // empties it, so c and e merge under an empty root.
    EXPECT_EQ(tree->removeEntry("d", removed, value), 1);
    EXPECT_EQ(text(removed), "d");
    EXPECT_EQ(treeShape(), "[c e]") << "an inner key trades places with its successor";
}

// Removals that borrow on either side, merge either way, trade inner keys with their
// successors and lower the root, in deep trees and through a cache of one buffer, leave
// the file exactly as this tree has always written it: the bytes are the format.
TEST_F(KvDiskBTreeTest, RemovalsLeaveTheFileBytesAsTheyWere) {
    // crc and size are the CRC-32 and length of the whole file after the removals, so any change
    // to allocation or node bytes shows up.
    struct Case {
        uint32_t order;
        uint32_t buffers;
        uint32_t crc;
        size_t size;
    };
    // Order 2 must give the same bytes with 1 buffer or 10, so the cache size may not change what
    // reaches the file.
    const Case cases[] = {{1, 1, 2603583972u, 18888},
                          {2, 1, 184417525u, 16632},
                          {2, 10, 184417525u, 16632},
                          {10, 3, 709541641u, 15084}};
    for (const Case& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.order) + ", buffers " + std::to_string(c.buffers));
        close();
        std::remove(path.c_str());
        shape.order = c.order;
        shape.minEntries = c.order;
        KvDiskBTree* tree = open(nullptr, 0, c.buffers);
        // mt19937's output is fixed by the C++ standard, so the shuffles, and with them the file,
        // are the same on every platform.
        std::mt19937 random(11u);
        std::vector<uint32_t> keys(400);
        for (uint32_t i = 0; i < keys.size(); ++i)
            keys[i] = i;
        // Fisher–Yates shuffle driven only by the generator, with no library distribution whose
        // output could differ.
        const auto mix = [&] {
            for (size_t i = keys.size(); i > 1; --i)
                std::swap(keys[i - 1], keys[random() % i]);
        };
        mix();
        for (uint32_t key : keys)
            ASSERT_EQ(tree->insertEntry(("k" + std::to_string(key)).c_str(), key), 1);
        // A second shuffle removes 330 of the 400 keys in an order unrelated to how they went in.
        mix();
        uint32_t value = 0;
        for (size_t i = 0; i < 330; ++i)
            ASSERT_EQ(tree->removeEntry(("k" + std::to_string(keys[i])).c_str(), value), 1);
        const FileImage now = image();
        EXPECT_EQ(KvCrc32(now.bytes().data(), now.size()), c.crc);
        EXPECT_EQ(now.size(), c.size);
    }
}

// Long runs of inserts and removals in random order, down to an empty tree and up again,
// leave the file byte for byte as this tree has always written it, whichever way the nodes
// reach the file: through a cache of one buffer or ten, and through a file that keeps only
// a few pages, so that a removal's nodes leave the file's cache while it works on them.
TEST_F(KvDiskBTreeTest, MixedInsertsAndRemovalsWriteTheSameBytesEveryWay) {
    struct Case {
        Shape shape;
        uint32_t buffers;
        size_t fileCache; // 0: the file's own
        uint32_t digest;  // the file's checksum at each checkpoint, chained
    };
    // The first three rows share one digest: one or ten buffers and a one-page file cache all
    // leave the same bytes.
    const Case cases[] = {
        {{16, 0, 10, 10, 0}, 10, 0, 42777995u}, {{16, 0, 10, 10, 0}, 1, 0, 42777995u},
        {{16, 0, 10, 10, 0}, 10, 1, 42777995u}, {{16, 0, 2, 1, 0}, 10, 1, 3175449604u},
        {{9, 0, 3, 3, 0}, 3, 0, 497778555u},    {{8, 1, 4, 2, 0}, 10, 0, 2378623396u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.shape.order) + ", minimum " +
                     std::to_string(c.shape.minEntries) + ", buffers " + std::to_string(c.buffers) +
                     ", file cache " + std::to_string(c.fileCache));
        close();
        std::remove(path.c_str());
        shape = c.shape;
        KvDiskBTree* tree = open(nullptr, 0, c.buffers);
        if (c.fileCache)
            file().setCacheLimit(c.fileCache);
        std::mt19937 random(23u);
        std::map<std::string, uint32_t> model;
        uint32_t digest = 0;
        // n × 7919 mod 100000 scatters the key numbers. Because 7919 is prime to 100000, the 3000
        // values of n give 3000 distinct numbers. The digits are right-aligned in a key of
        // keyLength k's: for n = 1, a binary key of length 8 is kkkk7919, while a text key keeps
        // only one k, as k7919.
        const auto keyOf = [&](uint32_t n) {
            std::string key(c.shape.keyLength, 'k');
            const std::string digits = std::to_string(n * 7919u % 100000u);
            std::copy(digits.begin(), digits.end(), key.end() - long(digits.size()));
            return c.shape.binary ? key : key.substr(key.size() - digits.size() - 1);
        };
        // Rising, falling and steady phases: the tree grows, shrinks to nothing and grows.
        const int insertShare[] = {80, 50, 20, 0, 70, 35};
        for (int phase = 0; phase < 6; ++phase) {
            for (int step = 0; step < 1500; ++step) {
                const std::string key = keyOf(uint32_t(random() % 3000));
                uint32_t got = 0;
                if (int(random() % 100) < insertShare[phase]) {
                    // emplace keeps the first value, just as the tree refuses a duplicate and
                    // keeps its old entry.
                    const bool fresh = model.emplace(key, step).second;
                    ASSERT_EQ(tree->insertEntry(key.c_str(), uint32_t(step)), fresh ? 1 : 0);
                } else if (!model.empty()) {
                    // Mostly keys present, taken anywhere in the tree.
                    auto it = model.lower_bound(key);
                    if (it == model.end())
                        it = model.begin();
                    ASSERT_EQ(tree->removeEntry(it->first.c_str(), got), 1) << it->first;
                    EXPECT_EQ(got, it->second);
                    model.erase(it);
                }
            }
            // At the end of each phase the count is checked, and the file's CRC is folded into
            // digest with the previous digest as seed. Every checkpoint's bytes therefore count,
            // and so does their order.
            ASSERT_EQ(tree->entryCount(), model.size());
            const FileImage now = image();
            const uint32_t sum = KvCrc32(now.bytes().data(), now.size());
            digest = KvCrc32(&sum, sizeof sum, digest);
        }
        EXPECT_EQ(entries().size(), model.size());
        EXPECT_EQ(digest, c.digest);
    }
}

TEST_F(KvDiskBTreeTest, RemovingTheOnlyEntryEmptiesTheTree) {
    KvDiskBTree* tree = open();
    tree->insertEntry("only", 42);
    // Measured after the insert, so the drop below can be compared with it.
    uint32_t end = file().endOfSpace();
    KvCString removed;
    uint32_t value = 0;
    EXPECT_EQ(tree->removeEntry("only", removed, value), 1);
    EXPECT_EQ(text(removed), "only");
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(root(), kNone);
    EXPECT_EQ(tree->height(), 0u);
    EXPECT_EQ(tree->entryCount(), 0u);
    // The drop is 492: the node's 488 bytes plus the word before it, the one the first-insert test
    // read at rootOffset − 4.
    EXPECT_EQ(file().endOfSpace(), end - 492) << "the root's region went back";

    // The outputs are preset so that a miss can be seen to leave them alone.
    removed = KvCString("kept", 4);
    value = 3;
    EXPECT_EQ(tree->removeEntry("only", removed, value), 0);
    EXPECT_EQ(text(removed), "kept") << "an absent key leaves the outputs alone";
    EXPECT_EQ(value, 3u);
}

TEST_F(KvDiskBTreeTest, TextKeysAreCutToTheSlotAndNeverReadPastIt) {
    KvDiskBTree* tree = open();
    // Twenty keys that fill their slots exactly: the last lies at the end of the node.
    std::vector<std::string> keys;
    // Each key is 16 copies of one letter, so no slot keeps a terminator.
    for (char c = 'a'; c < 'a' + 20; ++c)
        keys.push_back(std::string(16, c));
    for (const std::string& key : keys)
        EXPECT_EQ(tree->insertEntry(key.c_str(), 1), 1);
    KvCString found;
    uint32_t value;
    EXPECT_EQ(tree->findEntry(keys.back().c_str(), found, value), 1);
    EXPECT_EQ(text(found), keys.back());
    std::vector<std::string> seen;
    for (const auto& [key, v] : entries())
        seen.push_back(key);
    EXPECT_EQ(seen, keys);

    EXPECT_EQ(tree->insertEntry("aaaaaaaaaaaaaaaaTAIL", 2), 0)
        << "equal in the first 16 characters is the same key";
    // The look-up key is cut to 16 characters as well, so the text after them plays no part.
    EXPECT_EQ(tree->findEntry("tttttttttttttttt and more", found, value), 1);
    EXPECT_EQ(text(found), keys.back());
    KvCString removed;
    EXPECT_EQ(tree->removeEntry(keys.back().c_str(), removed, value), 1);
    EXPECT_EQ(text(removed), keys.back());
}

TEST_F(KvDiskBTreeTest, TextKeysOrderAsStrncmpAndEndAtTheirTerminator) {
    KvDiskBTree* tree = open();
    // Keys alike in their first eight characters or more, keys that begin others, and
    // characters above 0x7F, which sort after the plain ones.
    const std::vector<std::string> keys = {"abcdefgh",
                                           "abcdefghi",
                                           "abcdefgh\x80",
                                           "abcdefgg",
                                           "abcdefghijklmnop",
                                           "abcdefghijklmnoo",
                                           "abcdefghijklmno",
                                           "\xe9t\xe9",
                                           "z",
                                           "a",
                                           "ab",
                                           "abcdefg"};
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(tree->insertEntry(keys[i].c_str(), uint32_t(i)), 1) << keys[i];
    std::vector<std::string> sorted = keys;
    // strncmp compares bytes as unsigned char, so \x80 and \xe9 sort after the ASCII letters, and
    // a key that is a prefix of another sorts first.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return std::strncmp(a.c_str(), b.c_str(), 16) < 0;
    });
    std::vector<std::string> seen;
    for (const auto& [key, v] : entries())
        seen.push_back(key);
    EXPECT_EQ(seen, sorted);
    KvCString found;
    uint32_t value = kNone;
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(tree->findEntry(keys[i].c_str(), found, value), 1) << keys[i];
        EXPECT_EQ(value, uint32_t(i)) << keys[i];
    }
    // \x7f sorts after i and before \x80, so this key falls between stored keys and is not found.
    EXPECT_EQ(tree->findEntry("abcdefgh\x7f", found, value), 0);

    // Bytes behind a key's terminator in its slot are no part of it: a file written
    // elsewhere may leave them other than zero.
    close();
    // After close(), image() skips the flush and reads the file as the tree left it.
    FileImage patched = image();
    // All twelve keys fit in one leaf of order 10, so the root is the only node to patch.
    const NodeView node = nodeAt(patched, patched.word(kRecord), shape);
    const uint32_t keysAt = patched.word(kRecord) + 16 * shape.order + 8;
    for (uint32_t j = 0; j < node.count; ++j) {
        uint8_t* slot = patched.bytes().data() + keysAt + shape.keyLength * j;
        // Filling starts one byte past the terminator, so the terminator stays. A key of 16
        // characters has no terminator, and none of its bytes are filled.
        for (uint32_t b = uint32_t(strnlen(reinterpret_cast<char*>(slot), shape.keyLength)) + 1;
             b < shape.keyLength; ++b)
            slot[b] = 'x';
    }
    patched.save();
    tree = open();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(tree->findEntry(keys[i].c_str(), found, value), 1) << keys[i];
        EXPECT_EQ(value, uint32_t(i)) << keys[i];
    }
}

// Keys of few distinct characters (low, high, and a run of alike ones) and every length up
// to the slot's, so that they differ and end on each side of the eighth character, keep
// strncmp's order.
TEST_F(KvDiskBTreeTest, RandomTextKeysOfEveryLengthOrderAsStrncmp) {
    KvDiskBTree* tree = open();
    std::mt19937 random(5u);
    // Bytes on both sides of 0x80 and never a zero byte, so c_str() carries each key whole.
    const char alphabet[] = {'a', 'b', '\x01', '\x7f', '\x80', '\xff'};
    // The model orders keys with the same 16-character strncmp as the tree, so its duplicates and
    // its order match the tree's.
    std::map<std::string, uint32_t, bool (*)(const std::string&, const std::string&)> model(
        [](const std::string& a, const std::string& b) {
            return std::strncmp(a.c_str(), b.c_str(), 16) < 0;
        });
    for (uint32_t i = 0; i < 1500; ++i) {
        // Lengths run from 1 to 16 and the characters are mostly a, so many keys share prefixes
        // and differ on either side of the eighth character.
        std::string key(1 + random() % 16, 'a');
        for (char& c : key)
            if (random() % 3 == 0)
                c = alphabet[random() % std::size(alphabet)];
        const bool fresh = model.emplace(key, i).second;
        ASSERT_EQ(tree->insertEntry(key.c_str(), i), fresh ? 1 : 0) << key;
    }
    std::vector<std::pair<std::string, uint32_t>> expected(model.begin(), model.end());
    EXPECT_EQ(entries(), expected);
    uint32_t value = 0;
    for (const auto& [key, v] : expected) {
        ASSERT_EQ(tree->findEntry(key.c_str(), value), 1) << key;
        EXPECT_EQ(value, v);
    }
}

TEST_F(KvDiskBTreeTest, BinaryKeysCompareBytewiseAndComeBackWhole) {
    shape.keyLength = 4;
    shape.binary = 1;
    KvDiskBTree* tree = open();
    const char keys[][4] = {
        {0, 0, 0, 2}, {0, 0, 0, 1}, {0, 1, 0, 0}, {'a', 0, 'x', 0}, {'a', 0, 'y', 0}};
    // Each value is the key's third byte, so the values show the key order: the three keys whose
    // third byte is 0 first, then x, then y.
    for (const auto& key : keys)
        EXPECT_EQ(tree->insertEntry(key, static_cast<uint32_t>(key[2])), 1);
    EXPECT_EQ(tree->entryCount(), 5u);
    KvCString found;
    uint32_t value;
    EXPECT_EQ(tree->findEntry(keys[4], found, value), 1);
    // found keeps all four bytes although the key contains zeros.
    EXPECT_EQ(found.length(), 4u);
    EXPECT_EQ(std::memcmp(found.data(), keys[4], 4), 0);
    EXPECT_EQ(value, static_cast<uint32_t>('y'));
    std::vector<uint32_t> order;
    for (const auto& [key, v] : entries())
        order.push_back(v);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 0, 0, 'x', 'y'}));
}

TEST_F(KvDiskBTreeTest, ACallerComparisonReplacesTheDefault) {
    KvDiskBTree* tree = open();
    // The comparison receives the slot length n; swapping the operands gives descending order.
    KvDiskBTreeCompare reversed = [](const char* a, const char* b, size_t n) {
        return std::strncmp(b, a, n);
    };
    KvDiskBTreeCompare previous = tree->setCompare(reversed);
    for (const char* key : {"b", "a", "c"})
        tree->insertEntry(key, 0);
    std::vector<std::string> seen;
    for (const auto& [key, v] : entries())
        seen.push_back(key);
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "a"}));
    // setCompare returns the comparison it replaces, so putting previous back answers reversed.
    EXPECT_EQ(tree->setCompare(previous), reversed);
}

TEST_F(KvDiskBTreeTest, TheRecordIsWrittenBackWhenOpenedForUpdate) {
    KvDiskBTree* tree = open();
    tree->insertEntry("a", 1);
    close();
    tree = open(); // the file exists now: "rb+"
    ASSERT_STREQ(file().mode(), "rb+");
    for (const char* key : {"b", "c", "d"})
        tree->insertEntry(key, 1);
    // Word 3 of the record is the entry count. Opened for update, it stays 1 on disk until the
    // tree is closed.
    EXPECT_EQ(image().word(kRecord + 12), 1u) << "the root did not change";
    close();
    EXPECT_EQ(image().word(kRecord + 12), 4u);
    tree = open();
    EXPECT_EQ(tree->entryCount(), 4u);

    close();
    FileImage before = image();
    // before was read after close(), so it is the exact file that the read-only opening must leave
    // alone.
    tree = open("rb");
    KvCString found;
    uint32_t value;
    EXPECT_EQ(tree->findEntry("c", found, value), 1);
    close();
    EXPECT_EQ(image().bytes(), before.bytes()) << "a read-only opening writes nothing";

    // Opened for update, a tree that only answered look-ups writes nothing either; one
    // that changed writes its record.
    struct CountingGuard : KvWriteGuard {
        // Counts each write the file announces and answers true.
        bool beforeWrite(int, uint64_t, size_t) override {
            ++writes;
            return true;
        }
        int writes = 0;
    };
    for (const bool change : {false, true}) {
        tree = open();
        CountingGuard guard;
        // The guard is set after opening, so writes made by open() itself are not counted.
        file().setWriteGuard(&guard);
        EXPECT_EQ(tree->findEntry("d", found, value), 1);
        if (change) {
            EXPECT_EQ(tree->replaceValue("d", 7, value), 1);
        }
        close();
        EXPECT_EQ(guard.writes != 0, change) << (change ? "changed" : "unchanged");
    }
    tree = open();
    EXPECT_EQ(tree->findEntry("d", found, value), 1);
    EXPECT_EQ(value, 7u);
}

TEST_F(KvDiskBTreeTest, ClearAllFreesEveryNode) {
    // Order 2 keeps nodes small, so 200 keys build at least three levels.
    shape.order = 2;
    shape.minEntries = 2;
    KvDiskBTree* tree = open();
    for (uint32_t i = 0; i < 200; ++i)
        tree->insertEntry(std::to_string(i).c_str(), i);
    EXPECT_GE(tree->height(), 3u);
    tree->clearAll();
    EXPECT_EQ(tree->entryCount(), 0u);
    EXPECT_EQ(tree->height(), 0u);
    EXPECT_EQ(root(), kNone);
    // Only the record region is named as live here, so the cleared nodes must appear among the
    // space the allocator accounts for.
    layout::expectSpaceAccountedFor(image(), layout::regionsAt(image(), {kRecord}));
    EXPECT_EQ(tree->insertEntry("again", 1), 1);
    EXPECT_EQ(tree->entryCount(), 1u);
}

TEST_F(KvDiskBTreeTest, TheStartRegionFormKeepsOnlyTheRootOffset) {
    shape.startRegionForm = 1;
    shape.order = 2;
    shape.minEntries = 2;
    KvDiskBTree* tree = open();
    EXPECT_EQ(file().startRegion(), kRecord);
    // In this form the start region holds just the root offset, which is kNone while the tree is
    // empty.
    EXPECT_EQ(image().word(kRecord), kNone);
    for (uint32_t i = 0; i < 30; ++i)
        tree->insertEntry(("k" + std::to_string(i)).c_str(), i);
    close();
    tree = open();
    EXPECT_EQ(tree->entryCount(), 30u) << "the count is found by visiting every entry";

    // Opened as a record-form tree, the start region holds no record (its format word is
    // not 512): the tree falls back to the start-region form.
    close();
    shape.startRegionForm = 0;
    tree = open();
    KvCString found;
    uint32_t value;
    EXPECT_EQ(tree->findEntry("k29", found, value), 1);
    EXPECT_EQ(value, 29u);
    EXPECT_EQ(tree->entryCount(), 30u);
}

TEST_F(KvDiskBTreeTest, MakeNewPutsASecondRecordBesideTheFirst) {
    KvDiskBTree* tree = open();
    tree->insertEntry("first", 1);
    close();
    // makeNew = 1 builds an empty second tree in the same file.
    tree = open(nullptr, 1);
    EXPECT_EQ(tree->entryCount(), 0u);
    EXPECT_EQ(file().startRegion(), kRecord) << "the start region stays with the first tree";
    close();
    // Reopened with makeNew = 0, the tree finds the first tree again through the start region.
    tree = open();
    EXPECT_EQ(tree->entryCount(), 1u);
}

TEST_F(KvDiskBTreeTest, HeightAndCacheSize) {
    shape.order = 1;
    shape.minEntries = 1;
    // Order 1 with 3 buffers: fifteen keys make a tree deeper than the cache.
    KvDiskBTree* tree = open(nullptr, 0, 3);
    EXPECT_EQ(tree->height(), 0u);
    for (uint32_t i = 0; i < 15; ++i)
        tree->insertEntry(std::to_string(100 + i).c_str(), i);
    uint32_t levels = 0;
    // Counts levels down the leftmost first children. All leaves share one depth, so the count is
    // the height.
    for (uint32_t at = root(); at != kNone; at = nodeAt(image(), at, shape).children[0])
        ++levels;
    EXPECT_GE(levels, 3u);
    EXPECT_EQ(tree->height(), levels);
    // setCacheSize answers the previous size: 3, then 1.
    EXPECT_EQ(tree->setCacheSize(1), 3u);
    EXPECT_EQ(tree->setCacheSize(0), 1u);
    KvCString found;
    uint32_t value;
    // Every look-up still succeeds after the cache is set to 0.
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(tree->findEntry(std::to_string(100 + i).c_str(), found, value), 1);
}

// Random inserts, finds and removals against std::map, with the tree closed and reopened
// now and then and its rules checked on the file itself.
void compareWithMap(const Shape& shape, uint32_t seed, const std::function<KvDiskBTree*()>& reopen,
                    const std::function<FileImage()>& image) {
    // Each step picks insert, remove or find with equal odds over 600 keys, so the map and the
    // tree grow and shrink together.
    std::mt19937 random(seed);
    std::map<std::string, uint32_t> model;
    KvDiskBTree* tree = reopen();
    for (int step = 0; step < 4000; ++step) {
        std::string key = "key" + std::to_string(random() % 600);
        uint32_t value = uint32_t(random());
        KvCString found;
        uint32_t got = 0;
        // Every other look-up and removal takes the form that copies no key out.
        const bool keyless = step % 2 == 1;
        switch (random() % 3) {
        case 0: {
            bool fresh = model.emplace(key, value).second;
            ASSERT_EQ(tree->insertEntry(key.c_str(), value), fresh ? 1 : 0) << key;
            break;
        }
        case 1: {
            auto it = model.find(key);
            ASSERT_EQ(keyless ? tree->removeEntry(key.c_str(), got)
                              : tree->removeEntry(key.c_str(), found, got),
                      it != model.end())
                << key;
            if (it != model.end()) {
                // The keyless forms leave found as it was constructed this step, so it is empty.
                EXPECT_EQ(text(found), keyless ? "" : key);
                EXPECT_EQ(got, it->second);
                model.erase(it);
            }
            break;
        }
        default: {
            auto it = model.find(key);
            ASSERT_EQ(keyless ? tree->findEntry(key.c_str(), got)
                              : tree->findEntry(key.c_str(), found, got),
                      it != model.end())
                << key;
            EXPECT_EQ(got, it != model.end() ? it->second : kNone);
            // found is reused from step to step: nothing of a longer key before may stay.
            if (it != model.end()) {
                EXPECT_EQ(text(found), keyless ? "" : key);
            }
        }
        }
        ASSERT_EQ(tree->entryCount(), model.size());
        // Every 500 steps the file is walked. Its entries must equal the map's, the nodes plus the
        // record must account for the space, and the tree is reopened so that later steps start
        // from the file alone.
        if (step % 500 == 499) {
            FileImage now = image();
            Walked walked = walkTree(now, now.word(kRecord), shape);
            ASSERT_EQ(walked.entries,
                      (std::vector<std::pair<std::string, uint32_t>>(model.begin(), model.end())));
            std::vector<uint32_t> live = walked.nodes;
            live.push_back(kRecord);
            layout::expectSpaceAccountedFor(now, layout::regionsAt(now, live));
            tree = reopen();
        }
    }
}

TEST_F(KvDiskBTreeTest, RandomUseMatchesAnOrderedMap) {
    // The default shape, order 2, and order 3 with 9-byte keys and a minimum of 1, each with its
    // own seed.
    const Shape shapes[] = {{16, 0, 10, 10, 0}, {16, 0, 2, 2, 0}, {9, 0, 3, 1, 0}};
    uint32_t seed = 1;
    for (const Shape& s : shapes) {
        close();
        std::remove(path.c_str());
        shape = s;
        SCOPED_TRACE("order " + std::to_string(s.order));
        compareWithMap(
            s, seed++, [&] { return open(); }, [&] { return image(); });
    }
}

TEST_F(KvDiskBTreeTest, RisingKeysMixedWithOtherChangesKeepTheTreeWhole) {
    // Keys mostly after the one given last, as serial numbers come, with the changes that
    // move its leaf in between: splits, removals (the last key among them), lower keys, the
    // last key again, a reopened tree and an emptied one. A key above them all ("x") makes
    // them rise inside the tree rather than at its end.
    const Shape shapes[] = {{16, 0, 10, 10, 0}, {16, 0, 2, 1, 0}};
    for (const Shape& s : shapes) {
        close();
        std::remove(path.c_str());
        shape = s;
        SCOPED_TRACE("order " + std::to_string(s.order));
        KvDiskBTree* tree = open();
        std::map<std::string, uint32_t> model;
        const auto addHighKey = [&] {
            model.emplace("x", 1);
            ASSERT_EQ(tree->insertEntry("x", 1), 1);
        };
        addHighKey();
        std::mt19937 random(7u);
        uint32_t next = 1000;
        KvCString found;
        uint32_t got = 0;
        for (int step = 0; step < 3000; ++step) {
            // 0–13 (70%) adds the next serial key, 14 removes the highest serial, 15 removes a
            // serial that may be absent, 16 tries to add the highest again, 17 adds a low key, and
            // 18 and 19 reopen or clear the tree only on some steps.
            const uint32_t roll = uint32_t(random() % 20);
            if (roll < 14) {
                const std::string key = std::to_string(next++);
                // next has just been incremented, so the value is one more than the key's number;
                // the tree is given the same value.
                model.emplace(key, next);
                ASSERT_EQ(tree->insertEntry(key.c_str(), next), 1) << key;
            } else if (roll < 16 && model.size() > 1) {
                // x sorts after every digit key, so the entry just before the map's end is the
                // highest key below x; size() > 1 makes sure such an entry exists.
                const std::string key = roll == 14 ? std::prev(model.end(), 2)->first
                                                   : std::to_string(1000 + random() % (next - 999));
                const bool present = model.erase(key) == 1;
                ASSERT_EQ(tree->removeEntry(key.c_str(), found, got), present ? 1 : 0) << key;
            } else if (roll == 16 && model.size() > 1) {
                EXPECT_EQ(tree->insertEntry(std::prev(model.end(), 2)->first.c_str(), 1), 0)
                    << "the last key is there already";
            } else if (roll == 17) {
                // A leading 0 puts these keys below every serial from 1000 up.
                const std::string key = "0" + std::to_string(random() % 500);
                const bool fresh = model.emplace(key, 7).second;
                ASSERT_EQ(tree->insertEntry(key.c_str(), 7), fresh ? 1 : 0) << key;
            } else if (roll == 18 && step % 7 == 0) {
                tree = open();
            } else if (roll == 19 && step % 500 == 19) {
                // After clearAll(), x is put back so that serial keys keep rising beneath it.
                tree->clearAll();
                model.clear();
                addHighKey();
            }
            ASSERT_EQ(tree->entryCount(), model.size());
            if (step % 250 == 249) {
                FileImage now = image();
                Walked walked = walkTree(now, now.word(kRecord), shape);
                ASSERT_EQ(walked.entries, (std::vector<std::pair<std::string, uint32_t>>(
                                              model.begin(), model.end())));
                std::vector<uint32_t> live = walked.nodes;
                live.push_back(kRecord);
                layout::expectSpaceAccountedFor(now, layout::regionsAt(now, live));
            }
        }
        EXPECT_EQ(entries(),
                  (std::vector<std::pair<std::string, uint32_t>>(model.begin(), model.end())));
    }
}

// Damaged files: [READERR], no overrun, no endless descent, and nothing more written.
struct Damage {
    const char* name;
    // Changes the image, given the root node as it was read before any damage, and the root's
    // offset.
    void (*apply)(FileImage& image, const NodeView& root, uint32_t rootOffset);
};

// Follows first children down to a leaf, using the order-2, 16-byte shape the damage test builds.
uint32_t leftmostLeaf(const FileImage& image, uint32_t offset) {
    const Shape shape{16, 0, 2, 2, 0};
    while (nodeAt(image, offset, shape).children[0] != kNone)
        offset = nodeAt(image, offset, shape).children[0];
    return offset;
}

// Each case damages one thing: a record word at 16 (key length), 20 (order), 24 (minimum) or 36
// (binary flag), the record's root word, or links inside the root or the leftmost leaf.
const Damage kDamage[] = {
    {"order 0", [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 20, 0); }},
    {"key length 0", [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 16, 0); }},
    {"huge order",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 20, 0x7FFFFFFF); }},
    {"keys made binary",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 36, 1); }},
    {"key length changed",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 16, 8); }},
    {"minimum above the order",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord + 24, 3); }},
    {"root past the end of space",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord, f.word(4)); }},
    {"root inside the record",
     [](FileImage& f, const NodeView&, uint32_t) { f.setWord(kRecord, kRecord + 4); }},
    {"entry count above 2o",
     [](FileImage& f, const NodeView&, uint32_t root) { f.setWord(root, 5); }},
    {"first child back to the root",
     [](FileImage& f, const NodeView&, uint32_t root) { f.setWord(root + 4, root); }},
    {"last child back to the root",
     [](FileImage& f, const NodeView& node, uint32_t root) {
         // Child slot count is the root's last used child.
         f.setWord(root + 4 + 4 * node.count, root);
     }},
    {"two children share a node", [](FileImage& f, const NodeView& node,
                                     uint32_t root) { f.setWord(root + 8, node.children[0]); }},
    {"an inner child missing",
     [](FileImage& f, const NodeView&, uint32_t root) { f.setWord(root + 8, kNone); }},
    {"a leaf with a child", [](FileImage& f, const NodeView&,
                               uint32_t root) { f.setWord(leftmostLeaf(f, root) + 4, root); }},
};

TEST_F(KvDiskBTreeTest, DamagedFilesGiveAReadErrorAndNoEndlessWalk) {
    shape.order = 2;
    shape.minEntries = 2;
    for (const Damage& damage : kDamage) {
        SCOPED_TRACE(damage.name);
        close();
        std::remove(path.c_str());
        KvDiskBTree* tree = open();
        // Forty keys at order 2 give a root with children, which the child-link damages need.
        for (uint32_t i = 0; i < 40; ++i)
            tree->insertEntry(("k" + std::to_string(i)).c_str(), i);
        close();
        FileImage damaged = image();
        uint32_t rootOffset = damaged.word(kRecord);
        // The root is decoded before the damage, so the cases that change the record still see the
        // real node.
        damage.apply(damaged, nodeAt(damaged, rootOffset, shape), rootOffset);
        damaged.save();

        KvErrorCapture errors;
        tree = open();
        KvCString key;
        uint32_t value;
        // Every kind of call runs on the damaged tree. The test needs them only to end and to
        // report nothing but read errors.
        for (uint32_t i = 0; i < 40; i += 3) {
            std::string name = "k" + std::to_string(i);
            tree->findEntry(name.c_str(), key, value);
            tree->insertEntry((name + "x").c_str(), i);
            tree->removeEntry(name.c_str(), key, value);
        }
        tree->entryCount();
        entries();
        tree->clearAll();
        close();
        // At least one error must be reported, and each one must be the read error.
        ASSERT_GE(errors.count(), 1u);
        for (const std::string& text : errors.texts())
            EXPECT_EQ(text, "[READERR] Read error");
    }
}

TEST_F(KvDiskBTreeTest, BadParametersFromTheCallerMakeNoTree) {
    // With order 0 the first insert fails with a single error, and no start region is reserved.
    shape.order = 0;
    KvErrorCapture errors;
    KvDiskBTree* tree = open();
    EXPECT_EQ(tree->insertEntry("a", 1), 0);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(file().startRegion(), kNone) << "no record was made";
}

// The cache serves repeated reads from memory and, when full, gives up the buffer used
// longest ago.
TEST(KvNodeCache, ReadsHitUntilTheBufferIsReusedOldestFirst) {
    TempDir dir;
    KvFileAllocator file(dir.file("cache.bin").c_str());
    uint32_t at[3];
    for (uint32_t& offset : at)
        offset = file.reserveSpace(8);
    // Two buffers of 8 bytes each.
    KvNodeCache cache(file, 2, 8);
    EXPECT_EQ(cache.bufferCount(), 2u);
    char image[8];
    EXPECT_TRUE(cache.write(at[0], "AAAAAAA"));
    EXPECT_TRUE(cache.write(at[1], "BBBBBBB"));
    // Behind the cache's back.
    ASSERT_TRUE(file.writeAt(at[0], "aaaaaaa", 8));
    ASSERT_TRUE(file.writeAt(at[1], "bbbbbbb", 8));
    ASSERT_TRUE(file.writeAt(at[2], "ccccccc", 8));
    // Reading at[0] makes at[1] the buffer used longest ago, so the miss on at[2] takes at[1]'s
    // buffer.
    EXPECT_TRUE(cache.read(at[0], image));
    EXPECT_STREQ(image, "AAAAAAA") << "a hit";
    EXPECT_TRUE(cache.read(at[2], image));
    EXPECT_STREQ(image, "ccccccc") << "a miss reads the file";
    EXPECT_TRUE(cache.read(at[0], image));
    EXPECT_STREQ(image, "AAAAAAA") << "still cached: the buffer of at[1] was older";
    EXPECT_TRUE(cache.read(at[1], image));
    EXPECT_STREQ(image, "bbbbbbb");

    KvErrorCapture errors;
    // An offset far beyond the three reserved regions fails and reports exactly one read error.
    EXPECT_FALSE(cache.read(0x100000, image));
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"[READERR] Read error"});
    // A count of 0 becomes 1. A huge count is cut to 0xFFFFFFFF / 488 = 8801162, whose 8801162 ×
    // 488 bytes still fit in 32 bits.
    EXPECT_EQ(KvNodeCache(file, 0, 8).bufferCount(), 1u);
    EXPECT_EQ(KvNodeCache(file, 0xFFFFFFFF, 488).bufferCount(), 0xFFFFFFFFu / 488);
}

// A node image of 16 bytes for the node cache: its entry count, its first child (kNone for
// a leaf) and a fill byte.
std::array<char, 16> nodeImage(uint32_t count, uint32_t firstChild, char fill) {
    // count and firstChild are copied in host byte order over the first 8 bytes; the fill byte
    // covers the rest.
    std::array<char, 16> bytes{};
    bytes.fill(fill);
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &firstChild, 4);
    return bytes;
}

// A tree's cache keeps the nodes with children (first child not -1) whatever the buffers
// do; leaves come from the buffers or the file, and a node given back or turned into a leaf
// is no longer kept.
TEST(KvNodeCache, InnerNodesStayBesideTheBuffers) {
    TempDir dir;
    KvFileAllocator file(dir.file("inner.bin").c_str());
    uint32_t at[4];
    for (uint32_t& offset : at)
        offset = file.reserveSpace(16);
    const auto inner = nodeImage(1, at[3], 'I');
    const auto leaf = nodeImage(1, kNone, 'L');
    const auto other = nodeImage(2, kNone, 'o');
    // The fourth argument makes this a tree's cache, which keeps inner nodes beside its single
    // buffer.
    KvNodeCache cache(file, 1, 16, true);
    ASSERT_TRUE(cache.write(at[0], inner.data()));
    ASSERT_TRUE(cache.write(at[1], leaf.data()));
    ASSERT_TRUE(cache.write(at[2], leaf.data())); // the one buffer now holds at[2]
    for (uint32_t offset : {at[0], at[1], at[2]})
        ASSERT_TRUE(file.writeAt(offset, other.data(), 16)); // behind the cache's back
    std::array<char, 16> read{};
    // at[0]'s first child is at[3], not kNone, so its image was kept apart from the buffer.
    ASSERT_TRUE(cache.read(at[0], read.data()));
    EXPECT_EQ(read, inner) << "an inner node outlives its buffer";
    ASSERT_TRUE(cache.read(at[1], read.data()));
    EXPECT_EQ(read, other) << "a leaf whose buffer went comes from the file";

    cache.forget(at[0]);
    // Reading at[1] moves the one buffer off at[0], so the next read of at[0] has to go to the
    // file.
    ASSERT_TRUE(cache.read(at[1], read.data())); // the buffer holds at[1] again
    ASSERT_TRUE(cache.read(at[0], read.data()));
    EXPECT_EQ(read, other) << "a node given back is not kept";

    // Writing a leaf image over a kept inner node drops it from the kept set.
    ASSERT_TRUE(cache.write(at[0], inner.data()));
    ASSERT_TRUE(cache.write(at[0], leaf.data()));
    // Reading at[1] pushes at[0] out of the buffer before the file is changed.
    ASSERT_TRUE(cache.read(at[1], read.data()));
    ASSERT_TRUE(file.writeAt(at[0], other.data(), 16));
    ASSERT_TRUE(cache.read(at[0], read.data()));
    EXPECT_EQ(read, other) << "an inner node that became a leaf is not kept";

    // A cache of plain images keeps nothing beside its buffers.
    KvNodeCache plain(file, 1, 16);
    ASSERT_TRUE(plain.write(at[0], inner.data()));
    ASSERT_TRUE(plain.write(at[1], leaf.data()));
    ASSERT_TRUE(file.writeAt(at[0], other.data(), 16));
    ASSERT_TRUE(plain.read(at[0], read.data()));
    EXPECT_EQ(read, other);
}

// A tree's cache reads and changes a leaf where the file holds it, and a node with children
// in its kept image, which goes to the file once changed; a node across two of the file's
// pages takes the buffers; a kept image the file refuses is given up.
TEST(KvNodeCache, ATreeCacheChangesNodesWhereTheyLie) {
    TempDir dir;
    const std::string path = dir.file("lie.bin");
    uint32_t leafAt = 0, innerAt = 0, acrossAt = kNone;
    {
        KvFileAllocator file(path.c_str());
        leafAt = file.reserveSpace(16);
        innerAt = file.reserveSpace(16);
        // Reserves 16-byte regions until one starts in the last 15 bytes of a page and so runs
        // into the next page; 400 tries bound the search.
        for (int i = 0; i < 400 && acrossAt == kNone; ++i) {
            const uint32_t at = file.reserveSpace(16);
            if (at % KvBinaryFile::kPageSize > KvBinaryFile::kPageSize - 16)
                acrossAt = at;
        }
        ASSERT_NE(acrossAt, kNone);
        KvNodeCache cache(file, 1, 16, true);
        ASSERT_TRUE(cache.write(leafAt, nodeImage(1, kNone, 'L').data()));
        ASSERT_TRUE(cache.write(innerAt, nodeImage(1, leafAt, 'I').data()));
        ASSERT_TRUE(cache.write(acrossAt, nodeImage(1, kNone, 'A').data()));

        // A leaf is served from the file's page memory itself, so view() and bytesAt() give the
        // same pointer.
        EXPECT_EQ(cache.view(leafAt), file.bytesAt(leafAt, 16)) << "the file's own bytes";
        char* leaf = cache.change(leafAt);
        ASSERT_EQ(leaf, file.bytesAt(leafAt, 16));
        leaf[8] = 'l';
        // changed() commits an edit made directly in the page.
        ASSERT_TRUE(cache.changed(leafAt, leaf));

        // innerAt has a child, so change() hands out the kept copy rather than page memory.
        char* inner = cache.change(innerAt);
        ASSERT_NE(inner, nullptr);
        EXPECT_NE(inner, file.bytesAt(innerAt, 16)) << "the kept image";
        inner[8] = 'i';
        EXPECT_EQ(file.bytesAt(innerAt, 16)[8], 'I') << "not in the file until told";
        ASSERT_TRUE(cache.changed(innerAt, inner));
        EXPECT_EQ(file.bytesAt(innerAt, 16)[8], 'i');

        EXPECT_EQ(cache.change(acrossAt), nullptr) << "no page holds it whole";
        // The file now holds a different image at acrossAt, yet view() still shows the one written
        // through the cache.
        ASSERT_TRUE(file.writeAt(acrossAt, nodeImage(2, kNone, 'a').data(), 16));
        EXPECT_EQ(cache.view(acrossAt)[8], 'A') << "served from its buffer";
    }
    // The end of the block destroys the cache and the allocator, so the edits are on disk before
    // the file is read.
    FileImage written(path);
    EXPECT_EQ(written.bytes()[leafAt + 8], 'l');
    EXPECT_EQ(written.bytes()[innerAt + 8], 'i');

    KvFileAllocator reading(path.c_str(), "rb");
    // Opened read-only, the inner node's kept image is loaded from the file on its first view.
    KvNodeCache cache(reading, 1, 16, true);
    ASSERT_NE(cache.view(innerAt), nullptr); // kept
    char* inner = cache.change(innerAt);
    ASSERT_NE(inner, nullptr);
    inner[8] = '!';
    KvErrorCapture errors;
    EXPECT_FALSE(cache.changed(innerAt, inner));
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"[WRITEERR] Write error"});
    // clearError() resets the file's error state before the next view.
    reading.clearError();
    EXPECT_EQ(cache.view(innerAt)[8], 'i') << "the refused image is not kept";
    EXPECT_EQ(cache.change(leafAt), nullptr) << "a file opened for reading is not changed";
}

} // namespace
