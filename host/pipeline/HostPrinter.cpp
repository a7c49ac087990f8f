/*
 * Opens a printer of the host store with its driver in steps. Open makes the factory and the
 * server, opens the printer by its UTF-16 name, reads the driver's current settings, then looks up
 * the job command builder. Each step returns empty or a reason, and Open stops at the first
 * reason. The destructor undoes, in reverse, what the members show was reached.
 */
#include "host/pipeline/HostPrinter.h"

#include "model/GState.h"
#include "platform/kernel/CodePage.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDeviceJobBuilder.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GPrinterKey.h"

namespace hostjob {

namespace {

// Converts UTF-8 to UTF-16 in two calls: one to size the result, one to fill it. Empty text, or a
// conversion that fails, gives an empty string.
std::u16string Utf16(const std::string& text) {
    const int length = int(text.size());
    if (length == 0)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

} // namespace

// A null builder_ or printer_ means that step never succeeded, so it is skipped here.
HostPrinter::~HostPrinter() {
    if (builder_)
        GDriverServer::Instance()->ReleaseDevice(builderCookie_);
    if (printer_)
        ClosePrinter(printer_);
    if (driverMade_) {
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
    }
}

std::string HostPrinter::Open(const std::string& name) {
    if (std::string why = OpenDriver(); !why.empty())
        return why;
    std::u16string wide = Utf16(name);
    // Reset so that the destructor does not close a handle that was never opened.
    if (!OpenPrinterW(wide.data(), &printer_, nullptr)) {
        printer_ = nullptr;
        return "no printer '" + name + "'";
    }
    name_ = KvWString(wide.data(), uint32_t(wide.size()));
    if (std::string why = ReadSettings(); !why.empty())
        return why;
    return FindBuilder();
}

std::string HostPrinter::OpenDriver() {
    if (!GDeviceJobBuilder::OSFactory::Create())
        return "the driver's factory cannot be made";
    if (!GDriverServer::Create())
        return "the driver server cannot be made";
    driverMade_ = true;
    return {};
}

// The settings an application gets from the printer: its current settings.
std::string HostPrinter::ReadSettings() {
    GDriverServer* server = GDriverServer::Instance();
    DWORD cookie = 0;
    auto* driver =
        dynamic_cast<GUIDriver*>(server->Lookup(new GPrinterKey(printer_, name_, 0), cookie));
    if (!driver)
        return "the printer's driver data cannot be read";
    // Only a GState is kept. Any other object is deleted here, since nothing else would own it.
    MPersistentObject* current = driver->GetCurrentSettings();
    settings_.reset(dynamic_cast<GState*>(current));
    if (!settings_)
        delete current;
    server->Release(cookie);
    if (!settings_)
        return "the printer has no settings";
    return {};
}

std::string HostPrinter::FindBuilder() {
    // The lookup fills builderCookie_, which the destructor uses to release the device.
    builder_ = dynamic_cast<GDeviceJobBuilder*>(
        static_cast<GJobCommandBuilder*>(GDriverServer::Instance()->LookupDevice(
            new GPrinterKey(printer_, name_, 0), builderCookie_)));
    if (!builder_)
        return "the printer's driver data cannot be read";
    return {};
}

} // namespace hostjob
