// Controls the pages drive beyond the template's own: tab strips, track bars, edits that
// select on focus, combo boxes refilled, lists their owners draw, and messages posted to a
// window.
#include "UiTestSupport.h"
#include "platform/gdi/Gdi.h"

#include <string>
#include <utility>
#include <vector>

namespace {

struct Heard {
    bool refuseTabChange = false;
    std::vector<std::pair<WORD, WORD>> horizontal; // WM_HSCROLL codes and positions
    std::vector<UINT> posted;                      // private messages in the order they came
    std::vector<std::vector<UINT_PTR>> deleted;    // WM_DELETEITEM: type, control, item, data
};

Heard* gHeard = nullptr;

constexpr UINT kPrivate = WM_USER + 40;

INT_PTR CALLBACK HearingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING) {
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, gHeard->refuseTabChange);
            return TRUE;
        }
        return FALSE;
    case WM_HSCROLL:
        gHeard->horizontal.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case kPrivate:
    case kPrivate + 1:
        gHeard->posted.push_back(message * 100 + static_cast<UINT>(wParam));
        return TRUE;
    case WM_DELETEITEM: {
        const auto* item = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
        gHeard->deleted.push_back({item->CtlType, item->CtlID, item->itemID, item->itemData});
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class ControlTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gHeard = &heard;
        dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(500), nullptr, HearingProc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        gHeard = nullptr;
        UiTest::TearDown();
    }
    HWND item(int id) { return GetDlgItem(dialog, id); }
    std::vector<UINT> codes(int id) { return codesFrom(dialog, static_cast<UINT_PTR>(id)); }

    // A tab strip as a page makes one: a child of the dialog with its tabs added in order.
    HWND makeTabs(std::initializer_list<const char16_t*> texts) {
        HWND tabs =
            CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 150,
                            300, 60, dialog, reinterpret_cast<HMENU>(520), module, nullptr);
        int index = 0;
        for (const char16_t* text : texts) {
            TCITEMW tab{};
            tab.mask = TCIF_TEXT | TCIF_PARAM;
            tab.pszText = const_cast<LPWSTR>(text);
            tab.lParam = 1000 + index;
            SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index++),
                         reinterpret_cast<LPARAM>(&tab));
        }
        return tabs;
    }
    static int current(HWND tabs) {
        return static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    }

    Heard heard;
    HWND dialog = nullptr;
};

TEST_F(ControlTest, TabsAskTheirOwnerBeforeAPersonChangesThem) {
    HWND tabs = makeTabs({u"Текст", u"Графика", u"Фотографии"});
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(current(tabs), 0) << "the first tab added is the current one";

    // The program's own choice is not reported; a person's click is, asked first.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 1, 0), 0);
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 5, 0), -1);
    EXPECT_EQ(current(tabs), 1);
    EXPECT_TRUE(codes(520).empty());
    desktop::choose(tabs, 2);
    EXPECT_EQ(current(tabs), 2);
    EXPECT_EQ(codes(520), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(GetFocus(), tabs);

    // An owner that refuses keeps the tab where it was.
    heard.refuseTabChange = true;
    desktop::choose(tabs, 0);
    EXPECT_EQ(current(tabs), 2);
    EXPECT_EQ(codes(520).back(), static_cast<UINT>(TCN_SELCHANGING));
    heard.refuseTabChange = false;

    // The arrows move one tab at a time and stop at the ends without a word.
    struct Key {
        int key;
        int after;
        size_t codesAfter;
    } keys[] = {{VK_LEFT, 1, 5}, {VK_LEFT, 0, 7}, {VK_LEFT, 0, 7}, {VK_RIGHT, 1, 9}};
    for (const Key& k : keys) {
        desktop::press(k.key);
        EXPECT_EQ(current(tabs), k.after) << k.key;
        EXPECT_EQ(codes(520).size(), k.codesAfter) << k.key;
    }
    EXPECT_EQ(GetFocus(), tabs) << "the arrows stay in the tab strip";
}

