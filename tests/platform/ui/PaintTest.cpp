#include "UiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/TestPictures.h"

#include <string>

namespace {

struct Drawn {
    UINT id;
    UINT item;
    UINT state;
    RECT rect;
    bool hasDC;
    UINT type = 0;
    ULONG_PTR data = 0;
};

struct Painting {
    std::vector<Drawn> drawn;
    int tab = 0;     // what the subclassed control shows
    int applied = 0; // what its owner took over when it drew it
};
Painting* gPainting = nullptr;

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_DRAWITEM || !gPainting)
        return FALSE;
    auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    EXPECT_EQ(draw->itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    gPainting->drawn.push_back({draw->CtlID, draw->itemID, draw->itemState, draw->rcItem,
                                draw->hDC != nullptr, draw->CtlType, draw->itemData});
    if (draw->hDC) // the context reaches real pixels
        FillRect(draw->hDC, &draw->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (draw->CtlID == 901)
        gPainting->applied = gPainting->tab;
    return TRUE;
}

class PaintTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gPainting = &painting;
        dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(900), nullptr, OwnerProc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        gPainting = nullptr;
        UiTest::TearDown();
    }
    // The controls drawn since the last call, in order.
    std::vector<UINT> drawnIds() {
        std::vector<UINT> ids;
        for (const Drawn& d : painting.drawn)
            ids.push_back(d.id);
        painting.drawn.clear();
        return ids;
    }
    HWND item(int id) const { return GetDlgItem(dialog, id); }

    Painting painting;
    HWND dialog = nullptr;
};

TEST_F(PaintTest, OwnersDrawWhenTheLoopPaintsOnceForEachInvalidation) {
    SendMessageW(item(902), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    SendMessageW(item(902), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
    EXPECT_TRUE(painting.drawn.empty()) << "nothing is painted before the loop runs";
    desktop::pump();
    ASSERT_EQ(painting.drawn.size(), 4u);
    for (const Drawn& d : painting.drawn)
        EXPECT_TRUE(d.hasDC) << d.id;
    RECT client;
    GetClientRect(item(903), &client);
    EXPECT_TRUE(EqualRect(&painting.drawn[3].rect, &client)) << "a static is drawn whole";
    EXPECT_EQ(painting.drawn[1].item, 0u);
    EXPECT_EQ(painting.drawn[2].item, 1u);
    EXPECT_EQ(painting.drawn[2].rect.top, painting.drawn[1].rect.bottom) << "one row after another";
    EXPECT_EQ(drawnIds(), (std::vector<UINT>{901, 902, 902, 903}));

    desktop::pump();
    EXPECT_TRUE(drawnIds().empty()) << "painted windows wait for the next invalidation";
    InvalidateRect(item(903), nullptr, TRUE);
    desktop::pump();
    EXPECT_EQ(drawnIds(), std::vector<UINT>{903});

    // A hidden control is painted when it is shown again.
    ShowWindow(item(903), SW_HIDE);
    InvalidateRect(item(903), nullptr, TRUE);
    desktop::pump();
    EXPECT_TRUE(drawnIds().empty());
    ShowWindow(item(903), SW_SHOW);
    desktop::pump();
    EXPECT_EQ(drawnIds(), std::vector<UINT>{903});

    // UpdateWindow paints at once; the item states say what the control shows.
    SetFocus(item(901));
    SendMessageW(item(902), LB_SETCURSEL, 1, 0);
    InvalidateRect(item(901), nullptr, TRUE);
    UpdateWindow(item(901));
    ASSERT_EQ(painting.drawn.size(), 1u);
    EXPECT_EQ(painting.drawn[0].state & ODS_FOCUS, static_cast<UINT>(ODS_FOCUS));
    painting.drawn.clear();
    desktop::pump(); // the list with its new selection
    ASSERT_EQ(painting.drawn.size(), 2u);
    EXPECT_EQ(painting.drawn[0].state & ODS_SELECTED, 0u);
    EXPECT_EQ(painting.drawn[1].state & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    // The button draws its focus as it gets and loses it.
    painting.drawn.clear();
    SetFocus(item(904));
    desktop::pump();
    ASSERT_EQ(drawnIds(), std::vector<UINT>{901});
    EnableWindow(item(903), FALSE);
    painting.drawn.clear();
    InvalidateRect(item(903), nullptr, TRUE);
    desktop::pump();
    ASSERT_EQ(painting.drawn.size(), 1u);
    EXPECT_EQ(painting.drawn[0].state & ODS_DISABLED, static_cast<UINT>(ODS_DISABLED));
}

WNDPROC gButtonProc = nullptr;

// A control that moves among its tabs with the arrow keys and has itself painted again.
LRESULT CALLBACK TabStripProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcW(gButtonProc, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        result |= DLGC_WANTARROWS;
    if (message == WM_KEYDOWN && wParam == VK_RIGHT && gPainting) {
        ++gPainting->tab;
        InvalidateRect(window, nullptr, FALSE);
    }
    return result;
}

TEST_F(PaintTest, WhatAKeyChangesReachesTheOwnerWhenTheControlIsPainted) {
    desktop::pump();
    gButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(item(901), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabStripProc)));
    desktop::tabTo(item(901));
    desktop::press(VK_RIGHT);
    desktop::press(VK_RIGHT);
    EXPECT_EQ(GetFocus(), item(901)) << "the arrows stay in the control";
    EXPECT_EQ(painting.applied, 2);
    SetWindowLongPtrW(item(901), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gButtonProc));
}

