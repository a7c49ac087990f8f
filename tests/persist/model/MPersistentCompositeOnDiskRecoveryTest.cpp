// The record store after a crash and with damaged files: what a cleanly closed session left
// is never lost, and wrong contents never come back as right ones.
#include "persist/model/MPersistentCompositeOnDisk.h"

#include "kv/KvCrc32.h"
#include "kv/KvError.h"
#include "kv/KvUndoJournal.h"
#include "kv/KvWString.h"
#include "persist/MChildIterator.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/model/StoreTestObjects.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Store = MPersistentCompositeOnDisk;
// What a store holds, as key to value: a leaf's value, or for a group the sum of its
// children's values plus 1000 times their count.
using Contents = std::map<uint32_t, int64_t>;

int64_t ValueOf(const MPersistentObject* object) {
    if (const auto* leaf = dynamic_cast<const StoreLeaf*>(object))
        return leaf->value;
    const auto* group = dynamic_cast<const StoreGroup*>(object);
    if (!group)
        return -1;
    int64_t sum = 1000 * int64_t(group->ChildCount());
    for (uint32_t i = 0; i < group->ChildCount(); ++i) {
        const auto* leaf = dynamic_cast<const StoreLeaf*>(group->ChildAt(i));
        sum += leaf ? leaf->value : -1000000;
    }
    return sum;
}

// The store's top-level objects, through its iterator (a group's members are stored under
// its record and come back inside it).
Contents ContentsOf(Store& store) {
    Contents contents;
    std::unique_ptr<MChildIterator> children(store.NewChildIterator());
    while (children->Advance()) {
        if (MPersistentObject* object = children->Current())
            contents[object->Key()] = ValueOf(object);
        else
            contents[0xFFFFFFFF] = -1; // a record whose object did not come back
    }
    return contents;
}

void AddLeaf(Store& store, uint32_t key, int32_t value) {
    store.AddChildRef(GCountedPtr(new StoreLeaf(key, value)));
}

class StoreRecoveryTest : public testing::Test {
protected:
    std::string Path(const char* name = "store.spl") const { return dir.file(name); }
    KvWString Name(const char* name = "store.spl") const { return KvWString(Path(name).c_str()); }

    TempDir dir;
};

// The session a writer runs on the store of 200 leaves, and what the store holds after it.
void WriterSession(Store& store) {
    for (uint32_t i = 0; i < 100; ++i) {
        AddLeaf(store, 10000 + i, int32_t(i));
        if (i % 20 == 0) {
            GCountedPtr taken;
            store.LoadByKeyRef(taken, 1 + i / 20); // takes 1 to 5
        }
    }
    store.ReplaceChildByKeyRef(6, GCountedPtr(new StoreLeaf(6, -6)));
}

Contents Before() {
    Contents contents;
    for (uint32_t key = 1; key <= 200; ++key)
        contents[key] = int64_t(key) * 10;
    return contents;
}

Contents After() {
    Contents contents = Before();
    for (uint32_t key = 1; key <= 5; ++key)
        contents.erase(key);
    contents[6] = -6;
    for (uint32_t i = 0; i < 100; ++i)
        contents[10000 + i] = i;
    return contents;
}

