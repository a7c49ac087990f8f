/*
 * Drives a dialog made from resource template 500 with simulated input (desktop::click, type,
 * press, choose, spin, scroll) and checks the notifications its controls send, the state they keep
 * and where they sit. RecordingProc writes what the dialog hears into the Seen that gSeen points
 * at; the fixture sets gSeen before creating the dialog and clears it in TearDown. codes(id) reads
 * the notification codes recorded for one control. The later tests install WordCanvas or
 * CountingCanvas through setPaintServices to see what desktop::render and renderMessageBox draw,
 * and then put the GDI services back.
 */
#include "UiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/PaintServices.h"
#include "tests/support/TestPictures.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>

namespace {

// What the test dialog's procedure saw, and how it answers.
struct Seen {
    // The lParam given to CreateDialogParamW, copied on WM_INITDIALOG.
    LPARAM initParameter = 0;
    std::vector<UINT> order; // WM_MEASUREITEM and WM_INITDIALOG, as they came
    // Copy of the last UDN_DELTAPOS notification: the old position and the step asked for.
    NMUPDOWN lastDelta{};
    // When true the dialog answers UDN_DELTAPOS with 1, which refuses the step.
    bool refuseSpin = false;
    std::vector<UINT> scrolls;                     // WM_VSCROLL codes
    std::vector<std::pair<WORD, WORD>> horizontal; // WM_HSCROLL codes and positions
    // The wParam of each WM_CONTEXTMENU, the window that was right-clicked.
    std::vector<HWND> contextMenus;
    // The iCtrlId of each WM_HELP.
    std::vector<int> helpIds;
    // Client points of the WM_LBUTTONDOWN messages that reach the dialog window itself.
    std::vector<POINT> mouseDowns;
    std::vector<std::pair<WORD, WORD>> keysToItems; // key, caret
    // What RecordingProc returns for WM_VKEYTOITEM.
    INT_PTR keyAnswer = -1;
    HCURSOR hand = nullptr;                          // set over the owner-drawn static
    std::vector<std::pair<UINT, RECT>> drawn;        // control id, item rectangle
    // The default is the same handle CountingCanvas::beginControl hands out, so rendering with
    // that canvas passes RecordingProc's check.
    HDC expectedDC = reinterpret_cast<HDC>(0x4D4D0); // null: paint red, read it back
    // Pixel (1, 1) of the item's DC, read after each red fill.
    std::vector<COLORREF> paintedBack;
    bool throughWindowDC = false; // paint on the control's own GetDC instead of the item's
};

// Points at the running test's Seen from SetUp to TearDown. RecordingProc dereferences it
// unchecked, so the dialog must only get messages in that span.
Seen* gSeen = nullptr;

// Records the messages the tests look at and answers as a dialog procedure does: TRUE when
// handled, with any result meant for the sender placed in DWLP_MSGRESULT, and FALSE to let default
// handling go on.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        gSeen->initParameter = lParam;
        // order shows WM_MEASUREITEM arriving before WM_INITDIALOG.
        gSeen->order.push_back(message);
        return TRUE;
    case WM_MEASUREITEM:
        gSeen->order.push_back(message);
        // Every owner-drawn item is made 18 pixels high; IsMadeFromTheCompiledTemplate reads this
        // back with CB_GETITEMHEIGHT.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 18;
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == UDN_DELTAPOS) {
            // NMUPDOWN starts with its NMHDR, so the same lParam can be read as the whole
            // structure.
            gSeen->lastDelta = *reinterpret_cast<NMUPDOWN*>(lParam);
            // A nonzero result refuses the change. Returning TRUE makes the dialog manager pass
            // DWLP_MSGRESULT back to the up-down.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, gSeen->refuseSpin ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_VSCROLL:
        gSeen->scrolls.push_back(LOWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        gSeen->horizontal.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SETCURSOR:
        // Over the picture the dialog sets its own cursor and says so in its message result.
        if (reinterpret_cast<HWND>(wParam) != GetDlgItem(dialog, 514) || !gSeen->hand)
            return FALSE;
        SetCursor(gSeen->hand);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_CONTEXTMENU:
        gSeen->contextMenus.push_back(reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_HELP:
        gSeen->helpIds.push_back(reinterpret_cast<HELPINFO*>(lParam)->iCtrlId);
        return TRUE;
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Each request is kept with its control id and item rectangle, however it is painted
        // afterwards.
        gSeen->drawn.emplace_back(draw->CtlID, draw->rcItem);
        // With a DC expected, only the handle is checked and nothing is drawn.
        if (gSeen->expectedDC) {
            EXPECT_EQ(draw->hDC, gSeen->expectedDC);
            return TRUE;
        }
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Either fill the control's whole client area through its own GetDC, or fill only the item
        // rectangle on the DC it was handed. Both paths are read back through the handed DC at (1,
        // 1), which shows whether the drawing reached it.
        if (gSeen->throughWindowDC) {
            HDC own = GetDC(draw->hwndItem);
            RECT client{};
            GetClientRect(draw->hwndItem, &client);
            FillRect(own, &client, red);
            ReleaseDC(draw->hwndItem, own);
        } else {
            FillRect(draw->hDC, &draw->rcItem, red);
        }
        DeleteObject(red);
        gSeen->paintedBack.push_back(GetPixel(draw->hDC, 1, 1));
        return TRUE;
    }
    case WM_VKEYTOITEM:
        gSeen->keysToItems.emplace_back(LOWORD(wParam), HIWORD(wParam));
        // For WM_VKEYTOITEM the procedure's return value goes straight back to the list box, not
        // through DWLP_MSGRESULT.
        return gSeen->keyAnswer;
    case WM_LBUTTONDOWN:
        // GET_X_LPARAM and GET_Y_LPARAM keep the sign of negative client coordinates, which LOWORD
        // and HIWORD would lose.
        gSeen->mouseDowns.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return TRUE;
    default:
        return FALSE;
    }
}

