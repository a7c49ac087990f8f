// The reference printer "Office" of the build's first reference driver, and a sheet's
// session over its settings, as the user-interface benchmarks set them up. The build puts
// the driver data file and the resource library beside the benchmark program; without the
// data file nothing is made and ok stays false.
#pragma once

#include "bench/ReferencePrinter.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GUISessionHost.h"
#include "winnt40/GUIDriver.h"

#include <memory>
#include <string>

namespace bench {

// A fresh machine with the module's factory and driver server and the printer "Office" of
// the reference driver; the machine is reset again when it goes.
struct ReferenceMachine {
    ReferenceMachine();
    ~ReferenceMachine();
    ReferenceMachine(const ReferenceMachine&) = delete;
    ReferenceMachine& operator=(const ReferenceMachine&) = delete;

    std::u16string printerName = u"Office";
    std::u16string driverName;
    HANDLE printer = nullptr;
    bool ok = false;
};

// The host a property sheet gives its session: the driver object and a settings tree of
// the sheet's own.
class SheetHost : public GUISessionHost {
public:
    GUIDriver* DriverObject() override { return driver; }
    MPersistentObject* Capabilities() override;
    MPersistentObject* Settings() override { return settings.get(); }
    MPersistentObject* ReplaceSettings(MPersistentObject* fresh) override;
    DWORD AccessMode() override { return 0; }
    bool CallHostHook(HWND, UINT, WPARAM, LPARAM, LRESULT&) override { return false; }
    const KvWString& PrinterName() override { return printerName; }
    const KvWString& DriverName() override { return driverName; }

    GUIDriver* driver = nullptr;
    std::unique_ptr<MPersistentObject> settings;
    KvWString printerName{u"Office"};
    KvWString driverName;
};

// The machine, the printer's driver object with its current settings and, unless asked to
// wait (a benchmark that adds settings first), the sheet's session over them.
struct ReferenceSheet {
    explicit ReferenceSheet(bool openSession = true);
    ~ReferenceSheet();
    ReferenceSheet(const ReferenceSheet&) = delete;
    ReferenceSheet& operator=(const ReferenceSheet&) = delete;

    // Makes the session over the loaded settings; ok tells whether it is there.
    bool OpenSession();

    ReferenceMachine machine;
    std::unique_ptr<GUIDriver> driver;
    SheetHost host;
    std::unique_ptr<GUISession> session;
    bool loaded = false;
    bool ok = false;
};

} // namespace bench
