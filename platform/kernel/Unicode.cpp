/*
 * Converts text between UTF-16 and byte encodings through code page tables, and maps case and
 * white space one UTF-16 unit at a time. ASCII units are handled by hand; other units go through
 * one C.UTF-8 locale shared by mapCase and isSpace. When that locale cannot be made, those units
 * keep their case and count as no space. compareIgnoreCase builds on the single-unit upper.
 */
#include "platform/kernel/Unicode.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/CodePageTable.h"

#include <cwctype>
#include <locale.h>

namespace platform {
namespace {

locale_t unicodeLocale() {
    // Made once, on the first call; if newlocale fails it stays null for the rest of the run.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

char16_t mapCase(char16_t c, bool toUpper) {
    if (c < 0x80) {
        if (toUpper)
            return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
    }
    locale_t l = unicodeLocale();
    // A surrogate half is only part of a character, so it keeps its value.
    if (!l || (c >= 0xD800 && c <= 0xDFFF))
        return c;
    wint_t mapped = toUpper ? towupper_l(c, l) : towlower_l(c, l);
    // A mapping that does not fit in one unit cannot be stored, so the unit stays as it was.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

std::u16string decodeWith(UINT codePage, std::string_view text) {
    std::u16string out;
    if (const CodePageTable* page = CodePageTable::find(codePage))
        page->decode(text.data(), text.size(), false, out);
    return out;
}

std::string encodeWith(UINT codePage, std::u16string_view text) {
    std::string out;
    bool used = false;
    if (const CodePageTable* page = CodePageTable::find(codePage))
        page->encode(text.data(), text.size(), {}, false, out, used);
    return out;
}

} // namespace

std::u16string Unicode::fromUtf8(std::string_view text) { return decodeWith(CP_UTF8, text); }
std::string Unicode::toUtf8(std::u16string_view text) { return encodeWith(CP_UTF8, text); }
std::u16string Unicode::fromAnsi(std::string_view text) { return decodeWith(CP_ACP, text); }
std::string Unicode::toAnsi(std::u16string_view text) { return encodeWith(CP_ACP, text); }

char16_t Unicode::upper(char16_t c) { return mapCase(c, true); }
char16_t Unicode::lower(char16_t c) { return mapCase(c, false); }

std::u16string Unicode::upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = upper(c);
    return out;
}

bool Unicode::isSpace(char16_t c) {
    if (c == u' ' || (c >= u'\t' && c <= u'\r'))
        return true;
    locale_t l = unicodeLocale();
    // Below 0x80 only space and tab through carriage return count, whatever the locale says of
    // other control units.
    return l && c >= 0x80 && iswspace_l(c, l);
}

int Unicode::compareIgnoreCase(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = upper(a[i]), y = upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal up to the shorter length: the shorter sorts first, so "ab" against "ABC" answers -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace platform
