/*
 * Holds one bitmap's pixel bytes with their layout (rectangle, depth, planes, alignment, bands,
 * masks) and the row sizes and colour components derived from that layout. Make checks the layout
 * through Derive, takes or borrows the data and decodes run-compressed data into plain rows at
 * once. GetScanLines then finds a row through RowOffset and converts a span of it into bytes,
 * triplets or callback values. Save writes every field and the data in 64 KiB runs. Restore reads
 * them, checks that the stored sizes and components match what Derive gives and that every row
 * fits the data, and only then replaces the store's state. Large pixel blocks are recycled through
 * a small process-wide cache.
 */
#include "graphics/GBitmapImp.h"

#include "graphics/GPaletteTable.h"
#include "graphics/PixelSpans.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

KV_REGISTER_CLASS(GBitmapImp);

// What Derive computes from a layout. Make stores these values, and Restore requires the stored
// ones to equal them.
struct GBitmapImp::Derived {
    DWORD rowBytes = 0;
    DWORD alignedRowBytes = 0;
    std::array<Component, 3> components{};
};

namespace {

constexpr uint64_t kMaxDword = std::numeric_limits<DWORD>::max();
// Pixel data travels in runs of this many bytes, so that no stored size allocates memory
// ahead of the data.
constexpr uint32_t kDataRun = 64 * 1024;
// Rows of a band are grouped by band increments of this many bytes.
constexpr uint64_t kBandUnit = 65536;

// Pixel blocks of bitmaps that went, kept for the next bitmap of the same size: a spooled
// page's bitmaps are restored and freed again page after page, and a fresh block of
// megabytes costs the system's zeroing of every page it touches. Small blocks are left to
// the allocator, and only a few are kept.
class SpareBlocks {
public:
    // A block of exactly n bytes (their contents left over), or a new one; null when there
    // is no memory.
    static BYTE* Take(size_t n) {
        // Only blocks of at least 256 KiB are looked for, and only one of exactly the size asked
        // is reused.
        if (n >= kLeastKept) {
            const std::lock_guard<std::mutex> hold(Lock());
            for (Spare& spare : Kept()) {
                if (spare.block && spare.size == n) {
                    held_ -= n;
                    return std::exchange(spare.block, nullptr);
                }
            }
        }
        // Nothrow new, so a lack of memory answers null rather than throwing.
        return new (std::nothrow) BYTE[n];
    }
    // Takes back a block of at least n bytes made with new[].
    static void Give(BYTE* block, size_t n) {
        // A block is kept only when it is between 256 KiB and 32 MiB, a slot is free and the total
        // stays within 32 MiB. Given two blocks of 20 MiB, the first is kept (20 MiB held) and the
        // second is deleted, since 40 exceeds 32.
        if (block && n >= kLeastKept && n <= kMostHeld) {
            const std::lock_guard<std::mutex> hold(Lock());
            for (Spare& spare : Kept()) {
                if (!spare.block && held_ + n <= kMostHeld) {
                    spare = Spare{block, n};
                    held_ += n;
                    return;
                }
            }
        }
        delete[] block;
    }

private:
    struct Spare {
        BYTE* block = nullptr;
        size_t size = 0;
    };
    static constexpr size_t kLeastKept = size_t{256} * 1024;
    static constexpr size_t kMostHeld = size_t{32} * 1024 * 1024;
    static std::mutex& Lock() {
        // Made once and never destroyed, like the kept blocks, so it still works while static
        // objects are destroyed.
        static std::mutex* const lock = new std::mutex;
        return *lock;
    }
    // Never destroyed: bitmaps held by static objects still go after exit began.
    static std::array<Spare, 4>& Kept() {
        static auto* const kept = new std::array<Spare, 4>;
        return *kept;
    }
    // The sum of the sizes of the kept blocks, read and changed only under the lock.
    static inline size_t held_ = 0;
};

// Gives a block back to the spares when its holder goes.
struct SpareBlockReturn {
    // The size the block was taken with, so Give sees the same n when the holder lets go.
    size_t size = 0;
    void operator()(BYTE* block) const { SpareBlocks::Give(block, size); }
};

// The colour masks of 16- and 32-bit pixels when the caller gives none.
constexpr GBitmapImp::Component kDefault32[3] = {
    {0xFF0000, 8, 16}, {0x00FF00, 8, 8}, {0x0000FF, 8, 0}};
// Without masks, 16-bit pixels read as 5 bits per channel (red at shift 10, green 5, blue 0), and
// 32-bit pixels read as 8 bits each.
constexpr GBitmapImp::Component kDefault16[3] = {{0x7C00, 5, 10}, {0x03E0, 5, 5}, {0x001F, 5, 0}};

bool HasMasks(BYTE bitsPerSample) { return bitsPerSample == 16 || bitsPerSample == 32; }

// Decodes 4-bit or 8-bit runs into rows of the given width, (height + 1) rows of aligned bytes
// all starting 0. Every read is checked against the input: a pair, a delta or a literal run
// cut short ends the decoding with what was whole. Pixels that would fall beyond the buffer
// are dropped.
class RunDecoder {
public:
    // Aligned is the padded row size in bytes, and rows start aligned bytes apart in out.
    RunDecoder(BYTE* out, size_t outSize, bool fourBit, uint64_t width, uint64_t height,
               uint64_t aligned)
        : out_(out), outSize_(outSize), fourBit_(fourBit), width_(width), height_(height),
          aligned_(aligned) {}

