// The manual duplex filter: prints a two-sided document on a printer that cannot turn the
// sheet itself, or on media its duplex unit must not take. At the document start it decides,
// from the duplex setting (253), the media (259, 905) and the printer's configuration
// (manual mode 245, duplex-unit flag 204, the duplex unit's media list 188), whether the
// printer's own duplex stays, is switched off, or is replaced by manual duplex; a user form
// named after a paper the spooler knows only as a form (Executive (JIS), 16K) is printed as
// custom paper and looked up in the list as that paper, as the sheet judges it. In manual
// duplex every page is spooled, and the pages go in two passes: one parity of pages (odd or
// even, forward or backward, from the output bin and whether the reinsertion tray is
// installed) at the pass break, with a blank page completing an odd count, the other parity
// at the document end. First-pass pages are turned by 180 degrees when the binding needs it
// (duplex value other than 1); second-pass pages are fed from the reinsertion tray, or, when
// that tray asks for it (device code 1), every one but the first from the first page's tray.
// Without a pass break the document end sends both passes, one after the other.
//
// A filter whose reinsertion tray is 0 (as the factory makes it) marks the document end
// with 800 "test" and 801 = 1.
//
// Stored form: the element's part, then version word 1.
#pragma once

#include "filters/GPageSpoolFilter.h"

#include <cstdint>

class GManualDuplexFilter : public GPageSpoolFilter {
    M_CLASS(GManualDuplexFilter, GFilter, 1110, Trusted);

public:
    explicit GManualDuplexFilter(WORD reinsertionTray = 0, uint32_t key = 0);
    // The element's part and the reinsertion tray; the copy's own fields start empty.
    GManualDuplexFilter(const GManualDuplexFilter& other);
    GManualDuplexFilter& operator=(const GManualDuplexFilter&) = delete;
    ~GManualDuplexFilter() override;

    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;

    WORD GetReinsertionTray() const { return reinsertionTray_; }
    uint32_t GetPageCount() const { return pageCount_; }
    LONG GetManualMode() const { return manualMode_; }
    uint32_t GetFirstPassOrder() const { return firstPassOrder_; }
    uint32_t GetSecondPassOrder() const { return secondPassOrder_; }
    LONG GetTrayDeviceCode() const { return trayDeviceCode_; }

protected:
    void ResetSpool() override;
    bool WalksComposites() const override { return !engaged_ || compositeMode_; }
    void AddWholePage(const GCountedPtr& member, GPageStart* pageStart, GPageEnd* pageEnd) override;
    void AddGatheredPage(const GCountedPtr& page) override;

private:
    // Decides at the document start: whether manual duplex runs (and sets 253 as it decides).
    bool Decide(GDocumentStart* command);
    // Works out the orders of the two passes.
    void WorkOutPassOrders();
    // What a page start of the page numbered pageCount_ gets: the first page's settings, and
    // its tray or its rotation.
    void TreatPageStart(GCommand* pageStart);
    // Appends the pages of the order to the replay composite.
    void Emit(uint32_t order);
    // Completes an odd page count with a blank page.
    void CompleteWithBlank();

    WORD reinsertionTray_;
    GCountedPtr firstPageSettings_;
    uint32_t pageCount_ = 0;
    WORD outputBin_ = 0;
    WORD passTwoTray_ = 0;
    WORD duplexValue_ = 0;
    LONG manualMode_ = 0;
    uint32_t firstPassOrder_ = 0;
    uint32_t secondPassOrder_ = 0;
    LONG trayDeviceCode_ = -1;
    WORD firstPageTray_ = 0;
    uint32_t passBreakSeen_ = 0;
};