TEST_F(ControlTest, TabsKeepTheirTextsAndDataAsTheyComeAndGo) {
    HWND tabs = makeTabs({u"Текст", u"Графика"});
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    TCITEMW first{};
    first.mask = TCIF_TEXT;
    first.pszText = const_cast<LPWSTR>(u"Обложка");
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&first)), 0);
    EXPECT_EQ(current(tabs), 2) << "the current tab moves with its item";

    WCHAR text[5];
    TCITEMW read{};
    read.mask = TCIF_TEXT | TCIF_PARAM;
    read.pszText = text;
    read.cchTextMax = 5;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::u16string(text), u"Граф") << "cut to the buffer with its terminator";
    EXPECT_EQ(read.lParam, 1001);
    EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&read)));

    // Tabs sit side by side in the strip, and the page area lies below them.
    RECT a{}, b{};
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a)));
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(a.right, b.left);
    EXPECT_EQ(a.top, b.top);
    RECT page{0, 0, 300, 60};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    EXPECT_GE(page.top, a.bottom);
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&page));
    EXPECT_EQ(page.top, 0) << "the two directions undo each other";
    EXPECT_EQ(page.right, 300);

    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 2, 0));
    EXPECT_EQ(current(tabs), -1) << "deleting the current tab leaves none current";
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
}

// A tab is as wide as its caption in the strip's font, with a little room on either side:
// a long caption does not run into the next tab, a short one leaves no wide gap.
TEST_F(ControlTest, TabsAreAsWideAsTheirCaptions) {
    HWND tabs = makeTabs({u"PS", u"Конфигурация", u"Эффекты", u"&Макет"});
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                             0, u"MS Shell Dlg");
    SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    HGDIOBJ previous = SelectObject(dc, font);
    const char16_t* shown[] = {u"PS", u"Конфигурация", u"Эффекты", u"Макет"};
    LONG left = -1;
    for (int i = 0; i < 4; ++i) {
        RECT tab{};
        ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tab)));
        SIZE text{};
        GetTextExtentPoint32W(dc, shown[i], int(std::char_traits<char16_t>::length(shown[i])),
                              &text);
        const LONG width = tab.right - tab.left;
        EXPECT_GE(width, text.cx + 12) << "tab " << i << " holds its caption";
        EXPECT_LE(width, std::max<LONG>(text.cx + 16, 24)) << "tab " << i << " follows its caption";
        if (left >= 0) {
            EXPECT_EQ(tab.left, left) << "tab " << i << " starts where the one before ends";
        }
        left = tab.right;
    }
    SelectObject(dc, previous);
    DestroyWindow(tabs);
    DeleteObject(font);
    DeleteDC(dc);
}

// A track bar moves itself (unlike a scroll bar) and reports each move, then the end of it.
TEST_F(ControlTest, TrackBarsMoveWithinTheirRangeAndReportEachMove) {
    HWND track = item(513);
    SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(-10, 40));
    SendMessageW(track, TBM_SETPAGESIZE, 0, 25);
    SendMessageW(track, TBM_SETPOS, TRUE, 100);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 40) << "held to the range";
    EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), -10);
    EXPECT_TRUE(heard.horizontal.empty()) << "the program's own moves are not reported";

    using Report = std::vector<std::pair<WORD, WORD>>;
    desktop::scroll(track, TB_PAGEUP);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 15);
    desktop::scroll(track, TB_THUMBTRACK, 2);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 2);
    EXPECT_EQ(heard.horizontal, (Report{{TB_PAGEUP, 0},
                                        {TB_ENDTRACK, 0},
                                        {TB_THUMBTRACK, 2},
                                        {TB_THUMBPOSITION, 2},
                                        {TB_ENDTRACK, 0}}));

    // The keys: each moves by its step; at the end nothing more is reported.
    heard.horizontal.clear();
    desktop::tabTo(track);
    struct Key {
        int key;
        int position;
    } keys[] = {{VK_RIGHT, 3}, {VK_UP, 2},     {VK_NEXT, 27}, {VK_END, 40},
                {VK_END, 40},  {VK_HOME, -10}, {VK_LEFT, -10}};
    for (const Key& k : keys) {
        desktop::press(k.key);
        EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), k.position) << k.key;
    }
    EXPECT_EQ(heard.horizontal, (Report{{TB_LINEDOWN, 0},
                                        {TB_ENDTRACK, 0},
                                        {TB_LINEUP, 0},
                                        {TB_ENDTRACK, 0},
                                        {TB_PAGEDOWN, 0},
                                        {TB_ENDTRACK, 0},
                                        {TB_BOTTOM, 0},
                                        {TB_ENDTRACK, 0},
                                        {TB_TOP, 0},
                                        {TB_ENDTRACK, 0}}));
    EXPECT_EQ(GetFocus(), track);
}

