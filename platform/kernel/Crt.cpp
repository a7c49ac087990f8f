// The C runtime's locale: each category is either the "C" locale or a code page chosen
// by crt_setlocale. Case mapping and character classes beyond ASCII come from the C
// library's Unicode tables (its C.UTF-8 locale); collation has no language tables here and
// orders by case-folded characters first, lower case before upper case on a tie, which
// keeps strcoll and the keys of strxfrm in agreement.
#include "platform/kernel/Crt.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/CodePageTable.h"
#include "platform/kernel/Unicode.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using platform::CodePageTable;

namespace {

constexpr int kCategories = CRT_LC_TIME + 1;
constexpr size_t kFailed = static_cast<size_t>(-1);

// The code page of each category, 0 for the "C" locale.
std::atomic<UINT> gCategory[kCategories];

const CodePageTable* categoryPage(int category) {
    UINT codePage = gCategory[category].load(std::memory_order_relaxed);
    return codePage ? CodePageTable::find(codePage) : nullptr;
}

WCHAR unicodeCase(WCHAR c, bool upper) {
    return upper ? platform::Unicode::upper(c) : platform::Unicode::lower(c);
}

// The code page a locale name means: "" (the user's default, here the ANSI code page), or a
// name ending in ".ACP", ".OCP", ".UTF8" or ".<code page>"; 0 when it names none.
long codePageNamed(const char* name) {
    if (*name == 0)
        return GetACP();
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    const char* page = dot + 1;
    if (strcasecmp(page, "ACP") == 0)
        return GetACP();
    if (strcasecmp(page, "OCP") == 0)
        return GetOEMCP();
    if (strcasecmp(page, "UTF8") == 0 || strcasecmp(page, "UTF-8") == 0)
        return CP_UTF8;
    char* end = nullptr;
    const long number = std::strtol(page, &end, 10);
    return end == page || *end || number <= 0 ? 0 : number;
}

// "C" or a name of codePageNamed: the code page meant, 0 for "C", or -1 when it is unknown or
// cannot be converted (the system has no converter for it), the machine's own included: a
// locale that took it would convert nothing, as "C" does, and no caller would know.
long parseLocale(const char* name) {
    if (std::strcmp(name, "C") == 0)
        return 0;
    const long codePage = codePageNamed(name);
    if (codePage <= 0 || !CodePageTable::find(static_cast<UINT>(codePage)))
        return -1;
    return codePage;
}

std::string categoryName(UINT codePage) {
    if (!codePage)
        return "C";
    std::string name(1, '.');
    name += std::to_string(codePage);
    return name;
}

std::string localeName(int category) {
    if (category != CRT_LC_ALL)
        return categoryName(gCategory[category]);
    static const char* const kNames[] = {"",           "LC_COLLATE", "LC_CTYPE", "LC_MONETARY",
                                         "LC_NUMERIC", "LC_TIME"};
    bool same = true;
    for (int c = 2; c < kCategories; ++c)
        same = same && gCategory[c] == gCategory[1];
    if (same)
        return categoryName(gCategory[1]);
    std::string name;
    for (int c = 1; c < kCategories; ++c)
        name += std::string(c > 1 ? ";" : "") + kNames[c] + "=" + categoryName(gCategory[c]);
    return name;
}

// Decodes the character at s (n bytes left): its byte count, or -1 when it is invalid
// or cut off.
int decodeCharacter(const CodePageTable& page, const char* s, size_t n, std::u16string& out) {
    size_t length = page.charLength(s);
    if (length > n)
        return -1;
    for (size_t i = 1; i < length; ++i)
        if (s[i] == 0)
            return -1;
    return page.decode(s, length, true, out) ? static_cast<int>(length) : -1;
}

// Encodes wide text in the code page, failing on any character it cannot show.
bool encodeExactly(const CodePageTable& page, const char16_t* s, size_t n, std::string& out) {
    bool used = false;
    return page.encode(s, n, {}, true, out, used) && !used;
}

size_t eilseq() {
    errno = EILSEQ;
    return kFailed;
}

// The collation key of wide text: case-folded characters, then a separator, then each
// character's case (lower or uncased before upper). Each weight is three non-zero bytes
// in ascending order, so that keys compare as byte strings.
std::string collationKey(const std::u16string& text) {
    std::string key;
    key.reserve(text.size() * 6 + 1);
    auto weight = [&key](unsigned w) {
        key.push_back(static_cast<char>(2 + (w >> 12)));
        key.push_back(static_cast<char>(2 + ((w >> 6) & 0x3F)));
        key.push_back(static_cast<char>(2 + (w & 0x3F)));
    };
    for (char16_t c : text)
        weight(unicodeCase(c, false));
    key.push_back(1);
    for (char16_t c : text)
        weight(unicodeCase(c, false) != c ? 2 : 1);
    return key;
}

std::u16string widen(const CodePageTable& page, const char* s) {
    std::u16string text;
    page.decode(s, std::strlen(s), false, text);
    return text;
}

int sign(int value) { return (value > 0) - (value < 0); }

template <class Char>
size_t copyKey(Char* target, const std::string& key, size_t count) {
    if (target && key.size() < count) {
        for (size_t i = 0; i < key.size(); ++i)
            target[i] = static_cast<unsigned char>(key[i]);
        target[key.size()] = 0;
    }
    return key.size();
}

} // namespace

