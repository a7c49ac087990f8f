// The pixel store that bitmaps share: pixel data as an application handed it (1, 4, 8, 16, 24
// or 32 bits per sample, one plane or three, rows top-down or bottom-up, optionally banded,
// with a palette or colour masks), and the conversion of any span of a row into what an
// output stage asks for. Run-length data (4-bit or 8-bit runs) is decoded once, when the
// store is made; from then on a store is never compressed.
//
// Pixel data is outside input. Every size derived from the rectangle is computed in 64 bits,
// a row is read only when the data holds it whole, and a request outside the rectangle reads
// and writes nothing.
//
// Rows are addressed from the rectangle's top: row y (0 the top row) is stored at index y, or
// at height - 1 - y when the rows run bottom-up. Contiguous rows start at index x planes x
// aligned row bytes; banded rows at (index / rows per band) x band increment x 65,536 +
// (index mod rows per band) x planes x aligned row bytes.
//
// Stored form after the object base's part: version word 1; owns flag, data size (32-bit);
// left, top, right, bottom (16-bit); bits per sample, samples per pixel (8-bit); component
// order, compression, bottom-up (32-bit); row alignment (8-bit); rows per band (16-bit);
// extra word (32-bit); band increment (16-bit); decoded size, its computed flag, aligned row
// bytes, row bytes, masks given (32-bit); then for red, green and blue the mask (32-bit),
// shift and bit count (8-bit); the palette as one object graph; the pixel data. The store
// saved is always the decoded one.
#pragma once

#include "graphics/PixelSpans.h"
#include "model/GShortGeometry.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class GPaletteTable;

class GBitmapImp : public MPersistentObject {
    M_CLASS(GBitmapImp, MPersistentObject, 552, Data);
    M_STORED_FORM(GBitmapImp);

public:
    static constexpr uint32_t kVersion = 1;

    // Compression of the data handed in.
    static constexpr LONG kUncompressed = 0;
    static constexpr LONG kRuns4 = 1;
    static constexpr LONG kRuns8 = 2;

    // The requests of GetScanLines that an output stage makes: 2 and 3 give colour triplets
    // (3 in the byte order of the output, see GetScanLines), 0, 1 and 4 one byte per pixel
    // from the conversion callback for pixels of 16, 24 or 32 bits.
    static constexpr LONG kRequestTriplets = 2;
    static constexpr LONG kRequestSwappedTriplets = 3;

    // Maps one colour (three components, in the order GetScanLines gives) to one output byte.
    using ConversionCallback = std::function<BYTE(BYTE, BYTE, BYTE)>;

    // What a store is made from, as its maker hands it over.
    struct Layout {
        GShortRect rect;
        BYTE bitsPerSample = 0;
        BYTE samplesPerPixel = 0;
        LONG componentOrder = 0;
        LONG compression = kUncompressed;
        LONG bottomUp = 0;
        BYTE rowAlignment = 0;
        WORD rowsPerBand = 0;
        DWORD extraWord = 0;
        WORD bandIncrement = 0;
        LONG masksGiven = 0;
        std::array<DWORD, 3> masks{}; // red, green, blue
    };

    // One colour component of 16- and 32-bit pixels.
    using Component = GPixelComponent;

    // An empty store: no data, an empty rectangle, 0 bits per sample.
    GBitmapImp();
    // A deep copy: data of its own (owned), a duplicate of the palette, every other field
    // copied; no counted reference is held on the copy.
    GBitmapImp(const GBitmapImp& other);
    GBitmapImp& operator=(const GBitmapImp& other);

    // A store over the data. Null when the rectangle runs backwards (right < left or bottom <
    // top), when a size would not fit in 32 bits, or when memory for decoding is short; the
    // palette and owned data are then deleted. Owned data is an array of BYTE made with new[];
    // borrowed data must outlive the store (or be copied with OwnData). Null data counts as
    // none. Run-length data is decoded here.
    static GBitmapImp* Make(BOOL ownsData, BYTE* data, DWORD dataSize, const Layout& layout,
                            GPaletteTable* palette);

    // Frees owned data and deletes the palette.
    ~GBitmapImp() override;
    // The same object; else the same class and every field but the owns flag and the
    // conversion callback equal (the decoded-size cache and the masks' counts and shifts
    // too), palettes of the same contents when both have one, and equal data bytes.
    bool IsSameContents(const MPersistentObject* other) const override;

