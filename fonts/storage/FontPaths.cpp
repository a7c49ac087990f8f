/*
 * Path and text helpers for font files: builds paths in the driver module's directory, splits
 * Windows paths at their last backslash or slash, compares paths by their POSIX form, and converts
 * between ANSI code-page text and UTF-16. The conversions copy unit by unit when every unit is
 * below 0x80, and otherwise first ask the system for the needed size, then convert into a buffer
 * of exactly that size.
 */
#include "fonts/storage/FontPaths.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/services/osfactry.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// Scans from the end and accepts either separator, so "a\b/c" gives 3, the slash; KV_NPOS when
// there is none.
uint32_t LastSeparator(const KvWString& path) {
    for (uint32_t i = path.length(); i > 0; --i) {
        const WCHAR c = path.data()[i - 1];
        if (c == u'\\' || c == u'/')
            return i - 1;
    }
    return KV_NPOS;
}

template <typename Char>
bool IsAscii(const Char* text, size_t n) {
    // Widening through the unsigned type makes bytes 0x80-0xFF compare as 128-255 rather than as
    // negative numbers.
    for (size_t i = 0; i < n; ++i)
        if (uint32_t(std::make_unsigned_t<Char>(text[i])) >= 0x80)
            return false;
    return true;
}

// ASCII text converted character by character; a short text goes through a buffer on the
// stack (names and selection texts are converted for every font a file holds).
template <typename String, typename To, typename From>
String CopyAscii(const From* text, size_t n) {
    To small[256] = {};
    std::vector<To> large;
    To* out = small;
    if (n > std::size(small)) {
        large.resize(n);
        out = large.data();
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = To(text[i]);
    return String(out, uint32_t(n));
}

} // namespace

KvWString DriverDirectory() {
    KvWString directory;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetModuleDirectory(directory);
    return directory;
}

KvWString InDriverDirectory(const KvWString& name) {
    KvWString path = DriverDirectory();
    // Without its directory a name would stand at the file system's root ("\\NAME").
    if (path.isNull() || name.isNull())
        return KvWString();
    path.appendChar(u'\\');
    path += name;
    return path;
}

std::string PosixPath(const KvWString& path) {
    std::string posix = platform::WinPath::toPosix(std::u16string_view(path.data(), path.length()));
    // Keeps a lone "/" so the root stays a path; "/a/b//" becomes "/a/b".
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}

bool SameFilePath(const KvWString& a, const KvWString& b) {
    // Empty paths never match, even each other, so an unknown driver directory matches no parent
    // directory in SetFontLocationPath.
    if (a.isNull() || b.isNull())
        return false;
    return PosixPath(a) == PosixPath(b);
}

KvWString ParentDirectory(const KvWString& path) {
    const uint32_t separator = LastSeparator(path);
    // "C:\f\a.tnd" gives "C:\f"; a bare name gives empty.
    return separator == KV_NPOS ? KvWString() : KvWString(path.data(), separator);
}

KvWString FileNamePart(const KvWString& path) {
    const uint32_t separator = LastSeparator(path);
    if (separator == KV_NPOS)
        return path;
    // "C:\f\a.tnd" gives "a.tnd"; a trailing separator gives an empty name.
    return KvWString(path.data() + separator + 1, path.length() - separator - 1);
}

KvWString WidenAnsi(const char* text, size_t n) {
    // strnlen stops at the first zero byte within n; lengths above 0x7FFFFFFF are refused because
    // the conversion takes an int count.
    const size_t length = text ? strnlen(text, n) : 0;
    if (length == 0 || length > 0x7FFFFFFF)
        return KvWString();
    // Every ANSI code page is ASCII below 0x80: most names need no conversion.
    if (IsAscii(text, length))
        return CopyAscii<KvWString, WCHAR>(text, length);
    const int bytes = int(length);
    // A null buffer makes this call return only the needed UTF-16 length; the second call fills
    // exactly that many.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    if (needed <= 0)
        return KvWString();
    std::vector<WCHAR> wide(static_cast<size_t>(needed));
    const int made = MultiByteToWideChar(CP_ACP, 0, text, bytes, wide.data(), needed);
    return made > 0 ? KvWString(wide.data(), uint32_t(made)) : KvWString();
}

KvWString WidenAnsi(const KvCString& text) { return WidenAnsi(text.data(), text.length()); }

KvCString NarrowAnsi(const KvWString& text) {
    if (text.isNull())
        return KvCString();
    if (IsAscii(text.data(), text.length()))
        return CopyAscii<KvCString, char>(text.data(), text.length());
    const int chars = int(text.length());
    const int needed =
        WideCharToMultiByte(CP_ACP, 0, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return KvCString();
    std::vector<char> narrow(static_cast<size_t>(needed));
    const int made =
        WideCharToMultiByte(CP_ACP, 0, text.data(), chars, narrow.data(), needed, nullptr, nullptr);
    return made > 0 ? KvCString(narrow.data(), uint32_t(made)) : KvCString();
}
