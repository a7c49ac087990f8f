// Renders a window for a person to look at: the controls drawn plainly from their places
// and states, owner-drawn controls by their owners through WM_DRAWITEM, on a canvas that
// the drawing services provide (PaintServices.h).
#include "platform/ui/Desktop.h"
#include "platform/ui/PaintServices.h"
#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {
namespace {

PaintServices& services() {
    static PaintServices* s = new PaintServices(gdiPaintServices());
    return *s;
}

COLORREF colour(int index) { return GetSysColor(index); }

// A label as a person reads it: a button's or a static's "&" marks the next character as
// its mnemonic and is not shown ("&&" shows one "&"); the underline is left out here.
std::u16string label(const std::u16string& text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.push_back(text[i]);
    }
    return shown;
}

void ownerDraw(HWND control, Window& w, Canvas& canvas, const RECT& onCanvas, UINT type, UINT item,
               UINT state, ULONG_PTR data) {
    if (!w.parent)
        return;
    HDC dc = canvas.beginControl(onCanvas);
    DRAWITEMSTRUCT draw{
        type,  static_cast<UINT>(w.id),
        item,  ODA_DRAWENTIRE,
        state, control,
        dc,    RECT{0, 0, onCanvas.right - onCanvas.left, onCanvas.bottom - onCanvas.top},
        data};
    if (w.style & WS_DISABLED)
        draw.itemState |= ODS_DISABLED | ODS_GRAYED;
    if (GetFocus() == control && type != ODT_TAB)
        draw.itemState |= ODS_FOCUS;
    send(w.parent, WM_DRAWITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&draw));
    canvas.endControl(dc);
}

void frame3d(Canvas& canvas, const RECT& r, bool sunken) {
    COLORREF light = colour(COLOR_BTNHIGHLIGHT), dark = colour(COLOR_BTNSHADOW);
    canvas.line({r.left, r.bottom - 1}, {r.left, r.top}, sunken ? dark : light);
    canvas.line({r.left, r.top}, {r.right - 1, r.top}, sunken ? dark : light);
    canvas.line({r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, sunken ? light : dark);
    canvas.line({r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, sunken ? light : dark);
}

// A dialog: its face, and inside the frame the caption bar with the window's text.
void paintDialog(const Window& w, Canvas& canvas, const RECT& r) {
    canvas.fill(r, colour(COLOR_BTNFACE));
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        RECT frame = frameOf(w);
        RECT bar{r.left + frame.left, r.top + frame.left, r.right - frame.right, r.top + frame.top};
        canvas.fill(bar, colour(COLOR_ACTIVECAPTION));
        RECT label = bar;
        label.left += 4;
        canvas.text(label, w.text, colour(COLOR_CAPTIONTEXT), 0);
    }
    frame3d(canvas, r, false);
}

// A check box or radio button: the box, filled when checked (grey when indeterminate), and
// the label beside it.
void paintCheck(const Window& w, Canvas& canvas, const RECT& r, int check, COLORREF text) {
    RECT box{r.left, r.top + (r.bottom - r.top - 13) / 2, r.left + 13, 0};
    box.bottom = box.top + 13;
    canvas.fill(box, colour(COLOR_WINDOW));
    canvas.frame(box, colour(COLOR_BTNSHADOW));
    if (check) {
        RECT mark = box;
        InflateRect(&mark, -3, -3);
        canvas.fill(mark,
                    check == BST_INDETERMINATE ? colour(COLOR_GRAYTEXT) : colour(COLOR_WINDOWTEXT));
    }
    RECT place{r.left + 17, r.top, r.right, r.bottom};
    canvas.text(place, label(w.text), text, 0);
}

void paintButton(HWND handle, Window& w, Canvas& canvas, const RECT& r, COLORREF text) {
    DWORD type = w.style & BS_TYPEMASK;
    ControlState* state = w.control.get();
    int check = state ? state->checkState() : -1;
    if (type == BS_OWNERDRAW) {
        ownerDraw(handle, w, canvas, r, ODT_BUTTON, 0, 0, 0);
    } else if (type == BS_GROUPBOX) {
        RECT box{r.left, r.top + 6, r.right, r.bottom};
        canvas.frame(box, colour(COLOR_BTNSHADOW));
        RECT place{r.left + 8, r.top, r.right - 8, r.top + 13};
        canvas.text(place, label(w.text), text, 0);
    } else if (check >= 0) {
        paintCheck(w, canvas, r, check, text);
    } else {
        canvas.fill(r, colour(COLOR_BTNFACE));
        frame3d(canvas, r, false);
        if (type == BS_DEFPUSHBUTTON)
            canvas.frame(r, colour(COLOR_WINDOWFRAME));
        canvas.text(r, label(w.text), text, 1);
    }
}

void paintStatic(HWND handle, Window& w, Canvas& canvas, const RECT& r, COLORREF text) {
    DWORD type = w.style & SS_TYPEMASK;
    ControlState* state = w.control.get();
    if (type == SS_OWNERDRAW)
        ownerDraw(handle, w, canvas, r, ODT_STATIC, 0, 0, 0);
    else if ((type == SS_BITMAP || type == SS_ICON) && state && state->picture())
        canvas.bitmap(r, static_cast<HBITMAP>(state->picture()));
    else if (type >= SS_BLACKRECT && type <= SS_WHITEFRAME)
        canvas.frame(r, colour(COLOR_BTNSHADOW));
    else if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME)
        frame3d(canvas, r, true);
    else
        canvas.text(r, (w.style & SS_NOPREFIX) ? w.text : label(w.text), text,
                    type == SS_CENTER  ? 1
                    : type == SS_RIGHT ? 2
                                       : 0);
}

