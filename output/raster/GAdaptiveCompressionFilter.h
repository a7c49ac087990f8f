// The final stage that writes every row as an adaptive block (the VQL raster mode 5): a method
// byte (0 unencoded, 2 runs, 3 delta row), the data length as a big-endian 16-bit number and
// the data; a row that stands for further rows is followed by the repeat block 5, 0, repeat - 1.
// The method is chosen per row from two counts over the row: bytes equal to the seed row's
// ("same") and bytes equal to their left neighbour ("runs"). Both below a third of the row
// choose method 0, more runs than same bytes method 2, anything else method 3; the first row
// after Open (or ResetSeed) counts no same bytes. Every method leaves the row as the seed of
// the next.
//
// A row whose data reaches 65,536 bytes cannot be represented; it is refused (kRowRefused) and
// the caller sends the image another way.
#pragma once

#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlineSource.h"

#include <memory>
#include <vector>

class GAdaptiveCompressionFilter : public GScanlineFilter {
public:
    GAdaptiveCompressionFilter(WORD alignment, DWORD option);
    ~GAdaptiveCompressionFilter() override;

    // 0 without a source, for an alignment of 0, for rows of no bytes, when memory is short
    // and when the inner run-length compressor cannot open.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    DWORD RowBufferSize() const override { return rowBufferSize_; }

    // The next row encodes against zeros again (the receiver's zeros: 255 in row bytes under
    // the invert flag) and counts as the first.
    void ResetSeed();

private:
    std::vector<BYTE> rowBuffer_;
    // The row before, in row bytes as they come, as large as rowBuffer_, with which it trades
    // places after each row.
    std::vector<BYTE> seedRow_;
    DWORD firstRowDone_ = 0;
    DWORD rowBytes_ = 0;
    DWORD padding_ = 0;
    DWORD threshold_ = 0;
    std::unique_ptr<GRunLengthCompressionFilter> runLength_;
};