    void Decode(const BYTE* in, size_t size) {
        // A zero width would make the delta's division below divide by zero.
        if (width_ == 0)
            return;
        size_t at = 0;
        // Each step needs a count byte and a value byte, and decoding stops once the row passes
        // the last one.
        while (size - at >= 2 && row_ < height_) {
            const BYTE count = in[at];
            const BYTE value = in[at + 1];
            at += 2;
            if (count > 0) {
                Run(count, value);
                continue;
            }
            if (value == 0) { // end of line
                // A run that fills a row exactly has already moved to the next one. With width 4,
                // a run of 4 followed by an end of line therefore skips no row.
                if (x_ != 0)
                    NextRow();
            } else if (value == 1) { // end of bitmap
                return;
            } else if (value == 2) { // delta
                if (size - at < 2)
                    return;
                const BYTE dx = in[at];
                const BYTE dy = in[at + 1];
                at += 2;
                // Columns past the row's end wrap onto later rows. With width 10, x 8 and dx 5,
                // the column is 13, so one more row and x 3.
                row_ += dy;
                const uint64_t column = x_ + dx;
                row_ += column / width_;
                x_ = column % width_;
            } else { // a literal run of value pixels, padded to an even byte count
                // At 4 bits two pixels share a byte, so 5 pixels take 3 bytes, and the odd count
                // adds one padding byte.
                const size_t bytes = fourBit_ ? (size_t(value) + 1) / 2 : value;
                const size_t whole = std::min(bytes, size - at);
                // When input is cut short, only the bytes present are used: 4-bit value 5 with 2
                // bytes left gives 4 pixels.
                const size_t pixels = whole == bytes ? value : (fourBit_ ? whole * 2 : whole);
                Literal(in + at, pixels);
                at += whole;
                if (whole < bytes)
                    return;
                if (bytes % 2 != 0)
                    at = std::min(at + 1, size);
            }
        }
    }

private:
    void NextRow() {
        x_ = 0;
        ++row_;
    }
    void Advance(uint64_t pixels) {
        x_ += pixels;
        // Span clips 8-bit runs at the row's end, and nibbles step one at a time, so x_ reaches
        // width_ exactly and never passes it.
        if (x_ == width_)
            NextRow();
    }
    // The byte offset of the pixel at the position.
    uint64_t Offset() const { return row_ * aligned_ + (fourBit_ ? x_ / 2 : x_); }
    void PutNibble(BYTE nibble) {
        const uint64_t offset = Offset();
        if (offset < outSize_)
            out_[offset] |= BYTE(x_ % 2 == 0 ? nibble << 4 : nibble);
        Advance(1);
    }
    // Up to the end of the row, clipped to the buffer: the bytes of n 8-bit pixels from here.
    uint64_t Span(uint64_t n, uint64_t& writable) const {
        // A span never crosses the row's end, and writable is the part of it that lies inside the
        // buffer.
        const uint64_t span = std::min(n, width_ - x_);
        const uint64_t offset = Offset();
        writable = offset < outSize_ ? std::min<uint64_t>(span, outSize_ - offset) : 0;
        return span;
    }

