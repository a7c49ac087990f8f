// The per-printer driver object, as far as the persistent framework leans on it: the
// driver entry makes one such object for each printer and hands it to the settings-tree
// reader, which builds its template from the printer's current model through these two
// operations. The object itself, with the rest of its operations, belongs to the driver
// entry; this is its abstract virtual base.
#pragma once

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

protected:
    GDriverObjectBase() = default;
};