void paintEdit(const Window& w, Canvas& canvas, const RECT& r, COLORREF text) {
    canvas.fill(r, colour((w.style & (WS_DISABLED | ES_READONLY)) ? COLOR_BTNFACE : COLOR_WINDOW));
    frame3d(canvas, r, true);
    RECT inner = r;
    InflateRect(&inner, -3, -2);
    canvas.text(inner, w.text, text, 0);
}

// A list box's or a combo box's sunken face, with its items' height.
UINT paintListFace(HWND handle, Canvas& canvas, const RECT& r, bool combo) {
    canvas.fill(r, colour(COLOR_WINDOW));
    frame3d(canvas, r, true);
    UINT height = static_cast<UINT>(send(handle, combo ? CB_GETITEMHEIGHT : LB_GETITEMHEIGHT));
    return height ? height : 13;
}

// Both classes keep their owner-draw bits in the same places.
static_assert(CBS_OWNERDRAWFIXED == LBS_OWNERDRAWFIXED &&
              CBS_OWNERDRAWVARIABLE == LBS_OWNERDRAWVARIABLE);

bool drawnByOwner(const Window& w) {
    return (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// A combo box: its field with the current item (drawn by the owner, or the text of a
// drop-down list) and the arrow beside it.
void paintComboBox(HWND handle, Window& w, Canvas& canvas, const RECT& r, COLORREF text) {
    ControlState* state = w.control.get();
    int current = state ? state->currentItem() : -1;
    UINT height = paintListFace(handle, canvas, r, true);
    RECT field{r.left + 2, r.top + 2, r.right - 18, r.top + 2 + static_cast<LONG>(height) + 4};
    RECT arrow{r.right - 18, r.top + 2, r.right - 2, field.bottom};
    canvas.fill(arrow, colour(COLOR_BTNFACE));
    frame3d(canvas, arrow, false);
    if (current < 0)
        return;
    if (drawnByOwner(w))
        ownerDraw(handle, w, canvas, field, ODT_COMBOBOX, static_cast<UINT>(current),
                  ODS_COMBOBOXEDIT, static_cast<ULONG_PTR>(send(handle, CB_GETITEMDATA, current)));
    else if ((w.style & 3) == CBS_DROPDOWNLIST)
        canvas.text(field, state->itemTexts()[current], text, 0);
}

// A list box: the rows that fit, from the top index, drawn by the owner or as texts, the
// selected ones highlighted.
void paintListBox(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    ControlState* state = w.control.get();
    std::vector<std::u16string> items = state ? state->itemTexts() : std::vector<std::u16string>{};
    bool owner = drawnByOwner(w);
    UINT height = paintListFace(handle, canvas, r, false);
    int top = static_cast<int>(send(handle, LB_GETTOPINDEX));
    for (int i = top; i < static_cast<int>(send(handle, LB_GETCOUNT)); ++i) {
        RECT row{r.left + 2, r.top + 2 + (i - top) * static_cast<LONG>(height), r.right - 2, 0};
        row.bottom = row.top + static_cast<LONG>(height);
        if (row.bottom > r.bottom - 2)
            break;
        bool selected = send(handle, LB_GETSEL, i) > 0;
        if (owner) {
            ownerDraw(handle, w, canvas, row, ODT_LISTBOX, static_cast<UINT>(i),
                      selected ? ODS_SELECTED : 0,
                      static_cast<ULONG_PTR>(send(handle, LB_GETITEMDATA, i)));
            continue;
        }
        if (selected)
            canvas.fill(row, colour(COLOR_HIGHLIGHT));
        if (i < static_cast<int>(items.size()))
            canvas.text(row, items[i], colour(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT),
                        0);
    }
}

// A tab strip: the page's frame and each tab, the current one raised; an owner-drawn strip
// draws the tab's frame and its owner what is inside.
void paintTabs(HWND handle, Window& w, Canvas& canvas, const RECT& r, COLORREF text) {
    ControlState* state = w.control.get();
    std::vector<std::u16string> items = state ? state->itemTexts() : std::vector<std::u16string>{};
    int current = state ? state->currentItem() : -1;
    RECT page{r.left, r.top + 22, r.right, r.bottom};
    frame3d(canvas, page, false);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        RECT tab{};
        send(handle, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
        OffsetRect(&tab, r.left, r.top);
        if (i != current)
            OffsetRect(&tab, 0, 2);
        canvas.fill(tab, colour(COLOR_BTNFACE));
        frame3d(canvas, tab, false);
        if (w.style & TCS_OWNERDRAWFIXED) {
            TCITEMW item{};
            item.mask = TCIF_PARAM;
            send(handle, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            RECT inside = tab;
            InflateRect(&inside, -1, -1);
            ownerDraw(handle, w, canvas, inside, ODT_TAB, static_cast<UINT>(i),
                      i == current ? ODS_SELECTED : 0, static_cast<ULONG_PTR>(item.lParam));
            continue;
        }
        canvas.text(tab, items[i], text, 1);
    }
}

void paintControl(HWND handle, Window& w, Canvas& canvas, const RECT& r) {
    COLORREF text = colour((w.style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (isDialog(w))
        paintDialog(w, canvas, r);
    else if (classIs(w, WC_BUTTONW))
        paintButton(handle, w, canvas, r, text);
    else if (classIs(w, WC_STATICW))
        paintStatic(handle, w, canvas, r, text);
    else if (classIs(w, WC_EDITW))
        paintEdit(w, canvas, r, text);
    else if (classIs(w, WC_COMBOBOXW))
        paintComboBox(handle, w, canvas, r, text);
    else if (classIs(w, WC_LISTBOXW))
        paintListBox(handle, w, canvas, r);
    else if (classIs(w, WC_TABCONTROLW))
        paintTabs(handle, w, canvas, r, text);
    else {
        // Scroll bars, track bars, up-down controls: a raised face.
        canvas.fill(r, colour(COLOR_BTNFACE));
        frame3d(canvas, r, false);
    }
}

void paintTree(HWND handle, Canvas& canvas, POINT origin) {
    auto w = WindowManager::instance().findQuiet(handle);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    RECT r = w->rect;
    OffsetRect(&r, origin.x, origin.y);
    paintControl(handle, *w, canvas, r);
    RECT frame = frameOf(*w);
    POINT inner{r.left + frame.left, r.top + frame.top};
    std::vector<HWND> children = w->children;
    // The bottom of the z-order first, so that the top is painted last.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        paintTree(*it, canvas, inner);
}

} // namespace

void setPaintServices(const PaintServices& s) { services() = s; }

const PaintServices& paintServices() { return services(); }

} // namespace platform::ui

namespace desktop {

bool render(HWND window, const std::string& pngPath, std::string* error) {
    auto fail = [error](const char* why) {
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
    platform::ui::paintTree(window, *canvas, POINT{-w->rect.left, -w->rect.top});
    if (!visible)
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (!canvas->writePng(pngPath))
        return fail("cannot write the picture");
    return true;
}

} // namespace desktop