    void Run(BYTE count, BYTE value) {
        if (fourBit_) {
            for (BYTE i = 0; i < count; ++i)
                PutNibble(i % 2 == 0 ? BYTE(value >> 4) : BYTE(value & 0x0F));
            return;
        }
        // An 8-bit run is split at row ends: with width 4, x 2 and count 5, two bytes finish this
        // row and three start the next.
        for (uint64_t left = count; left > 0 && row_ <= height_;) {
            uint64_t writable = 0;
            const uint64_t span = Span(left, writable);
            if (writable > 0)
                std::memset(out_ + Offset(), value, size_t(writable));
            Advance(span);
            left -= span;
        }
    }

    void Literal(const BYTE* in, size_t pixels) {
        if (fourBit_) {
            for (size_t i = 0; i < pixels; ++i)
                PutNibble(i % 2 == 0 ? BYTE(in[i / 2] >> 4) : BYTE(in[i / 2] & 0x0F));
            return;
        }
        // Literal pixels are split at row ends the same way, copied from consecutive input bytes.
        for (uint64_t done = 0; done < pixels && row_ <= height_;) {
            uint64_t writable = 0;
            const uint64_t span = Span(pixels - done, writable);
            if (writable > 0)
                std::memcpy(out_ + Offset(), in + done, size_t(writable));
            Advance(span);
            done += span;
        }
    }

    BYTE* out_;
    size_t outSize_;
    bool fourBit_;
    uint64_t width_;
    uint64_t height_;
    uint64_t aligned_;
    // The position of the next pixel, with rows counted from the start of the buffer.
    uint64_t x_ = 0;
    uint64_t row_ = 0;
};

} // namespace

// --- Making and copying ----------------------------------------------------------------------

GBitmapImp::GBitmapImp() = default;

// A deep copy: the assignment copies the data into a block the copy owns and duplicates the
// palette.
GBitmapImp::GBitmapImp(const GBitmapImp& other) : MPersistentObject(other) { *this = other; }

GBitmapImp& GBitmapImp::operator=(const GBitmapImp& other) {
    if (&other == this)
        return *this;
    MPersistentObject::operator=(other);
    // The old data is released before the copy is made. The copy always owns its data, even when
    // the other store only borrowed it.
    FreeData();
    if (other.dataSize_ > 0) {
        data_ = new BYTE[other.dataSize_];
        std::memcpy(data_, other.data_, other.dataSize_);
        dataSize_ = other.dataSize_;
    }
    ownsData_ = 1;
    layout_ = other.layout_;
    // Each store owns its palette, so a duplicate is taken, or none when the other has none.
    palette_.reset(other.palette_ ? other.palette_->duplicate() : nullptr);
    decodedSize_ = other.decodedSize_;
    decodedSizeKnown_ = other.decodedSizeKnown_;
    rowBytes_ = other.rowBytes_;
    alignedRowBytes_ = other.alignedRowBytes_;
    components_ = other.components_;
    // The conversion callback object is copied, not owned in common.
    callback_ = other.callback_;
    return *this;
}

