/*
 * Converts between multibyte code pages and UTF-16. Both conversions first pass checkArguments,
 * which validates the pointers and lengths and finds the code page table; then each checks its
 * flags against what the page's kind allows, converts the whole source into a thread-local string,
 * and hands it to deliver, which answers a size query or copies into the caller's buffer.
 * Converting the whole text first means the size query and the copy give the same length.
 */
#include "platform/kernel/CodePage.h"
#include "platform/kernel/CodePageTable.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"

#include <climits>
#include <cstring>
#include <string>

using platform::CodePageTable;

namespace {

// The flags accepted for code pages other than UTF-8.
constexpr DWORD kMultiByteFlags =
    MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kWideCharFlags =
    WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Checks the arguments both conversions share; answers the code page or null (with the
// last error set).
const CodePageTable* checkArguments(const char* function, UINT codePage, const void* source,
                                    int sourceLength, const void* target, int targetLength) {
    if (platform::consumeInjectedFailure(function))
        return nullptr;
    // A length of -1 means a zero-terminated source and 0 is rejected; a null target is allowed
    // only with a length of 0 (a size query), and a target equal to the source is rejected.
    if (!source || sourceLength == 0 || sourceLength < -1 || targetLength < 0 ||
        (!target && targetLength != 0) || (target && target == source)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const CodePageTable* page = CodePageTable::find(codePage);
    if (!page)
        SetLastError(ERROR_INVALID_PARAMETER);
    return page;
}

// Hands a converted text to the caller: its length when the target length is 0 (a size
// query), else the text, or ERROR_INSUFFICIENT_BUFFER when it does not fit.
template <class Char>
int deliver(const std::basic_string<Char>& text, Char* target, int targetLength) {
    if (text.size() > static_cast<size_t>(INT_MAX))
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    int length = static_cast<int>(text.size());
    if (targetLength == 0)
        return length;
    // A text that does not fit still fills the whole buffer before the error.
    if (length > targetLength) {
        std::memcpy(target, text.data(), static_cast<size_t>(targetLength) * sizeof(Char));
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(target, text.data(), text.size() * sizeof(Char));
    return length;
}

} // namespace

extern "C" {

BOOL WINAPI IsValidCodePage(UINT codePage) {
    // The aliases (CP_ACP, ...) are not code pages of their own.
    return codePage > CP_THREAD_ACP && CodePageTable::find(codePage) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    const CodePageTable* page = CodePageTable::find(codePage);
    if (!page) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return page->isLeadByte(testChar) ? TRUE : FALSE;
}

// Goes through CP_ACP, which CodePageTable::find resolves.
BOOL WINAPI IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes,
                               LPWSTR target, int targetChars) {
    const CodePageTable* page =
        checkArguments("MultiByteToWideChar", codePage, source, sourceBytes, target, targetChars);
    if (!page)
        return 0;
    DWORD allowed =
        page->kind() == CodePageTable::Kind::Utf8 ? MB_ERR_INVALID_CHARS : kMultiByteFlags;
    // MB_PRECOMPOSED and MB_COMPOSITE together are contradictory and rejected.
    if ((flags & ~allowed) ||
        (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE))
        return fail(ERROR_INVALID_FLAGS);
    // With -1 the terminator is counted, so the output carries its own zero: "ab" converts 3
    // bytes.
    size_t length = sourceBytes < 0 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    // Each thread reuses its own buffer, so concurrent calls do not share text.
    thread_local std::u16string text;
    text.clear();
    if (!page->decode(source, length, (flags & MB_ERR_INVALID_CHARS) != 0, text))
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    return deliver(text, target, targetChars);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceChars,
                               LPSTR target, int targetBytes, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
    const CodePageTable* page =
        checkArguments("WideCharToMultiByte", codePage, source, sourceChars, target, targetBytes);
    if (!page)
        return 0;
    std::string_view substitute;
    if (page->kind() == CodePageTable::Kind::Utf8) {
        // UTF-8 shows every character: there is no default character to ask about.
        if (defaultChar || usedDefaultChar)
            return fail(ERROR_INVALID_PARAMETER);
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS))
            return fail(ERROR_INVALID_FLAGS);
    } else {
        if (flags & ~kWideCharFlags)
            return fail(ERROR_INVALID_FLAGS);
        if (defaultChar) {
            // The default character is taken as two bytes only when its first byte is a lead byte
            // and its second is not zero.
            bool pair = page->isLeadByte(static_cast<BYTE>(defaultChar[0])) && defaultChar[1];
            substitute = std::string_view(defaultChar, pair ? 2 : 1);
        }
    }
    size_t length = sourceChars < 0 ? std::char_traits<char16_t>::length(source) + 1
                                    : static_cast<size_t>(sourceChars);
    thread_local std::string text;
    text.clear();
    bool used = false;
    if (!page->encode(source, length, substitute, (flags & WC_ERR_INVALID_CHARS) != 0, text, used))
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    // The flag is set only after a successful encode, whether or not the result fits the target.
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    return deliver(text, target, targetBytes);
}

} // extern "C"
