// The graphics side of the simulated machine, for tests, the host program and the window
// services: the screen, the fonts, what a printer's device context recorded, pictures as
// PNG files, and the device contexts that windows draw through.
#pragma once

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// The screen: its size and colour depth (GetDeviceCaps of screen and window contexts, and
// of memory contexts made from them). 1024 x 768 at 32 bits per pixel and 96 dots per inch
// unless set.
TARN_PLATFORM_API void setScreen(int width, int height, int bitsPerPixel);
TARN_PLATFORM_API SIZE screenSize();
TARN_PLATFORM_API int screenBitsPerPixel();

// The directories searched for the font files of the family list (the environment
// variable TARN_FONT_PATH, colon-separated, comes first; then the system's TrueType
// directory).
TARN_PLATFORM_API void setFontDirectories(const std::vector<std::string>& directories);
// The path of the regular file of that bare name (no folder in it) in the first of those
// directories that holds one, as the system finds a font file named without its folder;
// empty when none does.
TARN_PLATFORM_API std::string fontFileNamed(const std::string& name);

// What a printer's device context was asked to do, in order: each call with its
// arguments as text, and each escape with its exact input bytes.
struct GdiCall {
    std::string function;
    std::string arguments;
};
struct GdiEscape {
    int escape = 0;
    std::vector<uint8_t> input;
};
TARN_PLATFORM_API std::vector<GdiCall> printerCalls(HDC dc);
TARN_PLATFORM_API std::vector<GdiEscape> printerEscapes(HDC dc);
// What ExtEscape answers on a printer's context for an escape (1 unless set): the
// rendering module's answer to the module's private escapes.
TARN_PLATFORM_API void setEscapeResult(int escape, int result);
// Pages the printer's context has ended.
TARN_PLATFORM_API int printerPagesEnded(HDC dc);

// Writes the bitmap selected into a device context (a printer's: its page), or a bitmap,
// as a PNG file; false with the reason in error.
TARN_PLATFORM_API bool writePng(HDC dc, const std::string& file, std::string* error = nullptr);
TARN_PLATFORM_API bool writeBitmapPng(HBITMAP bitmap, const std::string& file,
                                      std::string* error = nullptr);

// Puts the graphics settings above back to their defaults (machine::reset calls it).
TARN_PLATFORM_API void resetGraphics();

} // namespace machine

namespace platform::gdi {

// The seam of the window services: a device context that draws into `surface` (a bitmap
// the window side keeps, for example the picture of a whole dialog), with device point
// (0, 0) at `origin` of the bitmap and drawing kept inside `visible` (bitmap coordinates;
// null: the whole bitmap). The context reports the screen's capabilities and remembers its
// window. Released with releaseSurfaceDC; the bitmap stays the caller's.
TARN_PLATFORM_API HDC createSurfaceDC(HBITMAP surface, POINT origin, const RECT* visible,
                                      HWND window);
// The same over a fresh screen-compatible bitmap of the given size, released with it.
TARN_PLATFORM_API HDC createSurfaceDC(int width, int height, HWND window);
TARN_PLATFORM_API BOOL releaseSurfaceDC(HDC dc);
// The window a surface context was made for (null for any other context).
TARN_PLATFORM_API HWND surfaceWindow(HDC dc);
// A new screen-compatible bitmap holding a copy of width x height pixels (0x00RRGGBB, rows
// from the top), and the pixels of a colour bitmap read back in that form (false for a
// monochrome bitmap or a handle that is none): the window services keep a resource's
// picture decoded and give every load a bitmap of its own.
TARN_PLATFORM_API HBITMAP screenBitmapWith(int width, int height, const uint32_t* pixels);
TARN_PLATFORM_API bool colourBitmapPixels(HBITMAP bitmap, SIZE& size,
                                          std::vector<uint32_t>& pixels);
// The colours of the classic scheme by system colour index (COLOR_BTNFACE is 15), which
// FillRect takes for a brush given as index + 1; GetSysColor answers the same.
TARN_PLATFORM_API COLORREF systemColour(int index);

} // namespace platform::gdi
