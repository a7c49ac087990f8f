#include "persist/GRecordComposite.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvIntegerMap.h"
#include "kv/KvMessage.h"
#include "kv/kvstore.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentObject.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

KV_REGISTER_CLASS(GRecordComposite);

namespace {

bool RestoreObject(KvBinaryFile& file, KvCollectable*& object) {
    return KvRestoreObjectFromFile(file, object);
}

bool RestoreObject(KvVirtualInputStream& stream, KvCollectable*& object) {
    return KvRestoreObjectFromStream(stream, object);
}

// What the member restores of one thread know beyond the restore table.
struct MemberRestores {
    // The composite records being read now, outermost first: a reference to one of them
    // would make the records hold themselves.
    std::vector<const GRecordComposite*> open;

    bool IsOpen(const GRecord* record) const {
        return std::find(open.begin(), open.end(), record) != open.end();
    }
};

thread_local MemberRestores tRestores;

class OpenComposite {
public:
    explicit OpenComposite(const GRecordComposite* composite) {
        tRestores.open.push_back(composite);
    }
    ~OpenComposite() { tRestores.open.pop_back(); }
    OpenComposite(const OpenComposite&) = delete;
    OpenComposite& operator=(const OpenComposite&) = delete;
};

void RaiseNotARecord(const KvCollectable& object) {
    KvFormattedMessage message(KvToolsMessages::Id(), unsigned(object.classId()),
                               unsigned(GRecord::kClassId));
    KvRaiseExternalError(KvExternalError(message));
}

void RaiseBadReference() {
    KvFormattedMessage message(KvToolsMessages::Ref());
    KvRaiseLogicError(KvLogicError(message));
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

GRecordComposite::GRecordComposite() = default;

GRecordComposite::GRecordComposite(const MPersistentObject& object) : GRecord(object) {}

GRecordComposite::GRecordComposite(const GRecordComposite& other) : GRecord(other) {
    for (const Member& member : other.members_)
        members_.push_back(Member{member.record, 0, 0, nullptr});
}

GRecordComposite::~GRecordComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

void GRecordComposite::Save(MFieldWriter out) const {
    out.WriteBase<GRecord>(*this).Version(kVersion).PutULong(MemberCount());
    for (const Member& member : members_)
        out.PutObject(member.record.Get());
}

template <class Source>
void GRecordComposite::Restore(Source& source) {
    [&] {
        MFieldReader in(source);
        if (!in.ReadBase<GRecord>(*this).Version(kVersion))
            return;
        RemoveAllMembers();
        ULONG count = 0;
        if (!in.GetULong(count))
            return;
        KvRestoreTable& table = *KvRestoreTableScope::current();
        const OpenComposite open(this);
        for (ULONG i = 0; i < count && in.Good(); ++i) {
            const uint32_t before = table.count();
            KvCollectable* restored = nullptr;
            RestoreObject(source, restored);
            if (!restored)
                continue;
            // A new object takes the first number after those given out before the read;
            // anything else is a reference to an object read earlier.
            KvCollectable* first = nullptr;
            const bool made =
                table.count() > before && table.objectAt(before, first) && first == restored;
            // What is not kept goes back to the restore, which deletes it at its end unless
            // a later reference hands it to someone.
            auto* record = dynamic_cast<GRecord*>(restored);
            if (!record) {
                RaiseNotARecord(*restored);
                KvDisownRestored(restored, false);
                continue;
            }
            // An earlier record may be shared with the links that hold it, never with one
            // that is still being read or that nothing holds.
            if (!made && (record->ReferenceWord() < 0 || tRestores.IsOpen(record))) {
                RaiseBadReference();
                KvDisownRestored(restored, false);
                continue;
            }
            Append(GRecordPtr(record));
        }
    }();
}

// --- The lookup index ------------------------------------------------------------------------

// Postings of (what, order): "what" is a class id, a key or a serial number with its kind
// in the upper half, "order" the order number of the member whose tree holds it. Each what
// has a chain of postings in order; a posting that leaves is marked and passed over until
// the chain is tidied. A member whose record passes look-ups on to something this index
// cannot see (a store that a proxy record carries) has an "opaque" posting: every look-up
// asks it.
//
// Nearly every chain (a key, a serial number) holds one posting: those sit in a table of
// their own, each posting inside its slot, small enough that the table of a large store
// stays near the cache. A chain that gains a second posting (a class id that members share,
// a key that repeats) moves to a table of long chains until its last posting leaves.
class GRecordComposite::LookupIndex {
public:
    enum Kind : uint64_t { kByClassId = 0, kByKey = 1, kBySerial = 2, kOpaque = 3 };

    static uint64_t What(Kind kind, uint32_t value) { return uint64_t{kind} << 32 | value; }

    static uint64_t WhatOf(const GRecordQuery& query) {
        switch (query.by) {
        case GRecordQuery::By::ClassId:
            return What(kByClassId, query.value);
        case GRecordQuery::By::Key:
            return What(kByKey, query.value);
        case GRecordQuery::By::Serial:
            break;
        }
        return What(kBySerial, query.value);
    }

    // A member's posting: its order number and whether it is still listed, in one word.
    struct Posting {
        Posting() = default;
        Posting(uint64_t order, Link at)
            : word(order << 1 | 1), link(at), record(at->record.Get()) {}
        uint64_t order() const { return word >> 1; }
        bool listed() const { return (word & 1) != 0; }
        void Unlist() { word &= ~uint64_t{1}; }

        uint64_t word = 0;
        Link link;
        // The link's record, which the link holds while the posting is listed: a look-up
        // reaches it without reading the link.
        GRecord* record = nullptr;
    };

    uint64_t NextOrder() { return nextOrder_++; }
    // Room for the chains of that many plain members: a key and a serial number each,
    // and a few class ids.
    void Reserve(size_t members) { singles_.reserve(2 * members + 16); }

    void Expect(uint32_t key, uint32_t serial) const {
        singles_.prefetch(What(kByKey, key));
        singles_.prefetch(What(kBySerial, serial));
    }
    uint64_t Objects() const { return objects_; }

    void Enter(Link link) {
        Member& member = *link;
        if (IsPlain(*member.record)) {
            // Most members: a plain record stands for its own fields alone.
            const GRecord& record = *member.record;
            Post(What(kByClassId, record.ObjectClassId()), member.order, link);
            Post(What(kByKey, record.Key()), member.order, link);
            Post(What(kBySerial, record.SerialNumber()), member.order, link);
            member.objects = 1;
            ++objects_;
            return;
        }
        std::vector<uint64_t> whats;
        Summarize(*member.record, whats);
        std::sort(whats.begin(), whats.end());
        whats.erase(std::unique(whats.begin(), whats.end()), whats.end());
        for (uint64_t what : whats)
            Post(what, member.order, link);
        member.objects = member.record->ObjectCount();
        objects_ += member.objects;
        member.nested = std::make_unique<std::vector<uint64_t>>(std::move(whats));
    }

    // Starts bringing into the cache what the record's leaving will touch, while its
    // object is taken out of the store: the slots of its one-posting chains, and where its
    // posting lies in a long chain it shares (its class id's, mostly).
    void ExpectLeave(const GRecord& record, uint64_t order) const {
        const uint64_t whats[] = {What(kByClassId, record.ObjectClassId()),
                                  What(kByKey, record.Key()),
                                  What(kBySerial, record.SerialNumber())};
        for (uint64_t what : whats) {
            if (const Chain* chain = many_.find(what))
                __builtin_prefetch(Guess(*chain, order));
            else
                singles_.prefetch(what);
        }
    }

    void Leave(Link link) {
        Member& member = *link;
        if (member.nested) {
            for (uint64_t what : *member.nested)
                Unpost(what, member.order);
        } else {
            const GRecord& record = *member.record;
            Unpost(What(kByClassId, record.ObjectClassId()), member.order);
            Unpost(What(kByKey, record.Key()), member.order);
            Unpost(What(kBySerial, record.SerialNumber()), member.order);
        }
        member.nested.reset();
        objects_ -= member.objects;
        member.objects = 0;
    }

    void Clear() {
        singles_.clear();
        many_.clear();
        opaqueChain_ = false;
        objects_ = 0;
    }

    // The first member after `after` in list order that may answer the query.
    const Posting* Next(const GRecordQuery& query, uint64_t after) const {
        const Posting* matching = First(WhatOf(query), after);
        // Opaque members are rare (none in most stores): their chain is looked for only
        // while it exists.
        const Posting* opaque = opaqueChain_ ? First(What(kOpaque, 0), after) : nullptr;
        if (!matching || (opaque && opaque->order() < matching->order()))
            return opaque;
        return matching;
    }

    // The link of that order when it still holds the record. Every chain of what the record
    // stands for has its posting, listed or not alike, so the chain the look-up came by
    // (in the cache still) answers when it has one; the record's serial number always does.
    std::optional<Link> Listed(uint64_t order, const GRecord& record,
                               const GRecordQuery& query) const {
        for (uint64_t what : {WhatOf(query), What(kBySerial, record.SerialNumber())}) {
            const Posting* posting = At(what, order);
            if (posting && posting->listed() && posting->link->record.Get() == &record)
                return posting->link;
        }
        return std::nullopt;
    }

private:
    // The chains of one posting, each inside its slot of the table (at most three quarters
    // full): 32 bytes a slot, two to a cache line, so that a look-up reads one line and the
    // table of a store of ten thousand members is a megabyte. A what has at most 34 bits, so
    // no chain has the free key. Every posting here is listed: one that leaves takes its
    // chain with it. Pointers to postings stay valid until the next insertion or erasure.
    using Singles = KvIntegerMap<uint64_t, Posting, KvFreeKeySlots<uint64_t, ~uint64_t{0}>>;

    // A chain of two postings or more, in order; those before `head` have all left.
    struct Chain {
        std::vector<Posting> postings;
        uint32_t head = 0;
        uint32_t left = 0; // postings marked as gone
    };

    static bool IsPlain(const GRecord& record) { return record.classId() == GRecord::kClassId; }

    static void Own(const GRecord& record, std::vector<uint64_t>& whats) {
        whats.push_back(What(kByClassId, record.ObjectClassId()));
        whats.push_back(What(kByKey, record.Key()));
        whats.push_back(What(kBySerial, record.SerialNumber()));
    }

    static void Summarize(const GRecord& record, std::vector<uint64_t>& whats) {
        Own(record, whats);
        auto& held = const_cast<GRecord&>(record);
        if (GRecordComposite* composite = held.AsCompositeRecord()) {
            for (const Member& member : composite->members_)
                Summarize(*member.record, whats);
        } else if (!IsPlain(record)) {
            whats.push_back(What(kOpaque, 0));
        }
    }

    static const Posting* Begin(const Chain& chain) { return chain.postings.data() + chain.head; }
    static const Posting* End(const Chain& chain) {
        return chain.postings.data() + chain.postings.size();
    }

    // Order numbers are handed out one after another, so in a long chain (a class id that
    // most members share) the place of an order is close to where it would lie if they were
    // spread evenly: the posting there, or the first when the chain is short.
    static const Posting* Guess(const Chain& chain, uint64_t order) {
        const Posting* first = Begin(chain);
        const auto n = static_cast<size_t>(End(chain) - first);
        if (n <= 16)
            return first;
        const uint64_t low = first->order();
        const uint64_t high = first[n - 1].order();
        if (order <= low)
            return first;
        if (order > high)
            return first + n - 1;
        const double share = double(order - low) / double(high - low);
        return first + std::min(n - 1, static_cast<size_t>(share * double(n - 1)));
    }

    // The first posting at or after `order` (listed or not), or the end. In a long chain the
    // search starts at the guess and widens its step until it has the place between two
    // postings, which costs a few probes instead of one per halving.
    static const Posting* From(const Chain& chain, uint64_t order) {
        auto before = [](const Posting& posting, uint64_t o) { return posting.order() < o; };
        const Posting* first = Begin(chain);
        const Posting* last = End(chain);
        const auto n = static_cast<size_t>(last - first);
        if (n <= 16)
            return std::lower_bound(first, last, order, before);
        if (order <= first->order())
            return first;
        if (order > last[-1].order())
            return last;
        const Posting* guess = Guess(chain, order);
        if (guess->order() < order) {
            // The place lies after the guess.
            const Posting* from = guess + 1;
            for (size_t step = 1;; step *= 2) {
                if (static_cast<size_t>(last - guess) <= step)
                    return std::lower_bound(from, last, order, before);
                const Posting* probe = guess + step;
                if (probe->order() >= order)
                    return std::lower_bound(from, probe + 1, order, before);
                from = probe + 1;
            }
        }
        // The place is the guess or lies before it.
        const Posting* to = guess + 1;
        for (size_t step = 1;; step *= 2) {
            if (static_cast<size_t>(guess - first) < step)
                return std::lower_bound(first, to, order, before);
            const Posting* probe = guess - step;
            if (probe->order() < order)
                return std::lower_bound(probe + 1, to, order, before);
            to = probe + 1;
        }
    }

    static Posting* From(Chain& chain, uint64_t order) {
        return chain.postings.data() + (From(std::as_const(chain), order) - chain.postings.data());
    }

    // The posting of that order in the what's chain (listed or not), or null.
    const Posting* At(uint64_t what, uint64_t order) const {
        if (const Posting* one = singles_.find(what))
            return one->order() == order ? one : nullptr;
        const Chain* chain = many_.find(what);
        if (!chain)
            return nullptr;
        const Posting* at = From(*chain, order);
        return at != End(*chain) && at->order() == order ? at : nullptr;
    }

    void Post(uint64_t what, uint64_t order, Link link) {
        if (Posting* one = singles_.find(what)) {
            if (one->order() == order) {
                *one = Posting(order, link);
                return;
            }
            // A second posting: the chain moves to the long ones, in order.
            const Posting first = *one;
            singles_.erase(what);
            Chain& chain = many_[what];
            chain.postings.reserve(4);
            chain.postings.push_back(first);
            PostInto(chain, order, link);
            return;
        }
        if (Chain* chain = many_.find(what)) {
            PostInto(*chain, order, link);
            return;
        }
        if (what == What(kOpaque, 0))
            opaqueChain_ = true;
        singles_[what] = Posting(order, link);
    }

    static void PostInto(Chain& chain, uint64_t order, Link link) {
        std::vector<Posting>& postings = chain.postings;
        if (postings.empty() || postings.back().order() < order) {
            postings.push_back(Posting(order, link));
            return;
        }
        // A member that takes another record keeps its place in the list.
        Posting* at = From(chain, order);
        if (at != postings.data() + postings.size() && at->order() == order) {
            if (!at->listed())
                --chain.left;
            *at = Posting(order, link);
            return;
        }
        if (at == postings.data() + chain.head && chain.head > 0) {
            postings[--chain.head] = Posting(order, link);
            --chain.left;
            return;
        }
        postings.insert(postings.begin() + (at - postings.data()), Posting(order, link));
    }

    // The posting leaves; a chain left with none listed goes.
    void Unpost(uint64_t what, uint64_t order) {
        if (const Posting* one = singles_.find(what)) {
            if (one->order() == order)
                DropSingle(what);
            return;
        }
        Chain* chain = many_.find(what);
        if (chain && UnpostFrom(*chain, order))
            DropMany(what);
    }

    void DropSingle(uint64_t what) {
        if (what == What(kOpaque, 0))
            opaqueChain_ = false;
        singles_.erase(what);
    }
    void DropMany(uint64_t what) {
        if (what == What(kOpaque, 0))
            opaqueChain_ = false;
        many_.erase(what);
    }

    // Marks the posting as gone; true when the chain is left with none listed.
    static bool UnpostFrom(Chain& chain, uint64_t order) {
        std::vector<Posting>& postings = chain.postings;
        Posting* at = From(chain, order);
        if (at == postings.data() + postings.size() || at->order() != order || !at->listed())
            return false;
        at->Unlist();
        ++chain.left;
        if (chain.left == postings.size())
            return true;
        while (!postings[chain.head].listed())
            ++chain.head;
        // Tidied once at least half of the chain has gone, so the cost stays linear.
        if (size_t{2} * chain.left > postings.size()) {
            std::erase_if(postings, [](const Posting& posting) { return !posting.listed(); });
            chain.head = 0;
            chain.left = 0;
        }
        return false;
    }

    const Posting* First(uint64_t what, uint64_t after) const {
        if (const Posting* one = singles_.find(what))
            return one->order() > after ? one : nullptr;
        const Chain* chain = many_.find(what);
        if (!chain)
            return nullptr;
        for (const Posting* at = From(*chain, after + 1); at != End(*chain); ++at) {
            if (at->listed())
                return at;
        }
        return nullptr;
    }

    // The chains of one posting, and those of more (few: a class id that members share, a
    // key that repeats). A what has a chain in one of them at most.
    Singles singles_;
    KvIntegerMap<uint64_t, Chain> many_;
    uint64_t nextOrder_ = 1;
    uint64_t objects_ = 0;
    // The chain of opaque members exists.
    bool opaqueChain_ = false;
};

void GRecordComposite::KeepLookupIndex() { lookupWanted_ = true; }

bool GRecordComposite::Indexed() const {
    if (lookup_ || !lookupWanted_)
        return lookup_ != nullptr;
    lookup_ = std::make_unique<LookupIndex>();
    // Room made at once for what plain members stand for, instead of growing through
    // every size on the way.
    lookup_->Reserve(members_.size());
    auto& members = const_cast<std::list<Member>&>(members_);
    // A member's chains lie in unrelated places of a table far larger than the cache: those
    // of the member a few links ahead are fetched while this one is entered, so that the
    // waits overlap instead of following one another.
    constexpr size_t kAhead = 8;
    Link ahead = members.begin();
    for (size_t i = 0; i < kAhead && ahead != members.end(); ++i)
        ++ahead;
    for (Link link = members.begin(); link != members.end(); ++link) {
        if (ahead != members.end()) {
            lookup_->Expect(ahead->record->Key(), ahead->record->SerialNumber());
            ++ahead;
        }
        link->order = lookup_->NextOrder();
        lookup_->Enter(link);
    }
    return true;
}

void GRecordComposite::ExpectMember(const MPersistentObject& object) const {
    if (lookup_)
        lookup_->Expect(object.Key(), object.SerialNumber());
}

// --- Members --------------------------------------------------------------------------------

GRecordComposite* GRecordComposite::AsCompositeRecord() { return this; }

void GRecordComposite::AddMember(const GRecordPtr& member) {
    if (member)
        Append(member);
}

void GRecordComposite::Append(const GRecordPtr& member) {
    members_.push_back(Member{member, 0, 0, nullptr});
    if (lookup_) {
        members_.back().order = lookup_->NextOrder();
        lookup_->Enter(std::prev(members_.end()));
    }
    ++changes_;
}

void GRecordComposite::Erase(Link link) {
    if (lookup_)
        lookup_->Leave(link);
    members_.erase(link);
    ++changes_;
}

void GRecordComposite::ReplaceAt(Link link, const GRecordPtr& record) {
    if (lookup_)
        lookup_->Leave(link);
    link->record = record;
    if (lookup_)
        lookup_->Enter(link);
    ++changes_;
}

void GRecordComposite::RemoveAllMembers() {
    if (lookup_)
        lookup_->Clear();
    // Cleared from a moved-out list: a member's destructor may look at this list.
    std::list<Member> gone;
    gone.swap(members_);
    ++changes_;
}

void GRecordComposite::SwapMembers(GRecordComposite& other) {
    members_.swap(other.members_);
    lookup_.swap(other.lookup_);
    ++changes_;
    ++other.changes_;
}

bool GRecordComposite::HoldsClass(KvClassId first, KvClassId second) const {
    for (const Member& member : members_) {
        GRecord* record = member.record.Get();
        const KvClassId id = record->ObjectClassId();
        if (id == first || id == second)
            return true;
        const GRecordComposite* inner = record->AsCompositeRecord();
        if (inner && inner->HoldsClass(first, second))
            return true;
    }
    return false;
}

uint32_t GRecordComposite::ObjectCount() const {
    if (Indexed())
        return static_cast<uint32_t>(lookup_->Objects());
    uint32_t count = 0;
    for (const Member& member : members_)
        count += member.record->ObjectCount();
    return count;
}

// --- Look-ups -------------------------------------------------------------------------------

GCountedPtr& GRecordComposite::TakeMember(GCountedPtr& out, const GRecordQuery& query,
                                          GRecordStore& store) {
    if (Indexed())
        return TakeIndexed(out, query, store);
    // Found into a reference of its own: out may hold the very object the query names.
    GCountedPtr found;
    Cursor cursor(*this);
    while (cursor.Advance()) {
        const GRecordPtr member = cursor.Current();
        if (query.Matches(*member) && store.TakeObject(found, *member)) {
            // Its object left the store, so the record leaves the list.
            if (cursor.Current().Get() == member.Get())
                cursor.Unlink();
            break;
        }
        if (member->TakeBelow(found, query, store))
            break;
    }
    out = std::move(found);
    return out;
}

GCountedPtr& GRecordComposite::FetchMember(GCountedPtr& out, const GRecordQuery& query,
                                           GRecordStore& store) {
    if (Indexed())
        return FetchIndexed(out, query, store);
    GCountedPtr found;
    Cursor cursor(*this);
    while (cursor.Advance()) {
        const GRecordPtr member = cursor.Current();
        if (query.Matches(*member) && store.FetchObject(found, *member))
            break;
        if (member->FetchBelow(found, query, store))
            break;
    }
    out = std::move(found);
    return out;
}

bool GRecordComposite::ReplaceMember(const GRecordQuery& query, const GCountedPtr& replacement,
                                     GRecordStore& store) {
    if (Indexed())
        return ReplaceIndexed(query, replacement, store);
    Cursor cursor(*this);
    while (cursor.Advance()) {
        const GRecordPtr member = cursor.Current();
        GRecordPtr made;
        if (query.Matches(*member) && store.ReplaceObject(*member, replacement, made)) {
            if (cursor.Current().Get() != member.Get())
                AddMember(made); // the member went meanwhile; the replacement stays listed
            else if (made)
                cursor.Replace(made);
            else
                cursor.Unlink(); // the old object went and nothing took its place
            return true;
        }
        if (member->ReplaceBelow(query, replacement, store))
            return true;
    }
    return false;
}

// The indexed forms visit, in list order, only the members whose tree holds what the query
// names or that pass it on to a store of their own; each is asked exactly as the walk
// above asks it. What a member's take or replace changes below it is indexed again.

GCountedPtr& GRecordComposite::TakeIndexed(GCountedPtr& out, const GRecordQuery& query,
                                           GRecordStore& store) {
    GCountedPtr found;
    for (uint64_t after = 0; const LookupIndex::Posting* posting = lookup_->Next(query, after);) {
        after = posting->order();
        const GRecordPtr member(posting->record);
        if (!member->AsCompositeRecord())
            lookup_->ExpectLeave(*member, after);
        if (query.Matches(*member) && store.TakeObject(found, *member)) {
            if (const auto link = lookup_->Listed(after, *member, query))
                Erase(*link);
            break;
        }
        if (member->TakeBelow(found, query, store)) {
            if (const auto link = lookup_->Listed(after, *member, query))
                ReplaceAt(*link, member);
            break;
        }
    }
    out = std::move(found);
    return out;
}

GCountedPtr& GRecordComposite::FetchIndexed(GCountedPtr& out, const GRecordQuery& query,
                                            GRecordStore& store) {
    GCountedPtr found;
    for (uint64_t after = 0; const LookupIndex::Posting* posting = lookup_->Next(query, after);) {
        after = posting->order();
        const GRecordPtr member(posting->record);
        if (query.Matches(*member) && store.FetchObject(found, *member))
            break;
        if (member->FetchBelow(found, query, store))
            break;
    }
    out = std::move(found);
    return out;
}

bool GRecordComposite::ReplaceIndexed(const GRecordQuery& query, const GCountedPtr& replacement,
                                      GRecordStore& store) {
    for (uint64_t after = 0; const LookupIndex::Posting* posting = lookup_->Next(query, after);) {
        after = posting->order();
        const GRecordPtr member(posting->record);
        GRecordPtr made;
        if (query.Matches(*member) && store.ReplaceObject(*member, replacement, made)) {
            const auto link = lookup_->Listed(after, *member, query);
            if (!link)
                AddMember(made); // the member went meanwhile; the replacement stays listed
            else if (made)
                ReplaceAt(*link, made);
            else
                Erase(*link); // the old object went and nothing took its place
            return true;
        }
        if (member->ReplaceBelow(query, replacement, store)) {
            if (const auto link = lookup_->Listed(after, *member, query))
                ReplaceAt(*link, member);
            return true;
        }
    }
    return false;
}

GCountedPtr& GRecordComposite::TakeBelow(GCountedPtr& out, const GRecordQuery& query,
                                         GRecordStore& store) {
    return TakeMember(out, query, store);
}

GCountedPtr& GRecordComposite::FetchBelow(GCountedPtr& out, const GRecordQuery& query,
                                          GRecordStore& store) {
    return FetchMember(out, query, store);
}

bool GRecordComposite::ReplaceBelow(const GRecordQuery& query, const GCountedPtr& replacement,
                                    GRecordStore& store) {
    return ReplaceMember(query, replacement, store);
}

// --- Cursor ---------------------------------------------------------------------------------

GRecordComposite::Cursor::Cursor(GRecordComposite& composite)
    : composite_(composite), at_(composite.members_.end()), ordinal_(0), seen_(composite.changes_) {
}

void GRecordComposite::Cursor::StandOn(Link link, uint32_t ordinal) {
    at_ = link;
    ordinal_ = ordinal;
    record_ = link->record;
}

void GRecordComposite::Cursor::StandBefore() {
    at_ = composite_.members_.end();
    ordinal_ = 0;
    record_.Release();
}

void GRecordComposite::Cursor::Follow() {
    if (seen_ == composite_.changes_)
        return;
    seen_ = composite_.changes_;
    std::list<Member>& members = composite_.members_;
    if (!record_) {
        at_ = members.end();
        return;
    }
    // The link stood on may be gone: only the record, which the cursor holds, is safe.
    uint32_t ordinal = 0;
    for (Link link = members.begin(); link != members.end(); ++link, ++ordinal) {
        if (link->record.Get() == record_.Get()) {
            StandOn(link, ordinal);
            return;
        }
    }
    const uint32_t size = static_cast<uint32_t>(members.size());
    if (ordinal_ == 0 || size == 0) {
        StandBefore();
        return;
    }
    ordinal = std::min(ordinal_, size) - 1;
    StandOn(std::next(members.begin(), ordinal), ordinal);
}

bool GRecordComposite::Cursor::Advance() {
    Follow();
    std::list<Member>& members = composite_.members_;
    const bool before = at_ == members.end();
    const Link next = before ? members.begin() : std::next(at_);
    if (next == members.end()) {
        StandBefore();
        return false;
    }
    StandOn(next, before ? 0 : ordinal_ + 1);
    return true;
}

bool GRecordComposite::Cursor::StepBack() {
    Follow();
    std::list<Member>& members = composite_.members_;
    if (at_ == members.end() || at_ == members.begin()) {
        StandBefore();
        return false;
    }
    StandOn(std::prev(at_), ordinal_ - 1);
    return true;
}

void GRecordComposite::Cursor::Restart() {
    Follow();
    StandBefore();
}

GRecordPtr GRecordComposite::Cursor::Current() {
    Follow();
    return record_;
}

GRecordPtr GRecordComposite::Cursor::Unlink() {
    Follow();
    std::list<Member>& members = composite_.members_;
    if (at_ == members.end())
        return {};
    const Link link = at_;
    GRecordPtr record = record_;
    if (link == members.begin())
        StandBefore();
    else
        StandOn(std::prev(link), ordinal_ - 1);
    composite_.Erase(link);
    seen_ = composite_.changes_;
    return record;
}

void GRecordComposite::Cursor::Replace(const GRecordPtr& record) {
    Follow();
    if (at_ == composite_.members_.end() || !record)
        return;
    composite_.ReplaceAt(at_, record);
    record_ = record;
    seen_ = composite_.changes_;
}
