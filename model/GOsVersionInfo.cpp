#include "model/GOsVersionInfo.h"

#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"

#include <cstring>

namespace {

constexpr DWORD kWin32s = 4;
constexpr DWORD kWindows9x = 5;
constexpr DWORD kNt = 6;
constexpr DWORD kNtServer = 7;
constexpr DWORD kNtWithSuite = 10;

// The kind of an NT system before its product options are read; these only tell that
// product options are to be read, which then settle the kind.
constexpr DWORD NtKind(DWORD major) { return major == 4 ? kNt : kNtWithSuite; }

// One answer of GetVersionExW with a record whose size word is `size`; false when the call
// does not answer TRUE or names a platform without a kind.
bool AskVersionEx(DWORD size, GOsVersionInfo& out) {
    // Room for the size announced, whatever the call makes of it.
    union {
        OSVERSIONINFOW info;
        BYTE room[552];
    } record;
    std::memset(&record, 0, sizeof record);
    record.info.dwOSVersionInfoSize = size;
    if (GetVersionExW(&record.info) != TRUE)
        return false;
    const OSVERSIONINFOW& info = record.info;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        out.kind = kWin32s;
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        out.kind = kWindows9x;
        break;
    case VER_PLATFORM_WIN32_NT:
        out.kind = NtKind(info.dwMajorVersion);
        break;
    default:
        return false;
    }
    out.version = info.dwMajorVersion << 16 | (info.dwMinorVersion & 0xFFFF);
    out.build = info.dwBuildNumber & 0xFFFF;
    return true;
}

// The old call: major version in the low byte, minor in the next, and the top bit set on
// the systems that are not NT.
GOsVersionInfo FromGetVersion() {
    const DWORD answer = GetVersion();
    const DWORD major = answer & 0xFF;
    GOsVersionInfo out;
    out.version = major << 16 | (answer >> 8 & 0xFF);
    out.build = 0;
    if (answer & 0x80000000u)
        out.kind = major == 3 ? kWin32s : kWindows9x;
    else
        out.kind = NtKind(major);
    return out;
}

// Registry text against plain 7-bit text, letter case ignored; the stored text may lack
// its terminator.
bool IsText(const WCHAR* text, DWORD bytes, const char* expected) {
    const DWORD n = bytes / DWORD{sizeof(WCHAR)};
    DWORD i = 0;
    for (; i < n && text[i] != 0; ++i) {
        auto fold = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (expected[i] == 0 || fold(text[i]) != fold(static_cast<unsigned char>(expected[i])))
            return false;
    }
    return expected[i] == 0;
}

// Reads the product options into kind: 7 for a server, 10 for a workstation with a suite,
// 6 without one. False when they cannot be read.
bool ReadProductOptions(DWORD& kind) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    WCHAR buffer[64];
    DWORD size = sizeof buffer;
    const bool read = RegQueryValueExW(key, u"ProductType", nullptr, nullptr,
                                       reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS;
    if (read) {
        if (!IsText(buffer, size, "Winnt")) {
            kind = kNtServer;
        } else {
            // Only whether a suite is named matters, so a list longer than the buffer
            // counts as well as one that fits.
            size = sizeof buffer;
            const LONG suite = RegQueryValueExW(key, u"ProductSuite", nullptr, nullptr,
                                                reinterpret_cast<LPBYTE>(buffer), &size);
            kind = suite == ERROR_SUCCESS || suite == ERROR_MORE_DATA ? kNtWithSuite : kNt;
        }
    }
    RegCloseKey(key);
    return read;
}

} // namespace

BOOL GOsVersionInfo::Query() {
    GOsVersionInfo found;
    if (!AskVersionEx(sizeof(OSVERSIONINFOW), found) && !AskVersionEx(552, found))
        found = FromGetVersion();
    if ((found.kind == kNt || found.kind == kNtWithSuite) && !ReadProductOptions(found.kind))
        return FALSE;
    *this = found;
    return TRUE;
}

DWORD GOsVersionInfo::GetFamily() const {
    switch (kind) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
    case 7:
    case 8:
    case 10:
        return 4;
    case 9:
        return 6;
    default:
        return 0;
    }
}
