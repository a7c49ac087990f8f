// The per-printer driver object, as far as the framework leans on it: the driver entry makes
// one such object for each printer, the driver server keeps it, the operating-system factory
// reads and writes the printer's data for it, and the settings-tree reader builds its
// template from the printer's current model through it. This is its abstract virtual base;
// the object itself, with the rest of its operations, belongs to the driver entry.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GConfiguration;
class MPersistentObject;

class GDriverObjectBase {
public:
    GDriverObjectBase(const GDriverObjectBase&) = delete;
    GDriverObjectBase& operator=(const GDriverObjectBase&) = delete;
    virtual ~GDriverObjectBase() = default;

    // The printer's persistent settings tree: a new composite that the caller owns.
    virtual MPersistentObject* GetSettingsTree() = 0;
    // The configuration composite of the printer's model (the configuration of the model
    // root's child with key 76), or null when there is none. The object keeps it.
    virtual GConfiguration* GetConfiguration() = 0;
    // The printer handle the object uses now, or null when it holds none: the factory then
    // opens the printer by its name for the printer-data operations that may do so.
    virtual HANDLE GetPrinterHandle() const { return nullptr; }
    // Called when the driver server parks the object in its cache.
    virtual void OnRelease() = 0;
    // Asked to give memory back when memory runs out: non-zero when it freed some.
    virtual BOOL FreeMemory() { return 0; }

    // The printer, its driver and its port, as the spooler names them.
    const KvWString& GetPrinterName() const { return printerName_; }
    const KvWString& GetDriverName() const { return driverName_; }
    const KvWString& GetPortName() const { return portName_; }

protected:
    GDriverObjectBase() = default;
    void SetNames(const KvWString& printer, const KvWString& driver, const KvWString& port) {
        printerName_ = printer;
        driverName_ = driver;
        portName_ = port;
    }

private:
    KvWString printerName_;
    KvWString driverName_;
    KvWString portName_;
};
