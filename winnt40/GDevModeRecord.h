// The settings record that converts: the public fields of a record from the settings model and
// the model from them, the acceptance of a record's private part, a record's defaults, the
// checks of a record's public fields, and the minimal private header of the no-user-interface
// document properties. GDevMode (winnt40/GDevMode.h) completes it with the forms and the
// printer's stored record.
//
// Settings read here ("configuration" is the owner's, "settings" the tree given):
//   265 orientation angle (0, 90, 180, 270)     205 allowed angles (configuration)
//   929 keep a rotated angle (configuration)    260 paper id (0x4000 custom: 1260, 1261)
//   291 copies    258 paper source (tray id)    261 source name; 193 names by tray id
//   249 resolution group: 323 x, 324 y, 325, 902 quality preset, 911
//   206 resolution list, 903 quality presets, 199 copies, 203 duplex (configuration)
//   294 colour on, 296 colour mode (1, 3 monochrome), 298 colour matching, 350 method,
//   351 intent, 253 duplex (0 none, 1 and 2 the binding edges), 279 booklet, 292 collate,
//   231 collation available (configuration), 90 paper-handling devices (configuration),
//   270 and 272 the paper printed on, 261 as the media type and 188 the media the duplex
//   unit takes (configuration), for two-sided printing
// and, in the installable options the owner stores: 308 duplex unit, 245 back side printed
// by hand, 310 collation by the printer (which the configuration page ties to the disk),
// 316 output accessory, 239 hard disk; what they hold back of the settings (278 stapling,
// 248 output bin, 258, 263, 921 paper sources, 287, 290, 520 job storage) is brought to them.
#pragma once

#include "model/SettingRules.h"
#include "winnt40/GDevModeBase.h"

#include <string>
#include <vector>

class GConfiguration;
class SettingsKeyTable;

class GDevModeRecord : public GDevModeBase {
public:
    // The minimal private header of a record that carries no model.
    static constexpr WORD kMinimalHeaderSize = 152;

    // Also writes the owner's printer name into dmDeviceName. 1.
    BOOL SetOwner(GDevModeOwner* owner) override;
    // A record whose private part is not this driver's (or not one that may be read) gives
    // its public fields to the model held; one that is gives its model, or, when that cannot
    // be read, the model of its data in the older forms (a record kept from an older version
    // of the driver), else of this record's own data in them, converted; either model then
    // takes the record's public fields. The record is then written anew from the
    // model. 0 for a null record, else 1.
    BOOL LoadFromRecord(const DEVMODEW* record) override;
    // The record's dmSize is 220, its dmDriverExtra holds the private header, the data length
    // and that much data (at most 902 bytes), its driver tag is this record's, and, outside
    // tagged-tree mode, its record size, header size, format, version and capacity are
    // this record's.
    BOOL MatchesPrivatePart(const DEVMODEW* record) override;
    // The settings are first fitted to the installed options and to the paper (as
    // PublicToModel ends), so that the private part written from them afterwards says what
    // the public part says.
    BOOL ModelToPublic(MPersistentObject* settings, DEVMODEW* record) override;
    BOOL PublicToModel(const DEVMODEW* record, MPersistentObject* settings) override;

