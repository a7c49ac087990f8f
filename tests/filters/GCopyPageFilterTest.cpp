/*
 * Checks the page-copy filter against a spool built by SpoolTest. When a document start asks for
 * page copies and its selection value maps to the text "LOW" in the printer's configuration, the
 * filter holds the start back. It stores each page in a spool folder as a .cpg file and a .cft
 * file, named from the job and page numbers. At the document end or a pass break it answers a
 * composite that replays each stored page once per copy, with the copy settings set to 1. Any
 * other start leaves the filter disabled, and every command passes as itself.
 */
#include "filters/GCopyPageFilter.h"

#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/model/MSpoolFolder.h"
#include "tests/filters/SpoolTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace spooltest;
using Words = std::vector<std::string>;

class CopyPageTest : public SpoolTest {
protected:
    void SetUp() override {
        SpoolTest::SetUp();
        // Value 1 maps to "LOW", the text that engages the filter; CopiesStart asks for selection
        // 1 by default, so most tests engage it without further set-up.
        SelectionText(1, "LOW");
    }
    // The printer's configuration maps the key-907 value to the text.
    void SelectionText(SHORT value, const char* text) {
        // The list reaches the configuration through AddChild; the selection string's word repeats
        // the value, so each value here maps to one text.
        auto* list = new MAssociationList;
        list->SetKey(keys::kMediaTypeNames);
        list->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(value, 0), new GSelectionString(KvCString(text), WORD(value)), 0));
        builder_->Configuration()->AddChild(list);
    }
    // A document start asking for copies page by page.
    GCommand* CopiesStart(SHORT copies, SHORT documentRepeats = 1, SHORT selection = 1) {
        // The copy count goes under both the copies key and the page-copies key; a documentRepeats
        // above 1 asks for whole-document repeats, which the pass-through test shows keeps the
        // filter out.
        return DocumentStart({{keys::kMediaTypeValue, selection},
                              {keys::kCopies, copies},
                              {keys::kDocumentCopies, documentRepeats},
                              {keys::kPageCopies, copies}});
    }
    // Sends pages 1..n and the document end: the document end's answer.
    GCountedPtr Pages(GCopyPageFilter& filter, int n) {
        for (int page = 1; page <= n; ++page)
            EXPECT_TRUE(SendPage(filter, page)) << "page " << page;
        return Send(filter, new GDocumentEnd);
    }
};

TEST_F(CopyPageTest, EveryPageStandsOncePerCopyAndTheCopySettingsLeaveAtOne) {
    GCopyPageFilter filter;
    GCommand* start = CopiesStart(2);
    // An extra reference keeps the start alive after the replay is let go, so its body can still
    // be read; it is deleted by hand at the end.
    start->AddReference();
    // The start is held back: its answer spells "none", and nothing reaches the output until the
    // document end.
    EXPECT_EQ(Spelt(Send(filter, start)), (Words{"none"}));
    // Weight 4 while engaged; it stays 4 after the replay and drops to 0 only on a job abort.
    EXPECT_EQ(filter.GetWeight(), 4u);
    EXPECT_EQ(filter.GetCopyCount(), 2u);
    for (int page = 1; page <= 3; ++page)
        ASSERT_TRUE(SendPage(filter, page));
    // Each page leaves two files named after its page number in hex; job 0 adds nothing to the
    // number.
    EXPECT_EQ(FilesIn(Folder(filter)),
              (Words{"1.cft", "1.cpg", "2.cft", "2.cpg", "3.cft", "3.cpg"}));

    GCountedPtr replay = Send(filter, new GDocumentEnd);
    ASSERT_EQ(replay->classId(), GCommandComposite::kClassId);
    // Two copies of three pages give DS, each page twice, then DE: eight members.
    EXPECT_EQ(Spelt(replay), (Words{"DS", "P1", "P1", "P2", "P2", "P3", "P3", "DE"}));
    auto* composite = static_cast<GCommandComposite*>(replay.Get());
    EXPECT_EQ(composite->MemberAt(0), start);
    // The held-back start now asks for one copy of everything, so the pages are not multiplied
    // again further on.
    EXPECT_EQ(ValueOf(start->GetBody(), keys::kCopies), 1);
    EXPECT_EQ(ValueOf(start->GetBody(), keys::kPageCopies), 1);
    // A copy is the same stored page again, not a second file.
    EXPECT_EQ(composite->MemberAt(1), composite->MemberAt(2));
    // The stored page holds its start, the placeholder, the graphic and its end.
    auto* stored = static_cast<GCommandCompositeOnDisk*>(composite->MemberAt(1));
    EXPECT_EQ(stored->ChildCount(), 4u);
    EXPECT_EQ(filter.GetWeight(), 4u) << "engaged until a job abort";

    // The files go with the replay, and the spool's folder with them.
    replay.Release();
    // After the replay goes, the test's reference is the last one, so a count of 0 means the start
    // is deleted here.
    if (start->DropReference() == 0)
        delete start;
    // The page files and the spool folder go only once ReleaseAll runs after the replay is
    // released.
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

TEST_F(CopyPageTest, APagesOwnCountHoldsFromThatPageOn) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(2));
    ASSERT_TRUE(SendPage(filter, 1));
    // Page 2's start carries its own count of 3, which replaces the document's 2 for page 2 and
    // every later page: P2 and P3 each appear three times.
    ASSERT_TRUE(SendPage(filter, 2, {{keys::kPageCopies, 3}}));
    ASSERT_TRUE(SendPage(filter, 3));
    const GCountedPtr replay = Send(filter, new GDocumentEnd);
    EXPECT_EQ(Spelt(replay), (Words{"DS", "P1", "P1", "P2", "P2", "P2", "P3", "P3", "P3", "DE"}));
    // Every page start that reaches the output asks for one copy.
    const GCountedPtr second =
        FindIn(AsCommand(static_cast<GCommandComposite*>(replay.Get())->MemberAt(3)),
               GPageStart::kClassId);
    EXPECT_EQ(ValueOf(AsCommand(second.Get())->GetBody(), keys::kPageCopies), 1);
}

