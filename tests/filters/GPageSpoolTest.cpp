// The spool's folders: private to one document, never shared between jobs that number their
// pages alike, and gone with their last file.
#include "filters/GBookletFilter.h"
#include "filters/GCopyPageFilter.h"
#include "filters/GManualDuplexFilter.h"
#include "filters/GReverseFilter.h"

#include "fonts/GCommandCompositeOnDisk.h"
#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/model/MSpoolFolder.h"
#include "tests/filters/SpoolTestSupport.h"
#include "tests/support/FileMarks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace spooltest;
using Words = std::vector<std::string>;

TEST(MSpoolFolder, AFolderGoesWithItsLastFileOnceItsMakerGaveItUp) {
    TempDir temp;
    const std::string folder = MSpoolFolder::Make(temp.path());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(MSpoolFolder::IsKept(folder));
    EXPECT_NE(MSpoolFolder::Make(temp.path()), folder) << "never made twice";
    const std::string a = folder + "/1.cpg", b = folder + "/2.cpg";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    // In use: an empty folder stays.
    std::remove(a.c_str());
    MSpoolFolder::FileRemoved(a);
    std::remove(b.c_str());
    MSpoolFolder::FileRemoved(b);
    EXPECT_TRUE(std::filesystem::exists(folder));
    std::ofstream(a) << "a";
    MSpoolFolder::Retire(folder);
    EXPECT_TRUE(std::filesystem::exists(folder)) << "a file is still in it";
    std::remove(a.c_str());
    MSpoolFolder::FileRemoved(a);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(MSpoolFolder::IsKept(folder));

    // A folder it did not make is never removed.
    std::filesystem::create_directory(temp.file("other"));
    MSpoolFolder::Retire(temp.file("other"));
    MSpoolFolder::FileRemoved(temp.file("other") + "/x");
    EXPECT_TRUE(std::filesystem::exists(temp.file("other")));
    EXPECT_EQ(MSpoolFolder::Make(temp.file("missing")), "");
    EXPECT_EQ(MSpoolFolder::Make(""), "");
}

TEST(GPageSpool, NamesPagesInLowerCaseRadix16) {
    EXPECT_EQ(GPageSpool::Radix16(0), KvWString(u"0"));
    EXPECT_EQ(GPageSpool::Radix16(10), KvWString(u"a"));
    EXPECT_EQ(GPageSpool::Radix16(0x10), KvWString(u"10"));
    EXPECT_EQ(GPageSpool::Radix16(0xFFFFFFFFu), KvWString(u"ffffffff"));
}

class PageFileTest : public SpoolTest {};

// A page file is given up with its job after a crash, so it is written without the undo
// journal (and its syncs) that every other store keeps.
TEST_F(PageFileTest, PageFilesKeepNoUndoJournal) {
    GPageSpool spool(u".cpg", u".cft");
    const GCountedPtr start(DocumentStart({}));
    ASSERT_TRUE(spool.Begin(builder_.get(), static_cast<GCommand*>(start.Get())));
    const GCountedPtr page(PageStart(1));
    ASSERT_TRUE(spool.OpenPage(1, static_cast<GCommand*>(page.Get())));
    EXPECT_EQ(spool.Store()->Store().JournalKind(), GCommandCompositeOnDisk::Journal::kNone);
    const GCountedPtr graphic(Graphic());
    ASSERT_TRUE(spool.Append(static_cast<GCommand*>(graphic.Get())));
    const auto folders = SpoolFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The session of the open page is running: a journal would lie beside the page file.
    EXPECT_EQ(FilesIn(temp_.file(folders[0])), Words{"1.cpg"});
    const GCountedPtr end(new GPageEnd(0));
    ASSERT_TRUE(spool.ClosePage(static_cast<GCommand*>(end.Get())));
    spool.Reset();
    EXPECT_EQ(SpoolFolders(), Words{});
}

class TwoJobsTest : public SpoolTest {};

