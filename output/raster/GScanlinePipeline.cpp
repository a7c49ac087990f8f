/*
 * Builds a chain of scan-line stages and reads it as one. Each stage is linked behind the current
 * tail, takes it as its source and is opened at once. source_ then points at the tail, so reads
 * and queries go to the last stage, which pulls rows through the stages before it. A stage that
 * refuses to open is dropped, and the chain continues from the same tail. ready_ is set only once
 * both ends have linked.
 */
#include "output/raster/GScanlinePipeline.h"

#include "graphics/GClipAttribute.h"
#include "graphics/GGrayConversion.h"
#include "output/raster/GBitmapScanlineSource.h"
#include "output/raster/GClipFilter.h"
#include "output/raster/GRectScanlineFilter.h"
#include "output/raster/GScalingFilter.h"

#include <algorithm>

namespace {

int64_t AreaOf(const GShortRect& rect) {
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    // Widths and heights are widened to 64 bits before multiplying; an empty or inverted rectangle
    // has area 0.
    return width > 0 && height > 0 ? width * height : 0;
}

// Only the sizes are compared; the positions may differ.
bool SameSize(const GShortRect& a, const GShortRect& b) {
    return int32_t(a.right) - a.left == int32_t(b.right) - b.left &&
           int32_t(a.bottom) - a.top == int32_t(b.bottom) - b.top;
}

} // namespace

GScanlinePipeline::GScanlinePipeline(GShortRect sourceRect, GShortRect* destRect,
                                     const GClipAttribute* clip, const GBitmap& bitmap,
                                     LONG colourMode, LONG policy,
                                     const GDitherMatrix* ditherMatrix,
                                     std::unique_ptr<GScanlineSource> finalStage, LONG force,
                                     GGrayFunction grayFunction) {
    if (!destRect || !finalStage)
        return;
    if (!grayFunction)
        grayFunction = &GGrayConversion::GrayByLuminance;
    GBitmap shared(bitmap);
    shared.SetConversionCallback(grayFunction);
    BYTE bitsPerPixel = shared.GetBitsPerPixel();
    // For colour modes 0, 1 and 4, the depth counted by policy 2 is at most 8 bits.
    if ((colourMode == 0 || colourMode == 1 || colourMode == 4) && bitsPerPixel > 8)
        bitsPerPixel = 8;

    if (!Link(std::make_unique<GBitmapScanlineSource>(colourMode, sourceRect, shared)))
        return;

    const GShortRect dest = *destRect;
    GShortRect clipped = dest;
    GShortRect clipBounds;
    if (clip && clip->GetBounds(clipBounds))
        dest.Intersect(clipBounds, clipped);
    const int64_t sourceArea = AreaOf(sourceRect);
    const int64_t destArea = AreaOf(clipped);

    bool resize = false;
    bool passThrough = false;
    bool dither = false;
    switch (policy) {
    case 0:
        // A 100 by 100 source into 50 by 50 (10000 against 2500) is resized; into 200 by 200 it is
        // resized only when force is 1.
        resize = sourceArea > destArea || force == 1;
        passThrough = SameSize(dest, sourceRect) && !clip;
        break;
    case 1:
        resize = dither = true;
        passThrough = SameSize(dest, sourceRect);
        break;
    case 2:
        // An 8-bit 100 by 100 source carries 80000 bits. Into 200 by 200 (40000 pixels) it is
        // resized and dithered; into 300 by 300 (90000) it is not.
        resize = dither = int64_t(bitsPerPixel) * sourceArea > destArea;
        passThrough = SameSize(dest, sourceRect);
        break;
    default:
        break;
    }
    // A clipping stage joins only behind a resizing stage.
    const bool clipping = resize && clip;

    if (resize) {
        std::unique_ptr<GScanlineSource> stage;
        // When the sizes match, no scaling is needed and a pass-through stage takes dest; under
        // policy 0 a clip rules this out.
        if (passThrough)
            stage = std::make_unique<GPassThroughFilter>(dest);
        else
            stage = std::make_unique<GScalingFilter>(dest);
        if (!Link(std::move(stage)))
            return;
    }
    // The destination becomes the clipped one where the rows are cut to it, and where the
    // clip leaves nothing to draw; a clip the stage cannot stand for (more than a rectangle)
    // leaves the destination the rows fill.
    if (clipping && (Link(std::make_unique<GClipFilter>(clip)) || destArea == 0))
        *destRect = clipped;
    // A dithering stage that cannot work on its source is left out: the rows pass on as they are.
    if (dither)
        (void)Link(std::make_unique<GDitherFilter>(ditherMatrix, grayFunction));
    if (!Link(std::move(finalStage)))
        return;
    ready_ = 1;
}

GScanlinePipeline::GScanlinePipeline(std::unique_ptr<GScanlineSource> first,
                                     std::unique_ptr<GScanlineSource> middle1,
                                     std::unique_ptr<GScanlineSource> middle2,
                                     std::unique_ptr<GScanlineSource> middle3,
                                     std::unique_ptr<GScanlineSource> middle4,
                                     std::unique_ptr<GScanlineSource> last) {
    if (!first || !last || !Link(std::move(first)))
        return;
    for (std::unique_ptr<GScanlineSource>* middle : {&middle1, &middle2, &middle3, &middle4}) {
        // A stage that cannot work on its source is left out: the rows pass on as they are.
        if (*middle)
            (void)Link(std::move(*middle));
    }
    if (!Link(std::move(last)))
        return;
    ready_ = 1;
}

// Each stage holds the one before it as its source, so removal runs from the tail back. A vector's
// own destruction does not promise that order.
GScanlinePipeline::~GScanlinePipeline() {
    while (!stages_.empty())
        stages_.pop_back();
}

bool GScanlinePipeline::Link(std::unique_ptr<GScanlineSource> stage) {
    // The first stage gets no source. A refused stage is deleted with its unique_ptr on return,
    // and the tail stays as it was.
    stage->SetSource(stages_.empty() ? nullptr : stages_.back().get());
    if (!stage->Open())
        return false;
    stages_.push_back(std::move(stage));
    source_ = stages_.back().get();
    return true;
}

DWORD GScanlinePipeline::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                                 BYTE* rowsCovered) {
    // Not ready: neutral outputs with no bytes and a repeat of 1, and the buffer is left
    // untouched.
    if (!ready_) {
        *rowIndex = 0;
        *byteCount = 0;
        *repeat = 1;
        *rowsCovered = 1;
        return kRowRefused;
    }
    return source_->ReadRow(buffer, rowIndex, byteCount, repeat, rowsCovered);
}

void GScanlinePipeline::SkipRows(WORD) {}

DWORD GScanlinePipeline::RowBufferSize() const { return ready_ ? source_->RowBufferSize() : 0; }

GShortRect& GScanlinePipeline::GetBounds(GShortRect& bounds) const {
    if (ready_)
        return source_->GetBounds(bounds);
    bounds = GShortRect{};
    return bounds;
}

BYTE GScanlinePipeline::BitsPerPixel() const { return ready_ ? source_->BitsPerPixel() : 0; }

GPaletteTable* GScanlinePipeline::GetPalette() const {
    return ready_ ? source_->GetPalette() : nullptr;
}
