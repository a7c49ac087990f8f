#include "persist/model/MStoreFolder.h"

#include "kv/KvUndoJournal.h"
#include "kv/KvWString.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "persist/model/MSpoolFolder.h"
#include "platform/kernel/WinPath.h"
#include "tests/persist/model/StoreTestObjects.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MStoreFolder, FilesInOneFolder) {
    struct Case {
        const char* file;
        const char* other;
        bool same;
    };
    const Case cases[] = {
        {"/a/b/x.cpg", "/a/b/y.spl", true},
        {"/a/b/../b/x.cpg", "/a/b/y.spl", true},
        {"/a/b/./x.cpg", "/a/b//y.spl", true},
        {"/a/c/x.cpg", "/a/b/y.spl", false},
        {"/a/b/c/x.cpg", "/a/b/y.spl", false},
        {"/a/b/../../x.cpg", "/a/b/y.spl", false},
        {"/a/b/", "/a/b/y.spl", false},
        {"/a/b/c/..", "/a/b/y.spl", false},
        {"", "/a/b/y.spl", false},
        {"/a/b/x.cpg", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MStoreFolder::SameFolder(c.file, c.other), c.same) << c.file;
}

TEST(MStoreFolder, WindowsNamesAreTheFilesThePlatformGivesThemTo) {
    TempDir dir;
    const std::u16string windows = platform::WinPath::fromPosix(dir.file("spool.cpg"));
    std::string bytes;
    for (char16_t c : windows)
        bytes += char(c);
    const KvCString narrow(bytes.c_str());
    EXPECT_EQ(MStoreFolder::FileName(narrow), dir.file("spool.cpg"));
    EXPECT_EQ(MStoreFolder::FileName(KvCString(dir.file("spool.cpg").c_str())),
              dir.file("spool.cpg"));

    // A store on the Windows name makes its file there.
    { MPersistentCompositeOnDisk store(KvWString(windows.data(), uint32_t(windows.size())), 0, 0); }
    EXPECT_TRUE(std::filesystem::exists(dir.file("spool.cpg")));
}

// A name in a spool folder of this process is its maker's and is taken as written; any
// other name is still matched without regard to case.
TEST(MStoreFolder, OnlyASpoolFoldersNamesAreTakenAsWritten) {
    TempDir dir;
    const std::string folder = MSpoolFolder::Make(dir.path());
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/1.CPG") << "x";
    std::ofstream(dir.file("Page.CPG")) << "x";
    const auto fileName = [](const std::string& posix) {
        const std::u16string windows = platform::WinPath::fromPosix(posix);
        return MStoreFolder::FileName(KvWString(windows.data(), uint32_t(windows.size())));
    };
    EXPECT_EQ(fileName(folder + "/1.cpg"), folder + "/1.cpg");
    EXPECT_EQ(fileName(dir.file("page.cpg")), dir.file("Page.CPG"));
    // Only a plain name directly in the folder.
    EXPECT_EQ(fileName(folder + "/../page.cpg"), folder + "/../Page.CPG");
    EXPECT_EQ(fileName(folder + "/sub/1.cpg"), folder + "/sub/1.cpg");

    // Once the folder is given up and gone, its names are looked for again.
    std::filesystem::remove(folder + "/1.CPG");
    MSpoolFolder::Retire(folder);
    ASSERT_FALSE(MSpoolFolder::IsKept(folder));
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/1.CPG") << "x";
    EXPECT_EQ(fileName(folder + "/1.cpg"), folder + "/1.CPG");
}

