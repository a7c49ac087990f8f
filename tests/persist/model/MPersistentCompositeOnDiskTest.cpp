/*
 * Exercises MPersistentCompositeOnDisk, a store handle that files objects in one disk file through
 * an implementation shared by every handle open on the same name. Each test adds, fetches, takes
 * or replaces objects through handles, closes them, and then often reopens the file directly
 * through Directory, a KvDiskBTree over a KvFileAllocator, to check which keys are filed and what
 * bytes lie at their offsets. The StoreTest fixture gives each test a TempDir, helpers that add
 * StoreLeaf objects and list child values through an MChildIterator, and a check that compares
 * file regions with each object's saved bytes. Most file checks come after the last handle closes,
 * because the store's index is written only then.
 */
#include "persist/model/MPersistentCompositeOnDisk.h"

#include "kv/KvDiskBTree.h"
#include "kv/KvWString.h"
#include "persist/GBinaryData.h"
#include "persist/GRecordComposite.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDiskImp.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/model/StoreTestObjects.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Store = MPersistentCompositeOnDisk;
using Imp = MPersistentCompositeOnDiskImp;

// Copies four bytes starting at `at` into a word in the machine's byte order; memcpy avoids an
// unaligned read. The caller must keep at + 4 within the string, e.g. the tests read word 0 of the
// header or the length word at offset - 4.
uint32_t wordAt(const std::string& bytes, size_t at) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// The store file as the directory sees it after every handle closed.
class Directory {
public:
    // Opens the file the store wrote and reads its directory tree with the same key length 16,
    // order 10 and minimum 10 that the fresh-store test finds recorded in the file. Tests scope
    // each Directory in braces so its file handle is dropped before a store reopens the file.
    explicit Directory(const std::string& path)
        : file_(path.c_str()), tree_(&file_, 10, 0, 16, 0, KvFileAllocator::kNone, 0, 10, 10) {}

    // The offset filed under key, or kNone.
    uint32_t Find(const char* key) {
        KvCString found;
        uint32_t offset = KvFileAllocator::kNone;
        tree_.findEntry(key, found, offset);
        return offset;
    }
    // True only when removeEntry answers 1; the found key and offset are discarded. Tests use this
    // to make a record vanish from the directory while the index still lists it.
    bool Remove(const char* key) {
        KvCString found;
        uint32_t offset;
        return tree_.removeEntry(key, found, offset) == 1;
    }
    uint32_t Entries() { return tree_.entryCount(); }
    KvFileAllocator& File() { return file_; }
    KvDiskBTree& Tree() { return tree_; }

private:
    // Declared before tree_, so it is built first and tree_ can be given its address in the
    // initializer list; swapping the two fields would hand the tree an unbuilt allocator.
    KvFileAllocator file_;
    KvDiskBTree tree_;
};

// Each test gets a fresh TempDir; Path gives a file in it (store.spl by default) and Name gives
// that path as the KvWString the Store constructor takes.
class StoreTest : public testing::Test {
protected:
    std::string Path(const char* name = "store.spl") const { return dir.file(name); }
    KvWString Name(const char* name = "store.spl") const { return KvWString(Path(name).c_str()); }

    // Adds a leaf of that key and value through a counted reference; answers its serial.
    static uint32_t Add(MPersistentObject& store, uint32_t key, int32_t value) {
        // Held through a GCountedPtr so the store shares the leaf rather than copying it; the
        // serial is read after the add and is the one the directory key is built from.
        GCountedPtr leaf(new StoreLeaf(key, value));
        store.AddChildRef(leaf);
        return leaf->SerialNumber();
    }
    // Answers -1 for a null pointer or any object that is not a StoreLeaf, so checks can compare
    // values without a type test first.
    static int32_t ValueOf(const GCountedPtr& object) {
        const auto* leaf = dynamic_cast<const StoreLeaf*>(object.Get());
        return leaf ? leaf->value : -1;
    }
    // Writes a store of two leaves (key 1, value 10; key 2, value 20), then takes the second
    // out of the file's directory, as damage would.
    void WriteAStoreWhoseDirectoryLostItsSecondObject() const {
        uint32_t serial;
        {
            // Scoped so the store closes and writes its index before Directory opens the file; the
            // index still lists the second leaf, but its record can no longer be found.
            Store store(Name(), 0, 0);
            Add(store, 1, 10);
            serial = Add(store, 2, 20);
        }
        Directory directory(Path());
        ASSERT_TRUE(directory.Remove(GRecord::DirectoryKeyOf(serial).data()));
    }
    static std::vector<int32_t> Values(MPersistentObject& store) {
        std::vector<int32_t> values;
        // Walks children in the store's order; a child that is not a StoreLeaf shows as -1. The
        // unique_ptr releases the iterator before the vector is returned.
        std::unique_ptr<MChildIterator> children(store.NewChildIterator());
        while (children->Advance()) {
            const auto* leaf = dynamic_cast<const StoreLeaf*>(children->Current());
            values.push_back(leaf ? leaf->value : -1);
        }
        return values;
    }

