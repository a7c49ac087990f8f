#include "kv/KvUndoJournal.h"

#include "kv/KvBinaryFile.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class KvUndoJournalTest : public testing::Test {
protected:
    KvUndoJournalTest() : path(dir.file("data.bin")), journal(path + KvUndoJournal::kSuffix) {
        // Three pages less a little: the last page lies partly in the file.
        writeWholeFile(path, original);
    }

    // A session that changes a byte run in each of the three pages, and one past the end,
    // through a file guarded by the journal, which ends without commit: what a process
    // killed there leaves.
    void CutShortSession() {
        KvUndoJournal session(path);
        ASSERT_EQ(session.acquire(), KvUndoJournal::Recovery::kClean);
        KvBinaryFile file(path.c_str());
        file.setWriteGuard(&session);
        for (int64_t at : {10, 5000, 9000, 12000}) {
            ASSERT_TRUE(file.moveTo(at));
            ASSERT_TRUE(file.writeChars(std::string(200, 'N').data(), 200));
        }
        ASSERT_TRUE(file.flush());
        file.setWriteGuard(nullptr);
        ASSERT_TRUE(std::filesystem::exists(journal)) << "the journal tells of the session";
        ASSERT_NE(readWholeFile(path), original);
    }

    TempDir dir;
    const std::string original =
        std::string(4096, 'a') + std::string(4096, 'b') + std::string(1800, 'c');
    std::string path;
    std::string journal;
};

