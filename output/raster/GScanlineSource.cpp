/*
 * Supplies the default behaviour of a stage. Without a source, the queries answer empty values;
 * with one, they pass through to it, so a filter that changes none of them inherits its source's
 * answers.
 */
#include "output/raster/GScanlineSource.h"

#include <new>

GScanlineSource::~GScanlineSource() = default;

void GScanlineSource::SkipRows(WORD) {}

BOOL GScanlineSource::Open() {
    ready_ = 1;
    return 1;
}

DWORD GScanlineSource::RowBufferSize() const { return source_ ? source_->RowBufferSize() : 0; }

GShortRect& GScanlineSource::GetBounds(GShortRect& bounds) const {
    if (source_)
        return source_->GetBounds(bounds);
    bounds = GShortRect{};
    return bounds;
}

BYTE GScanlineSource::BitsPerPixel() const { return source_ ? source_->BitsPerPixel() : 0; }

GPaletteTable* GScanlineSource::GetPalette() const {
    return source_ ? source_->GetPalette() : nullptr;
}

bool GScanlineSource::Allocate(std::vector<BYTE>& buffer, size_t size) {
    try {
        // A memory shortage ends in false rather than an exception, so Open can refuse instead.
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

DWORD GScanlineFilter::SourceRowBytes() const {
    if (!source_)
        return 0;
    GShortRect bounds;
    source_->GetBounds(bounds);
    const int32_t width = int32_t(bounds.right) - bounds.left;
    if (width <= 0)
        return 0;
    // Bits are rounded up to bytes: 10 pixels of 1 bit take 2 bytes.
    return DWORD((uint64_t(source_->BitsPerPixel()) * uint64_t(width) + 7) >> 3);
}

DWORD GScanlineFilter::PaddingFor(DWORD rowBytes) const {
    if (alignment_ == 0)
        return 0;
    const DWORD rest = rowBytes % alignment_;
    // With alignment 4, a row of 10 bytes gets 2 padding bytes and a row of 12 gets none.
    return rest ? alignment_ - rest : 0;
}
