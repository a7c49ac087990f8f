// A first stage for the raster tests: delivers the rows it is given (each with a repeat
// count), reports the bounds, depth and palette it is given, and records the rows skipped.
#pragma once

#include "output/raster/GScanlineSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace raster_test {

class TestRowSource : public GScanlineSource {
public:
    struct Row {
        std::vector<BYTE> bytes;
        BYTE repeat = 1;
    };

    TestRowSource(GShortRect bounds, BYTE bitsPerPixel, std::vector<Row> rows,
                  GPaletteTable* palette = nullptr)
        : bounds_(bounds), bitsPerPixel_(bitsPerPixel), rows_(std::move(rows)), palette_(palette) {
        // The buffer size is the larger of the bytes one row of the bounds' width needs, rounded
        // up to whole bytes, and the longest given row. For example, width 10 at 1 bit gives (10 +
        // 7) / 8 = 2. ReadRow copies each whole row, so a smaller size would not hold it.
        size_t largest = (size_t(bounds.right - bounds.left) * bitsPerPixel + 7) / 8;
        for (const Row& row : rows_)
            largest = std::max(largest, row.bytes.size());
        bufferSize_ = DWORD(largest);
    }

    // Reports as rowIndex the first row this delivery covers: the sum of the repeats of all rows
    // delivered or skipped before it. When the rows run out, it keeps answering kRowRead with zero
    // bytes and a repeat of 1 rather than failing.
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override {
        *rowsCovered = 1;
        *rowIndex = WORD(index_);
        if (next_ >= rows_.size()) {
            *repeat = 1;
            *byteCount = 0;
            return kRowRead;
        }
        const Row& row = rows_[next_++];
        std::memcpy(buffer, row.bytes.data(), row.bytes.size());
        *byteCount = DWORD(row.bytes.size());
        *repeat = row.repeat;
        // Advancing by the repeat makes the next index count repeated rows: repeats 3 then 1 give
        // indices 0 and 3.
        index_ += row.repeat;
        ++reads;
        return kRowRead;
    }
    void SkipRows(WORD count) override {
        // skipped adds the full count asked for, even when fewer rows remain. Each Row skipped,
        // whatever its repeat, uses up one of count.
        skipped += count;
        while (count > 0 && next_ < rows_.size()) {
            index_ += rows_[next_++].repeat;
            --count;
        }
    }
    DWORD RowBufferSize() const override { return bufferSize_; }
    GShortRect& GetBounds(GShortRect& bounds) const override {
        bounds = bounds_;
        return bounds;
    }
    BYTE BitsPerPixel() const override { return bitsPerPixel_; }
    GPaletteTable* GetPalette() const override { return palette_; }

    // Counters the tests read: skipped is the total rows asked to skip, and reads is the number of
    // ReadRow calls that delivered a row.
    int skipped = 0;
    int reads = 0;

private:
    GShortRect bounds_;
    BYTE bitsPerPixel_;
    std::vector<Row> rows_;
    GPaletteTable* palette_;
    DWORD bufferSize_;
    size_t next_ = 0;
    size_t index_ = 0;
};

// Rows of one row each from plain byte vectors.
inline std::vector<TestRowSource::Row> RowsOf(const std::vector<std::vector<BYTE>>& rows) {
    std::vector<TestRowSource::Row> out;
    for (const auto& bytes : rows)
        out.push_back({bytes, 1});
    return out;
}

} // namespace raster_test
