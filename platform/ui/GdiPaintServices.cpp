// The drawing services the windows use unless a test puts others in their place: window
// device contexts, resource bitmaps, dialog fonts and the canvas that renders a window, all
// on the memory bitmaps of the graphics side.
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/ResourceImage.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/User.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::ui {
namespace {

// Makes a surface context the size of the window's client area, or of the screen for a null
// window, at least 1 by 1. A window whose client rectangle cannot be read gets nullptr.
HDC windowDC(HWND window) {
    RECT client{};
    if (window && !GetClientRect(window, &client))
        return nullptr;
    if (!window) {
        SIZE screen = machine::screenSize();
        client = RECT{0, 0, screen.cx, screen.cy};
    }
    return platform::gdi::createSurfaceDC(std::max<int>(1, client.right - client.left),
                                          std::max<int>(1, client.bottom - client.top), window);
}

// Returns 1 when the surface context was released and 0 otherwise.
int releaseDC(HWND, HDC dc) { return platform::gdi::releaseSurfaceDC(dc) ? 1 : 0; }

// An RT_BITMAP resource is a device-independent bitmap without its file header: the info
// header, the colour table, then the rows. Resource data is read only as far as it reaches.
HBITMAP decodeResourceBitmap(const void* data, DWORD size) {
    BITMAPINFOHEADER header{};
    if (!data || size < sizeof(header))
        return nullptr;
    std::memcpy(&header, data, sizeof(header));
    const int bpp = header.biBitCount;
    // Only uncompressed bitmaps of a listed depth pass. INT32_MIN is refused because std::abs of
    // it overflows. The 65536 bounds keep stride times rows far inside 64 bits. A negative height
    // passes and is used through its absolute value.
    if (header.biSize < sizeof(header) || header.biSize > size || header.biWidth <= 0 ||
        header.biWidth > (1 << 16) || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        std::abs(header.biHeight) > (1 << 16) || header.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return nullptr;
    // The colour table has biClrUsed entries capped at 2^bpp, or 2^bpp entries when biClrUsed is
    // zero; deeper bitmaps have no table.
    const uint64_t colours =
        bpp <= 8 ? (header.biClrUsed ? std::min<uint64_t>(header.biClrUsed, 1u << bpp)
                                     : (uint64_t{1} << bpp))
                 : 0;
    // Rows are padded to four bytes: width 10 at 24 bits needs 240 bits, (240 + 31) / 32 = 8
    // words, so 32 bytes.
    const uint64_t stride = ((uint64_t(header.biWidth) * bpp + 31) / 32) * 4;
    const uint64_t rows = uint64_t(std::abs(header.biHeight));
    // A 40-byte header at 8 bits with biClrUsed 0 has 256 entries of 4 bytes, so the pixels start
    // at 1064.
    const uint64_t bitsAt = header.biSize + colours * 4;
    // The whole pixel block must lie inside the resource before anything is allocated.
    if (bitsAt + stride * rows > size)
        return nullptr;
    const int width = header.biWidth, height = static_cast<int>(rows);
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    // The bitmap is created compatible with the display and the rows are drawn onto it, so it
    // takes the screen's format, not the resource's.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    DeleteDC(screen);
    if (!bitmap)
        return nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int drawn = SetDIBitsToDevice(memory, 0, 0, DWORD(width), DWORD(height), 0, 0, 0,
                                        UINT(height), bytes + bitsAt,
                                        reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS);
    SelectObject(memory, previous);
    DeleteDC(memory);
    // SetDIBitsToDevice returns the number of rows it drew; if it drew fewer than all of them, the
    // bitmap is deleted.
    if (drawn != height) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

// Pictures of resources, decoded once: the pictures of a sheet are loaded on every paint.
// Only the data of a loaded module's resources is kept, found by where it lies: it stays
// there unchanged until a module is unloaded, and then every picture goes. Any other data
// is decoded every time. Every load gets a bitmap of its own.
class DecodedPictures {
public:
    HBITMAP load(const void* data, DWORD size) {
        // The unload count is read before the lookup and passed on to keep, so a picture decoded
        // across an unload is not stored.
        const uint64_t unloads = platform::ModuleInfo::unloads();
        // A hit skips decoding and builds a bitmap from the kept pixels.
        if (std::shared_ptr<const Picture> kept = find(data, size, unloads))
            return platform::gdi::screenBitmapWith(kept->size.cx, kept->size.cy,
                                                   kept->pixels.data());
        HBITMAP bitmap = decodeResourceBitmap(data, size);
        // Only data inside a loaded module's resources is cached, keyed by its address.
        if (bitmap && platform::ResourceImage::holdsLoaded(data, size))
            keep(data, size, unloads, bitmap);
        return bitmap;
    }

private:
    // The decoded pixels, with the byte size of the data they came from, which is compared on
    // lookup.
    struct Picture {
        DWORD bytes = 0;
        SIZE size{0, 0};
        std::vector<uint32_t> pixels;
    };
    static constexpr size_t kMostPictures = 64;
    static constexpr size_t kMostBytes = size_t{16} << 20;

    std::shared_ptr<const Picture> find(const void* data, DWORD size, uint64_t unloads) {
        std::lock_guard<std::mutex> guard(lock_);
        // A changed unload count empties the cache, since kept addresses may now hold other data.
        if (unloads != unloads_) {
            pictures_.clear();
            bytes_ = 0;
            unloads_ = unloads;
            return nullptr;
        }
        auto found = pictures_.find(data);
        // A hit needs the same address and size, and the data must still lie inside a loaded
        // module.
        if (found == pictures_.end() || found->second->bytes != size ||
            !platform::ResourceImage::holdsLoaded(data, size))
            return nullptr;
        return found->second;
    }

    void keep(const void* data, DWORD size, uint64_t unloads, HBITMAP bitmap) {
        auto picture = std::make_shared<Picture>();
        picture->bytes = size;
        // A bitmap whose pixels cannot be read is not cached; the caller keeps its bitmap either
        // way.
        if (!platform::gdi::colourBitmapPixels(bitmap, picture->size, picture->pixels))
            return;
        const size_t cost = picture->pixels.size() * sizeof(uint32_t);
        // A single picture over a quarter of the total (4 MiB) is not kept: 1024 by 1024 pixels at
        // 4 bytes is exactly 4 MiB and is still kept.
        if (cost > kMostBytes / 4)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        // A module unloaded while the picture was decoded may have taken its data along.
        if (unloads != unloads_)
            return;
        auto found = pictures_.find(data);
        // A picture already kept at this address is replaced, and its bytes are taken off the
        // total first.
        if (found != pictures_.end()) {
            bytes_ -= found->second->pixels.size() * sizeof(uint32_t);
            pictures_.erase(found);
        }
        // Past the bounds every picture goes: a program shows a few dozen at most.
        if (pictures_.size() >= kMostPictures || bytes_ + cost > kMostBytes) {
            pictures_.clear();
            bytes_ = 0;
        }
        pictures_.emplace(data, std::move(picture));
        bytes_ += cost;
    }

    std::mutex lock_;
    uint64_t unloads_ = 0;
    std::unordered_map<const void*, std::shared_ptr<const Picture>> pictures_;
    size_t bytes_ = 0;
};

HBITMAP bitmapFromResource(const void* data, DWORD size) {
    static auto* pictures = new DecodedPictures; // bitmaps are loaded from static destructors
    return pictures->load(data, size);
}

bool bitmapSize(HBITMAP bitmap, SIZE* size) {
    BITMAP info{};
    // Succeeds only when GetObjectW fills a whole BITMAP.
    if (!size || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info))
        return false;
    *size = SIZE{info.bmWidth, info.bmHeight};
    return true;
}

// 8 points give -(8 * 96 + 36) / 72 = -804 / 72 = -11; the added 36 rounds to the nearest pixel.
HFONT dialogFont(std::u16string_view face, int points, int weight, bool italic, BYTE charset) {
    // The face is cut to LF_FACESIZE - 1 characters so that it fits the font's name field with its
    // zero.
    std::u16string name(face.substr(0, LF_FACESIZE - 1));
    // Points at the screen's 96 dots per inch, as a character height (negative).
    return CreateFontW(-(points * 96 + 36) / 72, 0, 0, 0, weight, italic, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, name.c_str());
}

// Draws into one bitmap through one context. The canvas owns both and frees them in its
// destructor, together with the default font it creates.
class GdiCanvas final : public Canvas {
public:
    // Selects an 8-point dialog font as the default and sets text to draw without filling its
    // background.
    GdiCanvas(HBITMAP surface, HDC dc) : dc_(dc), surface_(surface) {
        font_ = dialogFont(u"MS Shell Dlg", 8, FW_NORMAL, false, DEFAULT_CHARSET);
        previousFont_ = SelectObject(dc_, font_);
        SetBkMode(dc_, TRANSPARENT);
    }
    // The default font is deselected before it is deleted, and the context is released before its
    // bitmap is deleted.
    ~GdiCanvas() override {
        SelectObject(dc_, previousFont_);
        DeleteObject(font_);
        platform::gdi::releaseSurfaceDC(dc_);
        DeleteObject(surface_);
    }
    // Copying is forbidden because two copies would free the same handles.
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    void fill(const RECT& rect, COLORREF colour) override {
        // A brush is created and deleted on every call.
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &rect, brush);
        DeleteObject(brush);
    }
    void frame(const RECT& rect, COLORREF colour) override {
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc_, &rect, brush);
        DeleteObject(brush);
    }
    void line(POINT from, POINT to, COLORREF colour) override {
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ previous = SelectObject(dc_, pen);
        MoveToEx(dc_, from.x, from.y, nullptr);
        LineTo(dc_, to.x, to.y);
        SetPixelV(dc_, to.x, to.y, colour); // LineTo leaves the last point out
        SelectObject(dc_, previous);
        DeleteObject(pen);
    }
    void text(const RECT& rect, std::u16string_view text, COLORREF colour, int align) override {
        if (text.empty())
            return;
        // At most 4096 characters are measured and drawn.
        const int count = static_cast<int>(std::min<size_t>(text.size(), 4096));
        SIZE extent{};
        GetTextExtentPoint32W(dc_, text.data(), count, &extent);
        int x = rect.left;
        // align 1 centres, 2 aligns right and anything else aligns left; vertically the text is
        // always centred. With left 0, right 100 and text 40 wide, centring gives x 30 and right
        // alignment gives x 60.
        if (align == 1)
            x = rect.left + (rect.right - rect.left - extent.cx) / 2;
        else if (align == 2)
            x = rect.right - extent.cx;
        const int y = rect.top + (rect.bottom - rect.top - extent.cy) / 2;
        SetTextColor(dc_, colour);
        // ETO_CLIPPED keeps text wider than the rect inside it.
        ExtTextOutW(dc_, x, y, ETO_CLIPPED, &rect, text.data(), UINT(count), nullptr);
    }
    // Null selects the canvas's own default font again.
    void setFont(HFONT font) override { SelectObject(dc_, font ? font : font_); }
    SIZE measure(std::u16string_view text) override {
        SIZE extent{};
        // Empty text measures zero wide and one line high.
        if (text.empty()) {
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc_, &metrics);
            return SIZE{0, metrics.tmHeight};
        }
        GetTextExtentPoint32W(dc_, text.data(),
                              static_cast<int>(std::min<size_t>(text.size(), 4096)), &extent);
        return extent;
    }
    void bitmap(const RECT& rect, HBITMAP bitmap) override {
        SIZE size{};
        if (!bitmapSize(bitmap, &size))
            return;
        HDC memory = CreateCompatibleDC(dc_);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The whole bitmap is stretched to fill rect.
        StretchBlt(dc_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory,
                   0, 0, size.cx, size.cy, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    HDC beginControl(const RECT& control) override {
        // Makes a second context on the canvas's own bitmap, given the control's top-left corner
        // and its rectangle; endControl releases it and ignores null.
        return platform::gdi::createSurfaceDC(surface_, POINT{control.left, control.top}, &control,
                                              nullptr);
    }
    void endControl(HDC dc) override {
        if (dc)
            platform::gdi::releaseSurfaceDC(dc);
    }
    bool writePng(const std::string& posixPath, std::string* error) override {
        // Writes through the canvas context, so whatever the controls' contexts drew on the shared
        // bitmap is included.
        return machine::writePng(dc_, posixPath, error);
    }

private:
    HDC dc_;
    HBITMAP surface_;
    HFONT font_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
};

std::unique_ptr<Canvas> createCanvas(int width, int height) {
    // Sizes outside 1 to 16384 on either side give no canvas.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    // The canvas keeps its bitmap as a handle of its own, so that the contexts of owner-drawn
    // controls can be made on the same pixels.
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP surface = CreateCompatibleBitmap(screen, width, height);
    DeleteDC(screen);
    HDC dc =
        surface ? platform::gdi::createSurfaceDC(surface, POINT{0, 0}, nullptr, nullptr) : nullptr;
    // If the context cannot be made, the bitmap is deleted and no canvas is returned.
    if (!dc) {
        DeleteObject(surface);
        return nullptr;
    }
    RECT all{0, 0, width, height};
    // A new canvas starts white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The canvas takes ownership of both handles.
    return std::make_unique<GdiCanvas>(surface, dc);
}

SIZE textExtent(HFONT font, std::u16string_view text) {
    // A temporary memory context serves only for measuring. A default dialog font is created only
    // when none is given, and it is deleted after being deselected.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT own = font ? nullptr : dialogFont(u"MS Shell Dlg", 8, FW_NORMAL, false, DEFAULT_CHARSET);
    HGDIOBJ previous = SelectObject(dc, font ? font : own);
    SIZE extent{};
    // As in measure, empty text gives zero width and one line's height.
    if (text.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        extent.cy = metrics.tmHeight;
    } else {
        GetTextExtentPoint32W(dc, text.data(),
                              static_cast<int>(std::min<size_t>(text.size(), 4096)), &extent);
    }
    SelectObject(dc, previous);
    if (own)
        DeleteObject(own);
    DeleteDC(dc);
    return extent;
}

} // namespace

PaintServices gdiPaintServices() {
    // Fills each service with this file's own functions; a test can replace them.
    PaintServices services;
    services.windowDC = windowDC;
    services.releaseDC = releaseDC;
    services.bitmapFromResource = bitmapFromResource;
    services.bitmapSize = bitmapSize;
    services.dialogFont = dialogFont;
    services.createCanvas = createCanvas;
    services.textExtent = textExtent;
    return services;
}

} // namespace platform::ui
