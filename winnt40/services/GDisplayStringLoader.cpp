/*
 * Resolves a display string to text. It starts from the record's default text, then replaces it
 * with the string-table entry for its id when one is found, either in a module named by the record
 * (loaded only for the read) or in the loader's own module.
 */
#include "winnt40/services/GDisplayStringLoader.h"

#include "model/GDisplayString.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/User.h"

GDisplayStringLoader::GDisplayStringLoader(HMODULE module, const GDisplayString* displayString)
    : module_(module), displayString_(displayString) {}

GDisplayStringLoader::~GDisplayStringLoader() = default;

void GDisplayStringLoader::LoadText(KvWString& text) {
    // Cleared first, so a null display string leaves the text empty instead of holding an earlier
    // result.
    text = KvWString();
    if (!displayString_)
        return;
    text = KvWString(displayString_->GetDefaultText(), KvWString::multiByte);
    const WORD id = displayString_->GetStringId();
    if (id == 0)
        return;
    WCHAR buffer[kMaxLength + 1] = {};
    int length = 0;
    const KvCString& moduleName = displayString_->GetModuleName();
    if (!moduleName.isNull()) {
        const KvWString name(moduleName, KvWString::multiByte);
        if (HMODULE library = LoadLibraryW(name.data())) {
            // LoadStringW is given room for kMaxLength characters plus terminator, so a longer
            // resource arrives cut to 255 characters.
            length = LoadStringW(library, id, buffer, kMaxLength + 1);
            FreeLibrary(library);
        }
    } else if (module_) {
        length = LoadStringW(module_, id, buffer, kMaxLength + 1);
    }
    // A length of 0 (id missing from the table, or no module read) keeps the default text set
    // above.
    if (length > 0)
        text = KvWString(buffer, uint32_t(length));
}

void GDisplayStringLoader::LoadTextOf(KvWString& text, const GDisplayString* displayString) {
    displayString_ = displayString;
    LoadText(text);
}
