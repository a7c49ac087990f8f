/*
 * Lays out and paints an owner-drawn tab row inside a dialog's static control. Attach records the
 * dialog, the control's client rectangle and the row height. AddTab, RemoveTab and SetTabName keep
 * the name and width arrays in step, and Measure refills a width whenever a name is set. TabRect
 * places each tab by summing the widths before it, and both HitTest and Draw work from those
 * rectangles, so Attach must run before either.
 */
#include "ui/framework/GTabStrip.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/User.h"

#include <algorithm>
#include <string>

namespace {

// The text's extent in the stock GUI font.
SIZE Extent(const char16_t* text, int length) {
    // Measuring needs only a memory DC compatible with the screen; if it cannot be made, the
    // extent is 0 by 0, which leaves tabs at kMinimumWidth and the row height 0.
    SIZE size{};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return size;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

} // namespace

void GTabStrip::Attach(HWND dialog, int controlId) {
    dialog_ = dialog;
    controlId_ = controlId;
    current_ = 0;
    client_ = RECT{};
    if (HWND control = GetDlgItem(dialog, controlId))
        GetClientRect(control, &client_);
    // Only the height is used: it is the line height shared by every tab and by the frame below
    // them.
    rowHeight_ = Extent(u"Wg", 2).cy;
}

void GTabStrip::Measure(int index) {
    const KvWString& name = names_[size_t(index)];
    // The four blanks are the padding; a name 20 pixels wide with 12 pixels of blanks gives 32,
    // which is raised to 42.
    const int width = Extent(name.data(), int(name.length())).cx + Extent(u"    ", 4).cx;
    widths_[size_t(index)] = WORD(std::max(width, int(kMinimumWidth)));
}

int GTabStrip::AddTab(const KvWString& name) {
    // When all five slots are full nothing is added and the answer is 4, the index of the existing
    // last tab.
    if (count_ < kMaxTabs) {
        names_[size_t(count_)] = name;
        Measure(count_);
        ++count_;
    }
    return count_ - 1;
}

void GTabStrip::RemoveTab(int index) {
    if (!Valid(index))
        return;
    for (int i = index; i + 1 < count_; ++i) {
        names_[size_t(i)] = names_[size_t(i) + 1];
        widths_[size_t(i)] = widths_[size_t(i) + 1];
    }
    --count_;
    names_[size_t(count_)] = KvWString();
    widths_[size_t(count_)] = 0;
    // The current index follows its tab: with four tabs, current 3 and tab 1 removed, current
    // becomes 2, still the same tab.
    if (current_ == index)
        current_ = 0;
    else if (current_ > index)
        --current_;
}

void GTabStrip::SetTabName(int index, const KvWString& name) {
    if (!Valid(index))
        return;
    names_[size_t(index)] = name;
    Measure(index);
}

void GTabStrip::TabName(int index, KvWString& name) const {
    name = Valid(index) ? names_[size_t(index)] : KvWString();
}

void GTabStrip::TabRect(int index, RECT& rect) const {
    rect = RECT{};
    if (!Valid(index))
        return;
    // With widths 50 and 42, tab 1 spans from client left + 50 to + 92; every tab is rowHeight_ +
    // 6 tall from the client top.
    int left = client_.left;
    for (int i = 0; i < index; ++i)
        left += widths_[size_t(i)];
    rect = RECT{left, client_.top, left + widths_[size_t(index)], client_.top + rowHeight_ + 6};
}

int GTabStrip::HitTest() {
    POINT point{};
    // The cursor comes in screen coordinates and is converted to the control's client coordinates,
    // which TabRect uses; when no tab contains it, the current tab stays as it was.
    GetCursorPos(&point);
    if (HWND control = GetDlgItem(dialog_, controlId_))
        ScreenToClient(control, &point);
    for (int i = 0; i < count_; ++i) {
        RECT rect;
        TabRect(i, rect);
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
            point.y < rect.bottom) {
            current_ = WORD(i);
            break;
        }
    }
    return current_;
}

void GTabStrip::SetCurrent(int index) {
    if (Valid(index))
        current_ = WORD(index);
}