    // With application flag 0x80, a colour record of a printer whose colour capability is 0
    // or 2 becomes monochrome.
    void AdjustColorForApplication();
    // Collation as the printer does it (231, and 310 of the installable options), for
    // records that have the field.
    BOOL AdjustCollate();
    virtual WORD SpecVersion() const = 0;
    static constexpr WORD DriverVersion() { return kDriverVersion; }
    // Checks the public fields that the record's dmFields mark: 1 when all are valid, else 0
    // with the dmFields bits of those found invalid in mask. Without checkAll the checks stop
    // at the first failure.
    virtual BOOL ValidatePublic(const DEVMODEW* record, MPersistentObject* settings, BOOL checkAll,
                                DWORD& mask);
    // The custom-size limits in tenths of a millimetre at the settings' resolution: false
    // when the owner has no custom-size description. A job made without a record holds its
    // custom paper to them too.
    bool CustomSizeLimits(MPersistentObject* settings, SHORT& minWidth, SHORT& minLength,
                          SHORT& maxWidth, SHORT& maxLength);
    // dmSize and dmDriverExtra are this record's and so are all the bytes they cover.
    BOOL SameRecord(const DEVMODEW* record) const;
    // The public part and private header from nothing: the owner's names, Letter, colour
    // and duplex fields as the configuration has them, no model stored.
    void SetDefaults();
    // Finds the quality preset of value: its x and y resolution and third value, and with
    // settings the preset's other settings are copied onto the settings. 1 when found.
    BOOL ApplyQualityPreset(SHORT value, SHORT& x, SHORT& y, SHORT& third,
                            MPersistentObject* settings);
    // The quality preset whose resolution is x by y and whose other settings are those of the
    // settings. 1 when found.
    BOOL FindQualityPreset(MPersistentObject* settings, SHORT x, SHORT y, SHORT& preset);
    // Whether the form of that name is one the printer prints: 0 here; GDevMode asks the
    // spooler's forms.
    virtual BOOL FindFormByName(const WCHAR (&name)[32], SHORT xResolution, SHORT yResolution,
                                LONG angle);
    // The name the settings give the tray of a bin number (through the owner's tray map and
    // attribute 193): 1 when found.
    BOOL GetSourceName(MPersistentObject* settings, SHORT source, KvCString& name);
    // The bin number of the tray the settings name so (attribute 193, then the tray map): 1
    // when found. An empty name names no tray.
    BOOL FindSourceByName(MPersistentObject* settings, const KvCString& name, SHORT& source);

    // The settings the rules that tie them to the printer changed (the installed options, two-
    // sided printing on the paper, the booklet) since the last LoadFromRecord began, in the
    // order they changed, each with its cause: what the record asked for that the driver
    // stores otherwise, and why.
    const std::vector<setting_rules::FittedSetting>& Fitted() const { return fitted_; }

    // Writes the minimal private header into a record whose buffer holds bufferSize bytes, as
    // the no-user-interface document properties do for mode 0x100A: dmDriverExtra becomes
    // 1,172 - dmSize, but at least 152, and the 152 bytes after the public part are zeros
    // with "QTQT" and the size 152 at their start. Nothing is written, and the answer is 0,
    // when the buffer does not hold dmSize + 152 bytes; else 1.
    static BOOL StampMinimalHeader(DEVMODEW* record, DWORD bufferSize);

protected:
    explicit GDevModeRecord(GDevModeOwner* owner) : GDevModeBase(owner) {}
    GDevModeRecord(const GDevModeRecord& other) = default;

