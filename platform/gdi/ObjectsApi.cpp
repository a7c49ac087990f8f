// Pens, brushes, bitmaps, palettes and fonts as handles: making, selecting, describing
// and deleting them.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>

using namespace platform::gdi;

namespace {

// Sets the thread's last error and answers null, so a function that returns a handle can report
// failure in one statement.
HGDIOBJ fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// A selected object is held by the table, the caller's lookup and at least one context.
bool selectedSomewhere(const std::shared_ptr<GdiObject>& object) { return object.use_count() > 2; }

// With no buffer the caller is asking for the size, so the whole record length comes back.
// Otherwise at most `size` bytes are copied and their count returned, so a short buffer gets a
// cut-off record. A size of zero or less copies nothing.
int copyOut(const void* record, int length, int size, LPVOID buffer) {
    if (!buffer)
        return length;
    int n = std::min(size, length);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, record, n);
    return n;
}

// Bits per row, rounded up to a whole multiple of `align` bytes. For example, 10 pixels at 1 bit
// with align 2 give (10 + 15) / 16 = 1, so 2 bytes; 3 pixels at 32 bits give (96 + 15) / 16 = 6,
// so 12 bytes.
int rowBytes(int width, int bits, int align) {
    return ((width * bits + align * 8 - 1) / (align * 8)) * align;
}

// Packed rows of a bitmap (1 or 32 bits, rows aligned to `align` bytes) into its pixels.
void unpackRows(Bitmap& bitmap, const uint8_t* bits, int bitsPerPixel, int align) {
    // The source must hold height × stride bytes; rows follow one another from the top with no gap
    // beyond the alignment padding.
    int stride = rowBytes(bitmap.width, bitsPerPixel, align);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < bitmap.width; ++x) {
            uint32_t v = 0;
            // In a 1-bit row, bit 7 of the first byte is the leftmost pixel, giving 0 or 1. In 24-
            // and 32-bit rows the first byte of a pixel becomes its low (blue) byte, and a 32-bit
            // pixel's fourth byte is dropped.
            if (bitsPerPixel == 1)
                v = (row[x / 8] >> (7 - x % 8)) & 1;
            else if (bitsPerPixel == 24)
                v = row[ptrdiff_t{x} * 3] | (row[ptrdiff_t{x} * 3 + 1] << 8) |
                    (row[ptrdiff_t{x} * 3 + 2] << 16);
            else if (bitsPerPixel == 32)
                v = (row[ptrdiff_t{x} * 4] | (row[ptrdiff_t{x} * 4 + 1] << 8) |
                     (row[ptrdiff_t{x} * 4 + 2] << 16));
            // Any other depth leaves v at 0, so those pixels stay black.
            bitmap.at(x, y) = v;
        }
    }
}

} // namespace

extern "C" {

// An index with no stock object answers null.
HGDIOBJ WINAPI GetStockObject(int index) {
    return guarded<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
        auto object = stockObject(index);
        return object ? object->handle : nullptr;
    });
}

DWORD WINAPI GetObjectType(HGDIOBJ handle) {
    return guarded<DWORD>(0, [&]() -> DWORD {
        auto object = findObject(handle);
        return object ? object->type() : 0;
    });
}

// Puts the object in the matching slot of the current state and answers the handle it replaced.
// The replaced object stays in the table, so the caller can select it back or delete it. Bitmaps
// go only into memory contexts.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ handle) {
    return guarded<HGDIOBJ>(HGDI_ERROR, [&]() -> HGDIOBJ {
        // The handle is passed as an integer only so that a printer context's record shows it.
        auto dc = dcFor(hdc, "SelectObject",
                        args({static_cast<long long>(reinterpret_cast<uintptr_t>(handle))}));
        // dcFor has already set ERROR_INVALID_HANDLE.
        if (!dc)
            return nullptr;
        auto object = findObject(handle);
        if (!object)
            return fail(ERROR_INVALID_HANDLE);
        DcState& s = dc->state;
        switch (object->type()) {
        case OBJ_PEN:
        case OBJ_EXTPEN: {
            // Reads the old handle through the slot, which relies on the slot holding an object;
            // newDc fills the slots with stock ones.
            HGDIOBJ old = s.pen->handle;
            s.pen = std::static_pointer_cast<Pen>(object);
            return old;
        }
        case OBJ_BRUSH: {
            HGDIOBJ old = s.brush->handle;
            s.brush = std::static_pointer_cast<Brush>(object);
            return old;
        }
        case OBJ_FONT: {
            HGDIOBJ old = s.font->handle;
            s.font = std::static_pointer_cast<FontObject>(object);
            return old;
        }
        case OBJ_BITMAP: {
            if (dc->kind != DeviceContext::Kind::Memory)
                return fail(ERROR_INVALID_PARAMETER);
            auto bitmap = std::static_pointer_cast<Bitmap>(object);
            HGDIOBJ old = s.bitmap->handle;
            s.bitmap = bitmap;
            return old;
        }
        case OBJ_REGION: {
            auto region = std::static_pointer_cast<RegionObject>(object);
            // The clip takes a copy of the region, so later changes to the region handle leave the
            // context's clip alone.
            s.clip = std::make_shared<Region>(region->region);
            // A region answers its kind, cast to a handle, rather than a previous handle.
            return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(region->region.kind()));
        }
        default:
            return fail(ERROR_INVALID_PARAMETER);
        }
    });
}

