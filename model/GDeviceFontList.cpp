/*
 * Keeps font descriptions in raw blocks of memory, building each one in place with placement new
 * and destroying it explicitly. entries_ points into those blocks in list order, and lastUsed_
 * counts the built slots of the last block. Each addition goes through Emplace, which asks
 * NextRoom for a slot. Copying and assignment go through Assign. Save writes the entries in order,
 * and Restore rebuilds them one at a time. The look-ups cast whichever object is held to an
 * association list before searching it.
 */
#include "model/GDeviceFontList.h"

#include "kv/KvFactory.h"
#include "model/GStringAttribute.h"
#include "persist/GPersistableLong.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <new>
#include <utility>

KV_REGISTER_CLASS(GDeviceFontList);

namespace {

// A missing list copies as a missing list; otherwise the unique_ptr owns the new duplicate.
std::unique_ptr<MPersistentObject> CopyOf(const std::unique_ptr<MPersistentObject>& list) {
    return std::unique_ptr<MPersistentObject>(list ? list->duplicate() : nullptr);
}

// Both missing, or the same contents.
bool SameList(const MPersistentObject* a, const MPersistentObject* b) {
    // a == b also covers both being null.
    return a == b || (a && b && a->IsSameContents(b));
}

const char* TextUnder(const MPersistentObject* holder, ULONG code) {
    auto* list = dynamic_cast<MAssociationList*>(const_cast<MPersistentObject*>(holder));
    if (!list)
        return nullptr;
    // Both codes are widened to the same key type, so short code 7 and long code 7 search for
    // equal keys, each in its own list.
    const GPersistableULong key(code);
    const GStringAttribute* text = dynamic_cast<GStringAttribute*>(list->ValueOfKey(&key));
    // The pointer is into the attribute's text and stays valid only while the list holds that
    // attribute.
    return text ? text->GetValue().data() : nullptr;
}

} // namespace

GDeviceFontList::GDeviceFontList(uint32_t key) : MPersistentObject(key) {}

GDeviceFontList::GDeviceFontList(const GDeviceFontList& other) : MPersistentObject(other) {
    Assign(other);
}

GDeviceFontList& GDeviceFontList::operator=(const GDeviceFontList& other) {
    if (this != &other) {
        MPersistentObject::operator=(other);
        Assign(other);
    }
    return *this;
}

GDeviceFontList::~GDeviceFontList() { FreeEntries(); }

// --- Entry storage --------------------------------------------------------------------------

GDeviceFontDescription* GDeviceFontList::NextRoom(uint32_t wanted) {
    // Example: with 100 entries and a full last block, a single addition makes a block of max(1,
    // 16, 50) = 50.
    if (blocks_.empty() || lastUsed_ == blocks_.back().capacity) {
        // Without a reservation blocks grow with the list, so that n additions make
        // O(log n) blocks.
        const uint32_t capacity = std::max({wanted, kMinimumBlock, GetEntryCount() / 2});
        // Room in blocks_ is made before the raw allocation, so the push_back below cannot throw
        // and leave that memory unowned.
        blocks_.reserve(blocks_.size() + 1);
        auto* room = static_cast<GDeviceFontDescription*>(
            ::operator new(size_t(capacity) * sizeof(GDeviceFontDescription)));
        blocks_.push_back({room, capacity});
        // The new block becomes the last one, and earlier blocks keep their built entries where
        // they are.
        lastUsed_ = 0;
    }
    return blocks_.back().room + lastUsed_;
}

template <typename Make>
GDeviceFontDescription& GDeviceFontList::Emplace(Make&& make) {
    // Making pointer room first means the push_back after construction cannot fail, so a built
    // entry always ends up in entries_.
    entries_.reserve(entries_.size() + 1);
    GDeviceFontDescription* room = NextRoom(1);
    // If make throws, lastUsed_ is not advanced and the slot is used by the next addition.
    GDeviceFontDescription* entry = make(room);
    ++lastUsed_;
    entries_.push_back(entry);
    return *entry;
}

void GDeviceFontList::ReserveEntries(uint32_t n) {
    if (n == 0)
        return;
    entries_.reserve(entries_.size() + n);
    // Example: a last block of 16 with 10 used and n = 8 leaves 6 free, so the block is closed and
    // NextRoom allocates max(8, 16, count / 2).
    if (blocks_.empty() || blocks_.back().capacity - lastUsed_ < n) {
        // What is left of the last block stays unused: entries are added at the end only.
        if (!blocks_.empty())
            lastUsed_ = blocks_.back().capacity;
        NextRoom(n);
    }
}

void GDeviceFontList::FreeEntries() {
    // Entries are destroyed before their blocks are freed. Slots past lastUsed_ were never built,
    // so they are not destroyed.
    for (GDeviceFontDescription* entry : entries_)
        entry->~GDeviceFontDescription();
    entries_.clear();
    for (const Block& block : blocks_)
        ::operator delete(block.room);
    blocks_.clear();
    lastUsed_ = 0;
}