// A retired spool folder goes with the last of its files, whether the files were told made
// or not, and whatever way a removed file's name is written; a folder never goes before.
TEST(MStoreFolder, ARetiredSpoolFolderGoesWithItsLastFile) {
    struct Case {
        const char* name;
        bool toldMade;
        const char* removedAs; // the name FileRemoved hears, relative to the folder
    };
    const std::vector<std::vector<Case>> cases = {
        {{"1.cpg", true, "1.cpg"}, {"1.cft", true, "1.cft"}},
        {{"1.cpg", true, "1.cpg"}, {"other", false, "other"}},
        {{"other", false, "other"}, {"1.cpg", true, "1.cpg"}},
        {{"2.rpg", true, "./2.rpg"}, {"2.rft", true, "../" /* folder */ "2.rft"}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        TempDir dir;
        const std::string folder = MSpoolFolder::Make(dir.path());
        ASSERT_FALSE(folder.empty());
        const std::string leafOfFolder = std::filesystem::path(folder).filename().string();
        for (const Case& file : cases[c]) {
            std::ofstream(folder + "/" + file.name) << "x";
            if (file.toldMade)
                MSpoolFolder::FileMade(folder + "/" + file.name);
        }
        MSpoolFolder::Retire(folder);
        for (size_t i = 0; i < cases[c].size(); ++i) {
            ASSERT_TRUE(MSpoolFolder::IsKept(folder)) << "a file is left: " << cases[c][i].name;
            ASSERT_TRUE(std::filesystem::exists(folder));
            std::filesystem::remove(folder + "/" + cases[c][i].name);
            std::string removed = folder + "/" + cases[c][i].removedAs;
            if (std::string(cases[c][i].removedAs).starts_with("../"))
                removed = folder + "/../" + leafOfFolder + "/" + cases[c][i].name;
            MSpoolFolder::FileRemoved(removed);
        }
        EXPECT_FALSE(MSpoolFolder::IsKept(folder));
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}

// A file told made that goes without the folder hearing of it keeps no empty folder once
// the folder is retired.
TEST(MStoreFolder, ARetiredSpoolFolderGoesWhenItsToldFilesWentUnheard) {
    TempDir dir;
    const std::string folder = MSpoolFolder::Make(dir.path());
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/1.cpg") << "x";
    MSpoolFolder::FileMade(folder + "/1.cpg");
    std::filesystem::remove(folder + "/1.cpg");
    MSpoolFolder::Retire(folder);
    EXPECT_FALSE(MSpoolFolder::IsKept(folder));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A page file deleted from a spool folder where no store kept a journal is not followed by a
// search for one; once a journaled store worked in the folder, a journal left beside a file
// still goes with it, and so does one beside a file outside any spool folder.
TEST(MStoreFolder, AJournalIsLookedForWhereOneMayLie) {
    TempDir dir;
    const std::string folder = MSpoolFolder::Make(dir.path());
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(MSpoolFolder::MayHoldJournal(folder + "/1.cpg"));
    EXPECT_TRUE(MSpoolFolder::MayHoldJournal(folder + "/sub/1.cpg"));
    EXPECT_TRUE(MSpoolFolder::MayHoldJournal(dir.file("1.cpg")));

    const std::string page = folder + "/2.cpg";
    const auto wide = [](const std::string& posix) {
        const std::u16string windows = platform::WinPath::fromPosix(posix);
        return KvWString(windows.data(), uint32_t(windows.size()));
    };
    {
        MPersistentCompositeOnDisk store(wide(page), 0, 0);
        store.AddChildRef(GCountedPtr(new StoreLeaf(1, 5)));
    }
    EXPECT_TRUE(MSpoolFolder::MayHoldJournal(folder + "/1.cpg"));
    // What a session cut short would have left.
    std::ofstream(page + KvUndoJournal::kSuffix) << "x";
    {
        MPersistentCompositeOnDisk spool(wide(page), MPersistentCompositeOnDisk::kDeleteFile, 0,
                                         MPersistentCompositeOnDisk::Journal::kNone);
    }
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(page + KvUndoJournal::kSuffix));
    MSpoolFolder::Retire(folder);
}

// A store holds handles on two further stores: one beside it, one elsewhere. Read back from
// the store's file, the one beside it opens; the one elsewhere stays closed and bad, and
// neither opens nor deletes the file it names.
TEST(MStoreFolder, AStoreOpensOnlyTheStoresBesideIt) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outer = dir.file("job.spl");
    const std::string inner = dir.file("page.spl");
    const std::string victim = elsewhere.file("victim.spl");
    {
        MPersistentCompositeOnDisk store(KvWString(outer.c_str()), 0, 0);
        MPersistentCompositeOnDisk beside(KvWString(inner.c_str()), 0, 11);
        beside.AddChildRef(GCountedPtr(new StoreLeaf(1, 5)));
        MPersistentCompositeOnDisk away(KvWString(victim.c_str()),
                                        MPersistentCompositeOnDisk::kDeleteFile, 22);
        store.AddChildRef(GCountedPtr(new MPersistentCompositeOnDisk(beside)));
        store.AddChildRef(GCountedPtr(new MPersistentCompositeOnDisk(away)));
    }
    std::filesystem::remove(victim);
    std::ofstream(victim, std::ios::binary) << "not a store";

    {
        MPersistentCompositeOnDisk store(KvWString(outer.c_str()), 0, 0);
        GCountedPtr found;
        store.FindByKeyRef(found, 11);
        auto* besideRead = dynamic_cast<MPersistentCompositeOnDisk*>(found.Get());
        ASSERT_NE(besideRead, nullptr);
        EXPECT_EQ(besideRead->State(), MPersistentCompositeOnDisk::kOpen);
        EXPECT_EQ(besideRead->ChildCount(), 1u);

        store.FindByKeyRef(found, 22);
        auto* awayRead = dynamic_cast<MPersistentCompositeOnDisk*>(found.Get());
        ASSERT_NE(awayRead, nullptr);
        EXPECT_EQ(awayRead->State(), MPersistentCompositeOnDisk::kClosed);
        EXPECT_TRUE(awayRead->IsBad());
        EXPECT_TRUE(awayRead->Name().isNull());
        EXPECT_EQ(awayRead->Option(), 0u);
    }
    EXPECT_EQ(Contents(victim), "not a store");
}

} // namespace
