// Bitmaps from outside data, made or restored, end in empty bitmaps, rows that are not
// delivered and failed reads, never in a read outside the pixel data or a write outside the
// row asked for: every row of a bitmap made from the input, in every request, goes into a
// buffer of exactly the bytes GetRowBytes promises, and so does every row of its indexed copy.
// Whatever is restored saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte. Below 0x80 a bitmap is made: then a header of 32 bytes (below), and the rest
// is the pixel data. From 0x80 on an object's fields are restored: bits 0-1 the form (text,
// binary and endian stream, binary file), bits 2-6 the class (store, bitmap, raster graphic,
// pre-scaled raster graphic, dither matrix); the rest is the fields.
//
// Header: width (16-bit, up to 511), height (8-bit), left and top (signed 8-bit); flags (bit 0
// rectangle running backwards, 1 bottom-up, 2 masks given, 3 a palette, 4 a conversion
// callback, 5 data owned); depth (a listed depth, or the next byte as it is), a raw depth;
// planes (1, 3, or the byte / 4); compression (0, 1, 2, or the byte); component order; row
// alignment; red, green and blue mask (32-bit each); band increment, rows per band; a span's
// left and right (signed 8-bit) and row.
#include "fuzz/RestoreFields.h"
#include "graphics/GBitmap.h"
#include "graphics/GBitmapImp.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GRasterGraphic.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr LONG kRequests = 5;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

BYTE Gray(BYTE a, BYTE b, BYTE c) { return BYTE((a + b + c) / 3); }

// Every row in every request, each into a buffer of exactly the promised size.
template <class Source>
void readEveryRow(const Source& source, const GShortRect& rect) {
    const LONG width = LONG(rect.right) - rect.left;
    const LONG height = LONG(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0)
        return;
    const DWORD rowBytes = source.GetRowBytes(0, SHORT(width));
    // One buffer of exactly the promised bytes for every read: a deep bitmap's rows are
    // large, and making each anew costs more than everything it checks.
    std::vector<BYTE> row(rowBytes);
    for (LONG y = 0; y < height; ++y) {
        for (LONG request = 0; request < kRequests; ++request) {
            const DWORD written =
                source.GetScanLines(row.data(), 0, SHORT(width), SHORT(y), request);
            if (written > rowBytes)
                __builtin_trap();
        }
    }
}

void readEveryRow(const GBitmap& bitmap) {
    GShortRect rect;
    readEveryRow(bitmap, bitmap.GetRectangle(rect));
}

// A span the input picks, inside or outside the bitmap.
void readSpan(const GBitmap& bitmap, SHORT left, SHORT right, SHORT y, LONG request) {
    const DWORD rowBytes = bitmap.GetRowBytes(left, right);
    std::vector<BYTE> row(rowBytes);
    if (bitmap.GetScanLines(row.data(), left, right, y, request) > rowBytes)
        __builtin_trap();
}

void exerciseBitmap(const GBitmap& bitmap) {
    readEveryRow(bitmap);
    GBitmap indexed;
    bitmap.MakeIndexedCopy(indexed);
    readEveryRow(indexed);
    (void)indexed.IsSameContents(&bitmap);
    (void)bitmap.GetDecodedSize();
}

