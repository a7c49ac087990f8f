#include "graphics/GPaletteTable.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <typeinfo>

KV_REGISTER_CLASS(GPaletteTable);

GPaletteTable::GPaletteTable() {
    Empty();
    Append(GRGBColor(255, 255, 255, 255));
    Append(GRGBColor(0, 0, 0, 255));
}

GPaletteTable::GPaletteTable(std::span<const GColor* const> entries) {
    Empty();
    for (const GColor* entry : entries) {
        if (entry)
            Append(*entry);
    }
}

GPaletteTable::GPaletteTable(const GPaletteTable& other) : MPersistentObject(other) {
    Empty();
    for (const auto& entry : other.entries_)
        Append(*entry);
}

GPaletteTable& GPaletteTable::operator=(const GPaletteTable& other) {
    if (&other == this)
        return *this;
    MPersistentObject::operator=(other);
    Empty();
    for (const auto& entry : other.entries_)
        Append(*entry);
    return *this;
}

GPaletteTable::~GPaletteTable() = default;

void GPaletteTable::Append(const GColor& entry) {
    entries_.emplace_back(static_cast<GColor*>(entry.duplicate()));
}

void GPaletteTable::Empty() {
    entries_.clear();
    entries_.shrink_to_fit();
    entries_.reserve(kInitialRoom);
}

// --- Stored form ----------------------------------------------------------------------------

uint32_t GPaletteTable::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GPaletteTable::Save);
}

void GPaletteTable::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GPaletteTable::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GPaletteTable::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GPaletteTable::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GPaletteTable::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutULong(GetCount());
    for (const auto& entry : entries_)
        out.PutObject(entry.get());
}

void GPaletteTable::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    Empty();
    ULONG count = 0;
    if (!in.GetULong(count))
        return;
    // Each entry takes input of its own, so the count sizes nothing ahead of the data.
    for (ULONG i = 0; i < count; ++i) {
        GColor* entry = nullptr;
        const bool whole = in.GetOwnedAs<GColor>(entry);
        if (entry)
            entries_.emplace_back(entry);
        if (!whole)
            return;
    }
}

// --- Comparison and entries -----------------------------------------------------------------

bool GPaletteTable::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPaletteTable* same = SameClass(*this, other);
    if (!same || !MPersistentObject::IsSameContents(other) || same->GetCount() != GetCount())
        return false;
    // Nearly every entry is a plain RGB colour: two of exactly that class compare by their four
    // bytes, which is what their own comparison does, without its class test per entry (a
    // driver compares a 256-entry palette before every image).
    const std::type_info& plain = typeid(GRGBColor);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const GColor* mine = entries_[i].get();
        const GColor* theirs = same->entries_[i].get();
        if (mine && theirs && typeid(*mine) == plain && typeid(*theirs) == plain) {
            const auto* a = static_cast<const GRGBColor*>(mine);
            const auto* b = static_cast<const GRGBColor*>(theirs);
            if (a->GetRed() != b->GetRed() || a->GetGreen() != b->GetGreen() ||
                a->GetBlue() != b->GetBlue() || a->GetFourthByte() != b->GetFourthByte())
                return false;
        } else if (!mine || !mine->IsSameContents(theirs)) {
            return false;
        }
    }
    return true;
}

GColor* GPaletteTable::GetEntry(uint32_t index) const {
    if (index >= GetCount()) {
        KvRaiseIndexOutOfRange(index, GetCount());
        return nullptr;
    }
    return entries_[index].get();
}

BOOL GPaletteTable::IsGray() const {
    for (const auto& entry : entries_) {
        GRGBColor channels;
        entry->CopyTo(channels);
        if (channels.GetRed() != channels.GetGreen() || channels.GetGreen() != channels.GetBlue())
            return 0;
    }
    return 1;
}
