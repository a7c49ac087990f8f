// The property-sheet host. A sheet function fills the sheet through the host's callback;
// its pages become tabs of one modal dialog. A page's dialog is made when the page is
// first shown (PSPCB_CREATE, then WM_INITDIALOG, then PSN_SETACTIVE); OK asks the shown
// page to let go (PSN_KILLACTIVE) and every made page to apply (PSN_APPLY); when the
// sheet closes, the pages' dialogs are destroyed, every page is released (PSPCB_RELEASE)
// and then the sheet functions hear DESTROY.
#include "platform/ui/PropertySheet.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace platform::ui {
namespace {

struct ComPropSheet;

// The state behind a page handle. copy is padded to at least sizeof(PROPSHEETPAGEW) so that page()
// can read every field. The pointer given to callbacks and to WM_INITDIALOG points into this copy.
// created records that making the dialog was tried, whether or not it worked; window stays null if
// it failed. owner is the sheet function that added the page. size is the page in pixels.
struct PageRecord {
    std::vector<uint8_t> copy; // the PROPSHEETPAGEW as given, with the bytes beyond it
    HWND window = nullptr;
    bool created = false;
    bool released = false;
    ComPropSheet* owner = nullptr;
    DialogTemplate dialogTemplate;
    std::u16string title;
    SIZE size{};