GBitmapImp* GBitmapImp::Make(BOOL ownsData, BYTE* data, DWORD dataSize, const Layout& layout,
                             GPaletteTable* palette) {
    // Both are held so every failing return deletes the palette and any owned data. Borrowed data
    // is never deleted.
    std::unique_ptr<GPaletteTable> heldPalette(palette);
    std::unique_ptr<BYTE[]> heldData(ownsData ? data : nullptr);
    // Null data is treated as an empty block of size 0.
    if (!data)
        dataSize = 0;
    Derived derived;
    if (!Derive(layout, derived))
        return nullptr;
    std::unique_ptr<GBitmapImp> store(new (std::nothrow) GBitmapImp);
    if (!store)
        return nullptr;
    store->layout_ = layout;
    store->rowBytes_ = derived.rowBytes;
    store->alignedRowBytes_ = derived.alignedRowBytes;
    store->components_ = derived.components;
    store->palette_ = std::move(heldPalette);
    // Borrowed data is kept by pointer only. Its bytes must outlive the store, or OwnData must
    // copy them first.
    store->data_ = ownsData ? heldData.release() : data;
    store->ownsData_ = ownsData ? 1 : 0;
    store->dataSize_ = dataSize;
    if ((layout.compression == kRuns4 || layout.compression == kRuns8) && !store->DecodeRuns())
        return nullptr;
    return store.release();
}

bool GBitmapImp::Derive(const Layout& layout, Derived& derived) {
    // The sides are subtracted in 64 bits, so no SHORT difference overflows. A rectangle running
    // backwards is refused.
    const int64_t width = int64_t(layout.rect.right) - layout.rect.left;
    const int64_t height = int64_t(layout.rect.bottom) - layout.rect.top;
    if (width < 0 || height < 0)
        return false;
    // Bits are rounded up to bytes, then up to the alignment: width 10 at 4 bits is (40 + 7) / 8 =
    // 5 bytes, and with alignment 4 that is 8.
    const uint64_t rowBytes = (uint64_t(width) * layout.bitsPerSample + 7) / 8;
    // An alignment of 0 counts as 1.
    const uint64_t alignment = std::max<uint64_t>(layout.rowAlignment, 1);
    const uint64_t aligned = (rowBytes + alignment - 1) / alignment * alignment;
    // A padded row size that does not fit 32 bits is refused.
    if (aligned > kMaxDword)
        return false;
    derived.rowBytes = DWORD(rowBytes);
    derived.alignedRowBytes = DWORD(aligned);
    for (int i = 0; i < 3; ++i) {
        Component& component = derived.components[i];
        if (!HasMasks(layout.bitsPerSample)) {
            // Without masks, the given mask values are kept with no bit count or shift.
            component = {layout.masks[i], 0, 0};
        } else if (layout.masksGiven) {
            // At 16 bits only the low half of a mask counts: 0x07E0 gives 6 bits at shift 5, while
            // the whole mask is kept.
            const DWORD inSample =
                layout.bitsPerSample == 32 ? layout.masks[i] : (layout.masks[i] & 0xFFFF);
            component.mask = layout.masks[i];
            component.bitCount = BYTE(std::popcount(inSample));
            // A zero mask gets shift 0, since countr_zero of 0 would be 32.
            component.shift = inSample ? BYTE(std::countr_zero(inSample)) : 0;
        } else {
            component = layout.bitsPerSample == 32 ? kDefault32[i] : kDefault16[i];
        }
    }
    return true;
}

bool GBitmapImp::DecodeRuns() {
    const uint64_t width = uint64_t(std::max<LONG>(Width(), 0));
    const uint64_t height = uint64_t(std::max<LONG>(Height(), 0));
    // One row more than the height. For example, height 2 with 8-byte rows allocates 24 bytes.
    const uint64_t size = (height + 1) * alignedRowBytes_;
    if (size > kMaxDword)
        return false;
    // Zeroed, because nibbles are ORed in and pixels that no code reaches must read as 0.
    std::unique_ptr<BYTE[]> decoded(new (std::nothrow) BYTE[size_t(size)]());
    if (!decoded)
        return false;
    RunDecoder decoder(decoded.get(), size_t(size), layout_.compression == kRuns4, width, height,
                       alignedRowBytes_);
    // Null data arrives with size 0, so nothing is read from it.
    decoder.Decode(data_, dataSize_);
    // The encoded data is replaced by the decoded rows. The store now owns them and counts as
    // uncompressed, so GetScanLines reads them.
    FreeData();
    data_ = decoded.release();
    ownsData_ = 1;
    dataSize_ = DWORD(size);
    layout_.compression = kUncompressed;
    return true;
}

