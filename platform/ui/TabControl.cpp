// Tab controls: a row of tabs with one current; a click on another tab asks the parent
// (TCN_SELCHANGING, which can refuse), changes the tab and reports TCN_SELCHANGE. A strip
// whose owner draws it (TCS_OWNERDRAWFIXED) asks for each tab with WM_DRAWITEM when painted.
#include "platform/ui/PaintServices.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr int kTabHeight = 20;
constexpr int kTabPadding = 6;
constexpr int kMinimumTabWidth = 24;

struct TabItem {
    std::u16string text;
    LPARAM parameter = 0;
    int image = -1;
};

struct TabState : ControlState {
    std::vector<TabItem> items;
    int current = -1;

    void describe(std::u16string& out) const override {
        out += u" tabs=[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += u"|";
            if (static_cast<int>(i) == current)
                out += u"*";
            out += items[i].text;
        }
        out += u"]";
    }
    std::vector<std::u16string> itemTexts() const override {
        std::vector<std::u16string> texts;
        for (const TabItem& item : items)
            texts.push_back(item.text);
        return texts;
    }
    int currentItem() const override { return current; }
};

// A tab is as wide as its caption in the strip's font, with six pixels of room on either
// side and its edges; without the drawing services a character counts six pixels.
int tabWidth(const TabItem& item, HFONT font) {
    const std::u16string caption = shownLabel(item.text);
    const auto measure = paintServices().textExtent;
    const int text = measure ? static_cast<int>(measure(font, caption).cx)
                             : static_cast<int>(caption.size()) * 6;
    return std::max(kMinimumTabWidth, text + 2 * kTabPadding + 2);
}

RECT tabRect(const TabState& s, HFONT font, int index) {
    int x = 2;
    for (int i = 0; i < index; ++i)
        x += tabWidth(s.items[i], font);
    return RECT{x, 2, x + tabWidth(s.items[index], font), 2 + kTabHeight};
}

bool valid(const TabState& s, WPARAM index) {
    return static_cast<int>(index) >= 0 &&
           static_cast<int>(index) < static_cast<int>(s.items.size());
}

// The fields of a TCITEMW that its mask names, onto a tab.
void setItem(TabItem& tabItem, const TCITEMW& item) {
    if ((item.mask & TCIF_TEXT) && item.pszText)
        tabItem.text = item.pszText;
    if (item.mask & TCIF_PARAM)
        tabItem.parameter = item.lParam;
    if (item.mask & TCIF_IMAGE)
        tabItem.image = item.iImage;
}

