#include "filters/GBookletFilter.h"
#include "filters/GNupFilter.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvWString.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/WinPath.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace layout;

namespace {

// A page spool in memory: each page a command composite of what was stored, in order. It
// can be told to fail a page's store or refuse its font file.
struct SpoolLog {
    int documents = 0;
    int pagesBegun = 0;
    int releases = 0;
    DWORD failOnPage = 0;
    DWORD refuseFontOnPage = 0;
    std::wstring pageExtension;
    std::vector<DWORD> numbers;
};
SpoolLog spoolLog;

class MemoryPageStore : public GBookletPageStore {
public:
    bool BeginDocument(GJobCommandBuilder*, const KvWString& pageExtension,
                       const KvWString&) override {
        ++spoolLog.documents;
        spoolLog.pageExtension.assign(pageExtension.data(),
                                      pageExtension.data() + pageExtension.length());
        return true;
    }
    bool BeginPage(GPageStart& start, DWORD number) override {
        ++spoolLog.pagesBegun;
        spoolLog.numbers.push_back(number);
        number_ = number;
        if (number == spoolLog.failOnPage)
            return false;
        page_.Assign(new GCommandComposite(0));
        page_->AddChild(&start);
        page_->AddChild(new GNullCommand(0));
        return true;
    }
    bool IsPageOpen() const override { return bool(page_); }
    bool Append(GCommand& command) override {
        page_->AddChild(&command);
        return true;
    }
    PageEnd EndPage(GPageEnd& end, GCountedPtr& page) override {
        page_->AddChild(&end);
        page = std::exchange(page_, GCountedPtr());
        return number_ == spoolLog.refuseFontOnPage ? PageEnd::kFontRefused : PageEnd::kStored;
    }
    void Release() override {
        ++spoolLog.releases;
        page_.Release();
    }

private:
    GCountedPtr page_;
    DWORD number_ = 0;
};

std::unique_ptr<GBookletPageStore> MakeMemoryStore() { return std::make_unique<MemoryPageStore>(); }

// Installs the memory spool for a test and clears its log.
struct SpoolInstalled {
    SpoolInstalled() {
        spoolLog = SpoolLog();
        before = GBookletFilter::InstallPageStore(&MakeMemoryStore);
    }
    ~SpoolInstalled() { GBookletFilter::InstallPageStore(before); }
    GBookletFilter::PageStoreMaker before;
};

// The settings of a booklet document: binding, sheet order (-1: none), Letter as the
// document media and a booklet sheet media of the rotation given (none for -1).
GState* BookletState(SHORT binding, SHORT sheetOrder = -1, LONG sheetRotation = -1,
                     SHORT orientation = 0, bool withOrientation = true) {
    auto* state = new GState(246);
    state->AddChild(new GValueAttribute(binding, 279));
    if (sheetOrder >= 0)
        state->AddChild(new GValueAttribute(sheetOrder, 288));
    state->AddChild(new GMedia(Letter(0, "Bond")));
    if (sheetRotation >= 0) {
        // A tabloid sheet: 6,600 x 10,200 with origin (100, 150).
        state->AddChild(MediaOf(6600, 10200, 6400, 9900, 100, 150, sheetRotation, 281).CloneTree());
    }
    if (withOrientation)
        state->AddChild(new GValueAttribute(orientation, 265));
    return state;
}

struct BookletFixture {
    explicit BookletFixture(GState* settings) {
        filter.Reset();
        start = Run(new GDocumentStart(KvWString("doc"), KvWString("dev"), &builder, settings, 0));
    }
    std::vector<GCountedPtr> Run(GCommand* command) { return Flat(filter.Process(command)); }
    // A page numbered under 900, fed from source 258 with the media type given, holding one
    // rectangle; what left the filter.
    std::vector<GCountedPtr> Page(SHORT number, SHORT source = 1, const char* type = "Bond") {
        GState* state = PageState(Letter(0, type));
        state->AddChild(new GValueAttribute(number, 900));
        state->AddChild(new GValueAttribute(source, 258));
        std::vector<GCountedPtr> out = Run(new GPageStart(state, 0));
        for (GCommand* command : {static_cast<GCommand*>(new GRectangleGraphic(
                                      GShortRect{0, 0, 10, 10}, new GGraphicBundle, 0)),
                                  static_cast<GCommand*>(new GPageEnd(0))})
            for (GCountedPtr& left : Run(command))
                out.push_back(std::move(left));
        return out;
    }