GBitmapImp::~GBitmapImp() { FreeData(); }

void GBitmapImp::FreeData() {
    // Owned blocks go back through the spare cache, which keeps or deletes them. Borrowed data is
    // left to its owner.
    if (ownsData_)
        SpareBlocks::Give(data_, dataSize_);
    data_ = nullptr;
    dataSize_ = 0;
}

// Reset deletes the previous palette.
void GBitmapImp::SetPalette(GPaletteTable* palette) { palette_.reset(palette); }

bool GBitmapImp::OwnData() {
    // Data already owned, or none at all, needs no copy.
    if (ownsData_ || !data_)
        return true;
    BYTE* copy = new (std::nothrow) BYTE[dataSize_];
    if (!copy)
        return false;
    std::memcpy(copy, data_, dataSize_);
    // The borrowed bytes are left to their owner, and only the pointer changes.
    data_ = copy;
    ownsData_ = 1;
    return true;
}

// --- Queries ---------------------------------------------------------------------------------

uint32_t GBitmapImp::EffectiveDepth() const {
    // Masked 16- and 32-bit pixels are read out as triplets, so they count as 24. Three planes of
    // 1 bit come out as nibbles, so they count as 4.
    if (HasMasks(layout_.bitsPerSample))
        return 24;
    if (layout_.bitsPerSample == 1 && layout_.samplesPerPixel == 3)
        return 4;
    return uint32_t(layout_.samplesPerPixel) * layout_.bitsPerSample;
}

// The depth is capped at 255 to fit the byte it is answered in.
BYTE GBitmapImp::GetBitsPerPixel() const { return BYTE(std::min<uint32_t>(EffectiveDepth(), 255)); }

DWORD GBitmapImp::GetRowBytes(SHORT left, SHORT right) const {
    if (right <= left)
        return 0;
    // For example, 24 bits from 2 to 7 is 5 pixels, which is 120 bits, or 15 bytes.
    return DWORD((uint64_t(EffectiveDepth()) * uint64_t(right - left) + 7) / 8);
}

DWORD GBitmapImp::GetDecodedSize() const {
    if (!decodedSizeKnown_) {
        // Compressed data is estimated at twice its size. The value is computed once and cached,
        // and Restore takes the stored pair as it is.
        const uint64_t size =
            layout_.compression != kUncompressed ? 2 * uint64_t(dataSize_) : uint64_t(dataSize_);
        decodedSize_ = DWORD(std::min(size, kMaxDword));
        decodedSizeKnown_ = 1;
    }
    return decodedSize_;
}

bool GBitmapImp::RowOffset(const Layout& layout, DWORD rowBytes, DWORD alignedRowBytes,
                           DWORD dataSize, LONG y, uint64_t& offset) {
    const LONG height = LONG(layout.rect.bottom) - layout.rect.top;
    // Bottom-up rows are flipped: with height 10, row 0 is stored row 9.
    const uint64_t index = uint64_t(layout.bottomUp ? height - 1 - y : y);
    const uint64_t planes = layout.samplesPerPixel;
    if (layout.bandIncrement == 0) {
        // A row of several planes is that many padded rows, one after another.
        offset = index * planes * alignedRowBytes;
    } else {
        if (layout.rowsPerBand == 0)
            return false;
        // Rows are grouped into bands. With 4 rows per band, band increment 2, one plane and
        // 100-byte rows, index 9 is band 2 at 2*2*65536 = 262144, plus row 1's 100 bytes: 262244.
        offset = index / layout.rowsPerBand * layout.bandIncrement * kBandUnit +
                 index % layout.rowsPerBand * planes * alignedRowBytes;
    }
    // The last plane needs only its unpadded bytes.
    const uint64_t need = planes > 1 ? (planes - 1) * alignedRowBytes + rowBytes : rowBytes;
    // The offset is checked against the size first, so the subtraction cannot wrap.
    return offset <= dataSize && need <= dataSize - offset;
}