// A dialog whose OK button opens the same dialog over it.
INT_PTR CALLBACK SubDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The module comes in as the init parameter and is kept in DWLP_USER, so the OK handler can
    // load template 600 again from it.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        auto module = reinterpret_cast<HMODULE>(GetWindowLongPtrW(dialog, DWLP_USER));
        // A nested modal call returns only when the inner dialog ends, so each OK stacks one more
        // dialog over the one that opened it.
        DialogBoxParamW(module, MAKEINTRESOURCEW(600), dialog, SubDialogProc,
                        reinterpret_cast<LPARAM>(module));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        // Cancel ends only the dialog that receives it; the one below goes on.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Fixture holding one modeless dialog from template 500 per test, together with the Seen that its
// procedure fills. item and codes look up a control and its recorded notifications by id.
class DialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // This is set before the dialog exists, because CreateDialogParamW already sends
        // WM_MEASUREITEM and WM_INITDIALOG, and both write through gSeen.
        gSeen = &seen;
        // The 77 comes back as Seen::initParameter.
        dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(500), nullptr, RecordingProc, 77);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        gSeen = nullptr;
        UiTest::TearDown();
    }
    HWND item(int id) { return GetDlgItem(dialog, id); }
    std::vector<UINT> codes(int id) { return codesFrom(dialog, static_cast<UINT_PTR>(id)); }

    Seen seen;
    HWND dialog = nullptr;
};

TEST_F(DialogTest, IsMadeFromTheCompiledTemplate) {
    EXPECT_EQ(seen.initParameter, 77);
    // The caption and the control texts come from the compiled template, with their non-ASCII
    // characters intact.
    EXPECT_EQ(textOf(dialog), u"\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430");
    WCHAR name[32];
    GetClassNameW(item(502), name, 32);
    EXPECT_EQ(std::u16string(name), u"Edit");
    EXPECT_EQ(textOf(item(505)), u"\u041a\u043d\u0438\u0436\u043d\u0430\u044f");

    // Dialog units of an 8-point font: 6 pixels per 4 across, 13 per 8 down.
    RECT units{7, 7, 47, 15};
    // Each value is x·6/4 or y·13/8, rounded to nearest. 7 gives 10.5→11 across and 11.375→11
    // down; 47 gives 70.5→71; 15 gives 24.375→24.
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_EQ(units.left, 11);
    EXPECT_EQ(units.top, 11);
    EXPECT_EQ(units.right, 71);
    EXPECT_EQ(units.bottom, 24);
    RECT label;
    GetWindowRect(item(501), &label);
    // MapWindowPoints with a null source turns the label's two screen corners into dialog client
    // coordinates, which must equal the mapped template rectangle.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&label), 2);
    EXPECT_TRUE(EqualRect(&label, &units));

    // A combo box is as high as its field; the height in the template is its open list's.
    RECT combo;
    GetWindowRect(item(507), &combo);
    EXPECT_EQ(combo.bottom - combo.top, 21);
    RECT list;
    GetWindowRect(item(509), &list);
    // A point 5 pixels inside list box 509 must hit the list itself, and not a combo box window
    // stretched to its template height.
    POINT below{list.left + 5, list.top + 5};
    ScreenToClient(dialog, &below);
    EXPECT_EQ(ChildWindowFromPoint(dialog, below), item(509));

    // The owner-drawn combo box is measured before the dialog initialises.
    EXPECT_EQ(seen.order, (std::vector<UINT>{WM_MEASUREITEM, WM_MEASUREITEM, WM_INITDIALOG}));
    // The 18 that RecordingProc's WM_MEASUREITEM answer set.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 516, CB_GETITEMHEIGHT, 0, 0), 18);
    EXPECT_EQ(GetFocus(), item(502)); // the first tab stop, as WM_INITDIALOG answered TRUE
    // Up-down 511 reports edit 510 as its buddy.
    EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageW(dialog, 511, UDM_GETBUDDY, 0, 0)),
              item(510));
}

TEST_F(DialogTest, ClicksOnCheckBoxesAndRadioButtons) {
    // Each click toggles the auto check box and sends BN_CLICKED.
    desktop::click(item(503));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 503), BST_CHECKED);
    desktop::click(item(503));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 503), BST_UNCHECKED);
    EXPECT_EQ(codes(503), (std::vector<UINT>{BN_CLICKED, BN_CLICKED}));
    CheckDlgButton(dialog, 503, BST_CHECKED); // the program's own change is not reported
    EXPECT_EQ(codes(503).size(), 2u);

    // Starting with 505 checked shows the click on 506 unchecking the other button of the group.
    CheckRadioButton(dialog, 505, 506, 505);
    desktop::click(item(506));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 505), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 506), BST_CHECKED);
    // The click also gave the button the focus, which the arrow key then moves from.
    EXPECT_EQ(GetFocus(), item(506));
    // An arrow key moves within the group and checks the button it lands on.
    desktop::press(VK_UP);
    EXPECT_EQ(GetFocus(), item(505));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 505), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 506), BST_UNCHECKED);
}

TEST_F(DialogTest, TypingChangesTheTextOneCharacterAtATime) {
    HWND edit = item(502);
    // Three characters typed one by one give one EN_CHANGE each.
    desktop::type(edit, u"\u0410\u0431\u0432");
    EXPECT_EQ(textOf(edit), u"\u0410\u0431\u0432");
    std::vector<UINT> changes;
    for (UINT code : codes(502))
        if (code == EN_CHANGE)
            changes.push_back(code);
    EXPECT_EQ(changes.size(), 3u);
    // Both start at 9 so an unwritten value would show; the caret must end after the third
    // character.
    DWORD start = 9, end = 9;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);

    // With a limit of 4 only the first of the two characters fits; the refused one sends
    // EN_MAXTEXT.
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    desktop::type(edit, u"\u0433\u0434");
    EXPECT_EQ(textOf(edit), u"\u0410\u0431\u0432\u0433");
    EXPECT_EQ(codes(502).back(), static_cast<UINT>(EN_MAXTEXT));
    // A typed \b acts as Backspace.
    desktop::type(edit, u"\b");
    EXPECT_EQ(textOf(edit), u"\u0410\u0431\u0432");
    // typeOver leaves only the new text, as the check shows.
    desktop::typeOver(edit, u"42");
    EXPECT_EQ(textOf(edit), u"42");

    // The number edit refuses letters; Tab takes the focus on and reports it.
    desktop::type(item(510), u"1x2");
    EXPECT_EQ(textOf(item(510)), u"12");
    desktop::press(VK_TAB);
    EXPECT_NE(GetFocus(), item(510));
    EXPECT_EQ(codes(510).back(), static_cast<UINT>(EN_KILLFOCUS));
}

