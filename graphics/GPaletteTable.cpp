/*
 * Keeps a palette's colours as plain RGB values in one vector. The vector is filled only through
 * Empty and Append, so every stored entry is a GRGBColor whatever kind of colour it was given as.
 * The constructors and assignment start from Empty and copy entries in. Restore empties the vector
 * and refills it from the stream one entry at a time. GetEntry hands out pointers into the vector,
 * which Empty or a refill can move.
 */
#include "graphics/GPaletteTable.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <memory>
#include <typeinfo>

KV_REGISTER_CLASS(GPaletteTable);

GPaletteTable::GPaletteTable() {
    // Empty runs first so that even the default palette starts with room for kInitialRoom entries.
    Empty();
    Append(GRGBColor(255, 255, 255, 255));
    Append(GRGBColor(0, 0, 0, 255));
}

GPaletteTable::GPaletteTable(std::span<const GColor* const> entries) {
    Empty();
    for (const GColor* entry : entries) {
        // Null pointers are passed by, so a span of three pointers with one null gives a two-entry
        // palette.
        if (entry)
            Append(*entry);
    }
}

GPaletteTable::GPaletteTable(const GPaletteTable& other) : MPersistentObject(other) {
    Empty();
    // The other's entries are already plain RGB values, so they are copied as they stand, without
    // Append.
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
}

GPaletteTable& GPaletteTable::operator=(const GPaletteTable& other) {
    if (&other == this)
        return *this;
    MPersistentObject::operator=(other);
    Empty();
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    return *this;
}

GPaletteTable::~GPaletteTable() = default;

void GPaletteTable::Append(const GColor& entry) {
    // An RGB entry is copied straight in; any other kind writes itself through CopyTo into a new
    // default RGB entry at the end.
    if (typeid(entry) == typeid(GRGBColor))
        entries_.push_back(static_cast<const GRGBColor&>(entry));
    else
        entry.CopyTo(entries_.emplace_back());
}

void GPaletteTable::Empty() {
    entries_.clear();
    // Asking the library to release the buffer and then reserving brings a palette that grew past
    // kInitialRoom back to that room.
    entries_.shrink_to_fit();
    entries_.reserve(kInitialRoom);
}

// --- Stored form ----------------------------------------------------------------------------

void GPaletteTable::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(GetCount());
    for (const GRGBColor& entry : entries_)
        out.PutObject(&entry);
}

void GPaletteTable::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // From here on a failed read stops the restore and keeps the entries read so far, because the
    // old ones are already gone.
    Empty();
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    // Each entry takes input of its own, so the count sizes nothing ahead of the data.
    for (ULONG i = 0; i < count; ++i) {
        GColor* read = nullptr;
        const bool whole = in.GetOwnedAs<GColor>(read);
        // The unique_ptr deletes the object read once Append has copied it. A nil object, or one
        // that is no colour, leaves entry null and adds nothing, though it still uses up one of
        // count.
        const std::unique_ptr<GColor> entry(read);
        if (entry)
            Append(*entry);
        if (!whole)
            return;
    }
}

// --- Comparison and entries -----------------------------------------------------------------

bool GPaletteTable::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPaletteTable* same = SameClass(*this, other);
    // Equal counts are checked first so that the loop can index both vectors alike.
    if (!same || !MPersistentObject::IsSameContents(other) || same->GetCount() != GetCount())
        return false;
    // Every entry is a plain RGB colour, whose own comparison is of its four bytes.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].GetFourBytes() != same->entries_[i].GetFourBytes())
            return false;
    }
    return true;
}

GColor* GPaletteTable::GetEntry(uint32_t index) const {
    if (index >= GetCount()) {
        KvRaiseIndexOutOfRange(index, GetCount());
        return nullptr;
    }
    return &entries_[index];
}

BOOL GPaletteTable::IsGray() const {
    for (const GRGBColor& entry : entries_) {
        // One entry such as (10, 10, 12) is enough to make the palette not gray.
        if (entry.GetRed() != entry.GetGreen() || entry.GetGreen() != entry.GetBlue())
            return 0;
    }
    return 1;
}
