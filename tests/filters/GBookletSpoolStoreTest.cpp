// The booklet filter over the page spool, as a real job uses it: the pages kept on disk in a
// folder of the document's own under the printer's temporary directory, and every file and
// the folder gone once the booklet has been let go, on every way out of a document.
#include "filters/GBookletSpoolStore.h"
#include "filters/GBookletFilter.h"
#include "filters/GPageSpool.h"
#include "graphics/GGraphicBundle.h"
#include "model/ModelKeys.h"
#include "tests/filters/LayoutTestSupport.h"
#include "tests/filters/SpoolTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// A job's builder that also turns Letter the way the printer's paper table would, for the
// booklet's two-up layout.
class BookletBuilder : public spooltest::SpoolBuilder {
public:
    using SpoolBuilder::SpoolBuilder;
    GMedia* MakeMedia(WORD id, WORD, WORD, LONG rotation) override {
        return id == 2 ? new GMedia(layout::Letter(rotation)) : nullptr;
    }
};

class BookletSpoolTest : public spooltest::SpoolTest {
protected:
    void SetUp() override {
        SpoolTest::SetUp();
        booklet_ = std::make_unique<BookletBuilder>(0, printer_.get());
    }
    void TearDown() override {
        booklet_.reset();
        SpoolTest::TearDown();
    }

    // A booklet document (binding 1, Letter) from the builder given (the test's own when
    // null): what left the filter.
    GCountedPtr Begin(GBookletFilter& filter, GJobCommandBuilder* builder = nullptr) {
        auto* settings = new GState(246);
        settings->AddChild(new GValueAttribute(1, keys::kBooklet));
        settings->AddChild(new GMedia(layout::Letter(0, "Bond")));
        settings->AddChild(new GValueAttribute(0, 265));
        return Send(filter, new GDocumentStart(KvWString(u"Booklet"), KvWString(u"Office"),
                                               builder ? builder : booklet_.get(), settings, 0));
    }
    // A Letter page numbered n (key 900), drawn on; whether the filter held all of it back.
    static bool Page(GBookletFilter& filter, SHORT n, bool end = true) {
        GState* state = layout::PageState(layout::Letter(0, "Bond"));
        state->AddChild(new GValueAttribute(n, spooltest::kPageNumberKey));
        bool held = Held(Send(filter, new GPageStart(state, 0)));
        held = Held(Send(filter,
                         new GRectangleGraphic(GShortRect{0, 0, 10, 10}, new GGraphicBundle, 0))) &&
               held;
        if (end)
            held = Held(Send(filter, new GPageEnd(0))) && held;
        return held;
    }
    static bool Held(const GCountedPtr& left) {
        return left && left->classId() == GNoCommand::kClassId;
    }

    // The page files (".pg") in the spool's folders.
    Words PageFiles() const {
        Words files;
        for (const std::string& folder : SpoolFolders())
            for (const std::string& name : spooltest::FilesIn(temp_.file(folder)))
                if (name.size() > 3 && name.compare(name.size() - 3, 3, ".pg") == 0)
                    files.push_back(name);
        return files;
    }
    // The folders left once the job's fonts were let go too.
    Words FoldersLeft() {
        booklet_->Database().ReleaseAll();
        return SpoolFolders();
    }

    std::unique_ptr<BookletBuilder> booklet_;
};

// The page numbers of a booklet in the order it was sent, 0 for a blank page: each page is a
// stored page whose first member, laid out two up, carries the page's state.
std::vector<SHORT> Numbers(const GCountedPtr& booklet) {
    std::vector<SHORT> numbers;
    auto* replay = dynamic_cast<GCommandComposite*>(booklet.Get());
    if (!replay)
        return numbers;
    for (uint32_t i = 0; i < replay->ChildCount(); ++i) {
        MPersistentObject* entry = replay->MemberAt(i);
        if (entry->classId() == GCommandComposite::kClassId) {
            numbers.push_back(0);
            continue;
        }
        auto* stored = dynamic_cast<GCommandCompositeOnDisk*>(entry);
        if (!stored)
            continue;
        const GPageStoreLock::Hold hold;
        const std::unique_ptr<MChildIterator> members(stored->NewChildIterator());
        if (!members->Advance())
            continue;
        std::vector<GCountedPtr> first;
        layout::Flatten(members->Current(), first);
        numbers.push_back(first.empty() ? SHORT(-1)
                                        : layout::ValueIn(layout::Body(first.front()),
                                                          spooltest::kPageNumberKey));
    }
    return numbers;
}

TEST_F(BookletSpoolTest, ABookletOfPagesOnDiskLeavesAtItsEndAndTakesItsFilesWithIt) {
    // No maker installed: the filter keeps its pages in the page spool.
    GBookletFilter filter;
    EXPECT_TRUE(Held(Begin(filter)));
    ASSERT_TRUE(filter.IsEnabled());
    for (SHORT p = 1; p <= 5; ++p)
        EXPECT_TRUE(Page(filter, p)) << p;
    // One folder of the document's own, a page file each, named from the page number.
    ASSERT_EQ(SpoolFolders().size(), 1u);
    EXPECT_EQ(PageFiles(), (Words{"1.pg", "2.pg", "3.pg", "4.pg", "5.pg"}));

    GCountedPtr booklet = Send(filter, new GDocumentEnd(0));
    // Five pages and three blanks, outermost sheet first.
    EXPECT_EQ(Numbers(booklet), (std::vector<SHORT>{0, 1, 2, 0, 0, 3, 4, 5}));
    const Words spelt = spooltest::Spelt(booklet);
    ASSERT_FALSE(spelt.empty());
    EXPECT_EQ(spelt.front(), "DS");
    EXPECT_EQ(spelt.back(), "DE");
    // Downstream still reads the pages; once it lets go, nothing is left.
    EXPECT_EQ(PageFiles().size(), 5u);
    booklet.Release();
    EXPECT_EQ(PageFiles(), Words{});
    EXPECT_EQ(FoldersLeft(), Words{});

    // The next document spools beside nothing of the first.
    EXPECT_TRUE(Held(Begin(filter)));
    EXPECT_TRUE(Page(filter, 7));
    EXPECT_EQ(PageFiles(), Words{"1.pg"});
    booklet = Send(filter, new GDocumentEnd(0));
    EXPECT_EQ(Numbers(booklet), (std::vector<SHORT>{0, 7, 0, 0}));
    booklet.Release();
    EXPECT_EQ(FoldersLeft(), Words{});
}

