/*
 * Identifies the printer an exported call concerns. The full constructor stores what it is given.
 * The handle-and-name constructor fills in the driver and port names from the spooler through
 * Describe. IsSame compares every field, and IsSameDriver compares only the driver name; both work
 * only against another GPrinterKey.
 */
#include "winnt40/services/GPrinterKey.h"

#include "platform/kernel/Kernel.h"
#include "platform/store/Spooler.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares length first and then raw code units, so "Printer" and "PRINTER" differ. Two empty
// names are always the same.
bool SameText(const KvWString& a, const KvWString& b) {
    return a.length() == b.length() &&
           std::memcmp(a.data(), b.data(), a.length() * sizeof(WCHAR)) == 0;
}

} // namespace

GPrinterKey::GPrinterKey(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                         const KvWString& portName, DWORD flag)
    : printer_(printer), printerName_(printerName), driverName_(driverName), portName_(portName),
      flag_(flag) {}

GPrinterKey::GPrinterKey(HANDLE printer, const KvWString& printerName, DWORD flag)
    : printer_(printer), printerName_(printerName), flag_(flag) {
    Describe();
}

GPrinterKey::~GPrinterKey() = default;

// If the key has no handle, the printer is opened by name just for this query. Should that fail,
// every name stays as it was given.
void GPrinterKey::Describe() {
    HANDLE opened = nullptr;
    if (!printer_) {
        std::u16string name(printerName_.data(), printerName_.length());
        // OpenPrinterW takes a writable, terminated wide string; the std::u16string copy supplies
        // both.
        if (!OpenPrinterW(name.data(), &opened, nullptr))
            return;
        printer_ = opened;
    }
    DWORD needed = 0;
    // The first call with no buffer only reports the size it needs. A call that succeeds with no
    // buffer at all is taken the same way as an insufficient-buffer error.
    if (GetPrinterW(printer_, 2, nullptr, 0, &needed) ||
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // PRINTER_INFO_2W holds pointers: the buffer is aligned for them.
        std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        // A reported size smaller than the structure itself is refused before any field is read.
        if (needed >= sizeof(PRINTER_INFO_2W) &&
            GetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
            // A printer name is replaced only when the spooler returns one. The driver and port
            // names are always reset, to empty when the spooler gives none.
            if (info->pPrinterName)
                printerName_ = KvWString(info->pPrinterName);
            driverName_ = info->pDriverName ? KvWString(info->pDriverName) : KvWString();
            portName_ = info->pPortName ? KvWString(info->pPortName) : KvWString();
        }
    }
    // A handle opened here is closed at once and the key goes back to a null handle, so it never
    // holds a handle it opened itself.
    if (opened) {
        ClosePrinter(opened);
        printer_ = nullptr;
    }
}

bool GPrinterKey::IsSame(const GPrinterKeyBase& other) const {
    // A base reference that is not a GPrinterKey makes the cast null, and the answer is then
    // false.
    const auto* key = dynamic_cast<const GPrinterKey*>(&other);
    return key && printer_ == key->printer_ && SameText(printerName_, key->printerName_) &&
           flag_ == key->flag_ && SameText(driverName_, key->driverName_) &&
           SameText(portName_, key->portName_);
}

bool GPrinterKey::IsSameDriver(const GPrinterKeyBase& other) const {
    const auto* key = dynamic_cast<const GPrinterKey*>(&other);
    return key && SameText(driverName_, key->driverName_);
}
