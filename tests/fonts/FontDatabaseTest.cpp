#include "fonts/ftdtabse.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "model/GValueAttribute.h"
#include "platform/kernel/WinPath.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ULONG WordAt(const std::string& bytes, size_t at) {
    ULONG word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A Windows path of a file in dir, as the platform hands such names out.
KvWString WindowsName(const TempDir& dir, const char* name) {
    const std::u16string path = platform::WinPath::fromPosix(dir.file(name));
    return KvWString(path.data(), uint32_t(path.size()));
}

TestFontEntry* EntryOf(GKeyedPool& pool, ULONG key) {
    return dynamic_cast<TestFontEntry*>(pool.Find(key));
}

// The stream bytes of a pool holding the entries given, every one saved.
std::string SavedPool(const std::vector<TestFontEntry>& entries) {
    GKeyedPool pool;
    for (const TestFontEntry& entry : entries)
        pool.Insert(entry.EntryId(), new TestFontEntry(entry));
    std::ostringstream bytes;
    KvBinaryOutputStream out(bytes);
    EXPECT_EQ(pool.SaveToStream(out, nullptr, nullptr), 1);
    return bytes.str();
}

BOOL Restore(GKeyedPool& pool, const std::string& bytes) {
    std::istringstream in(bytes);
    KvBinaryInputStream stream(in);
    return pool.RestoreFromStream(stream);
}

// A restored entry meets the entry of its key already in the pool (or none): what the pool
// holds afterwards under that key.
TEST(GKeyedPool, RestoredEntriesMergeAsTheDatabaseSays) {
    struct Case {
        const char* name;
        bool present;        // an entry of key 5 is in the pool
        DWORD presentStamp;  // its stamp
        SHORT presentUses;   // its use count
        bool callback;       // the pool has the database's merge callback
        DWORD restoredStamp; // the stamp of the restored entry of key 5
        bool replaced;       // the pool then holds the restored object
        LONG value;          // the value found under key 5
        DWORD stamp;         // its stamp
        SHORT uses;          // its use count
    };
    const Case cases[] = {
        {"a newer entry replaces one used once", true, 10, 1, true, 20, true, 2, 20, 1},
        {"a newer entry updates one used three times", true, 10, 3, true, 20, false, 2, 20, 3},
        {"a newer entry updates one used twice", true, 10, 2, true, 20, false, 2, 20, 2},
        {"an entry no newer is dropped", true, 20, 1, true, 20, false, 1, 20, 1},
        {"an older entry is dropped", true, 30, 1, true, 20, false, 1, 30, 1},
        {"a new key is entered with use count 1", false, 0, 0, true, 20, true, 2, 20, 1},
        {"without a callback the present pair is replaced", true, 30, 3, false, 20, true, 2, 20, 0},
    };
    for (const Case& c : cases) {
        // The stamp of the stored entry, set through the bytes: save one with it.
        const std::string stored = SavedPool({TestFontEntry(5, c.restoredStamp, 2)});
        GKeyedPool pool(c.callback ? &GFontDatabase::MergeCallback : nullptr);
        TestFontEntry* present = nullptr;
        if (c.present) {
            present = new TestFontEntry(5, c.presentStamp, 1, c.presentUses);
            pool.Insert(5, present);
        }
        ASSERT_EQ(Restore(pool, stored), 1) << c.name;
        ASSERT_EQ(pool.Count(), 1u) << c.name;
        TestFontEntry* now = EntryOf(pool, 5);
        ASSERT_NE(now, nullptr) << c.name;
        if (c.present) {
            EXPECT_EQ(now != present, c.replaced) << c.name;
        }
        EXPECT_EQ(now->value, c.value) << c.name;
        EXPECT_EQ(now->Stamp(), c.stamp) << c.name;
        EXPECT_EQ(now->UseCount(), c.uses) << c.name;
    }
}

// A font finds its body in the database under the body's own id and gives it back there:
// an entry a file files under another key (a damaged file) is refused by the database's
// restore, which fails, where a pool that keeps any key takes it.
TEST(GKeyedPool, TheDatabaseRefusesAnEntryFiledUnderAnotherKeyThanItsId) {
    GKeyedPool misfiled;
    misfiled.Insert(7, new TestFontEntry(3, 1, 30));
    std::ostringstream bytes;
    KvBinaryOutputStream out(bytes);
    ASSERT_EQ(misfiled.SaveToStream(out, nullptr, nullptr), 1);

    GKeyedPool any;
    EXPECT_EQ(Restore(any, bytes.str()), 1);
    EXPECT_NE(EntryOf(any, 7), nullptr);

    FontTestBuilder builder(0x2A);
    std::istringstream in(bytes.str());
    KvBinaryInputStream stream(in);
    GFontDatabase::TrueTypePart* installed = GFontDatabase::InstallTrueTypePart(nullptr);
    EXPECT_EQ(builder.Database().RestoreFromStream(stream), 0);
    GFontDatabase::InstallTrueTypePart(installed);
    EXPECT_EQ(builder.Database().EntryCount(), 0u);
}

