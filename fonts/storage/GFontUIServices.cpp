/*
 * Keeps one atomically swappable pointer to installed UI services and falls back to a
 * function-local default object. The default answers with the module's string table, the
 * platform's message box and its wait cursor.
 */
#include "fonts/storage/GFontUIServices.h"

#include "platform/kernel/MessageBox.h"
#include "platform/ui/User.h"
#include "winnt40/services/osfactry.h"

#include <atomic>

namespace {

std::atomic<GFontUIServices*> gInstalled{nullptr};

} // namespace

GFontUIServices& GFontUIServices::Instance() {
    // The default is built on the first call and lives until the process ends, so Instance always
    // has an object to answer with.
    static GFontUIServices defaults;
    GFontUIServices* installed = gInstalled.load();
    return installed ? *installed : defaults;
}

GFontUIServices* GFontUIServices::Install(GFontUIServices* services) {
    return gInstalled.exchange(services);
}

int GFontUIServices::LoadResourceString(UINT id, KvWString& text) {
    GOSFactory* factory = GOSFactory::Instance();
    // One extra element holds the terminating zero; LoadStringW copies at most 256 characters and
    // answers their count without the zero.
    WCHAR buffer[kMaxStringLength + 1] = {};
    const int n = LoadStringW(factory ? factory->GetModuleHandle() : nullptr, id, buffer,
                              kMaxStringLength + 1);
    // With no such string, text keeps its value, so callers can preset a default (as kLibraryName
    // is).
    if (n <= 0)
        return 0;
    text = KvWString(buffer, uint32_t(n));
    return 1;
}

int GFontUIServices::ShowMessageBox(HWND owner, const KvWString& text, const KvWString& caption,
                                    UINT style) {
    return MessageBoxW(owner, text.data(), caption.data(), style);
}

HCURSOR GFontUIServices::BeginWait() { return SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }

void GFontUIServices::EndWait(HCURSOR previous) { SetCursor(previous); }
