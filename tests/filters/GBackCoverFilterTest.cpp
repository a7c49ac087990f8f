/*
 * Tests GBackCoverFilter, which puts a cover page (a page start and a page end) before a
 * document's end. The cover's paper source value 258 comes from value 921 in mode 2, or from the
 * first page in mode 1, as value 920 in the document start chooses. With 253 set to 1 it may also
 * add a blank page before the cover. Page builds page starts, Document runs a whole document and
 * returns what its end became, and Classes reduces that answer to class ids. Checking the cover
 * and blank page bodies shows which settings each took.
 */
#include "filters/GBackCoverFilter.h"
#include "graphics/GControlCommands.h"
#include "tests/filters/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagefilters;

namespace {

// A page start with paper source 258 on media of the id (none for -1).
GCountedPtr Page(SHORT source, int mediaId = 1) {
    // With mediaId -1 there is no media list at all; otherwise there is one media of that id with
    // fixed sizes.
    if (mediaId < 0)
        return GCountedPtr(MakePageStart(MakeState(256, {{258, source}})));
    return GCountedPtr(MakePageStart(MakeState(
        256, {{258, source}}, {MakeMedia(WORD(mediaId), {5100, 6600}, {4900, 6400}, {100, 100})})));
}

// Runs a document of pages through the filter and answers what its end became.
GCountedPtr Document(GBackCoverFilter& filter, Values document, std::vector<GCountedPtr> pages) {
    // No builder is given, and only the document end's answer is returned; the answers to the
    // pages and page ends are dropped.
    filter.Process(MakeDocumentStart(nullptr, MakeState(246, document)));
    for (const GCountedPtr& page : pages) {
        filter.Process(AsCommand(page.Get()));
        filter.Process(new GPageEnd(0));
    }
    return filter.Process(new GDocumentEnd(0));
}

std::vector<KvClassId> Classes(const GCountedPtr& answer) {
    std::vector<KvClassId> classes;
    for (GCommand* member : Members(answer))
        classes.push_back(member->classId());
    return classes;
}

constexpr KvClassId kStart = GPageStart::kClassId;
constexpr KvClassId kEnd = GPageEnd::kClassId;
constexpr KvClassId kDocEnd = GDocumentEnd::kClassId;

// Mode 2, source 7 and 253 set to 0, with pages from sources 3 and 4, give [start, end, docEnd].
// The cover has its own body with 258 = 7 and a media, while the last page keeps 258 = 4. After
// the document end the last-page settings are gone.
TEST(GBackCoverFilterTest, TheCoverGoesBeforeTheDocumentEndFromTheChosenSource) {
    GBackCoverFilter filter;
    const GCountedPtr last = Page(4);
    const GCountedPtr end = Document(filter, {{920, 2}, {921, 7}, {253, 0}}, {Page(3), last});
    EXPECT_EQ(Classes(end), (std::vector<KvClassId>{kStart, kEnd, kDocEnd}));
    // The cover carries the last page's settings with the cover source; the last page, gone
    // on already, keeps its own.
    MPersistentObject* cover = Members(end)[0]->GetBody();
    EXPECT_EQ(ValueIn(cover, 258)->GetValue(), 7);
    EXPECT_NE(MediaIn(cover), nullptr);
    EXPECT_NE(cover, AsCommand(last.Get())->GetBody());
    EXPECT_EQ(ValueIn(AsCommand(last.Get())->GetBody(), 258)->GetValue(), 4);
    EXPECT_EQ(filter.GetLastPageSettings(), nullptr);
}

// Mode 2 is enabled only when 921 is present. Mode 1 is enabled with source 0 until a page
// arrives. Weight is 0 in every case.
TEST(GBackCoverFilterTest, ModeAndSourceFromTheDocumentStart) {
    struct Case {
        const char* name;
        Values values;
        bool enabled;
        WORD source;
    } const cases[] = {
        {"mode 2 with 921", {{920, 2}, {921, 5}}, true, 5},
        {"mode 2 without 921", {{920, 2}}, false, 0},
        {"mode 0", {{920, 0}, {921, 5}}, false, 0},
        {"no mode", {{921, 5}}, false, 0},
        {"mode 1 waits for the first page", {{920, 1}, {921, 5}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBackCoverFilter filter;
        filter.Process(MakeDocumentStart(nullptr, MakeState(246, c.values)));
        EXPECT_EQ(filter.IsEnabled(), c.enabled);
        EXPECT_EQ(filter.GetCoverSource(), c.source);
        EXPECT_EQ(filter.GetWeight(), 0u);
    }
}

// Mode 2 without 921 adds no cover, and the page counter stays 0.
TEST(GBackCoverFilterTest, ADisabledFilterLetsTheDocumentPassAndCountsNothing) {
    GBackCoverFilter filter;
    const GCountedPtr end = Document(filter, {{920, 2}}, {Page(3)});
    EXPECT_EQ(Classes(end), (std::vector<KvClassId>{kDocEnd}));
    EXPECT_EQ(filter.GetPageCounter(), 0u);
    EXPECT_EQ(filter.GetLastPageSettings(), nullptr);
}

// One filter object runs two documents: mode 0 adds nothing to the first, and mode 2 adds a cover
// to the second.
TEST(GBackCoverFilterTest, EachDocumentOfAJobDecidesForItself) {
    GBackCoverFilter filter;
    EXPECT_EQ(Classes(Document(filter, {{920, 0}}, {Page(3)})), (std::vector<KvClassId>{kDocEnd}));
    EXPECT_EQ(Classes(Document(filter, {{920, 2}, {921, 6}}, {Page(3)})),
              (std::vector<KvClassId>{kStart, kEnd, kDocEnd}));
}

// With pages from sources 3, 4 and 5, the source stays 3, and the cover's 258 is 3.
TEST(GBackCoverFilterTest, Mode1TakesTheSourceOfTheFirstPageOnly) {
    GBackCoverFilter filter;
    const GCountedPtr end = Document(filter, {{920, 1}}, {Page(3), Page(4), Page(5)});
    EXPECT_EQ(filter.GetCoverSource(), 3);
    EXPECT_EQ(ValueIn(Members(end)[0]->GetBody(), 258)->GetValue(), 3);
}

// On media with a nonzero id even two pages get the blank page. With id 0 or no media, only an odd
// count does: for example, three pages without media give a blank page then the cover.
TEST(GBackCoverFilterTest, DuplexAddsABlankPageByTheMediaRule) {
    struct Case {
        const char* name;
        int pages;
        int mediaId;
        bool blank;
    } const cases[] = {
        // Any page on media with an id makes the count odd: even two pages get the blank.
        {"2 pages, media id 1", 2, 1, true},    {"1 page, media id 1", 1, 1, true},
        {"2 pages, media id 0", 2, 0, false},   {"3 pages, media id 0", 3, 0, true},
        {"1 page, media id 0", 1, 0, true},     {"2 pages without media", 2, -1, false},
        {"3 pages without media", 3, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBackCoverFilter filter;
        std::vector<GCountedPtr> pages;
        for (int i = 0; i < c.pages; ++i)
            pages.push_back(Page(SHORT(3 + i), c.mediaId));
        const GCountedPtr end = Document(filter, {{920, 2}, {921, 9}, {253, 1}}, pages);
        if (!c.blank) {
            EXPECT_EQ(Classes(end), (std::vector<KvClassId>{kStart, kEnd, kDocEnd}));
            continue;
        }
        ASSERT_EQ(Classes(end), (std::vector<KvClassId>{kStart, kEnd, kStart, kEnd, kDocEnd}));
        // The blank page keeps the last page's source; the cover takes its own.
        EXPECT_EQ(ValueIn(Members(end)[0]->GetBody(), 258)->GetValue(), 3 + c.pages - 1);
        EXPECT_EQ(ValueIn(Members(end)[2]->GetBody(), 258)->GetValue(), 9);
    }
}

// Even with 253 set to 1, a document with no pages gets no cover or blank page.
TEST(GBackCoverFilterTest, ADocumentWithoutPagesOrAfterAnAbortEndsAlone) {
    GBackCoverFilter filter;
    EXPECT_EQ(Classes(Document(filter, {{920, 2}, {921, 9}, {253, 1}}, {})),
              (std::vector<KvClassId>{kDocEnd}));

    GBackCoverFilter aborted;
    aborted.Process(MakeDocumentStart(nullptr, MakeState(246, {{920, 2}, {921, 9}})));
    const GCountedPtr page = Page(3);
    aborted.Process(AsCommand(page.Get()));
    EXPECT_NE(aborted.GetLastPageSettings(), nullptr);
    // The abort clears the settings taken from the page before it.
    aborted.Process(new GJobAbort(0));
    EXPECT_EQ(aborted.GetLastPageSettings(), nullptr);
}

} // namespace
