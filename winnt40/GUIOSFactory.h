// The operating-system factory of the user-interface module: the Windows factory with what
// only this module knows: how to make its per-printer object, where a printer's stored model
// lies (the driver's data file) and which printer handle a per-printer object uses.
#pragma once

#include "winnt40/services/osfactry.h"

class GUIOSFactory : public GWinOSFactory {
public:
    // Makes the process's factory when there is none and answers it; null when it cannot be
    // made (no memory, or no factory lock: no lock of the driver could be made).
    static GOSFactory* Create();

    // A new per-printer object (GUIDriver) for the key's printer; null without memory.
    GDriverInterface* CreateDriverObject(const GPrinterKey& key) override;
    // The data file of the printer's driver (GetPrinterDriverW level 2), through the
    // object's printer handle or, without one, the printer opened by its name.
    void GetStoreName(KvWString& name, GPrinterContext& object) override;
    // The handle the object uses now.
    HANDLE GetPrinterHandle(GPrinterContext& object) override;

protected:
    // Made through Create; tests derive factories that watch the driver's roads.
    GUIOSFactory() = default;
};
