// The unprintable margins of a printer description, for each of the four rotations. Pools
// arrive with a restored model (and copies with a cloned tree); custom-size media take
// their margins from entry 0 (GCustomMediaSize::MakeMedia).
//
// Stored form after the object base's part: version word 1, the count (an unsigned int),
// then the sixteen values of each entry (unsigned longs).
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

// Sixteen margins in thousandths of a millimetre: for the rotations 0, 90, 180 and 270 in
// turn, the left, top, right and bottom margin of the page as it lies at that rotation.
struct GMarginEntry {
    static constexpr uint32_t kRotations = 4;
    static constexpr uint32_t kValuesPerRotation = 4;
    ULONG values[kRotations * kValuesPerRotation];
};
static_assert(sizeof(GMarginEntry) == 64);

class GMarginPool : public MPersistentObject {
    M_CLASS(GMarginPool, MPersistentObject, 1014, Data);
    M_STORED_FORM(GMarginPool);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 959, no entries.
    GMarginPool();
    explicit GMarginPool(uint32_t key);
    // Key and serial number, and a copy of the entries (none when they cannot be had).
    GMarginPool(const GMarginPool& other);
    GMarginPool& operator=(const GMarginPool& other);

    ~GMarginPool() override;

    // Appends a copy of entry; answers its index, or -1 (and nothing changes) for a null
    // entry or when the room cannot be had.
    LONG AddEntry(const GMarginEntry* entry);
    // The entry at index inside the pool, valid until the pool changes; null past the end.
    const GMarginEntry* GetEntry(uint32_t index) const;
    uint32_t Count() const { return count_; }

private:
    void Save(MFieldWriter out) const;
    // A restore empties the pool first. It keeps the stored entries only when all were
    // read: another version, input cut short or memory not to be had leave it empty.
    void Restore(MFieldReader in);
    // Frees the entries and takes a copy of other's; empty when the copy cannot be had.
    void CopyEntries(const GMarginPool& other);
    void Clear();

    // Exactly count_ entries; null when count_ is 0.
    std::unique_ptr<GMarginEntry[]> entries_;
    uint32_t count_ = 0;
};
