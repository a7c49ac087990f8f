// Ends a document with an extra page, the back cover, fed from a chosen paper source: at the
// document end one more page goes out (the settings of the last page with the source
// replaced), and for two-sided printing a blank page first when the media rule asks for one.
//
// Settings of the document: 920 (0 none, 1 the source of the first page, 2 the source of
// 921), 921, 253 (duplex); of pages: 258 (paper source), 259 (media). The media rule: after
// any page whose media id is not 0 the page count is made odd, so that a duplex document on
// such media gets a blank page before the cover; a page without media counts as id 0.
//
// The cover is made from a copy of the last page's settings: the last page itself, which has
// gone on already and may be held downstream, keeps its own source. A document end with no
// page before it passes alone.
//
// Stored form after the element's part: version word 1 only.
#pragma once

#include "filters/GFilter.h"
#include "persist/GCountedPtr.h"

#include <cstdint>

class GBackCoverFilter : public GFilter {
    M_CLASS(GBackCoverFilter, GFilter, 1111, Trusted);
    M_STORED_FORM(GBackCoverFilter);

public:
    static constexpr uint32_t kVersion = 1;

    enum Mode : WORD { kNoCover = 0, kFirstPageSource = 1, kChosenSource = 2 };

    GBackCoverFilter();
    explicit GBackCoverFilter(uint32_t key);
    GBackCoverFilter(const GBackCoverFilter& other) = default;
    ~GBackCoverFilter() override;

    // The same class and the element's test.
    bool IsSameContents(const MPersistentObject* other) const override;

    // A document start reaches the filter even while it is disabled, so that each document
    // decides for itself; every other command passes a disabled filter untouched.
    GCountedPtr Process(GCommand* command) override;
    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }
    // Reads the cover settings and engages or disables the filter; 0.
    WORD VisitDocumentStart(GDocumentStart* command) override;

    DWORD GetPageCounter() const { return pageCounter_; }
    WORD GetMode() const { return mode_; }
    WORD GetCoverSource() const { return coverSource_; }
    WORD GetDuplex() const { return duplex_; }
    MPersistentObject* GetLastPageSettings() const { return lastPageSettings_.Get(); }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void CountPage(GCommand& command);
    GCountedPtr EndDocument(GCommand* command);

    GCountedPtr lastPageSettings_;
    DWORD pageCounter_ = 0;
    WORD mode_ = kNoCover;
    WORD coverSource_ = 0;
    WORD duplex_ = 0;
};