// Stock objects answer TRUE but stay in the table. Contexts are refused, and so is any object a
// context (or a saved state) still holds; that refusal answers FALSE without setting an error.
BOOL WINAPI DeleteObject(HGDIOBJ handle) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto object = findObject(handle);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (object->stock)
            return TRUE;
        DWORD type = object->type();
        if (type == OBJ_DC || type == OBJ_MEMDC || selectedSomewhere(object))
            return FALSE;
        return removeObject(handle);
    });
}

// Fills in the record for the object's type. A null buffer asks for the record's size.
int WINAPI GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    return guarded<int>(0, [&]() -> int {
        auto object = findObject(handle);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        switch (object->type()) {
        case OBJ_PEN: {
            auto& pen = static_cast<Pen&>(*object);
            LOGPEN log{pen.style, {pen.width, 0}, pen.colour};
            return copyOut(&log, sizeof(log), size, buffer);
        }
        case OBJ_EXTPEN: {
            auto& pen = static_cast<Pen&>(*object);
            size_t count = pen.dashes.size();
            // The buffer leaves room for at least one dash entry, so the struct's trailing array
            // is always backed by storage. The reported length counts only real entries: with no
            // dashes it is just the offset of elpStyleEntry.
            std::vector<uint8_t> bytes(offsetof(EXTLOGPEN, elpStyleEntry) +
                                       std::max<size_t>(count, 1) * sizeof(DWORD));
            auto* log = reinterpret_cast<EXTLOGPEN*>(bytes.data());
            log->elpPenStyle = pen.style;
            log->elpWidth = pen.width;
            log->elpBrushStyle = pen.brushStyle;
            log->elpColor = pen.colour;
            log->elpHatch = pen.hatch;
            log->elpNumEntries = static_cast<DWORD>(count);
            std::memcpy(log->elpStyleEntry, pen.dashes.data(), count * sizeof(DWORD));
            int length = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + count * 4);
            return copyOut(bytes.data(), length, size, buffer);
        }
        case OBJ_BRUSH: {
            auto& brush = static_cast<Brush&>(*object);
            // For a hatched brush lbHatch carries the hatch index; otherwise it carries the
            // pattern bitmap's handle, which is 0 for solid brushes.
            LOGBRUSH log{brush.style, brush.colour,
                         brush.style == BS_HATCHED ? static_cast<ULONG_PTR>(brush.hatch)
                                                   : brush.patternHandle};
            return copyOut(&log, sizeof(log), size, buffer);
        }
        case OBJ_FONT:
            return copyOut(&static_cast<FontObject&>(*object).log, sizeof(LOGFONTW), size, buffer);
        case OBJ_BITMAP: {
            auto& bitmap = static_cast<Bitmap&>(*object);
            // Row width comes from the reported depth on 2-byte rows: 10 pixels give 2 bytes at 1
            // bit and 40 at 32 bits. No pixel pointer is given out.
            BITMAP log{0,
                       bitmap.width,
                       bitmap.height,
                       rowBytes(bitmap.width, bitmap.reportedBits, 2),
                       1,
                       bitmap.reportedBits,
                       nullptr};
            // A bitmap refuses a short buffer with 0 instead of cutting the record off as the
            // other types do.
            if (buffer && size < static_cast<int>(sizeof(log)))
                return 0;
            return copyOut(&log, sizeof(log), size, buffer);
        }
        case OBJ_PAL: {
            // A palette answers only its entry count, as a WORD.
            WORD count = static_cast<WORD>(static_cast<Palette&>(*object).entries.size());
            return copyOut(&count, sizeof(count), size, buffer);
        }
        default:
            return 0;
        }
    });
}

