// The palette of indexed colour that bitmaps and output drivers use: an ordered list of
// colours the palette owns. A new palette holds white and black; palettes made from other
// entries hold copies of them.
//
// The entries are RGB colours, the colour's only kind, held side by side: a driver compares a
// 256-entry palette before every image, and that then reads the entries' bytes in one run
// instead of calling on each entry. An entry of any other kind would be held as its RGB copy.
//
// Stored form after the object base's part: version word 1, the entry count (32-bit
// unsigned), then each entry as one object graph.
#pragma once

#include "graphics/GColor.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <span>
#include <vector>

class GPaletteTable : public MPersistentObject {
    M_CLASS(GPaletteTable, MPersistentObject, 553, Data);
    M_STORED_FORM(GPaletteTable);

public:
    static constexpr uint32_t kVersion = 1;
    // The room a palette starts with.
    static constexpr uint32_t kInitialRoom = 64;

    // White (255, 255, 255, 255), then black (0, 0, 0, 255).
    GPaletteTable();
    // A duplicate of every entry given, in order (null entries are passed by); no others.
    explicit GPaletteTable(std::span<const GColor* const> entries);
    // The object base, and a duplicate of every entry of the other.
    GPaletteTable(const GPaletteTable& other);
    // Nothing when other is this palette; otherwise the object base, and this palette's
    // entries deleted and replaced by duplicates of the other's.
    GPaletteTable& operator=(const GPaletteTable& other);

    // Deletes every entry.
    ~GPaletteTable() override;
    // The same class, equal keys and counts, and entries of the same contents index by index.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The entry at index; past the last one the class library's index error, and null. The
    // entry stays where it is until the palette is assigned or restored.
    GColor* GetEntry(uint32_t index) const;
    uint32_t GetCount() const { return uint32_t(entries_.size()); }
    // 1 when every entry has equal red, green and blue (so also for no entries), else 0.
    BOOL IsGray() const;

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the entries by those read; objects that are no colours
    // are passed by.
    void Restore(MFieldReader in);
    void Append(const GColor& entry);
    // No entries, and the room a palette starts with.
    void Empty();

    // Mutable only so that GetEntry, const as callers have it, hands out a changeable entry.
    mutable std::vector<GRGBColor> entries_;
};
