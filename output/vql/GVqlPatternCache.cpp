/*
 * Tracks the pattern ids a job downloads in a fixed 256-entry table and sends dither patterns
 * through the driver. DitherPattern reduces a colour to a gray and reuses the first dithered entry
 * whose threshold interval holds it. Otherwise it takes the next round-robin id, sends the pattern
 * made from the driver's dither matrix and stores the interval that download covers. Ids are
 * 0-based; the printer and ModelOf use the 1-based number.
 */
#include "output/vql/GVqlPatternCache.h"

#include "output/vql/GVql5e.h"

#include <algorithm>
#include <vector>

int32_t GVqlPatternCache::Find(BYTE gray) const {
    for (int i = 0; i < kEntries; ++i) {
        const Entry& entry = entries_[size_t(i)];
        // The interval is half-open because a gray equal to high would switch that threshold's
        // cell off and so need a different pattern.
        if (entry.kind == kDitheredColour && entry.low <= gray && gray < entry.high)
            return i;
    }
    return -1;
}

WORD GVqlPatternCache::Allocate() {
    const WORD id = nextId_;
    entries_[id].kind = kFree;
    // After id 255 the counter wraps to 0, overwriting the oldest entry; highWater_ keeps the
    // largest id plus one, at most 256.
    nextId_ = WORD((nextId_ + 1) % kEntries);
    highWater_ = std::max<WORD>(highWater_, WORD(id + 1));
    return id;
}

void GVqlPatternCache::Store(WORD id, const Entry& entry) { entries_[id % kEntries] = entry; }

BYTE GVqlPatternCache::ModelOf(WORD number) const {
    if (number == 0 || number > kEntries)
        return 0;
    return entries_[number - 1u].low;
}

void GVqlPatternCache::Clear() {
    entries_.fill(Entry{});
    highWater_ = 0;
    nextId_ = 0;
}

WORD GVqlPatternCache::DitherPattern(BYTE red, BYTE green, BYTE blue) {
    const BYTE gray = driver_.GrayOf(red, green, blue);
    if (const int32_t found = Find(gray); found >= 0)
        return WORD(found + 1);
    const WORD id = Allocate();
    BYTE low = 0;
    BYTE high = 255;
    SendDither(WORD(id + 1), gray, low, high);
    Store(id, {kDitheredColour, 2, low, high});
    return WORD(id + 1);
}

void GVqlPatternCache::SendDither(WORD number, BYTE gray, BYTE& low, BYTE& high) {
    const GDitherMatrix* matrix = driver_.GetDitherMatrix();
    const int32_t width = std::max<int32_t>(matrix->GetWidth(), 1);
    const int32_t height = std::max<int32_t>(matrix->GetHeight(), 1);
    const bool wasInVector = driver_.IsInVector();
    driver_.LeaveVector(0, false);
    driver_.Send("#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2",
                 int32_t(number), width, height, int32_t(driver_.GetXResolution()));
    // A cell prints (bit 1) where its threshold lies above the gray; the pattern stands for
    // every gray between the nearest thresholds on either side.
    const int32_t rowBytes = (width + 7) / 8;
    std::vector<BYTE> bits(size_t(rowBytes) * size_t(height), 0);
    low = 0;
    high = 255;
    const BYTE* cells = matrix->GetCells();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Without cells every threshold is 128. Example: thresholds 64 and 192 with gray 100
            // set only the 192 cell and give low 64 and high 192, so grays 64 to 191 share this
            // pattern.
            const BYTE threshold = cells ? cells[size_t(y) * size_t(width) + size_t(x)] : 128;
            if (threshold > gray) {
                // Rows are padded to whole bytes, most significant bit first: x = 9 sets bit 0x40
                // of the row's second byte.
                bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
                high = std::min(high, threshold);
            } else {
                low = std::max(low, threshold);
            }
        }
    }
    driver_.SendBytes(bits.data(), uint32_t(bits.size()));
    if (wasInVector)
        driver_.EnterVector(0);
}