const BYTE* GBitmapImp::RowAt(LONG y) const {
    uint64_t offset = 0;
    if (!data_ || !RowOffset(layout_, rowBytes_, alignedRowBytes_, dataSize_, y, offset))
        return nullptr;
    return data_ + offset;
}

DWORD GBitmapImp::GetScanLines(BYTE* out, SHORT left, SHORT right, SHORT y, LONG request) const {
    // A span outside the rectangle, an empty span or a null buffer answers 0 and writes nothing.
    if (!out || y < 0 || y >= Height() || left < 0 || right > Width() || left >= right)
        return 0;
    if (layout_.compression != kUncompressed)
        return 0;
    const BYTE bits = layout_.bitsPerSample;
    const BYTE planes = layout_.samplesPerPixel;
    // Three planes are only read at 1 or 8 bits. Any other plane count is refused.
    const bool planar = planes == 3 && (bits == 1 || bits == 8);
    if (planes != 1 && !planar)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    // At 16, 24 or 32 bits, requests 0, 1 and 4 write one callback byte per pixel, and they need a
    // callback.
    const bool callbackMode =
        (bits == 16 || bits == 24 || bits == 32) && (request == 0 || request == 1 || request == 4);
    if (callbackMode && !callback_)
        return 0;
    const BYTE* row = RowAt(y);
    if (!row)
        return 0;

    const uint32_t first = uint32_t(left);
    const uint32_t count = uint32_t(right - left);
    // Component order 1 and the swapped triplets request cancel each other, so each alone swaps
    // and both together do not.
    const bool swap = (layout_.componentOrder == 1) != (request == kRequestSwappedTriplets);
    const bool orderOne = layout_.componentOrder == 1;
    // The planes' rows follow each other one padded row apart. With one plane, all three point at
    // the same row.
    const BYTE* const planeRows[3] = {row, row + (planar ? alignedRowBytes_ : 0),
                                      row + (planar ? 2 * uint64_t(alignedRowBytes_) : 0)};
    switch (bits) {
    case 1:
        if (planar)
            PlanarBitsToNibbles(out, planeRows, first, count, swap);
        else
            CopyBits(out, row, rowBytes_, first, count);
        break;
    case 4:
        CopyNibbles(out, row, rowBytes_, first, count);
        break;
    case 8:
        if (planar)
            PlanarBytesToTriplets(out, planeRows, first, count, swap);
        else
            std::memcpy(out, row + first, count);
        break;
    case 16:
    case 32: {
        const uint32_t size = bits / 8;
        const BYTE* in = row + uint64_t(first) * size;
        if (!callbackMode) {
            // Blue, green, red; red, green, blue under swap.
            const GPixelComponent order[3] = {components_[swap ? 0 : 2], components_[1],
                                              components_[swap ? 2 : 0]};
            MaskedTriplets(out, in, count, size, order);
            break;
        }
        const GComponentScale red(components_[0]), green(components_[1]), blue(components_[2]);
        for (uint32_t i = 0; i < count; ++i, in += size) {
            // Pixels are read little-endian, two or four bytes.
            uint32_t pixel = uint32_t(in[0]) | uint32_t(in[1]) << 8;
            if (size == 4)
                pixel |= uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
            const BYTE r = red(pixel), g = green(pixel), b = blue(pixel);
            // The callback gets red, green, blue at 32 bits or with order 1. Other 16-bit pixels
            // pass blue first.
            out[i] = bits == 32 || orderOne ? callback_(r, g, b) : callback_(b, g, r);
        }
        break;
    }
    default: { // 24
        const BYTE* in = row + 3 * uint64_t(first);
        if (!callbackMode) {
            CopyTriplets(out, in, count, swap);
            break;
        }
        for (uint32_t i = 0; i < count; ++i, in += 3)
            out[i] = orderOne ? callback_(in[0], in[1], in[2]) : callback_(in[2], in[1], in[0]);
        break;
    }
    }
    // Callback mode writes one byte per pixel. The other modes answer the packed size of the span.
    return callbackMode ? count : GetRowBytes(left, right);
}