TEST_F(DialogTest, ComboBoxesReportOnlyWhatThePersonDoes) {
    HWND list = item(507);
    for (const char16_t* text : {u"A4", u"Letter", u"A5"})
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The data stays with item 2 and is read back after the person picks it.
    SendMessageW(list, CB_SETITEMDATA, 2, 1234);
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 1, 0), 1);
    // An index past the end is refused and also clears the choice, so CB_GETCURSEL then gives
    // CB_ERR.
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(codes(507).empty());

    // choose opens the list, picks the item and closes the list, so the codes run from the focus
    // through the drop-down to the change.
    desktop::choose(list, 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 2, 0), 1234);
    EXPECT_EQ(codes(507), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                             CBN_SELCHANGE}));
    EXPECT_EQ(textOf(list), u"A5");
    // Starting at -1 searches from the first item. The match ignores case, so "letter" finds item
    // 1.
    EXPECT_EQ(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"letter")),
              1);
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXTLEN, 1, 0), 6);
    WCHAR text[16];
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 6);
    EXPECT_EQ(std::u16string(text), u"Letter");
    // Returns the count left. Removing item 0 shifts the chosen "A5" from index 2 to 1.
    EXPECT_EQ(SendMessageW(list, CB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1); // the selection moved up with its item
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);

    // The editable one types into its field.
    HWND editable = item(508);
    SendMessageW(editable, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Custom"));
    // The program's own choice fills the field without any notification.
    SendMessageW(editable, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(textOf(editable), u"Custom");
    EXPECT_TRUE(codes(508).empty());
    // After taking the focus, each of the two typed characters sends CBN_EDITUPDATE and then
    // CBN_EDITCHANGE.
    desktop::typeOver(editable, u"My");
    EXPECT_EQ(textOf(editable), u"My");
    EXPECT_EQ(codes(508), (std::vector<UINT>{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE,
                                             CBN_EDITUPDATE, CBN_EDITCHANGE}));
    desktop::tabTo(item(502));
    EXPECT_EQ(codes(508).back(), static_cast<UINT>(CBN_KILLFOCUS));
}

TEST_F(DialogTest, ListBoxesWithSeveralSelections) {
    HWND list = item(509);
    for (const char16_t* text : {u"one", u"two", u"three"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // In this list each click toggles its item and leaves the others selected.
    desktop::choose(list, 0);
    desktop::choose(list, 2);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 2);
    int selected[4] = {};
    // The buffer has room for 4 indexes; 2 are filled, lowest first.
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
    EXPECT_EQ(selected[0], 0);
    EXPECT_EQ(selected[1], 2);
    desktop::choose(list, 0); // a second click takes the item out again
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1);
    std::vector<UINT> changes;
    for (UINT code : codes(509))
        if (code == LBN_SELCHANGE)
            changes.push_back(code);
    // Three clicks, three LBN_SELCHANGE.
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 0, 0), LB_ERR); // not for several selections
    // MAKELPARAM(0, 2) takes items 0 through 2 inclusive, so all three are selected.
    SendMessageW(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 2));
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 3);

    // Keys go to the dialog first (WM_VKEYTOITEM): -2 keeps them, -1 lets the list move,
    // an index moves it there.
    struct Case {
        INT_PTR answer;
        int caret;
    } keys[] = {{-2, 0}, {-1, 1}, {-1, 2}, {0, 0}, {-2, 0}};
    desktop::tabTo(list);
    // Trace: -2 keeps the caret at 0, the two -1 answers move it to 1 and then 2, answering 0
    // sends it back to 0, and -2 keeps it there.
    for (const Case& k : keys) {
        seen.keyAnswer = k.answer;
        desktop::press(VK_DOWN);
        EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), k.caret) << k.answer;
    }
    // Every press asked the dialog first. The high word holds the caret before the move: 0 for the
    // second press and 1 for the third.
    ASSERT_EQ(seen.keysToItems.size(), 5u);
    EXPECT_EQ(seen.keysToItems[1], (std::pair<WORD, WORD>{VK_DOWN, 0}));
    EXPECT_EQ(seen.keysToItems[2], (std::pair<WORD, WORD>{VK_DOWN, 1}));
    EXPECT_EQ(GetFocus(), list) << "the arrows stay in the list";
}