    // Stores the objects, closes the store, and holds that each object lies in a region of its
    // graph's size, the region's length word before it, holding the bytes its save wrote.
    void ExpectEachLiesAsItsSaveWroteIt(const std::vector<GCountedPtr>& objects,
                                        Store::Journal journal) const {
        std::vector<std::string> saved;
        std::vector<uint32_t> serials;
        {
            Store store(Name(), 0, 0, journal);
            for (const GCountedPtr& object : objects) {
                // The saved bytes and serials are taken before AddChildRef, so they show what the
                // object's own save wrote, independent of the store.
                saved.push_back(savedToFile(object.Get()));
                serials.push_back(object->SerialNumber());
                store.AddChildRef(object);
            }
            ASSERT_EQ(store.ChildCount(), objects.size());
            // Closed explicitly and then destroyed, so every region is in the file before it is
            // read raw.
            store.Close();
        }
        const std::string bytes = readWholeFile(Path());
        Directory directory(Path());
        for (size_t i = 0; i < objects.size(); ++i) {
            SCOPED_TRACE(i);
            const uint32_t offset = directory.Find(GRecord::DirectoryKeyOf(serials[i]).data());
            ASSERT_NE(offset, KvFileAllocator::kNone);
            const uint32_t size = KvGraphStoredByteCount(objects[i].Get());
            ASSERT_EQ(saved[i].size(), size);
            // The length word counts itself and the body rounded up to four bytes: a 13-byte body
            // gives (13 + 3) / 4 * 4 + 4 = 20, and the 40-byte directory record gives 44.
            EXPECT_EQ(wordAt(bytes, offset - 4), (size + 3) / 4 * 4 + 4) << "the region's length";
            // Checked first so that a short file fails here instead of having compare quietly look
            // at fewer bytes than the save wrote.
            ASSERT_LE(offset + size, bytes.size());
            EXPECT_EQ(bytes.compare(offset, size, saved[i]), 0) << "the region holds the save";
        }
    }

    TempDir dir;
};

