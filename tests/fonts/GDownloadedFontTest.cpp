/*
 * Tests the bookkeeping for fonts downloaded to an output device. GUsedCharSet keeps character
 * codes in blocks and visits them in ascending order. GCharCodeMap hands out device codes on first
 * use. GDownloadedFont records charge bytes to a driver and release them, and GDownloadedFontRef
 * handles share one record. GDownloadedFontList holds those handles, totals their bytes and evicts
 * the least recently used record. RecordingDriver stands in for the device, so each test reads
 * back the bytes reserved and released and the names deleted.
 */
#include "fonts/GDownloadedFont.h"
#include "fonts/GCharCodeMap.h"
#include "fonts/GDownloadedFontList.h"
#include "fonts/GUsedCharSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An output driver that records what the records ask of it.
class RecordingDriver final : public GDownloadedFontDriver {
public:
    // Answers 1000 minus everything reserved so far; a fresh driver asked for 100 answers 900, and
    // AddBytes passes that answer back.
    DWORD ReserveDeviceMemory(DWORD bytes) override {
        reserved += bytes;
        return 1000 - reserved;
    }
    DWORD ReleaseDeviceMemory(DWORD bytes) override {
        released += bytes;
        return 1000;
    }
    // Copies the name's characters, so the record is free to change or drop its name afterwards.
    void DeleteFontByName(const KvCString& name) override {
        deleted.emplace_back(name.data(), name.length());
    }

    DWORD reserved = 0;
    DWORD released = 0;
    std::vector<std::string> deleted;
};

// The callback appends each code through the datum pointer and answers the code itself. ForEach
// returns the last answer, so an ascending walk returns the largest code.
std::vector<uint32_t> Codes(const GUsedCharSet& set) {
    std::vector<uint32_t> codes;
    set.ForEach(
        [](uint32_t code, void* datum) {
            static_cast<std::vector<uint32_t>*>(datum)->push_back(code);
            return static_cast<int>(code);
        },
        &codes);
    return codes;
}

TEST(GUsedCharSetTest, BlocksInOrderOfTheirBaseAndRemovalKeepsThem) {
    GUsedCharSet set;
    // On an empty set the callback never runs and ForEach answers 0, not the callback's 7.
    EXPECT_EQ(set.ForEach([](uint32_t, void*) { return 7; }, nullptr), 0);
    for (uint32_t code : {300u, 10u, 200u})
        set.Add(code);
    // Codes added out of order come back ascending.
    EXPECT_EQ(Codes(set), (std::vector<uint32_t>{10, 200, 300}));
    EXPECT_EQ(set.ForEach([](uint32_t code, void*) { return int(code); }, nullptr), 300);

    // Removing codes that were never added changes nothing.
    set.Remove(301); // never added
    set.Remove(5000);
    EXPECT_EQ(Codes(set), (std::vector<uint32_t>{10, 200, 300}));
    set.Remove(300);
    EXPECT_FALSE(set.Contains(300));
    // 300 and 257 share the block based at 256, and removing 300 left that block in place for 257
    // to reuse.
    set.Add(257); // block 256 stayed
    EXPECT_EQ(Codes(set), (std::vector<uint32_t>{10, 200, 257}));
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Contains(10));
}

TEST(GUsedCharSetTest, ManyBlocksAndCodesPast16BitsKeepTheirOrder) {
    // Codes over many blocks (the set then finds them through its table), in no order,
    // with codes of 17 bits and more, which stay after all others.
    std::set<uint32_t> expected;
    GUsedCharSet set;
    uint32_t code = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A fixed linear congruential step wraps in 32 bits, so every run adds the same codes.
        code = code * 1103515245u + 12345u;
        const uint32_t added =
            (i % 10 == 0) ? 0x10000 + (code >> 8) % 0x3000 : (code >> 8) % 0x8000;
        set.Add(added);
        expected.insert(added);
    }
    // The smallest and largest codes are surely present; 0x7FFF and 0x10000 may not be, and
    // erasing a missing value from std::set does nothing.
    for (uint32_t removed : {*expected.begin(), *expected.rbegin(), 0x7FFFu, 0x10000u}) {
        set.Remove(removed);
        expected.erase(removed);
    }
    EXPECT_EQ(Codes(set), std::vector<uint32_t>(expected.begin(), expected.end()));
    // The probes sit at block and range edges, including the top of the 16-bit range and of the
    // large codes.
    for (uint32_t probe : {0u, 127u, 128u, 0x7FFFu, 0xFFFFu, 0x10000u, 0x12FFFu})
        EXPECT_EQ(set.Contains(probe), expected.count(probe) == 1) << probe;
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    // The set must work again after Clear.
    set.Add(5);
    EXPECT_EQ(Codes(set), std::vector<uint32_t>{5});
}

