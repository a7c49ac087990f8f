/*
 * Wraps a shared pixel store in a counted handle. Most queries pass straight to the store and
 * answer 0, null or true when there is none. The constructor packs its arguments into a layout and
 * lets GBitmapImp::Make build the store. Copies and assignment share that store, and Save and
 * Restore pass it as one shared object. MakeIndexedCopy first makes out share the source store. It
 * may then replace that with an 8-bit indexed store built from the 24-bit pixels, and that in turn
 * with a 1-bit store when the palette has at most two entries.
 */
#include "graphics/GBitmap.h"

#include "graphics/GColor.h"
#include "graphics/GPaletteTable.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

KV_REGISTER_CLASS(GBitmap);

namespace {

// The 8-bit bitmap of one index byte per pixel (or the 1-bit one of one bit per pixel) that an
// indexed copy ends as: top-down rows of whole bytes from the origin.
GBitmap IndexedBitmap(std::unique_ptr<BYTE[]> data, DWORD size, LONG width, LONG height, BYTE bits,
                      GPaletteTable* palette) {
    // The arguments follow the constructor's order: owned data, row alignment 1, a rectangle from
    // the origin, one sample per pixel, component order 1, uncompressed, bottom-up 0, and no
    // masks, bands or extra word. Make takes the data and the palette even when it refuses, so
    // release here hands both over.
    return GBitmap(1, data.release(), size, 1, GShortRect{0, 0, SHORT(width), SHORT(height)}, bits,
                   1, 1, GBitmapImp::kUncompressed, palette, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The bitmap's 24-bit pixels as indices into the colours met, in the order met; false at the
// 257th colour.
bool IndexColours(const GBitmapImp& store, std::vector<BYTE>& indices,
                  std::vector<GRGBColor>& colours) {
    const LONG width = store.Width();
    const LONG height = store.Height();
    // Three bytes per pixel, the size the triplets request writes for one row.
    std::vector<BYTE> row(3 * size_t(width));
    // Each colour's index, by its packed channels: colours are numbered in the order met.
    std::unordered_map<uint32_t, BYTE> known;
    // Room for 256 colours plus the one that ends the search, so adding never rehashes.
    known.reserve(GBitmap::kMaxIndexedColours + 1);
    indices.assign(size_t(width) * size_t(height), 0);
    for (LONG y = 0; y < height; ++y) {
        // Zeroed for each row, so a row that GetScanLines refuses reads as the colour whose
        // channels are all 0.
        std::fill(row.begin(), row.end(), 0);
        store.GetScanLines(row.data(), 0, SHORT(width), SHORT(y), GBitmapImp::kRequestTriplets);
        for (LONG x = 0; x < width; ++x) {
            // The triplet comes blue first.
            const BYTE* triplet = row.data() + 3 * size_t(x);
            // Red goes high and blue low: the bytes 10, 20, 30 (blue, green, red) pack to
            // 0x1E140A.
            const uint32_t colour =
                uint32_t(triplet[2]) << 16 | uint32_t(triplet[1]) << 8 | triplet[0];
            auto found = known.find(colour);
            if (found == known.end()) {
                // 256 colours are already numbered and this one is new, so the bitmap has too many
                // colours for an 8-bit index.
                if (known.size() == GBitmap::kMaxIndexedColours)
                    return false;
                // The index is the count before adding, so the first colour is 0 and the 256th is
                // 255, which still fits a byte.
                found = known.emplace(colour, BYTE(known.size())).first;
                colours.emplace_back(triplet[2], triplet[1], triplet[0], 255);
            }
            // Indices are laid out row after row, width bytes each, matching the row alignment of
            // 1 that IndexedBitmap gives.
            indices[size_t(y) * size_t(width) + size_t(x)] = found->second;
        }
    }
    return true;
}

} // namespace

GBitmap::GBitmap() = default;

// Ownership of the data (when ownsData) and of the palette passes to Make, which deletes them
// itself when it refuses.
GBitmap::GBitmap(BOOL ownsData, BYTE* data, DWORD dataSize, BYTE rowAlignment, GShortRect rect,
                 BYTE bitsPerSample, BYTE samplesPerPixel, LONG componentOrder, LONG compression,
                 GPaletteTable* palette, LONG bottomUp, LONG masksGiven, DWORD redMask,
                 DWORD greenMask, DWORD blueMask, WORD bandIncrement, WORD rowsPerBand,
                 DWORD extraWord) {
    GBitmapImp::Layout layout;
    layout.rect = rect;
    layout.bitsPerSample = bitsPerSample;
    layout.samplesPerPixel = samplesPerPixel;
    layout.componentOrder = componentOrder;
    layout.compression = compression;
    layout.bottomUp = bottomUp;
    layout.rowAlignment = rowAlignment;
    layout.rowsPerBand = rowsPerBand;
    layout.extraWord = extraWord;
    layout.bandIncrement = bandIncrement;
    layout.masksGiven = masksGiven;
    layout.masks = {redMask, greenMask, blueMask};
    store_.Assign(GBitmapImp::Make(ownsData, data, dataSize, layout, palette));
}

GBitmap& GBitmap::operator=(const GBitmap& other) {
    if (&other == this)
        return *this;
    // The object base's part is copied too, then the store is shared. The old store is released by
    // the handle's assignment.
    MPersistentObject::operator=(other);
    store_ = other.store_;
    return *this;
}

GBitmap::~GBitmap() = default;

// --- Queries ---------------------------------------------------------------------------------

GShortRect& GBitmap::GetRectangle(GShortRect& rect) const {
    // An empty bitmap answers the all-zero rectangle.
    rect = Store() ? Store()->GetRectangle() : GShortRect{};
    return rect;
}

DWORD GBitmap::GetDataSize() const { return Store() ? Store()->GetDataSize() : 0; }

BYTE GBitmap::GetBitsPerPixel() const { return Store() ? Store()->GetBitsPerPixel() : 0; }

DWORD GBitmap::GetRowBytes(SHORT left, SHORT right) const {
    return Store() ? Store()->GetRowBytes(left, right) : 0;
}

GPaletteTable* GBitmap::GetPalette() const { return Store() ? Store()->GetPalette() : nullptr; }

// The palette is always taken: deleted here when there is no store to hold it.
void GBitmap::SetPalette(GPaletteTable* palette) {
    if (Store())
        Store()->SetPalette(palette);
    else
        delete palette;
}

const BYTE* GBitmap::GetBits() const { return Store() ? Store()->GetBits() : nullptr; }

BYTE GBitmap::GetRowAlignment() const { return Store() ? Store()->GetRowAlignment() : 0; }

LONG GBitmap::GetCompression() const { return Store() ? Store()->GetCompression() : 0; }

WORD GBitmap::GetBandIncrement() const { return Store() ? Store()->GetBandIncrement() : 0; }

WORD GBitmap::GetRowsPerBand() const { return Store() ? Store()->GetRowsPerBand() : 0; }

DWORD GBitmap::GetExtraWord() const { return Store() ? Store()->GetExtraWord() : 0; }

LONG GBitmap::IsBottomUp() const { return Store() ? Store()->IsBottomUp() : 0; }

DWORD GBitmap::GetRedMask() const { return Store() ? Store()->GetComponent(0).mask : 0; }

DWORD GBitmap::GetGreenMask() const { return Store() ? Store()->GetComponent(1).mask : 0; }

DWORD GBitmap::GetBlueMask() const { return Store() ? Store()->GetComponent(2).mask : 0; }

LONG GBitmap::GetMasksGiven() const { return Store() ? Store()->GetMasksGiven() : 0; }

DWORD GBitmap::GetDecodedSize() const { return Store() ? Store()->GetDecodedSize() : 0; }

// An empty bitmap has no borrowed data to copy, so it counts as owning.
bool GBitmap::OwnData() { return Store() ? Store()->OwnData() : true; }

void GBitmap::SetConversionCallback(GBitmapImp::ConversionCallback callback) {
    // With no store the callback is dropped.
    if (Store())
        Store()->SetConversionCallback(std::move(callback));
}

DWORD GBitmap::GetScanLines(BYTE* out, SHORT left, SHORT right, SHORT y, LONG request) const {
    return Store() ? Store()->GetScanLines(out, left, right, y, request) : 0;
}

// --- The indexed copy ------------------------------------------------------------------------

GBitmap& GBitmap::MakeIndexedCopy(GBitmap& out) const {
    // out may be this bitmap: the source store stays alive through its own handle.
    const GBitmap source(*this);
    // Out now shares the source store. Every early return below answers this plain copy.
    out = source;
    const GBitmapImp* store = source.Store();
    // Stores below 8 bits per pixel (including three planes of 1 bit, which report 4) are answered
    // as the plain copy.
    if (!store || store->GetBitsPerPixel() < 8)
        return out;
    const LONG width = store->Width();
    const LONG height = store->Height();
    // The product is taken in 64 bits so the pixel limit is checked before any index buffer is
    // sized.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);

    // Masked 16- and 32-bit stores and three planes of 8 bits also report 24, so they are indexed
    // through their triplets too.
    if (store->GetBitsPerPixel() == 24) {
        // For example, 200 by 200 is 40000 pixels, more than 32767, so the plain copy stays.
        if (pixels > kMaxIndexedPixels)
            return out;
        std::vector<BYTE> indices;
        std::vector<GRGBColor> colours;
        if (!IndexColours(*store, indices, colours))
            return out;
        // The entries point into colours, which lives to the end of this block, while the palette
        // table is built from them.
        std::vector<const GColor*> entries;
        for (const GRGBColor& colour : colours)
            entries.push_back(&colour);
        // A failed allocation answers null here, and the plain copy stays.
        std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[indices.size()]);
        if (!data)
            return out;
        std::copy(indices.begin(), indices.end(), data.get());
        out = IndexedBitmap(std::move(data), DWORD(indices.size()), width, height, 8,
                            new GPaletteTable(entries));
        // When no store could be made, out goes back to sharing the source store.
        if (out.IsEmpty())
            return out = source;
    }

    // A palette of two colours (or one) prints as bits.
    const GBitmapImp* result = out.Store();
    // Result is never null here: out shares either the source store or the new 8-bit one.
    const GPaletteTable* palette = result->GetPalette();
    if (!palette || palette->GetCount() >= 3 || result->GetBitsPerSample() != 8 ||
        result->GetSamplesPerPixel() != 1)
        return out;
    const LONG resultWidth = result->Width();
    const LONG resultHeight = result->Height();
    // Rows are whole bytes: a width of 10 needs 2 bytes, with the last 6 bits unused.
    const size_t rowBytes = (size_t(resultWidth) + 7) / 8;
    const size_t size = rowBytes * size_t(resultHeight);
    // Zeroed, since only the set bits are written below.
    std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[size]());
    if (!bits)
        return out;
    std::vector<BYTE> row(static_cast<size_t>(resultWidth));
    for (LONG y = 0; y < resultHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // For one plane of 8 bits, GetScanLines copies the index bytes whatever the request.
        result->GetScanLines(row.data(), 0, SHORT(resultWidth), SHORT(y),
                             GBitmapImp::kRequestSwappedTriplets);
        BYTE* line = bits.get() + size_t(y) * rowBytes;
        for (LONG x = 0; x < resultWidth; ++x) {
            // Pixel 10 sets bit 0x20 of byte 1: byte x / 8, counted from the most significant bit.
            if (row[size_t(x)] != 0)
                line[x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
    GBitmap reduced = IndexedBitmap(std::move(bits), DWORD(size), resultWidth, resultHeight, 1,
                                    palette->duplicate());
    // When the 1-bit store cannot be made, the 8-bit result is answered.
    if (!reduced.IsEmpty())
        out = reduced;
    return out;
}

// --- Stored form -----------------------------------------------------------------------------

void GBitmap::Save(MFieldWriter out) const {
    // An empty bitmap writes the nil object in place of the store.
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutObject(Store());
}

void GBitmap::Restore(MFieldReader in) {
    // When the version is refused, the store held stays as it was.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        in.GetSharedAs<GBitmapImp>(store_);
}

// --- Comparison ------------------------------------------------------------------------------

bool GBitmap::IsSameContents(const MPersistentObject* other) const {
    const GBitmap* same = SameClass(*this, other);
    if (!same)
        return false;
    // This covers both sides empty, as well as both sharing one store.
    if (Store() == same->Store())
        return true;
    return Store() && same->Store() && Store()->IsSameContents(same->Store());
}