// Opened and closed without a single question: the first close still leaves the directory
// and an empty index, whether the file was missing (and the journal made it empty just
// before the store opened it), missing without a journal, or there and empty.
TEST_F(StoreTest, AFreshStoreClosedEmptyLeavesItsDirectoryAndAnEmptyIndex) {
    struct Case {
        const char* name;
        Store::Journal journal;
        bool existsEmpty;
    };
    // Two files that do not exist yet, with and without a journal, and one that exists with no
    // bytes.
    const Case cases[] = {
        {"journaled.spl", Store::Journal::kKept, false},
        {"unjournaled.spl", Store::Journal::kNone, false},
        {"empty.spl", Store::Journal::kKept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty file is written before the store opens it, so the store must treat zero bytes
        // like a missing file.
        if (c.existsEmpty)
            writeWholeFile(Path(c.name), "");
        {
            // Scoped so the handle closes, and writes the directory and index, before the raw
            // bytes are read.
            Store store(Name(c.name), 0, 0, c.journal);
            EXPECT_EQ(store.State(), Store::kOpen);
        }
        const std::string bytes = readWholeFile(Path(c.name));
        // 324 is 284, where the directory's record starts, plus that record's 40 bytes; anything
        // past it must hold the index.
        ASSERT_GT(bytes.size(), 324u) << "more than the header and the directory's record";
        EXPECT_EQ(wordAt(bytes, 0), 284u) << "the directory's record is the start region";
        EXPECT_EQ(wordAt(bytes, 8), 268u) << "32-entry free-space blocks";
        // The length word just before the record at 284: (40 + 3) / 4 * 4 + 4 = 44.
        EXPECT_EQ(wordAt(bytes, 280), 44u) << "a 40-byte record in a 44-byte region";
        // Fields at fixed offsets from the record's start; key length 16, order 10 and minimum 10
        // match the values Directory passes to its tree.
        EXPECT_EQ(static_cast<int32_t>(wordAt(bytes, 284 + 8)), KvDiskBTree::kRecordFormat);
        EXPECT_EQ(wordAt(bytes, 284 + 16), 16u) << "key length";
        EXPECT_EQ(wordAt(bytes, 284 + 20), 10u) << "order";
        EXPECT_EQ(wordAt(bytes, 284 + 24), 10u) << "minimum entries";
        EXPECT_EQ(wordAt(bytes, 284 + 36), 0u) << "text keys";

        uint32_t index;
        {
            Directory directory(Path(c.name));
            EXPECT_EQ(directory.Tree().nodeSize(), 488u);
            // A store with no objects files exactly one key, the index.
            EXPECT_EQ(directory.Entries(), 1u);
            index = directory.Find(Imp::kIndexKey);
            ASSERT_NE(index, KvFileAllocator::kNone);
        }
        // The index: an empty composite record as an object graph of its own.
        const std::string saved = kMagicBytes + le16(GRecordComposite::kClassId) + le32(1) +
                                  le16(0) + le32(0) + le32(0) + le32(1) + le32(0);
        EXPECT_EQ(readWholeFile(Path(c.name)).substr(index, saved.size()), saved);

        // Reopened, the store reads its index back; the index stays where it is until a new
        // one takes its place.
        Store reopened(Name(c.name), 0, 0, c.journal);
        EXPECT_EQ(reopened.ChildCount(), 0u);
        EXPECT_FALSE(reopened.IsBad()) << reopened.Failure();
        Add(reopened, 1, 10);
        EXPECT_EQ(reopened.ChildCount(), 1u);
    }
}

// Reads the index's offset after each session: a session that only fetches keeps it, and a session
// that adds writes a new index only when it closes.
TEST_F(StoreTest, AnIndexIsReplacedOnlyBySessionsThatChangeTheStore) {
    {
        Store store(Name(), 0, 0);
        Add(store, 1, 10);
    }
    // Builds and drops a Directory on each call, so the offset can be read even while a store
    // handle has the file open.
    const auto indexOffset = [this] { return Directory(Path()).Find(Imp::kIndexKey); };
    const uint32_t first = indexOffset();
    ASSERT_NE(first, KvFileAllocator::kNone);
    {
        Store store(Name(), 0, 0);
        GCountedPtr out;
        store.FindByKeyRef(out, 1);
        EXPECT_EQ(ValueOf(out), 10);
    }
    EXPECT_EQ(indexOffset(), first) << "a session that only reads leaves the index";
    {
        Store store(Name(), 0, 0);
        Add(store, 2, 20);
        EXPECT_EQ(indexOffset(), first) << "the old index stays while the session runs";
    }
    EXPECT_NE(indexOffset(), first);
    Store store(Name(), 0, 0);
    EXPECT_EQ(Values(store), (std::vector<int32_t>{10, 20}));
    EXPECT_FALSE(store.IsBad()) << store.Failure();
}

TEST_F(StoreTest, HandlesOnOneNameShareOneImplementation) {
    // Both handles are open at once, so the second joins the first's implementation instead of
    // opening the file again; an add through one is counted through the other.
    Store first(Name(), 0, 0);
    Store second(Name(), 0, 0);
    ASSERT_NE(first.Implementation(), nullptr);
    EXPECT_EQ(first.Implementation(), second.Implementation());
    Add(first, 1, 10);
    EXPECT_EQ(second.ChildCount(), 1u);

    // Closing one handle drops its implementation pointer, but the store stays open and writes
    // nothing while the other handle lives.
    first.Close();
    EXPECT_EQ(first.State(), Store::kClosed);
    EXPECT_EQ(first.Implementation(), nullptr);
    EXPECT_EQ(second.ChildCount(), 1u) << "the store stays open for the other handle";
    {
        Directory directory(Path());
        EXPECT_EQ(directory.Find(Imp::kIndexKey), KvFileAllocator::kNone)
            << "a fresh store has no index in the file before it closes";
    }
    second.Close();
    {
        Directory directory(Path());
        EXPECT_NE(directory.Find(Imp::kIndexKey), KvFileAllocator::kNone)
            << "closing the last handle saves the index";
    }
    // An operation on a closed handle opens it again.
    GCountedPtr out;
    // A load takes the object out, as the later tests show; here it also reopens the closed handle
    // from the index the second handle saved.
    first.LoadByKeyRef(out, 1);
    EXPECT_EQ(first.State(), Store::kOpen);
    EXPECT_EQ(ValueOf(out), 10);
}

TEST_F(StoreTest, EveryOpenHandleHasAnEntryOfItsOwn) {
    // Held in a unique_ptr so it can be destroyed part way through the test while the third handle
    // stays open.
    auto original = std::make_unique<Store>(Name(), 0, 0);
    Add(*original, 1, 10);
    Imp* shared = original->Implementation();
    {
        // The copy constructor, copy assignment and duplicate each give a handle on the same
        // implementation, and the copy compares equal in contents to the original.
        Store copy(*original);
        EXPECT_EQ(copy.State(), Store::kOpen);
        EXPECT_EQ(copy.Implementation(), shared);
        EXPECT_TRUE(copy.IsSameContents(original.get()));
        Store assigned;
        assigned = *original;
        EXPECT_EQ(assigned.Implementation(), shared);
        std::unique_ptr<Store> duplicate(original->duplicate());
        EXPECT_EQ(duplicate->Implementation(), shared);
    }
    // With the copies gone, the original's own entry still finds its implementation, so
    // a new handle shares it instead of opening the file a second time.
    Store third(Name(), 0, 0);
    EXPECT_EQ(third.Implementation(), shared);
    EXPECT_EQ(third.ChildCount(), 1u);

    // Closed in turn, the last one saves; the store reopens with what was added.
    original.reset();
    Add(third, 2, 20);
    third.Close();
    Store reopened(Name(), 0, 0);
    EXPECT_EQ(Values(reopened), (std::vector<int32_t>{10, 20}));
}

TEST_F(StoreTest, ACompositeIsStoredChildByChildAndComesBackInOrder) {
    Store store(Name(), 0, 0);
    GCountedPtr group(new StoreGroup(7));
    for (int32_t value : {1, 2, 3})
        group->AddChild(new StoreLeaf(100 + value, value));
    const uint32_t groupSerial = group->SerialNumber();
    // The group's three members count as children, yet the implementation keeps one record for the
    // group.
    store.AddChildRef(group);
    EXPECT_EQ(store.ChildCount(), 3u);
    EXPECT_EQ(store.Implementation()->RecordCount(), 1u);

    GCountedPtr fetched;
    // A find by a member's key returns that member while leaving the group stored.
    store.FindByKeyRef(fetched, 102);
    EXPECT_EQ(ValueOf(fetched), 2) << "a member can be fetched by itself";

    GCountedPtr out;
    // Taking the group by its key 7 brings it back with its serial and its three members in their
    // first order, keys 101 to 103; afterwards the store is empty and only the index is filed.
    store.LoadByKeyRef(out, 7);
    auto* back = dynamic_cast<StoreGroup*>(out.Get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SerialNumber(), groupSerial);
    ASSERT_EQ(back->ChildCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* child = dynamic_cast<StoreLeaf*>(back->ChildAt(i));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->value, int32_t(i + 1));
        EXPECT_EQ(child->Key(), 101 + i);
    }
    EXPECT_EQ(store.ChildCount(), 0u);
    store.Close();
    Directory directory(Path());
    EXPECT_EQ(directory.Entries(), 1u) << "only the index is left in the directory";
}

