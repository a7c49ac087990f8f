// Statics: texts, frames, pictures and owner-drawn areas; with SS_NOTIFY they report
// clicks.
#include "platform/ui/PaintServices.h"
#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {
namespace {

// Per-window state of a static: the picture handle it holds and the resource id a dialog template
// named for it, where zero means the template named no id.
struct StaticState : ControlState {
    HANDLE image = nullptr;
    WORD imageId = 0;

    // Adds the picture's id to the window's description, and marks it not loaded when an id was
    // named but loading gave no handle; a static without a template id adds nothing.
    void describe(std::u16string& out) const override {
        if (imageId) {
            out += u" picture #";
            // std::to_string gives ASCII digits, so widening each char to char16_t keeps them as
            // they are: id 42 appends u" picture #42".
            for (char c : std::to_string(imageId))
                out.push_back(static_cast<char16_t>(c));
            if (!image)
                out += u" (not loaded)";
        }
    }
    HANDLE picture() const override { return image; }
};

} // namespace

LRESULT CALLBACK StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // A handle the window manager does not know gets 0 for every message, and no default
    // processing runs for it.
    auto w = WindowManager::instance().findQuiet(control);
    if (!w)
        return 0;
    StaticState& state = stateOf<StaticState>(*w);
    // The static's kinds (text, bitmap, icon, owner-drawn and the rest) are values inside
    // SS_TYPEMASK rather than separate bits, so they are compared whole, never tested bit by bit.
    DWORD type = w->style & SS_TYPEMASK;
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // A name whose first WCHAR is 0xFFFF is an ordinal, and the next WCHAR is the resource id:
        // {0xFFFF, 7} gives id 7. The IS_INTRESOURCE test first rules out a name that is itself an
        // integer and cannot be read through.
        if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName) &&
            create->lpszName[0] == 0xFFFF) {
            // A template names the picture of a static by its resource id.
            state.imageId = create->lpszName[1];
            LPCWSTR name = MAKEINTRESOURCEW(state.imageId);
            if (type == SS_BITMAP)
                state.image = LoadBitmapW(w->instance, name);
            else if (type == SS_ICON)
                state.image = LoadIconW(w->instance, name);
            // A bitmap static without SS_CENTERIMAGE takes the bitmap's size from its top-left
            // corner; when the size service is absent or fails, the template's rectangle stays.
            SIZE size{};
            if (type == SS_BITMAP && state.image && !(w->style & SS_CENTERIMAGE) &&
                paintServices().bitmapSize &&
                paintServices().bitmapSize(static_cast<HBITMAP>(state.image), &size)) {
                w->rect.right = w->rect.left + size.cx;
                w->rect.bottom = w->rect.top + size.cy;
            }
            // Returning TRUE without DefWindowProcW keeps the ordinal name from being stored as
            // the window's text.
            return TRUE;
        }
        return DefWindowProcW(control, message, wParam, lParam);
    }
    case WM_NCHITTEST:
        // Without SS_NOTIFY the static is transparent to hit-testing, so the mouse reaches
        // whatever lies beneath it and the click cases below never fire.
        return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (w->style & SS_NOTIFY)
            notifyParent(control, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            notifyParent(control, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (w->style & SS_NOTIFY)
            notifyParent(control, wParam ? STN_ENABLE : STN_DISABLE);
        w->needsPaint = true;
        return 0;
    case WM_PAINT:
        // Only owner-drawn statics produce output; for every other kind painting just clears the
        // flag.
        w->needsPaint = false;
        if (type == SS_OWNERDRAW) {
            RECT client;
            GetClientRect(control, &client);
            drawItem(control, *w, ODT_STATIC, 0, drawState(control, *w), client, 0);
        }
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE previous = state.image;
        // STM_SETICON carries the handle in wParam and STM_SETIMAGE in lParam. The previous handle
        // is handed back to the caller, and nothing here releases it.
        state.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
        w->needsPaint = true;
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(state.image);
    case WM_SETTEXT:
        w->needsPaint = true;
        return DefWindowProcW(control, message, wParam, lParam);
    default:
        return DefWindowProcW(control, message, wParam, lParam);
    }
}

} // namespace platform::ui
