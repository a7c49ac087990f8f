// The stages that give the chain the destination rectangle: the scaling stage (GScalingFilter)
// and the pass-through stage, which stands in for it when the rows need no resizing and
// forwards every read and skip unchanged.
#pragma once

#include "output/raster/GScanlineSource.h"

class GRectScanlineFilter : public GScanlineSource {
public:
    explicit GRectScanlineFilter(const GShortRect& destRect) : destRect_(destRect) {}

    GShortRect& GetBounds(GShortRect& bounds) const override {
        bounds = destRect_;
        return bounds;
    }

protected:
    GShortRect destRect_;
};

class GPassThroughFilter : public GRectScanlineFilter {
public:
    explicit GPassThroughFilter(const GShortRect& destRect) : GRectScanlineFilter(destRect) {}

    // 0 without a source.
    BOOL Open() override;
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    // Rows are skipped at the source, one for one, as the scaling stage skips them at equal
    // sizes: a clip that cuts the top of the rows skips them through here.
    void SkipRows(WORD count) override;
};