    LayoutBuilder builder;
    GBookletFilter filter;
    std::vector<GCountedPtr> start;
};

// The pages of a replayed booklet, in order: the page number (900) of each page start that
// left the n-up filter, 0 for a blank page (one without a drawing of its own).
struct Sheet {
    SHORT number;
    SHORT source;
    std::string type;
};

std::vector<Sheet> PagesOf(const GCountedPtr& booklet) {
    std::vector<Sheet> pages;
    auto* replay = dynamic_cast<GCommandComposite*>(booklet.Get());
    if (!replay)
        return pages;
    for (uint32_t i = 0; i < replay->ChildCount(); ++i) {
        auto* entry = dynamic_cast<GCommandComposite*>(replay->MemberAt(i));
        if (!entry)
            continue;
        std::vector<GCountedPtr> flat;
        Flatten(entry, flat);
        // The page start or the null command that stands for it carries the page's state.
        MPersistentObject* state = Body(flat.at(0));
        const bool drawn = entry->FindByClassId(GRectangleGraphic::kClassId) != nullptr;
        auto* media = dynamic_cast<GMedia*>(state ? state->FindByKey(259) : nullptr);
        // Only the first page of a sheet keeps a media (the sheet's, of the page's type).
        pages.push_back({drawn ? ValueIn(state, 900) : SHORT(0), ValueIn(state, 258),
                         media ? std::string(media->GetMediaTypeName().data()) : "-"});
    }
    return pages;
}

std::vector<SHORT> Numbers(const std::vector<Sheet>& pages) {
    std::vector<SHORT> numbers;
    for (const Sheet& page : pages)
        numbers.push_back(page.number);
    return numbers;
}

// --- Booklet order ------------------------------------------------------------------------

TEST(GBookletFilter, BookletOrderPutsEachSheetsPagesSideBySide) {
    struct Case {
        uint32_t n;
        SHORT binding, sheetOrder;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {4, 1, 0, {4, 1, 2, 3}},
        {4, 2, 0, {1, 4, 3, 2}},
        {8, 1, 0, {8, 1, 2, 7, 6, 3, 4, 5}},
        {8, 2, 0, {1, 8, 7, 2, 3, 6, 5, 4}},
        {8, 1, 1, {6, 3, 4, 5, 8, 1, 2, 7}},
        {8, 2, 1, {3, 6, 5, 4, 1, 8, 7, 2}},
        {4, 1, 1, {4, 1, 2, 3}},
        {0, 1, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GBookletFilter::BookletOrder(c.n, c.binding, c.sheetOrder), c.order)
            << c.n << " " << c.binding << " " << c.sheetOrder;
}

// --- The stream -----------------------------------------------------------------------------

TEST(GBookletFilter, ADocumentLeavesAsOneBookletAtItsEnd) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    EXPECT_EQ(Names(f.start), "X");
    EXPECT_EQ(f.filter.GetWeight(), 62u);
    EXPECT_EQ(spoolLog.pageExtension, L".pg");
    const std::vector<GCountedPtr> page = f.Page(1);
    EXPECT_EQ(Names(page), "X X X");
    EXPECT_EQ(spoolLog.numbers, (std::vector<DWORD>{1}));

    const GCountedPtr booklet = f.filter.Process(new GDocumentEnd(0));
    ASSERT_TRUE(booklet);
    // One page and three blanks made from its state: blank, page 1, blank, blank.
    const std::vector<Sheet> pages = PagesOf(booklet);
    EXPECT_EQ(Numbers(pages), (std::vector<SHORT>{0, 1, 0, 0}));
    const std::vector<GCountedPtr> flat = Flat(booklet);
    // The document start first, its n-up settings spent. The booklet asked for duplex 2; the
    // two-up layout turned the Letter sheet against the upright document, which turns the
    // binding edge too.
    ASSERT_FALSE(flat.empty());
    EXPECT_EQ(flat.front()->classId(), GDocumentStart::kClassId);
    MPersistentObject* settings = Body(flat.front());
    EXPECT_EQ(settings->FindByKey(329), nullptr);
    EXPECT_EQ(ValueIn(settings, 253), 1);
    EXPECT_EQ(ValueIn(const_cast<MPersistentObject*>(f.filter.GetSavedSettings()), 253), 2);
    // Laid out two up: two sheets, each one page start and one page end, the document end.
    std::string kinds;
    for (const GCountedPtr& command : flat)
        if (command->classId() == GPageStart::kClassId ||
            command->classId() == GPageEnd::kClassId ||
            command->classId() == GDocumentEnd::kClassId)
            kinds += Names({command}) + " ";
    EXPECT_EQ(kinds, "PS PE PS PE DE ");
    // The saved settings still say two up, for the scale question.
    ASSERT_NE(f.filter.GetSavedSettings(), nullptr);
    EXPECT_EQ(f.filter.GetPageCount(), 0u);
}

TEST(GBookletFilter, EveryPageOfTheBookletSaysTheDuplexTheDocumentSays) {
    // The application's pages carry its own duplex choice, one-sided most often; a driver
    // that sets its duplex from each page would print the booklet's sheets on one side.
    for (const SHORT chosen : {SHORT(0), SHORT(1), SHORT(2)}) {
        SpoolInstalled spool;
        BookletFixture f(BookletState(1));
        for (SHORT p = 1; p <= 3; ++p) {
            GState* state = PageState(Letter(0, "Bond"));
            state->AddChild(new GValueAttribute(p, 900));
            state->AddChild(new GValueAttribute(chosen, 253));
            f.Run(new GPageStart(state, 0));
            f.Run(new GPageEnd(0));
        }
        const GCountedPtr booklet = f.filter.Process(new GDocumentEnd(0));
        const std::vector<GCountedPtr> flat = Flat(booklet);
        ASSERT_FALSE(flat.empty());
        const SHORT document = ValueIn(Body(flat.front()), 253);
        EXPECT_EQ(document, 1);
        auto* replay = dynamic_cast<GCommandComposite*>(booklet.Get());
        ASSERT_NE(replay, nullptr);
        int pages = 0;
        for (uint32_t i = 0; i < replay->ChildCount(); ++i) {
            auto* entry = dynamic_cast<GCommandComposite*>(replay->MemberAt(i));
            if (!entry)
                continue;
            std::vector<GCountedPtr> page;
            Flatten(entry, page);
            // The page start, or the null command that stands for it, with the page's state.
            EXPECT_EQ(ValueIn(Body(page.at(0)), 253), document)
                << "chosen " << chosen << ", entry " << i;
            ++pages;
        }
        EXPECT_EQ(pages, 4);
    }
}

TEST(GBookletFilter, PagesArePaddedToAMultipleOfFourAndOrdered) {
    struct Case {
        SHORT pages, binding, sheetOrder;
        std::vector<SHORT> order;
    };
    const Case cases[] = {
        {5, 1, -1, {0, 1, 2, 0, 0, 3, 4, 5}},
        {4, 2, -1, {1, 4, 3, 2}},
        {8, 1, -1, {8, 1, 2, 7, 6, 3, 4, 5}},
        {8, 1, 1, {6, 3, 4, 5, 8, 1, 2, 7}},
    };
    for (const Case& c : cases) {
        SpoolInstalled spool;
        BookletFixture f(BookletState(c.binding, c.sheetOrder));
        for (SHORT p = 1; p <= c.pages; ++p)
            f.Page(p);
        const GCountedPtr booklet = f.filter.Process(new GDocumentEnd(0));
        EXPECT_EQ(Numbers(PagesOf(booklet)), c.order) << c.pages << " " << c.binding;
    }
}

TEST(GBookletFilter, TheCoverSheetTakesPageOnesFeedAndTheNextSheetPageTwos) {
    struct Case {
        SHORT sheetOrder;
        // Page number to (source, type) after matching, for pages 1..8.
        std::vector<std::pair<SHORT, std::string>> feeds;
    };
    // Pages are fed from sources 11..18 with types "T1".."T8".
    const std::pair<SHORT, std::string> cover{11, "T1"}, body{12, "T2"};
    const Case cases[] = {
        // Outermost first: pairs (1, 8) and (2, 7) are the cover, (3, 6) the next sheet.
        {-1, {cover, cover, body, {14, "T4"}, {15, "T5"}, body, cover, cover}},
        // Innermost first: the same sheets, matched as the cover is reached.
        {1, {cover, cover, body, {14, "T4"}, {15, "T5"}, body, cover, cover}},
    };
    for (const Case& c : cases) {
        SpoolInstalled spool;
        BookletFixture f(BookletState(1, c.sheetOrder));
        for (SHORT p = 1; p <= 8; ++p)
            f.Page(p, SHORT(10 + p), ("T" + std::to_string(p)).c_str());
        const std::vector<Sheet> pages = PagesOf(f.filter.Process(new GDocumentEnd(0)));
        ASSERT_EQ(pages.size(), 8u);
        for (const Sheet& page : pages) {
            SCOPED_TRACE(std::to_string(c.sheetOrder) + " page " + std::to_string(page.number));
            ASSERT_GE(page.number, 1);
            EXPECT_EQ(page.source, c.feeds[size_t(page.number - 1)].first);
            if (page.type != "-") {
                EXPECT_EQ(page.type, c.feeds[size_t(page.number - 1)].second);
            }
        }
    }
}

TEST(GBookletFilter, APassBreakFlushesTheBookletAndTheDocumentEndThenPasses) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    f.Page(1);
    f.Page(2);
    const GCountedPtr booklet = f.filter.Process(new GPassBreak(0));
    EXPECT_EQ(Numbers(PagesOf(booklet)), (std::vector<SHORT>{0, 1, 2, 0}));
    EXPECT_EQ(Flat(booklet).back()->classId(), GPassBreak::kClassId);
    // What follows the break is not held back for a booklet that has gone: it passes.
    EXPECT_EQ(Names(f.Page(3)), "PS R PE");
    GCommand* end = new GDocumentEnd(0);
    const GCountedPtr held(end);
    EXPECT_EQ(f.filter.Process(end).Get(), end);
    // The next document is a booklet again.
    f.Run(new GDocumentStart(KvWString("d"), KvWString("p"), &f.builder, BookletState(1), 0));
    EXPECT_EQ(Names(f.Page(1)), "X X X");
}

