// What an owner-drawn control shows: the control's area drawn into a picture as its owner
// draws it (WM_DRAWITEM with the picture's device context, as the window would be painted),
// read back pixel by pixel.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"

namespace ownerdrawn {

// The number of pixels of the control's area that the owner drew in the colour, or, without
// one, in any colour but the background the picture started from.
inline int Pixels(HWND owner, int control, COLORREF colour = CLR_INVALID) {
    HWND window = GetDlgItem(owner, control);
    RECT area{};
    GetClientRect(window, &area);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.right, area.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    constexpr COLORREF kBackground = RGB(1, 2, 3);
    HBRUSH fill = CreateSolidBrush(kBackground);
    FillRect(dc, &area, fill);
    DeleteObject(fill);
    DRAWITEMSTRUCT item{ODT_STATIC, UINT(control), 0, ODA_DRAWENTIRE, 0, window, dc, area, 0};
    SendMessageW(owner, WM_DRAWITEM, WPARAM(control), LPARAM(&item));
    int drawn = 0;
    for (LONG y = 0; y < area.bottom; ++y)
        for (LONG x = 0; x < area.right; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y) & 0xFFFFFF;
            drawn += colour == CLR_INVALID ? pixel != kBackground : pixel == colour;
        }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

} // namespace ownerdrawn
