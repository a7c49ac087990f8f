// The per-printer driver object's virtual base: the driver entry makes one such object for
// each printer, the driver server keeps it, the operating-system factory reads and writes the
// printer's data for it (GPrinterContext), and the settings-tree reader builds its template
// from the printer's current model through it. The object itself, with the rest of its
// operations, belongs to the driver entry.
#pragma once

#include "kv/KvWString.h"
#include "winnt40/GPrinterContext.h"

class GDriverObjectBase : public GPrinterContext {
public:
    // The printer handle the object uses now; the base holds none.
    HANDLE GetPrinterHandle() const override { return nullptr; }
    // Called when the driver server parks the object in its cache.
    virtual void OnRelease() = 0;
    // Asked to give memory back when memory runs out: non-zero when it freed some.
    virtual BOOL FreeMemory() { return 0; }

    // The printer, its driver and its port, as the spooler names them.
    const KvWString& GetPrinterName() const override { return printerName_; }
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
