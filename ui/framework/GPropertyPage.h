// A page of a property sheet: a GDialogBase whose page record (the PROPSHEETPAGEW the sheet
// host made) it fills, and which the exported PropertyPageProc drives. The record's block
// keeps the page object, so the page procedure finds it again through the record; the
// window keeps the record in its pointer-sized DWLP_USER slot.
#pragma once

#include "platform/ui/PropertySheet.h"
#include "ui/framework/GDialogBase.h"
#include "winnt40/LibraryEntry.h"

class GPropertyPage : public GDialogBase {
public:
    // Flags of the records the pages fill.
    static constexpr DWORD kPageFlags = PSP_RTLREADING;
    static constexpr DWORD kHelpFlag = PSP_HASHELP;

    // Fills the record: flags, instance, template, PropertyPageProc and, in the record's
    // block, this page.
    GPropertyPage(PROPSHEETPAGEW* record, HINSTANCE instance, WORD templateId, GUISession* session,
                  int hasHelp, WORD helpId);
    ~GPropertyPage() override;

    // The base's routing, then the sheet host's hook; the base's result.
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetWindow(HWND window) override { GDialogBase::SetWindow(window); }

    PROPSHEETPAGEW* Record() const { return record_; }
    // The page a record's block holds, or null.
    static GPropertyPage* FromRecord(const PROPSHEETPAGEW* record);

private:
    PROPSHEETPAGEW* record_;
};

// The page procedure of every page the module makes.
TARN_MODULE_EXPORT INT_PTR CALLBACK PropertyPageProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam);