class CountingMap final : public GCharCodeMap {
public:
    // Each new code is the previous next code plus one. Tests move the starting point through the
    // exposed SetNextCode.
    uint16_t Advance() override {
        SetNextCode(static_cast<uint16_t>(NextCode() + 1));
        return NextCode();
    }
    using GCharCodeMap::SetNextCode;
};

TEST(GCharCodeMapTest, CodesAreGivenOnFirstUseAndKept) {
    CountingMap map;
    // Codes below 256 pass through; the first new code gets 256, the next 257, and a repeat gets
    // its earlier code.
    EXPECT_EQ(map.Map(0x41), 0x41);
    EXPECT_EQ(map.Map(0x3042), 256);
    EXPECT_EQ(map.Map(0x30A2), 257);
    EXPECT_EQ(map.Map(0x3042), 256);
    // 0x2000 to 0x20FF and 0xFF00 to 0xFFFF also map to themselves.
    for (uint16_t code : {uint16_t{0x2000}, uint16_t{0x20FF}, uint16_t{0xFF00}, uint16_t{0xFFFF}})
        EXPECT_EQ(map.Map(code), code);

    // The pass-through codes are never handed out, and a map whose codes are used up gives 0.
    map.SetNextCode(0x2000);
    // With the next code at 0x2000, the code handed out is 0x2100, past the pass-through range.
    EXPECT_EQ(map.Map(0x4E00), 0x2100);
    map.SetNextCode(0xFEFF);
    // 0xFEFF is the last code below the 0xFF00 range. Once it is taken, a new character gets 0,
    // while a mapped one still gets its code.
    EXPECT_EQ(map.Map(0x4E01), 0xFEFF);
    EXPECT_EQ(map.Map(0x4E02), 0);
    EXPECT_EQ(map.Map(0x4E01), 0xFEFF);

    // Clear forgets every mapping and restarts at 256.
    map.Clear();
    EXPECT_EQ(map.NextCode(), 256);
    EXPECT_EQ(map.Map(0x4E01), 256);
}

TEST(GDownloadedFontTest, ReleaseDeletesDownloadedFontsAndGivesTheirBytesBack) {
    struct Case {
        LONG state;
        DWORD bytes;
        bool deletes;
    };
    // State 1 never deletes, states 2 and 3 delete when bytes were charged, and with 0 bytes
    // nothing is deleted.
    for (Case c : {Case{1, 100, false}, Case{2, 100, true}, Case{3, 40, true}, Case{2, 0, false}}) {
        RecordingDriver driver;
        GDownloadedFont record(&driver);
        record.SetName(KvCString("12TTArial"));
        record.SetState(c.state);
        // With each case's fresh driver, the answer is 1000 minus the bytes charged.
        EXPECT_EQ(record.AddBytes(c.bytes), 1000 - c.bytes);
        record.AddCharacters(3);
        record.AddUsed(65);
        record.Release();
        EXPECT_EQ(driver.deleted.size(), c.deletes ? 1u : 0u) << c.state;
        if (c.deletes) {
            EXPECT_EQ(driver.deleted[0], "12TTArial");
        }
        // Release gives back exactly the charged bytes and leaves the record at 0.
        EXPECT_EQ(driver.released, c.bytes);
        EXPECT_EQ(record.Bytes(), 0u);
        // Nothing is charged: the record keeps its characters.
        EXPECT_EQ(record.CharacterCount(), c.bytes ? 0 : 3);
        EXPECT_EQ(record.IsUsed(65), c.bytes == 0);
        // A second Release finds nothing charged and deletes nothing more.
        record.Release();
        EXPECT_EQ(driver.deleted.size(), c.deletes ? 1u : 0u);
    }
    GDownloadedFont orphan(nullptr);
    // Without a driver, AddBytes answers the 25 it was given, and Release still empties the
    // record.
    EXPECT_EQ(orphan.AddBytes(25), 25u);
    orphan.Release();
    EXPECT_EQ(orphan.Bytes(), 0u);
}

