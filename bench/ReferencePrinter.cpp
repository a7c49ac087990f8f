/*
 * Installs a reference driver whose data file sits beside the running program, then adds a printer
 * for it on LPT1:. It returns the printer handle, or null when either spooler call fails.
 */
#include "bench/ReferencePrinter.h"

#include "platform/kernel/Kernel.h"
#include "platform/store/Spooler.h"

#include <cstring>

namespace bench {

std::u16string Widened(const char* text) { return std::u16string(text, text + strlen(text)); }

std::u16string BesideProgram(const char* name) {
    WCHAR self[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    // This keeps the directory up to and including the last backslash. With no backslash, npos + 1
    // wraps to 0 and the name stands alone.
    return path.substr(0, path.find_last_of(u'\\') + 1) + Widened(name);
}

HANDLE AddReferencePrinter(const ReferenceDriver& reference, const std::u16string& printerName) {
    std::u16string name = Widened(reference.driverName), data = BesideProgram(reference.dataFile),
                   printer = printerName, empty, port = u"LPT1:";
    DRIVER_INFO_2W driver{3, name.data(), nullptr, empty.data(), data.data(), empty.data()};
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)))
        return nullptr;
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

} // namespace bench