TEST(GKeyedPool, TheMergeTableAnswers) {
    TestFontEntry a(1, 5, 7, 1), b(1, 5, 7, 1), other(1, 5, 8, 1);
    EXPECT_EQ(GFontDatabase::MergeCallback(nullptr, &b, GKeyedPool::kMayDrop), 1);
    EXPECT_EQ(b.UseCount(), 0);
    b.SetUseCount(2);
    EXPECT_EQ(GFontDatabase::MergeCallback(nullptr, &b, GKeyedPool::kMayDrop), 0);
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_EQ(GFontDatabase::MergeCallback(&a, &b, GKeyedPool::kSaved), 1);
    EXPECT_EQ(GFontDatabase::MergeCallback(&a, &b, 4), 0);
    EXPECT_EQ(GFontDatabase::MergeCallback(&a, &b, GKeyedPool::kCompare), 1);
    EXPECT_EQ(GFontDatabase::MergeCallback(&other, &b, GKeyedPool::kCompare), 0);
    for (int operation : {0, 7, -1})
        EXPECT_EQ(GFontDatabase::MergeCallback(&a, &b, operation), 0) << operation;
}

TEST(GKeyedPool, InsertFindDetachAndKeys) {
    GKeyedPool pool;
    std::unique_ptr<ULONG[]> keys;
    EXPECT_EQ(pool.Keys(keys), 0u);
    EXPECT_EQ(keys, nullptr);

    auto* first = new TestFontEntry(9, 0, 1);
    EXPECT_EQ(pool.Insert(9, first), 1);
    TestFontEntry second(9, 0, 2);
    EXPECT_EQ(pool.Insert(9, &second), 0) << "a present key refuses, the entry stays ours";
    EXPECT_EQ(pool.Insert(0xFFFFFFFF, new TestFontEntry(0xFFFFFFFF, 0, 3)), 1);
    EXPECT_EQ(pool.Insert(2, new TestFontEntry(2, 0, 4)), 1);
    EXPECT_EQ(pool.Find(9), first);
    EXPECT_TRUE(pool.Contains(2));
    EXPECT_EQ(pool.Find(3), nullptr);

    ASSERT_EQ(pool.Keys(keys), 3u);
    EXPECT_EQ(std::vector<ULONG>(keys.get(), keys.get() + 3),
              (std::vector<ULONG>{2, 9, 0xFFFFFFFF}));

    std::unique_ptr<MPersistentObject> detached(pool.Detach(9));
    EXPECT_EQ(detached.get(), first);
    EXPECT_FALSE(pool.Contains(9));
    EXPECT_EQ(pool.Detach(9), nullptr);
    EXPECT_EQ(pool.Count(), 2u);
}

TEST(GKeyedPool, SavingCountsThenWritesWhatTheFilterTakes) {
    GKeyedPool pool;
    for (ULONG key : {3, 1, 2})
        pool.Insert(key, new TestFontEntry(key, 0, LONG(key) * 10));
    // The filter takes odd keys; it records its passes.
    struct Log {
        std::vector<std::pair<LONG, int>> calls;
    } log;
    auto filter = [](MPersistentObject* entry, void* argument, int pass) {
        const LONG value = static_cast<TestFontEntry*>(entry)->value;
        static_cast<Log*>(argument)->calls.push_back({value, pass});
        return (value / 10) % 2;
    };
    TempDir dir;
    {
        KvBinaryFile file(dir.file("pool").c_str(), "wb");
        EXPECT_EQ(pool.SaveToFile(file, filter, &log), 1);
    }
    EXPECT_EQ(log.calls,
              (std::vector<std::pair<LONG, int>>{
                  {10, 0}, {20, 0}, {30, 0}, {10, 1}, {10, 2}, {20, 1}, {30, 1}, {30, 2}}));
    const std::string bytes = FileBytes(dir.file("pool"));
    EXPECT_EQ(WordAt(bytes, 0), 2u) << "the count of the entries the filter took";
    EXPECT_EQ(WordAt(bytes, 4), 1u) << "the first key";

    GKeyedPool back;
    KvBinaryFile file(dir.file("pool").c_str(), "rb");
    EXPECT_EQ(back.RestoreFromFile(file), 1);
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(EntryOf(back, 1)->value, 10);
    EXPECT_EQ(EntryOf(back, 3)->value, 30);
}

