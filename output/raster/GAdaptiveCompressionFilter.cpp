/*
 * Turns each source row into one adaptive block. Open sizes the output and two equal row buffers,
 * and opens an inner run-length filter on the same source; only its EncodeRow is used here.
 * ReadRow reads into its own buffer and compares it with the seed row and with itself one byte on.
 * It then picks a method, writes the block header and any repeat block, and swaps the buffers so
 * the row becomes the seed.
 */
#include "output/raster/GAdaptiveCompressionFilter.h"

#include "output/raster/ByteMatchMasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

GAdaptiveCompressionFilter::GAdaptiveCompressionFilter(WORD alignment, DWORD option)
    : GScanlineFilter(alignment, option) {}

GAdaptiveCompressionFilter::~GAdaptiveCompressionFilter() = default;

BOOL GAdaptiveCompressionFilter::Open() {
    if (!source_ || alignment_ == 0)
        return 0;
    rowBytes_ = SourceRowBytes();
    if (rowBytes_ == 0)
        return 0;
    padding_ = PaddingFor(rowBytes_);
    // A third of the row, rounded down: 300 bytes give 100.
    threshold_ = rowBytes_ / 3;
    const DWORD runLengthExtra =
        GRunLengthCompressionFilter::EncodedBound(rowBytes_, padding_) - rowBytes_;
    // The 6 bytes hold the three-byte block header and the three-byte repeat block. The rest is
    // the larger of an eighth of the row and what run-length encoding may add past it; for 100
    // bytes the eighth is 13.
    rowBufferSize_ = rowBytes_ + 6 + std::max((rowBytes_ + 7) >> 3, runLengthExtra);
    const size_t rowBufferBytes = std::max<size_t>(source_->RowBufferSize(), rowBytes_);
    if (!Allocate(rowBuffer_, rowBufferBytes) || !Allocate(seedRow_, rowBufferBytes))
        return 0;
    runLength_ = std::make_unique<GRunLengthCompressionFilter>(alignment_, option_);
    runLength_->SetSource(source_);
    if (!runLength_->Open()) {
        runLength_.reset();
        return 0;
    }
    ResetSeed();
    ready_ = 1;
    return 1;
}

void GAdaptiveCompressionFilter::ResetSeed() {
    // The printer's seed row starts as zeros of what it receives; under inversion those are
    // the complements of the row bytes 255.
    std::fill(seedRow_.begin(), seedRow_.end(), BYTE(option_ ? 0xFF : 0x00));
    firstRowDone_ = 0;
}

DWORD GAdaptiveCompressionFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount,
                                          BYTE* repeat, BYTE* rowsCovered) {
    const DWORD status =
        source_->ReadRow(rowBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
    if (*byteCount == 0)
        return status;
    BYTE* row = rowBuffer_.data();
    // Short rows are padded with zeros, so both counts and every encoder see rowBytes_ bytes.
    if (*byteCount < rowBytes_)
        std::memset(row + *byteCount, 0, rowBytes_ - *byteCount);

    // same: bytes equal to the seed row's; runs: bytes from the second on equal to the one
    // before.
    BYTE* seed = seedRow_.data();
    auto same = DWORD(ByteMatchCount(row, seed, rowBytes_));
    const auto runs = DWORD(ByteMatchCount(row, row + 1, rowBytes_ - 1));
    if (!firstRowDone_) {
        firstRowDone_ = 1;
        // The choice for the first row rests on runs alone.
        same = 0;
    }

    BYTE method;
    DWORD length;
    BYTE* data = buffer + 3;
    // With a threshold of 100, runs 40 and same 250 choose method 3, while runs 150 and same 90
    // choose method 2.
    if (runs < threshold_ && same < threshold_) {
        method = 0;
        if (option_) {
            for (DWORD i = 0; i < rowBytes_; ++i)
                data[i] = BYTE(~row[i]);
        } else {
            std::memcpy(data, row, rowBytes_);
        }
        std::memset(data + rowBytes_, 0, padding_);
        length = rowBytes_ + padding_;
    } else if (runs > same) {
        method = 2;
        length = runLength_->EncodeRow(row, data);
    } else {
        method = 3;
        length = GDeltaRowCompressionFilter::Encode(row, seed, rowBytes_, option_ != 0, data);
    }
    // The row is the next one's seed: the buffers trade places rather than copy a row.
    rowBuffer_.swap(seedRow_);
    if (length > 0xFFFF) {
        *byteCount = 0;
        return kRowRefused;
    }
    buffer[0] = method;
    // Big-endian: 300 bytes give 0x01, 0x2C.
    buffer[1] = BYTE(length >> 8);
    buffer[2] = BYTE(length);
    DWORD count = length + 3;
    // A repeat of 4 appends 5, 0, 3 and reports four rows covered with repeat 1, so the repeat is
    // now carried by the block.
    if (*repeat >= 2 && *rowsCovered == 1) {
        buffer[count] = 5;
        buffer[count + 1] = 0;
        buffer[count + 2] = BYTE(*repeat - 1);
        count += 3;
        *rowsCovered = *repeat;
        *repeat = 1;
    }
    *byteCount = count;
    return status;
}
