// Scroll bars (controls, and the bars of a window with WS_HSCROLL or WS_VSCROLL) and track
// bars. A scroll bar only reports what the person did; its owner moves the thumb. A track
// bar moves itself and then reports.
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>

namespace platform::ui {
namespace {

// Each bar's range, page, position and drag position live in a ScrollState, held by a
// ScrollBarState for a scroll bar control or in the window's scroll array for its own horizontal
// and vertical bars; barOf picks between them. The exported Set and Get functions send messages to
// ScrollBarProc for SB_CTL and call applyInfo, readInfo and clampPosition directly for the other
// bars, so both paths clamp alike. Track bars keep their range, line and page in TrackBarState.
// Key presses in either proc and calls to scrollAction become WM_HSCROLL or WM_VSCROLL reports to
// the parent, each closed by an end code.
struct ScrollBarState : ControlState {
    ScrollState bar;
    // Appends ASCII text to the UTF-16 output one char per unit, for example " pos=5 range=0..99".
    void describe(std::u16string& out) const override {
        std::string text = " pos=" + std::to_string(bar.position) +
                           " range=" + std::to_string(bar.minimum) + ".." +
                           std::to_string(bar.maximum);
        out.append(text.begin(), text.end());
    }
};

// A new track bar runs from 0 to 100, moves 1 per line step and 20 per page step.
struct TrackBarState : ControlState {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int line = 1;
    int page = 20;
    void describe(std::u16string& out) const override {
        std::string text = " pos=" + std::to_string(position) +
                           " range=" + std::to_string(minimum) + ".." + std::to_string(maximum);
        out.append(text.begin(), text.end());
    }
};

// The highest position leaves room for a whole page: with range 0..99 and page 10 the top is 90,
// so 95 becomes 90. Page 0 counts as 1. When the page is larger than the range the top falls below
// minimum and is raised to it, which keeps std::clamp's low bound no greater than its high bound.
int clampPosition(const ScrollState& s, int position) {
    int top = s.maximum - std::max(static_cast<int>(s.page) - 1, 0);
    return std::clamp(position, s.minimum, std::max(s.minimum, top));
}

// The order matters: the range is set first, the page is cut to the range's size, and the position
// is clamped last. It is clamped even when only the range or page changed, so the result is the
// position after the update. A page of 50 on range 0..9 is stored as 10; nMax below nMin collapses
// the range to one value.
int applyInfo(ScrollState& s, const SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        s.minimum = info.nMin;
        s.maximum = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        s.page = std::min<UINT>(info.nPage, static_cast<UINT>(s.maximum - s.minimum + 1));
    if (info.fMask & SIF_POS)
        s.position = info.nPos;
    s.position = clampPosition(s, s.position);
    return s.position;
}

// Fills only the fields fMask asks for and leaves the others untouched; trackPosition is the value
// scrollAction stored during the last thumb drag.
void readInfo(const ScrollState& s, SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) {
        info.nMin = s.minimum;
        info.nMax = s.maximum;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = s.page;
    if (info.fMask & SIF_POS)
        info.nPos = s.position;
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos = s.trackPosition;
}

// Null for an unknown window, for SB_CTL on a window that is not a scroll bar, and for any other
// bar value; SB_HORZ and SB_VERT index the window's scroll array directly.
ScrollState* barOf(HWND window, int bar) {
    auto w = WindowManager::instance().find(window);
    if (!w)
        return nullptr;
    if (bar == SB_CTL)
        return classIs(*w, WC_SCROLLBARW) ? &stateOf<ScrollBarState>(*w).bar : nullptr;
    if (bar == SB_HORZ || bar == SB_VERT)
        return &w->scroll[bar];
    return nullptr;
}

} // namespace

LRESULT CALLBACK ScrollBarProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(control);
    if (!w)
        return 0;
    ScrollState& s = stateOf<ScrollBarState>(*w).bar;
    switch (message) {
    case WM_GETDLGCODE:
        // Asks the dialog to pass arrow keys to this control instead of moving focus.
        return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        int previous = s.position;
        // wParam is the new position and lParam the redraw flag; the reply is the old position.
        s.position = clampPosition(s, static_cast<int>(wParam));
        if (lParam)
            w->needsPaint = true;
        return previous;
    }
    case SBM_GETPOS:
        return s.position;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int previous = s.position;
        s.minimum = static_cast<int>(wParam);
        // A maximum below the minimum collapses the range to the minimum.
        s.maximum = std::max(s.minimum, static_cast<int>(lParam));
        s.position = clampPosition(s, s.position);
        return previous;
    }
    case SBM_GETRANGE:
        // Either pointer may be null, and only the non-null ones are written.
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s.minimum;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s.maximum;
        return 0;
    case SBM_SETSCROLLINFO: {
        auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info)
            return 0;
        int position = applyInfo(s, *info);
        if (wParam)
            w->needsPaint = true;
        return position;
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!info)
            return FALSE;
        readInfo(s, *info);
        return TRUE;
    }
    case WM_KEYDOWN: {
        // 0xFFFF marks a key with no scroll code; such keys are swallowed without a report.
        WORD code = 0xFFFF;
        if (wParam == VK_LEFT || wParam == VK_UP)
            code = SB_LINEUP;
        else if (wParam == VK_RIGHT || wParam == VK_DOWN)
            code = SB_LINEDOWN;
        else if (wParam == VK_PRIOR)
            code = SB_PAGEUP;
        else if (wParam == VK_NEXT)
            code = SB_PAGEDOWN;
        if (code != 0xFFFF && w->parent) {
            UINT report = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            send(w->parent, report, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(control));
            // The position is left alone; the parent gets the action and then SB_ENDSCROLL, and it
            // is the parent's job to move the thumb.
            send(w->parent, report, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(control));
        }
        return 0;
    }
    default:
        return DefWindowProcW(control, message, wParam, lParam);
    }
}