TEST(GKeyedPool, PurgeDropsWhatTheCallbackLetsGo) {
    GKeyedPool pool(&GFontDatabase::MergeCallback);
    pool.Insert(1, new TestFontEntry(1, 0, 0, 1));
    pool.Insert(2, new TestFontEntry(2, 0, 0, 2));
    pool.Insert(3, new TestFontEntry(3, 0, 0, 1));
    pool.Purge();
    ASSERT_EQ(pool.Count(), 1u);
    EXPECT_TRUE(pool.Contains(2));

    GKeyedPool plain;
    plain.Insert(1, new TestFontEntry(1, 0, 0, 1));
    plain.Purge();
    EXPECT_EQ(plain.Count(), 1u) << "without a callback nothing is purged";
}

// A purge takes a few entries out one by one and rebuilds the dictionary when it drops many:
// either way exactly the others stay, each found under its key, and the pool keeps working.
TEST(GKeyedPool, PurgesOfFewOrManyEntriesKeepExactlyTheOthers) {
    struct Case {
        ULONG entries;
        ULONG everyNthDropped; // 0: none
    };
    for (const Case c : {Case{40, 40}, Case{40, 2}, Case{40, 1}, Case{40, 0}}) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, every " << c.everyNthDropped);
        GKeyedPool pool(&GFontDatabase::MergeCallback);
        std::vector<ULONG> kept;
        for (ULONG key = 0; key < c.entries; ++key) {
            const bool drop = c.everyNthDropped != 0 && key % c.everyNthDropped == 0;
            pool.Insert(key * 3, new TestFontEntry(key * 3, 0, 0, drop ? 1 : 2));
            if (!drop)
                kept.push_back(key * 3);
        }
        pool.Purge();
        std::unique_ptr<ULONG[]> keys;
        ASSERT_EQ(pool.Keys(keys), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(keys[i], kept[i]);
            ASSERT_NE(pool.Find(kept[i]), nullptr);
            EXPECT_EQ(static_cast<GFontEntry*>(pool.Find(kept[i]))->EntryId(), kept[i]);
        }
        EXPECT_EQ(pool.Insert(1, new TestFontEntry(1, 0, 0, 2)), 1);
        EXPECT_NE(pool.Find(1), nullptr);
    }
}

// A pool emptied whole hands its room out again, and one emptied in part reuses the places
// of what it lost: through any mix of the two every key keeps finding its own entry.
TEST(GKeyedPool, EntriesKeepTheirKeysWhileThePoolEmptiesAndFillsAgain) {
    GKeyedPool pool;
    std::vector<ULONG> expected;
    const auto fill = [&](ULONG from, ULONG count) {
        for (ULONG key = from; key < from + count; ++key) {
            ASSERT_EQ(pool.Insert(key, new TestFontEntry(key, 0, 0)), 1);
            expected.push_back(key);
        }
    };
    const auto expectExactly = [&](const char* when) {
        SCOPED_TRACE(when);
        std::sort(expected.begin(), expected.end());
        std::unique_ptr<ULONG[]> keys;
        ASSERT_EQ(pool.Keys(keys), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(keys[i], expected[i]);
            const auto* entry = static_cast<GFontEntry*>(pool.Find(expected[i]));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->EntryId(), expected[i]);
        }
    };

    fill(0, 1000); // over several blocks
    expectExactly("filled");
    for (ULONG key = 10; key < 1000; key += 100)
        delete pool.Detach(key);
    pool.EraseIf([](ULONG, MPersistentObject*) { return true; });
    expected.clear();
    EXPECT_EQ(pool.Count(), 0u);
    fill(5000, 700);
    expectExactly("filled again after emptying");
    for (ULONG key = 5000; key < 5700; key += 3) {
        delete pool.Detach(key);
        expected.erase(std::find(expected.begin(), expected.end(), key));
    }
    fill(100, 400); // into the places detached, then on
    expectExactly("refilled after detaching");
    const auto refused = std::make_unique<TestFontEntry>(150, 0, 0);
    EXPECT_EQ(pool.Insert(150, refused.get()), 0) << "the key is present";
}