extern "C" {

const char* crt_setlocale(int category, const char* locale) {
    if (category < CRT_LC_ALL || category >= kCategories)
        return nullptr;
    if (locale) {
        long codePage = parseLocale(locale);
        if (codePage < 0)
            return nullptr;
        for (int c = 1; c < kCategories; ++c)
            if (category == CRT_LC_ALL || category == c)
                gCategory[c] = static_cast<UINT>(codePage);
    }
    // As on Windows, the answer stays valid until the thread's next call.
    thread_local std::string name;
    name = localeName(category);
    return name.c_str(); // NOLINT(clang-analyzer-cplusplus.InnerPointer)
}

int crt_mb_cur_max(void) {
    const CodePageTable* page = categoryPage(CRT_LC_CTYPE);
    return page ? page->maxCharSize() : 1;
}

int crt_mblen(const char* s, size_t n) {
    if (!s || n == 0 || *s == 0)
        return 0;
    const CodePageTable* page = categoryPage(CRT_LC_CTYPE);
    if (!page)
        return 1;
    std::u16string ignored;
    return decodeCharacter(*page, s, n, ignored);
}

size_t crt_mbstowcs(WCHAR* target, const char* source, size_t count) {
    size_t length = std::strlen(source);
    const CodePageTable* page = categoryPage(CRT_LC_CTYPE);
    std::u16string text;
    if (!page) {
        for (size_t i = 0; i < length && (!target || i < count); ++i)
            text.push_back(static_cast<unsigned char>(source[i]));
    } else if (!target || count > length) {
        // Whole text: it has at most as many characters as bytes, so it fits.
        if (!page->decode(source, length, true, text))
            return eilseq();
    } else {
        // Only as much as fits; a character that does not fit whole is left out.
        for (size_t i = 0; i < length;) {
            size_t before = text.size();
            int bytes = decodeCharacter(*page, source + i, length - i, text);
            if (bytes < 0)
                return eilseq();
            if (text.size() > count) {
                text.resize(before);
                break;
            }
            i += static_cast<size_t>(bytes);
        }
    }
    if (target) {
        std::memcpy(target, text.data(), text.size() * sizeof(WCHAR));
        if (text.size() < count)
            target[text.size()] = 0;
    }
    return text.size();
}

size_t crt_wcstombs(char* target, const WCHAR* source, size_t count) {
    size_t length = std::char_traits<char16_t>::length(source);
    const CodePageTable* page = categoryPage(CRT_LC_CTYPE);
    std::string text;
    if (!page) {
        for (size_t i = 0; i < length && (!target || i < count); ++i) {
            if (source[i] > 0xFF)
                return eilseq();
            text.push_back(static_cast<char>(source[i]));
        }
    } else if (!target || count > length * static_cast<size_t>(page->maxCharSize())) {
        if (!encodeExactly(*page, source, length, text))
            return eilseq();
    } else {
        for (size_t i = 0; i < length;) {
            bool pair = i + 1 < length && source[i] >= 0xD800 && source[i] <= 0xDBFF &&
                        source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF;
            size_t units = pair ? 2 : 1;
            size_t before = text.size();
            if (!encodeExactly(*page, source + i, units, text))
                return eilseq();
            if (text.size() > count) {
                text.resize(before);
                break;
            }
            i += units;
        }
    }
    if (target) {
        std::memcpy(target, text.data(), text.size());
        if (text.size() < count)
            target[text.size()] = 0;
    }
    return text.size();
}

int crt_strcoll(const char* a, const char* b) {
    const CodePageTable* page = categoryPage(CRT_LC_COLLATE);
    if (!page)
        return sign(std::strcmp(a, b));
    return sign(collationKey(widen(*page, a)).compare(collationKey(widen(*page, b))));
}

size_t crt_strxfrm(char* target, const char* source, size_t count) {
    const CodePageTable* page = categoryPage(CRT_LC_COLLATE);
    return copyKey(target, page ? collationKey(widen(*page, source)) : std::string(source), count);
}

int crt_wcscoll(const WCHAR* a, const WCHAR* b) {
    if (!categoryPage(CRT_LC_COLLATE))
        return sign(std::u16string_view(a).compare(std::u16string_view(b)));
    return sign(collationKey(a).compare(collationKey(b)));
}

size_t crt_wcsxfrm(WCHAR* target, const WCHAR* source, size_t count) {
    if (categoryPage(CRT_LC_COLLATE))
        return copyKey(target, collationKey(source), count);
    size_t length = std::char_traits<char16_t>::length(source);
    if (target && length < count)
        std::memcpy(target, source, (length + 1) * sizeof(WCHAR));
    return length;
}

WCHAR crt_towupper(WCHAR c) {
    if (!categoryPage(CRT_LC_CTYPE))
        return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 0x20) : c;
    return unicodeCase(c, true);
}

WCHAR crt_towlower(WCHAR c) {
    if (!categoryPage(CRT_LC_CTYPE))
        return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 0x20) : c;
    return unicodeCase(c, false);
}

int crt_iswspace(WCHAR c) { return platform::Unicode::isSpace(c) ? 1 : 0; }

} // extern "C"