TEST_F(CopyPageTest, APageEndsOwnCountRepeatsThatPageOnly) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(2));
    // The 3 sits on page 1's end, so only page 1 is tripled; page 2 falls back to the document's
    // 2.
    ASSERT_TRUE(SendPage(filter, 1, {}, {{keys::kPageCopies, 3}}));
    ASSERT_TRUE(SendPage(filter, 2));
    EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)),
              (Words{"DS", "P1", "P1", "P1", "P2", "P2", "DE"}));
}

TEST_F(CopyPageTest, DocumentsThatDoNotAskForPageCopiesPassUntouched) {
    struct Case {
        const char* what;
        SHORT copies, documentRepeats, selection;
        const char* text;
    };
    // Each case lacks one condition: copies 1, document repeats 2, the text "HIGH" in place of
    // "LOW", or selection 5, which has no association.
    for (const Case& c :
         {Case{"one copy", 1, 2, 1, "LOW"}, Case{"whole-document repeats", 2, 2, 1, "LOW"},
          Case{"another selection text", 2, 1, 1, "HIGH"},
          Case{"a value without an entry", 2, 1, 5, "LOW"}}) {
        SCOPED_TRACE(c.what);
        // A fresh builder gives a configuration holding only this case's association; otherwise
        // the fixture's "LOW" entry would stay.
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
        SelectionText(1, c.text);
        GCopyPageFilter filter;
        std::vector<GCommand*> commands = {CopiesStart(c.copies, c.documentRepeats, c.selection),
                                           PageStart(1), Graphic(), new GPageEnd, new GDocumentEnd};
        for (GCommand* command : commands) {
            // The held pointer keeps the command alive after Process hands it back, so its address
            // can be compared.
            const GCountedPtr held(command);
            EXPECT_EQ(filter.Process(command).Get(), command);
        }
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_EQ(filter.GetWeight(), 0u);
        EXPECT_EQ(SpoolFolders(), Words{});
    }
}

TEST_F(CopyPageTest, PageFilesAreNamedInRadix16FromTheJobNumber) {
    // With job 0x30, page 1 is named 0x31 ("31") and page 10 is 0x3a ("3a"); with job 0 they are
    // "1" and "a".
    for (const DWORD job : {0u, 0x30u}) {
        SCOPED_TRACE(job);
        builder_ = std::make_unique<SpoolBuilder>(job, printer_.get());
        SelectionText(1, "LOW");
        GCopyPageFilter filter;
        Send(filter, CopiesStart(2));
        for (int page = 1; page <= 10; ++page)
            ASSERT_TRUE(SendPage(filter, page));
        const Words files = FilesIn(Folder(filter));
        EXPECT_EQ(std::count(files.begin(), files.end(), job ? "3a.cpg" : "a.cpg"), 1);
        EXPECT_EQ(std::count(files.begin(), files.end(), job ? "31.cft" : "1.cft"), 1);
        // 22 = DS + 10 pages × 2 copies + DE.
        EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)).size(), 22u);
        // The abort drops this case's files before the next case replaces the builder.
        Send(filter, new GJobAbort);
    }
}