// Damaged input fails the restore at its first fault, keeps what came before it and never
// ends the process (no error handler is installed here: a fault that reached the default
// handler would end the test program).
TEST(GKeyedPool, ARestoreStopsAtTheFirstFault) {
    const std::string two = SavedPool({TestFontEntry(1, 0, 10), TestFontEntry(2, 0, 20)});
    std::string hugeCount = two;
    const ULONG huge = 0xFFFFFFFF;
    std::memcpy(hugeCount.data(), &huge, 4);
    // The second entry's object made a reference ("@" and a number) to an object number
    // nobody gave. Both entries take the same bytes.
    const size_t second = 4 + (two.size() - 4) / 2 + 4;
    ASSERT_EQ(two[second], ':');
    std::string badReference = two.substr(0, second) + "@";
    badReference.append(reinterpret_cast<const char*>(&huge), 4);
    badReference += two.substr(second + 1);
    // The second entry stored as a reference to the first (object 1 after the nil object):
    // entered under a second key, the one object would have two owners.
    std::string firstAgain = two.substr(0, second) + "@";
    const LONG first = 1;
    firstAgain.append(reinterpret_cast<const char*>(&first), 4);

    std::ostringstream valueBytes;
    {
        KvBinaryOutputStream out(valueBytes);
        out.writeULong(1).writeULong(7);
        GValueAttribute notAnEntry(3, 7);
        KvSaveObjectToStream(out, &notAnEntry);
    }

    struct Case {
        const char* name;
        std::string bytes;
        uint32_t kept;
    };
    const Case cases[] = {
        {"empty input", "", 0},
        {"a count the input cannot hold", hugeCount, 2},
        {"cut in the second entry", two.substr(0, two.size() - 3), 1},
        {"a reference to no object", badReference, 1},
        {"a reference to the entry read before", firstAgain, 1},
        {"an object that is no entry", valueBytes.str(), 0},
    };
    for (const Case& c : cases) {
        GKeyedPool pool(&GFontDatabase::MergeCallback, [](const MPersistentObject* entry) {
            return dynamic_cast<const GFontEntry*>(entry) != nullptr;
        });
        EXPECT_EQ(Restore(pool, c.bytes), 0) << c.name;
        EXPECT_EQ(pool.Count(), c.kept) << c.name;
    }

    // On a file, a count larger than the bytes left fails before anything is read.
    TempDir dir;
    std::ofstream(dir.file("huge"), std::ios::binary) << hugeCount;
    GKeyedPool pool;
    KvBinaryFile file(dir.file("huge").c_str(), "rb");
    EXPECT_EQ(pool.RestoreFromFile(file), 0);
    EXPECT_EQ(pool.Count(), 0u);
}

// --- The database -------------------------------------------------------------------------------

class FontDatabaseTest : public testing::Test {
protected:
    TempDir dir;
    TestTrueTypePart trueType;
    FontTestBuilder builder{0x2A};
    GFontDatabase& database = builder.Database();
};

TEST_F(FontDatabaseTest, EntriesAreAddedFoundAndReleasedByUse) {
    auto* entry = new TestFontEntry(7, 100, 1);
    EXPECT_EQ(database.AddEntry(entry), 1);
    EXPECT_EQ(entry->UseCount(), 1);
    TestFontEntry twin(7, 100, 2);
    EXPECT_EQ(database.AddEntry(&twin), 1);
    EXPECT_EQ(twin.UseCount(), 0) << "an id present already leaves the entry to its caller";
    EXPECT_EQ(database.EntryCount(), 1u);

    EXPECT_EQ(database.FindEntry(7, 101), nullptr) << "older than the minimum stamp";
    EXPECT_EQ(entry->UseCount(), 1);
    EXPECT_EQ(database.FindEntry(7, 100), entry);
    EXPECT_EQ(entry->UseCount(), 2);
    EXPECT_EQ(database.FindEntry(8, 0), nullptr);

    EXPECT_EQ(database.ReleaseEntry(7), 1);
    EXPECT_TRUE(database.ContainsEntry(7));
    EXPECT_EQ(database.ReleaseEntry(7), 1);
    EXPECT_FALSE(database.ContainsEntry(7)) << "deleted at use count 0";
    EXPECT_EQ(database.ReleaseEntry(7), 0);

    database.AddEntry(new TestFontEntry(9, 0, 0));
    std::unique_ptr<GFontEntry> removed(database.RemoveEntry(9));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->EntryId(), 9u);
    EXPECT_EQ(database.EntryCount(), 0u);
}

