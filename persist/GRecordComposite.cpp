#include "persist/GRecordComposite.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvMessage.h"
#include "kv/kvstore.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <iterator>
#include <memory>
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
    // Objects of other classes that a restore made where a member record belongs. The
    // restore table still lists them, so they live until that table is surely gone: a
    // restore sees another table, or the same table with fewer entries than last seen.
    std::vector<std::unique_ptr<KvCollectable>> refused;
    const KvRestoreTable* refusedTable = nullptr;
    uint32_t refusedTableCount = 0;

    void Notice(const KvRestoreTable& table) {
        if (refusedTable && (refusedTable != &table || table.count() < refusedTableCount))
            DropRefused();
        else if (refusedTable)
            refusedTableCount = table.count();
    }
    void Refuse(KvCollectable* object, const KvRestoreTable& table) {
        Notice(table);
        refused.emplace_back(object);
        refusedTable = &table;
        refusedTableCount = table.count();
    }
    void DropRefused() {
        refused.clear();
        refusedTable = nullptr;
    }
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

GRecordComposite::GRecordComposite(const GRecordComposite& other)
    : GRecord(other), members_(other.members_) {}

GRecordComposite::~GRecordComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

uint32_t GRecordComposite::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GRecordComposite::Save);
}

void GRecordComposite::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GRecordComposite::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GRecordComposite::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GRecordComposite::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GRecordComposite::Save(MFieldWriter out) const {
    out.WriteBase<GRecord>(*this).Version(kVersion).PutULong(MemberCount());
    for (const GRecordPtr& member : members_)
        out.PutObject(member.Get());
}

template <class Source>
void GRecordComposite::Restore(Source& source) {
    const bool outermost = KvRestoreTableScope::current() == nullptr;
    [&] {
        MFieldReader in(source);
        if (!in.ReadBase<GRecord>(*this).Version(kVersion))
            return;
        RemoveAllMembers();
        ULONG count = 0;
        if (!in.GetULong(count))
            return;
        KvRestoreTable& table = *KvRestoreTableScope::current();
        tRestores.Notice(table);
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
            auto* record = dynamic_cast<GRecord*>(restored);
            if (!record) {
                RaiseNotARecord(*restored);
                if (made)
                    tRestores.Refuse(restored, table);
                continue;
            }
            // An earlier record may be shared with the links that hold it, never with one
            // that is still being read or that nothing holds.
            if (!made && (record->ReferenceWord() < 0 || tRestores.IsOpen(record))) {
                RaiseBadReference();
                continue;
            }
            Append(GRecordPtr(record));
        }
    }();
    // The table went with the outermost reader, and with it every way to reach the refused.
    if (outermost)
        tRestores.DropRefused();
}

// --- Members --------------------------------------------------------------------------------

GRecordComposite* GRecordComposite::AsCompositeRecord() { return this; }

void GRecordComposite::AddMember(const GRecordPtr& member) {
    if (member)
        Append(member);
}

void GRecordComposite::Append(const GRecordPtr& member) {
    members_.push_back(member);
    ++changes_;
}

void GRecordComposite::RemoveAllMembers() {
    // Cleared from a moved-out list: a member's destructor may look at this list.
    std::list<GRecordPtr> gone;
    gone.swap(members_);
    ++changes_;
}

uint32_t GRecordComposite::ObjectCount() const {
    uint32_t count = 0;
    for (const GRecordPtr& member : members_)
        count += member->ObjectCount();
    return count;
}

// --- Look-ups -------------------------------------------------------------------------------

GCountedPtr& GRecordComposite::TakeMember(GCountedPtr& out, const GRecordQuery& query,
                                          GRecordStore& store) {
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
    record_ = *link;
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
    std::list<GRecordPtr>& members = composite_.members_;
    if (!record_) {
        at_ = members.end();
        return;
    }
    // The link stood on may be gone: only the record, which the cursor holds, is safe.
    uint32_t ordinal = 0;
    for (Link link = members.begin(); link != members.end(); ++link, ++ordinal) {
        if (link->Get() == record_.Get()) {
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
    std::list<GRecordPtr>& members = composite_.members_;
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
    std::list<GRecordPtr>& members = composite_.members_;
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
    std::list<GRecordPtr>& members = composite_.members_;
    if (at_ == members.end())
        return {};
    const Link link = at_;
    GRecordPtr record = record_;
    if (link == members.begin())
        StandBefore();
    else
        StandOn(std::prev(link), ordinal_ - 1);
    members.erase(link);
    seen_ = ++composite_.changes_;
    return record;
}

void GRecordComposite::Cursor::Replace(const GRecordPtr& record) {
    Follow();
    if (at_ == composite_.members_.end() || !record)
        return;
    *at_ = record;
    record_ = record;
    seen_ = ++composite_.changes_;
}
