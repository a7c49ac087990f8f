// Where the settings-tree reader takes the printer's current model from, to build the
// template that leads its reading: the per-printer driver object of the driver entry
// implements these two operations.
#pragma once

class GConfiguration;
class MPersistentObject;

class GSettingsTreeSource {
public:
    GSettingsTreeSource(const GSettingsTreeSource&) = delete;
    GSettingsTreeSource& operator=(const GSettingsTreeSource&) = delete;
    virtual ~GSettingsTreeSource() = default;

    // The printer's persistent settings tree: a new composite that the caller owns.
    virtual MPersistentObject* GetSettingsTree() = 0;
    // The configuration composite of the printer's model (the configuration of the model
    // root's child with key 76), or null when there is none. The source keeps it.
    virtual GConfiguration* GetConfiguration() = 0;

protected:
    GSettingsTreeSource() = default;
};