TEST_F(FontDatabaseTest, AFileHoldsTheTrueTypePartThenTheEntriesNotWrittenBefore) {
    auto* once = new TestFontEntry(1, 5, 10, 0, true);
    auto* twice = new TestFontEntry(2, 6, 20, 0, true);
    auto* written = new TestFontEntry(3, 7, 30, 0, false);
    database.AddEntry(once);
    database.AddEntry(twice);
    database.AddEntry(written);
    database.FindEntry(2, 0); // used twice: it stays after the purge

    EXPECT_EQ(database.AddFontFile(WindowsName(dir, "job.cft")), 1);
    EXPECT_EQ(trueType.saves, 1);
    const std::string bytes = FileBytes(dir.file("job.cft"));
    EXPECT_EQ(bytes.substr(0, 4), "TTPT");
    EXPECT_EQ(WordAt(bytes, 4), 0x2Au) << "the owner's id";
    EXPECT_EQ(WordAt(bytes, 8), 2u) << "the entries with the saved flag";
    EXPECT_FALSE(twice->SavedFlag()) << "cleared once written";
    // Entries only the database used went with the purge; the one used twice stays.
    EXPECT_FALSE(database.ContainsEntry(1));
    EXPECT_TRUE(database.ContainsEntry(2));
    EXPECT_FALSE(database.ContainsEntry(3));

    // A second file holds no entry any more: the TrueType part and a count of 0.
    EXPECT_EQ(database.AddFontFile(WindowsName(dir, "next.cft")), 1);
    const std::string next = FileBytes(dir.file("next.cft"));
    EXPECT_EQ(next.size(), 12u);
    EXPECT_EQ(next.substr(0, 4), "TTPT");
    EXPECT_EQ(WordAt(next, 8), 0u);

    FontTestBuilder reader(0x2B);
    EXPECT_EQ(reader.Database().LoadFromFile(WindowsName(dir, "job.cft")), 1);
    EXPECT_EQ(trueType.restores, 1);
    EXPECT_EQ(reader.Database().EntryCount(), 2u);
    GFontEntry* read = reader.Database().FindEntry(1, 5);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<TestFontEntry*>(read)->value, 10);
    EXPECT_EQ(read->UseCount(), 2) << "1 from the restore, 1 from the find";
}

TEST_F(FontDatabaseTest, WithoutATrueTypePartAFileHoldsOnlyTheEntries) {
    GFontDatabase::TrueTypePart* installed = GFontDatabase::InstallTrueTypePart(nullptr);
    database.AddEntry(new TestFontEntry(1, 0, 10));
    EXPECT_EQ(database.AddFontFile(WindowsName(dir, "plain.cft")), 1);
    EXPECT_EQ(FileBytes(dir.file("plain.cft")), std::string(4, '\0'));
    GFontDatabase::InstallTrueTypePart(installed);
}

TEST_F(FontDatabaseTest, TheFileReadLastIsNotReadAgain) {
    database.AddEntry(new TestFontEntry(1, 0, 10, 0, true));
    ASSERT_EQ(database.AddFontFile(WindowsName(dir, "job.cft")), 1);
    FontTestBuilder reader(0x2B);
    GFontDatabase& other = reader.Database();
    ASSERT_EQ(other.LoadFromFile(WindowsName(dir, "job.cft")), 1);
    EXPECT_TRUE(other.CurrentFile() == WindowsName(dir, "job.cft"));
    std::filesystem::remove(dir.file("job.cft"));
    EXPECT_EQ(other.LoadFromFile(WindowsName(dir, "job.cft")), 1) << "answered without reading";
    EXPECT_EQ(trueType.restores, 1);

    EXPECT_FALSE(other.ReadFailure().known());

    // Another file that cannot be read fails, is not remembered, and says why: the system's
    // reason, or damage in what was read.
    EXPECT_EQ(other.LoadFromFile(WindowsName(dir, "missing.cft")), 0);
    EXPECT_TRUE(other.CurrentFile().isNull());
    EXPECT_EQ(other.ReadFailure().file, dir.file("missing.cft"));
    EXPECT_EQ(other.ReadFailure().systemError, ENOENT);
    EXPECT_TRUE(other.ReadFailure().reading);
    std::ofstream(dir.file("damaged.cft"), std::ios::binary)
        << std::string("TTPT\1\0\0\0\5\0\0\0", 12); // five entries announced, none there
    EXPECT_EQ(other.LoadFromFile(WindowsName(dir, "damaged.cft")), 0);
    EXPECT_TRUE(other.CurrentFile().isNull());
    EXPECT_EQ(other.ReadFailure().file, dir.file("damaged.cft"));
    EXPECT_EQ(other.ReadFailure().systemError, EBADMSG);
    EXPECT_TRUE(other.ReadFailure().reading);
    // A file read whole forgets the failure before it.
    ASSERT_EQ(database.AddFontFile(WindowsName(dir, "again.cft")), 1);
    EXPECT_EQ(other.LoadFromFile(WindowsName(dir, "again.cft")), 1);
    EXPECT_FALSE(other.ReadFailure().known());
}