TEST_F(StoreTest, AnObjectKeepsItsClassSerialAndKeyThroughTheStore) {
    uint32_t serial;
    {
        Store store(Name(), 0, 0);
        // 0xBEEF is used only as a key, to check that the key survives a close and reopen
        // unchanged.
        serial = Add(store, 0xBEEF, 42);
    }
    Store store(Name(), 0, 0);
    GCountedPtr out;
    // Taken by class id from a reopened store, so class, serial and key must all come from the
    // file.
    store.LoadByClassIdRef(out, StoreLeaf::kClassId);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->classId(), StoreLeaf::kClassId);
    EXPECT_EQ(out->SerialNumber(), serial);
    EXPECT_EQ(out->Key(), 0xBEEFu);
    EXPECT_EQ(ValueOf(out), 42);
}

TEST_F(StoreTest, TakeFetchAndReplaceByEveryLookUp) {
    Store store(Name(), 0, 0);
    Add(store, 1, 10);
    Add(store, 2, 20);
    // Keys repeat: two leaves have key 1 (values 10 and 30), and look-ups by key must answer the
    // first in store order.
    Add(store, 1, 30);
    GCountedPtr out;
    store.FindByKeyRef(out, 1);
    EXPECT_EQ(ValueOf(out), 10);
    EXPECT_EQ(store.ChildCount(), 3u) << "a fetch leaves the object stored";

    // Replacing key 2 puts the new leaf in the old one's place; the list reads 10, 50, 30.
    EXPECT_TRUE(store.ReplaceChildByKeyRef(2, GCountedPtr(new StoreLeaf(5, 50))));
    EXPECT_EQ(Values(store), (std::vector<int32_t>{10, 50, 30})) << "replaced in place";
    // Replacing by class id hits the first StoreLeaf, value 10, so the first object with key 1 now
    // holds 30.
    EXPECT_TRUE(
        store.ReplaceChildByClassIdRef(StoreLeaf::kClassId, GCountedPtr(new StoreLeaf(6, 60))));
    EXPECT_EQ(Values(store), (std::vector<int32_t>{60, 50, 30}));
    store.FindByKeyRef(out, 1);
    EXPECT_EQ(ValueOf(out), 30);
    const GCountedPtr third = out;
    EXPECT_TRUE(store.ReplaceEqualChildRef(third.Get(), GCountedPtr(new StoreLeaf(7, 70))));
    EXPECT_EQ(Values(store), (std::vector<int32_t>{60, 50, 70}));
    // A key with no match and a null replacement both answer false and change nothing.
    EXPECT_FALSE(store.ReplaceChildByKeyRef(99, GCountedPtr(new StoreLeaf(8))));
    EXPECT_FALSE(store.ReplaceChildByKeyRef(5, GCountedPtr()));

    store.FindByClassIdRef(out, StoreLeaf::kClassId);
    EXPECT_EQ(ValueOf(out), 60);
    store.FindEqualRef(out, out.Get());
    EXPECT_EQ(ValueOf(out), 60);
    // The temporary GCountedPtr keeps the matched object alive until the call ends, while out
    // itself is being overwritten.
    store.LoadEqualRef(out, GCountedPtr(out).Get());
    EXPECT_EQ(ValueOf(out), 60);
    store.LoadByKeyRef(out, 99);
    EXPECT_TRUE(out.IsNull());
    // The two loads took 60 out, so only 50 and 70 remain; a load that finds nothing leaves out
    // null.
    EXPECT_EQ(Values(store), (std::vector<int32_t>{50, 70}));
    EXPECT_EQ(store.FindFirst(nullptr, nullptr), nullptr);
}

TEST_F(StoreTest, ObjectsThatShareASerialNumberAreKeptApart) {
    Store store(Name(), 0, 0);
    GCountedPtr leaf(new StoreLeaf(1, 10));
    const uint32_t serial = leaf->SerialNumber();
    store.AddChildRef(leaf);
    // The same object is added again after a change, and then a duplicate of it, so three records
    // start with one serial number.
    static_cast<StoreLeaf*>(leaf.Get())->value = 20;
    store.AddChildRef(leaf); // the same object again, since changed
    GCountedPtr copy(leaf->duplicate());
    static_cast<StoreLeaf*>(copy.Get())->value = 30;
    store.AddChildRef(copy);
    ASSERT_EQ(store.ChildCount(), 3u);
    EXPECT_EQ(Values(store), (std::vector<int32_t>{10, 20, 30}));

    // The first keeps the serial number; the others came back under numbers of the store's
    // own, each naming its record, so what is read back finds its record again.
    std::vector<uint32_t> serials;
    std::unique_ptr<MChildIterator> children(store.NewChildIterator());
    while (children->Advance())
        serials.push_back(children->Current()->SerialNumber());
    // Released before the next iterator is made, so the serials are read from one walk.
    children.reset();
    EXPECT_EQ(serials[0], serial);
    EXPECT_NE(serials[1], serial);
    EXPECT_NE(serials[2], serial);
    EXPECT_NE(serials[1], serials[2]);
    std::vector<GCountedPtr> copies;
    // Duplicates made while iterating, so each copy outlives the iterator and carries the serial
    // the store gave it.
    for (std::unique_ptr<MChildIterator> it(store.NewChildIterator()); it->Advance();)
        copies.emplace_back(it->Current()->duplicate());
    // Taken out of order, 1, 2, 0, so each take must find its record by the copy's own serial and
    // not by position.
    for (size_t i : {1, 2, 0}) {
        GCountedPtr out;
        store.LoadEqualRef(out, copies[i].Get());
        EXPECT_EQ(ValueOf(out), ValueOf(copies[i]));
    }
    EXPECT_EQ(store.ChildCount(), 0u);
    store.Close();
    Directory directory(Path());
    EXPECT_EQ(directory.Entries(), 1u) << "nothing is left filed but the index";
}

