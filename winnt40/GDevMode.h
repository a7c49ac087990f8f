// The driver's settings record: built for a printer from the printer's stored default record
// (when that is a record of this driver) or from the defaults, with the settings model read
// from it, or the owner's default settings. It writes records for applications (only the
// public part when the application flags ask so), tells whether a record handed in is one of
// this driver's, and maps the form source's paper to and from the spooler's form names.
#pragma once

#include "winnt40/GDevModeRecord.h"

#include <string>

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

    // Takes the printer's stored default record when DefaultRecordRefusal finds nothing: 1
    // when it did. A stored record that is not
    // taken is told to the debugger with the reason; the printer's defaults stand instead.
    BOOL LoadFromPrinter(HANDLE printer);
    // What is wrong in a record of this driver's layout (whole, kRecordSize bytes) that this
    // driver never writes: a private header whose sizes are not the layout's, settings longer
    // than their area, a form name without its end, a public field it marks holding a value
    // out of the field's range. Empty when none of that is found. The stamps, the driver tag,
    // the version, the names' characters and the settings' own bytes cannot be judged here:
    // the settings are judged when they are read.
    static std::string RecordDamage(const DEVMODEW& record);
    // Why the driver does not take a record as a printer's default, said for a person; empty
    // when it takes it. First whether it is a record of this driver's layout (version, sizes
    // and format: "it is not a record of this driver (...)", and foreign is set), then
    // RecordDamage, then SettingsDamage. The record holds dmSize + dmDriverExtra bytes, at
    // least its size fields. LoadFromPrinter judges the stored record so, and the host a
    // record a person hands it as a printer's default.
    static std::string DefaultRecordRefusal(const DEVMODEW& record, bool& foreign);
    // Whether the record is a whole record of this driver's layout.
    BOOL IsCompatibleRecord(const DEVMODEW* record) const;
    // The media id of the form of that name at the angle of the record's orientation: 1 when
    // the printer prints it.
    BOOL FindFormForOrientation(const WCHAR (&name)[32], const DEVMODEW& angleSource, WORD& paper);

private:
    void Load(HANDLE printer);
    // Tells the debugger that the printer's stored default record (kRecordSize bytes) is not
    // taken, and why: once a process for each record stored, since every call of the driver
    // reads it again.
    void ReportStoredRecord(const BYTE* record, const std::string& why) const;
};