TEST_F(FontDatabaseTest, AFileThatCannotBeOpenedIsNotWritten) {
    EXPECT_EQ(database.AddFontFile(WindowsName(dir, "no\\such\\folder.cft")), 0);
    EXPECT_EQ(database.AddFontFile(KvWString()), 0);
    EXPECT_TRUE(database.WrittenFiles().empty());
    EXPECT_EQ(trueType.saves, 0);
}

TEST_F(FontDatabaseTest, ReleaseAllDeletesEveryFileItWrote) {
    database.AddEntry(new TestFontEntry(1, 0, 10, 0, true));
    auto* shared = new TestFontEntry(2, 0, 20);
    database.AddEntry(shared);
    database.FindEntry(2, 0);
    for (const char* name : {"a.cft", "b.fnt", "a.cft"})
        ASSERT_EQ(database.AddFontFile(WindowsName(dir, name)), 1);
    ASSERT_TRUE(std::filesystem::exists(dir.file("a.cft")));
    database.ReleaseAll();
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.cft")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.fnt")));
    EXPECT_TRUE(database.WrittenFiles().empty());
    EXPECT_EQ(trueType.released, (std::vector<DWORD>{0x2A}));
    // The entry used twice lost one use and stays.
    EXPECT_TRUE(database.ContainsEntry(2));
    EXPECT_EQ(shared->UseCount(), 1);
}

TEST_F(FontDatabaseTest, StreamsCarryTheSamePartsAndLeaveTheFilesAlone) {
    database.AddEntry(new TestFontEntry(4, 1, 40, 0, true));
    std::ostringstream bytes;
    {
        KvBinaryOutputStream out(bytes);
        EXPECT_EQ(database.SaveToStream(out), 1);
    }
    EXPECT_TRUE(database.WrittenFiles().empty());
    FontTestBuilder reader(0x2B);
    std::istringstream in(bytes.str());
    KvBinaryInputStream stream(in);
    EXPECT_EQ(reader.Database().RestoreFromStream(stream), 1);
    EXPECT_TRUE(reader.Database().ContainsEntry(4));
    EXPECT_TRUE(reader.Database().CurrentFile().isNull());
}

// A lock that fails on request.
class FailingLock : public GOSLock {
public:
    int Lock() override { return failLock ? kWaitFailed : kDone; }
    int Unlock() override { return failUnlock ? kReleaseFailed : kDone; }
    bool failLock = false;
    bool failUnlock = false;
};

std::vector<std::pair<int, WORD>> gReports;
void RecordReport(int severity, WORD id, const char*) { gReports.push_back({severity, id}); }

TEST(GFontDatabase, EntryIdsCountUnderALockWhoseFailuresAreCritical) {
    FailingLock lock;
    GOSLock* previous = GFontDatabase::ReplaceEntryIdLock(&lock);
    const GProcessEndHook hook = SetProcessEndHook(&RecordReport);
    gReports.clear();

    const DWORD first = GFontDatabase::NextEntryId();
    EXPECT_EQ(GFontDatabase::NextEntryId(), first + 1);
    EXPECT_TRUE(gReports.empty());
    lock.failLock = true;
    EXPECT_EQ(GFontDatabase::NextEntryId(), first + 2) << "the count goes on";
    lock.failLock = false;
    lock.failUnlock = true;
    GFontDatabase::NextEntryId();
    EXPECT_EQ(gReports, (std::vector<std::pair<int, WORD>>{{kSeverityFatal, kErrorLockFailed},
                                                           {kSeverityFatal, kErrorUnlockFailed}}));

    SetProcessEndHook(hook);
    EXPECT_EQ(GFontDatabase::ReplaceEntryIdLock(previous), &lock);
}

} // namespace
