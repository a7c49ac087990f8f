// The reverse-order filter: sends the pages of a document last to first, so that a face-up
// output stack comes out in reading order. A document whose key 710 is 1 has every page
// spooled; at the document end the document start, the stored pages from last to first and
// the document end go downstream in one composite. Any other document passes untouched.
//
// Two-sided letterhead (the configuration's 308 set, the document's media "Letterhead",
// duplex 253 on and 905 clear; worked out anew at every document start): a blank page goes
// in wherever a page that would fall on the back of a sheet changes paper source (258) or
// media type, and a blank page completes an odd count, so that every front side stays a
// front side once the order is reversed. Blank pages are made from the first page's
// settings.
//
// A pass break sends the pages collected so far, reversed, with the pass break; the pages of
// the next pass are collected anew and sent, reversed, with the document end.
//
// Stored form: the element's part, then version word 1.
#pragma once

#include "filters/GPageSpoolFilter.h"
#include "kv/KvCString.h"

#include <cstdint>

class GReverseFilter : public GPageSpoolFilter {
    M_CLASS(GReverseFilter, GFilter, 1109, Trusted);

public:
    explicit GReverseFilter(uint32_t key = 0);
    // The element's part; the copy's own fields start at their defaults.
    GReverseFilter(const GReverseFilter& other);
    GReverseFilter& operator=(const GReverseFilter&) = delete;
    ~GReverseFilter() override;

    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;

    bool IsLetterheadDuplex() const { return letterheadDuplex_ != 0; }
    uint32_t GetPageCount() const { return pageCount_; }

protected:
    void ResetSpool() override;
    void AddWholePage(const GCountedPtr& member, GPageStart* pageStart, GPageEnd* pageEnd) override;
    void AddGatheredPage(const GCountedPtr& page) override;

private:
    // Sends the pages collected, last first, then the boundary command, and lets go of them.
    void SendReversed(GCommand* boundary);
    void AddBlankPage();

    uint32_t pageCount_ = 0;
    uint32_t letterheadDuplex_ = 0;
    GCountedPtr firstPageSettings_;
    WORD lastPaperSource_ = 0;
    uint32_t needsBlank_ = 0;
    KvCString lastMediaType_;
};