void makeAndRead(const uint8_t* data, size_t size) {
    if (size < kHeaderSize)
        return;
    const uint8_t* h = data;
    const uint8_t* pixels = data + kHeaderSize;
    const size_t pixelBytes = size - kHeaderSize;

    const SHORT width = SHORT((h[0] | h[1] << 8) & 0x1FF);
    const SHORT height = SHORT(h[2]);
    const SHORT left = SHORT(int8_t(h[3]));
    const SHORT top = SHORT(int8_t(h[4]));
    const uint8_t flags = h[5];
    GShortRect rect{left, top, SHORT(left + width), SHORT(top + height)};
    if (flags & 1)
        std::swap(rect.left, rect.right);
    static const BYTE kDepths[] = {1, 4, 8, 16, 24, 32, 0};
    const BYTE bits = h[6] % 8 < 7 ? kDepths[h[6] % 8] : h[7];
    const BYTE planes = h[8] % 3 == 0 ? 1 : h[8] % 3 == 1 ? 3 : BYTE(h[8] / 4);
    const LONG compression = h[9] % 4 < 3 ? LONG(h[9] % 4) : LONG(int8_t(h[9]));
    const LONG order = h[10] % 3 < 2 ? LONG(h[10] % 3) : LONG(h[10]);

    GPaletteTable* palette = (flags & 8) ? new GPaletteTable : nullptr;
    BYTE* bytes = const_cast<BYTE*>(pixels);
    if (flags & 32) {
        bytes = new BYTE[pixelBytes ? pixelBytes : 1];
        std::memcpy(bytes, pixels, pixelBytes);
    }
    GBitmap bitmap(flags & 32 ? 1 : 0, bytes, DWORD(pixelBytes), h[11], rect, bits, planes, order,
                   compression, palette, flags & 2, flags & 4, le32(h + 12), le32(h + 16),
                   le32(h + 20), h[24], h[25], 0);
    if (flags & 16)
        bitmap.SetConversionCallback(Gray);
    exerciseBitmap(bitmap);
    for (LONG request = 0; request < kRequests; ++request)
        readSpan(bitmap, SHORT(int8_t(h[26])), SHORT(int8_t(h[27])), SHORT(int8_t(h[28])), request);
    // The store, copied and saved, keeps its promise too.
    if (!bitmap.IsEmpty()) {
        const GBitmapImp copy(*bitmap.GetStore());
        (void)copy.IsSameContents(bitmap.GetStore());
        fuzzfields::checkCountMatchesSave(copy);
    }
    // Borrowed data becomes the store's own copy, which is read from then on.
    if (!(flags & 32)) {
        bitmap.OwnData();
        readEveryRow(bitmap);
    }
}

class RasterVisitor : public GCommandVisitor {
public:
    WORD VisitRasterGraphic(GRasterGraphic* graphic) override {
        GBitmap bitmap;
        graphic->GetBitmap(bitmap);
        exerciseBitmap(bitmap);
        GShortRect page;
        GShortRect area;
        const GClipToSingleRectangle clip(graphic->GetPageArea(page), 0, 1, 177);
        return WORD(graphic->MapRectangles(&clip, area, page));
    }
};

void exerciseMatrix(GDitherMatrix& matrix) {
    const SHORT width = matrix.GetWidth();
    const SHORT height = matrix.GetHeight();
    std::vector<BYTE> row(size_t(width > 0 ? width : 0) + 1);
    for (SHORT r = 0; r < height && r < 64; ++r) {
        matrix.CopyRow(row.data(), SHORT(r % (width > 0 ? width : 1)), r);
        matrix.SetCursor(SHORT(r % (width > 0 ? width : 1)), r);
        for (SHORT i = 0; i <= width && i < 64; ++i)
            (void)matrix.NextCell();
    }
    std::vector<BYTE> cells(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) + 1);
    matrix.CopyCells(cells.data(), width, height);
}

const std::function<MPersistentObject*()> kKinds[] = {
    [] { return new GBitmapImp; },     [] { return new GBitmap; },
    [] { return new GRasterGraphic; }, [] { return new GPreScaledRasterGraphic; },
    [] { return new GDitherMatrix; },
};

void restoreAndRead(uint8_t choice, const uint8_t* data, size_t size) {
    const size_t kinds = sizeof(kKinds) / sizeof(kKinds[0]);
    const std::unique_ptr<MPersistentObject> object(kKinds[size_t(choice >> 2 & 0x1F) % kinds]());
    fuzzfields::restoreFields(*object, choice,
                              std::string(reinterpret_cast<const char*>(data), size));
    fuzzfields::checkCountMatchesSave(*object);
    const std::unique_ptr<MPersistentObject> copy(object->duplicate());
    (void)copy->IsSameContents(object.get());
    fuzzfields::checkCountMatchesSave(*copy);
    if (auto* store = dynamic_cast<GBitmapImp*>(object.get())) {
        readEveryRow(*store, store->GetRectangle());
    } else if (auto* bitmap = dynamic_cast<GBitmap*>(object.get())) {
        exerciseBitmap(*bitmap);
    } else if (auto* raster = dynamic_cast<GRasterGraphic*>(object.get())) {
        RasterVisitor visitor;
        (void)raster->Apply(&visitor);
        raster->OwnBorrowedData();
    } else if (auto* matrix = dynamic_cast<GDitherMatrix*>(object.get())) {
        exerciseMatrix(*matrix);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;
    if (data[0] < 0x80)
        makeAndRead(data + 1, size - 1);
    else
        restoreAndRead(data[0], data + 1, size - 1);
    return 0;
}
