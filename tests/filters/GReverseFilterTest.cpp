/*
 * Tests GReverseFilter, which stores each page of a document that asks for reverse order in a
 * spool folder and replays the pages last first at a pass break or a document end. For letterhead
 * printed two-sided, the replay adds a blank page so that front sides stay in front. ReverseTest
 * builds the document starts and reads the blank page's paper source. The mkdtemp defined here
 * makes folder creation fail, which reaches the error path. ChainTest and the last test put a
 * copy-page or letterhead filter upstream, so the reverse filter also receives composites.
 */
#include "filters/GReverseFilter.h"

#include "filters/GCopyPageFilter.h"
#include "filters/GLetterheadFilter.h"
#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "tests/filters/SpoolTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

using namespace spooltest;
using Words = std::vector<std::string>;

// Only the key and the type name are set. ReverseStart adds this media with "Letterhead" to make a
// letterhead document.
GMedia* Media(const char* type) {
    auto* media = new GMedia;
    media->SetKey(keys::kMedia);
    media->SetMediaTypeName(KvCString(type));
    return media;
}

// While set, no new spool folder can be made (as where the temporary directory may not be
// written), whoever runs the tests.
std::atomic<bool> gRefuseFolders{false};

} // namespace

// Seen by the platform's library too, which makes the folders.
extern "C" __attribute__((visibility("default"))) char* mkdtemp(char* pattern) noexcept {
    // While the flag is set, every call fails with EACCES before the real function is reached.
    if (gRefuseFolders) {
        errno = EACCES;
        return nullptr;
    }
    using Real = char* (*)(char*);
    // The next mkdtemp in symbol lookup order is looked up once and cached in the static.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkdtemp"));
    return real(pattern);
}

