/*
 * Tests the TrueType table cache and the glyph cache: how they store and fetch byte blocks, merge
 * with another cache, and survive a save and restore through the class library's object streams.
 * GTTTableCache holds one block per slot in a fixed range of slot numbers. GGlyphCache files nodes
 * under 16-bit keys and groups them into pages by the high byte; each node holds a first block and
 * a second block. Helpers build owned blocks, save an object as a graph and restore it, and find
 * offsets in stored bytes so the damage tests can corrupt counts and lengths.
 */
#include "fonts/GGlyphCache.h"
#include "fonts/GTTTableCache.h"

#include "graphics/GByteBlock.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "persist/MFieldIO.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A new owned block holding the text's bytes.
GByteBlock* Block(const std::string& text) {
    // The bytes are copied into a new array and the block is made owning (TRUE), so the caller
    // never has to free the array.
    BYTE* data = new BYTE[text.size()];
    std::memcpy(data, text.data(), text.size());
    return new GByteBlock(data, uint32_t(text.size()), TRUE);
}

std::string Bytes(const GByteBlock* block) {
    // A null block and a zero-length block both read as the empty string.
    return block && block->GetLength()
               ? std::string(reinterpret_cast<const char*>(block->GetData()), block->GetLength())
               : std::string();
}

// The object base's part of every stored form.
uint32_t BaseSize() {
    // The qualified call runs the base class's count rather than a subclass override, so it
    // measures only the base part shared by every stored form.
    const GGlyphCacheNode node;
    return node.MPersistentObject::storedByteCount();
}

// The object saved as a graph through the class library's streams, and restored.
std::string Stored(const KvCollectable& object) {
    std::ostringstream out;
    KvBinaryOutputStream stream(out);
    KvSaveObjectToStream(stream, &object);
    return out.str();
}

template <class T>
std::unique_ptr<T> RestoredFrom(const std::string& bytes, bool* good = nullptr) {
    KvErrorCapture errors;
    std::istringstream in(bytes);
    KvBinaryInputStream stream(in);
    KvCollectable* read = nullptr;
    const bool whole = KvRestoreObjectFromStream(stream, read);
    if (good)
        *good = whole;
    std::unique_ptr<KvCollectable> owned(read);
    // When the object read is missing or not a T, owned deletes it and a default T is returned, so
    // callers can always dereference the result; the good flag tells them what happened.
    if (auto* object = dynamic_cast<T*>(owned.get())) {
        owned.release();
        return std::unique_ptr<T>(object);
    }
    return std::make_unique<T>();
}

// Where the fields after a version word 1 start: the first match of the pattern.
size_t At(const std::string& bytes, const std::string& pattern) {
    const size_t found = bytes.find(pattern);
    EXPECT_NE(found, std::string::npos);
    // Answering 0 on a miss keeps the callers' offset arithmetic inside the string after the
    // failed expectation.
    return found == std::string::npos ? 0 : found;
}

TEST(GTTTableCache, StoresFetchesAndHoldsEmptyTables) {
    GTTTableCache cache;
    EXPECT_EQ(cache.Fetch(0), nullptr) << "absent";
    cache.Store(0, Block("cmap bytes"));
    // Storing an empty owned block still makes the slot held, so the count is 2.
    cache.Store(5, new GByteBlock(nullptr, 0, TRUE));
    EXPECT_EQ(cache.StoreCount(), 2u);

    std::unique_ptr<GByteBlock> view(cache.Fetch(0));
    ASSERT_NE(view, nullptr);
    // Fetch hands out a non-owning view of the stored bytes, so deleting it through unique_ptr
    // leaves the cache's data in place.
    EXPECT_FALSE(view->IsOwned());
    EXPECT_EQ(Bytes(view.get()), "cmap bytes");

    std::unique_ptr<GByteBlock> empty(cache.Fetch(5));
    ASSERT_NE(empty, nullptr) << "a slot stored from an empty block is held";
    EXPECT_EQ(empty->GetLength(), 0u);
    EXPECT_TRUE(empty->IsOwned());

    // Slot 26 is past the 26 slots (0 to 25); the store is dropped and nothing is counted.
    cache.Store(26, Block("out of range"));
    EXPECT_EQ(cache.StoreCount(), 2u);
    EXPECT_EQ(cache.Fetch(26), nullptr);
}

