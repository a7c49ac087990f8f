// The printer an exported call is about: its spooler handle, the printer's, driver's and
// port's names, and a flag word. Every exported call builds one on the heap and hands it to
// the driver server, which finds the per-printer object the call may reuse by it.
#pragma once

#include "kv/KvWString.h"
#include "model/GPrinterKeyBase.h"
#include "platform/kernel/WinTypes.h"

class GPrinterKey : public GPrinterKeyBase {
public:
    // A null handle, three empty names, flag 0.
    GPrinterKey() = default;
    GPrinterKey(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                const KvWString& portName, DWORD flag);
    // The key of an exported call: the handle and the name as the caller gave them, the rest
    // from the spooler. Without a handle the printer is opened by its name for the question
    // and closed again, so the key keeps a null handle. A printer the spooler cannot open or
    // describe keeps the given name and empty driver and port names; the spooler's name of a
    // printer it describes replaces the given one.
    GPrinterKey(HANDLE printer, const KvWString& printerName, DWORD flag);
    GPrinterKey(const GPrinterKey& other) = default;
    GPrinterKey& operator=(const GPrinterKey& other) = default;
    ~GPrinterKey() override;

    // The same handle, printer name, flag, driver name and port name (names exactly, unit
    // by unit). A key of another kind is never the same.
    bool IsSame(const GPrinterKeyBase& other) const override;
    // The same driver name; nothing else counts.
    bool IsSameDriver(const GPrinterKeyBase& other) const override;

    HANDLE GetPrinterHandle() const { return printer_; }
    const KvWString& GetPrinterName() const { return printerName_; }
    const KvWString& GetDriverName() const { return driverName_; }
    const KvWString& GetPortName() const { return portName_; }
    DWORD GetFlag() const { return flag_; }

private:
    // Asks the spooler for the names of the printer (GetPrinterW level 2).
    void Describe();

    HANDLE printer_ = nullptr;
    KvWString printerName_;
    KvWString driverName_;
    KvWString portName_;
    DWORD flag_ = 0;
};