namespace {

class ReverseTest : public SpoolTest {
protected:
    // A document start asking for reverse order, on letterhead printed two-sided when asked.
    GCommand* ReverseStart(bool letterhead = false) {
        // Duplex is 1 only for letterhead, and then the builder's configuration also says a duplex
        // unit is available.
        GCommand* start = DocumentStart(
            {{keys::kReversePageOrder, 1}, {keys::kDuplex, SHORT(letterhead ? 1 : 0)}});
        if (letterhead) {
            start->GetBody()->AddChild(Media("Letterhead"));
            builder_->Configuration()->AddChild(new GValueAttribute(1, keys::kDuplexAvailable));
        }
        return start;
    }
    // The paper source of the blank page in the replay composite at index.
    static SHORT BlankSource(const GCountedPtr& replay, uint32_t index) {
        // The member at index is searched for its page start, and the paper source is read from
        // that start's body.
        GCommand* blank = AsCommand(static_cast<GCommandComposite*>(replay.Get())->MemberAt(index));
        const GCountedPtr start = FindIn(blank, GPageStart::kClassId);
        return ValueOf(AsCommand(start.Get())->GetBody(), keys::kPaperSource);
    }
};

TEST_F(ReverseTest, PagesLeaveLastFirstThroughTheirPageFiles) {
    GReverseFilter filter;
    EXPECT_EQ(Spelt(Send(filter, ReverseStart())), (Words{"none"}));
    // While the filter is spooling, its weight is 4, and it returns to 0 after the replay.
    EXPECT_EQ(filter.GetWeight(), 4u);
    for (int page = 1; page <= 3; ++page)
        ASSERT_TRUE(SendPage(filter, page));
    const Words files = FilesIn(Folder(filter));
    // Each of the three pages has its own page file, and font files are expected for pages 1 and 3
    // only.
    for (const char* name : {"1.rpg", "2.rpg", "3.rpg", "1.rft", "3.rft"})
        EXPECT_EQ(std::count(files.begin(), files.end(), name), 1) << name;
    GCountedPtr replay = Send(filter, new GDocumentEnd);
    EXPECT_EQ(Spelt(replay), (Words{"DS", "P3", "P2", "P1", "DE"}));
    EXPECT_EQ(filter.GetWeight(), 0u);
    // The folder goes with its last file, so the replay and the builder's database are released
    // before the folder is checked.
    replay.Release();
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

// Both a reverse-order value of 0 and a start without the key leave every command passing as
// itself and the filter disabled.
TEST_F(ReverseTest, WithoutKey710TheDocumentPassesUntouched) {
    GReverseFilter filter;
    for (GCommand* command :
         {DocumentStart({{keys::kReversePageOrder, 0}}), PageStart(1), Graphic(),
          static_cast<GCommand*>(new GPageEnd), static_cast<GCommand*>(new GDocumentEnd)}) {
        const GCountedPtr held(command);
        EXPECT_EQ(filter.Process(command).Get(), command);
    }
    EXPECT_FALSE(filter.IsEnabled());
    GReverseFilter absent;
    GCommand* start = DocumentStart({});
    const GCountedPtr held(start);
    EXPECT_EQ(absent.Process(start).Get(), start);
    EXPECT_FALSE(absent.IsEnabled());
}

TEST_F(ReverseTest, LetterheadDuplexKeepsFrontSidesInFront) {
    struct Case {
        const char* what;
        std::vector<SHORT> trays;
        Words order;
        int blankAt;
        SHORT blankSource;
    };
    for (const Case& c :
         {Case{
              "an odd count on one tray", {4, 4, 4}, {"DS", "blank", "P3", "P2", "P1", "DE"}, 1, 4},
          Case{"page 2 on another tray", {4, 7, 7}, {"DS", "P3", "P2", "blank", "P1", "DE"}, 3, 4},
          Case{"an odd count ending on another tray",
               {4, 4, 7},
               {"DS", "blank", "P3", "P2", "P1", "DE"},
               1,
               7}}) {
        SCOPED_TRACE(c.what);
        // A fresh builder for each case stops the duplex-available children that ReverseStart adds
        // from piling up across cases.
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
        GReverseFilter filter;
        Send(filter, ReverseStart(true));
        ASSERT_TRUE(filter.IsLetterheadDuplex());
        for (int page = 1; page <= int(c.trays.size()); ++page)
            ASSERT_TRUE(SendPage(filter, page, {{keys::kPaperSource, c.trays[size_t(page - 1)]}}));
        const GCountedPtr replay = Send(filter, new GDocumentEnd);
        EXPECT_EQ(Spelt(replay), c.order);
        EXPECT_EQ(BlankSource(replay, uint32_t(c.blankAt)), c.blankSource);
    }
}

TEST_F(ReverseTest, TheLetterheadFlagIsWorkedOutAtEveryDocumentStart) {
    GReverseFilter filter;
    Send(filter, ReverseStart(true));
    EXPECT_TRUE(filter.IsLetterheadDuplex());
    ASSERT_TRUE(SendPage(filter, 1));
    Send(filter, new GDocumentEnd);
    // A plain reverse start after a letterhead one clears the flag, so the single page replays
    // with no blank.
    Send(filter, DocumentStart({{keys::kReversePageOrder, 1}}));
    EXPECT_FALSE(filter.IsLetterheadDuplex());
    ASSERT_TRUE(SendPage(filter, 1));
    EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)), (Words{"DS", "P1", "DE"}));
}

