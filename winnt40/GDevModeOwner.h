// What the settings record asks of the per-printer driver object it belongs to: the printer's
// names, its configuration and the source of the settings tree, the application flags, the
// colour capability, the translation of paper ids and paper sources between the operating
// system's numbers and the model's, the paper sizes, the default settings, the installable
// options the printer stores and the forms of the spooler. The per-printer driver object
// answers these from its model parts, its stored data and its forms database; the record
// keeps to this interface, so that it reads records before that object exists and its tests
// can stand in for it.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GConfiguration;
class GSettingsTreeSource;
class MPersistentObject;

class GDevModeOwner {
public:
    GDevModeOwner(const GDevModeOwner&) = delete;
    GDevModeOwner& operator=(const GDevModeOwner&) = delete;
    virtual ~GDevModeOwner() = default;

    // The printer and its driver, as the spooler names them.
    virtual const KvWString& GetPrinterName() const = 0;
    virtual const KvWString& GetDriverName() const = 0;
    // The printer configuration, or null when the model is not there.
    virtual GConfiguration* GetConfiguration() = 0;
    // What the settings-tree reader builds its template from (the printer's current model).
    virtual GSettingsTreeSource& GetTreeSource() = 0;
    // The application flags: 0x80 asks for monochrome where colour is optional, 0x40000 and
    // 0x100 for records without the private part.
    virtual DWORD GetFlags() = 0;
    // The printer's colour capability (attribute 339): 1 colour, 0 and 2 as the model says.
    virtual SHORT GetColourCapability() = 0;

    // Paper ids: the operating system's paper number (external) to the model's media id
    // (internal) and back; false, with the id unchanged, when the id maps to nothing.
    virtual bool ToInternalId(WORD& id) = 0;
    virtual bool ToExternalId(WORD& id) = 0;
    // The paper id a document starts with when a record names no paper the printer knows.
    virtual WORD GetDefaultPaper() = 0;
    // Whether the printer prints at that x and y resolution.
    virtual bool HasResolution(SHORT x, SHORT y) = 0;
    // Whether the printer takes the operating system's paper number at the angle (0 portrait,
    // 90 landscape); wider: also the sizes it takes through the custom-size range.
    virtual bool HasPaper(SHORT paper, LONG angle, bool wider) = 0;
    // The paper sources by the operating system's bin numbers: a resource-mapping list whose
    // external ids are bin numbers and whose internal ids are tray ids, or null.
    virtual MPersistentObject* GetTrayMap() = 0;
    // The paper sizes (a media pool), whose entries 17384 and 17385 are the largest and the
    // smallest custom size; null when there are none.
    virtual MPersistentObject* GetPaperSizes() = 0;

    // The printer's default settings: a new tree that the caller owns, or null.
    virtual MPersistentObject* GetDefaultSettings() = 0;
    // The installable options (365) as the printer stores them now, which the device sheet's
    // configuration page sets (the duplex unit, the hard disk and collation by the printer
    // among them), or null when the printer stores none. The owner keeps the tree, which
    // holds until its next call; every record converted asks for it, so no copy is made.
    virtual MPersistentObject* FindInstalledOptions() = 0;
    // After a record of an older form was read and converted (written and read back as a
    // settings tree against the current model), copies what the conversion cannot carry from
    // the tree as read into the converted one.
    virtual void CarryOverSettings(MPersistentObject& read, MPersistentObject& converted) = 0;

    // The name of the spooler's form at that position (0-based); false when there is none.
    virtual bool GetFormName(DWORD position, KvWString& name) = 0;
    // The media id of the form of that name (compared exactly), when the printer prints it at
    // the angle; false for an unknown form or one it cannot print.
    virtual bool FindFormPaper(const KvWString& name, LONG angle, WORD& paper) = 0;

protected:
    GDevModeOwner() = default;
};