// A tab strip its owner draws asks for each tab, with the tab's rectangle and data and the
// current one selected, when the loop paints it and when it is rendered for a person.
TEST_F(PaintTest, OwnerDrawnTabStripsAskForEachTab) {
    desktop::pump();
    painting.drawn.clear();
    HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, u"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_OWNERDRAWFIXED, 5, 100,
                                200, 40, dialog, reinterpret_cast<HMENU>(905), module, nullptr);
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < 2; ++i) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT | TCIF_PARAM;
        tab.pszText = const_cast<LPWSTR>(i ? u"Графика" : u"Текст");
        tab.lParam = 40 + i;
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
    desktop::pump();
    ASSERT_EQ(painting.drawn.size(), 2u);
    for (UINT i = 0; i < 2; ++i) {
        const Drawn& d = painting.drawn[i];
        EXPECT_EQ(d.id, 905u);
        EXPECT_EQ(d.type, static_cast<UINT>(ODT_TAB));
        EXPECT_EQ(d.item, i);
        EXPECT_EQ(d.data, 40u + i);
        EXPECT_TRUE(d.hasDC);
        RECT expected{};
        SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&expected));
        EXPECT_TRUE(EqualRect(&d.rect, &expected)) << i;
        EXPECT_EQ((d.state & ODS_SELECTED) != 0, i == 0) << i;
    }

    // What the person chose is drawn selected at the next paint.
    painting.drawn.clear();
    desktop::choose(tabs, 1); // the button that had the focus is painted again too
    desktop::pump();
    std::vector<UINT> selected;
    for (const Drawn& d : painting.drawn)
        if (d.id == 905)
            selected.push_back(d.state & ODS_SELECTED);
    EXPECT_EQ(selected, (std::vector<UINT>{0, ODS_SELECTED}));

    // The picture for a person reaches the owner too.
    painting.drawn.clear();
    const std::string png = testpictures::File("owner-drawn-tabs.png");
    std::string error;
    ASSERT_TRUE(desktop::render(dialog, png, &error)) << error;
    std::vector<UINT> tabItems;
    for (const Drawn& d : painting.drawn)
        if (d.id == 905) {
            EXPECT_TRUE(d.hasDC);
            EXPECT_EQ(d.data, 40u + d.item);
            tabItems.push_back(d.item);
        }
    EXPECT_EQ(tabItems, (std::vector<UINT>{0, 1}));
}

TEST_F(PaintTest, AModalDialogIsPaintedBeforeThePersonActs) {
    DestroyWindow(dialog);
    std::vector<UINT> seenFirst;
    desktop::queueAction([&](HWND modal) {
        seenFirst = drawnIds();
        EndDialog(modal, IDOK);
    });
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(900), nullptr, OwnerProc, 0), IDOK);
    EXPECT_EQ(seenFirst, (std::vector<UINT>{901, 903}));
}

} // namespace