TEST_F(TwoJobsTest, TwoJobsOfOneJobNumberSpoolBesideEachOther) {
    auto* list = new MAssociationList;
    list->SetKey(keys::kMediaTypeNames);
    list->PutAssociation(new MPersistentAssociation(new GValueAttribute(1, 0),
                                                    new GSelectionString(KvCString("LOW"), 1), 0));
    builder_->Configuration()->AddChild(list);
    SpoolBuilder other(0, printer_.get());
    other.Configuration()->AddChild(list->CloneTree());

    constexpr int kPages = 12;
    const auto job = [&](SpoolBuilder* builder, int first, Words* out) {
        GCopyPageFilter filter;
        Send(filter, new GDocumentStart(KvWString(u"Job"), KvWString(u"Office"), builder,
                                        Settings({{keys::kMediaTypeValue, 1},
                                                  {keys::kCopies, 2},
                                                  {keys::kDocumentCopies, 1}}),
                                        0));
        for (int page = first; page < first + kPages; ++page)
            SendPage(filter, page);
        const GCountedPtr replay = Send(filter, new GDocumentEnd);
        *out = Spelt(replay);
    };
    Words a, b;
    std::thread one(job, builder_.get(), 100, &a);
    std::thread two(job, &other, 200, &b);
    one.join();
    two.join();
    Words expectA{"DS"}, expectB{"DS"};
    for (int page = 0; page < kPages; ++page)
        for (int copy = 0; copy < 2; ++copy) {
            expectA.push_back("P" + std::to_string(100 + page));
            expectB.push_back("P" + std::to_string(200 + page));
        }
    expectA.push_back("DE");
    expectB.push_back("DE");
    EXPECT_EQ(a, expectA);
    EXPECT_EQ(b, expectB);
    builder_->Database().ReleaseAll();
    other.Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

class LeftoverTest : public SpoolTest {};

// What a spool whose process was killed left goes with the next sweep of its parent, whichever
// spooling filter made it: each one's page files and the job's font files are files the sweep
// knows a spool makes. (Here a live spool's files, copied with its marks to a folder of a
// process that is gone.) Its own live folder stays.
TEST_F(LeftoverTest, WhatEachSpoolingFilterMakesGoesWithTheNextSweep) {
    if (!KeepsMarks(temp_.path()))
        GTEST_SKIP() << "the file system here keeps no marks of a folder's own";
    auto* list = new MAssociationList;
    list->SetKey(keys::kMediaTypeNames);
    list->PutAssociation(new MPersistentAssociation(new GValueAttribute(1, 0),
                                                    new GSelectionString(KvCString("LOW"), 1), 0));
    builder_->Configuration()->AddChild(list);
    // Manual duplex printing, without a duplex unit.
    builder_->Configuration()->AddChild(new GValueAttribute(1, keys::kBackSide));
    builder_->Configuration()->AddChild(new GValueAttribute(0, keys::kDuplexUnit));
    const pid_t exited = ::fork();
    if (exited == 0)
        ::_exit(0);
    ::waitpid(exited, nullptr, 0);
    const std::string leftover = temp_.file("tarnspool-" + std::to_string(exited) + "-0-AbCd12");

    const struct {
        const char* name;
        std::unique_ptr<GFilter> filter;
        std::function<GCommand*()> start;
    } rows[] = {
        {"copy page", std::make_unique<GCopyPageFilter>(),
         [this] {
             return DocumentStart(
                 {{keys::kMediaTypeValue, 1}, {keys::kCopies, 2}, {keys::kDocumentCopies, 1}});
         }},
        {"manual duplex", std::make_unique<GManualDuplexFilter>(),
         [this] {
             return DocumentStart({{keys::kDuplex, 1}, {keys::kOutputBin, 1}});
         }},
        {"reverse order", std::make_unique<GReverseFilter>(),
         [this] {
             return DocumentStart({{keys::kReversePageOrder, 1}});
         }},
        {"booklet", std::make_unique<GBookletFilter>(),
         [this] {
             return DocumentStart({{keys::kBooklet, 1}});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GCommand* start = row.start();
        auto* media = new GMedia;
        media->SetKey(keys::kMedia);
        media->SetMediaTypeName(KvCString("Plain"));
        media->SetMediaId(1);
        start->GetBody()->AddChild(media);
        Send(*row.filter, start);
        for (int page = 1; page <= 2; ++page)
            EXPECT_TRUE(SendPage(*row.filter, page));
        const Words folders = SpoolFolders();
        ASSERT_EQ(folders.size(), 1u) << "the filter spools";
        const std::string live = temp_.file(folders[0]);
        const Words files = FilesIn(live);
        EXPECT_EQ(files.size(), 4u) << "two pages and their fonts";
        std::filesystem::create_directory(leftover);
        for (const std::string& file : files)
            std::filesystem::copy_file(live + "/" + file, leftover + "/" + file);
        // What a killed job left carries the mark of the program's, as the live spool does.
        ASSERT_TRUE(CopyMarks(live, leftover));

        MSpoolFolder::RemoveLeftovers(temp_.path());
        EXPECT_FALSE(std::filesystem::exists(leftover))
            << "left: " << testing::PrintToString(FilesIn(leftover));
        EXPECT_EQ(FilesIn(live), files) << "the live spool stays";
        std::filesystem::remove_all(leftover);
        Send(*row.filter, new GJobAbort);
        builder_->Database().ReleaseAll();
    }
}

} // namespace