// A document end after the booklet went (a second one, or one before any document) has
// nothing to send and passes on.
TEST(GBookletFilter, ADocumentEndWithNothingToSendPasses) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    f.Page(1);
    const GCountedPtr booklet = f.filter.Process(new GDocumentEnd(0));
    EXPECT_EQ(Flat(booklet).back()->classId(), GDocumentEnd::kClassId);
    GCommand* again = new GDocumentEnd(0);
    const GCountedPtr heldAgain(again);
    EXPECT_EQ(f.filter.Process(again).Get(), again);

    GBookletFilter fresh;
    GCommand* end = new GDocumentEnd(0);
    const GCountedPtr held(end);
    EXPECT_EQ(fresh.Process(end).Get(), end);
}

TEST(GBookletFilter, TheBookletSheetMediaReplacesTheDocumentMedia) {
    struct Case {
        LONG sheetRotation;
        SHORT orientation;
        bool withOrientation;
        GShortPair paper, origin;
        LONG rotation;
    };
    const Case cases[] = {
        {0, 0, true, {6600, 10200}, {100, 150}, 0},
        {90, 90, true, {6600, 10200}, {100, 150}, 90},
        {0, 90, true, {10200, 6600}, {150, 100}, 0},
        {90, 0, true, {10200, 6600}, {150, 100}, 90},
        {0, 180, true, {6600, 10200}, {100, 150}, 0},
        // No orientation: upright.
        {90, 0, false, {10200, 6600}, {150, 100}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheetRotation) + " " + std::to_string(c.orientation));
        SpoolInstalled spool;
        BookletFixture f(BookletState(1, -1, c.sheetRotation, c.orientation, c.withOrientation));
        const auto* media = dynamic_cast<const GMedia*>(
            const_cast<MPersistentObject*>(f.filter.GetSavedSettings())->FindByKey(259));
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->GetPaperSize(), c.paper);
        EXPECT_EQ(media->GetPrintableOrigin(), c.origin);
        EXPECT_EQ(media->GetRotation(), c.rotation);
        EXPECT_EQ(std::string(media->GetMediaTypeName().data()), "Bond");
        EXPECT_EQ(media->Key(), 259u);
    }
}

