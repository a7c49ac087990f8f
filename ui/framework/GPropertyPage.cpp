/*
 * Ties a property page object to the PROPSHEETPAGEW the sheet host made. The constructor fills the
 * record and puts the page into the record's GPageBlock, and PropertyPageProc finds the page again
 * from the record that the window keeps in DWLP_USER. Each message runs the base dialog routing
 * and then the session's host hook. The destructor clears the block, so messages after it reach no
 * page.
 */
#include "ui/framework/GPropertyPage.h"

#include "ui/framework/GUISession.h"
#include "winnt40/GUIData.h"

namespace {

GPageBlock* BlockOf(const PROPSHEETPAGEW* record) {
    auto* block = record ? reinterpret_cast<GPageBlock*>(record->lParam) : nullptr;
    // The size check makes a record whose lParam does not hold a block of this layout answer null
    // instead of a misread page.
    return block && block->size == sizeof(GPageBlock) ? block : nullptr;
}

} // namespace

GPropertyPage::GPropertyPage(PROPSHEETPAGEW* record, HINSTANCE instance, WORD templateId,
                             GUISession* session, int hasHelp, WORD helpId)
    : GDialogBase(templateId, session, hasHelp, helpId), record_(record) {
    if (!record_)
        return;
    // The flags replace whatever dwFlags held before.
    record_->dwFlags = kPageFlags | (hasHelp ? kHelpFlag : 0);
    record_->hInstance = instance;
    record_->pszTemplate = MAKEINTRESOURCEW(templateId);
    record_->pfnDlgProc = &PropertyPageProc;
    if (GPageBlock* block = BlockOf(record_))
        block->page = this;
}

GPropertyPage::~GPropertyPage() {
    // A record that still names this page would lead its procedure to a freed object.
    if (GPageBlock* block = BlockOf(record_); block && block->page == this)
        block->page = nullptr;
}

INT_PTR GPropertyPage::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result = GDialogBase::DialogProc(message, wParam, lParam);
    if (Session())
        Session()->CallHostHook(Window(), message, wParam, lParam);
    return result;
}

GPropertyPage* GPropertyPage::FromRecord(const PROPSHEETPAGEW* record) {
    GPageBlock* block = BlockOf(record);
    return block ? static_cast<GPropertyPage*>(block->page) : nullptr;
}

INT_PTR CALLBACK PropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GPropertyPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        auto* record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        page = GPropertyPage::FromRecord(record);
        if (page)
            page->SetWindow(window);
        // The record is stored instead of the page, so each later message reads block->page again
        // and gets 0 once the destructor has cleared it.
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(record));
    } else {
        page = GPropertyPage::FromRecord(
            reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER)));
    }
    if (!page)
        return 0;
    const INT_PTR result = page->DialogProc(message, wParam, lParam);
    // The slot is cleared only after the page has handled WM_DESTROY.
    if (message == WM_DESTROY)
        SetWindowLongPtrW(window, DWLP_USER, 0);
    return result;
}
