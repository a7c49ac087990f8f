/*
 * Turns a printer name into a file output channel on the port the spooler keeps for that printer.
 * It registers itself under kName with the process-wide device-query registry for as long as the
 * object lives.
 */
#include "graphics/GPortChannelProvider.h"

#include "graphics/GFileOutputChannel.h"
#include "kv/KvWString.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

#include <string>
#include <vector>

GPortChannelProvider::GPortChannelProvider() {
    // Registration counts as done only when Register answers 0, and the destructor unregisters
    // only in that case.
    registered_ = GDeviceQueryRegistry::Instance().Register(this, kName) == 0;
}

GPortChannelProvider::~GPortChannelProvider() {
    if (registered_)
        GDeviceQueryRegistry::Instance().Unregister(kName);
}

void* GPortChannelProvider::HandleQuery(void*, const char*, DWORD, void* argument) {
    const auto* device = static_cast<const KvWString*>(argument);
    if (device == nullptr || device->length() == 0)
        return nullptr;
    std::u16string name(device->data(), device->length());
    HANDLE printer = nullptr;
    if (!OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &printer, nullptr))
        return nullptr;
    DWORD needed = 0;
    // This first call passes no buffer and only learns the size of the level-2 record.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    // A size of 0 short-circuits the second call, so an empty buffer is never passed as the
    // record.
    const BOOL read = needed != 0 && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
    // Every path that got past a successful open reaches this point, so the printer is closed
    // exactly once before the port name is checked.
    ClosePrinter(printer);
    if (!read)
        return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (info->pPortName == nullptr || info->pPortName[0] == 0)
        return nullptr;
    // The caller owns the returned channel.
    return new GFileOutputChannel(KvWString(reinterpret_cast<const char16_t*>(info->pPortName)));
}
