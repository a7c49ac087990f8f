// A table of signed 16-bit values that owns them or borrows them from another table or the
// caller: the advances of escapements and the character widths of fonts. A borrowed table is
// copied into an own allocation before it is written to.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GShortTable {
public:
    // No entries.
    GShortTable() = default;
    // count zero entries of its own.
    explicit GShortTable(ULONG count);
    // Borrows count values from the caller, who keeps them alive while the table reads them.
    GShortTable(const SHORT* values, ULONG count);
    // A copy of its own of the other's entries.
    GShortTable(const GShortTable& other);
    GShortTable& operator=(const GShortTable& other);
    ~GShortTable();

    ULONG Count() const { return count_; }
    bool IsOwned() const { return owned_ != nullptr || count_ == 0; }
    // The entries, or null when there are none.
    const SHORT* Values() const { return count_ != 0 ? values_ : nullptr; }
    // The entry at index, 0 past the end.
    SHORT At(ULONG index) const { return index < count_ ? values_[index] : SHORT(0); }
    // Writes an entry (below the count), after making the values its own.
    void Set(ULONG index, SHORT value);
    // The entries to write to, made its own first; null when there are none.
    SHORT* MutableValues();
    // Equal counts and entries.
    bool operator==(const GShortTable& other) const;

private:
    std::unique_ptr<SHORT[]> owned_;
    const SHORT* values_ = nullptr;
    ULONG count_ = 0;
};