    PROPSHEETPAGEW* page() { return reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

} // namespace
} // namespace platform::ui

// A page handle points at one of these, so handle->record reaches the page's state.
struct _PSP {
    platform::ui::PageRecord record;
};

namespace platform::ui {
namespace {

// Pixel sizes for the frame that layout builds with CreateWindowExW. kTabHeight is the strip of
// tabs above the area where pages are shown.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kTabHeight = 24;

// One sheet function and what it added: its pages, the sheet functions it added as children, and
// its start page. info is passed on every call, with Reason set just before. The object's address
// is the handle the function receives, valid only while it is registered.
struct ComPropSheet {
    PFNPROPSHEETUI function = nullptr;
    PROPSHEETUI_INFO info{};
    ComPropSheet* parent = nullptr;
    std::vector<std::unique_ptr<ComPropSheet>> children;
    std::vector<HPROPSHEETPAGE> pages;
    HPROPSHEETPAGE start = nullptr;
};

// The running dialog. pages is in tab order; current is the shown index, -1 before any page is
// shown. display is the tab control's display area in the sheet's client pixels, where every page
// is placed.
struct Sheet {
    std::vector<HPROPSHEETPAGE> pages;
    int current = -1;
    int start = 0;
    bool noApply = false;
    bool hasHelp = false;
    std::u16string caption;
    HWND window = nullptr;
    RECT display{};
};

// Addresses of the live sheets and pages. Handles that come from outside are checked here before
// they are cast and used.
struct Registry {
    std::mutex lock;
    std::set<const void*> sheets;
    std::set<const void*> pages;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// which selects the set through a pointer to member, so one helper serves both sets.
bool known(std::set<const void*> Registry::*which, const void* handle) {
    std::lock_guard<std::mutex> guard(registry().lock);
    return (registry().*which).count(handle) != 0;
}

void enter(std::set<const void*> Registry::*which, const void* handle, bool add) {
    std::lock_guard<std::mutex> guard(registry().lock);
    if (add)
        (registry().*which).insert(handle);
    else
        (registry().*which).erase(handle);
}

// Sends a PSHNOTIFY with the sheet window as sender and id 0. A page that has not been made is not
// asked and counts as answering 0.
LRESULT notifyPage(Sheet& sheet, int index, UINT code, LPARAM parameter = 0) {
    HWND page = sheet.pages[index]->record.window;
    if (!page)
        return 0;
    PSHNOTIFY notify{{sheet.window, 0, code}, parameter};
    return send(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// The dialog is made at most once; later calls only report whether the first call produced a
// window. created is set before the PSPCB_CREATE callback, so a refusal is final and the page is
// never tried again.
bool createPage(Sheet& sheet, int index) {
    PageRecord& record = sheet.pages[index]->record;
    if (record.created)
        return record.window != nullptr;
    record.created = true;
    PROPSHEETPAGEW* page = record.page();
    if ((page->dwFlags & PSP_USECALLBACK) && page->pfnCallback &&
        !page->pfnCallback(nullptr, PSPCB_CREATE, page))
        return false;
    // The copy of the template becomes a child control dialog. The frame, caption, popup, visible
    // and disabled bits are cleared and its origin moves to 0,0 with its size kept. The page stays
    // hidden until activate shows it.
    DialogTemplate t = record.dialogTemplate;
    t.style = (t.style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                             DS_MODALFRAME | WS_VISIBLE | WS_DISABLED)) |
              WS_CHILD | DS_CONTROL;
    t.exStyle |= WS_EX_CONTROLPARENT;
    t.units = RECT{0, 0, t.units.right - t.units.left, t.units.bottom - t.units.top};
    std::u16string label;
    if (!(page->dwFlags & PSP_DLGINDIRECT))
        label = nameOf(page->pszTemplate);
    // WM_INITDIALOG receives the page's copy of its PROPSHEETPAGEW. Only a resource template gets
    // a label, its name; an in-memory template gets an empty one.
    record.window = createDialog(page->hInstance, t, sheet.window, page->pfnDlgProc,
                                 reinterpret_cast<LPARAM>(page), label, false);
    // Each page sits at the top left of the display area at its own pixel size.
    if (record.window)
        MoveWindow(record.window, sheet.display.left, sheet.display.top, record.size.cx,
                   record.size.cy, FALSE);
    // The pages lie over the tab control's display area: kept below every page, it lets the
    // mouse reach the controls of the page shown.
    SetWindowPos(GetDlgItem(sheet.window, IDC_SHEET_TABS), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return record.window != nullptr;
}

// Does nothing for the shown page, an index out of range, or a page that cannot be made. current
// changes before PSN_SETACTIVE, so a page that asks for the current page during that notice gets
// itself. The old page is hidden only after the new one has been told.
void activate(Sheet& sheet, int index) {
    if (index == sheet.current || index < 0 || index >= static_cast<int>(sheet.pages.size()))
        return;
    if (!createPage(sheet, index))
        return;
    int previous = sheet.current;
    sheet.current = index;
    send(GetDlgItem(sheet.window, IDC_SHEET_TABS), TCM_SETCURSEL, static_cast<WPARAM>(index));
    notifyPage(sheet, index, PSN_SETACTIVE);
    if (previous >= 0 && sheet.pages[previous]->record.window)
        ShowWindow(sheet.pages[previous]->record.window, SW_HIDE);
    ShowWindow(sheet.pages[index]->record.window, SW_SHOW);
}

// The shown page lets go of the focus of the sheet, unless its settings are invalid.
bool killActive(Sheet& sheet) {
    // With no page shown, the sheet lets go at once. A nonzero answer to PSN_KILLACTIVE keeps the
    // page shown.
    return sheet.current < 0 || !notifyPage(sheet, sheet.current, PSN_KILLACTIVE);
}

// Stops if the shown page refuses to let go. Otherwise every page that has been made gets
// PSN_APPLY in tab order, with lParam TRUE when the sheet is closing. PSNRET_INVALID_NOCHANGEPAGE
// switches to that page and stops; PSNRET_INVALID stops where it is. Later pages are not asked in
// either case.
bool apply(Sheet& sheet, bool closing) {
    if (!killActive(sheet))
        return false;
    for (int i = 0; i < static_cast<int>(sheet.pages.size()); ++i) {
        if (!sheet.pages[i]->record.window)
            continue;
        LRESULT answer = notifyPage(sheet, i, PSN_APPLY, closing ? TRUE : FALSE);
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            activate(sheet, i);
            return false;
        }
        if (answer == PSNRET_INVALID)
            return false;
    }
    return true;
}

// Follows the dialog-procedure convention: the result goes in DWLP_MSGRESULT, and TRUE says the
// message was handled.
LRESULT answer(HWND window, LRESULT result) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

// The display area is as large as the largest page, and at least 200 by 100. Example: pages
// 300x180 and 250x220 give a 308x252 tab control at (7,7) and a display area from (11,35) to
// (311,255).
void layout(Sheet& sheet, HWND window) {
    LONG width = 200, height = 100;
    for (HPROPSHEETPAGE page : sheet.pages) {
        width = std::max(width, page->record.size.cx);
        height = std::max(height, page->record.size.cy);
    }
    HINSTANCE instance = nullptr;
    RECT tabs{kMargin, kMargin, kMargin + width + 8, kMargin + kTabHeight + height + 8};
    HWND tabControl =
        CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, tabs.left,
                        tabs.top, tabs.right - tabs.left, tabs.bottom - tabs.top, window,
                        reinterpret_cast<HMENU>(IDC_SHEET_TABS), instance, nullptr);
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = sheet.pages[i]->record.title.data();
        send(tabControl, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    sheet.display = RECT{tabs.left + 4, tabs.top + kTabHeight + 4, tabs.left + 4 + width,
                         tabs.top + kTabHeight + 4 + height};
    struct Button {
        int id;
        const char16_t* text;
        bool shown;
    } buttons[] = {{IDOK, u"OK", true},
                   {IDCANCEL, u"Отмена", true},
                   {IDC_SHEET_APPLY, u"Применить", !sheet.noApply},
                   {IDHELP, u"Справка", sheet.hasHelp}};
    int count = 0;
    for (const Button& b : buttons)
        count += b.shown ? 1 : 0;
    // The shown buttons are right-aligned with the tab control, 6 apart, under it. With three
    // 75-wide buttons and tabs.right 315, the first starts at 315 - 225 - 12 = 78.
    int x = tabs.right - count * kButtonWidth - (count - 1) * 6;
    int y = tabs.bottom + kMargin;
    for (const Button& b : buttons) {
        if (!b.shown)
            continue;
        DWORD style =
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // Apply starts disabled; PSM_CHANGED enables it.
        if (b.id == IDC_SHEET_APPLY)
            style |= WS_DISABLED;
        CreateWindowExW(0, WC_BUTTONW, b.text, style, x, y, kButtonWidth, kButtonHeight, window,
                        reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(b.id)), instance, nullptr);
        x += kButtonWidth + 6;
    }
    // frameOf supplies the border sizes, so the outer size gives the wanted client area. The sheet
    // is centred on the screen.
    auto w = WindowManager::instance().findQuiet(window);
    RECT frame = frameOf(*w);
    int clientWidth = tabs.right + kMargin, clientHeight = y + kButtonHeight + kMargin;
    int outerWidth = clientWidth + frame.left + frame.right;
    int outerHeight = clientHeight + frame.top + frame.bottom;
    MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2, outerWidth, outerHeight, FALSE);
}

// The sheet's first page shown: the start page, else the first that can be made.
void showFirstPage(Sheet& sheet, HWND window) {
    // sheet.window must be set before layout and activate, because createPage and notifyPage use
    // it. The caller guarantees at least one page, which keeps the clamp's upper bound from
    // dropping below 0. If no page can be made, current stays -1.
    sheet.window = window;
    layout(sheet, window);
    activate(sheet, std::clamp(sheet.start, 0, static_cast<int>(sheet.pages.size()) - 1));
    for (int i = 0; i < static_cast<int>(sheet.pages.size()) && sheet.current < 0; ++i)
        activate(sheet, i);
}

// The sheet's buttons: OK applies every page and closes, Cancel asks the shown page and
// resets every page, Apply applies and Help goes to the shown page.
INT_PTR command(Sheet& sheet, HWND window, WORD id) {
    // Every branch returns TRUE for the sheet's own buttons and FALSE for other ids. A nonzero
    // answer to PSN_QUERYCANCEL keeps the sheet open. PSN_RESET skips pages that were never made.
    // Apply disables its button only when every page accepted.
    switch (id) {
    case IDOK:
        if (apply(sheet, true))
            EndDialog(window, IDOK);
        return TRUE;
    case IDCANCEL:
        if (sheet.current >= 0 && notifyPage(sheet, sheet.current, PSN_QUERYCANCEL))
            return TRUE;
        for (int i = 0; i < static_cast<int>(sheet.pages.size()); ++i)
            notifyPage(sheet, i, PSN_RESET);
        EndDialog(window, IDCANCEL);
        return TRUE;
    case IDC_SHEET_APPLY:
        if (apply(sheet, false))
            EnableWindow(GetDlgItem(window, IDC_SHEET_APPLY), FALSE);
        return TRUE;
    case IDHELP:
        if (sheet.current >= 0)
            notifyPage(sheet, sheet.current, PSN_HELP);
        return TRUE;
    default:
        return FALSE;
    }
}

// A change of tab: the shown page may refuse to let go; the chosen one is then shown.
INT_PTR tabsNotify(Sheet& sheet, HWND window, const NMHDR* header) {
    // Only notifications from the tab control are handled. On TCN_SELCHANGING, an answer of TRUE
    // forbids the change; on TCN_SELCHANGE, the newly selected tab is shown.
    if (!header || header->idFrom != IDC_SHEET_TABS)
        return FALSE;
    if (header->code == TCN_SELCHANGING)
        return answer(window, killActive(sheet) ? FALSE : TRUE);
    if (header->code == TCN_SELCHANGE)
        activate(sheet, static_cast<int>(send(header->hwndFrom, TCM_GETCURSEL)));
    return TRUE;
}

// Shows the page given by its handle, else by its index, when the shown page lets go.
INT_PTR setCurrentPage(Sheet& sheet, HWND window, WPARAM wParam, LPARAM lParam) {
    // A handle in lParam takes priority over the index in wParam. A handle that is not among the
    // sheet's pages answers FALSE, as does an index out of range.
    int index = static_cast<int>(wParam);
    if (lParam) {
        auto it = std::find(sheet.pages.begin(), sheet.pages.end(),
                            reinterpret_cast<HPROPSHEETPAGE>(lParam));
        index = it == sheet.pages.end() ? -1 : static_cast<int>(it - sheet.pages.begin());
    }
    if (index < 0 || index >= static_cast<int>(sheet.pages.size()) || !killActive(sheet))
        return answer(window, FALSE);
    activate(sheet, index);
    return answer(window, TRUE);
}

// Asks each made page in turn; the first that answers other than 0 gives the answer.
INT_PTR querySiblings(Sheet& sheet, HWND window, WPARAM wParam, LPARAM lParam) {
    // Pages are asked in tab order; pages never made are not asked.
    for (HPROPSHEETPAGE page : sheet.pages)
        if (page->record.window)
            if (LRESULT r = send(page->record.window, PSM_QUERYSIBLINGS, wParam, lParam))
                return answer(window, r);
    return answer(window, 0);
}

// The Sheet comes in the WM_INITDIALOG lParam from CommonPropertySheetUIW and is kept in
// DWLP_USER. Any message that arrives before it finds no Sheet and answers FALSE.
INT_PTR CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        showFirstPage(*reinterpret_cast<Sheet*>(lParam), window);
        return FALSE;
    }
    auto* sheet = reinterpret_cast<Sheet*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!sheet)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        return command(*sheet, window, LOWORD(wParam));
    case WM_NOTIFY:
        return tabsNotify(*sheet, window, reinterpret_cast<const NMHDR*>(lParam));
    // These only toggle the Apply button; no page's changes are tracked.
    case PSM_CHANGED:
        EnableWindow(GetDlgItem(window, IDC_SHEET_APPLY), TRUE);
        return TRUE;
    case PSM_UNCHANGED:
        EnableWindow(GetDlgItem(window, IDC_SHEET_APPLY), FALSE);
        return TRUE;
    case PSM_APPLY:
        return answer(window, apply(*sheet, false) ? TRUE : FALSE);
    case PSM_SETCURSEL:
        return setCurrentPage(*sheet, window, wParam, lParam);
    case PSM_GETCURRENTPAGEHWND:
        return answer(window, reinterpret_cast<LRESULT>(
                                  sheet->current >= 0 ? sheet->pages[sheet->current]->record.window
                                                      : nullptr));
    case PSM_GETTABCONTROL:
        return answer(window, reinterpret_cast<LRESULT>(GetDlgItem(window, IDC_SHEET_TABS)));
    case PSM_QUERYSIBLINGS:
        return querySiblings(*sheet, window, wParam, lParam);
    case PSM_SETTITLEW:
        SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

ComPropSheet* sheetOf(HANDLE handle) {
    return known(&Registry::sheets, handle) ? static_cast<ComPropSheet*>(handle) : nullptr;
}

// Depth first: a sheet's own pages come before its children's, and children come in the order they
// were added. This order becomes the tab order and the meaning of the indices.
void collectPages(ComPropSheet& cps, std::vector<HPROPSHEETPAGE>& out) {
    out.insert(out.end(), cps.pages.begin(), cps.pages.end());
    for (auto& child : cps.children)
        collectPages(*child, out);
}

// Tells a sheet function (children first) that the sheet is gone, and forgets it.
void destroy(ComPropSheet& cps, bool ok) {
    // The children hear first, then this function gets DESTROY with 1 for OK and 0 otherwise.
    // After that it is unregistered, and calls made on its handle answer 0.
    for (auto& child : cps.children)
        destroy(*child, ok);
    cps.info.Reason = PROPSHEETUI_REASON_DESTROY;
    cps.function(&cps.info, ok ? 1 : 0);
    enter(&Registry::sheets, &cps, false);
}

LONG_PTR CALLBACK ComPropSheetFunction(HANDLE handle, UINT function, LPARAM parameter1,
                                       LPARAM parameter2);

// The handle in info is the new object itself, and the callback is ComPropSheetFunction. The
// object is registered at once so the function can call back during its own INIT call.
std::unique_ptr<ComPropSheet> makeSheet(PFNPROPSHEETUI function, ComPropSheet* parent,
                                        LPARAM parameter) {
    auto cps = std::make_unique<ComPropSheet>();
    cps->function = function;
    cps->parent = parent;
    cps->info = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO),
                                 PROPSHEETUI_INFO_VERSION,
                                 PSUIINFO_UNICODE,
                                 PROPSHEETUI_REASON_INIT,
                                 cps.get(),
                                 ComPropSheetFunction,
                                 parameter,
                                 0,
                                 0};
    enter(&Registry::sheets, cps.get(), true);
    return cps;
}

