// The seam between the user interface and the drawing services. The user interface keeps
// no pixels: a window's device context, a bitmap of a module's resources, a dialog's font
// and a canvas to render windows on come from the drawing services, the graphics side's
// memory bitmaps unless a test puts others in their place. With a hook left empty, GetDC
// and LoadBitmapW answer null, dialogs get no font (their layout in dialog units does not
// depend on it) and nothing renders; the text dump of a window needs none of it.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

// A surface that the window painter (WindowPainter.h) draws plain controls on, in pixels
// of the rendered window's coordinates.
class TARN_PLATFORM_API Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fill(const RECT& rect, COLORREF colour) = 0;
    virtual void frame(const RECT& rect, COLORREF colour) = 0;
    virtual void line(POINT from, POINT to, COLORREF colour) = 0;
    // Text in the rectangle: align 0 left, 1 centre, 2 right; centred vertically.
    virtual void text(const RECT& rect, std::u16string_view text, COLORREF colour, int align) = 0;
    virtual void bitmap(const RECT& rect, HBITMAP bitmap) = 0;
    // The font of the texts drawn and measured after it; null: the dialog font.
    virtual void setFont(HFONT) {}
    // The extent of a line of text in that font; a canvas that keeps no font counts six
    // pixels a character and thirteen a line.
    virtual SIZE measure(std::u16string_view text) {
        return SIZE{static_cast<LONG>(6 * text.size()), 13};
    }
    // A device context whose origin is the top left corner of `control` and which draws
    // only inside it, for a control that its owner draws (WM_DRAWITEM); null when the
    // canvas has none. endControl gives it back.
    virtual HDC beginControl(const RECT& control) = 0;
    virtual void endControl(HDC dc) = 0;
    // The picture into a PNG file; false with the reason (a sentence naming the file).
    virtual bool writePng(const std::string& posixPath, std::string* error) = 0;
};

struct PaintServices {
    // GetDC and BeginPaint: a device context on the window's client area; ReleaseDC.
    HDC (*windowDC)(HWND window) = nullptr;
    int (*releaseDC)(HWND window, HDC dc) = nullptr;
    // LoadBitmapW: a bitmap from the data of an RT_BITMAP resource (a device-independent
    // bitmap without its file header).
    HBITMAP (*bitmapFromResource)(const void* data, DWORD size) = nullptr;
    // The width and height of a bitmap, for statics that size themselves to their image.
    bool (*bitmapSize)(HBITMAP bitmap, SIZE* size) = nullptr;
    // The font of a dialog whose template names one (WM_SETFONT to its controls).
    HFONT(*dialogFont)
    (std::u16string_view face, int points, int weight, bool italic, BYTE charset) = nullptr;
    // A blank canvas of the given size.
    std::unique_ptr<Canvas> (*createCanvas)(int width, int height) = nullptr;
    // The extent of a line of text in a font (null: the dialog font), for a control that
    // sizes its parts to their texts.
    SIZE (*textExtent)(HFONT font, std::u16string_view text) = nullptr;
};

TARN_PLATFORM_API void setPaintServices(const PaintServices& services);
// The services on the graphics side's memory bitmaps, installed from the start.
TARN_PLATFORM_API PaintServices gdiPaintServices();
TARN_PLATFORM_API const PaintServices& paintServices();

} // namespace platform::ui
