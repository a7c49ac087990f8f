// The per-printer object's part of the document events: the stamped copy of the record a
// device context is made with, the settings built for the context, the private escapes that
// tell the rendering module who prints and when a document ends, the page counter, and the
// job hooks.
#include "model/ModelKeys.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Time.h"
#include "platform/registry/Account.h"
#include "platform/registry/Registry.h"
#include "platform/store/DriverUi.h"
#include "winnt40/GDevModeBase.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The private escapes and the end-of-document notice's signature.
constexpr int kUserNameEscape = 0x303EB8EF;
constexpr int kComputerNameEscape = 0x303EB8EC;
constexpr int kDomainEscape = 0x303EB8EB;
constexpr int kEndDocEscape = 0x303EB8EE;
constexpr DWORD kEndDocSignature = 0xCFC14711;

// A copy is never smaller than the stamps it carries.
constexpr DWORD kSmallestCopy = 262;
constexpr DWORD kSmallCopySize = 264;

// The user's name, in characters with the terminator.
constexpr DWORD kUserNameLength = 42;
// The registry names are read into 32 bytes.
constexpr DWORD kRegistryNameBytes = 32;

constexpr char16_t kComputerNameKey[] =
    u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kWinlogonKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// Sends the name in the system's ANSI code page with its terminator.
void SendName(HDC dc, int escape, const WCHAR* name) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::vector<char> ansi(size_t(bytes) + 1, 0);
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, ansi.data(), bytes, nullptr, nullptr) <= 0)
        return;
    ExtEscape(dc, escape, int(std::strlen(ansi.data()) + 1), ansi.data(), 0, nullptr);
}

// A string value of at most 32 bytes under HKLM, terminated here whatever the registry
// held: false when it cannot be read.
bool ReadRegistryName(const char16_t* keyPath, const char16_t* valueName,
                      WCHAR (&name)[kRegistryNameBytes / 2 + 1]) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    std::fill(std::begin(name), std::end(name), WCHAR(0));
    DWORD type = 0, size = kRegistryNameBytes;
    const LONG read =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    name[std::min<size_t>(size / sizeof(WCHAR), kRegistryNameBytes / 2)] = 0;
    return true;
}

// The local offset from universal time in minutes, east positive; without a clock or a
// zone, the low bits of the clock.
SHORT LocalOffsetMinutes() {
    GOSFactory* factory = GOSFactory::Instance();
    const int64_t now = platform::wallClockMilliseconds() / 1000;
    GTimeRecord local{}, universal{};
    SHORT offset = 0;
    if (now != 0 && factory && factory->GetTimeStamp(local, universal, offset))
        return offset;
    return SHORT(uint64_t(now) & 0xFFFF);
}

} // namespace

DWORD GUIDriver::DocumentStamp() const {
    return DWORD(reinterpret_cast<uintptr_t>(GetModelRoot()));
}