LONG_PTR CALLBACK ComPropSheetFunction(HANDLE handle, UINT function, LPARAM parameter1,
                                       LPARAM parameter2) {
    // Answers 0 for a handle that is not a live sheet, and for any function it does not handle.
    ComPropSheet* cps = sheetOf(handle);
    if (!cps)
        return 0;
    switch (function) {
    // The page is made from the description, belongs to this sheet function, and its handle is
    // returned; a page that cannot be made gives 0.
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
        HPROPSHEETPAGE page =
            CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(parameter1));
        if (!page)
            return 0;
        page->record.owner = cps;
        cps->pages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
        // Only a live page handle is accepted; its owner becomes this sheet function.
        auto page = reinterpret_cast<HPROPSHEETPAGE>(parameter1);
        if (!known(&Registry::pages, page))
            return 0;
        page->record.owner = cps;
        cps->pages.push_back(page);
        return parameter1;
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
        // The child gets its INIT call with parameter2. If it has no function or answers 0 or
        // less, it is told DESTROY with 0, unregistered, and the pages it added are destroyed, and
        // the call returns 0. Otherwise the child is kept and its handle returned.
        auto child = makeSheet(reinterpret_cast<PFNPROPSHEETUI>(parameter1), cps, parameter2);
        if (!child->function || child->function(&child->info, parameter2) <= 0) {
            if (child->function) {
                child->info.Reason = PROPSHEETUI_REASON_DESTROY;
                child->function(&child->info, 0);
            }
            enter(&Registry::sheets, child.get(), false);
            for (HPROPSHEETPAGE page : child->pages)
                DestroyPropertySheetPage(page);
            return 0;
        }
        cps->children.push_back(std::move(child));
        return reinterpret_cast<LONG_PTR>(cps->children.back().get());
    }
    case CPSFUNC_SET_HSTARTPAGE:
        // Not checked here; a start page that is not among the collected pages leaves the sheet
        // starting at its first page.
        cps->start = reinterpret_cast<HPROPSHEETPAGE>(parameter1);
        return 1;
    case CPSFUNC_GET_PAGECOUNT: {
        std::vector<HPROPSHEETPAGE> pages;
        // Counts the pages of child sheet functions as well, at every depth.
        collectPages(*cps, pages);
        return static_cast<LONG_PTR>(pages.size());
    }
    case CPSFUNC_SET_RESULT: {
        // The result goes to the function that owns the page (or sheet) and on up.
        auto* owner = cps;
        auto page = reinterpret_cast<HPROPSHEETPAGE>(parameter1);
        if (known(&Registry::pages, page) && page->record.owner)
            owner = page->record.owner;
        else if (ComPropSheet* named = sheetOf(reinterpret_cast<HANDLE>(parameter1)))
            owner = named;
        SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(parameter1),
                              static_cast<LRESULT>(parameter2)};
        LONG_PTR count = 0;
        // Every function from the owner up to the root gets SET_RESULT. After each call,
        // hSetResult becomes the sheet just called, so each parent sees its child as the source.
        // The return value is the number of functions told; a page owned by a grandchild of the
        // root gives 3.
        for (ComPropSheet* o = owner; o; o = o->parent, ++count) {
            o->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
            o->function(&o->info, reinterpret_cast<LPARAM>(&result));
            result.hSetResult = o;
        }
        return count;
    }
    default:
        return 0;
    }
}

} // namespace
} // namespace platform::ui

