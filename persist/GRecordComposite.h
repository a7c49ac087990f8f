// The record of a composite whose children an on-disk store keeps one by one, and the
// store's index itself: a list of member records, each held by a counted reference.
//
// Stored form after the GRecord part: version word 1 (4 bytes), the member count (4 bytes),
// then each member record as an object graph, in list order.
#pragma once

#include "persist/GRecord.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class GRecordComposite : public GRecord {
    KV_CLASS(GRecordComposite, 785, Trusted);
    M_STORED_FORM(GRecordComposite);

public:
    static constexpr uint32_t kVersion = 1;

    // No object and no members (the store's index).
    GRecordComposite();
    explicit GRecordComposite(const MPersistentObject& object);
    // The fields of other and its members, shared: each link refers to the same record.
    GRecordComposite(const GRecordComposite& other);
    GRecordComposite& operator=(const GRecordComposite&) = delete;

    // Releases every member.
    ~GRecordComposite() override;

    GRecordComposite* AsCompositeRecord() override;
    // Appends the member; null is ignored.
    void AddMember(const GRecordPtr& member) override;
    // The sum of the members' counts.
    uint32_t ObjectCount() const override;

    // Releases every member.
    void RemoveAllMembers();
    // Trades members, with their lookup index, with other (a store handing its index on).
    void SwapMembers(GRecordComposite& other);
    uint32_t MemberCount() const { return static_cast<uint32_t>(members_.size()); }
    // Whether a member at any depth stands for an object of one of these classes. Takes no
    // reference: the caller holds the records still.
    bool HoldsClass(KvClassId first, KvClassId second) const;

    // Keeps, beside the members, an index of their class ids, keys and serial numbers (and
    // those of their members at any depth), so that the look-ups below go straight to the
    // members that can answer instead of walking the list: a store's index. The look-ups
    // answer exactly as the walk would; only the members that cannot match are passed over
    // unasked.
    // The index is made by the first look-up or count that needs it: a store whose members
    // are only read back in order (a spooled page replayed) never pays for it.
    void KeepLookupIndex();
    // Starts bringing into the cache what the lookup index touches to take a member record
    // of the object, so that an append made after the object is saved need not wait for it.
    void ExpectMember(const MPersistentObject& object) const;

    // The look-ups of the store's index: the members, depth first in list order, and never
    // this record itself. A member whose own object is taken leaves the list; a member whose
    // object is replaced gives its place to the replacement's record.
    GCountedPtr& TakeMember(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    GCountedPtr& FetchMember(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    bool ReplaceMember(const GRecordQuery& query, const GCountedPtr& replacement,
                       GRecordStore& store);

private:
    // A link of the member list. Under a lookup index each link has an order number (the
    // list's order) and remembers what its record stands for.
    struct Member {
        GRecordPtr record;
        uint64_t order = 0;
        uint32_t objects = 0;                  // the record's ObjectCount when indexed
        std::unique_ptr<std::vector<uint64_t>> // what a composite record's tree holds
            nested;
    };
    using Link = std::list<Member>::iterator;

public:
    // A position in the member list: before the first member or on one. A cursor keeps the
    // record it stands on, so changes made to the list by others never leave it on a freed
    // link: it finds its record again or, when that went, stands on the member before it.
    class Cursor {
    public:
        explicit Cursor(GRecordComposite& composite);

        // To the next member: true while there is one; else false, and before the first.
        bool Advance();
        // To the previous member: false, and before the first, when there is none.
        bool StepBack();
        // Before the first.
        void Restart();
        // The member the cursor stands on; null before the first.
        GRecordPtr Current();
        // Takes the current member out of the list and steps back to the one before it;
        // answers the member (null before the first).
        GRecordPtr Unlink();
        // The current member's link refers to record instead (nothing before the first).
        void Replace(const GRecordPtr& record);

    private:
        void Follow();
        void StandOn(Link link, uint32_t ordinal);
        void StandBefore();

        GRecordComposite& composite_;
        Link at_;           // the composite's end() while before the first
        uint32_t ordinal_;  // the position of at_
        GRecordPtr record_; // the record at at_
        uint64_t seen_;     // the composite's change count when the cursor last moved
    };

protected:
    GCountedPtr& TakeBelow(GCountedPtr& out, const GRecordQuery& query,
                           GRecordStore& store) override;
    GCountedPtr& FetchBelow(GCountedPtr& out, const GRecordQuery& query,
                            GRecordStore& store) override;
    bool ReplaceBelow(const GRecordQuery& query, const GCountedPtr& replacement,
                      GRecordStore& store) override;

private:
    class LookupIndex;

    void Save(MFieldWriter out) const;
    // A version word of 1 replaces the members by those stored. Only records are taken as
    // members: another object, or a reference that would make the records hold themselves,
    // raises an error and is left out.
    template <class Source>
    void Restore(Source& source);
    // Appends a link and counts the change.
    void Append(const GRecordPtr& member);
    // Takes a link out of the list, and gives a link another record; both count the change.
    void Erase(Link link);
    void ReplaceAt(Link link, const GRecordPtr& record);

    // The indexed look-ups: the members that can answer, in list order.
    GCountedPtr& TakeIndexed(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    GCountedPtr& FetchIndexed(GCountedPtr& out, const GRecordQuery& query, GRecordStore& store);
    bool ReplaceIndexed(const GRecordQuery& query, const GCountedPtr& replacement,
                        GRecordStore& store);

    std::list<Member> members_;
    // Counts every change of the list, so that cursors notice changes made under them.
    uint64_t changes_ = 0;
    // The lookup index, once made (Indexed); wanted: KeepLookupIndex asked for it.
    bool Indexed() const;
    mutable std::unique_ptr<LookupIndex> lookup_;
    bool lookupWanted_ = false;
};