TEST(GTTTableCache, StoredFormSizeEqualityAndMerge) {
    GTTTableCache cache;
    cache.Store(1, Block("head"));
    cache.Store(7, new GByteBlock(nullptr, 0, TRUE));
    const std::string stored = Stored(cache);
    const uint32_t base = BaseSize();
    // The stored size is the base part, 9 bytes, 26 four-byte words, then a 4-byte length and the
    // block's bytes for each held slot: 4 + 4 for "head" and 4 + 0 for the empty slot 7.
    EXPECT_EQ(cache.storedByteCount(), base + 9 + 26 * 4 + (4 + 4) + (4 + 0));
    expectCountsMatchSaves(cache);

    bool good = false;
    auto restored = RestoredFrom<GTTTableCache>(stored, &good);
    EXPECT_TRUE(good);
    EXPECT_TRUE(restored->IsSameContents(&cache));
    EXPECT_EQ(restored->StoreCount(), 2u);
    std::unique_ptr<GByteBlock> empty(restored->Fetch(7));
    ASSERT_NE(empty, nullptr);

    GTTTableCache other;
    EXPECT_FALSE(other.IsSameContents(&cache));
    other.Store(1, Block("HEAD"));
    other.Store(2, Block("glyf"));
    // The merge moves only the slots the cache lacks (slot 2), taking them out of other; slot 1,
    // held by both, keeps its own bytes on each side.
    cache.Merge(other);
    EXPECT_EQ(cache.HeldLength(2), 4u) << "a slot the cache lacked moves";
    EXPECT_FALSE(other.IsHeld(2));
    std::unique_ptr<GByteBlock> kept(cache.Fetch(1));
    EXPECT_EQ(Bytes(kept.get()), "head") << "a slot the cache held stays";
    EXPECT_TRUE(other.IsHeld(1));
}

TEST(GTTTableCache, RestoreRefusesDamagedCountsAndLengths) {
    GTTTableCache cache;
    cache.Store(3, Block("loca"));
    const std::string stored = Stored(cache);
    // The pattern is a version word of 1 followed by the slot-count byte 26; adding 4 skips the
    // version word and lands on the count.
    const size_t countAt = At(stored, std::string("\x01\0\0\0\x1A", 5)) + 4;

    std::string wrongCount = stored;
    // A count of 27 no longer matches the slot range, so the restore must fail.
    wrongCount[countAt] = 27;
    bool good = true;
    RestoredFrom<GTTTableCache>(wrongCount, &good);
    EXPECT_FALSE(good);

    // Slot 3's length, raised far past what the input holds.
    std::string longLength = stored;
    // This offset is where slot 3's length is written in this stored form, as the comment above
    // says.
    const size_t lengthAt = countAt + 1 + 4 + 3 * 4 + 4;
    const ULONG huge = 0x7FFFFFF0;
    std::memcpy(&longLength[lengthAt], &huge, 4);
    auto restored = RestoredFrom<GTTTableCache>(longLength, &good);
    EXPECT_FALSE(good);
    // A failed restore leaves slot 3 not held.
    EXPECT_FALSE(restored->IsHeld(3));
}

TEST(GGlyphCacheNode, TakesBlocksAndMergesMissingParts) {
    auto* second = new GGlyphCacheNode(nullptr, Block("image"));
    GGlyphCacheNode first(Block("outline"), nullptr);
    // The merge takes ownership of second: it fills first's missing second block from it and
    // deletes the node, so second must not be used afterwards.
    first.Merge(second); // second is deleted
    EXPECT_EQ(first.FirstLength(), 7u);
    EXPECT_EQ(first.SecondLength(), 5u);
    std::unique_ptr<GByteBlock> image(first.SecondBlock());
    EXPECT_EQ(Bytes(image.get()), "image");
    // Like table fetches, node block accessors hand out views that do not own the bytes.
    EXPECT_FALSE(image->IsOwned());

    GGlyphCacheNode empty(nullptr, nullptr);
    EXPECT_EQ(empty.FirstBlock(), nullptr);
    EXPECT_EQ(empty.SecondBlock(), nullptr);

    // A borrowed block is copied.
    char text[] = "borrowed";
    // A block marked not owned (FALSE) is copied into the node, so changing text afterwards leaves
    // the node's bytes as they were.
    GGlyphCacheNode copied(new GByteBlock(reinterpret_cast<BYTE*>(text), 8, FALSE), nullptr);
    text[0] = 'X';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copied.FirstData()), 8), "borrowed");
}