// The fields of a tab that the TCITEMW's mask names, into it; the text cut to its buffer.
void getItem(const TabItem& tabItem, TCITEMW& item) {
    if ((item.mask & TCIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        size_t n = std::min<size_t>(static_cast<size_t>(item.cchTextMax) - 1, tabItem.text.size());
        std::copy_n(tabItem.text.begin(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & TCIF_PARAM)
        item.lParam = tabItem.parameter;
    if (item.mask & TCIF_IMAGE)
        item.iImage = tabItem.image;
}

// A new tab at the index (clamped to the row), the current tab staying the one it was; the
// first tab becomes current.
LRESULT insertItem(Window& w, TabState& s, WPARAM wParam, const TCITEMW* item) {
    if (!item)
        return -1;
    TabItem tabItem;
    setItem(tabItem, *item);
    int index = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.items.size()));
    s.items.insert(s.items.begin() + index, tabItem);
    if (s.current < 0)
        s.current = 0;
    else if (s.current >= index && s.items.size() > 1)
        ++s.current;
    w.needsPaint = true;
    return index;
}

// Removing the current tab leaves none current.
LRESULT deleteItem(Window& w, TabState& s, WPARAM wParam) {
    if (!valid(s, wParam))
        return FALSE;
    s.items.erase(s.items.begin() + static_cast<int>(wParam));
    if (s.current == static_cast<int>(wParam))
        s.current = -1;
    else if (s.current > static_cast<int>(wParam))
        --s.current;
    w.needsPaint = true;
    return TRUE;
}

// The display area of a window rectangle, or (larger) the window rectangle of a display area.
void adjustRect(RECT& rect, bool larger) {
    const int top = kTabHeight + 4;
    if (larger) {
        rect.left -= 4;
        rect.right += 4;
        rect.top -= top;
        rect.bottom += 4;
    } else {
        rect.left += 4;
        rect.right -= 4;
        rect.top += top;
        rect.bottom -= 4;
    }
}

// A click on a tab picks it, and takes the focus unless the style says never.
void clickAt(HWND tab, const Window& w, const TabState& s, POINT p) {
    for (size_t i = 0; i < s.items.size(); ++i) {
        RECT r = tabRect(s, w.font, static_cast<int>(i));
        if (PtInRect(&r, p)) {
            if (!(w.style & TCS_FOCUSNEVER))
                SetFocus(tab);
            tabPick(tab, static_cast<int>(i));
            return;
        }
    }
}

// The owner draws each tab of a strip it owns; the current one selected.
void paintTabs(HWND tab, Window& w, const TabState& s) {
    w.needsPaint = false;
    if (!(w.style & TCS_OWNERDRAWFIXED))
        return;
    UINT base = drawState(tab, w) & ~static_cast<UINT>(ODS_FOCUS);
    for (size_t i = 0; i < s.items.size(); ++i) {
        bool current = static_cast<int>(i) == s.current;
        drawItem(tab, w, ODT_TAB, static_cast<UINT>(i), base | (current ? ODS_SELECTED : 0),
                 tabRect(s, w.font, static_cast<int>(i)),
                 static_cast<ULONG_PTR>(s.items[i].parameter));
    }
}

} // namespace

void tabPick(HWND tab, int index) {
    auto w = WindowManager::instance().findQuiet(tab);
    if (!w)
        return;
    TabState& s = stateOf<TabState>(*w);
    if (!valid(s, static_cast<WPARAM>(index)) || index == s.current)
        return;
    NMHDR header{};
    if (notifyParent(tab, header, TCN_SELCHANGING))
        return;
    s.current = index;
    w->needsPaint = true;
    notifyParent(tab, header, TCN_SELCHANGE);
}

LRESULT CALLBACK TabControlProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = WindowManager::instance().findQuiet(tab);
    if (!w)
        return 0;
    TabState& s = stateOf<TabState>(*w);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(s.items.size());
    case TCM_INSERTITEMW:
        return insertItem(*w, s, wParam, reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
        auto* item = reinterpret_cast<TCITEMW*>(lParam);
        if (!item || !valid(s, wParam))
            return FALSE;
        if (message == TCM_GETITEMW) {
            getItem(s.items[wParam], *item);
            return TRUE;
        }
        setItem(s.items[wParam], *item);
        w->needsPaint = true;
        return TRUE;
    }
    case TCM_DELETEITEM:
        return deleteItem(*w, s, wParam);
    case TCM_DELETEALLITEMS:
        s.items.clear();
        s.current = -1;
        w->needsPaint = true;
        return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return s.current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
        int previous = s.current;
        if (!valid(s, wParam))
            return -1;
        s.current = static_cast<int>(wParam);
        w->needsPaint = true;
        return message == TCM_SETCURSEL ? previous : 0;
    }
    case TCM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !valid(s, wParam))
            return FALSE;
        *rect = tabRect(s, w->font, static_cast<int>(wParam));
        return TRUE;
    }
    case TCM_ADJUSTRECT:
        if (auto* rect = reinterpret_cast<RECT*>(lParam))
            adjustRect(*rect, wParam != 0);
        return 0;
    case WM_LBUTTONDOWN:
        clickAt(tab, *w, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_PAINT:
        paintTabs(tab, *w, s);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_LEFT && s.current > 0)
            tabPick(tab, s.current - 1);
        else if (wParam == VK_RIGHT && s.current + 1 < static_cast<int>(s.items.size()))
            tabPick(tab, s.current + 1);
        return 0;
    default:
        return DefWindowProcW(tab, message, wParam, lParam);
    }
}

} // namespace platform::ui