// An edit that selects its text on focus and keeps its caret across a rewrite, as the
// name fields do.
TEST_F(ControlTest, EditSelectionsAndTheFocusNotifications) {
    HWND edit = item(502);
    ASSERT_EQ(GetFocus(), edit) << "the dialog's first tab stop";
    EXPECT_EQ(codes(502), (std::vector<UINT>{EN_SETFOCUS}));
    desktop::tabTo(item(503));
    SetWindowTextW(edit, u"Иванов");
    // A single-line edit reports a text the program sets, so a handler that writes back a
    // corrected text hears its own change again.
    EXPECT_EQ(codes(502), (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE, EN_CHANGE}));
    struct Case {
        int start, end;
        DWORD wantStart, wantEnd;
    } selections[] = {
        {0, -1, 0, 6}, // everything
        {4, 2, 2, 4},  // the lower end first
        {3, 99, 3, 6}, // held to the text
        {-1, 0, 6, 6}, // no selection; the caret stays at its end
        {0, 0, 0, 0},
    };
    for (const Case& c : selections) {
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        DWORD start = 99, end = 99;
        LRESULT both = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                    reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << "," << c.end;
        EXPECT_EQ(both, MAKELRESULT(c.wantStart, c.wantEnd));
    }
    EXPECT_EQ(codes(502).size(), 4u) << "selecting is no change";

    desktop::tabTo(edit);
    desktop::tabTo(item(503));
    std::vector<UINT> all = codes(502);
    EXPECT_EQ(std::vector<UINT>(all.begin() + 4, all.end()),
              (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS}));

    // A limit stops typing and says so.
    SendMessageW(edit, EM_LIMITTEXT, 8, 0);
    desktop::type(edit, u"ич!");
    EXPECT_EQ(textOf(edit), u"Иванович");
    EXPECT_EQ(GetWindowTextLengthW(edit), 8);
    EXPECT_EQ(codes(502).back(), static_cast<UINT>(EN_MAXTEXT));
}

// A selection made with Shift and the left arrow ends before it starts; typing, the
// backspace key and EM_GETSEL take it from its lower end all the same, and the text after
// it stays.
TEST_F(ControlTest, EditSelectionsMadeLeftwardsAreReplacedInPlace) {
    HWND edit = item(502);
    const struct {
        std::u16string_view typed, want;
    } cases[] = {
        {u"X", u"LetXer"},
        {u"\b", u"Leter"},
    };
    for (const auto& c : cases) {
        SetWindowTextW(edit, u"");
        desktop::type(edit, u"Letter");
        desktop::press(VK_LEFT);
        desktop::press(VK_LEFT);
        desktop::press(VK_LEFT, true);
        DWORD start = 99, end = 99;
        LRESULT both = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                    reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 3u);
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(both, MAKELRESULT(3, 4));
        desktop::type(edit, c.typed);
        EXPECT_EQ(textOf(edit), c.want);
    }
    // A replacement the program makes over a leftward selection takes its place too.
    SetWindowTextW(edit, u"");
    desktop::type(edit, u"Letter");
    desktop::press(VK_LEFT, true);
    desktop::press(VK_LEFT, true);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"gal"));
    EXPECT_EQ(textOf(edit), u"Lettgal");
}