TEST_F(DialogTest, UpDownAsksItsParentThenReportsThePosition) {
    HWND spin = item(511);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so the
    // range is 1 to 7 and up counts upward.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(7, 1));
    // Setting the position writes it into the buddy edit as text.
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    EXPECT_EQ(textOf(item(510)), u"5");
    // The notification carries the old position 5 and the step 1. The step is allowed, so the
    // buddy shows 6, and WM_VSCROLL reports the thumb position and then the end.
    desktop::spin(spin, 1);
    EXPECT_EQ(seen.lastDelta.iPos, 5);
    EXPECT_EQ(seen.lastDelta.iDelta, 1);
    EXPECT_EQ(textOf(item(510)), u"6");
    EXPECT_EQ(seen.scrolls, (std::vector<UINT>{SB_THUMBPOSITION, SB_ENDSCROLL}));

    // A refused step leaves the position, but the scroll report still comes.
    seen.refuseSpin = true;
    // Refused: the buddy keeps 6, yet two more scroll codes arrive, four in all.
    desktop::spin(spin, 1);
    EXPECT_EQ(textOf(item(510)), u"6");
    EXPECT_EQ(seen.scrolls.size(), 4u);
    seen.refuseSpin = false;
    desktop::spin(spin, 3);
    EXPECT_EQ(textOf(item(510)), u"7"); // held at the top of the range
    // lastDelta holds -1 although the position moved by two, so the move came as single steps,
    // each asked of the dialog.
    desktop::spin(spin, -2);
    EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 5);
    EXPECT_EQ(seen.lastDelta.iDelta, -1);
    // A buddy text that is no number is reported as an error, and so is one past what a
    // position holds, whatever its low bits say; the position stays.
    for (const char16_t* text : {u"", u"4294967297", u"-4294967291", u"99999999999999999999"}) {
        SetWindowTextW(item(510), text);
        const LRESULT answer = SendMessageW(spin, UDM_GETPOS, 0, 0);
        EXPECT_EQ(HIWORD(answer), 1) << std::u16string(text).size();
        EXPECT_EQ(LOWORD(answer), 5) << std::u16string(text).size();
    }
}

// A scroll bar reports what the person did and leaves moving the thumb to its owner; the
// thumb reaches no further than the range less the page.
TEST_F(DialogTest, ScrollBarsReportWhatThePersonDid) {
    HWND bar = item(512);
    // Range 25 to 400, page 10, position 100. SIF_DISABLENOSCROLL keeps the bar shown even when
    // nothing could scroll.
    SCROLLINFO info{
        sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 25, 400, 10, 100, 0};
    // SetScrollInfo returns the position now in force.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 100);
    SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &read));
    EXPECT_EQ(read.nMin, 25);
    EXPECT_EQ(read.nMax, 400);
    EXPECT_EQ(read.nPage, 10u);
    // RecordingProc only records these, so the thumb stays at 100 while the codes come.
    desktop::scroll(bar, SB_PAGERIGHT);
    desktop::scroll(bar, SB_THUMBTRACK, 400);
    using Report = std::vector<std::pair<WORD, WORD>>;
    // The furthest position is nMax - nPage + 1 = 400 - 10 + 1 = 391, so a drag to 400 is reported
    // as 391.
    EXPECT_EQ(seen.horizontal, (Report{{SB_PAGERIGHT, 0},
                                       {SB_ENDSCROLL, 0},
                                       {SB_THUMBTRACK, 391},
                                       {SB_THUMBPOSITION, 391},
                                       {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100) << "the owner moves the thumb";
    // Returns the previous position 100; the 500 asked for is held to 391.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 100);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 391);
}

TEST_F(DialogTest, EnterAndEscapeGoToTheDialogsButtons) {
    SetFocus(item(502));
    // Enter in an edit clicks the default button IDOK, and Escape clicks IDCANCEL, once each.
    desktop::press(VK_RETURN);
    desktop::press(VK_ESCAPE);
    EXPECT_EQ(codes(IDOK), (std::vector<UINT>{BN_CLICKED}));
    EXPECT_EQ(codes(IDCANCEL), (std::vector<UINT>{BN_CLICKED}));
    // A changed default button takes Enter.
    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
    // DM_SETDEFID also moves the default style: IDCANCEL gains BS_DEFPUSHBUTTON and IDOK loses it.
    EXPECT_EQ(GetWindowLongW(item(IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(item(IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    desktop::press(VK_RETURN);
    EXPECT_EQ(codes(IDCANCEL).size(), 2u);
}

// The static's own procedure, kept while WantsArrows replaces it and put back at the end of the
// test.
WNDPROC gSaved = nullptr;
// Each key of a WM_KEYDOWN that reached the subclassed static.
std::vector<WPARAM> gKeys;

// Lets the original procedure answer first, then adds DLGC_WANTARROWS to WM_GETDLGCODE, so the
// dialog manager hands arrow keys to the control instead of handling them itself.
LRESULT CALLBACK WantsArrows(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcW(gSaved, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        result |= DLGC_WANTARROWS;
    if (message == WM_KEYDOWN)
        gKeys.push_back(wParam);
    return result;
}

TEST_F(DialogTest, ASubclassedStaticTakesClicksAndArrowKeys) {
    HWND picture = item(514);
    // A click at client point (10, 5) sends STN_CLICKED and leaves the cursor at that point in
    // screen coordinates.
    desktop::click(picture, POINT{10, 5});
    EXPECT_EQ(codes(514), (std::vector<UINT>{STN_CLICKED}));
    POINT cursor, expected{10, 5};
    GetCursorPos(&cursor);
    ClientToScreen(picture, &expected);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y);

    gKeys.clear();
    // SetWindowLongPtrW returns the procedure it replaces.
    gSaved = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WantsArrows)));
    SetFocus(picture);
    // The arrow reaches the control, and the focus stays on it.
    desktop::press(VK_RIGHT);
    EXPECT_EQ(gKeys, (std::vector<WPARAM>{VK_RIGHT}));
    EXPECT_EQ(GetFocus(), picture);
    // Restored before the test ends, so the static is destroyed with its own procedure.
    SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gSaved));
}

TEST_F(DialogTest, MouseOnDisabledControlsHelpAndContextMenus) {
    HWND check = item(503);
    EnableWindow(check, FALSE);
    // A disabled control sends nothing, and the click lands on the dialog. The recorded point, in
    // dialog coordinates, still maps back onto the check box.
    desktop::click(check, POINT{3, 4});
    EXPECT_TRUE(codes(503).empty());
    ASSERT_EQ(seen.mouseDowns.size(), 1u); // the dialog under it gets the click
    EXPECT_EQ(ChildWindowFromPoint(dialog, seen.mouseDowns[0]), check);

    // WM_CONTEXTMENU names the clicked control in wParam.
    desktop::rightClick(item(502));
    EXPECT_EQ(seen.contextMenus, (std::vector<HWND>{item(502)}));
    // WM_HELP names the control by its id.
    desktop::help(item(507));
    EXPECT_EQ(seen.helpIds, (std::vector<int>{507}));
}

TEST_F(DialogTest, CursorsFollowTheMouseAndTheDialogsAnswer) {
    // Resource 400 of the module is the cursor RecordingProc sets over picture 514.
    seen.hand = LoadCursorW(module, MAKEINTRESOURCEW(400));
    ASSERT_NE(seen.hand, nullptr);
    desktop::moveMouse(item(514), POINT{3, 3});
    EXPECT_EQ(GetCursor(), seen.hand);
    // Over other controls the dialog answers FALSE, so their class cursors apply: the arrow for a
    // button, the I-beam for an edit.
    desktop::moveMouse(item(503), POINT{3, 3});
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << "the control's class cursor";
    desktop::moveMouse(item(502), POINT{3, 3});
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    // moveMouse leaves the cursor at the client point it was given.
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(item(502), &at);
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 3);
}

TEST_F(DialogTest, NumbersInControlsAndThePlaceOfAWindow) {
    // Trace: spaces around the digits are allowed, "-5" fails unless read as signed, 4294967295 is
    // the largest unsigned value and 4294967296 overflows it, and 2147483648 is one past the
    // largest signed value.
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } numbers[] = {
        {u"42", FALSE, 42, TRUE},
        {u"  42 ", FALSE, 42, TRUE},
        {u"-5", TRUE, UINT(-5), TRUE},
        {u"-5", FALSE, 0, FALSE},
        {u"4294967295", FALSE, 0xFFFFFFFF, TRUE},
        {u"4294967296", FALSE, 0, FALSE},
        {u"2147483648", TRUE, 0, FALSE},
        {u"12a", FALSE, 0, FALSE},
        {u"", FALSE, 0, FALSE},
    };
    for (const Case& n : numbers) {
        SetDlgItemTextW(dialog, 502, n.text);
        // 7 is neither TRUE nor FALSE, so a flag left unwritten would show.
        BOOL translated = 7;
        EXPECT_EQ(GetDlgItemInt(dialog, 502, &translated, n.isSigned), n.value) << n.isSigned;
        EXPECT_EQ(translated, n.translated);
    }
    // UINT(-12) read as signed prints -12. As unsigned, the same bits print 2^32 - 12 =
    // 4294967284.
    ASSERT_TRUE(SetDlgItemInt(dialog, 502, UINT(-12), TRUE));
    EXPECT_EQ(textOf(item(502)), u"-12");
    SetDlgItemInt(dialog, 502, UINT(-12), FALSE);
    EXPECT_EQ(textOf(item(502)), u"4294967284");

    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    ASSERT_TRUE(GetWindowPlacement(dialog, &place));
    RECT before;
    GetWindowRect(dialog, &before);
    // For a window that is neither minimised nor maximised, rcNormalPosition matches
    // GetWindowRect.
    EXPECT_TRUE(EqualRect(&place.rcNormalPosition, &before));
    // Moving the normal rectangle 30 across and 40 down moves the window by as much, and
    // SW_SHOWNORMAL keeps it shown.
    OffsetRect(&place.rcNormalPosition, 30, 40);
    place.showCmd = SW_SHOWNORMAL;
    ASSERT_TRUE(SetWindowPlacement(dialog, &place));
    RECT after;
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.bottom, before.bottom + 40);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // A zero length makes SetWindowPlacement fail, as the test expects.
    place.length = 0;
    EXPECT_FALSE(SetWindowPlacement(dialog, &place));
}