TEST_F(ReverseTest, EachPassIsReversedAndNoPageIsLost) {
    GReverseFilter filter;
    Send(filter, ReverseStart());
    ASSERT_TRUE(SendPage(filter, 1));
    ASSERT_TRUE(SendPage(filter, 2));
    // The pass break flushes pages 1 and 2 in reverse, with the break itself last.
    GCountedPtr first = Send(filter, new GPassBreak);
    EXPECT_EQ(Spelt(first), (Words{"DS", "P2", "P1", "PB"}));
    ASSERT_TRUE(SendPage(filter, 3));
    ASSERT_TRUE(SendPage(filter, 4));
    // The first pass is still held downstream while the second reuses its numbers.
    EXPECT_EQ(Spelt(first), (Words{"DS", "P2", "P1", "PB"}));
    GCountedPtr second = Send(filter, new GDocumentEnd);
    EXPECT_EQ(Spelt(second), (Words{"P4", "P3", "DE"}));
    first.Release();
    second.Release();
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

// A document, or the pass after a pass break, whose pages have nowhere to go fails, naming
// the folder the spool could not make its own in and why: sent on in its own order it would
// be a job nobody asked for.
TEST_F(ReverseTest, ADocumentOrAPassWithoutAFolderForItsPagesFails) {
    for (const bool atPassBreak : {false, true}) {
        SCOPED_TRACE(atPassBreak ? "at a pass break" : "at the document start");
        GReverseFilter filter;
        if (atPassBreak) {
            Send(filter, ReverseStart());
            ASSERT_TRUE(SendPage(filter, 1));
            ASSERT_TRUE(SendPage(filter, 2));
        }
        // Folders are refused only around the one Send that has to make a folder.
        gRefuseFolders = true;
        const GCountedPtr failed =
            atPassBreak ? Send(filter, new GPassBreak) : Send(filter, ReverseStart());
        gRefuseFolders = false;
        ASSERT_EQ(Spelt(failed), Words{"error2"});
        const KvFileFailure& failure = static_cast<GErrorCommand*>(failed.Get())->GetFileFailure();
        // The failure names the parent directory, the EACCES returned by mkdtemp, and that making
        // a folder failed.
        EXPECT_EQ(failure.file, temp_.path());
        EXPECT_EQ(failure.systemError, EACCES);
        EXPECT_TRUE(failure.makingFolder);
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_EQ(filter.GetWeight(), 0u);
        // Once the filter has failed it is disabled, so page 3 passes on instead of being stored.
        EXPECT_FALSE(SendPage(filter, 3)) << "what follows passes";
        builder_->Database().ReleaseAll();
        EXPECT_EQ(SpoolFolders(), Words{});
    }
}

TEST_F(ReverseTest, AJobAbortInAPageReleasesEverything) {
    GReverseFilter filter;
    Send(filter, ReverseStart());
    ASSERT_TRUE(SendPage(filter, 1));
    // The abort arrives between page 2's start and its end, and must still free the page store
    // lock and the folder.
    Send(filter, PageStart(2));
    Send(filter, new GJobAbort);
    EXPECT_FALSE(GPageStoreLock::IsHeld());
    EXPECT_FALSE(filter.IsEnabled());
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

TEST_F(ReverseTest, StoresTheElementsPartAndItsVersionWord) {
    GReverseFilter filter(4);
    // The class id is 1109, 760 is among its classes and 1113 is not; it also round-trips equal
    // and differs from a copy-page filter built with the same argument.
    EXPECT_EQ(filter.classId(), 1109);
    EXPECT_TRUE(filter.IsClassId(760));
    EXPECT_FALSE(filter.IsClassId(1113));
    const std::unique_ptr<GReverseFilter> back = roundTrip(filter);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(&filter));
    EXPECT_FALSE(back->equals(static_cast<const KvCollectable*>(nullptr)));
    const GCopyPageFilter other(4);
    EXPECT_FALSE(filter.equals(&other));
}

// Upstream a copy-page filter's replay: the stored pages are counted and replayed page by
// page.
class ChainTest : public ReverseTest {
protected:
    void SetUp() override {
        ReverseTest::SetUp();
        // These are the media type names the copy-page filter reads for media type 1.
        auto* list = new MAssociationList;
        list->SetKey(keys::kMediaTypeNames);
        list->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(1, 0), new GSelectionString(KvCString("LOW"), 1), 0));
        builder_->Configuration()->AddChild(list);
    }
};