using platform::ui::ComPropSheet;
using platform::ui::Registry;

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    // dwSize must reach at least as far as pfnCallback. The dwSize bytes are copied, and any
    // fields past a shorter structure are zero-filled.
    if (!page || page->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto handle = std::make_unique<_PSP>();
    platform::ui::PageRecord& record = handle->record;
    record.copy.assign(reinterpret_cast<const uint8_t*>(page),
                       reinterpret_cast<const uint8_t*>(page) + page->dwSize);
    record.copy.resize(std::max<size_t>(record.copy.size(), sizeof(PROPSHEETPAGEW)), 0);
    PROPSHEETPAGEW* copy = record.page();
    bool read = false;
    // An in-memory template's length is not given, so it is read against a very large bound. A
    // resource template is bounded by the resource's size.
    if (copy->dwFlags & PSP_DLGINDIRECT) {
        read = copy->pResource &&
               record.dialogTemplate.read(reinterpret_cast<const uint8_t*>(copy->pResource),
                                          static_cast<size_t>(-1) / 2);
    } else {
        HRSRC found = FindResourceW(copy->hInstance, copy->pszTemplate, RT_DIALOG);
        auto* data =
            found ? static_cast<const uint8_t*>(LockResource(LoadResource(copy->hInstance, found)))
                  : nullptr;
        read = data && record.dialogTemplate.read(data, SizeofResource(copy->hInstance, found));
    }
    if (!read) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The page's pixel size comes from the template's dialog units and the base units for its
    // font's point size, or 0 when it names no font.
    platform::ui::DialogState units;
    units.baseUnits = platform::ui::baseUnitsFor(
        record.dialogTemplate.hasFont ? record.dialogTemplate.points : 0);
    const RECT& u = record.dialogTemplate.units;
    RECT pixels =
        platform::ui::dialogUnitsToPixels(units, RECT{0, 0, u.right - u.left, u.bottom - u.top});
    record.size = SIZE{pixels.right, pixels.bottom};
    // PSP_USETITLE with a string gives the tab its title; a title given as a resource id leaves
    // the tab empty. Otherwise the dialog's caption is used.
    if ((copy->dwFlags & PSP_USETITLE) && copy->pszTitle)
        record.title =
            IS_INTRESOURCE(copy->pszTitle) ? std::u16string() : std::u16string(copy->pszTitle);
    else
        record.title = record.dialogTemplate.caption;
    // PSPCB_ADDREF comes only after the template has been read, so a page that fails never hears
    // any callback.
    if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback)
        copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
    // The record now belongs to the page registry until DestroyPropertySheetPage deletes it.
    HPROPSHEETPAGE result = handle.release();
    platform::ui::enter(&Registry::pages, result, true);
    return result;
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    // The page is unregistered before anything else, so destroying it a second time returns FALSE.
    // Its window is destroyed before PSPCB_RELEASE is sent.
    if (!platform::ui::known(&Registry::pages, page))
        return FALSE;
    platform::ui::enter(&Registry::pages, page, false);
    platform::ui::PageRecord& record = page->record;
    if (record.window && IsWindow(record.window))
        DestroyWindow(record.window);
    PROPSHEETPAGEW* copy = record.page();
    if (!record.released && (copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback)
        copy->pfnCallback(nullptr, PSPCB_RELEASE, copy);
    delete page;
    return TRUE;
}

