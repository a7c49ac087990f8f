/*
 * Dithers 1-, 4- and 8-bit source rows into 1-bit rows against a tiled threshold matrix. Open
 * builds a 256-entry grey table indexed by a pixel's bits masked in place in their byte. It also
 * sizes the buffers and takes the matrix phase from the bounds' origin. ReadRow pulls a source
 * row, or replays a repeated one without reading. Dither maps the row index to a matrix row and
 * dithers into that row's cache slot only the first time. The cache is cleared on each new source
 * row, so repeats cost at most one dither per matrix row.
 */
#include "output/raster/GDitherFilter.h"

#include "graphics/GColor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GGrayConversion.h"
#include "graphics/GPaletteTable.h"

#include <algorithm>
#include <cstring>

namespace {

// The most bytes kept of a source row dithered against every row of the matrix.
constexpr size_t kMostDitheredBytes = size_t{4} << 20;

// A matrix needs a positive width and height and cells; otherwise the constructor puts a 1 x 1
// threshold in its place.
bool UsableMatrix(const GDitherMatrix* matrix) {
    return matrix && matrix->GetWidth() > 0 && matrix->GetHeight() > 0 && matrix->GetCells();
}

// The grey value of pixel x: the table's entry for the pixel's bits left in place in their
// byte (the byte itself for 8 bits).
template <int Bits, bool Identity>
BYTE GrayAt(const BYTE* in, const BYTE* table, int32_t x) {
    // Sub-byte pixels keep their position in the byte. A 4-bit pixel 5 at even x is masked to
    // 0x50, which Open filled by shifting 5 left by 4.
    if constexpr (Bits == 8)
        return Identity ? in[x] : table[in[x]];
    else if constexpr (Bits == 4)
        return table[in[x >> 1] & ((x & 1) ? 0x0F : 0xF0)];
    else
        return table[in[x >> 3] & (0x80 >> (x & 7))];
}

// Packs eight pixels per output byte, most significant bit first; a bit is 1 where the grey value
// is at or above the pixel's threshold.
template <int Bits, bool Identity>
void DitherRow(const BYTE* in, const BYTE* table, const BYTE* line, int32_t width, BYTE* out) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        unsigned bits = 0;
        for (int b = 0; b < 8; ++b)
            bits = (bits << 1) | unsigned(GrayAt<Bits, Identity>(in, table, x + b) >= line[x + b]);
        *out++ = BYTE(bits);
    }
    // For width 13, the first loop stops at x = 8. The last byte holds pixels 8 to 12 in its top
    // five bits, and the three bits past the width are 0 (black).
    if (x < width) {
        unsigned bits = 0;
        for (int b = 0; b < 8; ++b) {
            const bool set =
                x + b < width && GrayAt<Bits, Identity>(in, table, x + b) >= line[x + b];
            bits = (bits << 1) | unsigned(set);
        }
        *out = BYTE(bits);
    }
}

} // namespace

GDitherFilter::GDitherFilter(const GDitherMatrix* matrix, GGrayFunction grayFunction)
    : ditherMatrix_(matrix), grayFunction_(std::move(grayFunction)) {
    if (!UsableMatrix(ditherMatrix_)) {
        static const BYTE kPlainThreshold = 128;
        plainThreshold_ = std::make_unique<GDitherMatrix>(1, 1, &kPlainThreshold, 0, 0);
        ditherMatrix_ = plainThreshold_.get();
    }
    matrixWidth_ = ditherMatrix_->GetWidth();
    matrixHeight_ = ditherMatrix_->GetHeight();
    if (!grayFunction_)
        grayFunction_ = &GGrayConversion::GrayByLuminance;
    // Entry 0 black and entry 1 white match the bit DitherRow sets for grey at or above the
    // threshold.
    const GRGBColor black(0, 0, 0, 255);
    const GRGBColor white(255, 255, 255, 255);
    const GColor* entries[] = {&black, &white};
    palette_ = std::make_unique<GPaletteTable>(entries);
}

GDitherFilter::~GDitherFilter() = default;

