#include "bench/ReferenceSheet.h"

#include "model/GConfiguration.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "platform/ui/Desktop.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/drvrsrvr.h"

#include <cstring>

namespace bench {
namespace {

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
constexpr ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

} // namespace

std::u16string Widened(const char* text) { return std::u16string(text, text + strlen(text)); }

std::u16string BesideProgram(const char* name) {
    WCHAR self[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + Widened(name);
}

ReferenceMachine::ReferenceMachine() {
    machine::reset();
    machine::setMessageBoxEcho(false);
    desktop::reset();
    GUIOSFactory::Create();
    GDriverServer::Create();
    driverName = Widened(kReferenceDrivers[0].driverName);
    std::u16string data = BesideProgram(kReferenceDrivers[0].dataFile), empty;
    DRIVER_INFO_2W driver{3, driverName.data(), nullptr, empty.data(), data.data(), empty.data()};
    std::u16string port = u"LPT1:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    if (AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)))
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ok = printer != nullptr;
}

ReferenceMachine::~ReferenceMachine() {
    if (printer)
        ClosePrinter(printer);
    delete GDriverServer::Instance();
    delete GOSFactory::Instance();
    desktop::reset();
    machine::reset();
}

MPersistentObject* SheetHost::Capabilities() {
    return driver ? driver->GetConfiguration() : nullptr;
}

MPersistentObject* SheetHost::ReplaceSettings(MPersistentObject* fresh) {
    MPersistentObject* old = settings.release();
    settings.reset(fresh);
    return old;
}

ReferenceSheet::ReferenceSheet(bool openSession) {
    if (!machine.ok)
        return;
    const KvWString name(machine.driverName.c_str());
    driver = std::make_unique<GUIDriver>(machine.printer, KvWString(machine.printerName.c_str()),
                                         name, KvWString(u"LPT1:"));
    if (!GDriverServer::LoadObjectParts(*driver) || driver->LoadSettings(nullptr) != 1)
        return;
    host.driver = driver.get();
    host.driverName = name;
    host.settings.reset(driver->GetCurrentSettings());
    loaded = host.settings != nullptr;
    if (openSession)
        OpenSession();
}

bool ReferenceSheet::OpenSession() {
    if (loaded && !session)
        session = std::make_unique<GUISession>(host);
    ok = session != nullptr;
    return ok;
}

ReferenceSheet::~ReferenceSheet() {
    // The session reads the settings and the driver object to its end.
    session.reset();
    host.settings.reset();
    driver.reset();
}

} // namespace bench
