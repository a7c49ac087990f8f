#include "kv/KvCString.h"

#include "kv/KvError.h"
#include "platform/kernel/Crt.h"

#include <bit>
#include <cstring>

namespace {

// The C runtime maps a narrow character through its wide form in the current code
// page; ASCII maps the same in every locale and takes the short way.
char mapCase(char c, bool upper) {
    if (static_cast<unsigned char>(c) < 0x80) {
        if (upper)
            return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
        return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    const char single[2] = {c, 0};
    WCHAR wide[2];
    if (crt_mbstowcs(wide, single, 2) != 1)
        return c;
    WCHAR mapped[2] = {upper ? crt_towupper(wide[0]) : crt_towlower(wide[0]), 0};
    if (mapped[0] == wide[0])
        return c;
    char back[8];
    return crt_wcstombs(back, mapped, sizeof back) == 1 ? back[0] : c;
}

} // namespace

template <>
struct KvStringTraits<char> {
    // Exact comparison with a text compares signed 8-bit values; comparison of two
    // strings compares unsigned bytes.
    static int exactValue(char c) { return static_cast<signed char>(c); }
    static int compareExact(const char* a, const char* b, uint32_t n) {
        return n ? std::memcmp(a, b, n) : 0;
    }
    static char lower(char c) { return mapCase(c, false); }
    static char upper(char c) { return mapCase(c, true); }
    static int foldedValue(char c) { return static_cast<signed char>(lower(c)); }
    static uint32_t foldedHashValue(char c) { return static_cast<unsigned char>(upper(c)); }

    // Whole 4-byte groups as little-endian words, then the 1 to 3 bytes left combined
    // high byte first, each sign-extended before it is merged.
    static uint32_t exactHash(const char* text, uint32_t n) {
        uint32_t h = n;
        uint32_t i = 0;
        for (; n - i >= 4; i += 4) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(text + i);
            uint32_t word =
                b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            h = std::rotl(h, 5) ^ word;
        }
        if (i < n) {
            uint32_t v = 0;
            for (; i < n; ++i)
                v = (v << 8) | uint32_t(int32_t(static_cast<signed char>(text[i])));
            h = std::rotl(h, 5) ^ v;
        }
        return h;
    }

    static void raiseSliceIndex(uint32_t i, uint32_t extent) { KvRaiseIndexOutOfRange(i, extent); }
};

#include "kv/KvStringImpl.inl"

template struct KvStringBody<char>;
template class KvStringImpl<char, KvCString>;
template class KvStringSlice<char, KvCString>;

int KvCString::collate(const char* text) const { return crt_strcoll(text_, text ? text : ""); }

KvCString KvCString::collationKey() const { return transformed(crt_strxfrm); }

int32_t KvCString::multiByteCount() const {
    const size_t maxSize = size_t(crt_mb_cur_max());
    const uint32_t len = length();
    int32_t count = 0;
    for (uint32_t i = 0; i < len && text_[i] != 0; ++count) {
        int bytes = crt_mblen(text_ + i, maxSize);
        if (bytes <= 0 || uint64_t(i) + uint32_t(bytes) > len)
            return -1;
        i += uint32_t(bytes);
    }
    return count;
}
