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
    threshold_ = rowBytes_ / 3;
    const DWORD runLengthExtra =
        GRunLengthCompressionFilter::EncodedBound(rowBytes_, padding_) - rowBytes_;
    rowBufferSize_ = rowBytes_ + 6 + std::max((rowBytes_ + 7) >> 3, runLengthExtra);
    if (!Allocate(rowBuffer_, std::max<size_t>(source_->RowBufferSize(), rowBytes_)))
        return 0;
    runLength_ = std::make_unique<GRunLengthCompressionFilter>(alignment_, option_);
    deltaRow_ = std::make_unique<GDeltaRowCompressionFilter>(alignment_, option_, 0);
    runLength_->SetSource(source_);
    deltaRow_->SetSource(source_);
    if (!runLength_->Open() || !deltaRow_->Open()) {
        runLength_.reset();
        deltaRow_.reset();
        return 0;
    }
    seedRow_ = deltaRow_->SeedRow();
    firstRowDone_ = 0;
    ready_ = 1;
    return 1;
}

void GAdaptiveCompressionFilter::ResetSeed() {
    if (deltaRow_)
        deltaRow_->ResetSeed();
    firstRowDone_ = 0;
}

DWORD GAdaptiveCompressionFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount,
                                          BYTE* repeat, BYTE* rowsCovered) {
    const DWORD status =
        source_->ReadRow(rowBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
    if (*byteCount == 0)
        return status;
    BYTE* row = rowBuffer_.data();
    if (*byteCount < rowBytes_)
        std::memset(row + *byteCount, 0, rowBytes_ - *byteCount);

    // same: bytes equal to the seed row's; runs: bytes from the second on equal to the one
    // before.
    auto same = DWORD(ByteMatchCount(row, seedRow_, rowBytes_));
    const auto runs = DWORD(ByteMatchCount(row, row + 1, rowBytes_ - 1));
    if (!firstRowDone_) {
        firstRowDone_ = 1;
        same = 0;
    }

    BYTE method;
    DWORD length;
    BYTE* data = buffer + 3;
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
        std::memcpy(seedRow_, row, rowBytes_);
    } else if (runs > same) {
        method = 2;
        length = runLength_->EncodeRow(row, data);
        std::memcpy(seedRow_, row, rowBytes_);
    } else {
        method = 3;
        length = deltaRow_->EncodeRow(row, data);
    }
    if (length > 0xFFFF) {
        *byteCount = 0;
        return kRowRefused;
    }
    buffer[0] = method;
    buffer[1] = BYTE(length >> 8);
    buffer[2] = BYTE(length);
    DWORD count = length + 3;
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
