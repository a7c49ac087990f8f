/*
 * ReferenceMachine resets the simulated machine and desktop, creates the OS factory and driver
 * server, and adds a printer for the first reference driver. ReferenceSheet then builds a
 * GUIDriver for that printer and loads its parts and settings into host. It opens a GUISession on
 * host either at once or through a later OpenSession. loaded marks that settings were read, and ok
 * becomes true only once a session exists.
 */
#include "bench/ReferenceSheet.h"

#include "model/GConfiguration.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "platform/ui/Desktop.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/drvrsrvr.h"

namespace bench {

ReferenceMachine::ReferenceMachine() {
    machine::reset();
    machine::setMessageBoxEcho(false);
    desktop::reset();
    GUIOSFactory::Create();
    GDriverServer::Create();
    driverName = Widened(kReferenceDrivers[0].driverName);
    printer = AddReferencePrinter(kReferenceDrivers[0], printerName);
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

// Hands the old settings to the caller without deleting them and takes ownership of fresh.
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
    // LoadSettings must answer exactly 1. On any failure, loaded stays false and OpenSession can
    // never create a session.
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
