/*
 * Loads a sibling library only when the registry shows no update pending for the printer. Check
 * reads the printer's driver-data key through the factory, loads the library and calls the derived
 * Start. The library is kept only if Start answers 0 or 1. Unload, which the destructor also
 * calls, frees the library and clears the loaded flag.
 */
#include "winnt40/services/GUpdateRequestGate.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/services/osfactry.h"

#include <string>

GUpdateRequestGate::GUpdateRequestGate(const KvWString& printerName, HANDLE printer)
    : printerName_(printerName), printer_(printer) {}

GUpdateRequestGate::~GUpdateRequestGate() { Unload(); }

// Builds the key path under HKEY_LOCAL_MACHINE. For printer "P1" it gives
// System\CurrentControlSet\Control\Print\Printers\P1\PrinterDriverData.
KvWString GUpdateRequestGate::DriverDataKey(const KvWString& printerName) {
    std::u16string path = kPrintersKey;
    path.append(printerName.data(), printerName.length());
    path += kDriverDataKey;
    return KvWString(path.c_str());
}

DWORD GUpdateRequestGate::Check() {
    // The flag is cleared first, so every refusal path leaves IsLoaded at 0.
    loaded_ = 0;
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory || libraryName_.length() == 0)
        return 0;
    const KvWString key = DriverDataKey(printerName_);
    // Loading goes ahead only if the key exists and the value reads exactly kNoRequest. A missing
    // value also reads as kNoRequest through the default.
    if (!factory->RegistryKeyExists(key) ||
        factory->GetRegistryDword(key, KvWString(kRequestValue), kNoRequest) != kNoRequest)
        return 0;
    // The library name has to be set by the derived class before Check runs; an empty name was
    // already refused above.
    library_ = LoadLibraryW(libraryName_.data());
    if (!library_)
        return 0;
    const LONG started = Start();
    if (started == 0 || started == 1) {
        loaded_ = 1;
        return 1;
    }
    // Any other Start answer frees the library straight away, so no library stays loaded while
    // loaded_ is 0.
    FreeLibrary(library_);
    library_ = nullptr;
    return 0;
}

void GUpdateRequestGate::Unload() {
    if (library_)
        FreeLibrary(library_);
    library_ = nullptr;
    loaded_ = 0;
}