TEST_F(StoreRecoveryTest, AWriterKilledAnywhereLosesNothingOfTheSessionsClosedBefore) {
    {
        Store store(Name(), 0, 0);
        for (uint32_t key = 1; key <= 200; ++key)
            AddLeaf(store, key, int32_t(key) * 10);
    }
    const std::string pristine = readWholeFile(Path());

    // How long a whole session takes here, to kill the next ones anywhere within it.
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        {
            Store store(Name(), 0, 0);
            WriterSession(store);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto session = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    {
        Store store(Name(), 0, 0);
        ASSERT_EQ(ContentsOf(store), After()) << store.Failure();
        ASSERT_FALSE(store.IsBad()) << store.Failure();
    }

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int64_t> delay(0, session.count() * 6 / 5);
    int undone = 0, untouched = 0, finished = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeWholeFile(Path(), pristine);
        std::filesystem::remove(Path() + KvUndoJournal::kSuffix);
        pid = fork();
        if (pid == 0) {
            {
                Store store(Name(), 0, 0);
                WriterSession(store);
            }
            _exit(0);
        }
        usleep(useconds_t(delay(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);

        Store store(Name(), 0, 0);
        const Contents contents = ContentsOf(store);
        if (contents == After()) {
            ++finished; // killed after its session closed
            EXPECT_FALSE(store.IsBad()) << store.Failure();
            continue;
        }
        ASSERT_EQ(contents, Before()) << "neither what was there nor what the session made";
        if (store.IsBad()) {
            ++undone;
            EXPECT_NE(store.Failure().find("not closed after its last session"), std::string::npos)
                << store.Failure();
        } else {
            ++untouched; // killed before it changed anything
        }
        // The store goes on: what the next session changes is kept.
        store.RemoveAllChildren();
        EXPECT_FALSE(store.IsBad()) << store.Failure();
    }
    EXPECT_GT(undone, 0) << "the kills fell within sessions";
    RecordProperty("undone", undone);
    RecordProperty("untouched", untouched);
    RecordProperty("finished", finished);
}

TEST_F(StoreRecoveryTest, AStoreOpenedAfterAKillGoesOnAndItsNextCloseIsClean) {
    {
        Store store(Name(), 0, 0);
        AddLeaf(store, 1, 10);
    }
    pid_t pid = fork();
    if (pid == 0) {
        Store store(Name(), 0, 0);
        AddLeaf(store, 2, 20);
        GCountedPtr taken;
        store.LoadByKeyRef(taken, 1);
        raise(SIGKILL); // with the session open
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(Path() + KvUndoJournal::kSuffix));
    {
        Store store(Name(), 0, 0);
        EXPECT_EQ(ContentsOf(store), (Contents{{1, 10}}));
        EXPECT_TRUE(store.IsBad());
        AddLeaf(store, 3, 30);
        EXPECT_EQ(store.ChildCount(), 1u) << "a bad store stores nothing";
        GCountedPtr taken;
        store.LoadByKeyRef(taken, 1);
        EXPECT_EQ(ValueOf(taken.Get()), 10) << "but its objects can be taken";
    }
    EXPECT_FALSE(std::filesystem::exists(Path() + KvUndoJournal::kSuffix));
    Store store(Name(), 0, 0);
    EXPECT_FALSE(store.IsBad()) << store.Failure();
    EXPECT_EQ(store.ChildCount(), 0u);
}

// Emptying a store begins its journal anew, telling of an empty file. Where that journal
// cannot be made (a full disk; here a folder stands in its way), the journal of the session
// so far still tells of the old file: the store is not emptied under it, says it is bad, and
// a kill from then on brings back what the last closed session left, not a mix of the old
// file's pages and the new one's.
TEST_F(StoreRecoveryTest, AnEmptyingWhoseJournalCannotBeMadeLeavesTheStoreAndSaysSo) {
    {
        Store store(Name(), 0, 0);
        for (uint32_t key = 1; key <= 200; ++key)
            AddLeaf(store, key, int32_t(key) * 10);
    }
    const std::string blocker = Path() + KvUndoJournal::kSuffix + ".new";
    std::filesystem::create_directory(blocker);
    {
        Store store(Name(), 0, 0);
        AddLeaf(store, 1000, 1); // the session begins
        store.RemoveAllChildren();
        EXPECT_TRUE(store.IsBad()) << "the emptying failed";
        EXPECT_FALSE(store.Failure().empty());
        Contents expected = Before();
        expected[1000] = 1;
        EXPECT_EQ(ContentsOf(store), expected) << "nothing was emptied";
        store.Close();
    }
    {
        Store store(Name(), 0, 0);
        EXPECT_EQ(store.ChildCount(), 201u) << store.Failure();
        store.Close();
    }
    writeWholeFile(Path(), std::string());
    {
        Store store(Name(), 0, 0);
        for (uint32_t key = 1; key <= 200; ++key)
            AddLeaf(store, key, int32_t(key) * 10);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        Store store(Name(), 0, 0);
        AddLeaf(store, 1000, 1);
        store.RemoveAllChildren();
        // Enough for the file to write what it gained before the session ends.
        for (uint32_t key = 1; key <= 3000; ++key)
            AddLeaf(store, 2000 + key, 2);
        raise(SIGKILL); // with the session open
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::filesystem::remove(blocker);
    Store store(Name(), 0, 0);
    EXPECT_EQ(ContentsOf(store), Before()) << store.Failure();
}

// A store made without a journal (a temporary spool file) writes the very bytes a journaled
// store writes, keeps no journal in any of its sessions, and its copies and reopenings keep
// none either; a handle made the usual way on the same file journals again.
TEST_F(StoreRecoveryTest, AStoreWithoutAJournalWritesTheSameFileAndKeepsNoJournal) {
    const auto journalOf = [&](const char* name) {
        return std::filesystem::exists(Path(name) + KvUndoJournal::kSuffix);
    };
    const auto session = [](Store& store) {
        for (uint32_t key = 1; key <= 30; ++key)
            AddLeaf(store, key, int32_t(key) * 10);
        GCountedPtr taken;
        store.LoadByKeyRef(taken, 3);
        store.ReplaceChildByKeyRef(4, GCountedPtr(new StoreLeaf(4, -4)));
    };
    // Each session runs in a child of this process, so that both number their records alike;
    // the child answers whether a journal lay beside the file while the session ran.
    const auto journaledIn = [&](const char* name, Store::Journal journal) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool journaled = false;
            {
                Store store(Name(name), 0, 0, journal);
                session(store);
                journaled = journalOf(name);
            }
            _exit(journaled ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(journaledIn("kept.spl", Store::Journal::kKept), 1);
    EXPECT_EQ(journaledIn("bare.spl", Store::Journal::kNone), 0);
    EXPECT_FALSE(journalOf("kept.spl"));
    EXPECT_EQ(readWholeFile(Path("bare.spl")), readWholeFile(Path("kept.spl")));

    {
        Store bare(Name("bare.spl"), 0, 0, Store::Journal::kNone);
        {
            const Store copy(bare);
            EXPECT_EQ(copy.JournalKind(), Store::Journal::kNone);
        }
        bare.Close();
        AddLeaf(bare, 40, 400); // opens the file again, with a new implementation
        EXPECT_FALSE(journalOf("bare.spl"));
        Contents expected = {{40, 400}};
        for (uint32_t key = 1; key <= 30; ++key)
            expected[key] = key == 4 ? -4 : int64_t(key) * 10;
        expected.erase(3);
        EXPECT_EQ(ContentsOf(bare), expected);
        EXPECT_FALSE(bare.IsBad()) << bare.Failure();
    }
    Store kept(Name("bare.spl"), 0, 0);
    AddLeaf(kept, 41, 410);
    EXPECT_TRUE(journalOf("bare.spl"));
}

// --- Damaged files --------------------------------------------------------------------------

// While it lives, errors that reach the process-wide handler end the process, as they do
// in the module.
class DefaultErrorHandler {
public:
    DefaultErrorHandler() : previous_(KvSetErrorHandler(KvDefaultErrorHandler)) {}
    ~DefaultErrorHandler() { KvSetErrorHandler(previous_); }
    DefaultErrorHandler(const DefaultErrorHandler&) = delete;
    DefaultErrorHandler& operator=(const DefaultErrorHandler&) = delete;

private:
    KvErrorHandler previous_;
};

// A store of leaves and groups, as key to contents.
Contents Fill(Store& store) {
    Contents contents;
    for (uint32_t key = 1; key <= 30; ++key) {
        AddLeaf(store, key, int32_t(key) * 7);
        contents[key] = int64_t(key) * 7;
    }
    for (uint32_t g = 0; g < 3; ++g) {
        GCountedPtr group(new StoreGroup(100 + g));
        for (int32_t i = 1; i <= 3; ++i)
            group->AddChild(new StoreLeaf(1000 + g * 10 + uint32_t(i), i * int32_t(g + 1)));
        store.AddChildRef(group);
        contents[100 + g] = 3000 + 6 * int64_t(g + 1);
    }
    return contents;
}

TEST_F(StoreRecoveryTest, ADamagedFileAnswersTheRightContentsOrReportsTheDamage) {
    Contents expected;
    {
        Store store(Name("whole.spl"), 0, 0);
        expected = Fill(store);
    }
    const std::string whole = readWholeFile(Path("whole.spl"));
    const DefaultErrorHandler errorsEndTheProcess;
    std::mt19937 random(7);
    int reported = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = whole;
        const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
        if (round % 2 == 0) {
            bytes[at] = char(bytes[at] ^ (1 << (round / 2 % 8)));
        } else {
            for (size_t i = at; i < at + 4 && i < bytes.size(); ++i)
                bytes[i] = 0;
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", offset " + std::to_string(at));
        const std::string name = "damaged" + std::to_string(round) + ".spl";
        writeWholeFile(Path(name.c_str()), bytes);
        Store store(Name(name.c_str()), 0, 0);
        // Each object by its key, then all of them by the iterator; then the store is
        // written to and read again.
        bool missing = false;
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [key, value] : expected) {
                GCountedPtr found;
                store.FindByKeyRef(found, key);
                if (!found)
                    missing = true;
                else
                    EXPECT_EQ(ValueOf(found.Get()), value) << "key " << key;
            }
            for (const auto& [key, value] : ContentsOf(store)) {
                const auto known = expected.find(key);
                if (key == 5000 && pass == 1)
                    EXPECT_EQ(value, 5000);
                else if (known == expected.end())
                    missing = true; // a record that lost its object
                else
                    EXPECT_EQ(value, known->second) << "key " << key;
            }
            // 30 leaves and 3 groups of 3; after the addition one more, unless the store
            // was bad by then.
            const uint32_t count = store.ChildCount();
            if (count != 39 && !(pass == 1 && count == 40))
                missing = true;
            if (pass == 0)
                AddLeaf(store, 5000, 5000);
        }
        if (missing) {
            EXPECT_TRUE(store.IsBad()) << "objects went missing without a word";
            EXPECT_FALSE(store.Failure().empty());
        }
        reported += store.IsBad() ? 1 : 0;
    }
    EXPECT_GT(reported, 30) << "damage was found and told";
}

TEST_F(StoreRecoveryTest, AnObjectChangedInTheFileIsFoundByItsChecksum) {
    {
        Store store(Name(), 0, 0);
        AddLeaf(store, 1, 0x11223344);
        AddLeaf(store, 2, 0x55667788);
    }
    // The first leaf's value, changed in place: the object still reads as an object.
    std::string bytes = readWholeFile(Path());
    const std::string value("\x44\x33\x22\x11", 4);
    const size_t at = bytes.find(value);
    ASSERT_NE(at, std::string::npos);
    bytes[at] = '\x45';
    writeWholeFile(Path(), bytes);

    const DefaultErrorHandler errorsEndTheProcess;
    Store store(Name(), 0, 0);
    GCountedPtr found;
    store.FindByKeyRef(found, 1);
    EXPECT_TRUE(found.IsNull());
    EXPECT_TRUE(store.IsBad());
    EXPECT_NE(store.Failure().find("does not match its checksum"), std::string::npos)
        << store.Failure();
    store.FindByKeyRef(found, 2);
    EXPECT_EQ(ValueOf(found.Get()), 0x55667788) << "the other object is whole";
}

// A formatted file whose directory is empty and whose record gives the order: the order
// sizes every node the first insert makes.
std::string EmptyStoreWithDirectoryOrder(uint32_t order) {
    std::string bytes(324, '\0');
    auto put = [&bytes](size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    put(0, 284);
    put(4, 324);
    put(8, 268);
    put(12, 0x1235);
    put(0x114, 12);
    put(0x118, 44);
    put(0x11C, 0xFFFFFFFF); // no root
    put(0x120, 0xFFFFFFFF);
    put(0x124, 512);
    put(0x12C, 16); // key length
    put(0x130, order);
    put(0x134, 10); // minimum entries
    put(0x138, 0xFFFFFFFF);
    return bytes;
}

TEST_F(StoreRecoveryTest, ADirectoryOfAnotherOrderIsDamageNotGigabyteNodes) {
    writeWholeFile(Path(), EmptyStoreWithDirectoryOrder(10));
    {
        Store store(Name(), 0, 0);
        AddLeaf(store, 1, 7);
        EXPECT_FALSE(store.IsBad()) << store.Failure();
    }
    writeWholeFile(Path(), EmptyStoreWithDirectoryOrder(0x04000000));
    {
        Store store(Name(), 0, 0);
        store.AddChildRef(GCountedPtr(new StoreLeaf(1, 7)));
        EXPECT_TRUE(store.IsBad());
        EXPECT_NE(store.Failure().find("is not of this store's shape"), std::string::npos)
            << store.Failure();
    }
    EXPECT_EQ(std::filesystem::file_size(Path()), 324u) << "nothing was written";
}

// --- Spooled files read back ---------------------------------------------------------------

// A store without a journal hands its index to the next opening of its file in this process
// (a spooled page read back): what that opening answers, and the file it leaves, are those
// of a store that read its index from the file.
TEST_F(StoreRecoveryTest, ASpoolReopenedUnchangedAnswersAndWritesAsOneThatReadItsIndex) {
    const auto open = [&] { return std::make_unique<Store>(Name(), 0, 0, Store::Journal::kNone); };
    Contents expected;
    {
        const auto store = open();
        for (uint32_t key = 1; key <= 20; ++key) {
            AddLeaf(*store, key, int32_t(key) * 3);
            expected[key] = int64_t(key) * 3;
        }
    }
    const std::string closed = readWholeFile(Path());
    for (int round = 0; round < 2; ++round) {
        const auto store = open();
        EXPECT_EQ(ContentsOf(*store), expected);
        EXPECT_EQ(store->ChildCount(), 20u);
        GCountedPtr found;
        store->FindByKeyRef(found, 7);
        EXPECT_EQ(ValueOf(found.Get()), 21);
        EXPECT_FALSE(store->IsBad()) << store->Failure();
    }
    EXPECT_EQ(readWholeFile(Path()), closed) << "reading changed nothing in the file";

    // A session that changes the store leaves its new index for the next.
    {
        const auto store = open();
        GCountedPtr taken;
        store->LoadByKeyRef(taken, 5);
        AddLeaf(*store, 30, 300);
    }
    expected.erase(5);
    expected[30] = 300;
    const std::string changed = readWholeFile(Path());
    {
        const auto store = open();
        EXPECT_EQ(ContentsOf(*store), expected);
    }
    // And the file is the one a store reading its index from the file would have left.
    writeWholeFile(Path("copy.spl"), changed);
    {
        Store copy(Name("copy.spl"), 0, 0, Store::Journal::kNone);
        EXPECT_EQ(ContentsOf(copy), expected);
    }
    EXPECT_EQ(readWholeFile(Path()), readWholeFile(Path("copy.spl")));
}

TEST_F(StoreRecoveryTest, ASpoolFileChangedAfterItsStoreClosedIsReadAsItNowStands) {
    const auto spool = [&](const char* name) {
        return std::make_unique<Store>(Name(name), 0, 0, Store::Journal::kNone);
    };
    {
        const auto other = spool("other.spl");
        AddLeaf(*other, 7, 70);
        AddLeaf(*other, 8, 80);
    }
    {
        const auto store = spool("store.spl");
        AddLeaf(*store, 1, 0x11223344);
        AddLeaf(*store, 2, 0x55667788);
    }
    // Another store's file in its place: its own index, not the one left behind, names
    // what it holds.
    const std::string mine = readWholeFile(Path());
    writeWholeFile(Path(), readWholeFile(Path("other.spl")));
    {
        const auto store = spool("store.spl");
        EXPECT_EQ(ContentsOf(*store), (Contents{{7, 70}, {8, 80}}));
        EXPECT_FALSE(store->IsBad()) << store->Failure();
    }

    // Its own file back, with one object changed in place: the checksums still find it.
    {
        const auto store = spool("other.spl"); // leaves an index of its own behind
    }
    writeWholeFile(Path(), mine);
    {
        const auto store = spool("store.spl");
        EXPECT_EQ(store->ChildCount(), 2u);
    }
    std::string bytes = readWholeFile(Path());
    const size_t at = bytes.find(std::string("\x44\x33\x22\x11", 4));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = '\x45';
    writeWholeFile(Path(), bytes);
    const DefaultErrorHandler errorsEndTheProcess;
    const auto store = spool("store.spl");
    GCountedPtr found;
    store->FindByKeyRef(found, 1);
    EXPECT_TRUE(found.IsNull());
    EXPECT_TRUE(store->IsBad());
    store->FindByKeyRef(found, 2);
    EXPECT_EQ(ValueOf(found.Get()), 0x55667788);
}

// The files of the process open on paths beginning with prefix; a deleted file's path ends
// in " (deleted)".
std::vector<std::string> OpenFilesUnder(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(prefix, 0) == 0)
            found.push_back(target);
    }
    return found;
}

