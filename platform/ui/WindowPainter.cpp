// Renders a window for a person to look at: the controls drawn in the system's classic look
// from their places and states, owner-drawn controls by their owners through WM_DRAWITEM, on a
// canvas that the drawing services provide (PaintServices.h).
#include "platform/ui/ClassicLook.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Renders a window and its visible descendants into a PNG file, drawing each control in the
// classic look from its style and state. desktop::render makes a canvas from the installed drawing
// services and marks the window shown for the duration. paintTree then walks the tree, and for
// each window paintControl draws the frame via paintFrame and then calls the painter chosen by the
// window's class. Owner-drawn parts get a context on the canvas, and the parent is sent
// WM_DRAWITEM. During a render, a thread-local Rendering record lets renderingDC lend owners
// contexts on the picture and lets releaseRenderingDC take them back; renders nest through its
// previous link. The services used are one shared instance, built from gdiPaintServices on first
// use and overwritten by setPaintServices.
PaintServices& services() {
    static PaintServices* s = new PaintServices(gdiPaintServices());
    return *s;
}

COLORREF colour(int index) { return GetSysColor(index); }

using look::Arrow;

bool disabled(const Window& w) { return (w.style & WS_DISABLED) != 0; }

bool focused(HWND handle) { return GetFocus() == handle; }

// Opens a context over onCanvas, sends the parent a DRAWITEMSTRUCT in the control's own
// coordinates, then closes the context once send returns. A window with no parent gets nothing
// drawn here.
void ownerDraw(HWND control, Window& w, Canvas& canvas, const RECT& onCanvas, UINT type, UINT item,
               UINT state, ULONG_PTR data) {
    if (!w.parent)
        return;
    HDC dc = canvas.beginControl(onCanvas);
    // rcItem is only the size of onCanvas: {10,20,110,45} becomes {0,0,100,25}. The action is
    // always ODA_DRAWENTIRE, and the caller's state flags are the starting point.
    DRAWITEMSTRUCT draw{
        type,  static_cast<UINT>(w.id),
        item,  ODA_DRAWENTIRE,
        state, control,
        dc,    RECT{0, 0, onCanvas.right - onCanvas.left, onCanvas.bottom - onCanvas.top},
        data};
    // Disabled adds both ODS_DISABLED and ODS_GRAYED.
    if (disabled(w))
        draw.itemState |= ODS_DISABLED | ODS_GRAYED;
    // A list's focus is on its caret item only, which the caller marks; a tab strip's on none.
    if (focused(control) && type != ODT_TAB && type != ODT_LISTBOX)
        draw.itemState |= ODS_FOCUS;
    send(w.parent, WM_DRAWITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&draw));
    canvas.endControl(dc);
}

// The lines of a label in the canvas's font, broken where `wrap` says.
std::vector<std::u16string> labelLines(Canvas& canvas, std::u16string_view text, int width,
                                       bool wrap) {
    // Widths are measured in the canvas's current font, so paintControl's setFont must come before
    // any call.
    return breakLines(text, width, wrap, [&canvas](std::u16string_view line) {
        return static_cast<int>(canvas.measure(line).cx);
    });
}

// True only for an edit or list box whose parent window is found and is a dialog.
bool fieldInDialog(const Window& w) {
    if (!classIs(w, WC_EDITW) && !classIs(w, WC_LISTBOXW))
        return false;
    auto parent = w.parent ? WindowManager::instance().findQuiet(w.parent) : nullptr;
    return parent && isDialog(*parent);
}

