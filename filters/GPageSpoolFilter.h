// What the page filters that spool whole pages share (copy page, manual duplex, reverse
// order): the page spool, their stored form (the element's part and version word 1, no
// fields), the command road through them, and the walk over composites that carry whole
// pages, such as the replay composite of another spooling filter upstream.
//
// A spooling filter never merges command bodies and never applies attributes. While it is
// engaged nothing of the document leaves it before a boundary: the document start is held in
// the replay composite, pages go to the spool, and the document end or pass break is
// replaced by the replay composite. A graphic, a null command or any other command that is
// not a document, page or control command goes into the open page; outside a page it passes
// unchanged, as there is no page to keep it in.
//
// A stored page is read (its page start and page end found) under the page-store lock. A
// page split over several composites is gathered, across calls, until its page end, the
// document end or a job abort. An error command met in a composite (a page an upstream
// spool could not read back), or a stored page of the walk that cannot be read back, ends
// the walk: the spool is dropped and the error goes on in the composite's place, so that
// the job fails as it would had the page reached the printer.
#pragma once

#include "filters/GFilter.h"
#include "filters/GPageSpool.h"

#include <cstdint>

class GValueAttribute;

class GPageSpoolFilter : public GFilter {
    M_STORED_FORM(GPageSpoolFilter);

public:
    static constexpr uint32_t kVersion = 1;
    // The weight of an engaged copy-type filter.
    static constexpr DWORD kWeight = 4;
    // The handler result of a spool failure, the error id of the command that failed.
    static constexpr WORD kSpoolFailed = 2;

    ~GPageSpoolFilter() override;

    // The same class and the element's test.
    bool IsSameContents(const MPersistentObject* other) const override;

    GCountedPtr Process(GCommand* command) override;
    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return engaged_ ? kWeight : 0; }

    bool IsEngaged() const { return engaged_ != 0; }
    bool IsCompositeMode() const { return compositeMode_ != 0; }
    const GPageSpool& Spool() const { return spool_; }

protected:
    GPageSpoolFilter(const char16_t* pageExtension, const char16_t* fontExtension, uint32_t key);
    // The element's part of other; a spool of its own, empty.
    GPageSpoolFilter(const GPageSpoolFilter& other, const char16_t* pageExtension,
                     const char16_t* fontExtension);

    // Drops every page, the replay composite and the open page, gives the spool's folder up
    // and disables the filter. Filters add what they keep beside the spool.
    virtual void ResetSpool();
    // Whether a composite is walked member by member rather than command by command.
    virtual bool WalksComposites() const { return !engaged_ || compositeMode_; }
    // A composite member of the walk that holds a whole page (its page start and page end
    // read from it); a filter keeps it in its page list.
    virtual void AddWholePage(const GCountedPtr& member, GPageStart* pageStart,
                              GPageEnd* pageEnd) = 0;
    // A page gathered from several members, now whole.
    virtual void AddGatheredPage(const GCountedPtr& page) = 0;

    // The page start or page end of a page member (a copy read back from a stored page,
    // under the page-store lock), or null.
    static GCountedPtr FindInPage(GCommand* page, KvClassId id);
    // Puts a changed page start or end back into a stored page; a composite in memory holds
    // the object itself already.
    static void PutBackIntoPage(GCommand* page, const GCountedPtr& command);
    // The value attribute of key in the command's body, or null.
    static GValueAttribute* ValueIn(GCommand* command, uint32_t key);

    void ForgetGatheredPage() { gathering_.Release(); }
    // The command in a new error command with the handler's result; a spool failure's
    // carries what the spool knows of the file it could not write.
    GCountedPtr SpoolError(WORD result, GCommand* command) const;

    GPageSpool spool_;
    uint32_t engaged_ = 0;
    uint32_t compositeMode_ = 0;

private:
    void Save(MFieldWriter out) const;
    // Reads the version word without comparing it.
    void Restore(MFieldReader in);
    GCountedPtr Walk(GCommand* composite);
    // Takes a page member of the walk; the error command of a stored page that cannot be
    // read back, or null.
    GCountedPtr WalkPageMember(const GCountedPtr& member, bool& taken);
    // Ends the walk on a failure met in it: the spool is dropped and the error goes on in
    // the composite's place.
    GCountedPtr Failed(const GCountedPtr& error);

    // The page the walk gathers from several members.
    GCountedPtr gathering_;
};