// A spool left behind keeps its file open for its next opening: only the few left last do,
// and a spool file that is deleted is let go of first, so that no descriptor holds its bytes.
TEST_F(StoreRecoveryTest, SpoolsLeftBehindHoldFewFilesOpenAndNoneThatIsDeleted) {
    constexpr uint32_t kSpools = 40;
    const auto name = [&](uint32_t i) { return Name(("s" + std::to_string(i) + ".spl").c_str()); };
    for (uint32_t i = 0; i < kSpools; ++i) {
        Store store(name(i), 0, 0, Store::Journal::kNone);
        AddLeaf(store, 1, int32_t(i));
    }
    EXPECT_LT(OpenFilesUnder(dir.path()).size(), size_t{kSpools});
    for (uint32_t i : {kSpools - 1, 0u}) {
        Store store(name(i), 0, 0, Store::Journal::kNone);
        EXPECT_EQ(ContentsOf(store), (Contents{{1, int64_t(i)}}));
        EXPECT_FALSE(store.IsBad()) << store.Failure();
    }
    {
        Store spool(Name("page.spl"), Store::kDeleteFile, 0, Store::Journal::kNone);
        AddLeaf(spool, 2, 20);
        spool.Close();
        EXPECT_EQ(ContentsOf(spool), (Contents{{2, 20}})); // reopened, then left again
        spool.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(Path("page.spl")));
    for (const std::string& open : OpenFilesUnder(dir.path()))
        EXPECT_EQ(open.find("page.spl"), std::string::npos) << open;
    // A store that journals opens a file left behind as it stands, and the next spool reads
    // what it wrote.
    {
        Store journaled(name(kSpools - 2), 0, 0);
        AddLeaf(journaled, 3, 30);
    }
    Store spool(name(kSpools - 2), 0, 0, Store::Journal::kNone);
    EXPECT_EQ(ContentsOf(spool), (Contents{{1, int64_t(kSpools - 2)}, {3, 30}}));
}