TEST_F(StoreTest, EachObjectLiesInARegionOfItsGraphSizeAsItsSaveWroteIt) {
    // Small bodies, one that spans many pages and one after it that reuses the save's room.
    std::vector<BYTE> big(200 * 1024);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = BYTE(i * 7 + 3);
    std::vector<GCountedPtr> objects;
    objects.emplace_back(new StoreLeaf(1, 10));
    objects.emplace_back(new GBinaryData(big.data(), DWORD(big.size()), 0, 2));
    objects.emplace_back(new StoreLeaf(3, -1));
    // Five bytes of the same buffer; per the test's own comment, this one follows the large body
    // and reuses the room its save left.
    objects.emplace_back(new GBinaryData(big.data(), 5, 0, 4));
    ExpectEachLiesAsItsSaveWroteIt(objects, Store::Journal::kKept);
    // An ASSERT in the helper returns only from the helper, so the test stops here itself when one
    // failed.
    if (HasFatalFailure())
        return;
    // The checksums taken from the saves match the file: everything reads back.
    Store again(Name(), 0, 0);
    EXPECT_FALSE(again.IsBad());
    EXPECT_EQ(again.ChildCount(), objects.size());
    std::unique_ptr<MChildIterator> children(again.NewChildIterator());
    std::vector<std::vector<BYTE>> read;
    while (children->Advance())
        if (const auto* data = dynamic_cast<const GBinaryData*>(children->Current()))
            read.emplace_back(data->Data(), data->Data() + data->Size());
    // Only the GBinaryData children are collected, in store order: the 200 KiB body first, then
    // the five bytes.
    EXPECT_EQ(read, (std::vector<std::vector<BYTE>>{big, {big.begin(), big.begin() + 5}}));
    EXPECT_FALSE(again.IsBad());
}

// Bodies of megabytes, as a page's bitmaps are, lie in their regions as their saves wrote
// them, beside small bodies of the same class and of others, and all read back.
TEST_F(StoreTest, LargeBodiesLieInTheirRegionsAsTheirSavesWroteThem) {
    // Adds i >> 12 so that each 4096-byte block differs from the one before it, and the seed so
    // that blobs of equal size differ.
    const auto blob = [](uint32_t key, size_t n, char seed) {
        std::string bytes(n, 0);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = char(i * 13 + size_t(seed) + (i >> 12));
        return GCountedPtr(new StoreBlob(key, std::move(bytes)));
    };
    // Sizes of a few megabytes, some off by 1 or 3 from a round number, a 17-byte blob and a leaf,
    // with no journal, so regions of uneven length follow one another.
    std::vector<GCountedPtr> objects = {blob(1, 1536 * 1024, 1), blob(2, 1536 * 1024 + 3, 2),
                                        blob(3, 17, 3),          blob(4, 2048 * 1024 + 1, 4),
                                        blob(5, 1024 * 1024, 5), GCountedPtr(new StoreLeaf(6, 7))};
    ExpectEachLiesAsItsSaveWroteIt(objects, Store::Journal::kNone);
    if (HasFatalFailure())
        return;
    Store again(Name(), 0, 0);
    EXPECT_EQ(again.ChildCount(), objects.size());
    std::unique_ptr<MChildIterator> children(again.NewChildIterator());
    size_t blobs = 0;
    while (children->Advance()) {
        if (const auto* read = dynamic_cast<const StoreBlob*>(children->Current())) {
            // Keys 1 to 5 are the blobs' positions plus one in objects, so the key finds the
            // original to compare with.
            const auto* original = static_cast<const StoreBlob*>(objects[read->Key() - 1].Get());
            EXPECT_EQ(read->bytes, original->bytes) << read->Key();
            ++blobs;
        }
    }
    EXPECT_EQ(blobs, 5u);
    EXPECT_FALSE(again.IsBad());
}

TEST_F(StoreTest, TheIndexNeverAnswersALookUpForItself) {
    // The index is a record with key 0, class id 0 and serial number 0: under that serial
    // number the directory holds this object, whose serial number was cleared.
    Store store(Name(), 0, 0);
    // Its serial is cleared, so, as the comment above notes, it is filed under the same directory
    // key the index uses.
    GCountedPtr cleared(new StoreLeaf(5, 50));
    cleared->ClearSerialNumbers();
    store.AddChildRef(cleared);
    Add(store, 0, 60);
    GCountedPtr out;
    // The first take by key 0 answers the leaf added with key 0; the second answers null because
    // the index, also key 0, is never returned, and the cleared leaf (key 5) stays.
    store.LoadByKeyRef(out, 0);
    EXPECT_EQ(ValueOf(out), 60);
    store.LoadByKeyRef(out, 0);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(Values(store), std::vector<int32_t>{50});
}

TEST_F(StoreTest, ARecordMissingFromTheDirectoryIsReportedAsDamage) {
    ASSERT_NO_FATAL_FAILURE(WriteAStoreWhoseDirectoryLostItsSecondObject());
    Store store(Name(), 0, 0);
    GCountedPtr out;
    // The index still lists key 2, but its record is gone, so the fetch fails and the store turns
    // bad with a message that names the gap.
    store.FindByKeyRef(out, 2);
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(store.IsBad());
    EXPECT_NE(store.Failure().find("has no object in the directory"), std::string::npos)
        << store.Failure();
    // A take and a replace of the damaged object both fail, while key 1 can still be taken.
    store.LoadByKeyRef(out, 2);
    EXPECT_TRUE(out.IsNull());
    EXPECT_FALSE(store.ReplaceChildByKeyRef(2, GCountedPtr(new StoreLeaf(3))));
    store.LoadByKeyRef(out, 1);
    EXPECT_EQ(ValueOf(out), 10) << "the other object is still read";
}