TEST_F(ChainTest, CopyPageThenReverseOrder) {
    GCopyPageFilter copies;
    GReverseFilter reverse;
    const auto both = [&](GCommand* command) {
        // held keeps each command alive while the copy filter's answer passes to the reverse
        // filter.
        const GCountedPtr held(command);
        const GCountedPtr middle = copies.Process(command);
        return reverse.Process(AsCommand(middle.Get()));
    };
    both(DocumentStart({{keys::kMediaTypeValue, 1},
                        {keys::kCopies, 2},
                        {keys::kDocumentCopies, 1},
                        {keys::kReversePageOrder, 1}}));
    for (int page = 1; page <= 3; ++page)
        for (GCommand* command : {PageStart(page), Graphic(), static_cast<GCommand*>(new GPageEnd)})
            EXPECT_EQ(Spelt(both(command)), (Words{"none"}));
    EXPECT_FALSE(reverse.IsEngaged()) << "the document start waits in the copy filter";
    const GCountedPtr out = both(new GDocumentEnd);
    // The copy filter doubles each page and the reverse filter reverses them by page, so the
    // copies of each page stay together.
    EXPECT_EQ(Spelt(out), (Words{"DS", "P3", "P3", "P2", "P2", "P1", "P1", "DE"}));
    EXPECT_EQ(reverse.GetPageCount(), 0u);
}

TEST_F(ChainTest, APageSplitOverSeveralMembersIsGathered) {
    GReverseFilter reverse;
    // A composite of a document start, a page in two parts and a whole stored page, then
    // the document end in a later composite.
    auto* first = new GCommandComposite;
    first->AddChild(ReverseStart());
    auto* head = new GCommandComposite;
    head->AddChild(PageStart(1));
    head->AddChild(Graphic());
    first->AddChild(head);
    auto* tail = new GCommandComposite;
    tail->AddChild(Graphic());
    first->AddChild(tail);
    const GCountedPtr held(first);
    reverse.Process(first);
    EXPECT_EQ(reverse.GetPageCount(), 0u) << "the page has no end yet";
    auto* second = new GCommandComposite;
    auto* rest = new GCommandComposite;
    rest->AddChild(new GPageEnd);
    second->AddChild(rest);
    auto* page2 = new GCommandComposite;
    page2->AddChild(PageStart(2));
    page2->AddChild(Graphic());
    page2->AddChild(new GPageEnd);
    second->AddChild(page2);
    second->AddChild(new GDocumentEnd);
    const GCountedPtr heldSecond(second);
    EXPECT_EQ(Spelt(reverse.Process(second)), (Words{"DS", "P2", "P1", "DE"}));
}

} // namespace

namespace {

// The letterhead filter before reverse order: the 710 it sets in the document start engages
// the reverse-order filter, which then keeps the letterhead's front sides in front.
TEST_F(ReverseTest, LetterheadThenReverseOrder) {
    GLetterheadFilter letterhead;
    GReverseFilter reverse;
    const auto both = [&](GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr middle = letterhead.Process(command);
        return reverse.Process(AsCommand(middle.Get()));
    };
    // The start asks for reverse order 0, and the letterhead filter changes it so the reverse
    // filter engages.
    GCommand* start = DocumentStart({{keys::kDuplex, 1}, {keys::kReversePageOrder, 0}});
    start->GetBody()->AddChild(Media("Letterhead"));
    builder_->Configuration()->AddChild(new GValueAttribute(1, keys::kDuplexAvailable));
    EXPECT_EQ(Spelt(both(start)), (Words{"none"}));
    EXPECT_TRUE(letterhead.IsEnabled());
    EXPECT_TRUE(reverse.IsEngaged()) << "710 set by the letterhead filter";
    EXPECT_TRUE(reverse.IsLetterheadDuplex());
    for (int page = 1; page <= 3; ++page) {
        // All three pages use tray 4, so the blank comes before P3 and takes tray 4.
        GCommand* pageStart = PageStart(page, {{keys::kPaperSource, 4}, {keys::kOrientation, 0}});
        for (GCommand* command :
             {pageStart, Graphic(), static_cast<GCommand*>(new GPageEnd(Settings({}), 0))})
            EXPECT_EQ(Spelt(both(command)), (Words{"none"})) << page;
    }
    const GCountedPtr replay = both(new GDocumentEnd);
    EXPECT_EQ(Spelt(replay), (Words{"DS", "blank", "P3", "P2", "P1", "DE"}));
    EXPECT_EQ(BlankSource(replay, 1), 4);
}

} // namespace
