// A chain of scan-line stages built and owned as one: a driver treats it as a single stage,
// asking its bounds, depth and palette once, allocating RowBufferSize bytes and reading rows.
//
// Built from a bitmap, the chain is: the bitmap source; by the policy, a pass-through or
// scaling stage, a clipping stage and a dithering stage; the final stage the caller hands in.
// Policy 0 resizes only images that are reduced (or all, with force 1), and clips when a clip
// is given; policy 1 always resizes, clips and dithers; policy 2 does the same as 1 for images
// whose source bits outnumber the destination's pixels; any other policy adds no stage.
// Areas are compared in 64 bits.
//
// The chain stands or falls with its ends: when the bitmap source, a needed resizing stage or
// the final stage cannot be made or opened, the pipeline is not ready (IsReady 0), delivers no
// row (kRowRefused) and the caller draws the image another way. A clipping or dithering stage
// that refuses (a clip that is more than a rectangle or cuts nothing off, rows of 24 bits) is
// left out, and the rows pass that point unchanged.
#pragma once

#include "graphics/GBitmap.h"
#include "output/raster/GDitherFilter.h"
#include "output/raster/GScanlineSource.h"

#include <memory>
#include <vector>

class GClipAttribute;
class GDitherMatrix;

class GScanlinePipeline : public GScanlineSource {
public:
    // The bitmap source reads sourceRect of the bitmap (in the bitmap's coordinates) in the
    // colour mode given; the grey function (the luminance when empty) goes into the bitmap's
    // shared store and to the dithering stage. destRect is the rectangle on the page; when a
    // clipping stage joins the chain it becomes its intersection with the clip's bounds, and
    // all four 0 when they do not meet. The dither matrix and the clip are not owned and must
    // outlive the pipeline.
    GScanlinePipeline(GShortRect sourceRect, GShortRect* destRect, const GClipAttribute* clip,
                      const GBitmap& bitmap, LONG colourMode, LONG policy,
                      const GDitherMatrix* ditherMatrix,
                      std::unique_ptr<GScanlineSource> finalStage, LONG force,
                      GGrayFunction grayFunction);
    // The first stage, up to four middle stages (each may be null) and the last, linked in that
    // order. Not ready without a first or last stage, or when the last cannot open.
    GScanlinePipeline(std::unique_ptr<GScanlineSource> first,
                      std::unique_ptr<GScanlineSource> middle1,
                      std::unique_ptr<GScanlineSource> middle2,
                      std::unique_ptr<GScanlineSource> middle3,
                      std::unique_ptr<GScanlineSource> middle4,
                      std::unique_ptr<GScanlineSource> last);
    // Deletes the stages from the last to the first.
    ~GScanlinePipeline() override;

    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override;
    // Nothing: a chain is positioned by its own stages.
    void SkipRows(WORD count) override;
    // The pipeline is opened by its construction: this answers whether it is ready.
    BOOL Open() override { return ready_; }
    DWORD RowBufferSize() const override;
    GShortRect& GetBounds(GShortRect& bounds) const override;
    BYTE BitsPerPixel() const override;
    GPaletteTable* GetPalette() const override;

    // The stages of the chain, first to last (tests and drivers look at what was built).
    const std::vector<std::unique_ptr<GScanlineSource>>& Stages() const { return stages_; }

private:
    // Links the stage behind the current tail and opens it; a stage that refuses is deleted.
    // Answers whether it became the tail.
    [[nodiscard]] bool Link(std::unique_ptr<GScanlineSource> stage);

    std::vector<std::unique_ptr<GScanlineSource>> stages_;
};
