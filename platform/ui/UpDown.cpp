// Up-down controls: a position in a range, shown in a buddy window. A click on an arrow
// asks the parent first (UDN_DELTAPOS, which can refuse the step), moves, and then
// reports the position with WM_VSCROLL (WM_HSCROLL for UDS_HORZ).
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::ui {
namespace {

// Range, position, buddy and step settings of one up-down control. The range may be inverted, with
// minimum above maximum.
struct UpDownState : ControlState {
    int minimum = 100; // Windows' range until one is set runs from 100 down to 0
    int maximum = 0;
    int position = 0;
    HWND buddy = nullptr;
    bool fillsBuddy = false; // UDS_SETBUDDYINT: the buddy shows the position
    int base = 10;
    // One acceleration entry stepping by 1. A step uses only the first entry's nInc.
    std::vector<UDACCEL> accel{{0, 1}};

    void describe(std::u16string& out) const override;
};

bool readBuddy(const UpDownState& s, int& value);

// Clamps to the range put in order, so an inverted range works too: with the default 100..0, 150
// becomes 100 and -5 becomes 0.
int clampTo(const UpDownState& s, int value) {
    return std::clamp(value, std::min(s.minimum, s.maximum), std::max(s.minimum, s.maximum));
}

// Writes the position into the buddy only when the style is UDS_SETBUDDYINT and a buddy is
// attached. In base 16 the unsigned cast makes -1 show as "0xFFFFFFFF".
void showInBuddy(const Window& w, const UpDownState& s) {
    if (!(w.style & UDS_SETBUDDYINT) || !s.buddy)
        return;
    std::string text;
    if (s.base == 16) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(s.position));
        text = buffer;
    } else {
        text = std::to_string(s.position);
        // Unless UDS_NOTHOUSANDS is set, decimal digits are grouped in threes from the right with
        // spaces: 1234567 shows "1 234 567" and -2500 shows "-2 500".
        if (!(w.style & UDS_NOTHOUSANDS) && std::abs(s.position) >= 1000) {
            bool negative = s.position < 0;
            std::string digits = std::to_string(std::abs(s.position));
            text.clear();
            for (size_t i = 0; i < digits.size(); ++i) {
                // (size - i) % 3 == 0 marks a digit that starts a group of three counted from the
                // end: with seven digits, a space goes before i = 1 and i = 4.
                if (i && (digits.size() - i) % 3 == 0)
                    text.push_back(' ');
                text.push_back(digits[i]);
            }
            if (negative)
                text.insert(text.begin(), '-');
        }
    }
    SetWindowTextW(s.buddy, Unicode::fromUtf8(text).c_str());
}