    const GShortRect& GetRectangle() const { return layout_.rect; }
    LONG Width() const { return LONG(layout_.rect.right) - layout_.rect.left; }
    LONG Height() const { return LONG(layout_.rect.bottom) - layout_.rect.top; }
    DWORD GetDataSize() const { return dataSize_; }
    const BYTE* GetBits() const { return data_; }
    BOOL OwnsData() const { return ownsData_; }
    BYTE GetBitsPerSample() const { return layout_.bitsPerSample; }
    BYTE GetSamplesPerPixel() const { return layout_.samplesPerPixel; }
    // The depth of the rows GetScanLines delivers: 24 for 16- and 32-bit samples, 4 for 1-bit
    // samples in three planes, else samples per pixel x bits per sample (at most 255).
    BYTE GetBitsPerPixel() const;
    // ((bits per pixel x (right - left)) + 7) / 8; 0 when right is not beyond left.
    DWORD GetRowBytes(SHORT left, SHORT right) const;
    DWORD GetStoredRowBytes() const { return rowBytes_; }
    DWORD GetAlignedRowBytes() const { return alignedRowBytes_; }
    BYTE GetRowAlignment() const { return layout_.rowAlignment; }
    LONG GetCompression() const { return layout_.compression; }
    LONG GetComponentOrder() const { return layout_.componentOrder; }
    LONG IsBottomUp() const { return layout_.bottomUp; }
    WORD GetBandIncrement() const { return layout_.bandIncrement; }
    WORD GetRowsPerBand() const { return layout_.rowsPerBand; }
    DWORD GetExtraWord() const { return layout_.extraWord; }
    LONG GetMasksGiven() const { return layout_.masksGiven; }
    // 0 red, 1 green, 2 blue.
    const Component& GetComponent(int index) const { return components_[index]; }
    // The data size, doubled while the data is compressed; computed on the first call.
    DWORD GetDecodedSize() const;
    // The number of bitmaps sharing the store.
    int32_t GetUseCount() const { return ReferenceWord() + 1; }

    GPaletteTable* GetPalette() const { return palette_.get(); }
    // Deletes the palette held and takes the one given (null: none).
    void SetPalette(GPaletteTable* palette);
    // Borrowed data becomes a copy the store owns. False when memory is short (the data
    // stays borrowed).
    bool OwnData();
    void SetConversionCallback(ConversionCallback callback) { callback_ = std::move(callback); }
    bool HasConversionCallback() const { return bool(callback_); }

    // Writes the pixels left to right - 1 of row y into out, converted for the request, and
    // answers the bytes written:
    // - 1 bit, 1 plane: the bits from bit left, most significant first ((n + 7) / 8 bytes
    //   for n pixels, the unused low bits of the last byte 0);
    // - 1 bit, 3 planes: 4 bits per pixel, first pixel in the high nibble, nibble = bit of
    //   plane 0 x 4 + bit of plane 1 x 2 + bit of plane 2 (planes 0 and 2 exchanged under
    //   swap); the missing second nibble of an odd span is 7;
    // - 4 bits: the nibbles from nibble left (the missing low nibble of an odd span 0);
    // - 8 bits: the bytes; in 3 planes a triplet per pixel in plane order 0, 1, 2 (2, 1, 0
    //   under swap);
    // - 16 and 32 bits (little-endian): each component (pixel AND mask) >> shift, scaled to 8
    //   bits (a count of 8 as it is, below 8 multiplied by 255 / (2^count - 1), above 8
    //   divided by (2^count - 1) / 255, the low 8 bits kept; a mask without bits gives 0);
    //   triplet blue, green, red, or red, green, blue under swap;
    // - 24 bits: the triplets as stored, first and third byte exchanged under swap.
    // Swap: (component order is 1) differs from (request is 3).
    // Callback mode, requests 0, 1 and 4 for 16-, 24- and 32-bit pixels: one byte per pixel
    // from the conversion callback, answering the pixel count. The callback is given, for
    // 16-bit pixels, (red, green, blue) with component order 1 and (blue, green, red)
    // otherwise; for 32-bit pixels (red, green, blue); for 24-bit pixels the stored bytes in
    // order with component order 1, else reversed. Three-plane 8-bit data always gives
    // triplets.
    // Nothing is written and 0 answered when y, left or right lies outside the rectangle
    // (left must be below right), when the data does not hold the row, when a callback is
    // needed and none is set, and for data this store cannot convert: compressed, banded
    // with no rows per band, or another format than those above. out must hold
    // GetRowBytes(left, right) bytes.
    DWORD GetScanLines(BYTE* out, SHORT left, SHORT right, SHORT y, LONG request) const;

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the store by the one read, owning its data. The restore
    // fails, and the store stays as it was, when the input is cut short or when what it
    // holds is no store this class makes: run-length data, a rectangle running backwards, row
    // sizes or masks other than those its layout gives, or data that does not cover every
    // row.
    void Restore(MFieldReader in);
    // Row bytes, aligned row bytes and the colour components that the layout gives; false
    // when a size does not fit in 32 bits or the rectangle runs backwards.
    struct Derived;
    static bool Derive(const Layout& layout, Derived& derived);
    // Where row y starts in data of dataSize bytes; false when the data does not hold the
    // whole row or the rows cannot be addressed (bands without rows).
    static bool RowOffset(const Layout& layout, DWORD rowBytes, DWORD alignedRowBytes,
                          DWORD dataSize, LONG y, uint64_t& offset);
    // The first byte of row y when the data holds the whole row, else null.
    const BYTE* RowAt(LONG y) const;
    // GetBitsPerPixel before it is cut to a byte.
    uint32_t EffectiveDepth() const;
    void FreeData();
    bool DecodeRuns();

    BOOL ownsData_ = 0;
    DWORD dataSize_ = 0;
    BYTE* data_ = nullptr;
    Layout layout_;
    std::unique_ptr<GPaletteTable> palette_;
    mutable DWORD decodedSize_ = 0;
    mutable BOOL decodedSizeKnown_ = 0;
    DWORD rowBytes_ = 0;
    DWORD alignedRowBytes_ = 0;
    std::array<Component, 3> components_{};
    ConversionCallback callback_;
};