TEST_F(CopyPageTest, AJobAbortMidPageDropsEveryPageAndItsFiles) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(3));
    ASSERT_TRUE(SendPage(filter, 1));
    // Page 2 gets a start and a graphic but no end, so the abort lands mid-page.
    Send(filter, PageStart(2));
    Send(filter, Graphic());
    const Words files = FilesIn(Folder(filter));
    EXPECT_EQ(std::count(files.begin(), files.end(), "2.cpg"), 1);
    EXPECT_EQ(Spelt(Send(filter, new GJobAbort)), (Words{"abort"}));
    EXPECT_FALSE(filter.IsEnabled());
    EXPECT_EQ(filter.GetWeight(), 0u);
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
    // The rest passes as it came.
    GCommand* end = new GPageEnd;
    const GCountedPtr held(end);
    EXPECT_EQ(filter.Process(end).Get(), end);
}

TEST_F(CopyPageTest, AStoreErrorTurnsThatCommandIntoAnErrorAndTheRestPasses) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(2));
    ASSERT_TRUE(SendPage(filter, 1));
    ASSERT_TRUE(SendPage(filter, 2));
    // The third page's file cannot be made: a folder stands in its place, which is left as
    // it is.
    std::filesystem::create_directory(Folder(filter) + "/3.cpg");
    std::filesystem::create_directory(Folder(filter) + "/3.cpg/in");
    GCommand* third = PageStart(3);
    const GCountedPtr held(third);
    const GCountedPtr answer = filter.Process(third);
    ASSERT_EQ(answer->classId(), GErrorCommand::kClassId);
    // Error id 2, with the page start itself as the detail.
    EXPECT_EQ(static_cast<GErrorCommand*>(answer.Get())->GetErrorId(), 2);
    EXPECT_EQ(static_cast<GErrorCommand*>(answer.Get())->GetDetail(), third);
    // The error says which file could not be had and the system's reason.
    const KvFileFailure& failure = static_cast<GErrorCommand*>(answer.Get())->GetFileFailure();
    EXPECT_EQ(failure.file, Folder(filter) + "/3.cpg");
    EXPECT_EQ(failure.systemError, EEXIST);
    // The failure is flagged as not the filter's own file and not a read, and the directory stays
    // as it was.
    EXPECT_TRUE(failure.notOwn);
    EXPECT_FALSE(failure.reading);
    EXPECT_TRUE(std::filesystem::is_directory(Folder(filter) + "/3.cpg/in"));
    // After the failure the filter is disabled, so the rest of page 3 and the document end pass as
    // they came, with no replay.
    EXPECT_FALSE(filter.IsEnabled());
    for (GCommand* command : {Graphic(), static_cast<GCommand*>(new GPageEnd),
                              static_cast<GCommand*>(new GDocumentEnd)}) {
        const GCountedPtr rest(command);
        EXPECT_EQ(filter.Process(command).Get(), command);
    }
    // The two pages stored before went with their files; their fonts are the job's.
    EXPECT_EQ(FilesIn(Folder(filter)), (Words{"1.cft", "2.cft", "3.cpg"}));
    builder_->Database().ReleaseAll();
    EXPECT_EQ(FilesIn(Folder(filter)), (Words{"3.cpg"}));
    // The filter leaves the directory in place, so the test removes it itself.
    std::filesystem::remove_all(Folder(filter) + "/3.cpg");
}

TEST_F(CopyPageTest, CommandsOutsideAPagePassUnchanged) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(2));
    // Between the document start and the first page, these commands pass as themselves and are not
    // part of the replay.
    for (GCommand* command : {Graphic(), static_cast<GCommand*>(new GNullCommand),
                              static_cast<GCommand*>(new GPageEnd)}) {
        const GCountedPtr held(command);
        EXPECT_EQ(filter.Process(command).Get(), command);
    }
    ASSERT_TRUE(SendPage(filter, 1));
    EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)), (Words{"DS", "P1", "P1", "DE"}));
}

