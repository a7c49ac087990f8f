/*
 * Supplies the user-interface module's factory. Create makes at most one per process: it answers
 * the existing instance when there is one, and gives up a new one whose lock could not be made.
 * CreateDriverObject builds a per-printer GUIDriver from a key's handle and names. GetStoreName
 * asks the spooler for the driver's data file through the context's handle, and opens the printer
 * by name only when the context has none.
 */
#include "winnt40/GUIOSFactory.h"

#include "platform/store/Spooler.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/GPrinterKey.h"

#include <new>
#include <string>
#include <vector>

GOSFactory* GUIOSFactory::Create() {
    if (GOSFactory* factory = Instance())
        return factory;
    GUIOSFactory* factory = new (std::nothrow) GUIOSFactory;
    // A factory whose lock is null is deleted, so the caller sees null just as when memory ran
    // out.
    if (factory && !factory->factoryLock_) {
        delete factory;
        return nullptr;
    }
    return factory;
}

GDriverInterface* GUIOSFactory::CreateDriverObject(const GPrinterKey& key) {
    return new (std::nothrow) GUIDriver(key.GetPrinterHandle(), key.GetPrinterName(),
                                        key.GetDriverName(), key.GetPortName());
}

void GUIOSFactory::GetStoreName(KvWString& name, GPrinterContext& object) {
    name = KvWString();
    HANDLE printer = GetPrinterHandle(object);
    HANDLE opened = nullptr;
    if (!printer) {
        std::u16string printerName(object.GetPrinterName().data(),
                                   object.GetPrinterName().length());
        if (!OpenPrinterW(printerName.data(), &opened, nullptr))
            return;
        printer = opened;
    }
    DWORD needed = 0;
    // The first call passes no buffer and only learns the size in needed. The buffer is then
    // rounded up to whole 8-byte words: for example, 13 bytes gives 2 words.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed >= sizeof(DRIVER_INFO_2W)) {
        // DRIVER_INFO_2W holds pointers: the buffer is aligned for them.
        std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
        auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
        if (GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed,
                              &needed) &&
            info->pDataFile)
            name = KvWString(info->pDataFile);
    }
    // Only a handle this method opened itself is closed; the context's own handle stays open.
    if (opened)
        ClosePrinter(opened);
}

HANDLE GUIOSFactory::GetPrinterHandle(GPrinterContext& object) { return object.GetPrinterHandle(); }
