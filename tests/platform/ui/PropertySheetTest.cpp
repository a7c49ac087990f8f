/*
 * Drives CommonPropertySheetUIW with a sheet function and two pages, and checks the exact order of
 * calls through a log. On PROPSHEETUI_REASON_INIT, SheetFunction adds two pages through the
 * pfnComPropSheet callback it is handed. It supplies a title on GET_INFO_HEADER and copies each
 * reported result into info->Result on SET_RESULT. PageCallback and PageProc log page creation,
 * reference calls and notifications. Every callback reaches the test's state through gRun, which
 * the fixture sets in SetUp and clears in TearDown, so callbacks must run only inside a test.
 */
#include "platform/ui/PropertySheet.h"
#include "UiTestSupport.h"

namespace {

// State shared by the callbacks. sheet and function are saved at INIT so PageProc can report a
// result on apply, and pages holds the handles returned when the two pages were added. refuseLeave
// makes PSN_KILLACTIVE refuse, and help adds PSP_HASHELP to both pages.
struct SheetRun {
    HMODULE module = nullptr;
    std::vector<std::string> log;
    HANDLE sheet = nullptr;
    PFNCOMPROPSHEET function = nullptr;
    LONG_PTR pages[2] = {};
    bool refuseLeave = false;
    bool help = false;
};

SheetRun* gRun = nullptr;

std::string pageName(LPARAM page) { return "page" + std::to_string(page); }

// Page callbacks come without a window. Any message other than create or release is logged as
// addref, which the logs show right after each page is added. Returning 1 lets creation go ahead.
UINT CALLBACK PageCallback(HWND window, UINT message, PROPSHEETPAGEW* page) {
    EXPECT_EQ(window, nullptr);
    const char* what = message == PSPCB_CREATE    ? "create "
                       : message == PSPCB_RELEASE ? "release "
                                                  : "addref ";
    gRun->log.push_back(what + pageName(page->lParam));
    return 1;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        // The page's lParam, 1 or 2, is kept in DWLP_USER so later notifications can name the page
        // and index pages[].
        SetWindowLongPtrW(page, DWLP_USER, record->lParam);
        gRun->log.push_back("init " + pageName(record->lParam));
        return TRUE;
    }
    LPARAM which = GetWindowLongPtrW(page, DWLP_USER);
    if (message == WM_DESTROY) {
        gRun->log.push_back("destroy " + pageName(which));
        return FALSE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    switch (reinterpret_cast<NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE:
        gRun->log.push_back("setactive " + pageName(which));
        return TRUE;
    case PSN_KILLACTIVE:
        gRun->log.push_back("killactive " + pageName(which));
        // The answer to PSN_KILLACTIVE goes through DWLP_MSGRESULT: TRUE keeps the page active, so
        // OK cannot close the sheet.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, gRun->refuseLeave ? TRUE : FALSE);
        return TRUE;
    case PSN_APPLY:
        gRun->log.push_back("apply " + pageName(which));
        // which is 1 or 2, so which - 1 picks this page's handle. Each apply reports CPSUI_OK,
        // which SheetFunction logs as SET_RESULT 1.
        gRun->function(gRun->sheet, CPSFUNC_SET_RESULT, gRun->pages[which - 1], CPSUI_OK);
        return TRUE;
    case PSN_RESET:
        gRun->log.push_back("reset " + pageName(which));
        return TRUE;
    case PSN_HELP:
        gRun->log.push_back("help " + pageName(which));
        return TRUE;
    default:
        return FALSE;
    }
}

LONG CALLBACK SheetFunction(PPROPSHEETUI_INFO info, LPARAM parameter) {
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        gRun->log.push_back("INIT");
        gRun->sheet = info->hComPropSheet;
        gRun->function = info->pfnComPropSheet;
        EXPECT_EQ(info->lParamInit, 99);
        for (int i = 0; i < 2; ++i) {
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            // Both pages use callbacks, so each logs addref when added and release when the sheet
            // ends.
            page.dwFlags = PSP_USECALLBACK | (gRun->help ? PSP_HASHELP : 0);
            page.hInstance = gRun->module;
            // Page 1 uses template 700 and page 2 uses template 800, and lParam numbers them from
            // 1.
            page.pszTemplate = MAKEINTRESOURCEW(i == 0 ? 700 : 800);
            page.pfnDlgProc = PageProc;
            page.lParam = i + 1;
            page.pfnCallback = PageCallback;
            gRun->pages[i] = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                   reinterpret_cast<LPARAM>(&page), 0);
            EXPECT_NE(gRun->pages[i], 0);
        }
        info->Result = 0;
        return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        gRun->log.push_back("GET_INFO_HEADER");
        auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(parameter);
        static char16_t title[] = u"Tarn";
        header->pTitle = title;
        // PSUIHDRF_PROPTITLE makes the sheet caption a prefix followed by this title, which the
        // first test expects; PSUIHDRF_NOAPPLYNOW asks for no Apply Now button.
        header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<PSETRESULT_INFO>(parameter);
        gRun->log.push_back("SET_RESULT " + std::to_string(result->Result));
        // The last reported result becomes the sheet's result and is written to the caller's
        // DWORD. After OK it is 1; after a cancel with no report, the 0 set at INIT remains.
        info->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        // The parameter is logged: DESTROY 1 after OK and DESTROY 0 after cancel.
        gRun->log.push_back("DESTROY " + std::to_string(parameter));
        return 1;
    default:
        return 0;
    }
}

class PropertySheetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        run.module = module;
        gRun = &run;
    }
    void TearDown() override {
        gRun = nullptr;
        UiTest::TearDown();
    }
    static HWND sheetButton(HWND page, int id) { return GetDlgItem(GetParent(page), id); }
    SheetRun run;
};

// OK on the only page shown: page 1 is created, deactivated, applied and destroyed. Page 2, never
// shown, is only added and released.
TEST_F(PropertySheetTest, OkGoesThroughTheSheetInWindowsOrder) {
    std::u16string caption;
    desktop::queueAction([&](HWND sheet) {
        caption = textOf(sheet);
        desktop::click(GetDlgItem(sheet, IDOK));
    });
    DWORD result = 7;
    // result starts at 7 so the test can see it overwritten.
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetFunction, 99, &result), CPSUI_OK);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(caption, u"\u0421\u0432\u043e\u0439\u0441\u0442\u0432\u0430: Tarn");
    EXPECT_EQ(run.log, (std::vector<std::string>{"INIT", "addref page1", "addref page2",
                                                 "GET_INFO_HEADER", "create page1", "init page1",
                                                 "setactive page1", "killactive page1",
                                                 "apply page1", "SET_RESULT 1", "destroy page1",
                                                 "release page1", "release page2", "DESTROY 1"}));
}

// Page 2 is created only when its tab is chosen, after page 1 is deactivated. OK applies both
// pages in order and destroys both before either is released.
TEST_F(PropertySheetTest, ASecondPageIsMadeWhenItIsFirstShown) {
    desktop::queueAction([](HWND sheet) { desktop::choose(GetDlgItem(sheet, IDC_SHEET_TABS), 1); });
    desktop::queueAction([](HWND sheet) { desktop::click(GetDlgItem(sheet, IDOK)); });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetFunction, 99, &result), CPSUI_OK);
    EXPECT_EQ(run.log, (std::vector<std::string>{
                           "INIT",          "addref page1",  "addref page2",    "GET_INFO_HEADER",
                           "create page1",  "init page1",    "setactive page1", "killactive page1",
                           "create page2",  "init page2",    "setactive page2", "killactive page2",
                           "apply page1",   "SET_RESULT 1",  "apply page2",     "SET_RESULT 1",
                           "destroy page1", "destroy page2", "release page1",   "release page2",
                           "DESTROY 1"}));
}

// Help is logged against the active page. OK sends killactive, which is refused, so the sheet
// stays open. Escape then resets the page without a second killactive, and the call returns
// CPSUI_CANCEL with result 0.
TEST_F(PropertySheetTest, CancelHelpAndAPageThatWillNotLetGo) {
    run.help = true;
    run.refuseLeave = true;
    desktop::queueAction([](HWND sheet) { desktop::click(GetDlgItem(sheet, IDHELP)); });
    desktop::queueAction([](HWND sheet) { desktop::click(GetDlgItem(sheet, IDOK)); });
    desktop::queueAction([](HWND sheet) {
        // Still open: the page refused to let go.
        EXPECT_TRUE(IsWindowVisible(sheet));
        desktop::press(VK_ESCAPE);
    });
    DWORD result = 7;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetFunction, 99, &result), CPSUI_CANCEL);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(run.log, (std::vector<std::string>{"INIT", "addref page1", "addref page2",
                                                 "GET_INFO_HEADER", "create page1", "init page1",
                                                 "setactive page1", "help page1",
                                                 "killactive page1", "reset page1", "destroy page1",
                                                 "release page1", "release page2", "DESTROY 0"}));
}

// Returning 0 refuses INIT. Any other reason, here only the destroy call, is logged as DESTROY.
LONG CALLBACK RefusingFunction(PPROPSHEETUI_INFO info, LPARAM) {
    gRun->log.push_back(info->Reason == PROPSHEETUI_REASON_INIT ? "INIT" : "DESTROY");
    return info->Reason == PROPSHEETUI_REASON_INIT ? 0 : 1;
}

TEST_F(PropertySheetTest, AFunctionThatRefusesInitShowsNoSheet) {
    DWORD result = 7;
    // A refused INIT still gets its destroy call and the return is negative; a null function
    // returns ERR_CPSUI_GETLASTERROR.
    EXPECT_LT(CommonPropertySheetUIW(nullptr, RefusingFunction, 0, &result), 0);
    EXPECT_EQ(run.log, (std::vector<std::string>{"INIT", "DESTROY"}));
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
}

// The build fails unless PROPSHEETPAGEW is two 4-byte fields plus eight pointer-sized ones, and
// PROPSHEETUI_INFO is 8 bytes plus five pointers.
static_assert(sizeof(PROPSHEETPAGEW) == 4 + 4 + 8 * sizeof(void*));
static_assert(sizeof(PROPSHEETUI_INFO) == 8 + 5 * sizeof(void*));

} // namespace