TEST(GBookletFilter, StandsAsideWithoutBindingInJobModeOrWithoutASpool) {
    {
        SpoolInstalled spool;
        BookletFixture f(BookletState(0));
        EXPECT_FALSE(f.filter.IsEnabled());
        EXPECT_EQ(Names(f.start), "DS");
        EXPECT_EQ(f.filter.GetWeight(), 0u);
        EXPECT_EQ(Names(f.Page(1)), "PS R PE");
    }
    {
        SpoolInstalled spool;
        LayoutBuilder builder;
        builder.EnterJobMode();
        GBookletFilter filter;
        const std::vector<GCountedPtr> out = Flat(filter.Process(
            new GDocumentStart(KvWString("d"), KvWString("p"), &builder, BookletState(1), 0)));
        EXPECT_EQ(Names(out), "DS");
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_EQ(ValueIn(Body(out[0]), 253, 0), 0);
    }
    {
        const GBookletFilter::PageStoreMaker before = GBookletFilter::InstallPageStore(nullptr);
        BookletFixture f(BookletState(1));
        EXPECT_EQ(Names(f.start), "DS");
        EXPECT_FALSE(f.filter.IsEnabled());
        GBookletFilter::InstallPageStore(before);
    }
}

TEST(GBookletFilter, SpoolFailuresBecomeErrorsAndTheRestPasses) {
    SpoolInstalled spool;
    spoolLog.failOnPage = 2;
    BookletFixture f(BookletState(1));
    f.Page(1);
    GState* state = PageState(Letter());
    const std::vector<GCountedPtr> failed = f.Run(new GPageStart(state, 0));
    ASSERT_EQ(Names(failed), "E");
    EXPECT_EQ(static_cast<GErrorCommand*>(failed[0].Get())->GetErrorId(), 2);
    EXPECT_FALSE(f.filter.IsEnabled());
    EXPECT_EQ(f.filter.GetPageCount(), 0u);
    EXPECT_EQ(Names(f.Run(new GDocumentEnd(0))), "DE");

    SpoolInstalled refusing;
    spoolLog.refuseFontOnPage = 1;
    BookletFixture g(BookletState(1));
    const std::vector<GCountedPtr> page = g.Page(1);
    EXPECT_EQ(Names(page), "X X E");
    // The page stays in the booklet.
    EXPECT_EQ(g.filter.GetPageCount(), 1u);
}