// --- Stored form -----------------------------------------------------------------------------

void GBitmapImp::Save(MFieldWriter out) const {
    const GShortRect& rect = layout_.rect;
    // The field order here must match Restore's reads one for one.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutLong(ownsData_)
        .PutULong(dataSize_)
        .PutShort(rect.left)
        .PutShort(rect.top)
        .PutShort(rect.right)
        .PutShort(rect.bottom)
        .PutUChar(layout_.bitsPerSample)
        .PutUChar(layout_.samplesPerPixel)
        .PutLong(layout_.componentOrder)
        .PutLong(layout_.compression)
        .PutLong(layout_.bottomUp)
        .PutUChar(layout_.rowAlignment)
        .PutUShort(layout_.rowsPerBand)
        .PutULong(layout_.extraWord)
        .PutUShort(layout_.bandIncrement)
        .PutULong(decodedSize_)
        .PutLong(decodedSizeKnown_)
        .PutULong(alignedRowBytes_)
        .PutULong(rowBytes_)
        .PutLong(layout_.masksGiven);
    for (const Component& component : components_)
        out.PutULong(component.mask).PutUChar(component.shift).PutUChar(component.bitCount);
    out.PutObject(palette_.get());
    // The data is written in runs of at most 64 KiB.
    for (DWORD done = 0; done < dataSize_;) {
        const uint32_t n = std::min(dataSize_ - done, kDataRun);
        out.PutChars(reinterpret_cast<const char*>(data_ + done), n);
        done += n;
    }
}