TEST_F(BookletSpoolTest, NothingIsLeftOnDiskAfterAnAbortAPassBreakOrTheFiltersEnd) {
    {
        // An abort with pages stored and one open.
        GBookletFilter filter;
        Begin(filter);
        Page(filter, 1);
        Page(filter, 2);
        Page(filter, 3, false);
        EXPECT_EQ(PageFiles(), (Words{"1.pg", "2.pg", "3.pg"}));
        const GCountedPtr left = Send(filter, new GJobAbort(0));
        ASSERT_TRUE(left);
        EXPECT_EQ(left->classId(), GJobAbort::kClassId);
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_EQ(PageFiles(), Words{});
        EXPECT_EQ(FoldersLeft(), Words{});
    }
    {
        // A pass break sends the booklet; what follows passes and is not stored.
        GBookletFilter filter;
        Begin(filter);
        Page(filter, 1);
        Page(filter, 2);
        GCountedPtr booklet = Send(filter, new GPassBreak(0));
        EXPECT_EQ(Numbers(booklet), (std::vector<SHORT>{0, 1, 2, 0}));
        EXPECT_EQ(spooltest::Spelt(booklet).back(), "PB");
        EXPECT_FALSE(Page(filter, 3));
        EXPECT_EQ(PageFiles(), (Words{"1.pg", "2.pg"}));
        const GCountedPtr end = Send(filter, new GDocumentEnd(0));
        EXPECT_EQ(spooltest::Spelt(end), Words{"DE"});
        booklet.Release();
        EXPECT_EQ(FoldersLeft(), Words{});
    }
    {
        // A filter that goes in the middle of a document takes its pages with it.
        auto filter = std::make_unique<GBookletFilter>();
        Begin(*filter);
        Page(*filter, 1);
        Page(*filter, 2, false);
        EXPECT_EQ(PageFiles().size(), 2u);
        filter.reset();
        EXPECT_EQ(FoldersLeft(), Words{});
    }
}

// A booklet whose pages have nowhere to go fails, naming the folder it could not make its
// own in and why: its pages printed one a sheet would be a job nobody asked for.
TEST_F(BookletSpoolTest, ABookletWhoseSpoolCannotBeginFails) {
    std::ofstream(temp_.file("file")) << "not a folder";
    const struct {
        const char* where; // the printer's temporary directory, in the test's folder
        int error;
    } cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(printer_->SetText(u"TempDirectoryLocation",
                                      platform::WinPath::fromPosix(temp_.file(c.where))));
        GBookletFilter filter;
        const GCountedPtr left = Begin(filter);
        ASSERT_EQ(spooltest::Spelt(left), Words{"error2"});
        const KvFileFailure& failure = static_cast<GErrorCommand*>(left.Get())->GetFileFailure();
        EXPECT_EQ(failure.file, temp_.file(c.where));
        EXPECT_EQ(failure.systemError, c.error);
        EXPECT_TRUE(failure.makingFolder);
        EXPECT_FALSE(filter.IsEnabled());
        EXPECT_FALSE(Page(filter, 1)) << "the pages pass";
    }
    EXPECT_EQ(SpoolFolders(), Words{"file"});
}

TEST_F(BookletSpoolTest, TheSpoolNamesItsFilesWithTheExtensionsAsked) {
    GBookletSpoolStore store;
    EXPECT_FALSE(store.IsPageOpen());
    ASSERT_TRUE(store.BeginDocument(booklet_.get(), KvWString(u".pg"), KvWString(u".fnt")));
    ASSERT_NE(store.Spool(), nullptr);
    auto* start = new GPageStart(layout::PageState(layout::Letter()), 0);
    const GCountedPtr heldStart(start);
    ASSERT_TRUE(store.BeginPage(*start, 2));
    EXPECT_TRUE(store.IsPageOpen());
    EXPECT_EQ(store.Spool()->FontFileName(), store.Spool()->Folder() + KvWString(u"\\2.fnt"));
    auto* end = new GPageEnd(0);
    const GCountedPtr heldEnd(end);
    GCountedPtr page;
    EXPECT_EQ(store.EndPage(*end, page), GBookletPageStore::PageEnd::kStored);
    EXPECT_FALSE(store.IsPageOpen());
    ASSERT_TRUE(page);
    EXPECT_EQ(PageFiles(), Words{"2.pg"});
    // Released, the spool stores nothing more; the page stored stays until it is let go.
    store.Release();
    auto* next = new GPageStart(layout::PageState(layout::Letter()), 0);
    const GCountedPtr heldNext(next);
    EXPECT_FALSE(store.BeginPage(*next, 3));
    EXPECT_EQ(PageFiles(), Words{"2.pg"});
    page.Release();
    EXPECT_EQ(FoldersLeft(), Words{});
}

} // namespace