TEST(GBookletFilter, AJobAbortDropsEverything) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    f.Page(1);
    f.Run(new GPageStart(PageState(Letter()), 0));
    const int releases = spoolLog.releases;
    GCommand* abort = new GJobAbort(0);
    const GCountedPtr held(abort);
    EXPECT_EQ(f.filter.Process(abort).Get(), abort);
    EXPECT_GT(spoolLog.releases, releases);
    EXPECT_EQ(f.filter.GetPageCount(), 0u);
    EXPECT_FALSE(f.filter.IsEnabled());
    EXPECT_EQ(f.filter.GetSavedSettings(), nullptr);
}

TEST(GBookletFilter, DrawingAndPageEndsOutsideAPagePassOn) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    GCommand* stray = new GRectangleGraphic(GShortRect{0, 0, 1, 1}, new GGraphicBundle, 0);
    const GCountedPtr held(stray);
    EXPECT_EQ(f.filter.Process(stray).Get(), stray);
    GCommand* end = new GPageEnd(0);
    const GCountedPtr heldEnd(end);
    EXPECT_EQ(f.filter.Process(end).Get(), end);
    EXPECT_EQ(f.filter.GetPageCount(), 0u);
}

TEST(GBookletFilter, ScaleIsTheTwoUpScaleOfTheBookletSheet) {
    SpoolInstalled spool;
    BookletFixture f(BookletState(1));
    const std::unique_ptr<GState> page(PageState(Letter()));
    LONG mode = 3;
    EXPECT_EQ(f.filter.GetScale(nullptr, page.get(), 0, &mode), (GScale{0.0f, 0.0f}));
    mode = 0;
    const GScale scale = f.filter.GetScale(nullptr, page.get(), 0, &mode);
    EXPECT_EQ(mode, 3);
    // Two Letter pages turned side by side on a Letter sheet.
    EXPECT_GT(scale.x, 0.5f);
    EXPECT_LT(scale.x, 0.8f);
    GBookletFilter fresh;
    mode = 0;
    EXPECT_EQ(fresh.GetScale(nullptr, page.get(), 0, &mode), (GScale{0.0f, 0.0f}));
}

