#include "graphics/GPaletteTable.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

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
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i]->IsSameContents(same->entries_[i].get()))
            return false;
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
