// Reduces the filled rectangles that reach the output side. Borderless rectangles filled with
// a colour (no visible pen, a brush whose paint is not of class 153, no clip or a clip to the
// page or to one rectangle) are held back in a pending list instead of being passed on;
// overlapping ones are cut so that an area covered twice is sent once (or, for two
// exclusive-or rectangles of one colour, not at all), and the pieces left are sent as one
// command composite, ahead of the next command of another kind.
//
// Merging a new rectangle W into a pending one P, by their mix codes (the raster operation
// folded to 1..16: 13 copies, 7 is exclusive or):
//   - W copies (13): W keeps the common part whole, P loses it;
//   - both exclusive or, one colour: neither paints the common part;
//   - W exclusive or over a black copy: the common part becomes a copy in W's colour;
//   - anything else, or a paint that is no plain colour: the merge stops, W goes whole to
//     the end of the list and the list is sent at once.
// At most 1,000 records are offered to; a new rectangle beyond them sends the list and
// follows it. A merge that would grow the list past 4,000 records, or that cannot allocate
// a piece, stops as well; in the second case the rectangle itself follows the list unchanged,
// so that nothing of it is lost.
//
// Stored form after the element's part: version word 1 only. The pending list is not stored.
#pragma once

#include "filters/GFilter.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <vector>

class GRectangleGraphic;

class GReducingFilter : public GFilter {
    M_CLASS(GReducingFilter, GFilter, 1112, Trusted);
    M_STORED_FORM(GReducingFilter);

public:
    static constexpr uint32_t kVersion = 1;
    // Records pending beyond which a new rectangle is refused.
    static constexpr uint32_t kOfferLimit = 1000;
    // Records beyond which a merge stops.
    static constexpr uint32_t kRecordBound = 4000;

    // Flag bits of a record.
    static constexpr WORD kClippedToPage = 1;
    static constexpr WORD kNoBrush = 2;
    static constexpr WORD kNoPen = 4;
    static constexpr WORD kNoFillMode = 8;
    static constexpr WORD kNoJoint = 16;

    // What a test or a caller sees of one pending record.
    struct PendingRect {
        LONG left, top, right, bottom;
        WORD flags;
        WORD mixCode;
        WORD code;
        LONG kind;
        bool operator==(const PendingRect&) const = default;
    };

    GReducingFilter();
    explicit GReducingFilter(uint32_t key);
    // The element's copy; the copy starts with nothing pending.
    GReducingFilter(const GReducingFilter& other);
    GReducingFilter& operator=(const GReducingFilter&) = delete;
    // Frees every pending record.
    ~GReducingFilter() override;

    // A document start enables the filter and forgets what is pending; an eligible rectangle
    // is held back (a GNoCommand goes on in its place); any other command goes on behind what
    // is pending, in one composite.
    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    DWORD GetWeight() override { return 0; }

    // Whether the rectangle is one the filter holds back.
    static bool IsEligible(GCommand* command);
    // The folded raster-operation code: (((code & 0x30) >> 2) | (code & 3)) + 1.
    static WORD MixCode(WORD code) { return WORD((((code & 0x30) >> 2) | (code & 3)) + 1); }

    uint32_t GetPendingCount() const { return count_; }
    std::vector<PendingRect> GetPending() const;

protected:
    struct Record;
    // A new record copied from one (null when memory cannot be had). Tests make it fail.
    virtual Record* CopyRecord(const Record& record);

private:
    struct List {
        Record* head = nullptr;
        Record* tail = nullptr;
        bool Empty() const { return head == nullptr; }
        void PushBack(Record* record);
        Record* PopFront();
        void Remove(Record* record);
        void FreeAll();
    };
    enum class Offer { kAccepted, kFull, kStopped, kFailed };

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    // Null when the rectangle's bundle lacks a raster operation or a brush.
    static Record* MakeRecord(GRectangleGraphic& rectangle);
    static GCommand* Rebuild(const Record& record);
    void Discard();
    // A composite of the rebuilt pending rectangles, in order (null with nothing pending);
    // the records are freed.
    GCommand* Flush();
    // Appends a normalised copy of the record; false when it cannot be had.
    bool Append(const Record& record);
    Offer OfferRecord(Record* record);
    // Merges the record (taken over) into the pending list; false when the merge stopped.
    bool Merge(Record* record, bool& failed);
    // The steps of a merge: the records appended in order and freed (none once failed); the
    // new record's part of one pair merge (taken over; its pieces go on to newWork); the
    // pending record's part, answering the record that stands in its place next (the
    // follower when it went).
    struct Cut;
    void AppendAll(List& records, bool& failed);
    void MergeNew(Record* w, int code, const Cut& cut, List& newWork, bool& failed);
    Record* CutPending(Record* current, const Cut& cut, bool& removed, bool& failed);

    uint32_t count_ = 0;
    List pending_;
};