TEST(GBookletFilter, StoredFormIsTheElementAndAVersionWord) {
    GBookletFilter filter;
    filter.SetName(KvCString("booklet"));
    expectCountsMatchSaves(filter);
    EXPECT_EQ(filter.storedByteCount(), GBookletFilter(filter).storedByteCount());
    const std::unique_ptr<GBookletFilter> back = roundTrip(filter);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), KvCString("booklet"));
    EXPECT_TRUE(back->IsClassId(1105) && back->IsClassId(760) && back->IsClassId(751));
    GNupFilter other;
    EXPECT_FALSE(filter.IsSameContents(&other));
}

// A page spool on disk: each page an on-disk command composite in a folder of the test's.
TempDir* diskFolder = nullptr;

class DiskPageStore : public GBookletPageStore {
public:
    bool BeginDocument(GJobCommandBuilder*, const KvWString& pageExtension,
                       const KvWString&) override {
        extension_.assign(pageExtension.data(), pageExtension.data() + pageExtension.length());
        return diskFolder != nullptr;
    }
    bool BeginPage(GPageStart& start, DWORD number) override {
        const std::u16string name =
            platform::WinPath::fromPosix(diskFolder->file(std::to_string(number) + extension_));
        page_.Assign(new GCommandCompositeOnDisk(KvWString(name.data(), uint32_t(name.size())),
                                                 GCommandCompositeOnDisk::kDeleteFile, 0));
        Stored().Append(GCountedPtr(&start));
        Stored().Append(GCountedPtr(new GNullCommand(0)));
        return !Stored().HasError();
    }
    bool IsPageOpen() const override { return bool(page_); }
    bool Append(GCommand& command) override {
        Stored().Append(GCountedPtr(&command));
        return !Stored().HasError();
    }
    PageEnd EndPage(GPageEnd& end, GCountedPtr& page) override {
        Stored().Append(GCountedPtr(&end));
        Stored().Close();
        page = std::exchange(page_, GCountedPtr());
        return PageEnd::kStored;
    }
    void Release() override { page_.Release(); }

private:
    GCommandCompositeOnDisk& Stored() { return static_cast<GCommandCompositeOnDisk&>(*page_); }
    GCountedPtr page_;
    std::string extension_;
};

std::unique_ptr<GBookletPageStore> MakeDiskStore() { return std::make_unique<DiskPageStore>(); }

TEST(GBookletFilter, CoverMatchingReachesPagesStoredOnDisk) {
    TempDir folder;
    diskFolder = &folder;
    const GBookletFilter::PageStoreMaker before = GBookletFilter::InstallPageStore(&MakeDiskStore);
    {
        BookletFixture f(BookletState(1));
        for (SHORT p = 1; p <= 6; ++p)
            f.Page(p, SHORT(10 + p));
        EXPECT_TRUE(std::filesystem::exists(folder.file("6.pg")));
        const GCountedPtr booklet = f.filter.Process(new GDocumentEnd(0));
        auto* replay = dynamic_cast<GCommandComposite*>(booklet.Get());
        ASSERT_NE(replay, nullptr);
        // Page number (900) to source (258), read back from the stored pages.
        std::map<SHORT, SHORT> sources;
        for (uint32_t i = 0; i < replay->ChildCount(); ++i) {
            auto* stored = dynamic_cast<GCommandCompositeOnDisk*>(replay->MemberAt(i));
            if (!stored)
                continue;
            const std::unique_ptr<MChildIterator> members(stored->NewChildIterator());
            ASSERT_TRUE(members->Advance());
            // The page start, or the null command in its place, laid out in a composite of
            // its own that went back into the store.
            std::vector<GCountedPtr> first;
            Flatten(members->Current(), first);
            ASSERT_FALSE(first.empty());
            MPersistentObject* state = Body(first.front());
            sources[ValueIn(state, 900)] = ValueIn(state, 258);
        }
        // Pages 1 and 2 (paired with the blanks 8 and 7) make the cover sheet, fed as page 1;
        // pages 3 and 6 the next sheet, fed as page 2.
        const std::map<SHORT, SHORT> expected{{1, 11}, {2, 11}, {3, 12}, {4, 14}, {5, 15}, {6, 12}};
        EXPECT_EQ(sources, expected);
    }
    GBookletFilter::InstallPageStore(before);
    diskFolder = nullptr;
}

} // namespace
