/*
 * Implements the win.ini functions on a profile table in the host store, where each row keeps
 * section and key as written beside upper-cased fold columns that every lookup and delete matches
 * on. Reads go through lookUp or getInt under the store's lock; a store failure becomes the last
 * error while the default is still answered. fit then shapes a text or a zero-separated name list
 * into the caller's buffer, in ANSI for the A functions. writeString deletes a section, deletes a
 * key, or upserts a value inside store->write. Null pointers become empty optionals, which choose
 * listing, deleting or the default.
 */
#include "platform/registry/Profile.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/HostStore.h"
#include "platform/store/SqlStatement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

std::u16string wide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
std::u16string wide(LPCSTR text) { return text ? Unicode::fromAnsi(text) : std::u16string(); }

// Keeps a null pointer apart from an empty string: an empty section is a name, a null one asks for
// the list.
std::optional<std::u16string> optionalText(const auto* text) {
    return text ? std::optional<std::u16string>(wide(text)) : std::nullopt;
}

// What GetProfileString answers before it is fitted to the buffer: a text, or a list of
// names (each to be terminated).
struct Answer {
    // Used only when isList is false.
    std::u16string text;
    // Names in the order their rows were added; fit terminates each one.
    std::vector<std::u16string> list;
    bool isList = false;
};

Answer lookUp(const std::optional<std::u16string>& section,
              const std::optional<std::u16string>& key,
              const std::optional<std::u16string>& defaultText) {
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    // A store that cannot be read answers as a missing win.ini does: the default, with the
    // reason as the last error.
    const HostStore::Call call(*store);
    // Runs on every return path; it sets the last error only when call reports a failure and
    // leaves it alone otherwise.
    const auto told = [&call](Answer answer) {
        if (const LONG failed = call.failure())
            SetLastError(DWORD(failed));
        return answer;
    };
    Answer answer;
    // A null section lists section names even when a key is given; a section with a null key lists
    // its key names.
    if (!section || !key) {
        answer.isList = true;
        // Grouping by section_fold yields each section once, ordered by the first row added for
        // it.
        SqlStatement s(store->statements(),
                       section ? "SELECT name FROM profile WHERE section_fold = ? ORDER BY rowid"
                               : "SELECT section, min(rowid) AS first FROM profile GROUP BY "
                                 "section_fold ORDER BY first");
        if (section)
            s.bind(1, Unicode::upper(*section));
        while (s.step())
            answer.list.push_back(s.text(0));
        // A failed step drops a partial list, so the caller sees none rather than half.
        if (s.failed())
            answer.list.clear();
        return told(answer);
    }
    SqlStatement s(store->statements(),
                   "SELECT value FROM profile WHERE section_fold = ? AND name_fold = ?");
    s.bind(1, Unicode::upper(*section)).bind(2, Unicode::upper(*key));
    // A stored value comes back whole; only the default loses trailing blanks, so "abc  " answers
    // "abc".
    if (s.step()) {
        answer.text = s.text(0);
    } else {
        // Windows drops the trailing blanks of a default.
        answer.text = defaultText.value_or(u"");
        while (!answer.text.empty() && answer.text.back() == u' ')
            answer.text.pop_back();
    }
    return told(answer);
}

