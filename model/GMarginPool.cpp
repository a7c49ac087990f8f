/*
 * Keeps the margin entries in one heap array of exactly count_ entries and replaces the whole
 * array on every change instead of growing it in place. Copying, assignment and restore all start
 * from Clear, so a failed allocation leaves an empty pool rather than a partial one. Restore
 * allocates in growing steps as it reads, and it installs the array and the count only after the
 * last value has arrived.
 */
#include "model/GMarginPool.h"

#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <limits>
#include <new>

KV_REGISTER_CLASS(GMarginPool);

namespace {

// With nothrow new, a failed allocation yields null, which callers take as no room rather than as
// an exception.
std::unique_ptr<GMarginEntry[]> NewEntries(uint32_t count) {
    return std::unique_ptr<GMarginEntry[]>(new (std::nothrow) GMarginEntry[count]);
}

// The most entries a restore makes room for before it has read them: the room grows with
// the input, so a damaged count never sizes memory ahead of the data.
constexpr uint64_t kRestoreChunk = 256;

} // namespace

GMarginPool::GMarginPool() : MPersistentObject(keys::kMarginPool) {}

GMarginPool::GMarginPool(uint32_t key) : MPersistentObject(key) {}

GMarginPool::GMarginPool(const GMarginPool& other) : MPersistentObject(other) {
    CopyEntries(other);
}

GMarginPool& GMarginPool::operator=(const GMarginPool& other) {
    if (&other != this) {
        MPersistentObject::operator=(other);
        CopyEntries(other);
    }
    return *this;
}

GMarginPool::~GMarginPool() = default;

void GMarginPool::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutUInt(count_);
    for (uint32_t i = 0; i < count_; ++i) {
        for (ULONG value : entries_[i].values)
            out.PutULong(value);
    }
}

void GMarginPool::Restore(MFieldReader in) {
    Clear();
    uint32_t count = 0;
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion) || !in.GetUInt(count))
        return;
    std::unique_ptr<GMarginEntry[]> entries;
    uint64_t room = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Room grows to at least 256 entries, then doubles, capped at count. For a count of 1000
        // the array holds 256, then 512, then 1000 entries, and each step copies the entries
        // already read.
        if (i == room) {
            const auto grown =
                uint32_t(std::min<uint64_t>(count, std::max(kRestoreChunk, room * 2)));
            std::unique_ptr<GMarginEntry[]> larger = NewEntries(grown);
            if (!larger)
                return;
            std::copy_n(entries.get(), room, larger.get());
            entries = std::move(larger);
            room = grown;
        }
        for (ULONG& value : entries[i].values) {
            if (!in.GetULong(value))
                return;
        }
    }
    entries_ = std::move(entries);
    count_ = count;
}

LONG GMarginPool::AddEntry(const GMarginEntry* entry) {
    // The index must be a LONG.
    if (!entry || count_ >= uint32_t(std::numeric_limits<LONG>::max()))
        return -1;
    // Each add copies all existing entries into a new array one entry longer.
    std::unique_ptr<GMarginEntry[]> larger = NewEntries(count_ + 1);
    if (!larger)
        return -1;
    std::copy_n(entries_.get(), count_, larger.get());
    larger[count_] = *entry;
    entries_ = std::move(larger);
    // The index is the count before the increment, so the first entry added answers 0.
    return LONG(count_++);
}

const GMarginEntry* GMarginPool::GetEntry(uint32_t index) const {
    return index < count_ ? &entries_[index] : nullptr;
}

void GMarginPool::CopyEntries(const GMarginPool& other) {
    Clear();
    if (other.count_ == 0)
        return;
    std::unique_ptr<GMarginEntry[]> copy = NewEntries(other.count_);
    if (!copy)
        return;
    std::copy_n(other.entries_.get(), other.count_, copy.get());
    entries_ = std::move(copy);
    count_ = other.count_;
}

void GMarginPool::Clear() {
    entries_.reset();
    count_ = 0;
}