LRESULT CALLBACK TrackBarProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(control);
    if (!w)
        return 0;
    TrackBarState& s = stateOf<TrackBarState>(*w);
    // A maximum below the minimum makes every value clamp to the minimum.
    auto clamp = [&s](int v) { return std::clamp(v, s.minimum, std::max(s.minimum, s.maximum)); };
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case TBM_GETPOS:
        return s.position;
    case TBM_GETRANGEMIN:
        return s.minimum;
    case TBM_GETRANGEMAX:
        return s.maximum;
    case TBM_SETPOS:
        // The position comes from lParam; wParam is not read.
        s.position = clamp(static_cast<int>(lParam));
        w->needsPaint = true;
        return 0;
    case TBM_SETRANGE:
        // Both ends are packed into lParam and sign-extended as 16-bit values: 0x0064FFF6 gives a
        // minimum of -10 and a maximum of 100.
        s.minimum = static_cast<SHORT>(LOWORD(lParam));
        s.maximum = static_cast<SHORT>(HIWORD(lParam));
        s.position = clamp(s.position);
        return 0;
    case TBM_SETRANGEMIN:
        s.minimum = static_cast<int>(lParam);
        s.position = clamp(s.position);
        return 0;
    case TBM_SETRANGEMAX:
        s.maximum = static_cast<int>(lParam);
        s.position = clamp(s.position);
        return 0;
    case TBM_SETPAGESIZE: {
        int previous = s.page;
        // Line and page sizes are stored unchecked, and each setter returns the old size.
        s.page = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETPAGESIZE:
        return s.page;
    case TBM_SETLINESIZE: {
        int previous = s.line;
        s.line = static_cast<int>(lParam);
        return previous;
    }
    case TBM_GETLINESIZE:
        return s.line;
    case WM_KEYDOWN: {
        // The keys move the thumb as the matching clicks would; at the end they wanted to
        // pass, nothing moves and the owner hears nothing.
        int code = -1;
        bool towardsMinimum = false;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            towardsMinimum = true;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            towardsMinimum = true;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            break;
        case VK_HOME:
            code = TB_TOP;
            towardsMinimum = true;
            break;
        case VK_END:
            code = TB_BOTTOM;
            break;
        default:
            return 0;
        }
        // The far end is compared through clamp, so with maximum below minimum both directions
        // count as already at the end.
        if (s.position != (towardsMinimum ? s.minimum : clamp(s.maximum)))
            scrollAction(control, code, 0);
        return 0;
    }
    default:
        return DefWindowProcW(control, message, wParam, lParam);
    }
}