void GBitmapImp::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    LONG owns = 0;
    DWORD dataSize = 0;
    Layout layout;
    DWORD decodedSize = 0;
    LONG decodedSizeKnown = 0;
    DWORD alignedRowBytes = 0;
    DWORD rowBytes = 0;
    std::array<Component, 3> components{};
    GShortRect& rect = layout.rect;
    // The && chain stops at the first failed read, and nothing is applied unless all succeed.
    bool whole = in.GetLong(owns) && in.GetULong(dataSize) && in.GetShort(rect.left) &&
                 in.GetShort(rect.top) && in.GetShort(rect.right) && in.GetShort(rect.bottom) &&
                 in.GetUChar(layout.bitsPerSample) && in.GetUChar(layout.samplesPerPixel) &&
                 in.GetLong(layout.componentOrder) && in.GetLong(layout.compression) &&
                 in.GetLong(layout.bottomUp) && in.GetUChar(layout.rowAlignment) &&
                 in.GetUShort(layout.rowsPerBand) && in.GetULong(layout.extraWord) &&
                 in.GetUShort(layout.bandIncrement) && in.GetULong(decodedSize) &&
                 in.GetLong(decodedSizeKnown) && in.GetULong(alignedRowBytes) &&
                 in.GetULong(rowBytes) && in.GetLong(layout.masksGiven);
    for (int i = 0; whole && i < 3; ++i) {
        whole = in.GetULong(components[i].mask) && in.GetUChar(components[i].shift) &&
                in.GetUChar(components[i].bitCount);
        // The masks go into the layout as well, so Derive can recompute the components and compare
        // them.
        layout.masks[i] = components[i].mask;
    }
    GPaletteTable* readPalette = nullptr;
    whole = whole && in.GetOwnedAs<GPaletteTable>(readPalette);
    std::unique_ptr<GPaletteTable> palette(readPalette);
    // The deleter carries the stored size, so an unused block goes back to the spares under the
    // size it was taken with.
    std::unique_ptr<BYTE[], SpareBlockReturn> owned(nullptr, SpareBlockReturn{dataSize});
    // When the input holds all the bytes, they are read directly. Otherwise they are read run by
    // run into a growing vector, so a false size fails at the input's end instead of allocating
    // ahead.
    if (whole && dataSize > 0 && in.Holds(dataSize)) {
        // The input holds the bytes: they go straight into the block the bitmap keeps.
        owned.reset(SpareBlocks::Take(dataSize));
        if (!owned) {
            // A lack of memory fails the reader, and the store stays as it was.
            in.Fail();
            return;
        }
        whole = in.GetChars(reinterpret_cast<char*>(owned.get()), dataSize);
    } else if (whole && dataSize > 0) {
        std::vector<BYTE> data;
        for (DWORD done = 0; whole && done < dataSize;) {
            const uint32_t n = std::min(dataSize - done, kDataRun);
            data.resize(data.size() + n);
            whole = in.GetChars(reinterpret_cast<char*>(data.data() + done), n);
            done += n;
        }
        if (whole) {
            owned.reset(SpareBlocks::Take(dataSize));
            if (!owned) {
                in.Fail();
                return;
            }
            std::memcpy(owned.get(), data.data(), dataSize);
        }
    }
    // An incomplete read leaves the store unchanged, and the deleter returns any block taken.
    if (!whole)
        return;

    // Only what this class makes: runs decoded, and the sizes and masks its layout gives. (A
    // compression it does not know stays as it was given, and its rows are never read.)
    Derived derived;
    // Run compression is refused because this class decodes runs when making a store. The stored
    // row sizes and components must equal what Derive computes from the stored layout.
    if (layout.compression == kRuns4 || layout.compression == kRuns8 || !Derive(layout, derived) ||
        derived.rowBytes != rowBytes || derived.alignedRowBytes != alignedRowBytes ||
        derived.components != components) {
        in.Fail();
        return;
    }
    if (rowBytes > 0) {
        // Every row must lie inside the data, and a bad band layout (no rows per band) fails here
        // too.
        for (LONG y = 0; y < LONG(rect.bottom) - rect.top; ++y) {
            uint64_t offset = 0;
            if (!RowOffset(layout, rowBytes, alignedRowBytes, dataSize, y, offset)) {
                in.Fail();
                return;
            }
        }
    }
    // The state is replaced only after every check has passed, and the old data is released first.
    FreeData();
    data_ = owned.release();
    dataSize_ = dataSize;
    ownsData_ = 1;
    layout_ = layout;
    palette_ = std::move(palette);
    decodedSize_ = decodedSize;
    decodedSizeKnown_ = decodedSizeKnown;
    rowBytes_ = rowBytes;
    alignedRowBytes_ = alignedRowBytes;
    components_ = components;
}

// --- Comparison ------------------------------------------------------------------------------

bool GBitmapImp::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GBitmapImp* same = SameClass(*this, other);
    if (!same)
        return false;
    const Layout& a = layout_;
    const Layout& b = same->layout_;
    // The layout is compared field by field. Masks are compared below through components_.
    if (!(a.rect == b.rect) || a.bitsPerSample != b.bitsPerSample ||
        a.samplesPerPixel != b.samplesPerPixel || a.componentOrder != b.componentOrder ||
        a.compression != b.compression || a.bottomUp != b.bottomUp ||
        a.rowAlignment != b.rowAlignment || a.rowsPerBand != b.rowsPerBand ||
        a.extraWord != b.extraWord || a.bandIncrement != b.bandIncrement ||
        a.masksGiven != b.masksGiven)
        return false;
    if (dataSize_ != same->dataSize_ || decodedSize_ != same->decodedSize_ ||
        decodedSizeKnown_ != same->decodedSizeKnown_ || rowBytes_ != same->rowBytes_ ||
        alignedRowBytes_ != same->alignedRowBytes_ || components_ != same->components_)
        return false;
    // A palette on one side only is no difference: stored stores compare as they always have.
    if (palette_ && same->palette_ && !palette_->IsSameContents(same->palette_.get()))
        return false;
    // Equal sizes make memcmp safe. A shared pointer, or no data at all, needs no compare.
    return dataSize_ == 0 || data_ == same->data_ ||
           std::memcmp(data_, same->data_, dataSize_) == 0;
}
