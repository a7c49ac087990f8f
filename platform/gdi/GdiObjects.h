// The graphics objects behind the handles, and the table that gives the handles out. Every
// exported graphics function holds the one graphics lock while it runs, so objects need no
// locks of their own; a device context keeps what is selected into it alive, so deleting
// a handle that is still selected leaves the context working.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Region.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gdi {

std::recursive_mutex& gdiLock();

class GdiObject {
public:
    virtual ~GdiObject() = default;
    virtual DWORD type() const = 0;
    HGDIOBJ handle = nullptr;
    bool stock = false;
};

// Pixels are 0 or 1 in a monochrome bitmap (1 white), else 0x00RRGGBB, row by row from
// the top; a new bitmap is black. The pixels of a bitmap that goes away are kept for the
// next one (a few megabytes at most): pictures and masks are made and dropped on every
// paint, and fresh memory costs a page fault per page.
class Bitmap : public GdiObject {
public:
    Bitmap(int pixelsWide, int pixelsHigh, bool monochrome);
    // A bitmap whose pixels all start as `fill`.
    Bitmap(int pixelsWide, int pixelsHigh, bool monochrome, uint32_t fill);
    // A colour bitmap holding a copy of width x height pixels.
    Bitmap(int pixelsWide, int pixelsHigh, const uint32_t* from);
    Bitmap(const Bitmap&) = default;
    Bitmap& operator=(const Bitmap&) = default;
    ~Bitmap() override;
    DWORD type() const override { return OBJ_BITMAP; }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    COLORREF colourAt(int x, int y) const;

    int width;
    int height;
    bool mono;
    WORD reportedBits = 32; // what GetObject answers (1 for a monochrome bitmap)
    std::vector<uint32_t> pixels;
};

class Pen : public GdiObject {
public:
    DWORD type() const override { return extended ? OBJ_EXTPEN : OBJ_PEN; }
    UINT style = PS_SOLID; // the full style word (type, caps, joins, dashes)
    int width = 0;         // logical units; 0 or 1 draw one pixel wide
    COLORREF colour = 0;
    bool extended = false; // made by ExtCreatePen
    std::vector<DWORD> dashes;
    UINT brushStyle = BS_SOLID;
    ULONG_PTR hatch = 0;
    int dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC || width > 1; }
};

class Brush : public GdiObject {
public:
    DWORD type() const override { return OBJ_BRUSH; }
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    std::shared_ptr<Bitmap> pattern; // a copy, as Windows takes one
    ULONG_PTR patternHandle = 0;
};

class FontObject : public GdiObject {
public:
    DWORD type() const override { return OBJ_FONT; }
    LOGFONTW log{};
};

class RegionObject : public GdiObject {
public:
    DWORD type() const override { return OBJ_REGION; }
    Region region;
};

class Palette : public GdiObject {
public:
    DWORD type() const override { return OBJ_PAL; }
    std::vector<PALETTEENTRY> entries;
};

struct EscapeRecord {
    int escape = 0;
    std::vector<uint8_t> input;
};

struct CallRecord {
    std::string function;
    std::string arguments;
};

// One figure of a path: its points in device units and whether it was closed.
struct Figure {
    std::vector<PointD> points;
    bool closed = false;
};

// The part of a device context that SaveDC keeps.
struct DcState {
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<Palette> palette;
    std::shared_ptr<Region> clip; // device units; null: no clip region
    COLORREF textColour = 0x000000;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int charExtra = 0;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    int mapMode = MM_TEXT;
    int graphicsMode = GM_COMPATIBLE;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    POINT brushOrg{0, 0};
    POINT position{0, 0};
};

class DeviceContext : public GdiObject {
public:
    enum class Kind { Memory, Printer, Surface, Screen, Information };
    DWORD type() const override { return kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC; }

    Kind kind = Kind::Memory;
    DcState state;
    std::vector<DcState> saved;
    // Where device point (0, 0) lies in the bitmap, and the part of the bitmap this
    // context may draw in (the visible part of a window); empty: all of it.
    POINT surfaceOrigin{0, 0};
    std::shared_ptr<Region> systemClip;
    HWND window = nullptr;

    // What the device reports: its resolution and physical page.
    int logPixelsX = 96;
    int logPixelsY = 96;
    int bitsPerPixel = 32;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int technology = DT_RASDISPLAY;

    // Printer contexts: the printer, the document, the records of calls and escapes.
    std::u16string printerName;
    std::vector<uint8_t> devMode;
    bool recording = false;
    bool inDocument = false;
    bool inPage = false;
    int pagesEnded = 0;
    std::vector<CallRecord> calls;
    std::vector<EscapeRecord> escapes;

    // An open path (BeginPath) and a finished one (EndPath).
    bool pathOpen = false;
    bool pathDone = false;
    bool pathFigureOpen = false; // the last figure still takes points (LineTo)
    std::vector<Figure> path;

    int width() const { return state.bitmap ? state.bitmap->width : 0; }
    int height() const { return state.bitmap ? state.bitmap->height : 0; }
};

// The handle table. add gives the object a new handle; find answers null for a handle
// that is not open or is of another type (0: any).
HGDIOBJ addObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> findObject(HGDIOBJ handle, DWORD type = 0);
bool removeObject(HGDIOBJ handle);
std::shared_ptr<DeviceContext> findDc(HDC dc);
template <class T>
std::shared_ptr<T> find(HGDIOBJ handle, DWORD type) {
    return std::static_pointer_cast<T>(findObject(handle, type));
}
std::shared_ptr<Pen> findPen(HGDIOBJ handle); // OBJ_PEN or OBJ_EXTPEN
std::shared_ptr<GdiObject> stockObject(int index);

// A new device context with the stock objects selected and a 1 x 1 monochrome bitmap.
std::shared_ptr<DeviceContext> newDc(DeviceContext::Kind kind);

// Runs body under the graphics lock; an exception (only memory exhaustion is expected)
// answers `failed` instead of leaving the exported function.
template <class R, class Body>
R guarded(R failed, Body body) {
    try {
        std::lock_guard<std::recursive_mutex> guard(gdiLock());
        return body();
    } catch (...) {
        return failed;
    }
}

// Looks a context up (ERROR_INVALID_HANDLE when there is none) and records the call
// when it is a printer's.
std::shared_ptr<DeviceContext> dcFor(HDC hdc, const char* function, const std::string& arguments);
// The same with numeric arguments, written out only when the call is recorded.
std::shared_ptr<DeviceContext> dcFor(HDC hdc, const char* function,
                                     std::initializer_list<long long> arguments);
std::string args(std::initializer_list<long long> values);

// Records a call on a printer's context: the function and its arguments as text.
void record(DeviceContext& dc, const char* function, const std::string& arguments);
std::string describe(const RECT* rect);
std::string describe(const POINT* points, size_t count);
std::string describe(LPCWSTR text, size_t count);

} // namespace platform::gdi
