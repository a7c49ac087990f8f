// The image value of the graphics: a small handle on a pixel store (GBitmapImp) that all its
// copies share. Copies and assignments share the store; the store goes with the last handle.
// Changes made through one handle (palette, owned data, conversion callback) are seen by every
// handle of the store. A bitmap without a store is empty; its queries answer 0 or null.
//
// Stored form after the object base's part: version word 1, then the store as one object
// graph (the nil object when empty). Handles sharing a store save it once and restore it
// shared.
#pragma once

#include "graphics/GBitmapImp.h"
#include "model/GShortGeometry.h"
#include "persist/GCountedPtr.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GPaletteTable;

class GBitmap : public MPersistentObject {
    M_CLASS(GBitmap, MPersistentObject, 551, Data);
    M_STORED_FORM(GBitmap);

public:
    static constexpr uint32_t kVersion = 1;
    // An indexed copy is made of a 24-bit bitmap of at most this many pixels and 256 colours.
    static constexpr uint64_t kMaxIndexedPixels = 32767;
    static constexpr uint32_t kMaxIndexedColours = 256;

    // Empty.
    GBitmap();
    // A new store over the pixel data (GBitmapImp::Make): the data is owned (an array made
    // with new[]) or borrowed, the palette (null: none) is taken. Width = right - left, height
    // = bottom - top; rows padded to a multiple of rowAlignment bytes; compression 0 none,
    // 1 runs of 4-bit and 2 runs of 8-bit pixels, decoded here; masks for 16- and 32-bit
    // pixels when masksGiven; bands when bandIncrement is not 0. The bitmap is empty when no
    // store can be made (a rectangle running backwards, sizes beyond 32 bits, memory short).
    GBitmap(BOOL ownsData, BYTE* data, DWORD dataSize, BYTE rowAlignment, GShortRect rect,
            BYTE bitsPerSample, BYTE samplesPerPixel, LONG componentOrder, LONG compression,
            GPaletteTable* palette, LONG bottomUp, LONG masksGiven, DWORD redMask, DWORD greenMask,
            DWORD blueMask, WORD bandIncrement, WORD rowsPerBand, DWORD extraWord);
    // Shares the store; the object base's key and serial number are copied.
    GBitmap(const GBitmap& other) = default;
    // Drops its own store and shares the other's (nothing for itself).
    GBitmap& operator=(const GBitmap& other);

    // Drops the store.
    ~GBitmap() override;
    // The same class, and the same store, no store on either side, or stores of the same
    // contents. The keys take no part.
    bool IsSameContents(const MPersistentObject* other) const override;

    BOOL IsEmpty() const { return Store() ? 0 : 1; }
    // The store, or null when empty.
    GBitmapImp* GetStore() const { return Store(); }

    // Copies the rectangle into rect and answers it.
    GShortRect& GetRectangle(GShortRect& rect) const;
    DWORD GetDataSize() const;
    BYTE GetBitsPerPixel() const;
    DWORD GetRowBytes(SHORT left, SHORT right) const;
    GPaletteTable* GetPalette() const;
    // Deletes the store's palette and takes this one; on an empty bitmap it is deleted.
    void SetPalette(GPaletteTable* palette);
    const BYTE* GetBits() const;
    BYTE GetRowAlignment() const;
    LONG GetCompression() const;
    BOOL IsCompressed() const { return GetCompression() != 0; }
    BOOL HasBands() const { return GetBandIncrement() != 0; }
    WORD GetBandIncrement() const;
    WORD GetRowsPerBand() const;
    DWORD GetExtraWord() const;
    LONG IsBottomUp() const;
    DWORD GetRedMask() const;
    DWORD GetGreenMask() const;
    DWORD GetBlueMask() const;
    LONG GetMasksGiven() const;
    DWORD GetDecodedSize() const;
    // Borrowed data becomes a copy the store owns; false when memory is short.
    bool OwnData();
    // The callback of GetScanLines' callback mode (the job's colour-to-gray function).
    void SetConversionCallback(GBitmapImp::ConversionCallback callback);
    // GBitmapImp::GetScanLines; 0 when empty.
    DWORD GetScanLines(BYTE* out, SHORT left, SHORT right, SHORT y, LONG request) const;

    // The bitmap with its colours as indices, for output stages that print palettes:
    // 1. below 8 bits per pixel, out becomes a copy (sharing the store);
    // 2. a 24-bit bitmap of at most kMaxIndexedPixels pixels and kMaxIndexedColours colours
    //    becomes an 8-bit bitmap of one byte per pixel (rectangle (0, 0, width, height), row
    //    alignment 1, component order 1) with a palette of its colours in the order met
    //    (red, green and blue as the triplets of request 2 hold them, blue first; fourth byte
    //    255);
    //    more pixels or colours leave out the plain copy, which is answered as it is;
    // 3. a result of 8 bits per pixel in one plane whose palette has fewer than 3 entries
    //    becomes a 1-bit bitmap (a pixel's bit set when its index is not 0, most significant
    //    first, rows of whole bytes) with a copy of the palette; anything else is answered as
    //    it is.
    // Answers out.
    GBitmap& MakeIndexedCopy(GBitmap& out) const;

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 drops the store held and takes the one read (none for the nil
    // object or a store refused).
    void Restore(MFieldReader in);
    GBitmapImp* Store() const { return static_cast<GBitmapImp*>(store_.Get()); }

    GCountedPtr store_;
};
