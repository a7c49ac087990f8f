/*
 * Answers the user-name and computer-name queries from string values in the host store's
 * local-machine registry tree. registryName reads a value under the store's lock, and copyName
 * fits it into the caller's buffer, converting to the ANSI code page for the A functions. The two
 * pairs differ only in the error a short buffer sets and whether the size handed back counts the
 * terminator.
 */
#include "platform/registry/Account.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/HostStore.h"
#include "platform/store/RegistryTree.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

std::u16string registryName(const char16_t* path, const char16_t* value) {
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    // A missing value reads as an empty name, which copies as a lone terminator.
    return RegistryTree(*store).string(RegistryTree::LocalMachine, path, value).value_or(u"");
}

std::u16string userName() {
    return registryName(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                        u"DefaultUserName");
}

std::u16string computerName() {
    return registryName(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                        u"ComputerName");
}

// Copies name with its terminator when it fits; answers false (with the size needed,
// terminator included, and the given error) when it does not.
template <class Char>
bool copyName(const std::u16string& name, Char* buffer, LPDWORD size, DWORD shortError,
              bool countTerminator) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::basic_string<Char> text;
    // Measured after conversion, so an A caller's size counts ANSI bytes.
    if constexpr (sizeof(Char) == 1)
        text = Unicode::toAnsi(name);
    else
        text = name;
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    // A null buffer counts as short, so a call with no buffer learns the size needed.
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(shortError);
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    // For "bob", needed is 4; the size becomes 4 for a user name and 3 for a computer name.
    buffer[text.size()] = 0;
    *size = countTerminator ? needed : needed - 1;
    return true;
}

} // namespace
} // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
    // When consumeInjectedFailure answers true, FALSE comes back with buffer and size untouched.
    if (platform::consumeInjectedFailure("GetUserNameW"))
        return FALSE;
    return copyName(userName(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (platform::consumeInjectedFailure("GetUserNameA"))
        return FALSE;
    return copyName(userName(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    // Uses the other conventions: no terminator in the size on success, and ERROR_BUFFER_OVERFLOW
    // when short.
    return copyName(computerName(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
    return copyName(computerName(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

} // extern "C"