TEST_F(CopyPageTest, APassBreakSendsTheFirstPassAndTheDocumentEndTheSecond) {
    GCopyPageFilter filter;
    Send(filter, CopiesStart(2));
    ASSERT_TRUE(SendPage(filter, 1));
    ASSERT_TRUE(SendPage(filter, 2));
    // The pass break answers the held start and the pages so far, each twice, and ends with the
    // break itself.
    EXPECT_EQ(Spelt(Send(filter, new GPassBreak)), (Words{"DS", "P1", "P1", "P2", "P2", "PB"}));
    EXPECT_FALSE(filter.IsCompositeMode()) << "only a pass break met in a composite walk";
    ASSERT_TRUE(SendPage(filter, 3));
    ASSERT_TRUE(SendPage(filter, 4));
    // After the break, only the later pages and DE are replayed; the start is not sent again.
    EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)), (Words{"P3", "P3", "P4", "P4", "DE"}));
}

// A document whose pages have nowhere to go fails at its start, naming the folder the spool
// could not make its own in and why: passed on with its copies taken out of it, it would
// print once.
TEST_F(CopyPageTest, WithoutAFolderForItsPagesTheDocumentFails) {
    // A plain file named "file" gives the ENOTDIR case; "missing" names nothing on disk, which
    // gives ENOENT.
    std::ofstream(temp_.file("file")) << "not a folder";
    const struct {
        const char* where; // the printer's temporary directory in the test's folder; null: none
        int error;
    } cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}, {nullptr, ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where ? c.where : "no temporary directory");
        if (c.where)
            ASSERT_TRUE(printer_->SetText(u"TempDirectoryLocation",
                                          platform::WinPath::fromPosix(temp_.file(c.where))));
        else
            builder_ = std::make_unique<SpoolBuilder>(0, nullptr);
        SelectionText(1, "LOW");
        GCopyPageFilter filter;
        GCommand* start = CopiesStart(2);
        const GCountedPtr held(start);
        const GCountedPtr answer = filter.Process(start);
        // The start itself is answered by an error with id 2, so nothing of the document goes on.
        ASSERT_EQ(Spelt(answer), Words{"error2"});
        EXPECT_EQ(static_cast<GErrorCommand*>(answer.Get())->GetDetail(), start);
        const KvFileFailure& failure = static_cast<GErrorCommand*>(answer.Get())->GetFileFailure();
        EXPECT_EQ(failure.file, c.where ? temp_.file(c.where) : std::string());
        EXPECT_EQ(failure.systemError, c.error);
        EXPECT_TRUE(failure.makingFolder);
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_FALSE(filter.IsEngaged());
    }
    // No case made a folder; only the plain file remains.
    EXPECT_EQ(SpoolFolders(), Words{"file"});
}

TEST_F(CopyPageTest, ADestructorReleasesWhatTheFilterHolds) {
    {
        GCopyPageFilter filter;
        Send(filter, CopiesStart(2));
        ASSERT_TRUE(SendPage(filter, 1));
        // Page 2 is still open when the filter goes out of scope.
        Send(filter, PageStart(2));
    }
    builder_->Database().ReleaseAll();
    // The destructor let go of the stored page and the open one, so ReleaseAll leaves no folder.
    EXPECT_EQ(SpoolFolders(), Words{});
}

TEST_F(CopyPageTest, StoresTheElementsPartAndItsVersionWord) {
    GCopyPageFilter filter(9);
    EXPECT_EQ(filter.classId(), 1113);
    for (const KvClassId id : {KvClassId(1113), KvClassId(760), KvClassId(753), KvClassId(751)})
        EXPECT_TRUE(filter.IsClassId(id)) << id;
    EXPECT_FALSE(filter.IsClassId(1109));
    // The round trip keeps the key 9 given to the constructor, while a filter made by the factory
    // from its class id starts with key 0.
    const std::unique_ptr<GCopyPageFilter> back = roundTrip(filter);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Key(), 9u);
    EXPECT_TRUE(back->equals(&filter));
    const std::unique_ptr<GCopyPageFilter> made(
        static_cast<GCopyPageFilter*>(KvTheFactory()->create(1113)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Key(), 0u);
}

} // namespace