// Lists are emptied and refilled when what they offer depends on another choice.
TEST_F(ControlTest, ComboBoxesRefilledByTheProgram) {
    HWND list = item(507);
    for (const char16_t* text : {u"A4", u"A5"})
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Letter")), 0);
    EXPECT_EQ(SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"Legal")),
              3)
        << "-1 adds at the end";
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 4);
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(textOf(list), u"A4");

    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(textOf(list), u"") << "the field is emptied with the list";
    EXPECT_EQ(SendMessageW(list, CB_INSERTSTRING, 3, reinterpret_cast<LPARAM>(u"B5")), CB_ERR)
        << "no place past the end";
    EXPECT_TRUE(codes(507).empty());
}

// A list of one choice, as the font and form lists are: the program's changes are silent,
// the choice follows its item as items come and go, and a person's click is reported.
TEST_F(ControlTest, SingleChoiceListsKeepTheirChoiceAsItemsComeAndGo) {
    HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, 150,
                                120, 60, dialog, reinterpret_cast<HMENU>(521), module, nullptr);
    ASSERT_NE(list, nullptr);
    for (const char16_t* text : {u"Arial", u"Courier New", u"Times New Roman"}) {
        LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), 100 + index);
    }
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 3, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2) << "a bad index leaves the choice";
    EXPECT_TRUE(codes(521).empty());

    desktop::choose(list, 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(codes(521), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));

    // Texts are read with their length first, into a buffer one longer.
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, 1, 0);
    ASSERT_EQ(length, 11);
    std::u16string text(static_cast<size_t>(length) + 1, u'?');
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text.data())), 11);
    EXPECT_EQ(text, std::u16string(u"Courier New") + u'\0');
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 7, 0), LB_ERR);

    // Deleting before the choice moves it up with its item; deleting the chosen item
    // leaves nothing chosen.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2) << "the items left";
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 101);
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 4, 0), LB_ERR);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(codes(521).size(), 2u) << "only the person's click was reported";
}

// A list its owner draws holds only the owner's data, and the owner hears of every item that
// goes: one deleted, all of them when the list is emptied, those left when the control goes.
// A list box and a combo box alike.
TEST_F(ControlTest, OwnersOfDrawnListsHearOfEveryItemThatGoes) {
    const struct {
        const char16_t* control;
        DWORD style;
        UINT add, remove, reset, type;
    } kinds[] = {
        {WC_LISTBOXW, LBS_OWNERDRAWFIXED, LB_ADDSTRING, LB_DELETESTRING, LB_RESETCONTENT,
         ODT_LISTBOX},
        {WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CB_ADDSTRING, CB_DELETESTRING,
         CB_RESETCONTENT, ODT_COMBOBOX},
    };
    for (const auto& kind : kinds) {
        heard.deleted.clear();
        HWND list =
            CreateWindowExW(0, kind.control, u"", WS_CHILD | WS_VISIBLE | kind.style, 10, 150, 120,
                            60, dialog, reinterpret_cast<HMENU>(530), module, nullptr);
        ASSERT_NE(list, nullptr);
        for (LPARAM data : {11, 12, 13, 14})
            SendMessageW(list, kind.add, 0, data);
        EXPECT_EQ(SendMessageW(list, kind.remove, 1, 0), 3);
        EXPECT_EQ(SendMessageW(list, kind.remove, 3, 0), -1) << "no item 3 any more";
        SendMessageW(list, kind.reset, 0, 0);
        for (LPARAM data : {21, 22})
            SendMessageW(list, kind.add, 0, data);
        DestroyWindow(list);
        const UINT_PTR t = kind.type;
        EXPECT_EQ(heard.deleted, (std::vector<std::vector<UINT_PTR>>{{t, 530, 1, 12},
                                                                     {t, 530, 0, 11},
                                                                     {t, 530, 1, 13},
                                                                     {t, 530, 2, 14},
                                                                     {t, 530, 0, 21},
                                                                     {t, 530, 1, 22}}))
            << "type " << t;
    }
}