    // A model read from the older forms of a record's data (class library with zlib, then
    // with LZW), written and read back as a settings tree against the current model; null
    // when none can be read.
    std::unique_ptr<MPersistentObject> ReadOlderModel(const DEVMODEW* record);
    GConfiguration* Configuration();
    // The model held brought to what is installed, and the record written anew from it when
    // that changed it: the printer's stored record was made for the devices it had then.
    void FitHeldModel();

private:
    // The configuration's entries that the steps of PublicToModel read (929, 205, 206, 231),
    // found in one walk at the first need.
    class ConfigurationEntries;
    // What the installable options the owner stores let a document have: two-sided printing
    // (the duplex unit, or the back side printed by hand), booklets (the duplex unit) and
    // collation by the printer (310 of 1), by the rules every road of the settings shares.
    using InstalledDevices = setting_rules::InstalledDevices;
    InstalledDevices Installed();
    // The installable options the owner stores, with the trays and bins of the paper-handling
    // devices they do not install; within a conversion, those it began with.
    setting_rules::InstalledOptions OptionsInstalled();
    // Holds the installable options for one conversion, whose steps each ask for them: the
    // public fields read and the record written from them judge the printer as one.
    class ConversionOptions;
    // The settings brought to those options (setting_rules::FitToInstalledOptions), each change
    // kept in fitted_; whether any changed.
    bool FitToInstalledOptions(MPersistentObject* settings,
                               const setting_rules::InstalledOptions& options);
    // Duplex off on a paper or a media type the printer does not turn over, by the rules
    // every road of the settings shares.
    void FitTwoSidedToPaper(MPersistentObject* settings);
    // The booklet ended, or its sheet paper made one the printer offers for the paper, as the
    // sheet would show it, by the rule every road of the settings shares.
    void FitBookletToPaper(MPersistentObject* settings,
                           const setting_rules::InstalledOptions& options);
    // The built-in paper a named form of the spooler stands for, else the paper.
    SHORT FormPaper(SHORT paper);
    // The steps of PublicToModel, each for the public fields that dmFields marks, in the
    // order they run; the resolution's third value and enhancement are then matched to the
    // resolution list.
    void OrientationToModel(const DEVMODEW& dm, MPersistentObject* settings,
                            ConfigurationEntries& configuration);
    void SourceToModel(const DEVMODEW& dm, MPersistentObject* settings);
    void ResolutionToModel(const DEVMODEW& dm, MPersistentObject* settings,
                           ConfigurationEntries& configuration);
    void MatchListedResolution(MPersistentObject* group, SHORT x, SHORT y, SHORT third,
                               MPersistentObject* resolutions);
    void PaperSizeToModel(const DEVMODEW& dm, MPersistentObject* settings);
    void ColourToModel(const DEVMODEW& dm, MPersistentObject* settings);
    void ColourMatchingToModel(const DEVMODEW& dm, MPersistentObject* settings);
    void CopiesToModel(const DEVMODEW& dm, MPersistentObject* settings,
                       ConfigurationEntries& configuration);
    void DuplexToModel(const DEVMODEW& dm, MPersistentObject* settings);
    void CollationToModel(const DEVMODEW& dm, MPersistentObject* settings, bool collates);
    // The steps of ModelToPublic, each for the public fields it names and their bits in
    // dmFields, from the settings the table found.
    void OrientationToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    void PaperSizeToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    void SourceToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    void ResolutionToPublic(MPersistentObject* settings, const SettingsKeyTable& setting,
                            DEVMODEW& dm);
    void ColourToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    void ColourMatchingToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    void DuplexToPublic(const SettingsKeyTable& setting, DEVMODEW& dm);
    // The checks of ValidatePublic, in the order they run: each answers the dmFields bits of
    // the fields the record marks and holds wrong, 0 when they are right.
    DWORD OrientationFault(const DEVMODEW& dm);
    DWORD ResolutionFault(const DEVMODEW& dm);
    DWORD CustomWidthFault(const DEVMODEW& dm, MPersistentObject* settings);
    DWORD CustomLengthFault(const DEVMODEW& dm, MPersistentObject* settings);
    DWORD PaperSizeFault(const DEVMODEW& dm);
    DWORD SourceFault(const DEVMODEW& dm);
    DWORD CopiesFault(const DEVMODEW& dm);
    DWORD ColourFault(const DEVMODEW& dm);
    DWORD DuplexFault(const DEVMODEW& dm);
    DWORD CollationFault(const DEVMODEW& dm);
    DWORD FormNameFault(const DEVMODEW& dm, MPersistentObject* settings);
    // FindSourceByName among the source names given (attribute 193 of the settings).
    BOOL FindSourceInNames(MPersistentObject* names, const KvCString& name, SHORT& source);

    // The options of the conversion running, or null.
    const setting_rules::InstalledOptions* conversionOptions_ = nullptr;
    // What the rules changed (Fitted).
    std::vector<setting_rules::FittedSetting> fitted_;
};