// --- Entries and look-up lists --------------------------------------------------------------

void GDeviceFontList::AddEntry(const GDeviceFontDescription& description) {
    Emplace([&](GDeviceFontDescription* room) {
        return new (room) GDeviceFontDescription(description);
    });
}

void GDeviceFontList::AddEntry(GDeviceFontDescription&& description) {
    Emplace([&](GDeviceFontDescription* room) {
        return new (room) GDeviceFontDescription(std::move(description));
    });
}

bool GDeviceFontList::GetEntry(uint32_t index, GDeviceFontDescription& out) const {
    if (index >= entries_.size())
        return false;
    out = *entries_[index];
    return true;
}

bool GDeviceFontList::FindEntry(GFontEntryPredicate predicate, void* datum,
                                const GDeviceFontDescription** out) const {
    // A linear search in list order, so the earliest match wins.
    for (const auto& entry : entries_) {
        if (predicate(*entry, datum)) {
            if (out)
                *out = entry;
            return true;
        }
    }
    if (out)
        *out = nullptr;
    return false;
}

void GDeviceFontList::Clear() {
    FreeEntries();
    word_ = 0;
    shortKeys_.reset();
    longKeys_.reset();
}

void GDeviceFontList::SetShortKeyList(MAssociationList* list) { shortKeys_.reset(list); }

void GDeviceFontList::SetLongKeyList(MAssociationList* list) { longKeys_.reset(list); }

const char* GDeviceFontList::LookupShortKey(WORD code) const {
    return TextUnder(shortKeys_.get(), code);
}

const char* GDeviceFontList::LookupLongKey(DWORD code) const {
    return TextUnder(longKeys_.get(), code);
}

void GDeviceFontList::Assign(const GDeviceFontList& other) {
    if (this == &other)
        return;
    // The copies are taken before anything is freed; the self-assignment test above keeps other
    // intact.
    shortKeys_ = CopyOf(other.shortKeys_);
    longKeys_ = CopyOf(other.longKeys_);
    FreeEntries();
    // FreeEntries has emptied blocks_, so copying 40 entries makes one block of 40, while copying
    // none allocates nothing.
    ReserveEntries(other.GetEntryCount());
    for (const GDeviceFontDescription* entry : other.entries_)
        AddEntry(*entry);
    word_ = other.word_;
}

// --- Stored form ----------------------------------------------------------------------------

void GDeviceFontList::Save(MFieldWriter out) const {
    // The count goes first so that Restore knows how many entries to read.
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(ULONG(entries_.size()));
    for (const GDeviceFontDescription* entry : entries_)
        out.PutObject(entry);
    out.PutULong(word_).PutObject(shortKeys_.get()).PutObject(longKeys_.get());
}

void GDeviceFontList::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version is read by hand rather than matched, so versions 1 and 2 are still accepted. A
    // failed read or version 0 returns before anything changes.
    if (!in.ReadBase<MPersistentObject>(*this).GetULong(version) || version == 0)
        return;
    FreeEntries();
    ULONG count = 0;
    if (in.GetULong(count)) {
        // The stored count is not trusted for room: entries are added as they arrive.
        for (ULONG i = 0; i < count; ++i) {
            GDeviceFontDescription& entry = Emplace(
                [](GDeviceFontDescription* room) { return new (room) GDeviceFontDescription; });
            // On a failed read the entry is destroyed and unlisted, and its slot is handed back,
            // so the entries read so far remain and the rest are skipped.
            if (!in.GetInto(entry)) {
                entry.~GDeviceFontDescription();
                entries_.pop_back();
                --lastUsed_;
                break;
            }
        }
    }
    if (version >= 2)
        in.GetULong(word_);
    else
        word_ = 0;
    // Both lists are dropped for every version, so an older stream leaves none.
    shortKeys_.reset();
    longKeys_.reset();
    if (version < 3)
        return;
    MPersistentObject* list = nullptr;
    in.GetOwned(list);
    shortKeys_.reset(list);
    // Resetting the pointer means a failed second read cannot hand the first list to longKeys_ as
    // well, which would make both unique_ptrs own it.
    list = nullptr;
    in.GetOwned(list);
    longKeys_.reset(list);
}

// --- Comparison -----------------------------------------------------------------------------

bool GDeviceFontList::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDeviceFontList* same = SameClass(*this, other);
    // The base comparison runs before the entries, which are compared only once the counts agree.
    if (!same || !MPersistentObject::IsSameContents(other) ||
        !SameList(shortKeys_.get(), same->shortKeys_.get()) ||
        !SameList(longKeys_.get(), same->longKeys_.get()) ||
        entries_.size() != same->entries_.size())
        return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i]->IsSameContents(same->entries_[i]))
            return false;
    }
    return true;
}
