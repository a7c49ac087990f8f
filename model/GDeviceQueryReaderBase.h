// The base of the readers that fill settings from what a device-query provider learnt
// about a printer. The reader keeps the printer's name and two texts of the answer (the
// first is the model name the printer reported).
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class MPersistentObject;

class GDeviceQueryReaderBase {
public:
    // The printer's name is copied; both texts start empty.
    GDeviceQueryReaderBase(DWORD first, DWORD second, const KvWString& printerName);
    GDeviceQueryReaderBase(const GDeviceQueryReaderBase&) = delete;
    GDeviceQueryReaderBase& operator=(const GDeviceQueryReaderBase&) = delete;
    virtual ~GDeviceQueryReaderBase();

    // Fills the settings from the answers; a 16-bit result code (0 success).
    virtual WORD Run(MPersistentObject* settings, DWORD argument) = 0;
    virtual const KvCString& GetFirstString() const;
    virtual const KvCString& GetSecondString() const;
    // Whether the printer reported its model.
    virtual bool HasModelName() const = 0;

    const KvWString& GetPrinterName() const { return printerName_; }

protected:
    DWORD first_;
    DWORD second_;
    KvWString printerName_;
    KvCString firstString_;
    KvCString secondString_;
};
