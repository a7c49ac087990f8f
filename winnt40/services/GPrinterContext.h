// The per-printer object as the operating-system factory sees it: the printer it serves, the
// printer handle it uses, and the printer's model, from which stored settings are read back
// (GSettingsTreeSource). The per-printer object base of the driver entry implements it.
#pragma once

#include "kv/KvWString.h"
#include "persist/model/GSettingsTreeSource.h"
#include "platform/kernel/WinTypes.h"

class GPrinterContext : public GSettingsTreeSource {
public:
    // The printer's name, as the spooler names it.
    virtual const KvWString& GetPrinterName() const = 0;
    // The printer handle the object uses now, or null when it holds none: the factory then
    // opens the printer by its name for the printer-data operations that may do so.
    virtual HANDLE GetPrinterHandle() const = 0;

protected:
    GPrinterContext() = default;
};