// The position the buddy's text shows; false when it shows no number.
bool readBuddy(const UpDownState& s, int& value) {
    if (!s.buddy)
        return false;
    WCHAR buffer[64];
    // Reads at most 63 characters plus the terminator; a longer text is cut short there.
    GetWindowTextW(s.buddy, buffer, 64);
    std::string text;
    // Spaces and no-break spaces are dropped, so the groups showInBuddy writes read back ("1 234"
    // gives 1234). Any non-ASCII character becomes '?', which strtoll then rejects.
    for (const WCHAR* c = buffer; *c; ++c)
        if (*c != u' ' && *c != 0xA0)
            text.push_back(static_cast<char>(*c < 128 ? *c : '?'));
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // strtoll in base 16 accepts an optional "0x" prefix, matching the hex text showInBuddy
    // writes.
    const long long parsed = std::strtoll(text.c_str(), &end, s.base == 16 ? 16 : 10);
    // A number past what a position holds is no position, not the one its low bits make.
    if (*end || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// What a person sees of it. A buddy the control does not fill shows the value the arrows
// step, which the page behind it keeps; the control's own position then follows only what
// the page sets (often nothing after the start) and means nothing to the person.
void UpDownState::describe(std::u16string& out) const {
    std::string text;
    const std::shared_ptr<Window> shown =
        buddy ? WindowManager::instance().findQuiet(buddy) : nullptr;
    // A buddy the control does not fill is described by its own id and text. Otherwise the
    // description shows the position the next step would start from.
    if (shown && !fillsBuddy) {
        text = " buddy=#" + std::to_string(static_cast<int>(shown->id)) + " \"" +
               Unicode::toUtf8(shown->text) + "\"";
    } else {
        // The buddy's number is the position, as the control reads it before each step.
        int value = position;
        // A buddy text that is not a number, or lies outside the range, falls back to the stored
        // position, as upDownStep would not take it.
        if (!shown || !readBuddy(*this, value) || value != clampTo(*this, value))
            value = position;
        text = " pos=" + std::to_string(value);
    }
    text += " range=" + std::to_string(minimum) + ".." + std::to_string(maximum);
    out.append(text.begin(), text.end());
}

// Records the buddy, and whether it is filled by the style at attach time. With UDS_ALIGNRIGHT or
// UDS_ALIGNLEFT the buddy gives up the control's width on that side and the control takes that
// strip at the buddy's height. A buddy at 0..100 and a 16-wide control with UDS_ALIGNRIGHT leave
// the buddy 84 wide and put the control at x 84.
void attachBuddy(HWND upDown, Window& w, UpDownState& s, HWND buddy) {
    s.buddy = buddy;
    s.fillsBuddy = (w.style & UDS_SETBUDDYINT) != 0;
    auto b = WindowManager::instance().findQuiet(buddy);
    if (!b || !(w.style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    int width = w.rect.right - w.rect.left;
    RECT r = b->rect;
    if (w.style & UDS_ALIGNRIGHT) {
        MoveWindow(buddy, r.left, r.top, std::max(0, static_cast<int>(r.right - r.left) - width),
                   r.bottom - r.top, FALSE);
        MoveWindow(upDown, r.right - width, r.top, width, r.bottom - r.top, FALSE);
    } else {
        MoveWindow(buddy, r.left + width, r.top,
                   std::max(0, static_cast<int>(r.right - r.left) - width), r.bottom - r.top,
                   FALSE);
        MoveWindow(upDown, r.left, r.top, width, r.bottom - r.top, FALSE);
    }
}

} // namespace

// A control with no parent, or one that is disabled, does nothing. Otherwise the buddy's number is
// read first, so a value typed into the buddy is where the step starts.
void upDownStep(HWND upDown, int direction) {
    auto w = WindowManager::instance().findQuiet(upDown);
    if (!w || !w->parent || (w->style & WS_DISABLED))
        return;
    UpDownState& s = stateOf<UpDownState>(*w);
    int fromBuddy = 0;
    if ((w->style & UDS_SETBUDDYINT) && readBuddy(s, fromBuddy))
        s.position = clampTo(s, fromBuddy);
    // Direction +1 steps toward the maximum; with an inverted range that means a smaller number.
    // Default range 100..0: the up arrow gives delta 1 * -1 * 1 = -1.
    int delta = direction * (s.maximum >= s.minimum ? 1 : -1) * static_cast<int>(s.accel[0].nInc);
    NMUPDOWN change{};
    change.iPos = s.position;
    change.iDelta = delta;
    // A non-zero answer refuses the step. The parent may rewrite iDelta in the structure, and the
    // rewritten delta is the one applied.
    if (!notifyParent(upDown, change.hdr, UDN_DELTAPOS)) {
        int next = s.position + change.iDelta;
        int low = std::min(s.minimum, s.maximum), high = std::max(s.minimum, s.maximum);
        // With UDS_WRAP, going past one end lands on the other: range 0..10, position 10, step +1
        // gives 0. Without it the clamp holds the position at the end.
        if (w->style & UDS_WRAP) {
            if (next > high)
                next = low;
            else if (next < low)
                next = high;
        }
        next = std::clamp(next, low, high);
        if (next != s.position) {
            s.position = next;
            showInBuddy(*w, s);
        }
    }
    // Both reports go out even when the step was refused or changed nothing. The position travels
    // in the high word cut to 16 bits.
    UINT report = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    LPARAM from = reinterpret_cast<LPARAM>(upDown);
    send(w->parent, report, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s.position)), from);
    send(w->parent, report, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s.position)), from);
}