// An add that a bad store refuses changes nothing: the file keeps its index, byte for byte.
TEST_F(StoreTest, AnAddRefusedByABadStoreLeavesTheFileAsItWas) {
    ASSERT_NO_FATAL_FAILURE(WriteAStoreWhoseDirectoryLostItsSecondObject());
    const std::string before = readWholeFile(Path());
    {
        Store store(Name(), 0, 0);
        GCountedPtr out;
        store.FindByKeyRef(out, 2);
        ASSERT_TRUE(store.IsBad());
        // The store is already bad, so the add is refused: the count stays at the index's two
        // entries and closing writes nothing.
        store.AddChildRef(GCountedPtr(new StoreLeaf(3, 30)));
        EXPECT_EQ(store.ChildCount(), 2u);
    }
    EXPECT_EQ(readWholeFile(Path()), before);
}

TEST_F(StoreTest, ACompositeThatCannotBeTakenWholeKeepsEveryKeyATakeRemoved) {
    std::vector<uint32_t> serials; // the group's, then its members'
    {
        Store store(Name(), 0, 0);
        GCountedPtr group(new StoreGroup(7));
        std::vector<StoreLeaf*> leaves;
        for (int32_t value : {1, 2, 3}) {
            leaves.push_back(new StoreLeaf(100 + value, value));
            group->AddChild(leaves.back());
        }
        serials.push_back(group->SerialNumber());
        // Serials are gathered before the add, the group's first, so each directory key can be
        // found after the store closes.
        for (const StoreLeaf* leaf : leaves)
            serials.push_back(leaf->SerialNumber());
        store.AddChildRef(group);
    }
    std::vector<uint32_t> offsets;
    {
        Directory directory(Path());
        for (uint32_t serial : serials)
            offsets.push_back(directory.Find(GRecord::DirectoryKeyOf(serial).data()));
        // The last member has lost its object.
        ASSERT_TRUE(directory.Remove(GRecord::DirectoryKeyOf(serials[3]).data()));
    }
    {
        Store store(Name(), 0, 0);
        GCountedPtr out;
        // Taking the group fails at its last member; the store is bad, yet the members read before
        // the gap are still stored.
        store.LoadByKeyRef(out, 7);
        EXPECT_TRUE(out.IsNull());
        EXPECT_TRUE(store.IsBad());
        EXPECT_NE(store.Failure().find("has no object in the directory"), std::string::npos)
            << store.Failure();
        store.FindByKeyRef(out, 101);
        EXPECT_EQ(ValueOf(out), 1) << "the members read before the missing one are still there";
    }
    Directory directory(Path());
    // After close, the group and the first two members keep their entries at their first offsets:
    // the failed take put back every key it had removed, and only the deleted one is missing.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(directory.Find(GRecord::DirectoryKeyOf(serials[i]).data()), offsets[i])
            << "entry " << i;
    EXPECT_EQ(directory.Find(GRecord::DirectoryKeyOf(serials[3]).data()), KvFileAllocator::kNone);
}

TEST_F(StoreTest, AnIndexMissingFromTheFileIsMadeAgainFromTheDirectory) {
    {
        // The directory holds two leaves and a group of two, but no index.
        Store store(Name(), 0, 0);
        Add(store, 1, 10);
        GCountedPtr group(new StoreGroup(7));
        group->AddChild(new StoreLeaf(71, 71));
        group->AddChild(new StoreLeaf(72, 72));
        store.AddChildRef(group);
        Add(store, 2, 20);
    }
    {
        Directory directory(Path());
        // Removing the index and filing a key that names no object forces the store to rebuild its
        // list from the directory alone when it reopens.
        ASSERT_TRUE(directory.Remove(Imp::kIndexKey));
        // And one entry that names no object.
        directory.Tree().insertEntry("7fffff00", 12345);
    }
    // Made now so the end of the test can show that an empty file opens as a fresh store.
    writeWholeFile(Path("empty.spl"), "");
    {
        Store store(Name(), 0, 0);
        // Every leaf comes back, the group's members each on their own; the group, which
        // would come back without them, is left out.
        std::vector<int32_t> values = Values(store);
        // Sorted because the rebuilt list follows the directory, not the order the objects were
        // added.
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 71, 72}));
        GCountedPtr group;
        store.FindByKeyRef(group, 7);
        EXPECT_TRUE(group.IsNull());
        EXPECT_TRUE(store.IsBad());
        // The failure text names the lost index and counts the entry it could not read and the
        // composite it left out.
        EXPECT_NE(store.Failure().find("index is missing"), std::string::npos) << store.Failure();
        EXPECT_NE(store.Failure().find("1 stored objects could not be read"), std::string::npos)
            << store.Failure();
        EXPECT_NE(store.Failure().find("1 stored composites are left out"), std::string::npos)
            << store.Failure();
        GCountedPtr out;
        // Taking 72 removes it, so the index saved at close lists three leaves.
        store.LoadByKeyRef(out, 72);
        EXPECT_EQ(ValueOf(out), 72);
    }
    // Closed, the store saved the index it made; opened again, it is whole.
    Store again(Name(), 0, 0);
    EXPECT_EQ(again.ChildCount(), 3u) << "four leaves, one taken";
    EXPECT_FALSE(again.IsBad()) << again.Failure();

    // An empty file is a fresh store.
    Store empty(Name("empty.spl"), 0, 0);
    EXPECT_EQ(empty.ChildCount(), 0u);
    EXPECT_FALSE(empty.IsBad());
    Add(empty, 1, 10);
    EXPECT_EQ(Values(empty), std::vector<int32_t>{10});
}

