// The part of a per-printer driver object that the driver server hands out: the exported
// calls turn it back into the whole object (the user-interface module's GUIDriver) and call
// one operation of it. It shares the object's virtual base, which holds the printer and its
// model.
#pragma once

#include "winnt40/services/GDriverObjectBase.h"

class GDriverInterface : public virtual GDriverObjectBase {
public:
    ~GDriverInterface() override;

    // Re-targets the object at the key's printer (GDriverObjectBase::Retarget).
    void RetargetTo(const GPrinterKey& key) { Retarget(key); }
    // The printer peripheral of the model root, or null.
    MPersistentObject* GetPrinter() const { return GetPrinterPeripheral(); }

    GDriverInterface* GetInterface() override { return this; }

protected:
    // The virtual base is made by the most derived class.
    GDriverInterface();
};