// A spool that carries another store closes that store when it closes, whatever it leaves
// behind for its next opening: the carried store, made to delete its file, deletes it then.
TEST_F(StoreRecoveryTest, AStoreCarriedInASpoolClosesWithIt) {
    {
        Store outer(Name("outer.spl"), 0, 0, Store::Journal::kNone);
        {
            Store inner(Name("inner.spl"), Store::kDeleteFile, 5, Store::Journal::kNone);
            AddLeaf(inner, 1, 10);
            outer.AddChildRef(GCountedPtr(new Store(inner)));
        }
        AddLeaf(outer, 2, 20);
        EXPECT_TRUE(std::filesystem::exists(Path("inner.spl"))) << "the carried copy has it open";
    }
    EXPECT_FALSE(std::filesystem::exists(Path("inner.spl")));
}

// The checksums saved with the index list every stored object's region once, by ascending
// offset, also when taking and adding again has left the regions out of the order they were
// made in; a store of thousands puts offsets in every place of a sort's digits.
TEST_F(StoreRecoveryTest, TheSavedChecksumsListEveryObjectByOffset) {
    constexpr uint32_t kObjects = 5000;
    {
        Store store(Name(), 0, 0);
        for (uint32_t i = 0; i < kObjects; ++i)
            AddLeaf(store, i, int32_t(i));
        GCountedPtr taken;
        for (uint32_t i = 0; i < kObjects; i += 3)
            store.LoadByKeyRef(taken, i);
        for (uint32_t i = 0; i < kObjects; i += 3)
            AddLeaf(store, kObjects + i, int32_t(i)); // into the regions given back
        ASSERT_EQ(store.ChildCount(), kObjects);
    }
    const std::string bytes = readWholeFile(Path());
    const size_t magic = bytes.rfind("TIdx");
    ASSERT_NE(magic, std::string::npos);
    ASSERT_GE(magic, 20u);
    uint32_t footer[6];
    std::memcpy(footer, bytes.data() + magic - 20, sizeof footer);
    const uint32_t count = footer[2];
    EXPECT_EQ(count, kObjects);
    ASSERT_GE(magic - 20, size_t{count} * 12);
    const char* table = bytes.data() + magic - 20 - size_t{count} * 12;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        std::memcpy(&at, table + size_t{i} * 12, 4);
        ASSERT_GT(at, previous) << "entry " << i;
        previous = at;
    }
    Store store(Name(), 0, 0);
    EXPECT_FALSE(store.IsBad()) << store.Failure();
    GCountedPtr found;
    store.FindByKeyRef(found, kObjects + 3);
    EXPECT_EQ(ValueOf(found.Get()), 3);
}