TEST(GDownloadedFontTest, TheLastReferenceDeletesTheRecord) {
    RecordingDriver driver;
    auto* record = new GDownloadedFont(&driver);
    auto first = std::make_unique<GDownloadedFontRef>(record);
    auto second = std::make_unique<GDownloadedFontRef>(record);
    // Both handles see one record: the count is 2, and a state set through one is read through the
    // other.
    EXPECT_EQ(first->References(), 2);
    EXPECT_EQ(first->DriverQuery(), 0);
    first->SetState(3);
    EXPECT_EQ(second->State(), 3);
    first.reset();
    EXPECT_EQ(second->References(), 1);
    // The record stays active while any handle remains.
    EXPECT_EQ(second->Active(), 1);
    second.reset(); // ASan reports a leak or a double delete
}

TEST(GDownloadedFontListTest, EvictionReleasesTheLeastRecentlyUsedDownloadedFont) {
    RecordingDriver driver;
    GDownloadedFontList list;
    struct Item {
        DWORD stamp;
        LONG state;
        DWORD bytes;
    };
    // The bytes sum to 10+20+30+40+0+50 = 150.
    const Item items[] = {{5, 2, 10}, {3, 1, 20}, {7, 3, 30},
                          {5, 3, 40}, {1, 2, 0},  {0xFFFFFFFF, 2, 50}};
    std::vector<GDownloadedFont*> records;
    for (const Item& item : items) {
        auto* record = new GDownloadedFont(&driver);
        record->SetLastUse(item.stamp);
        record->SetState(item.state);
        record->AddBytes(item.bytes);
        records.push_back(record);
        list.Add(GDownloadedFontKey{}, std::make_unique<GDownloadedFontRef>(record));
    }
    EXPECT_EQ(list.TotalBytes(), 150u);
    // Stamp 5 before 7; of the two fives the earlier; never the resident one, an uncharged
    // one or one stamped 0xFFFFFFFF.
    EXPECT_EQ(list.EvictOne(), 10u);
    EXPECT_EQ(records[0]->Bytes(), 0u);
    EXPECT_EQ(list.EvictOne(), 40u);
    EXPECT_EQ(list.EvictOne(), 30u);
    EXPECT_EQ(list.EvictOne(), 0u);
    // Only the state-1 record's 20 bytes and the 0xFFFFFFFF-stamped record's 50 bytes remain,
    // giving 70.
    EXPECT_EQ(list.TotalBytes(), 70u);
    list.ReleaseAll();
    EXPECT_EQ(list.TotalBytes(), 0u);
    // ReleaseAll frees bytes but keeps all six entries.
    EXPECT_EQ(list.Count(), 6u);
}

// A list that shows what its nodes keep.
class ShowingList final : public GDownloadedFontList {
public:
    using GDownloadedFontList::Nodes;
};

TEST(GDownloadedFontListTest, NodesKeepACopyOfTheFontsMetricsNameAndAngles) {
    RecordingDriver driver;
    ShowingList list;
    GTextMetrics metrics;
    metrics.height = 42;
    GTextAngleBlock angles;
    angles.escapement = 90;
    angles.value5 = 5;
    auto* record = new GDownloadedFont(&driver);
    record->AddBytes(30);
    // Add copies the metrics, stores the name both as the node's name and as its key's face name,
    // and copies the angles.
    list.Add(metrics, KvCString("Font"), angles, std::make_unique<GDownloadedFontRef>(record));
    // Changing the caller's metrics after Add must not reach the node.
    metrics.height = 1;
    ASSERT_EQ(list.Count(), 1u);
    const auto& node = list.Nodes()[0];
    EXPECT_EQ(node.metrics.height, 42);
    EXPECT_EQ(node.name, KvCString("Font"));
    EXPECT_EQ(node.key.faceName, KvCString("Font"));
    EXPECT_EQ(node.angles.escapement.Degrees(), 90.0f);
    EXPECT_EQ(node.angles.value5, 5u);
    EXPECT_EQ(list.TotalBytes(), 30u);
}

TEST(GDownloadedFontListTest, DestroyingTheListDeactivatesRecordsStillHeld) {
    auto* record = new GDownloadedFont(nullptr);
    auto held = std::make_unique<GDownloadedFontRef>(record);
    {
        GDownloadedFontList list;
        // Destroying the list must deactivate the record and drop the list's handle, leaving only
        // `held`.
        list.Add(GDownloadedFontKey{}, std::make_unique<GDownloadedFontRef>(record));
    }
    EXPECT_EQ(held->Active(), 0);
    EXPECT_EQ(held->References(), 1);
}

} // namespace