void GTabStrip::Invalidate() {
    if (HWND control = GetDlgItem(dialog_, controlId_))
        InvalidateRect(control, nullptr, TRUE);
}

void GTabStrip::Next() {
    if (current_ + 1 < count_) {
        ++current_;
        Invalidate();
    }
}

void GTabStrip::Previous() {
    if (current_ > 0) {
        --current_;
        Invalidate();
    }
}

void GTabStrip::Draw(const DRAWITEMSTRUCT& item, int which) {
    HDC dc = item.hDC;
    const RECT& area = item.rcItem;
    // The pens are made for each call and deleted only after the original pen is selected back,
    // since a pen still selected into a DC cannot be deleted.
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    HGDIOBJ oldPen = SelectObject(dc, light);
    if (which == 0) {
        // The frame of the page below the tabs: light at the top and left, shadow and black
        // at the right and bottom.
        const int top = area.top + rowHeight_ + 5;
        // top is one row above the tabs' bottom edge, so when rcItem matches the client rectangle
        // the frame's top line runs along the tabs' last row.
        MoveToEx(dc, area.left, area.bottom - 1, nullptr);
        LineTo(dc, area.left, top);
        LineTo(dc, area.right - 1, top);
        SelectObject(dc, shadow);
        MoveToEx(dc, area.right - 2, top + 1, nullptr);
        LineTo(dc, area.right - 2, area.bottom - 2);
        LineTo(dc, area.left, area.bottom - 2);
        SelectObject(dc, black);
        MoveToEx(dc, area.right - 1, top, nullptr);
        LineTo(dc, area.right - 1, area.bottom - 1);
        LineTo(dc, area.left - 1, area.bottom - 1);
    } else {
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        for (int i = 0; i < count_; ++i) {
            RECT tab;
            TabRect(i, tab);
            const bool current = i == current_;
            // Tabs are clipped to the item area: other tabs stop 2 pixels short of the right edge,
            // while the current one may reach it; a tab clipped to nothing is skipped.
            tab.right = std::min<LONG>(tab.right, area.right - (current ? 0 : 2));
            if (tab.right <= tab.left)
                continue;
            if (!current)
                tab.top += 2;
            FillRect(dc, &tab, face);
            SelectObject(dc, shadow);
            MoveToEx(dc, tab.right - 2, tab.top + 2, nullptr);
            LineTo(dc, tab.right - 2, tab.bottom);
            SelectObject(dc, black);
            MoveToEx(dc, tab.right - 1, tab.top + 2, nullptr);
            LineTo(dc, tab.right - 1, tab.bottom);
            SelectObject(dc, light);
            MoveToEx(dc, tab.left, tab.bottom, nullptr);
            LineTo(dc, tab.left, tab.top + 2);
            LineTo(dc, tab.left + 2, tab.top);
            LineTo(dc, tab.right - 2, tab.top);
            // Only the other tabs get a line on their last row; the current tab's fill is left
            // uncut there.
            if (!current) {
                MoveToEx(dc, tab.left, tab.bottom - 1, nullptr);
                LineTo(dc, tab.right, tab.bottom - 1);
            }
            // The name, shortened until it fits.
            std::u16string text(names_[size_t(i)].data(), names_[size_t(i)].length());
            // The room leaves 3 pixels on each side; characters are dropped from the end until the
            // measured text fits, possibly down to nothing.
            const int room = (tab.right - tab.left) - 6;
            SIZE size{};
            while (!text.empty()) {
                GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
                if (size.cx <= room)
                    break;
                text.pop_back();
            }
            // Centred: a 60-pixel tab with text 30 pixels wide draws the text 15 pixels in.
            const int x = tab.left + ((tab.right - tab.left) - size.cx) / 2;
            ExtTextOutW(dc, x, tab.top + 3, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
            if (current && (item.itemState & ODS_FOCUS)) {
                RECT focus{tab.left + 3, tab.top + 3, tab.right - 3, tab.bottom - 2};
                DrawFocusRect(dc, &focus);
            }
        }
        DeleteObject(face);
        SelectObject(dc, oldFont);
    }
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(light);
}