// Uses findDc, not dcFor, so this lookup is never recorded on a printer. Unknown types answer
// null.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    return guarded<HGDIOBJ>(nullptr, [&]() -> HGDIOBJ {
        auto dc = findDc(hdc);
        if (!dc)
            return nullptr;
        switch (type) {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return dc->state.pen->handle;
        case OBJ_BRUSH:
            return dc->state.brush->handle;
        case OBJ_FONT:
            return dc->state.font->handle;
        case OBJ_BITMAP:
            return dc->state.bitmap->handle;
        case OBJ_PAL:
            return dc->state.palette->handle;
        default:
            return nullptr;
        }
    });
}

// Styles outside PS_SOLID..PS_INSIDEFRAME fail; a negative width becomes 0.
HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
    return guarded<HPEN>(nullptr, [&]() -> HPEN {
        if (style < PS_SOLID || style > PS_INSIDEFRAME)
            return fail(ERROR_INVALID_PARAMETER);
        auto pen = std::make_shared<Pen>();
        pen->style = static_cast<UINT>(style);
        pen->width = std::max(0, width);
        pen->colour = colour;
        // Only a thin pen draws dashes; a wide one draws them solid.
        if (pen->width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT)
            pen->style = PS_SOLID;
        return addObject(pen);
    });
}

// Runs outside the lock; CreatePen takes it. Only the x part of lopnWidth is used.
HPEN WINAPI CreatePenIndirect(const LOGPEN* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(static_cast<int>(log->lopnStyle), log->lopnWidth.x, log->lopnColor);
}

// A cosmetic pen must be exactly 1 wide, and PS_ALTERNATE is allowed only on cosmetic pens. A user
// style needs 1 to 16 entries, while other styles must pass none. Widths that would not fit the
// int field fail.
HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                         const DWORD* styles) {
    return guarded<HPEN>(nullptr, [&]() -> HPEN {
        DWORD dash = style & PS_STYLE_MASK;
        bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
        bool user = dash == PS_USERSTYLE;
        if (!brush || dash > PS_ALTERNATE || (!geometric && width != 1) ||
            (user && (styleCount == 0 || styleCount > 16 || !styles)) ||
            (!user && styleCount != 0) || (dash == PS_ALTERNATE && geometric) || width > 0x7FFFFFFF)
            return fail(ERROR_INVALID_PARAMETER);
        auto pen = std::make_shared<Pen>();
        pen->extended = true;
        pen->style = style;
        pen->width = static_cast<int>(width);
        pen->colour = brush->lbColor;
        pen->brushStyle = brush->lbStyle;
        pen->hatch = brush->lbHatch;
        if (user)
            pen->dashes.assign(styles, styles + styleCount);
        // A pen made from a null brush keeps its type, caps and joins, but its dash becomes
        // PS_NULL.
        if (brush->lbStyle == BS_NULL)
            pen->style = (style & ~PS_STYLE_MASK) | PS_NULL;
        return addObject(pen);
    });
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    return guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
        auto brush = std::make_shared<Brush>();
        brush->colour = colour;
        return addObject(brush);
    });
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour) {
    return guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
        if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
            return fail(ERROR_INVALID_PARAMETER);
        auto brush = std::make_shared<Brush>();
        brush->style = BS_HATCHED;
        brush->hatch = hatch;
        brush->colour = colour;
        return addObject(brush);
    });
}

// The brush keeps its own copy of the pixels, so changing or deleting the bitmap afterwards does
// not change the brush. The handle is kept only for GetObject to report.
HBRUSH WINAPI CreatePatternBrush(HBITMAP handle) {
    return guarded<HBRUSH>(nullptr, [&]() -> HBRUSH {
        auto bitmap = find<Bitmap>(handle, OBJ_BITMAP);
        if (!bitmap)
            return fail(ERROR_INVALID_HANDLE);
        auto brush = std::make_shared<Brush>();
        brush->style = BS_PATTERN;
        brush->pattern = std::make_shared<Bitmap>(*bitmap);
        brush->patternHandle = reinterpret_cast<ULONG_PTR>(handle);
        return addObject(brush);
    });
}

