// Edit controls: the text with its selection and limit, typed one character at a time,
// each change reported with EN_UPDATE and EN_CHANGE.
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>

namespace platform::ui {
namespace {

constexpr UINT kNoLimit = 0x7FFFFFFE;

struct EditState : ControlState {
    // The selection: start is where it was anchored, end the caret, so a selection made
    // leftwards with Shift ends before it starts; start == end is the caret alone.
    size_t start = 0;
    size_t end = 0;
    size_t low() const { return std::min(start, end); }
    size_t high() const { return std::max(start, end); }
    UINT limit = kNoLimit;
    bool modified = false;
    bool focused = false;

    void describe(std::u16string& out) const override {
        if (start != end || focused) {
            out += u" sel=";
            for (char c : std::to_string(start) + ".." + std::to_string(end))
                out.push_back(static_cast<char16_t>(c));
        }
    }
};

void changed(HWND edit, Window& w, bool fromUser) {
    w.needsPaint = true;
    if (fromUser)
        stateOf<EditState>(w).modified = true;
    notifyParent(edit, EN_UPDATE);
    notifyParent(edit, EN_CHANGE);
}

std::u16string filtered(const Window& w, std::u16string_view input) {
    std::u16string out;
    for (char16_t c : input) {
        if ((w.style & ES_NUMBER) && !(c >= u'0' && c <= u'9'))
            continue;
        if (!(w.style & ES_MULTILINE) && (c == u'\r' || c == u'\n'))
            continue;
        if (w.style & ES_UPPERCASE)
            c = Unicode::upper(c);
        else if (w.style & ES_LOWERCASE)
            c = Unicode::lower(c);
        out.push_back(c);
    }
    return out;
}

// Replaces the selection with text, within the limit; answers false when nothing of a
// non-empty text fitted.
bool replaceSelection(Window& w, std::u16string_view input) {
    EditState& state = stateOf<EditState>(w);
    std::u16string text = filtered(w, input);
    const size_t at = state.low(), length = state.high() - at;
    size_t kept = w.text.size() - length;
    size_t room = state.limit > kept ? state.limit - kept : 0;
    bool fitted = text.size() <= room;
    if (!fitted)
        text.resize(room);
    w.text.replace(at, length, text);
    state.start = state.end = at + text.size();
    return fitted || input.empty();
}

void clampSelection(Window& w) {
    EditState& state = stateOf<EditState>(w);
    state.start = std::min(state.start, w.text.size());
    state.end = std::min(state.end, w.text.size());
}

LRESULT setText(HWND edit, Window& w, LPCWSTR text) {
    EditState& state = stateOf<EditState>(w);
    w.text = textOf(text);
    state.start = state.end = 0;
    state.modified = false;
    if (!(w.style & ES_MULTILINE))
        changed(edit, w, false);
    else
        w.needsPaint = true;
    return TRUE;
}

// The selection's ends, and both in one answer while they fit in a word each.
LRESULT getSelection(const EditState& state, WPARAM wParam, LPARAM lParam) {
    if (wParam)
        *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(state.low());
    if (lParam)
        *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(state.high());
    if (state.high() > 0xFFFF)
        return -1;
    return MAKELRESULT(state.low(), state.high());
}

// A start of -1 leaves the caret where the selection ends; an end below 0 is the end of the
// text.
void setSelection(Window& w, WPARAM wParam, LPARAM lParam) {
    EditState& state = stateOf<EditState>(w);
    auto start = static_cast<long long>(static_cast<int>(wParam));
    auto end = static_cast<long long>(static_cast<int>(lParam));
    long long size = static_cast<long long>(w.text.size());
    if (start == -1) {
        state.start = state.end = std::min<size_t>(state.end, w.text.size());
        return;
    }
    if (end < 0)
        end = size;
    if (start > end)
        std::swap(start, end);
    state.start = static_cast<size_t>(std::clamp(start, 0LL, size));
    state.end = static_cast<size_t>(std::clamp(end, 0LL, size));
}

// Removes the selection, or with none the character before the caret (backwards) or after
// it.
void deleteCharacters(HWND edit, Window& w, bool backwards) {
    EditState& state = stateOf<EditState>(w);
    if (state.start == state.end) {
        if (backwards && state.start > 0)
            --state.start;
        else if (!backwards && state.end < w.text.size())
            ++state.end;
    }
    if (state.start == state.end)
        return;
    w.text.erase(state.low(), state.high() - state.low());
    state.start = state.end = state.low();
    changed(edit, w, true);
}

// A typed character: Backspace removes, Enter breaks the line of a multi-line edit, other
// control characters are ignored and what the style refuses beeps.
void typeCharacter(HWND edit, Window& w, char16_t c) {
    if (w.style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    clampSelection(w);
    const bool multiline = (w.style & ES_MULTILINE) != 0;
    if (c == 8) {
        deleteCharacters(edit, w, true);
        return;
    }
    if (c < 32 && !(multiline && (c == u'\r' || c == u'\t')))
        return;
    if ((w.style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
        MessageBeep(0);
        return;
    }
    std::u16string input = c == u'\r' ? std::u16string(u"\r\n") : std::u16string(1, c);
    if (!replaceSelection(w, input)) {
        notifyParent(edit, EN_MAXTEXT);
        return;
    }
    changed(edit, w, true);
}

// Delete, and the keys that move the caret (with Shift: its end of the selection).
void pressKey(HWND edit, Window& w, WPARAM key) {
    EditState& state = stateOf<EditState>(w);
    clampSelection(w);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t caret = state.end;
    switch (key) {
    case VK_DELETE:
        if (!(w.style & ES_READONLY))
            deleteCharacters(edit, w, false);
        return;
    case VK_LEFT:
        caret = caret > 0 ? caret - 1 : 0;
        break;
    case VK_RIGHT:
        caret = std::min(caret + 1, w.text.size());
        break;
    case VK_HOME:
        caret = 0;
        break;
    case VK_END:
        caret = w.text.size();
        break;
    default:
        return;
    }
    state.end = caret;
    if (!shift)
        state.start = caret;
}

} // namespace

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(edit);
    if (!w)
        return 0;
    EditState& state = stateOf<EditState>(*w);
    bool multiline = (w->style & ES_MULTILINE) != 0;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               (multiline ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT:
        return setText(edit, *w, reinterpret_cast<LPCWSTR>(lParam));
    case EM_GETSEL:
        return getSelection(state, wParam, lParam);
    case EM_SETSEL:
        setSelection(*w, wParam, lParam);
        return 0;
    case EM_REPLACESEL:
        clampSelection(*w);
        if (!replaceSelection(*w, textOf(reinterpret_cast<LPCWSTR>(lParam))))
            notifyParent(edit, EN_MAXTEXT);
        changed(edit, *w, false);
        return 0;
    case EM_LIMITTEXT:
        state.limit = wParam ? static_cast<UINT>(std::min<WPARAM>(wParam, kNoLimit)) : kNoLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return state.limit;
    case EM_GETMODIFY:
        return state.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        state.modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~static_cast<DWORD>(ES_READONLY);
        return TRUE;
    case EM_GETLINECOUNT:
        return multiline ? 1 + std::count(w->text.begin(), w->text.end(), u'\n') : 1;
    case EM_SCROLLCARET:
        return TRUE;
    case WM_CHAR:
        typeCharacter(edit, *w, static_cast<char16_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        pressKey(edit, *w, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(edit);
        state.start = state.end = w->text.size();
        return 0;
    case WM_LBUTTONDBLCLK:
        state.start = 0;
        state.end = w->text.size();
        return 0;
    case WM_SETFOCUS:
        state.focused = true;
        notifyParent(edit, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        state.focused = false;
        notifyParent(edit, EN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(edit, message, wParam, lParam);
    }
}

} // namespace platform::ui
