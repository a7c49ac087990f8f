// The tables a TrueType font body has read, whole, by table number (0 to 25): each slot is
// absent, or present with its length and bytes. A present slot of length 0 records a table
// that the font lacks or that is too short for what was asked of it. Every store counts.
//
// Stored form after the object base's part: version word 1, the slot count (one byte, 26),
// the store counter (32-bit), then per slot a present flag (32-bit) and, when present, the
// length (32-bit) and that many bytes. A restore refuses any other slot count.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GByteBlock;

class GTTTableCache : public MPersistentObject {
    M_CLASS(GTTTableCache, MPersistentObject, 872, Data);
    M_STORED_FORM(GTTTableCache);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kSlots = 26;

    GTTTableCache() = default;
    // Only the object base: a copy starts empty.
    GTTTableCache(const GTTTableCache& other) : MPersistentObject(other) {}
    GTTTableCache& operator=(const GTTTableCache&) = delete;
    ~GTTTableCache() override;

    // Same class, equal object base, and every slot equal in presence, length and bytes.
    bool IsSameContents(const MPersistentObject* other) const override;

    // Each slot present in the other and absent here moves here (the other's is cleared).
    virtual void Merge(GTTTableCache& other);

    // The slot takes the block's bytes (none for length 0) and is present; the block is
    // deleted. A table number out of range stores nothing (the block is deleted all the
    // same). The store counter grows by one.
    void Store(uint32_t table, GByteBlock* block);
    // Null when the slot is absent; a new view block on the slot's bytes, or a new empty
    // owned block for a slot of length 0. The caller deletes the block.
    GByteBlock* Fetch(uint32_t table) const;
    bool IsHeld(uint32_t table) const { return table < kSlots && slots_[table].present; }
    // The held length (0 when absent).
    uint32_t HeldLength(uint32_t table) const;
    // The held bytes, or null.
    const BYTE* HeldData(uint32_t table) const;
    uint32_t StoreCount() const { return storeCount_; }

private:
    struct Slot {
        ULONG present = 0;
        ULONG length = 0;
        BYTE* data = nullptr;
    };
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    void Clear();

    ULONG storeCount_ = 0;
    Slot slots_[kSlots];
};
