// The booklet filter: a document printed as a booklet, sheets printed on both sides with two
// pages side by side that, folded in the middle and stacked, read in page order. While a
// document whose settings ask for a binding (279) passes, the filter collects its pages in
// the page spool (GBookletPageStore) and lets nothing of the document go on. At the document
// end (or a pass break) it pads the pages with blank pages to a multiple of four, puts them
// into booklet order (outermost sheet first, or innermost first with 288 = 1; binding 2
// mirrors each pair), gives the cover sheet page 1's media source and type and the next sheet
// page 2's, and sends the whole booklet on at once, laid out two up by a private n-up filter.
// The held-back document start carries what the n-up filter and the output need: two pages
// per sheet, duplex, and the booklet sheet media (281) in place of the document media.
//
// Stored form after the pipeline element's part: version word 1 (a restore reads it and does
// not compare it); the filter's own fields are not stored.
#pragma once

#include "filters/GBookletPageStore.h"
#include "filters/GFilter.h"
#include "kv/KvCString.h"

#include <cstdint>
#include <memory>
#include <vector>

class GJobCommandBuilder;
class GNupFilter;

class GBookletFilter : public GFilter {
    M_CLASS(GBookletFilter, GFilter, 1105, Trusted);
    M_STORED_FORM(GBookletFilter);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr DWORD kWeight = 62;
    // The answer of a handler whose page could not be spooled.
    static constexpr WORD kSpoolError = 2;
    // Makes the page spool of one filter; null when none can be made.
    using PageStoreMaker = std::unique_ptr<GBookletPageStore> (*)();

    GBookletFilter();
    // The pipeline element's part; the own fields empty.
    GBookletFilter(const GBookletFilter& other);
    GBookletFilter& operator=(const GBookletFilter&) = delete;
    // Lets go of everything the filter holds: the pages, the spool, the n-up filter.
    ~GBookletFilter() override;

    // The same class, then the pipeline element's comparison.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The pipeline element's reset; the n-up filter goes.
    void Reset() override;
    GCountedPtr ApplyCommand(GCommand* command) override;
    // Nothing: the filter reads the commands' bodies itself.
    void MergeAttribute(MPersistentObject* attribute) override;
    WORD ApplyChanged(uint32_t key) override;
    // The n-up filter's scale for the booklet's settings (mode becomes 3); (0, 0) when mode
    // is 3 or no booklet has begun.
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    // 62 while the document's binding is greater than 0.
    DWORD GetWeight() override;

    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;

    // The page numbers (1 to n, n a multiple of 4) in booklet order: sheet by sheet, outermost
    // first unless sheetOrder is 1, each pair read left to right (mirrored with binding 2).
    static std::vector<uint32_t> BookletOrder(uint32_t n, SHORT binding, SHORT sheetOrder);
    // Replaces the maker of page spools (null: none); answers the one before.
    static PageStoreMaker InstallPageStore(PageStoreMaker maker);

    // What tests read.
    SHORT GetBinding() const { return binding_; }
    SHORT GetSheetOrder() const { return sheetOrder_; }
    uint32_t GetPageCounter() const { return pageCounter_; }
    size_t GetPageCount() const { return pages_.size(); }
    const MPersistentObject* GetSavedSettings() const { return savedSettings_.Get(); }

private:
    // A page's media source and media-type name.
    struct Feed {
        SHORT source = 0;
        KvCString type;
        bool operator==(const Feed& other) const {
            return source == other.source && type == other.type;
        }
    };

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // The document end's and the pass break's work: pad, order, lay out, hand on.
    WORD Flush(GCommand* closing);
    // The pages into booklet order, appended to the replay composite.
    void OrderPages();
    // The cover matching of one pair of pages; 1 when cover and body differ.
    int MatchCover(int index, MPersistentObject* first, MPersistentObject* second);
    Feed ReadFeed(MPersistentObject* page);
    void GiveFeed(MPersistentObject* page, const Feed& feed);
    GNupFilter* NupFilter();
    // Lets go of the pages, the replay composite, the open page and the template.
    void ClearSpool();
    // ClearSpool, then the filter stands aside; the n-up filter and saved settings go.
    void ResetSpool();
    // The command in a new error command with the handler's result; a spool error's carries
    // what the page store knows of the file it could not write.
    GCountedPtr SpoolError(WORD result, GCommand* command) const;

    std::unique_ptr<GBookletPageStore> store_;
    std::vector<GCountedPtr> pages_;
    GCountedPtr replay_;
    GCountedPtr template_;
    uint32_t pageCounter_ = 0;
    GJobCommandBuilder* builder_ = nullptr;
    uint32_t passBreakSeen_ = 0;
    SHORT binding_ = 0;
    SHORT sheetOrder_ = 0;
    std::unique_ptr<GNupFilter> nup_;
    GCountedPtr savedSettings_;
    DWORD weight_ = 0;
    Feed cover_;
    Feed body_;
};