TEST_F(StoreTest, AFileErrorMakesTheStoreBadAndStoresNothing) {
    // The file's directory does not exist, so the open fails and the handle is bad from the start;
    // adds store nothing and finds answer null.
    Store store(KvWString(dir.file("missing/store.spl").c_str()), 0, 0);
    EXPECT_TRUE(store.IsBad());
    Add(store, 1, 10);
    EXPECT_EQ(store.ChildCount(), 0u);
    GCountedPtr out;
    store.FindByKeyRef(out, 1);
    EXPECT_TRUE(out.IsNull());
    store.Close();
    EXPECT_TRUE(store.IsBad()) << "a closed handle reports what it saw last";
}

// Files of this process may not grow past a limit while it is in scope, and writes beyond
// it fail instead of raising a signal.
class FileSizeLimit {
public:
    // SIGXFSZ is set to ignored before the limit is lowered, so a write past RLIMIT_FSIZE fails
    // under POSIX with an error instead of ending the process; the old handler is kept in signal_.
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first and the signal handler after, the reverse of the order the
    // constructor set them.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*signal_)(int);
};

TEST_F(StoreTest, AWriteErrorPartWayMakesTheStoreBad) {
    KvErrorCapture errors;
    // Declared after errors and before the store, so the store is destroyed, and closes, while the
    // 8192-byte limit still holds, and the limit lifts before errors goes.
    const FileSizeLimit limit(8192);
    Store store(Name(), 0, 0);
    EXPECT_FALSE(store.IsBad());
    uint32_t added = 0;
    // Stops at the first add that leaves the store bad, with at most 1000 tries; added then counts
    // the failed add as well.
    for (; added < 1000 && !store.IsBad(); ++added)
        Add(store, added, int32_t(added));
    EXPECT_TRUE(store.IsBad());
    EXPECT_GT(added, 10u) << "the error came part way";
    const uint32_t count = store.ChildCount();
    EXPECT_LT(count, added) << "the object whose write failed is not listed";
    Add(store, 5000, 5000);
    EXPECT_EQ(store.ChildCount(), count) << "a bad store stores nothing more";
    // The failure is kept in the store's Failure text, and the KvErrorCapture sees no errors.
    EXPECT_EQ(errors.count(), 0u) << "the store's errors stay with the store";
    EXPECT_FALSE(store.Failure().empty());
}

TEST_F(StoreTest, AHandleWithTheDeleteOptionDeletesItsFileUnlessInUse) {
    {
        // The delete option removes the file when this handle closes as the last one on the store.
        Store temporary(Name(), Store::kDeleteFile, 0);
        Add(temporary, 1, 10);
    }
    EXPECT_FALSE(std::filesystem::exists(Path()));

    // A handle without the option keeps the store open, so the temporary handle's close leaves the
    // file; the keeper's own close later does not delete it either.
    auto keeper = std::make_unique<Store>(Name(), 0, 0);
    {
        Store temporary(Name(), Store::kDeleteFile, 0);
        Add(temporary, 1, 10);
    }
    EXPECT_TRUE(std::filesystem::exists(Path())) << "another handle still has the store open";
    EXPECT_EQ(keeper->ChildCount(), 1u);
    keeper.reset();
    EXPECT_TRUE(std::filesystem::exists(Path()));
}

TEST_F(StoreTest, TheIteratorReadsCopiesRemovesAndReplaces) {
    Store store(Name(), 0, 0);
    for (int32_t value : {10, 20, 30, 40})
        Add(store, uint32_t(value), value);
    std::unique_ptr<MChildIterator> children(store.NewChildIterator());
    auto* iterator = dynamic_cast<MPersistentCompositeOnDiskIterator*>(children.get());
    ASSERT_NE(iterator, nullptr);
    // Current is null until the first Advance.
    EXPECT_EQ(iterator->Current(), nullptr);
    ASSERT_TRUE(iterator->Advance());
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 10);
    ASSERT_TRUE(iterator->Advance());
    // RemoveCurrent returns the object it takes, and the next Advance moves on to 30.
    EXPECT_EQ(ValueOf(iterator->RemoveCurrent()), 20);
    ASSERT_TRUE(iterator->Advance());
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 30) << "the walk goes on after a removal";
    iterator->ReplaceCurrent(new StoreLeaf(35, 35));
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 35);

    // A take through the store, under the iterator, leaves it on its record.
    GCountedPtr out;
    // Key 10 is the record before the iterator's position; the take leaves the iterator on 35, and
    // the walk ends after 40.
    store.LoadByKeyRef(out, 10);
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 35);
    ASSERT_TRUE(iterator->Advance());
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 40);
    EXPECT_FALSE(iterator->Advance());
    // Rewind starts the walk again from the first object still stored.
    iterator->Rewind();
    ASSERT_TRUE(iterator->Advance());
    EXPECT_EQ(ValueOf(iterator->CurrentRef()), 35);
    children.reset();
    EXPECT_EQ(Values(store), (std::vector<int32_t>{35, 40}));
}