// Objects of a page's bitmap's size are checksummed as their bytes are made and checked as
// they are read, in pieces: the checksums saved are those of the bytes in the file, every
// object comes back byte for byte, and a byte changed deep in the largest is found.
TEST_F(StoreRecoveryTest, LargeObjectsAreSummedAsTheirBytesAndCheckedWhole) {
    const std::vector<size_t> sizes = {
        0, 1, 16 * 1024 - 1, 16 * 1024 + 1, 256 * 1024, 256 * 1024 + 4093, (3u << 20) + 37};
    std::mt19937 random(7);
    std::vector<std::string> blobs;
    for (const size_t size : sizes) {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = char(random());
        blobs.push_back(bytes);
    }
    {
        Store store(Name(), 0, 0);
        for (uint32_t i = 0; i < blobs.size(); ++i)
            store.AddChildRef(GCountedPtr(new StoreBlob(i + 1, blobs[i])));
    }
    std::string file = readWholeFile(Path());
    const size_t magic = file.rfind("TIdx");
    ASSERT_NE(magic, std::string::npos);
    uint32_t footer[6];
    std::memcpy(footer, file.data() + magic - 20, sizeof footer);
    ASSERT_EQ(footer[2], blobs.size());
    const char* table = file.data() + magic - 20 - size_t{footer[2]} * 12;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < footer[2]; ++i) {
        uint32_t entry[3]; // offset, length, CRC-32
        std::memcpy(entry, table + size_t{i} * 12, sizeof entry);
        ASSERT_LE(size_t{entry[0]} + entry[1], file.size());
        EXPECT_EQ(KvCrc32(file.data() + entry[0], entry[1]), entry[2]) << "entry " << i;
        if (entry[1] > 3u << 20)
            largest = entry[0] + entry[1] - 100;
    }
    {
        Store store(Name(), 0, 0);
        for (uint32_t i = 0; i < blobs.size(); ++i) {
            GCountedPtr found;
            store.FindByKeyRef(found, i + 1);
            const auto* blob = dynamic_cast<const StoreBlob*>(found.Get());
            ASSERT_NE(blob, nullptr) << "blob " << i << ": " << store.Failure();
            EXPECT_TRUE(blob->bytes == blobs[i]) << "blob " << i;
        }
    }

    ASSERT_NE(largest, 0u);
    file[largest] = char(~file[largest]);
    writeWholeFile(Path(), file);
    const DefaultErrorHandler errorsEndTheProcess;
    Store store(Name(), 0, 0);
    GCountedPtr found;
    store.FindByKeyRef(found, uint32_t(blobs.size()));
    EXPECT_TRUE(found.IsNull());
    EXPECT_NE(store.Failure().find("does not match its checksum"), std::string::npos)
        << store.Failure();
    store.FindByKeyRef(found, uint32_t(blobs.size() - 1));
    const auto* other = dynamic_cast<const StoreBlob*>(found.Get());
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->bytes == blobs[blobs.size() - 2]) << "the other objects are whole";
}

} // namespace