// The frame the window's style draws around its client area; the client rectangle is left.
RECT paintFrame(const Window& w, Canvas& canvas, RECT r) {
    // The client edge wins over the dialog-field case, so a field with both draws the plain frame
    // outside the sunken one.
    if (w.exStyle & WS_EX_CLIENTEDGE) {
        if (w.style & WS_BORDER) {
            canvas.frame(r, colour(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
        look::sunken(canvas, r);
        InflateRect(&r, -2, -2);
    } else if ((w.style & WS_BORDER) && fieldInDialog(w)) {
        // A dialog gives the fields it makes with a border the sunken edge of its 3-D look.
        look::sunken(canvas, r);
        InflateRect(&r, -2, -2);
    } else if (w.style & WS_BORDER) {
        canvas.frame(r, colour(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (w.exStyle & WS_EX_STATICEDGE) {
        // Shadow on the left and top, highlight on the right and bottom: a one-pixel sunken edge.
        canvas.line({r.left, r.bottom - 1}, {r.left, r.top}, colour(COLOR_BTNSHADOW));
        canvas.line({r.left, r.top}, {r.right - 1, r.top}, colour(COLOR_BTNSHADOW));
        canvas.line({r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, colour(COLOR_BTNHIGHLIGHT));
        canvas.line({r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1},
                    colour(COLOR_BTNHIGHLIGHT));
        InflateRect(&r, -1, -1);
    }
    return r;
}

// The face is filled first, the caption drawn over it, and the raised edge drawn last, so the edge
// stays on top. No frame or class painter is used for dialogs.
void paintDialog(const Window& w, Canvas& canvas, const RECT& r) {
    canvas.fill(r, colour(COLOR_BTNFACE));
    // WS_CAPTION is two style bits together, so both must be set.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        // The caption bar inside the frame, with the window's text.
        RECT frame = frameOf(w);
        // The bar lies inside the frame's side widths and ends one pixel above the frame's top
        // extent. With r {0,0,200,100} and frame {3,22,3,3}, the bar is {3,3,197,21}.
        RECT bar{r.left + frame.left, r.top + frame.left, r.right - frame.right,
                 r.top + frame.top - 1};
        canvas.fill(bar, colour(COLOR_ACTIVECAPTION));
        RECT label = bar;
        label.left += 4;
        canvas.text(label, w.text, colour(COLOR_CAPTIONTEXT), 0);
    }
    look::raised(canvas, r);
}

// A push button: its face, a dark frame around it when it is the default one, its label
// centred in lines and the focus rectangle inside the edge.
void paintPushButton(HWND handle, const Window& w, Canvas& canvas, RECT r) {
    // The default button's dark frame takes one pixel from every side before the face is drawn.
    const bool isDefault = (w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    if (isDefault) {
        canvas.frame(r, colour(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    // Pushed is asked of the control only when it has control state.
    const bool pushed = w.control && (send(handle, BM_GETSTATE) & BST_PUSHED);
    look::button(canvas, r, pushed);
    RECT inside = r;
    // The label area is 3 pixels in from the sides and 2 from the top and bottom.
    InflateRect(&inside, -3, -2);
    const auto lines = labelLines(canvas, shownLabel(w.text), inside.right - inside.left,
                                  (w.style & BS_MULTILINE) != 0);
    const int height = look::lineHeight(canvas) * static_cast<int>(lines.size());
    RECT box = inside;
    // Centring can move the box up when the lines are taller than the space. With a 19-pixel area
    // and two 13-pixel lines, (19-26)/2 is -3, so the text starts 3 pixels above.
    box.top += (inside.bottom - inside.top - height) / 2;
    // A pushed label moves one pixel right and down, matching the pressed face.
    if (pushed)
        OffsetRect(&box, 1, 1);
    look::lines(canvas, box, lines, 1, colour(COLOR_BTNTEXT), disabled(w));
    if (focused(handle)) {
        RECT dots = r;
        InflateRect(&dots, -4, -4);
        look::focus(canvas, dots);
    }
}

// A check box or a radio button: the glyph at the left, centred on the label's lines, the
// label after it and the focus rectangle around the label.
void paintCheck(HWND handle, const Window& w, Canvas& canvas, const RECT& r, int check) {
    const DWORD type = w.style & BS_TYPEMASK;
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    // Glyph sizes are 12 for radios and 13 for check boxes, centred vertically. A 20-pixel-high
    // check box puts the glyph (20-13)/2 = 3 pixels down.
    const int glyph = radio ? 12 : 13;
    const POINT at{r.left, r.top + (r.bottom - r.top - glyph) / 2};
    if (radio)
        look::radio(canvas, at, check == BST_CHECKED, disabled(w));
    else
        look::checkBox(canvas, at, check, disabled(w));
    // The label starts 17 pixels from the left, past the glyph.
    RECT place{r.left + 17, r.top, r.right, r.bottom};
    const auto lines = labelLines(canvas, shownLabel(w.text), place.right - place.left,
                                  (w.style & BS_MULTILINE) != 0);
    const int height = look::lineHeight(canvas) * static_cast<int>(lines.size());
    RECT box = place;
    box.top += (place.bottom - place.top - height) / 2;
    // The box is clamped to the place, so the focus rectangle below never reaches past the bottom.
    box.bottom = std::min(place.bottom, box.top + height);
    look::lines(canvas, box, lines, 0, colour(COLOR_BTNTEXT), disabled(w));
    // No focus rectangle for an empty label. Otherwise it wraps the widest line plus one pixel on
    // each side, cut at the right edge of the place.
    if (focused(handle) && !w.text.empty()) {
        LONG widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, canvas.measure(line).cx);
        RECT dots{box.left - 1, box.top - 1, std::min(place.right, box.left + widest + 1),
                  box.bottom + 1};
        look::focus(canvas, dots);
    }
}

// A group box: the etched frame from the middle of the caption's line down, the caption
// over the frame eight pixels in.
void paintGroup(const Window& w, Canvas& canvas, const RECT& r) {
    // The frame starts half a line down, so the caption's middle sits on the top edge.
    const int height = look::lineHeight(canvas);
    look::etched(canvas, RECT{r.left, r.top + height / 2, r.right, r.bottom});
    const std::u16string caption = shownLabel(w.text);
    if (caption.empty())
        return;
    // The caption width is capped at the box width less 18. With a 100-pixel box and a 120-pixel
    // caption, width becomes 82.
    const LONG width = std::min<LONG>(canvas.measure(caption).cx, r.right - r.left - 18);
    // The background fill runs from 7 to 9+width, one pixel beyond each side of the caption at 8,
    // blanking the etched line behind it.
    canvas.fill(RECT{r.left + 7, r.top, r.left + 9 + width, r.top + height}, colour(COLOR_BTNFACE));
    look::lines(canvas, RECT{r.left + 8, r.top, r.left + 8 + width, r.top + height}, {caption}, 0,
                colour(COLOR_BTNTEXT), disabled(w));
}

void paintButton(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    const DWORD type = w.style & BS_TYPEMASK;
    // -1 when there is no control state. A non-negative state marks a check box or radio, unless
    // BS_PUSHLIKE makes it draw as a push button.
    const int check = w.control ? w.control->checkState() : -1;
    if (type == BS_OWNERDRAW)
        ownerDraw(handle, w, canvas, r, ODT_BUTTON, 0,
                  (send(handle, BM_GETSTATE) & BST_PUSHED) ? ODS_SELECTED : 0, 0);
    else if (type == BS_GROUPBOX)
        paintGroup(w, canvas, r);
    else if (check >= 0 && !(w.style & BS_PUSHLIKE))
        paintCheck(handle, w, canvas, r, check);
    else
        paintPushButton(handle, w, canvas, r);
}

// A static: its picture, its rectangle or frame, or its text in lines from the top, broken
// between words unless its style keeps each line whole.
void paintStatic(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    const DWORD type = w.style & SS_TYPEMASK;
    ControlState* state = w.control.get();
    switch (type) {
    case SS_OWNERDRAW:
        ownerDraw(handle, w, canvas, r, ODT_STATIC, 0, 0, 0);
        return;
    case SS_BITMAP:
    case SS_ICON:
        // With no control state or no picture, only the frame is left.
        if (!state || !state->picture())
            return;
        // The system's icons are drawn, not loaded: they come from no module.
        if (const int icon = type == SS_ICON ? systemIconId(state->picture()) : 0)
            look::systemIcon(canvas, POINT{r.left, r.top}, icon);
        else
            canvas.bitmap(r, static_cast<HBITMAP>(state->picture()));
        return;
    case SS_BLACKRECT:
        canvas.fill(r, colour(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYRECT:
        canvas.fill(r, colour(COLOR_BTNSHADOW));
        return;
    case SS_WHITERECT:
        canvas.fill(r, colour(COLOR_WINDOW));
        return;
    case SS_BLACKFRAME:
        canvas.frame(r, colour(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYFRAME:
        canvas.frame(r, colour(COLOR_BTNSHADOW));
        return;
    case SS_WHITEFRAME:
        canvas.frame(r, colour(COLOR_WINDOW));
        return;
    case SS_ETCHEDHORZ:
        look::etched(canvas, RECT{r.left, r.top, r.right, r.top + 2});
        return;
    case SS_ETCHEDVERT:
        look::etched(canvas, RECT{r.left, r.top, r.left + 2, r.bottom});
        return;
    case SS_ETCHEDFRAME:
        look::etched(canvas, r);
        return;
    default:
        break;
    }
    // SS_NOPREFIX shows the text as stored; other statics go through shownLabel.
    const std::u16string text = (w.style & SS_NOPREFIX) ? w.text : shownLabel(w.text);
    // Only SS_LEFT, SS_CENTER and SS_RIGHT break between words; other text types keep each line
    // whole.
    const bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    const auto lines = labelLines(canvas, text, r.right - r.left, wrap);
    // look::lines alignment: 0 left, 1 centre, 2 right, as in the other painters.
    const int align = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
    look::lines(canvas, r, lines, align, colour(COLOR_BTNTEXT), disabled(w));
}

// An edit control: a white field (grey when it cannot be changed) with its text.
void paintEdit(const Window& w, Canvas& canvas, const RECT& r) {
    // Read-only gets the grey field, but its text stays the window text colour; only disabled
    // greys the text.
    const bool grey = disabled(w) || (w.style & ES_READONLY);
    canvas.fill(r, colour(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    RECT inner{r.left + 2, r.top, r.right - 2, r.bottom};
    const int align = (w.style & ES_CENTER) ? 1 : (w.style & ES_RIGHT) ? 2 : 0;
    const bool multi = (w.style & ES_MULTILINE) != 0;
    // A password shows one '*' per UTF-16 unit of the text.
    const std::u16string text =
        (w.style & ES_PASSWORD) ? std::u16string(w.text.size(), u'*') : w.text;
    const auto lines =
        labelLines(canvas, text, inner.right - inner.left, multi && !(w.style & ES_AUTOHSCROLL));
    RECT box = inner;
    // A single line is centred vertically but never moved above the top, thanks to max with 0.
    if (!multi)
        box.top += std::max(0, (inner.bottom - inner.top - look::lineHeight(canvas)) / 2);
    // A single-line edit draws its whole text as one unbroken line, ignoring the broken lines.
    look::lines(canvas, box, multi ? lines : std::vector<std::u16string>{text}, align,
                colour(disabled(w) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT), false);
}

// A vertical scroll bar along a list's right edge when its rows do not all show (shown
// disabled when they do, with LBS_DISABLENOSCROLL); the rest is the list's.
RECT listScrollBar(const Window& w, Canvas& canvas, const RECT& r, int count, int rows, int top) {
    // Example: 10 items and 4 rows need a bar with range 0 to 9, page 4 and position top. With 3
    // items, the bar is drawn only under LBS_DISABLENOSCROLL, and then drawn disabled.
    const bool needed = count > rows;
    if (!needed && !(w.style & LBS_DISABLENOSCROLL))
        return r;
    RECT bar{r.right - GetSystemMetrics(SM_CXVSCROLL), r.top, r.right, r.bottom};
    look::scrollBar(canvas, bar, true, 0, std::max(0, count - 1), static_cast<UINT>(rows), top,
                    disabled(w) || !needed);
    return RECT{r.left, r.top, bar.left, r.bottom};
}

void paintListBox(HWND handle, Window& w, Canvas& canvas, RECT r) {
    const bool owner = (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    const std::vector<std::u16string> items =
        w.control ? w.control->itemTexts() : std::vector<std::u16string>{};
    canvas.fill(r, colour(COLOR_WINDOW));
    // An item height of 0 from the control falls back to 13.
    UINT height = static_cast<UINT>(send(handle, LB_GETITEMHEIGHT));
    if (!height)
        height = 13;
    const int count = static_cast<int>(send(handle, LB_GETCOUNT));
    const int top = static_cast<int>(send(handle, LB_GETTOPINDEX));
    // At least one row. A 100-pixel list with 13-pixel items has 7 rows.
    const int rows = std::max<int>(1, (r.bottom - r.top) / static_cast<int>(height));
    if (w.style & WS_VSCROLL)
        r = listScrollBar(w, canvas, r, count, rows, top);
    const int caret = static_cast<int>(send(handle, LB_GETCARETINDEX));
    // Rows start at the top index and stop at the first one that does not fit entirely, so a
    // partial last row stays blank.
    for (int i = top; i < count; ++i) {
        RECT row{r.left, r.top + (i - top) * static_cast<LONG>(height), r.right, 0};
        row.bottom = row.top + static_cast<LONG>(height);
        if (row.bottom > r.bottom)
            break;
        // Any result not above zero, including a negative one, counts as unselected.
        const bool selected = send(handle, LB_GETSEL, i) > 0;
        if (owner) {
            // The focus flag goes only on the caret row, because ownerDraw adds none itself for
            // ODT_LISTBOX.
            ownerDraw(handle, w, canvas, row, ODT_LISTBOX, static_cast<UINT>(i),
                      (selected ? ODS_SELECTED : 0) |
                          (focused(handle) && i == caret ? ODS_FOCUS : 0),
                      static_cast<ULONG_PTR>(send(handle, LB_GETITEMDATA, i)));
            continue;
        }
        if (selected)
            canvas.fill(row, colour(COLOR_HIGHLIGHT));
        RECT text{row.left + 2, row.top, row.right, row.bottom};
        // Rows beyond the texts from itemTexts still get their highlight and focus, with no text.
        if (i < static_cast<int>(items.size()))
            canvas.text(text, items[i],
                        colour(disabled(w) ? COLOR_GRAYTEXT
                               : selected  ? COLOR_HIGHLIGHTTEXT
                                           : COLOR_WINDOWTEXT),
                        0);
        if (focused(handle) && i == caret)
            look::focus(canvas, row);
    }
}

// A combo box as it shows when closed: the field with the current item and the button with
// the arrow at its right; the list drops below only when it is open.
void paintComboBox(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    const bool owner = (w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    // The low two style bits give the combo type; only the drop-down list shows its current item
    // instead of the window text.
    const bool list = (w.style & 3) == CBS_DROPDOWNLIST;
    const std::vector<std::u16string> items =
        w.control ? w.control->itemTexts() : std::vector<std::u16string>{};
    const int current = w.control ? w.control->currentItem() : -1;
    // The selection field's height (index -1) is tried first, then the items' height, then 13.
    UINT height = static_cast<UINT>(send(handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)));
    if (!height)
        height = static_cast<UINT>(send(handle, CB_GETITEMHEIGHT));
    if (!height)
        height = 13;
    // The closed combo is the item height plus 8, cut to r: items of 13 give 21 pixels.
    RECT closed{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + LONG(height) + 8)};
    const bool grey = disabled(w);
    canvas.fill(closed, colour(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    look::sunken(canvas, closed);
    RECT inner = closed;
    InflateRect(&inner, -2, -2);
    RECT button{inner.right - GetSystemMetrics(SM_CXVSCROLL), inner.top, inner.right, inner.bottom};
    look::button(canvas, button, false);
    look::arrow(canvas, button, Arrow::Down, grey);
    RECT field{inner.left + 1, inner.top + 1, button.left - 1, inner.bottom - 1};
    // Focus also counts when it rests on a child of the combo, such as its edit field; a drop-down
    // list does not count this.
    const bool hasFocus =
        focused(handle) || (!list && GetFocus() && GetParent(GetFocus()) == handle);
    if (owner) {
        // Nothing is drawn with no current item. ODS_SELECTED goes only to a focused drop-down
        // list.
        if (current >= 0)
            ownerDraw(handle, w, canvas, field, ODT_COMBOBOX, static_cast<UINT>(current),
                      ODS_COMBOBOXEDIT | (hasFocus && list ? ODS_SELECTED : 0),
                      static_cast<ULONG_PTR>(send(handle, CB_GETITEMDATA, current)));
        return;
    }
    const std::u16string shown =
        list ? (current >= 0 && current < static_cast<int>(items.size()) ? items[current]
                                                                         : std::u16string())
             : w.text;
    // Highlighting happens only for a focused, enabled drop-down list.
    const bool highlight = list && hasFocus && !grey;
    if (highlight)
        canvas.fill(field, colour(COLOR_HIGHLIGHT));
    RECT text{field.left + 2, field.top, field.right, field.bottom};
    canvas.text(text, shown,
                colour(grey        ? COLOR_GRAYTEXT
                       : highlight ? COLOR_HIGHLIGHTTEXT
                                   : COLOR_WINDOWTEXT),
                0);
    if (highlight)
        look::focus(canvas, field);
}

void paintScrollBar(HWND handle, const Window& w, Canvas& canvas, const RECT& r) {
    SCROLLINFO info{};
    // cbSize must be set for SBM_GETSCROLLINFO to fill the structure; SIF_ALL asks for range, page
    // and position.
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    send(handle, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
    look::scrollBar(canvas, r, (w.style & SBS_VERT) != 0, info.nMin, info.nMax, info.nPage,
                    info.nPos, disabled(w));
}

// A track bar: the sunken channel along its middle, the thumb at the position, a tick under
// the channel at either end.
void paintTrackBar(HWND handle, const Window& w, Canvas& canvas, const RECT& r) {
    const bool vertical = (w.style & TBS_VERT) != 0;
    const int minimum = static_cast<int>(send(handle, TBM_GETRANGEMIN));
    const int maximum = static_cast<int>(send(handle, TBM_GETRANGEMAX));
    const int position = static_cast<int>(send(handle, TBM_GETPOS));
    const LONG length = vertical ? r.bottom - r.top : r.right - r.left;
    const LONG thumbLength = 11, thumbBreadth = 21, margin = 8;
    // Travel is the span the thumb's left edge can move, at least 1.
    const LONG travel = std::max<LONG>(1, length - 2 * margin - thumbLength);
    // Example: length 200 gives travel 200-16-11 = 173; range 0 to 100 at 50 gives offset 86. The
    // product is formed in 64 bits. An empty or inverted range puts the thumb at the start.
    const LONG offset = maximum > minimum
                            ? LONG(static_cast<long long>(travel) * (position - minimum) /
                                   (static_cast<long long>(maximum) - minimum))
                            : 0;
    if (vertical) {
        // The vertical channel is 4 pixels wide, centred 12 pixels in from the left, on the
        // thumb's middle.
        const LONG cx = r.left + 2 + thumbBreadth / 2;
        look::sunken(canvas, RECT{cx - 2, r.top + margin, cx + 2, r.bottom - margin});
        RECT thumb{r.left + 2, r.top + margin + offset, r.left + 2 + thumbBreadth, 0};
        thumb.bottom = thumb.top + thumbLength;
        look::button(canvas, thumb, false);
        return;
    }
    const LONG cy = r.top + 2 + thumbBreadth / 2;
    look::sunken(canvas, RECT{r.left + margin, cy - 2, r.right - margin, cy + 2});
    RECT thumb{r.left + margin + offset, r.top + 2, 0, r.top + 2 + thumbBreadth};
    thumb.right = thumb.left + thumbLength;
    look::button(canvas, thumb, false);
    if (!(w.style & TBS_NOTICKS)) {
        // Ticks start 2 pixels below the thumb's bottom and run from y to y+3.
        const LONG y = r.top + 2 + thumbBreadth + 2;
        // One tick at each extreme thumb position's centre: left+8+5 and right-8-5-1.
        for (LONG x : {r.left + margin + thumbLength / 2, r.right - margin - thumbLength / 2 - 1})
            canvas.line({x, y}, {x, y + 3}, colour(COLOR_BTNTEXT));
    }
    (void)handle;
}

// An up-down control: two buttons, one above the other (side by side when horizontal),
// each with its arrow.
void paintUpDown(const Window& w, Canvas& canvas, const RECT& r) {
    RECT first = r, second = r;
    const bool across = (w.style & UDS_HORZ) != 0;
    if (across) {
        // The split is at the midpoint; an odd size gives the second button the extra pixel. A
        // width of 15 splits into 7 and 8.
        first.right = second.left = r.left + (r.right - r.left) / 2;
    } else {
        first.bottom = second.top = r.top + (r.bottom - r.top) / 2;
    }
    look::button(canvas, first, false);
    look::button(canvas, second, false);
    look::arrow(canvas, first, across ? Arrow::Left : Arrow::Up, disabled(w));
    look::arrow(canvas, second, across ? Arrow::Right : Arrow::Down, disabled(w));
}

// A tab: raised on three sides, the current one two pixels larger on every side but its
// foot, so that it joins the page below it.
void paintTab(Canvas& canvas, RECT tab, bool current) {
    const COLORREF light = colour(COLOR_BTNHIGHLIGHT), shadow = colour(COLOR_BTNSHADOW),
                   dark = colour(COLOR_3DDKSHADOW);
    // The current tab grows 2 pixels left, top and right and 1 at the bottom, covering the page's
    // top edge under it.
    if (current)
        tab = RECT{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};
    canvas.fill(tab, colour(COLOR_BTNFACE));
    // Highlight up the left, one diagonal corner pixel, then across the top. Dark is the outer
    // right edge with its corner, shadow the inner one.
    canvas.line({tab.left, tab.bottom - 1}, {tab.left, tab.top + 2}, light);
    canvas.line({tab.left + 1, tab.top + 1}, {tab.left + 1, tab.top + 1}, light);
    canvas.line({tab.left + 2, tab.top}, {tab.right - 3, tab.top}, light);
    canvas.line({tab.right - 2, tab.top + 1}, {tab.right - 2, tab.top + 1}, dark);
    canvas.line({tab.right - 1, tab.top + 2}, {tab.right - 1, tab.bottom - 1}, dark);
    canvas.line({tab.right - 2, tab.top + 2}, {tab.right - 2, tab.bottom - 1}, shadow);
}

void paintTabs(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    const std::vector<std::u16string> items =
        w.control ? w.control->itemTexts() : std::vector<std::u16string>{};
    const int current = w.control ? w.control->currentItem() : -1;
    RECT first{};
    send(handle, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    // The page starts below the first tab's rectangle, which is in the control's coordinates. With
    // no items, it covers the whole control.
    const LONG pageTop = r.top + (items.empty() ? 0 : first.bottom);
    RECT page{r.left, pageTop, r.right, r.bottom};
    canvas.fill(page, colour(COLOR_BTNFACE));
    look::raised(canvas, page);
    // The current tab last, over its neighbours and the page's top edge.
    std::vector<int> order;
    // Non-current tabs go in index order. An out-of-range current index leaves no tab drawn as
    // current.
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (i != current)
            order.push_back(i);
    if (current >= 0 && current < static_cast<int>(items.size()))
        order.push_back(current);
    for (int i : order) {
        RECT tab{};
        send(handle, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
        // Item rectangles are in control coordinates; offset by r to land on the canvas.
        OffsetRect(&tab, r.left, r.top);
        paintTab(canvas, tab, i == current);
        RECT inside{tab.left + 2, tab.top + 1, tab.right - 2, tab.bottom};
        // Owner-drawn tabs get the area inside the tab frame and the item's lParam as item data.
        if (w.style & TCS_OWNERDRAWFIXED) {
            // The strip draws the tab's frame; its owner draws what is inside.
            TCITEMW item{};
            item.mask = TCIF_PARAM;
            send(handle, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            ownerDraw(handle, w, canvas, inside, ODT_TAB, static_cast<UINT>(i),
                      i == current ? ODS_SELECTED : 0, static_cast<ULONG_PTR>(item.lParam));
            continue;
        }
        // The current tab's label is lifted one pixel, following its raised top.
        if (i == current)
            OffsetRect(&inside, 0, -1);
        look::lines(canvas, inside, {shownLabel(items[i])}, 1, colour(COLOR_BTNTEXT), disabled(w));
        if (i == current && focused(handle)) {
            RECT dots = inside;
            InflateRect(&dots, -1, -2);
            look::focus(canvas, dots);
        }
    }
}

void paintControl(HWND handle, Window& w, Canvas& canvas, const RECT& whole) {
    // Dialogs keep the canvas font and skip paintFrame and the class painters.
    if (isDialog(w)) {
        paintDialog(w, canvas, whole);
        return;
    }
    // Set before the frame and label measuring, and reset to nullptr at the end so the font does
    // not leak to the next window.
    canvas.setFont(w.font);
    const RECT r = paintFrame(w, canvas, whole);
    if (classIs(w, WC_BUTTONW))
        paintButton(handle, w, canvas, r);
    else if (classIs(w, WC_STATICW))
        paintStatic(handle, w, canvas, r);
    else if (classIs(w, WC_EDITW))
        paintEdit(w, canvas, r);
    else if (classIs(w, WC_LISTBOXW))
        paintListBox(handle, w, canvas, r);
    else if (classIs(w, WC_COMBOBOXW))
        paintComboBox(handle, w, canvas, r);
    else if (classIs(w, WC_TABCONTROLW))
        paintTabs(handle, w, canvas, r);
    else if (classIs(w, WC_SCROLLBARW))
        paintScrollBar(handle, w, canvas, r);
    else if (classIs(w, TRACKBAR_CLASSW))
        paintTrackBar(handle, w, canvas, r);
    else if (classIs(w, UPDOWN_CLASSW))
        paintUpDown(w, canvas, r);
    else
        canvas.fill(r, colour(COLOR_BTNFACE));
    canvas.setFont(nullptr);
}

// The picture being rendered: while an owner draws on it, GetDC of a window in the
// rendered tree gives a context on the picture at the window's client area, as the
// system's GetDC gives one on the screen's pixels.
struct Rendering {
    // The canvas of the render in progress.
    Canvas* canvas = nullptr;
    // The window being rendered; renderingDC lends contexts only for it and its descendants.
    HWND root = nullptr;
    // Added to screen coordinates to get canvas coordinates.
    POINT screenToCanvas{};
    // Contexts lent by renderingDC and not yet released; render closes any left.
    std::vector<HDC> lent;
    // The enclosing render's record, restored when this one ends.
    Rendering* previous = nullptr;
};

// Null outside a render. Only code on the rendering thread sees it.
thread_local Rendering* rendering = nullptr;

// Climbs parent links; a window that cannot be found ends the climb as outside the tree.
bool inRenderedTree(HWND handle, HWND root) {
    for (HWND at = handle; at;) {
        if (at == root)
            return true;
        auto w = WindowManager::instance().findQuiet(at);
        at = w ? w->parent : nullptr;
    }
    return false;
}

// An invisible window is skipped with its whole subtree. origin is the canvas position of the
// parent's client area.
void paintTree(HWND handle, Canvas& canvas, POINT origin) {
    auto w = WindowManager::instance().findQuiet(handle);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    RECT r = w->rect;
    OffsetRect(&r, origin.x, origin.y);
    paintControl(handle, *w, canvas, r);
    RECT frame = frameOf(*w);
    // Children are placed relative to this window's client area: its canvas top-left plus the
    // frame's left and top.
    POINT inner{r.left + frame.left, r.top + frame.top};
    // A copy, so changes to the children list while owners draw do not disturb this walk.
    std::vector<HWND> children = w->children;
    // The bottom of the z-order first, so that the top is painted last.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        paintTree(*it, canvas, inner);
}

} // namespace

// Returns null outside a render, for a null handle, or for a window outside the rendered tree.
HDC renderingDC(HWND handle) {
    if (!rendering || !handle || !inRenderedTree(handle, rendering->root))
        return nullptr;
    auto w = WindowManager::instance().findQuiet(handle);
    if (!w)
        return nullptr;
    RECT client = clientRectOnScreen(*w);
    // Example: root at screen (300,200) gives (-300,-200); a client area at screen (310,230) lands
    // at canvas (10,30).
    OffsetRect(&client, rendering->screenToCanvas.x, rendering->screenToCanvas.y);
    HDC dc = rendering->canvas->beginControl(client);
    // Recorded so that releaseRenderingDC, or the end of render, closes it.
    if (dc)
        rendering->lent.push_back(dc);
    return dc;
}

// Only a context lent by the current render is closed and forgotten; any other returns false
// untouched.
bool releaseRenderingDC(HDC dc) {
    if (!rendering || !dc)
        return false;
    auto at = std::find(rendering->lent.begin(), rendering->lent.end(), dc);
    if (at == rendering->lent.end())
        return false;
    rendering->lent.erase(at);
    rendering->canvas->endControl(dc);
    return true;
}

void setPaintServices(const PaintServices& s) { services() = s; }

const PaintServices& paintServices() { return services(); }

} // namespace platform::ui

namespace desktop {

// Returns false with a reason in *error (when given) on failure. The window's own rectangle sets
// the picture's size.
bool render(HWND window, const std::string& pngPath, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    auto w = platform::ui::WindowManager::instance().find(window);
    if (!w)
        return fail("no such window");
    const platform::ui::PaintServices& paint = platform::ui::paintServices();
    if (!paint.createCanvas)
        return fail("the drawing services are not installed");
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    std::unique_ptr<platform::ui::Canvas> canvas = paint.createCanvas(width, height);
    if (!canvas)
        return fail("no canvas of that size");
    bool visible = (w->style & WS_VISIBLE) != 0;
    w->style |= WS_VISIBLE; // a hidden page renders as it would look when shown
    const RECT onScreen = platform::ui::screenRect(*w);
    // Negating the screen position maps the window's screen top-left to canvas (0,0).
    platform::ui::Rendering here{
        canvas.get(), window, POINT{-onScreen.left, -onScreen.top}, {}, platform::ui::rendering};
    platform::ui::rendering = &here;
    // Children's rectangles are offset by origin; this origin puts the window's own rectangle at
    // the canvas's top-left.
    platform::ui::paintTree(window, *canvas, POINT{-w->rect.left, -w->rect.top});
    // Restored before the leftover contexts are closed and the file written, so the enclosing
    // render resumes.
    platform::ui::rendering = here.previous;
    for (HDC dc : here.lent) // contexts an owner kept past its drawing
        canvas->endControl(dc);
    // Only a window that was hidden is hidden again.
    if (!visible)
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::string why;
    // A failure with no reason gets a generic message.
    if (!canvas->writePng(pngPath, &why))
        return fail(why.empty() ? "cannot write the picture" : why);
    return true;
}

} // namespace desktop
