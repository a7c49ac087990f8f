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

    // The one verdict on a settings record handed to a printer whose driver has that name,
    // said for a person: whether it is taken as it is, and if not, what the driver would
    // make of it and why. A printer's default record is taken only when it is taken as it
    // is; a document's record by what its kind says.
    struct Verdict {
        enum class Kind {
            // A record of this driver, whole, whose settings give a model (or that carries
            // none): taken everywhere.
            kTaken,
            // No private part (none, or the minimal header of the no-user-interface call):
            // a document takes its public fields, all it has; no printer's default, which
            // must carry the driver's settings.
            kNoSettings,
            // A private part of another driver, or of another layout: a document takes only
            // the public fields and the private part is lost; no printer's default.
            kForeignPart,
            // This driver's private part whose settings run past their room or their
            // compressed length, or give no model: a document takes only the public fields,
            // and its settings are lost; no printer's default.
            kUnreadable,
            // What the driver would read past without a word: a record of this driver whose
            // version, sizes, format or settings capacity are not those it writes, whose
            // settings end before their compressed length, a public field marked with a value
            // the field never holds, a form name without its end. Taken by no road.
            kDamaged,
        };
        Kind kind = Kind::kTaken;
        // Why, for a person ("its record size is 1122, not 1172"); empty when taken.
        std::string why;
        // Why, whole: for a private part the driver does not read, whose part it is and why
        // ("the record's private part is not this driver's (its driver tag is 'X')", "... is
        // damaged (...)"), and for none, that there is none ("the record has no private part
        // with settings: ..."); else why.
        std::string Reason() const;
    };
    // The record holds dmSize + dmDriverExtra bytes, at least its size fields. What is
    // judged: whether there is a private part, whose it is (the driver tag, which the driver
    // compares as MatchesPrivatePart does), the sizes, format and capacity of this driver's
    // private header, whether its settings give a model (GDevModeBase::SettingsReadFailure)
    // and end where their compressed length says, and the public fields the driver reads.
    // The stamps, the names' characters and the version of the settings (which a settings
    // tree of another version reads past as the model's own) are not judged.
    static Verdict Judge(const DEVMODEW* record, const KvWString& driverName);
    // Takes the printer's stored default record when Judge takes it: 1 when it did. A stored
    // record that is not taken is told to the debugger with the reason; the printer's
    // defaults stand instead.
    BOOL LoadFromPrinter(HANDLE printer);
    // Whether the record is a whole record of this driver's layout.
    BOOL IsCompatibleRecord(const DEVMODEW* record) const;
    // The media id of the form of that name at the angle of the record's orientation: 1 when
    // the printer prints it.
    BOOL FindFormForOrientation(const WCHAR (&name)[32], const DEVMODEW& angleSource, WORD& paper);

private:
    void Load(HANDLE printer);
    // Tells the debugger that the printer's stored default record (its first size bytes
    // tell it from another) is not taken, and why: once a process for each record stored,
    // since every call of the driver reads it again.
    void ReportStoredRecord(const BYTE* record, size_t size, const std::string& why) const;
};
