// Owner drawing: a control whose owner draws it asks its parent with WM_DRAWITEM, on a
// device context of its own client area, when it is painted.
#include "platform/ui/Window.h"

namespace platform::ui {

UINT drawState(HWND control, const Window& w) {
    UINT state = 0;
    if (w.style & WS_DISABLED)
        state |= ODS_DISABLED | ODS_GRAYED;
    if (GetFocus() == control)
        state |= ODS_FOCUS;
    return state;
}

void drawItem(HWND control, const Window& w, UINT type, UINT item, UINT state, const RECT& rect,
              ULONG_PTR data) {
    if (!w.parent)
        return;
    HDC dc = GetDC(control);
    DRAWITEMSTRUCT draw{
        type, static_cast<UINT>(w.id), item, ODA_DRAWENTIRE, state, control, dc, rect, data};
    send(w.parent, WM_DRAWITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&draw));
    if (dc)
        ReleaseDC(control, dc);
}

} // namespace platform::ui