LRESULT CALLBACK UpDownProc(HWND upDown, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(upDown);
    if (!w)
        return 0;
    UpDownState& s = stateOf<UpDownState>(*w);
    switch (message) {
    // UDS_AUTOBUDDY takes the window just before this one in z-order among its siblings.
    case WM_CREATE:
        if (w->style & UDS_AUTOBUDDY)
            attachBuddy(upDown, *w, s, GetWindow(upDown, GW_HWNDPREV));
        return 0;
    case UDM_SETRANGE:
        // The 16-bit form packs the maximum in the low word and the minimum in the high word, each
        // sign-extended through SHORT.
        s.maximum = static_cast<SHORT>(LOWORD(lParam));
        s.minimum = static_cast<SHORT>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE:
        return MAKELRESULT(static_cast<WORD>(s.maximum), static_cast<WORD>(s.minimum));
    case UDM_SETRANGE32:
        s.minimum = static_cast<int>(wParam);
        s.maximum = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s.minimum;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s.maximum;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int previous = s.position;
        // UDM_SETPOS takes a signed 16-bit value; UDM_SETPOS32 takes the full lParam. Both are
        // clamped before being stored and shown.
        int value =
            message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
        s.position = clampTo(s, value);
        showInBuddy(*w, s);
        // The 16-bit form returns the previous position as a WORD, so -1 comes back as 0xFFFF.
        return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(previous)) : previous;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool error = false;
        int value = 0;
        // With a filled buddy, the buddy's text is the position. A text that does not parse, or is
        // out of range, sets the error flag and keeps the stored position.
        if ((w->style & UDS_SETBUDDYINT) && s.buddy) {
            if (readBuddy(s, value) && value == clampTo(s, value))
                s.position = value;
            else
                error = true;
        }
        if (message == UDM_GETPOS32) {
            if (lParam)
                *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return s.position;
        }
        // Low word: the position; high word: 1 when the buddy's text was not a valid position.
        return MAKELRESULT(static_cast<WORD>(s.position), error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
        HWND previous = s.buddy;
        attachBuddy(upDown, *w, s, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETBASE: {
        int previous = s.base;
        // Only 10 and 16 are accepted. Any other base returns 0 and leaves the base unchanged; the
        // buddy is not rewritten in either case.
        if (wParam != 10 && wParam != 16)
            return 0;
        s.base = static_cast<int>(wParam);
        return previous;
    }
    case UDM_GETBASE:
        return s.base;
    case UDM_SETACCEL: {
        auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
        if (!accel || wParam == 0)
            return FALSE;
        // Copies wParam entries, so the caller's array must hold that many.
        s.accel.assign(accel, accel + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* accel = reinterpret_cast<UDACCEL*>(lParam);
        // Copies at most wParam entries and returns the full count, so a caller can ask with 0
        // first to learn the size.
        size_t n = std::min<size_t>(wParam, s.accel.size());
        if (accel)
            std::copy_n(s.accel.begin(), n, accel);
        return static_cast<LRESULT>(s.accel.size());
    }
    case WM_LBUTTONDOWN: {
        RECT client;
        GetClientRect(upDown, &client);
        // The client area is split in halves: the upper half, or the left half with UDS_HORZ, is
        // the first arrow.
        bool first = (w->style & UDS_HORZ) ? GET_X_LPARAM(lParam) < client.right / 2
                                           : GET_Y_LPARAM(lParam) < client.bottom / 2;
        // The top (or right) arrow steps toward the maximum.
        int direction = (w->style & UDS_HORZ) ? (first ? -1 : 1) : (first ? 1 : -1);
        upDownStep(upDown, direction);
        return 0;
    }
    default:
        return DefWindowProcW(upDown, message, wParam, lParam);
    }
}

} // namespace platform::ui