// The arrows, Home and End move a combo box's choice as a person's pick does, reported each
// time it moves; at either end of the list the choice stays, and nothing is reported.
TEST_F(ControlTest, KeysMoveAComboBoxChoiceWithinItsList) {
    HWND list = item(507);
    const struct {
        WPARAM key;
        int choice;
    } presses[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 2}, {VK_DOWN, 2},
                   {VK_UP, 1},   {VK_HOME, 0}, {VK_UP, 0},  {VK_LEFT, 0}};
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR) << "an empty list has no choice";
    for (const char16_t* text : {u"A4", u"A5", u"Letter"})
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    size_t reports = 0;
    for (const auto& press : presses) {
        const LRESULT before = SendMessageW(list, CB_GETCURSEL, 0, 0);
        SendMessageW(list, WM_KEYDOWN, press.key, 0);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), press.choice) << press.key;
        reports += before != press.choice ? 1 : 0;
    }
    EXPECT_EQ(textOf(list), u"A4");
    EXPECT_EQ(codes(507), std::vector<UINT>(reports, CBN_SELCHANGE));
}

// What is posted waits for the message loop and comes in the order it was posted, after
// what is sent at once.
TEST_F(ControlTest, PostedMessagesWaitForTheLoopInOrder) {
    ASSERT_TRUE(PostMessageW(dialog, kPrivate, 1, 0));
    ASSERT_TRUE(PostMessageW(dialog, kPrivate + 1, 2, 0));
    SendMessageW(dialog, kPrivate, 3, 0);
    EXPECT_EQ(heard.posted, (std::vector<UINT>{kPrivate * 100 + 3}));
    desktop::pump();
    EXPECT_EQ(heard.posted, (std::vector<UINT>{kPrivate * 100 + 3, kPrivate * 100 + 1,
                                               (kPrivate + 1) * 100 + 2}));

    HWND gone =
        CreateWindowExW(0, WC_STATICW, u"", WS_CHILD, 0, 0, 5, 5, dialog, nullptr, module, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(PostMessageW(gone, kPrivate, 4, 0)) << "nothing is posted to a closed window";
}

// A moved child has the size asked for, placed in its parent's client area.
TEST_F(ControlTest, MovedWindowsAndTheSystemColours) {
    HWND edit = item(502);
    ASSERT_TRUE(MoveWindow(edit, 12, 34, 56, 20, TRUE));
    RECT client{}, screen{};
    GetWindowRect(edit, &screen);
    EXPECT_EQ(screen.right - screen.left, 56);
    EXPECT_EQ(screen.bottom - screen.top, 20);
    GetClientRect(edit, &client);
    int border = GetSystemMetrics(SM_CXBORDER);
    EXPECT_EQ(client.right, 56 - 2 * border) << "inside the edit's border";
    EXPECT_EQ(client.bottom, 20 - 2 * border);
    POINT corner{screen.left, screen.top};
    ScreenToClient(dialog, &corner);
    EXPECT_EQ(corner.x, 12);
    EXPECT_EQ(corner.y, 34);
    EXPECT_EQ(ChildWindowFromPoint(dialog, POINT{14, 36}), edit);

    // Controls are painted in the system's colours, and the brushes named by a colour's
    // index plus one paint exactly that colour.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 4, 4};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_BTNFACE));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