// What a person does to a scroll bar or a track bar.
void scrollAction(HWND control, int code, int position) {
    // Without a parent there is nobody to report to, so nothing moves either.
    auto w = WindowManager::instance().findQuiet(control);
    if (!w || !w->parent)
        return;
    // Orientation is read from the style bit of whichever class the control is.
    bool vertical =
        classIs(*w, WC_SCROLLBARW) ? (w->style & SBS_VERT) != 0 : (w->style & TBS_VERT) != 0;
    UINT report = vertical ? WM_VSCROLL : WM_HSCROLL;
    LPARAM from = reinterpret_cast<LPARAM>(control);
    // Unlike a scroll bar, a track bar moves its own thumb here before it reports.
    if (classIs(*w, TRACKBAR_CLASSW)) {
        TrackBarState& s = stateOf<TrackBarState>(*w);
        auto clamp = [&s](int v) {
            return std::clamp(v, s.minimum, std::max(s.minimum, s.maximum));
        };
        switch (code) {
        case TB_LINEUP:
            s.position = clamp(s.position - s.line);
            break;
        case TB_LINEDOWN:
            s.position = clamp(s.position + s.line);
            break;
        case TB_PAGEUP:
            s.position = clamp(s.position - s.page);
            break;
        case TB_PAGEDOWN:
            s.position = clamp(s.position + s.page);
            break;
        case TB_TOP:
            s.position = s.minimum;
            break;
        case TB_BOTTOM:
            s.position = s.maximum;
            break;
        default:
            // Thumb codes and any unlisted code take the position from the argument, clamped to
            // the range.
            s.position = clamp(position);
            if (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) {
                // A thumb drag is reported as TB_THUMBTRACK followed by TB_THUMBPOSITION, both
                // carrying the new position.
                send(w->parent, report, MAKEWPARAM(TB_THUMBTRACK, s.position), from);
                code = TB_THUMBPOSITION;
            }
            break;
        }
        w->needsPaint = true;
        // The high word carries the position only for TB_THUMBPOSITION; every other code sends 0.
        send(w->parent, report, MAKEWPARAM(code, code == TB_THUMBPOSITION ? s.position : 0), from);
        send(w->parent, report, MAKEWPARAM(TB_ENDTRACK, 0), from);
        return;
    }
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        ScrollState& s = stateOf<ScrollBarState>(*w).bar;
        // Only the drag position changes, and GetScrollInfo can read it with SIF_TRACKPOS: with
        // range 0..99 and page 10, dragging to 120 stores and reports 90.
        s.trackPosition = clampPosition(s, position);
        send(w->parent, report, MAKEWPARAM(SB_THUMBTRACK, s.trackPosition), from);
        send(w->parent, report, MAKEWPARAM(SB_THUMBPOSITION, s.trackPosition), from);
    } else {
        // Line and page codes are forwarded with no position.
        send(w->parent, report, MAKEWPARAM(code, 0), from);
    }
    send(w->parent, report, MAKEWPARAM(SB_ENDSCROLL, 0), from);
}

} // namespace platform::ui

extern "C" {

int WINAPI SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info)
        return 0;
    // A control goes through SBM_SETSCROLLINFO so its redraw flag is honoured; for the window's
    // own bars redraw is not used and the clamped new position comes straight from applyInfo.
    if (bar == SB_CTL)
        return static_cast<int>(
            platform::ui::send(window, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    platform::ui::ScrollState* s = platform::ui::barOf(window, bar);
    return s ? platform::ui::applyInfo(*s, *info) : 0;
}

// FALSE for a null info or an unknown bar; otherwise only the masked fields are filled.
BOOL WINAPI GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
    if (!info)
        return FALSE;
    if (bar == SB_CTL)
        return static_cast<BOOL>(
            platform::ui::send(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    platform::ui::ScrollState* s = platform::ui::barOf(window, bar);
    if (!s)
        return FALSE;
    platform::ui::readInfo(*s, *info);
    return TRUE;
}

int WINAPI SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    if (bar == SB_CTL)
        return static_cast<int>(platform::ui::send(window, SBM_SETPOS, position, redraw));
    platform::ui::ScrollState* s = platform::ui::barOf(window, bar);
    if (!s)
        return 0;
    // Returns the old position, so 0 from an unknown bar looks the same as an old position of 0.
    int previous = s->position;
    s->position = platform::ui::clampPosition(*s, position);
    return previous;
}

int WINAPI GetScrollPos(HWND window, int bar) {
    if (bar == SB_CTL)
        return static_cast<int>(platform::ui::send(window, SBM_GETPOS));
    platform::ui::ScrollState* s = platform::ui::barOf(window, bar);
    return s ? s->position : 0;
}

BOOL WINAPI SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    // For a control the reply to the message is ignored and TRUE is returned.
    if (bar == SB_CTL) {
        platform::ui::send(window, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, minimum, maximum);
        return TRUE;
    }
    platform::ui::ScrollState* s = platform::ui::barOf(window, bar);
    if (!s)
        return FALSE;
    // Same rules as SBM_SETRANGE: a reversed range collapses to the minimum and the position is
    // clamped again.
    s->minimum = minimum;
    s->maximum = std::max(minimum, maximum);
    s->position = platform::ui::clampPosition(*s, s->position);
    return TRUE;
}

} // extern "C"
