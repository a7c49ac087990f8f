// The copy-page filter: makes the copies of a document page by page itself instead of asking
// the printer for them. A document that starts with a copy count of 2 or more, asked for as
// page repeats rather than whole-document repeats, on a printer whose configuration maps the
// document's key-907 value to the selection text "LOW", has its copy settings (291, 257) set
// to 1; every page is spooled, and at the document end the whole document goes downstream as
// one composite in which each stored page stands as many times in a row as copies were asked
// for. A page start or page end whose own 257 asks for more copies changes the count from
// that page on. Any other document passes untouched.
//
// At a pass break the pages collected so far go downstream; after it, composites are read
// member by member (composite mode), and the pages of the second pass go at the document end.
//
// Stored form: the element's part, then version word 1.
#pragma once

#include "filters/GPageSpoolFilter.h"

#include <cstdint>

class GCopyPageFilter : public GPageSpoolFilter {
    M_CLASS(GCopyPageFilter, GFilter, 1113, Trusted);

public:
    explicit GCopyPageFilter(uint32_t key = 0);
    // The element's part; the copy's own fields start at their defaults.
    GCopyPageFilter(const GCopyPageFilter& other);
    GCopyPageFilter& operator=(const GCopyPageFilter&) = delete;
    ~GCopyPageFilter() override;

    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;

    uint32_t GetCopyCount() const { return copyCount_; }
    uint32_t GetPageCounter() const { return pageCounter_; }

protected:
    void ResetSpool() override;
    void AddWholePage(const GCountedPtr& member, GPageStart* pageStart, GPageEnd* pageEnd) override;
    void AddGatheredPage(const GCountedPtr& page) override;

private:
    // Whether the document start asks this filter to make the copies (and takes them over).
    bool TakesCopiesOver(GDocumentStart* command);
    // The page's own copy count from its 257 (then set to 1), else the document's.
    uint32_t PageCopies(GCommand* command);
    // Appends the list entries from the first that this boundary sends.
    void Flush();

    uint32_t pageCounter_ = 0;
    uint32_t extraEntries_ = 0;
    uint32_t passBreakSeen_ = 0;
    uint32_t copyCount_ = 1;
};
