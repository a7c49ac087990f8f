// One code page as the conversion functions and the C runtime use it: its kind, its lead
// bytes and the conversions to and from UTF-16, all answered by iconv. Single-byte code
// pages are read out of iconv into tables once, so that each byte converts alone (iconv
// would compose combining marks in 1255 and 1258, which Windows does not); double-byte
// code pages and UTF-8 stream through iconv.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CodePageTable {
public:
    enum class Kind { SingleByte, DoubleByte, Utf8 };

    // The code page with this number (CP_ACP and the other aliases resolved to the
    // machine's code pages), or null when the machine has no such code page.
    static const CodePageTable* find(UINT codePage);
    // Resolves CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_MACCP to real code page numbers.
    static UINT resolve(UINT codePage);

    UINT id() const { return id_; }
    Kind kind() const { return kind_; }
    // The longest character in bytes: 1, 2, or 4 for UTF-8.
    int maxCharSize() const;
    bool isLeadByte(BYTE b) const { return leadBytes_[b]; }
    // The bytes of the character that starts at s, judged from its first byte alone.
    size_t charLength(const char* s) const;

    // Appends the UTF-16 form of n bytes to out. An invalid or incomplete sequence
    // becomes the code page's default character, or fails the call when strict.
    bool decode(const char* s, size_t n, bool strict, std::u16string& out) const;
    // Appends the code page's form of n UTF-16 units to out. A unit without a mapping
    // becomes defaultChar (the code page's own when empty) and sets usedDefault; UTF-8
    // has no default character: a lone surrogate becomes U+FFFD, or fails when strict.
    bool encode(const char16_t* s, size_t n, std::string_view defaultChar, bool strict,
                std::string& out, bool& usedDefault) const;

    CodePageTable(UINT id, const char* iconvName, Kind kind, char16_t unicodeDefault);

private:
    bool buildSingleByteTables();
    bool streamDecode(const char* s, size_t n, bool strict, std::u16string& out) const;
    bool streamEncode(const char16_t* s, size_t n, std::string_view defaultChar, bool strict,
                      std::string& out, bool& usedDefault) const;

    UINT id_;
    const char* iconvName_;
    Kind kind_;
    char16_t unicodeDefault_;
    std::array<bool, 256> leadBytes_{};
    // Single-byte code pages only: each byte's character (defined_ tells which bytes have
    // one) and each UTF-16 unit's byte, or -1.
    std::array<char16_t, 256> toUnicode_{};
    std::array<bool, 256> defined_{};
    std::vector<int16_t> fromUnicode_;

    friend struct CodePageRegistry;
};

} // namespace platform