TEST_F(DialogTest, TheDumpShowsWhatAPersonSees) {
    // Clicked first so the dump shows the box checked.
    desktop::click(item(503));
    SendDlgItemMessageW(dialog, 507, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    SendDlgItemMessageW(dialog, 507, CB_SETCURSEL, 0, 0);
    ShowWindow(item(512), SW_HIDE);
    std::string text = desktop::dump(dialog);
    EXPECT_NE(text.find("Dialog template #500 \"Проверка\""), std::string::npos) << text;
    EXPECT_NE(text.find("  Button(check) #503 \"Двусторонняя печать\""), std::string::npos);
    EXPECT_NE(text.find("[x]"), std::string::npos);
    EXPECT_NE(text.find("ComboBox(list) #507 \"\""), std::string::npos);
    EXPECT_NE(text.find("items=[*A4]"), std::string::npos);
    // A hidden control is still listed, with its place and size in pixels and the word hidden.
    EXPECT_NE(text.find("ScrollBar #512 \"\" (11,169 165x16) hidden"), std::string::npos);
    EXPECT_NE(text.find("Static(bitmap) #515 \"\""), std::string::npos);
}

// A canvas that only counts what is drawn on it.
class CountingCanvas : public platform::ui::Canvas {
public:
    // Static, so the test can read them after render has let the canvas go.
    static inline int shapes = 0;
    static inline std::string written;
    void fill(const RECT&, COLORREF) override { ++shapes; }
    void frame(const RECT&, COLORREF) override { ++shapes; }
    void line(POINT, POINT, COLORREF) override { ++shapes; }
    void text(const RECT&, std::u16string_view, COLORREF, int) override { ++shapes; }
    void bitmap(const RECT&, HBITMAP) override { ++shapes; }
    // The same handle as Seen::expectedDC's default, so RecordingProc's check on the item's DC
    // passes without drawing.
    HDC beginControl(const RECT&) override { return reinterpret_cast<HDC>(0x4D4D0); }
    void endControl(HDC) override {}
    // Reports success without writing a file; written keeps the path it was given.
    bool writePng(const std::string& path, std::string*) override {
        written = path;
        return true;
    }
};

TEST_F(DialogTest, RenderingPaintsOwnerDrawnControlsThroughTheirOwner) {
    std::string error;
    // With empty services render fails and says why.
    platform::ui::setPaintServices({});
    EXPECT_FALSE(desktop::render(dialog, "dialog.png", &error));
    EXPECT_EQ(error, "the drawing services are not installed");
    platform::ui::PaintServices services;
    // The width and height passed to createCanvas are ignored here.
    services.createCanvas = [](int, int) -> std::unique_ptr<platform::ui::Canvas> {
        return std::make_unique<CountingCanvas>();
    };
    platform::ui::setPaintServices(services);
    // An owner-drawn list keeps the value it is given as item data; choosing item 0 gives the
    // field something to draw.
    SendDlgItemMessageW(dialog, 516, CB_ADDSTRING, 0, 7);
    SendDlgItemMessageW(dialog, 516, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(desktop::render(dialog, "dialog.png", &error)) << error;
    // Restored before the checks, so a failed assertion below still leaves GDI services for the
    // tests after it.
    platform::ui::setPaintServices(platform::ui::gdiPaintServices());
    EXPECT_EQ(CountingCanvas::written, "dialog.png");
    EXPECT_GT(CountingCanvas::shapes, 20);
    ASSERT_EQ(seen.drawn.size(), 2u);
    EXPECT_EQ(seen.drawn[0].first, 516u); // the combo box's field, drawn by its owner
    EXPECT_EQ(seen.drawn[1].first, 514u);
    // By the dialog-unit mapping above: 40 · 6/4 = 60 pixels across, and 20 · 13/8 = 32.5, rounded
    // to 33, down.
    EXPECT_EQ(seen.drawn[1].second.right, 60); // 40 by 20 dialog units
    EXPECT_EQ(seen.drawn[1].second.bottom, 33);
}

// A canvas that keeps what is drawn on it as words ("text:..." and "frame", in the order
// of drawing) and the texts in reading order (top to bottom, left to right).
class WordCanvas : public platform::ui::Canvas {
public:
    // Every frame and text call in drawing order, with texts prefixed "text:" and empty ones
    // included.
    static inline std::vector<std::u16string> drawn;
    // Non-empty texts with their top and left, so texts() can sort them by row and then by column.
    static inline std::vector<std::tuple<LONG, LONG, std::u16string>> placed;
    // The pixels filled, by colour.
    static inline std::map<COLORREF, long> filled;
    // The members are static, so a test clears them before each render, or the results of several
    // renders add up.
    static void clear() {
        drawn.clear();
        placed.clear();
        filled.clear();
    }
    // The pixels filled in colours the test takes: (red, green, blue) -> yes or no.
    template <class Take>
    static long filledIn(Take take) {
        long n = 0;
        for (const auto& [colour, pixels] : filled)
            if (take(GetRValue(colour), GetGValue(colour), GetBValue(colour)))
                n += pixels;
        return n;
    }
    void fill(const RECT& r, COLORREF colour) override {
        // Counts area, so pixels covered by overlapping fills count once per fill.
        filled[colour] += long(r.right - r.left) * long(r.bottom - r.top);
    }
    void frame(const RECT&, COLORREF) override { drawn.push_back(u"frame"); }
    void line(POINT, POINT, COLORREF) override {}
    void text(const RECT& rect, std::u16string_view text, COLORREF, int) override {
        drawn.push_back(u"text:" + std::u16string(text));
        if (!text.empty())
            placed.emplace_back(rect.top, rect.left, text);
    }
    void bitmap(const RECT&, HBITMAP) override {}
    HDC beginControl(const RECT&) override { return nullptr; }
    void endControl(HDC) override {}
    bool writePng(const std::string&, std::string*) override { return true; }
    // Tuples compare top first, then left, then text, so sorting gives reading order.
    static std::vector<std::u16string> texts() {
        std::vector<std::tuple<LONG, LONG, std::u16string>> sorted = placed;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::u16string> out;
        for (auto& [top, left, text] : sorted)
            out.push_back(text);
        return out;
    }
};

// Message boxes have no window; a person still sees them as the dialog they would be. A
// dialog opened from another is rendered from the action that runs in it.
TEST_F(DialogTest, MessageBoxesAndSubDialogsRenderForAPerson) {
    platform::ui::PaintServices services;
    services.createCanvas = [](int, int) -> std::unique_ptr<platform::ui::Canvas> {
        return std::make_unique<WordCanvas>();
    };
    platform::ui::setPaintServices(services);
    std::string error;
    const std::u16string question = u"Вы действительно хотите удалить выбранный элемент?";
    WordCanvas::clear();
    ASSERT_TRUE(desktop::renderMessageBox(u"Предупреждение", question,
                                          MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, "box.png",
                                          &error))
        << error;
    // Reading order puts the caption first, then the message, then the buttons from left to right.
    EXPECT_EQ(WordCanvas::texts(),
              (std::vector<std::u16string>{u"Предупреждение", question, u"OK", u"Отмена"}))
        << "the icon is a picture, not a text";
    // The default button's frame is drawn just before its caption, so the entry before
    // "text:Отмена" must be a frame.
    auto at = std::find(WordCanvas::drawn.begin(), WordCanvas::drawn.end(), u"text:Отмена");
    ASSERT_NE(at, WordCanvas::drawn.end());
    EXPECT_EQ(*(at - 1), u"frame") << "the second button is the default";
    EXPECT_EQ(FindWindowW(nullptr, u"Предупреждение"), nullptr) << "no window is left behind";

    // Long lines wrap between words; each kind of box has its buttons.
    WordCanvas::clear();
    // WordCanvas::text leaves the empty caption out of placed. The doubled question breaks after
    // the first word of its second copy, the last word that fits the line.
    ASSERT_TRUE(desktop::renderMessageBox(u"", question + u" " + question, MB_YESNOCANCEL,
                                          "box.png", &error));
    EXPECT_EQ(WordCanvas::texts(),
              (std::vector<std::u16string>{u"Вы действительно хотите удалить выбранный элемент? Вы",
                                           u"действительно хотите удалить выбранный элемент?",
                                           u"Да", u"Нет", u"Отмена"}));

    // Each icon is drawn as its picture, 32 pixels square before the text: the stop sign red,
    // the warning a yellow triangle, the question and the information a blue sign on white.
    const auto red = [](int r, int g, int b) { return r >= 192 && g < 64 && b < 64; };
    const auto yellow = [](int r, int g, int b) { return r >= 192 && g >= 192 && b < 64; };
    const auto blue = [](int r, int g, int b) { return b >= 160 && r < 64 && g < 64; };
    const auto white = [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; };
    // An icon passes when at least markPixels fall in its mark colours and groundPixels in its
    // ground colours; the warning triangle counts for both.
    struct Icon {
        UINT style;
        const char* name;
        bool (*mark)(int, int, int);
        long markPixels;
        bool (*ground)(int, int, int);
        long groundPixels;
    };
    // The unary + turns each captureless lambda into the plain function pointer the struct holds.
    const Icon icons[] = {
        {MB_ICONHAND, "stop", +red, 300, +white, 40},
        {MB_ICONEXCLAMATION, "warning", +yellow, 200, +yellow, 200},
        {MB_ICONQUESTION, "question", +blue, 30, +white, 300},
        {MB_ICONINFORMATION, "information", +blue, 30, +white, 300},
    };
    for (const Icon& icon : icons) {
        // SCOPED_TRACE names the icon in any failure below.
        SCOPED_TRACE(icon.name);
        WordCanvas::clear();
        ASSERT_TRUE(desktop::renderMessageBox(u"Сообщение", u"Текст", MB_OK | icon.style, "box.png",
                                              &error));
        EXPECT_GE(WordCanvas::filledIn(icon.mark), icon.markPixels);
        EXPECT_GE(WordCanvas::filledIn(icon.ground), icon.groundPixels);
        EXPECT_EQ(WordCanvas::texts(),
                  (std::vector<std::u16string>{u"Сообщение", u"Текст", u"OK"}));
        const auto text = std::find_if(WordCanvas::placed.begin(), WordCanvas::placed.end(),
                                       [](const auto& p) { return std::get<2>(p) == u"Текст"; });
        ASSERT_NE(text, WordCanvas::placed.end());
        // 10 + 32 = 42: the text must start no further left than the icon's 32 pixels after the
        // first 10.
        EXPECT_GE(std::get<1>(*text), 10 + 32) << "the text stands right of the icon";
    }
    WordCanvas::clear();
    ASSERT_TRUE(desktop::renderMessageBox(u"Сообщение", u"Текст", MB_OK, "box.png", &error));
    // White is not counted, since a box without an icon may still fill white areas.
    EXPECT_EQ(WordCanvas::filledIn(red) + WordCanvas::filledIn(yellow) + WordCanvas::filledIn(blue),
              0)
        << "no icon, no picture";

    HWND outer = nullptr;
    std::vector<std::u16string> inner;
    // The three actions take turns on the modal dialogs in the order queued. The first clicks OK
    // on the outer dialog, which opens the inner one through SubDialogProc. The second renders the
    // inner dialog and presses Escape. The third ends the outer one.
    desktop::queueAction([&](HWND modal) {
        outer = modal;
        desktop::click(GetDlgItem(modal, IDOK));
    });
    desktop::queueAction([&](HWND modal) {
        WordCanvas::clear();
        // A different handle shows that the second action ran in the nested dialog.
        EXPECT_NE(modal, outer);
        EXPECT_TRUE(desktop::render(modal, "inner.png", nullptr));
        inner = WordCanvas::texts();
        // Escape cancels only the inner dialog, so the outer one's loop resumes and the third
        // action closes it.
        desktop::press(VK_ESCAPE);
    });
    desktop::queueAction([](HWND modal) { EndDialog(modal, IDCANCEL); });
    DialogBoxParamW(module, MAKEINTRESOURCEW(600), nullptr, SubDialogProc,
                    reinterpret_cast<LPARAM>(module));
    platform::ui::setPaintServices(platform::ui::gdiPaintServices());
    // Template 600 in reading order: its text, then its two buttons.
    EXPECT_EQ(inner, (std::vector<std::u16string>{u"Вопрос", u"OK", u"Отмена"}));
}

// Labels show as a person reads them: "&" marks a mnemonic and is not drawn, "&&" draws one
// "&"; a static with SS_NOPREFIX and an edit show their text as it is.
TEST_F(DialogTest, LabelsDrawWithoutTheirMnemonicMarks) {
    struct Case {
        const WCHAR* windowClass;
        DWORD style;
        const WCHAR* text;
        const char16_t* drawn;
    };
    const Case cases[] = {
        {WC_BUTTONW, BS_AUTORADIOBUTTON, u"&Автоматически", u"Автоматически"},
        {WC_BUTTONW, BS_PUSHBUTTON, u"Save && &close", u"Save & close"},
        {WC_BUTTONW, BS_GROUPBOX, u"&Frame", u"Frame"},
        {WC_STATICW, SS_LEFT, u"&Label", u"Label"},
        {WC_STATICW, SS_LEFT | SS_NOPREFIX, u"&Raw", u"&Raw"},
        {WC_EDITW, 0, u"&Typed", u"&Typed"},
    };
    seen.expectedDC = nullptr; // the dialog's owner-drawn controls paint on the picture
    platform::ui::PaintServices services;
    services.createCanvas = [](int, int) -> std::unique_ptr<platform::ui::Canvas> {
        return std::make_unique<WordCanvas>();
    };
    platform::ui::setPaintServices(services);
    for (const Case& c : cases) {
        // Each label is destroyed after its render, so the next case's text is the only new one
        // drawn.
        HWND control = CreateWindowExW(0, c.windowClass, c.text, WS_CHILD | WS_VISIBLE | c.style,
                                       10, 300, 120, 14, dialog, nullptr, module, nullptr);
        ASSERT_NE(control, nullptr);
        WordCanvas::clear();
        EXPECT_TRUE(desktop::render(dialog, "labels.png", nullptr));
        const auto& drawn = WordCanvas::drawn;
        // The whole drawing log is searched, so the label only has to appear among the dialog's
        // texts.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"text:" + std::u16string(c.drawn)),
                  drawn.end())
            << "a label of " << std::char_traits<char16_t>::length(c.text) << " characters";
        DestroyWindow(control);
    }
    platform::ui::setPaintServices(platform::ui::gdiPaintServices());
}

// A static's text breaks between words as the system's text drawing does for its style, a
// button's only with BS_MULTILINE; each line is drawn on its own, one below the other. The
// test canvas counts six pixels a character.
TEST_F(DialogTest, LabelsBreakIntoLinesWhereTheirStyleWraps) {
    struct Case {
        const WCHAR* windowClass;
        DWORD style;
        std::vector<std::u16string> lines;
    };
    const std::u16string text = u"один два три четыре пять шесть семь";
    // At six pixels a character, the 120-pixel control holds 20. "один два три четыре" is 19
    // characters, and adding " пять" makes 24, so the line breaks there. The check box loses room
    // to its box, so its lines are at most 17.
    const Case cases[] = {
        {WC_STATICW, SS_LEFT, {u"один два три четыре", u"пять шесть семь"}},
        {WC_STATICW, SS_CENTER, {u"один два три четыре", u"пять шесть семь"}},
        {WC_STATICW, SS_LEFTNOWORDWRAP, {text}},
        {WC_STATICW, SS_SIMPLE, {text}},
        {WC_BUTTONW,
         BS_AUTOCHECKBOX | BS_MULTILINE,
         {u"один два три", u"четыре пять шесть", u"семь"}},
        {WC_BUTTONW, BS_AUTOCHECKBOX, {text}},
        {WC_BUTTONW, BS_PUSHBUTTON | BS_MULTILINE, {u"один два три четыре", u"пять шесть семь"}},
        {WC_BUTTONW, BS_PUSHBUTTON, {text}},
    };
    seen.expectedDC = nullptr;
    platform::ui::PaintServices services;
    services.createCanvas = [](int, int) -> std::unique_ptr<platform::ui::Canvas> {
        return std::make_unique<WordCanvas>();
    };
    platform::ui::setPaintServices(services);
    for (const Case& c : cases) {
        HWND control =
            CreateWindowExW(0, c.windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | c.style, 10,
                            300, 120, 40, dialog, nullptr, module, nullptr);
        ASSERT_NE(control, nullptr);
        WordCanvas::clear();
        EXPECT_TRUE(desktop::render(dialog, "lines.png", nullptr));
        // The control's lines: from its first one, each a piece of its text.
        std::vector<std::u16string> drawn;
        for (const auto& [top, left, line] : WordCanvas::placed) {
            // rfind with position 0 is a starts-with test. Until the first line is found, other
            // dialog texts are skipped; after it, any text that is not inside the full string is
            // skipped.
            if (drawn.empty() ? line.rfind(u"один", 0) != 0 : text.find(line) == text.npos)
                continue;
            drawn.push_back(line);
        }
        EXPECT_EQ(drawn, c.lines) << "style " << c.style << " of class "
                                  << std::string(c.windowClass, c.windowClass + 6);
        DestroyWindow(control);
    }
    platform::ui::setPaintServices(platform::ui::gdiPaintServices());
}

TEST_F(DialogTest, TheGraphicsSideRendersAWindowToAPicture) {
    // The window's own device context covers its client area.
    HDC dc = GetDC(dialog);
    ASSERT_NE(dc, nullptr);
    RECT client{};
    GetClientRect(dialog, &client);
    RECT box{};
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, client.right);
    EXPECT_EQ(box.bottom, client.bottom);
    // ReleaseDC returns 1 when the context was released.
    EXPECT_EQ(ReleaseDC(dialog, dc), 1);

    seen.expectedDC = nullptr;
    SendDlgItemMessageW(dialog, 516, CB_ADDSTRING, 0, 7);
    SendDlgItemMessageW(dialog, 516, CB_SETCURSEL, 0, 0);
    const std::string png = testpictures::File("owner-drawn-combo-box.png");
    std::string error;
    ASSERT_TRUE(desktop::render(dialog, png, &error)) << error;
    // Owner-drawn controls draw through a context that reaches the picture.
    ASSERT_EQ(seen.paintedBack.size(), 2u);
    // Both owner-drawn controls, 516 and 514, read back red.
    EXPECT_EQ(seen.paintedBack[0], RGB(255, 0, 0));
    EXPECT_EQ(seen.paintedBack[1], RGB(255, 0, 0));

    // An owner that draws on the control's own context while it is asked reaches the
    // picture too, as it reaches the screen in the system.
    seen.paintedBack.clear();
    seen.throughWindowDC = true;
    ASSERT_TRUE(desktop::render(dialog, png, &error)) << error;
    EXPECT_EQ(seen.paintedBack, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(255, 0, 0)}));
    HDC elsewhere = GetDC(dialog);
    EXPECT_NE(GetPixel(elsewhere, 1, 1), RGB(255, 0, 0))
        << "outside a rendering, GetDC is the window's own";
    ReleaseDC(dialog, elsewhere);

    std::ifstream in(png, std::ios::binary);
    // The first 24 bytes hold the 8-byte PNG signature, the IHDR chunk's length and type, and then
    // its width and height.
    std::vector<uint8_t> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_TRUE(in.good());
    // Bytes 1 to 3 of the signature are the letters PNG.
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    // Reads a big-endian 32-bit value, the byte order PNG uses.
    auto be32 = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    RECT window{};
    GetWindowRect(dialog, &window);
    // The picture is as large as the whole window, frame included, not just its client area.
    EXPECT_EQ(be32(16), uint32_t(window.right - window.left));
    EXPECT_EQ(be32(20), uint32_t(window.bottom - window.top));
}

} // namespace