// Fits an answer into the caller's buffer of size characters, as Windows does: a text is
// cut to size - 1 characters; a list that does not fit is cut and ends with two zeros,
// and the answer is then size - 2.
template <class Char>
DWORD fit(const Answer& answer, Char* buffer, DWORD size) {
    auto convert = [](const std::u16string& text) {
        if constexpr (sizeof(Char) == 1)
            return Unicode::toAnsi(text);
        else
            return text;
    };
    // Nothing is written and 0 comes back.
    if (!buffer || size == 0)
        return 0;
    std::basic_string<Char> out;
    if (answer.isList) {
        for (const std::u16string& name : answer.list) {
            out += convert(name);
            out.push_back(0);
        }
        // Names "a" and "bc" make out "a\0bc\0", 5 units, needing 6 with the final zero; with size
        // 5 the buffer gets "a\0b\0\0" and the answer is 3.
        if (out.size() + 1 > size) {
            // A single unit holds only one zero, so the list collapses to an empty text.
            if (size < 2) {
                buffer[0] = 0;
                return 0;
            }
            std::copy(out.begin(), out.begin() + (size - 2), buffer);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::copy(out.begin(), out.end(), buffer);
        // This zero follows the last name's own, closing the list with two; an empty list leaves
        // just one zero.
        buffer[out.size()] = 0;
        return static_cast<DWORD>(out.size());
    }
    out = convert(answer.text);
    // "hello" in a buffer of 3 becomes "he" and the answer is 2.
    size_t n = std::min<size_t>(out.size(), size - 1);
    std::copy(out.begin(), out.begin() + n, buffer);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Arithmetic wraps modulo 2^32, and the sign negates that way: "  -0x1F" gives 31, answered as
// 0xFFFFFFE1. "12abc" stops at 'a' and gives 12.
UINT toInt(const std::u16string& text) {
    // Leading blanks, a sign, then digits (hexadecimal after "0x"); no digits gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        // 99 is beyond every base, so any other unit ends the digits.
        unsigned digit = c >= u'0' && c <= u'9'   ? c - u'0'
                         : c >= u'a' && c <= u'f' ? c - u'a' + 10
                         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                  : 99;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

UINT getInt(const std::optional<std::u16string>& section, const std::optional<std::u16string>& key,
            INT defaultValue) {
    // Nothing is looked up; a negative default comes back as its unsigned bit pattern, -1 as
    // 0xFFFFFFFF.
    if (!section || !key)
        return static_cast<UINT>(defaultValue);
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    const HostStore::Call call(*store);
    SqlStatement s(store->statements(),
                   "SELECT value FROM profile WHERE section_fold = ? AND name_fold = ?");
    s.bind(1, Unicode::upper(*section)).bind(2, Unicode::upper(*key));
    // A found value is parsed even when empty, giving 0 and not the default.
    if (s.step())
        return toInt(s.text(0));
    if (const LONG failed = call.failure())
        SetLastError(DWORD(failed));
    return static_cast<UINT>(defaultValue);
}

BOOL writeString(const std::optional<std::u16string>& section,
                 const std::optional<std::u16string>& key,
                 const std::optional<std::u16string>& value) {
    // When consumeInjectedFailure answers true, FALSE comes back before the arguments are checked.
    if (platform::consumeInjectedFailure("WriteProfileString"))
        return FALSE;
    if (!section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    const HostStore::Call call(*store);
    // The change kind passed is Removal for both deletes and Any only when a value is set.
    bool ok = store->write(
        [&] {
            std::u16string sectionFold = Unicode::upper(*section);
            if (!key) {
                SqlStatement s(store->statements(), "DELETE FROM profile WHERE section_fold = ?");
                return s.bind(1, sectionFold).run();
            }
            if (!value) {
                SqlStatement s(store->statements(),
                               "DELETE FROM profile WHERE section_fold = ? AND name_fold = ?");
                return s.bind(1, sectionFold).bind(2, Unicode::upper(*key)).run();
            }
            // A section keeps the case it was first written with.
            std::u16string sectionName = *section;
            // Writing "FONTS" after "Fonts" finds the first row, so new keys join the section as
            // "Fonts".
            SqlStatement existing(store->statements(),
                                  "SELECT section FROM profile WHERE section_fold = ? LIMIT 1");
            if (existing.bind(1, sectionFold).step())
                sectionName = existing.text(0);
            // On a conflict only the value is replaced, so a key first written "Device" keeps that
            // spelling when later set as "DEVICE".
            SqlStatement s(
                store->statements(),
                "INSERT INTO profile (section, section_fold, name, name_fold, value) VALUES "
                "(?, ?, ?, ?, ?) ON CONFLICT (section_fold, name_fold) DO UPDATE SET value = "
                "excluded.value");
            return s.bind(1, sectionName)
                .bind(2, sectionFold)
                .bind(3, *key)
                .bind(4, Unicode::upper(*key))
                .bind(5, *value)
                .run();
        },
        key && value ? HostStore::Change::Any : HostStore::Change::Removal);
    // The error comes from call.answer, which is handed ERROR_CANTWRITE.
    if (!ok)
        SetLastError(DWORD(call.answer(ERROR_CANTWRITE)));
    return ok ? TRUE : FALSE;
}

} // namespace
} // namespace platform

using namespace platform;

extern "C" {

DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size) {
    return fit(lookUp(optionalText(section), optionalText(key), optionalText(defaultText)), buffer,
               size);
}

// The same path as the W form: arguments converted from ANSI by wide, the answer back to ANSI by
// fit.
DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                               DWORD size) {
    return fit(lookUp(optionalText(section), optionalText(key), optionalText(defaultText)), buffer,
               size);
}

UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue) {
    return getInt(optionalText(section), optionalText(key), defaultValue);
}

UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
    return getInt(optionalText(section), optionalText(key), defaultValue);
}

BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    return writeString(optionalText(section), optionalText(key), optionalText(value));
}

BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
    return writeString(optionalText(section), optionalText(key), optionalText(value));
}

} // extern "C"
