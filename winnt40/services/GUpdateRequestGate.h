// The update-request gate: a sibling library of the driver that works on a printer is loaded
// only while the registry agent has no update of that printer pending, that is while the
// printer's driver data holds no "TarnrdbUpdateRequest" value other than 1000. The derived
// class names the library and starts it; a start that answers 0 or 1 keeps the library.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GUpdateRequestGate {
public:
    // The value the registry read answers when no request is pending.
    static constexpr DWORD kNoRequest = 1000;
    static constexpr const char16_t* kRequestValue = u"TarnrdbUpdateRequest";
    static constexpr const char16_t* kPrintersKey =
        u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
    static constexpr const char16_t* kDriverDataKey = u"\\PrinterDriverData";

    GUpdateRequestGate(const KvWString& printerName, HANDLE printer);
    // Frees the library when loaded.
    virtual ~GUpdateRequestGate();
    GUpdateRequestGate(const GUpdateRequestGate&) = delete;
    GUpdateRequestGate& operator=(const GUpdateRequestGate&) = delete;

    // The library's start, called right after it was loaded: 0 or 1 keeps it.
    virtual LONG Start() = 0;

    // Loads the library and starts it, when the printer's driver-data key exists and no
    // request is pending: 1 when the library was kept.
    DWORD Check();
    DWORD IsLoaded() const { return loaded_; }
    // Frees the library when loaded.
    void Unload();

    const KvWString& GetPrinterName() const { return printerName_; }
    HANDLE GetPrinter() const { return printer_; }
    const KvWString& GetLibraryName() const { return libraryName_; }
    // The registry key of the printer's driver data.
    static KvWString DriverDataKey(const KvWString& printerName);

protected:
    KvWString printerName_;
    HANDLE printer_;
    DWORD loaded_ = 0;
    KvWString libraryName_;
    HMODULE library_ = nullptr;
};
