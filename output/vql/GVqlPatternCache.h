// The user patterns a VQL 5 job has downloaded: 256 ids handed out round-robin, each entry
// telling what the pattern stands for. A dithered colour (kind 1) covers the gray levels from
// its lowest up to (not including) its highest threshold, so that colours whose grays fall
// between the same two thresholds of the dither matrix share one download; a bitmap pattern
// (kind 2) keeps the print model it was sent for. The printer knows a pattern by its number,
// the id plus one. An id handed out again forgets what it stood for.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>

class GVql5e;

class GVqlPatternCache {
public:
    static constexpr int kEntries = 256;
    enum Kind : LONG { kFree = 0, kDitheredColour = 1, kBitmapPattern = 2 };

    struct Entry {
        LONG kind = kFree;
        BYTE tag = 0;
        // Kind 1: the interval of gray levels; kind 2: the print model in low.
        BYTE low = 0;
        BYTE high = 0;
    };

    explicit GVqlPatternCache(GVql5e& driver) : driver_(driver) {}

    // The id of the first dithered colour whose interval holds gray, or -1.
    int32_t Find(BYTE gray) const;
    // The next id, its entry cleared.
    WORD Allocate();
    void Store(WORD id, const Entry& entry);
    // The print model of pattern number n (entry n - 1); 0 for a number out of range.
    BYTE ModelOf(WORD number) const;
    const Entry& EntryAt(WORD id) const { return entries_[id % kEntries]; }
    WORD HighWater() const { return highWater_; }
    // Every id free again, the next one 0.
    void Clear();

    // The pattern number of the dither pattern for a colour, downloaded when no pattern
    // covers its gray yet.
    WORD DitherPattern(BYTE red, BYTE green, BYTE blue);

    // Sends the dither pattern of a gray as pattern number `number` (the printer's level is
    // left and entered again as it was); low and high take the interval it stands for.
    void SendDither(WORD number, BYTE gray, BYTE& low, BYTE& high);

private:
    GVql5e& driver_;
    std::array<Entry, kEntries> entries_{};
    WORD highWater_ = 0;
    WORD nextId_ = 0;
};