// Runs in this order: INIT, GET_INFO_HEADER, the modal dialog, then clean-up. The DWORD result is
// read from the root's info.Result, which SET_RESULT calls may have set.
LONG WINAPI CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function, LPARAM parameter,
                                   LPDWORD result) {
    if (!function) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    std::unique_ptr<ComPropSheet> root = platform::ui::makeSheet(function, nullptr, parameter);
    // Every page, with its window, is destroyed and released before the sheet functions hear
    // DESTROY, children first.
    auto cleanUp = [&](bool ok) {
        std::vector<HPROPSHEETPAGE> pages;
        platform::ui::collectPages(*root, pages);
        for (HPROPSHEETPAGE page : pages)
            DestroyPropertySheetPage(page);
        platform::ui::destroy(*root, ok);
    };
    // If INIT answers 0 or less, any pages already added are destroyed. The root alone is told
    // DESTROY with 0 and unregistered.
    if (function(&root->info, parameter) <= 0) {
        std::vector<HPROPSHEETPAGE> pages;
        platform::ui::collectPages(*root, pages);
        for (HPROPSHEETPAGE page : pages)
            DestroyPropertySheetPage(page);
        root->info.Reason = PROPSHEETUI_REASON_DESTROY;
        function(&root->info, 0);
        platform::ui::enter(&Registry::sheets, root.get(), false);
        return ERR_CPSUI_GETLASTERROR;
    }
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    header.hWndParent = owner;
    root->info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    // The function fills in the header's instance, title and flags, which shape the dialog below.
    function(&root->info, reinterpret_cast<LPARAM>(&header));

    platform::ui::Sheet sheet;
    platform::ui::collectPages(*root, sheet.pages);
    // A sheet without pages is never shown: clean-up reports cancel and the call fails with
    // ERR_CPSUI_NO_PROPSHEETPAGE.
    if (sheet.pages.empty()) {
        cleanUp(false);
        return ERR_CPSUI_NO_PROPSHEETPAGE;
    }
    // The start handle becomes an index, or stays 0 if it is not found. Help is shown if any page
    // has PSP_HASHELP.
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        if (sheet.pages[i] == root->start)
            sheet.start = static_cast<int>(i);
        if (sheet.pages[i]->record.page()->dwFlags & PSP_HASHELP)
            sheet.hasHelp = true;
    }
    sheet.noApply = (header.Flags & PSUIHDRF_NOAPPLYNOW) != 0;
    std::u16string title = header.pTitle ? std::u16string(header.pTitle) : std::u16string();
    sheet.caption = title;
    // PSUIHDRF_EXACT_PTITLE keeps the title as given. Otherwise PSUIHDRF_DEFTITLE, checked first,
    // or PSUIHDRF_PROPTITLE adds its prefix; with neither flag the title is used as it is.
    if (!(header.Flags & PSUIHDRF_EXACT_PTITLE)) {
        if (header.Flags & PSUIHDRF_DEFTITLE)
            sheet.caption = u"Настройка по умолчанию: " + title;
        else if (header.Flags & PSUIHDRF_PROPTITLE)
            sheet.caption = u"Свойства: " + title;
    }

    // The frame template has no controls and no size of its own; SheetProc's layout builds and
    // sizes everything after the dialog is made.
    platform::ui::DialogTemplate frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
    frame.caption = sheet.caption;
    INT_PTR ended = platform::ui::runDialogBox(header.hInst, frame, owner, platform::ui::SheetProc,
                                               reinterpret_cast<LPARAM>(&sheet), u"");
    // Only an IDOK ending counts as OK; every other ending is treated as a cancel.
    bool ok = ended == IDOK;
    cleanUp(ok);
    // Written on cancel as well, from whatever info.Result holds.
    if (result)
        *result = static_cast<DWORD>(root->info.Result);
    return ok ? CPSUI_OK : CPSUI_CANCEL;
}

} // extern "C"
