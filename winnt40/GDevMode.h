// The driver's settings record: built for a printer from the printer's stored default record
// (when that is a record of this driver) or from the defaults, with the settings model read
// from it, or the owner's default settings. It writes records for applications (only the
// public part when the application flags ask so), tells whether a record handed in is one of
// this driver's, and maps the form source's paper to and from the spooler's form names.
#pragma once

#include "winnt40/GDevModeRecord.h"

class GDevMode : public GDevModeRecord {
public:
    // printer: the handle to read the printer's stored default record with, or null.
    GDevMode(GDevModeOwner* owner, HANDLE printer);
    GDevMode(const GDevMode& other) = default;

    // With application flags 0x40100 only the public part, with dmSize 220 and
    // dmDriverExtra 0; else the whole record.
    BOOL WriteRecord(DEVMODEW* out) override;
    // Also the form name, for records that take their paper by form (source 15).
    BOOL ModelToPublic(MPersistentObject* settings, DEVMODEW* record) override;
    BOOL PublicToModel(const DEVMODEW* record, MPersistentObject* settings) override;
    BOOL IsValid() override { return 1; }
    WORD SpecVersion() const override { return DM_SPECVERSION; }
    // A form name is valid when the spooler has the form and the printer prints it.
    BOOL FindFormByName(const WCHAR (&name)[32], SHORT xResolution, SHORT yResolution,
                        LONG angle) override;

    // Takes the printer's stored default record when it is one of this driver's (version,
    // sizes and format): 1 when it did.
    BOOL LoadFromPrinter(HANDLE printer);
    // Whether the record is a whole record of this driver's layout.
    BOOL IsCompatibleRecord(const DEVMODEW* record) const;
    // The media id of the form of that name at the angle of the record's orientation: 1 when
    // the printer prints it.
    BOOL FindFormForOrientation(const WCHAR (&name)[32], const DEVMODEW& angleSource, WORD& paper);

private:
    void Load(HANDLE printer);
};