BOOL GDitherFilter::Open() {
    if (!source_)
        return 0;
    inputBits_ = source_->BitsPerPixel();
    if (inputBits_ != 1 && inputBits_ != 4 && inputBits_ != 8)
        return 0;
    GShortRect bounds;
    source_->GetBounds(bounds);
    left_ = bounds.left;
    top_ = bounds.top;
    right_ = bounds.right;
    const int32_t width = right_ - left_;
    if (width <= 0)
        return 0;
    // Width 13 at 4 bits needs (52 + 7) / 8 = 7 bytes. The buffer takes the larger of that and the
    // source's own row size, since the source writes into it.
    const size_t inputBytes = (size_t(width) * inputBits_ + 7) / 8;
    if (!Allocate(inputBuffer_, std::max<size_t>(source_->RowBufferSize(), inputBytes)) ||
        !Allocate(thresholds_, size_t(matrixWidth_)) || !Allocate(thresholdLine_, size_t(width)))
        return 0;

    // Bit patterns with no palette entry (a palette shorter than the levels) stay 0 and dither as
    // black.
    grayTable_.fill(0);
    identity_ = false;
    const unsigned levels = 1u << inputBits_;
    if (const GPaletteTable* palette = source_->GetPalette()) {
        const uint32_t count = std::min<uint32_t>(palette->GetCount(), levels);
        for (uint32_t i = 0; i < count; ++i) {
            GRGBColor colour;
            palette->GetEntry(i)->CopyTo(colour);
            const BYTE gray = grayFunction_(colour.GetRed(), colour.GetGreen(), colour.GetBlue());
            // Fills the entry for each slot of the pixel in a byte. With 4 bits, i = 5 fills
            // [0x05] and [0x50]; with 1 bit, i = 1 fills [0x01] up to [0x80]. With 8 bits only k =
            // 0 runs.
            for (unsigned k = 0; k < 8 / inputBits_; ++k)
                grayTable_[(i << (inputBits_ * k)) & 0xFF] = gray;
        }
    } else if (inputBits_ == 8) {
        identity_ = true;
        for (unsigned i = 0; i < 256; ++i)
            grayTable_[i] = BYTE(i);
    } else {
        // Pixels without a palette are levels of grey from 0 to the largest value, wherever
        // they sit in their byte.
        for (unsigned i = 0; i < levels; ++i) {
            // The levels are spread evenly: at 4 bits, 1 gives 17 and 15 gives 255; at 1 bit, 0
            // gives 0 and 1 gives 255.
            const BYTE gray = BYTE(i * 255 / (levels - 1));
            for (unsigned k = 0; k < 8 / inputBits_; ++k)
                grayTable_[(i << (inputBits_ * k)) & 0xFF] = gray;
        }
    }
    rowBufferSize_ = DWORD((width + 7) / 8);
    dithered_.clear();
    // One flag per matrix row, saying whether its slot in dithered_ is made. If the cache would
    // pass kMostDitheredBytes or cannot be allocated, dithered_ stays empty.
    ditheredRows_.assign(size_t(matrixHeight_), false);
    // Without the room, each row is dithered as it goes.
    if (size_t(matrixHeight_) * rowBufferSize_ <= kMostDitheredBytes &&
        !Allocate(dithered_, size_t(matrixHeight_) * rowBufferSize_))
        dithered_.clear();
    // The phase is taken as a non-negative remainder. Left -3 with matrix width 4 gives ((-3 % 4)
    // + 4) % 4 = 1.
    phaseX_ = ((left_ % matrixWidth_) + matrixWidth_) % matrixWidth_;
    phaseY_ = ((top_ % matrixHeight_) + matrixHeight_) % matrixHeight_;
    pendingRepeats_ = 0;
    nextRowIndex_ = 0;
    ready_ = 1;
    return 1;
}

DWORD GDitherFilter::ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                             BYTE* rowsCovered) {
    DWORD status = kRowRead;
    // A source row with repeat 3 is answered as three reads of repeat 1 with consecutive indexes.
    // The last two are served from inputBuffer_ as it stands, without reading the source.
    if (pendingRepeats_ > 0) {
        --pendingRepeats_;
        *rowIndex = nextRowIndex_++;
        *repeat = 1;
        *rowsCovered = 1;
    } else {
        status = source_->ReadRow(inputBuffer_.data(), rowIndex, byteCount, repeat, rowsCovered);
        // No bytes means the source ended or refused; its status passes through with the buffer
        // untouched.
        if (*byteCount == 0)
            return status;
        // A new source row makes every cached dithered row stale.
        std::fill(ditheredRows_.begin(), ditheredRows_.end(), false);
        if (*repeat > 1) {
            pendingRepeats_ = DWORD(*repeat - 1);
            nextRowIndex_ = WORD(*rowIndex + 1);
            *repeat = 1;
        }
    }
    Dither(*rowIndex, buffer);
    *byteCount = rowBufferSize_;
    return status;
}

void GDitherFilter::Dither(WORD rowIndex, BYTE* out) {
    // With top 5 and matrix height 4, phaseY_ is 1, so row index 2 uses matrix row (2 + 1) % 4 =
    // 3.
    const SHORT matrixRow = SHORT((int32_t(rowIndex) + phaseY_) % matrixHeight_);
    if (dithered_.empty()) {
        DitherAgainst(matrixRow, out);
        return;
    }
    BYTE* kept = dithered_.data() + size_t(matrixRow) * rowBufferSize_;
    if (!ditheredRows_[size_t(matrixRow)]) {
        DitherAgainst(matrixRow, kept);
        ditheredRows_[size_t(matrixRow)] = true;
    }
    std::memcpy(out, kept, rowBufferSize_);
}

void GDitherFilter::DitherAgainst(SHORT matrixRow, BYTE* out) {
    const int32_t width = right_ - left_;
    ditherMatrix_->CopyRow(thresholds_.data(), SHORT(phaseX_), matrixRow);
    // thresholds_[x mod width of the matrix], laid out once for the whole row.
    BYTE* line = thresholdLine_.data();
    const size_t first = std::min<size_t>(size_t(width), size_t(matrixWidth_));
    std::memcpy(line, thresholds_.data(), first);
    // Doubles the filled part each pass without overlap, since part never exceeds filled. Width 10
    // and matrix width 4: 4 copied, then 4 more (8), then 2 (10).
    for (size_t filled = first; filled < size_t(width);) {
        const size_t part = std::min(filled, size_t(width) - filled);
        std::memcpy(line + filled, line, part);
        filled += part;
    }

    switch (inputBits_) {
    case 8:
        if (identity_)
            DitherRow<8, true>(inputBuffer_.data(), grayTable_.data(), line, width, out);
        else
            DitherRow<8, false>(inputBuffer_.data(), grayTable_.data(), line, width, out);
        break;
    case 4:
        DitherRow<4, false>(inputBuffer_.data(), grayTable_.data(), line, width, out);
        break;
    // Open admits only 1, 4 and 8 bits, so this case handles 1-bit rows.
    default:
        DitherRow<1, false>(inputBuffer_.data(), grayTable_.data(), line, width, out);
        break;
    }
}
