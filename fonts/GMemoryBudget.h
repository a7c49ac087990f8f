// A counter of printer memory: how much of a fixed capacity is in use. Every output driver
// owns one and charges it for what it downloads to the printer (fonts above all), so that a
// download that does not fit is refused before it is sent. The mode word rides along for the
// drivers, which set it from their configuration and read it back when they plan downloads.
//
// The arithmetic is unsigned and never wraps: a reservation that does not fit fills the
// budget (answering 0) and leaves it full until bytes are released or it is reset; a release
// never takes the used bytes below 0.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GMemoryBudget {
public:
    static constexpr DWORD kDefaultCapacity = 0x100000;
    static constexpr WORD kDefaultMode = 1;

    // Nothing used of 1 MiB (or of capacity), mode 1.
    GMemoryBudget() = default;
    explicit GMemoryBudget(DWORD capacity) : capacity_(capacity) {}
    GMemoryBudget(const GMemoryBudget&) = default;
    GMemoryBudget& operator=(const GMemoryBudget&) = default;

    bool operator==(const GMemoryBudget& other) const = default;

    // Charges n bytes: what is left, or 0 when n does not fit (then the budget is full).
    LONG Reserve(DWORD n);
    // Refunds n bytes (at most what is used): what is left.
    LONG Release(DWORD n);
    // Nothing used of a new capacity; the mode stays.
    void Reset(DWORD capacity);
    // Nothing used of the same capacity, which it answers.
    DWORD Clear();
    // Capacity minus used, or 0 when used exceeds it.
    DWORD Remaining() const;

    void SetMode(WORD mode) { mode_ = mode; }
    WORD Mode() const { return WORD(mode_); }

    DWORD Used() const { return used_; }
    DWORD Capacity() const { return capacity_; }

private:
    DWORD used_ = 0;
    DWORD capacity_ = kDefaultCapacity;
    // A 16-bit value held in a 32-bit word.
    DWORD mode_ = kDefaultMode;
};