TEST(GGlyphCache, PagesEntriesAndInsertMerges) {
    GGlyphCache cache;
    // Key 0x1234 goes into page 0x12; only that page exists, which is why 0x1334 is not found.
    cache.Insert(0x1234, new GGlyphCacheNode(Block("first"), nullptr));
    EXPECT_EQ(cache.PageCount(), 1u);
    ASSERT_NE(cache.Find(0x1234), nullptr);
    EXPECT_EQ(cache.Find(0x1235), nullptr);
    EXPECT_EQ(cache.Find(0x1334), nullptr) << "page 0x13 is missing";

    // Only a first block into an entry with only a second: one node with both.
    cache.Insert(0x0010, new GGlyphCacheNode(nullptr, Block("second")));
    // Inserting into an existing key merges: the new first block fills the gap and one node ends
    // up with both parts.
    cache.Insert(0x0010, new GGlyphCacheNode(Block("outline"), nullptr));
    const GGlyphCacheNode* both = cache.Find(0x0010);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->FirstLength(), 7u);
    EXPECT_EQ(both->SecondLength(), 6u);

    // Two first blocks: the first node's stays (the second is deleted: ASan would tell).
    cache.Insert(0x1234, new GGlyphCacheNode(Block("later"), nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cache.Find(0x1234)->FirstData()), 5),
              "first");
    EXPECT_EQ(cache.StoreCount(), 4u);
}

TEST(GGlyphCache, StoredFormEqualityAndMerge) {
    GGlyphCache cache;
    cache.Insert(0x1234, new GGlyphCacheNode(Block("abc"), Block("de")));
    cache.Insert(0x0001, new GGlyphCacheNode(new GByteBlock(nullptr, 0, TRUE), nullptr));
    cache.Insert(0x0002, new GGlyphCacheNode(nullptr, Block("image")));
    expectCountsMatchSaves(cache);
    expectCountsMatchSaves(*cache.Find(0x1234));
    // A node's stored size is the base part plus 12 fixed bytes plus its block bytes, 3 for "abc"
    // and 2 for "de".
    EXPECT_EQ(cache.Find(0x1234)->storedByteCount(), BaseSize() + 12 + 3 + 2);
    const std::string stored = Stored(cache);

    bool good = false;
    auto restored = RestoredFrom<GGlyphCache>(stored, &good);
    EXPECT_TRUE(good);
    EXPECT_TRUE(restored->IsSameContents(&cache));
    EXPECT_EQ(restored->StoreCount(), 3u);
    ASSERT_NE(restored->Find(0x1234), nullptr);
    EXPECT_EQ(restored->Find(0x1234)->SecondLength(), 2u);
    EXPECT_TRUE(restored->Find(0x1234)->HasFirst());
    // An empty first part comes back empty, so the outline is read from the font again; a
    // node saved with only its image must not pass for an empty outline.
    ASSERT_NE(restored->Find(0x0001), nullptr);
    // An empty first part comes back as absent, not as a held empty block.
    EXPECT_FALSE(restored->Find(0x0001)->HasFirst());
    ASSERT_NE(restored->Find(0x0002), nullptr);
    EXPECT_FALSE(restored->Find(0x0002)->HasFirst());
    EXPECT_EQ(restored->Find(0x0002)->SecondLength(), 5u);

    // A copy lacking a page is unequal.
    GGlyphCache lacking;
    lacking.Insert(0x1234, new GGlyphCacheNode(Block("abc"), nullptr));
    EXPECT_FALSE(lacking.IsSameContents(&cache));
    EXPECT_FALSE(cache.IsSameContents(&lacking));

    GGlyphCache into;
    into.Insert(0x1234, new GGlyphCacheNode(Block("xyz"), nullptr));
    // Merging moves entries that into lacks, and clears them from restored; 0x1234, which into
    // already holds, stays in restored.
    into.Merge(*restored);
    EXPECT_NE(into.Find(0x0001), nullptr);
    EXPECT_EQ(restored->Find(0x0001), nullptr) << "the moved entry is cleared";
    EXPECT_NE(restored->Find(0x1234), nullptr) << "an entry held here stays there";
}

TEST(GGlyphCache, RestoreRefusesOtherCountsAndDamagedNodes) {
    GGlyphCache cache;
    cache.Insert(0x0102, new GGlyphCacheNode(Block("glyph"), nullptr));
    const std::string stored = Stored(cache);
    // The pattern is a version word of 1 followed by two 16-bit counts of 256 (bytes 00 01);
    // countAt points to the first count.
    const size_t countAt = At(stored, std::string("\x01\0\0\0\0\x01\0\x01", 8)) + 4;
    for (size_t at : {countAt, countAt + 2}) {
        std::string damaged = stored;
        // Writing 2 into the high byte of either count turns 0x0100 into 0x0200, and either
        // mismatch must fail with no entry kept.
        damaged[at + 1] = 2; // 256 becomes 512
        bool good = true;
        auto restored = RestoredFrom<GGlyphCache>(damaged, &good);
        EXPECT_FALSE(good) << at;
        EXPECT_EQ(restored->Find(0x0102), nullptr);
    }
    // Cut inside the node's bytes.
    bool good = true;
    // Cutting the last 3 bytes ends the input inside the node, which must also fail.
    RestoredFrom<GGlyphCache>(stored.substr(0, stored.size() - 3), &good);
    EXPECT_FALSE(good);
}

} // namespace