// Runs outside the lock, and each function it calls takes the lock itself. BS_NULL answers the
// shared stock brush rather than a new object, so deleting that handle answers TRUE and leaves the
// brush in place.
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (log->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(log->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(log->lbHatch), log->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(log->lbHatch));
    case BS_NULL:
        return GetStockObject(NULL_BRUSH);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// Allows at most 2^28 pixels. Source rows use 2-byte alignment. Pixels are read only for 1-, 24-
// and 32-bit sources; 8- and 16-bit bitmaps are accepted but start black.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
    return guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
        if (width < 0 || height < 0 || planes != 1 ||
            (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
             bitsPerPixel != 32) ||
            static_cast<long long>(width) * height > (1LL << 28))
            return fail(ERROR_INVALID_PARAMETER);
        // A zero side gives a 1 × 1 monochrome bitmap. For example, CreateBitmap(0, 5, 1, 32,
        // bits) reports 1 bit and ignores bits.
        bool mono = bitsPerPixel == 1 || width == 0 || height == 0;
        auto bitmap = std::make_shared<Bitmap>(std::max(width, 1), std::max(height, 1), mono);
        bitmap->reportedBits = static_cast<WORD>(mono ? 1 : bitsPerPixel);
        if (bits && width > 0 && height > 0 &&
            (bitsPerPixel == 1 || bitsPerPixel == 24 || bitsPerPixel == 32))
            unpackRows(*bitmap, static_cast<const uint8_t*>(bits), bitsPerPixel, 2);
        return addObject(bitmap);
    });
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
    return guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
        auto dc = findDc(hdc);
        if (!dc)
            return fail(ERROR_INVALID_HANDLE);
        if (width < 0 || height < 0 || static_cast<long long>(width) * height > (1LL << 28))
            return fail(ERROR_INVALID_PARAMETER);
        // A memory context that still holds its first bitmap makes monochrome bitmaps.
        bool mono = dc->state.bitmap->mono || width == 0 || height == 0;
        auto bitmap = std::make_shared<Bitmap>(std::max(width, 1), std::max(height, 1), mono);
        // A colour bitmap reports the context's depth, though its pixels are still kept as 32-bit
        // values.
        bitmap->reportedBits = static_cast<WORD>(mono ? 1 : dc->bitsPerPixel);
        return addObject(bitmap);
    });
}

// Packs the pixels as 1 bit (monochrome) or 32 bits (colour) on 2-byte rows, whatever depth the
// bitmap reports. A null buffer answers the total size; for example, 10 × 3 monochrome gives 2 × 3
// = 6 bytes.
LONG WINAPI GetBitmapBits(HBITMAP handle, LONG size, LPVOID bits) {
    return guarded<LONG>(0, [&]() -> LONG {
        auto bitmap = find<Bitmap>(handle, OBJ_BITMAP);
        if (!bitmap || size < 0)
            return 0;
        int bpp = bitmap->mono ? 1 : 32;
        int stride = rowBytes(bitmap->width, bpp, 2);
        LONG total = stride * bitmap->height;
        if (!bits)
            return total;
        std::vector<uint8_t> out(total, 0);
        for (int y = 0; y < bitmap->height; ++y) {
            uint8_t* row = out.data() + static_cast<size_t>(y) * stride;
            for (int x = 0; x < bitmap->width; ++x) {
                uint32_t v = bitmap->at(x, y);
                if (bpp == 1)
                    row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
                else
                    std::memcpy(row + ptrdiff_t{x} * 4, &v, 4);
            }
        }
        // Copies at most `size` bytes and answers the count.
        LONG n = std::min(size, total);
        std::memcpy(bits, out.data(), n);
        return n;
    });
}

// The entries are copied, so the caller's LOGPALETTE may go away afterwards.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* log) {
    return guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
        if (!log || log->palNumEntries == 0)
            return fail(ERROR_INVALID_PARAMETER);
        auto palette = std::make_shared<Palette>();
        palette->entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
        return addObject(palette);
    });
}

// The third argument is ignored. An unknown context or palette answers null with
// ERROR_INVALID_HANDLE.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE handle, BOOL) {
    return guarded<HPALETTE>(nullptr, [&]() -> HPALETTE {
        auto dc = dcFor(hdc, "SelectPalette", "");
        auto palette = find<Palette>(handle, OBJ_PAL);
        if (!dc || !palette)
            return fail(ERROR_INVALID_HANDLE);
        HPALETTE old = dc->state.palette->handle;
        dc->state.palette = palette;
        return old;
    });
}

UINT WINAPI RealizePalette(HDC hdc) {
    return guarded<UINT>(GDI_ERROR, [&]() -> UINT {
        auto dc = dcFor(hdc, "RealizePalette", "");
        if (!dc)
            return GDI_ERROR;
        // Only an 8-bit context reports entries as realized; every other depth answers 0.
        return dc->bitsPerPixel == 8 ? static_cast<UINT>(dc->state.palette->entries.size()) : 0;
    });
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF colour) {
    return guarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
        auto dc = findDc(hdc);
        if (!dc)
            return CLR_INVALID;
        COLORREF rgb = resolveColour(*dc, colour);
        // On a monochrome bitmap the colour becomes white or black, whichever pixel value the
        // bitmap would store for it.
        if (dc->state.bitmap->mono)
            return pixelOf(*dc->state.bitmap, rgb) ? 0xFFFFFF : 0;
        return rgb;
    });
}

} // extern "C"