TEST_F(StoreTest, AWalkAfterAChangeReadsEachObjectWhereItNowLies) {
    Store store(Name(), 0, 0);
    GCountedPtr first(new StoreLeaf(1, 10));
    store.AddChildRef(first);
    Add(store, 2, 20);
    EXPECT_EQ(Values(store), (std::vector<int32_t>{10, 20}));

    // The first object leaves, another takes its region, and it comes back elsewhere under
    // the same serial number.
    GCountedPtr out;
    // The first object is taken, a new one may take its region, and re-adding it files it after
    // the others under the same serial, so walks read 20, 30, 10.
    store.LoadByKeyRef(out, 1);
    ASSERT_EQ(ValueOf(out), 10);
    Add(store, 3, 30);
    store.AddChildRef(first);
    EXPECT_EQ(Values(store), (std::vector<int32_t>{20, 30, 10}));

    // Emptied and filled again in another order.
    store.RemoveAllChildren();
    Add(store, 4, 40);
    store.AddChildRef(first);
    EXPECT_EQ(Values(store), (std::vector<int32_t>{40, 10}));
    EXPECT_FALSE(store.IsBad()) << store.Failure();
}

TEST_F(StoreTest, EmptyingTheStoreStartsAFreshFile) {
    Store store(Name(), 0, 0);
    Add(store, 1, 10);
    Add(store, 2, 20);
    // Removing everything starts the file over; what is added afterwards is all a reopened handle
    // sees.
    store.RemoveAllChildren();
    EXPECT_EQ(store.ChildCount(), 0u);
    EXPECT_FALSE(store.IsBad());
    Add(store, 3, 30);
    store.Close();
    Store reopened(Name(), 0, 0);
    EXPECT_EQ(Values(reopened), std::vector<int32_t>{30});
}

TEST_F(StoreTest, AStoreHeldInAnotherIsReachedThroughItsRecord) {
    {
        Store outer(Name("outer.spl"), 0, 0);
        // The inner handle is built with 5 as its third argument, and a take by key 5 from the
        // outer store later answers this handle.
        GCountedPtr inner(new Store(Name("inner.spl"), 0, 5));
        Add(*inner, 1, 10);
        Add(*inner, 2, 20);
        outer.AddChildRef(inner);
        Add(outer, 3, 30);
        // The nested store and leaf 3 are the outer store's two children; the inner objects are
        // not counted.
        EXPECT_EQ(outer.ChildCount(), 2u) << "the nested store counts as one object";
    }
    // Reopened, the outer store's index brings the nested handle back, which opens the
    // inner store; look-ups the outer records do not answer go on into it.
    Store outer(Name("outer.spl"), 0, 0);
    GCountedPtr out;
    // Keys 2 and 1 are not in the outer records, so the look-ups go into the inner store; the take
    // of 1 leaves it only 20.
    outer.FindByKeyRef(out, 2);
    EXPECT_EQ(ValueOf(out), 20);
    outer.LoadByKeyRef(out, 1);
    EXPECT_EQ(ValueOf(out), 10);
    outer.LoadByKeyRef(out, 5);
    auto* inner = dynamic_cast<Store*>(out.Get());
    ASSERT_NE(inner, nullptr) << "the nested store's own record";
    EXPECT_EQ(inner->ChildCount(), 1u);
    EXPECT_EQ(Values(*inner), std::vector<int32_t>{20});
}

TEST_F(StoreTest, TheHandlesStoredFormOpensTheStoreItNames) {
    Store store(Name(), 0, 0);
    Add(store, 1, 10);
    const std::string name = Path();
    // 12 bytes come before the fields, as the substr(12) below shows, plus 16 for four words
    // around the name: a name of 40 bytes gives 12 + 16 + 40 = 68.
    EXPECT_EQ(store.storedByteCount(), 12u + 16u + name.size());
    const std::string fields =
        savedToFile([&](KvBinaryFile& file) { store.writeFieldsToFile(file); });
    EXPECT_EQ(fields.substr(12),
              le32(1) + le32(Store::kOpen) + le32(uint32_t(name.size())) + name + le32(0));

    KvCollectable* restored = nullptr;
    // Restoring the saved handle opens the store by its name; since this handle is still open,
    // both share one implementation.
    restoredFromFile(savedToFile(&store), restored);
    std::unique_ptr<Store> back(dynamic_cast<Store*>(restored));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->State(), Store::kOpen);
    EXPECT_EQ(back->Name(), store.Name());
    EXPECT_EQ(back->Implementation(), store.Implementation());
    EXPECT_EQ(back->ChildCount(), 1u);
}

TEST_F(StoreTest, AClonedStoreIsAClosedHandleThatLeaksNothing) {
    Store store(Name(), 0, 0);
    Add(store, 1, 10);
    // The clone is a closed handle with no children, and the unique_ptr destroys it.
    std::unique_ptr<MPersistentObject> clone(store.CloneTree());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ChildCount(), 0u);
}

TEST_F(StoreTest, FetchesCountsAndIterationAreSafeFromSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kObjects = 100;
    // Opened before the threads start, so each thread's handle joins this implementation and the
    // final count covers all of them.
    Store store(Name(), 0, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Store handle(Name(), 0, 0);
            for (int i = 0; i < kObjects; ++i) {
                // Keys are t * 1000 + i, so threads never share a key, and the find looks up key t
                // * 1000 + i / 2, which that thread has already added.
                Add(handle, uint32_t(t * 1000 + i), i);
                GCountedPtr out;
                handle.FindByKeyRef(out, uint32_t(t * 1000 + i / 2));
                handle.ChildCount();
                // Every 25th add walks the whole store, mixing iteration with other threads' adds.
                if (i % 25 == 0)
                    Values(handle);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // All four threads' 100 adds each must be listed, 400 in all, with the store still good.
    EXPECT_EQ(store.ChildCount(), uint32_t(kThreads * kObjects));
    EXPECT_FALSE(store.IsBad());
}

} // namespace