TEST_F(KvUndoJournalTest, ASessionCutShortIsUndoneWholeOnce) {
    CutShortSession();
    {
        KvUndoJournal next(path);
        EXPECT_EQ(next.acquire(), KvUndoJournal::Recovery::kUndone);
        EXPECT_EQ(readWholeFile(path), original) << "every page back, and the old length";
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
    KvUndoJournal after(path);
    EXPECT_EQ(after.acquire(), KvUndoJournal::Recovery::kClean);
    EXPECT_EQ(readWholeFile(path), original);
}

TEST_F(KvUndoJournalTest, ACommittedSessionKeepsItsChanges) {
    {
        KvUndoJournal session(path);
        ASSERT_EQ(session.acquire(), KvUndoJournal::Recovery::kClean);
        {
            KvBinaryFile file(path.c_str());
            file.setWriteGuard(&session);
            ASSERT_TRUE(file.moveTo(100));
            ASSERT_TRUE(file.writeChars("changed", 7));
        } // written and closed
        EXPECT_TRUE(session.commit());
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
    KvUndoJournal next(path);
    EXPECT_EQ(next.acquire(), KvUndoJournal::Recovery::kClean);
    EXPECT_EQ(readWholeFile(path).substr(100, 7), "changed");
}

TEST_F(KvUndoJournalTest, OnlyWhatTheJournalHoldsWholeIsWrittenBack) {
    CutShortSession();
    const std::string changed = readWholeFile(path);
    const std::string saved = readWholeFile(journal);
    // Entries: the header, then one per page of the old file: 16 bytes and the page.
    const size_t firstEntryEnd = KvUndoJournal::kHeaderSize + 16 + 4096;
    ASSERT_EQ(saved.size(), firstEntryEnd + 16 + 4096 + 16 + 1800);

    struct Case {
        const char* what;
        std::string journalBytes;
        KvUndoJournal::Recovery recovery;
        std::string file; // what the file holds after
    };
    std::string flipped = saved;
    flipped[firstEntryEnd + 16 + 5] ^= 1; // in the second page's bytes
    const std::string firstPageBack = original.substr(0, 4096) + changed.substr(4096);
    const Case cases[] = {
        {"a header cut short: the file had not changed", saved.substr(0, 20),
         KvUndoJournal::Recovery::kClean, changed},
        {"the last entry cut short", saved.substr(0, saved.size() - 1),
         KvUndoJournal::Recovery::kUndone,
         (original.substr(0, 8192) + changed.substr(8192)).substr(0, original.size())},
        {"an entry that does not match its checksum ends the journal", flipped,
         KvUndoJournal::Recovery::kUndone, firstPageBack.substr(0, original.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile(path, changed);
        writeWholeFile(journal, c.journalBytes);
        KvUndoJournal next(path);
        EXPECT_EQ(next.acquire(), c.recovery);
        EXPECT_EQ(readWholeFile(path), c.file);
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
}

TEST_F(KvUndoJournalTest, AFileEmptiedInTheSessionIsUndoneToEmpty) {
    {
        KvUndoJournal session(path);
        ASSERT_EQ(session.acquire(), KvUndoJournal::Recovery::kClean);
        auto file = std::make_unique<KvBinaryFile>(path.c_str());
        file->setWriteGuard(&session);
        ASSERT_TRUE(file->moveTo(0));
        ASSERT_TRUE(file->writeChars("first", 5));
        ASSERT_TRUE(file->flush());
        ASSERT_TRUE(session.restartEmpty());
        ASSERT_TRUE(file->erase());
        ASSERT_TRUE(session.reacquire());
        ASSERT_TRUE(file->writeChars("new contents", 12));
        ASSERT_TRUE(file->flush());
        file->setWriteGuard(nullptr);
    } // cut short
    EXPECT_FALSE(std::filesystem::exists(journal + ".new"));
    KvUndoJournal next(path);
    EXPECT_EQ(next.acquire(), KvUndoJournal::Recovery::kUndone);
    EXPECT_EQ(readWholeFile(path), "") << "not the old contents over the emptied file";
}

TEST_F(KvUndoJournalTest, AFileTakenElsewhereIsInUseAndLeftAlone) {
    CutShortSession();
    const std::string changed = readWholeFile(path);
    KvUndoJournal first(path);
    ASSERT_EQ(first.acquire(), KvUndoJournal::Recovery::kUndone);
    writeWholeFile(journal, "whatever it holds");
    KvUndoJournal second(path);
    EXPECT_EQ(second.acquire(), KvUndoJournal::Recovery::kInUse);
    EXPECT_NE(second.error().find("in use by another process"), std::string::npos);
    EXPECT_EQ(readWholeFile(journal), "whatever it holds") << "nothing undone by the second";
}

// A journal that cannot take a page whole (its disk full part way through the entry) refuses
// the write it guards. What it holds then ends in an entry cut short, past which an undo
// reads nothing: a later write that went on regardless, once there was room again, would
// change the file with its page saved where no undo finds it. So nothing more is written in
// the session, and an undo brings back every page.
TEST_F(KvUndoJournalTest, AJournalThatFailedPartWayRefusesTheWritesAfter) {
    {
        KvUndoJournal session(path);
        ASSERT_EQ(session.acquire(), KvUndoJournal::Recovery::kClean);
        KvBinaryFile file(path.c_str());
        file.setWriteGuard(&session);
        const auto write = [&](int64_t at) {
            file.clearError();
            return file.moveTo(at) && file.writeChars(std::string(200, 'N').data(), 200) &&
                   file.flush();
        };
        ASSERT_TRUE(write(10)); // the header and the first page: 4,136 bytes of journal
        {
            // Room for part of the second page's entry only.
            const auto signal = std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limit = saved;
            limit.rlim_cur = 6000;
            setrlimit(RLIMIT_FSIZE, &limit);
            EXPECT_FALSE(write(5000));
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, signal);
        }
        EXPECT_FALSE(write(5000)) << "the room came back, the journal's entry did not";
        EXPECT_FALSE(write(9000));
        file.setWriteGuard(nullptr);
    } // cut short
    KvUndoJournal next(path);
    EXPECT_EQ(next.acquire(), KvUndoJournal::Recovery::kUndone);
    EXPECT_TRUE(readWholeFile(path) == original) << "every page back, and only once";
}

} // namespace