int GUIDriver::DocumentEvent(HANDLE, HDC dc, int event, ULONG, PVOID in, ULONG, PVOID out) {
    switch (WORD(event)) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE: {
        const DEVMODEW* record = nullptr;
        BOOL information = 0;
        if (in && WORD(event) == DOCUMENTEVENT_CREATEDCPRE) {
            const auto* create = static_cast<const DOCEVENT_CREATEDCPRE*>(in);
            record = create->pdm;
            information = create->bIC;
        } else if (in) {
            record = *static_cast<DEVMODEW* const*>(in);
        }
        auto* result = static_cast<DEVMODEW**>(out);
        if (!result)
            return DOCUMENTEVENT_FAILURE;
        *result = nullptr;
        if (!record)
            return DOCUMENTEVENT_SUCCESS;
        const DWORD bytes = DWORD(record->dmSize) + record->dmDriverExtra;
        const DWORD room = bytes < kSmallestCopy ? kSmallCopySize : bytes;
        auto* copy = new (std::nothrow) BYTE[room]();
        if (!copy)
            return DOCUMENTEVENT_FAILURE;
        std::memcpy(copy, record, bytes);
        if (!information) {
            const DWORD stamp = DocumentStamp();
            const SHORT zone = LocalOffsetMinutes();
            std::memcpy(copy + GDevModeBase::kDocumentStampOffset, &stamp, sizeof stamp);
            std::memcpy(copy + GDevModeBase::kTimeZoneStampOffset, &zone, sizeof zone);
        }
        *result = reinterpret_cast<DEVMODEW*>(copy);
        return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: {
        BYTE* copy = in ? *static_cast<BYTE**>(in) : nullptr;
        int answer = DOCUMENTEVENT_FAILURE;
        if (LoadSettings(reinterpret_cast<const DEVMODEW*>(copy)) && GetDocumentSettings())
            answer = DOCUMENTEVENT_SUCCESS;
        delete[] copy;
        return answer;
    }
    case DOCUMENTEVENT_STARTDOC: {
        if (!IsRemotePrinter())
            TestRegistryWrite();
        SendIdentityEscapes(dc);
        if (GetAllAccessHandle()) {
            UseAllAccessHandle(0);
            CloseAllAccessHandle();
        }
        const DOCINFOW* info = in ? *static_cast<DOCINFOW* const*>(in) : nullptr;
        jobHooks_.StartJob(*this, GetDeviceState(), info);
        return DOCUMENTEVENT_SUCCESS;
    }
    case DOCUMENTEVENT_STARTPAGE:
        ++pageCounter_;
        return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_ENDPAGE: {
        const BOOL drawn = DrawWatermarkOnPage(dc);
        jobHooks_.EndPage(*this, GetDeviceState());
        return drawn ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
    }
    case DOCUMENTEVENT_ENDDOC:
        SendEndDocEscape(dc, 1);
        return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_ABORTDOC:
        jobHooks_.AbortJob(*this, GetDeviceState());
        return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_ENDDOCPOST:
        jobHooks_.EndJob(*this, GetDeviceState());
        return DOCUMENTEVENT_UNSUPPORTED;
    case DOCUMENTEVENT_STARTDOCPOST:
        PrepareWatermark();
        pageCounter_ = 0;
        return DOCUMENTEVENT_UNSUPPORTED;
    default: // DELETEDC, ESCAPE, and what is not an event
        return DOCUMENTEVENT_UNSUPPORTED;
    }
}

void GUIDriver::EndContexts() { jobHooks_.AbortJob(*this, GetDeviceState()); }

void GUIDriver::SendIdentityEscapes(HDC dc) {
    WCHAR user[kUserNameLength] = {};
    DWORD length = kUserNameLength;
    if (GetUserNameW(user, &length)) {
        user[kUserNameLength - 1] = 0;
        SendName(dc, kUserNameEscape, user);
    }
    WCHAR name[kRegistryNameBytes / 2 + 1];
    if (ReadRegistryName(kComputerNameKey, u"ComputerName", name))
        SendName(dc, kComputerNameEscape, name);
    if (ReadRegistryName(kWinlogonKey, u"CachePrimaryDomain", name))
        SendName(dc, kDomainEscape, name);
}

BOOL GUIDriver::SendEndDocEscape(HDC dc, DWORD flag) {
    MPersistentObject* settings = GetDeviceState();
    if (ValueOr(settings, keys::kDuplex, 0) != 0 && ValueOr(settings, keys::kBackSide, 0) != 0) {
        const DWORD notice[3] = {kEndDocSignature, flag, 0};
        const int answered = ExtEscape(dc, kEndDocEscape, int(sizeof notice),
                                       reinterpret_cast<const char*>(notice), 0, nullptr);
        // The rendering module took the end of a two-sided document: the plug-ins get their
        // say on it once more, with no sheet to show pages in.
        if (flag == 1 && answered == 1)
            RunPluginsWithoutSheet();
    }
    return 1;
}
