// The rules that tie settings together: what a booklet needs and which booklets the printer
// makes on a paper, how a quarter turn moves the binding edge, what the installed devices
// let a document have, and which papers and types are printed on both sides. The property sheet
// applies them as the user changes settings, the settings record as it reads one, and a job made
// without either (the host's jobs) must hold to the same rules; they live here, below all three, so
// that they cannot drift apart.
#pragma once

#include "model/ModelKeys.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

class GPaperHandlingDevice;
class MPersistentObject;

namespace setting_rules {

// The settings a rule reads and writes. The sheet's view makes each write a change the
// session knows of; a job's view writes its settings as they are.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    // The setting's value; a setting the settings do not hold reads as 0.
    virtual SHORT Read(uint32_t key) const = 0;
    virtual void Write(uint32_t key, SHORT value) = 0;
};

// --- Booklets ------------------------------------------------------------------------------

// A booklet entry names the binding side (279: 1 or 2) and the paper of the folded sheet
// (280) together; entries run from 1 to kLastBookletEntry, 0 being no booklet.
struct BookletPair {
    SHORT binding;
    SHORT paper;
};
inline constexpr SHORT kLastBookletEntry = 14;
// The papers (media ids) of a document a booklet is made of.
inline constexpr SHORT kBookletPapers[] = {1, 6, 23};

// The pair of an entry; false for 0 and unknown entries.
bool BookletPairOf(SHORT entry, BookletPair& pair);
// The entry of a pair, any binding but 2 counting as 1; 0 when there is none.
SHORT BookletEntryOf(SHORT binding, SHORT paper);
// The entries the printer offers for a document on the paper (a media id), in the order it
// gives them: those its capabilities list for the paper, or without any list those its
// booklet level and flag allow. Entry 0 is not among them.
std::vector<SHORT> OfferedBookletEntries(MPersistentObject* capabilities, SHORT paper);

// Why a booklet cannot be printed with the settings as they are, in the order the checks
// run; kNone when it can.
enum class BookletBlock {
    kNone,
    kNoDuplexUnit,         // the duplex unit is not installed (308)
    kOneSided,             // duplex printing is off (253)
    kScaled,               // the page is scaled (269)
    kStapled,              // the stapler is on (278)
    kSeveralPagesPerSheet, // more than one page a sheet (266)
    kOtherPaper,           // the document is printed on another paper (270)
    kPaper,                // the document's paper is none a booklet is made of (260)
};
BookletBlock BlockOfBooklet(const SettingsView& settings);
// Whether the key is one the booklet's rule reads: a change of it asks the rule again.
bool BookletReads(uint32_t key);

// What a blocked booklet leaves behind: no booklet, and two-sided printing, where it was on,
// turned to the short edge.
void EndBooklet(SettingsView& settings);

// What the sheet does to a booklet the settings hold where no person asked for it just now (a
// record read or written): a booklet something blocks ends (EndBooklet), and one whose sheet
// paper (280) the printer offers no entry of with that binding for the document's paper takes
// the sheet paper of the first entry it offers with the binding, or ends where it offers none.
// Left alone, the job would print the booklet on a sheet paper, or at all, where the sheet
// opened on the same settings shows none. Any binding but 2 counts as 1, as the sheet's list
// reads it. The settings changed, in that order, each with the block that ended the booklet
// (kNone where the printer offers no entry, or another sheet paper, for the paper).
struct FittedSetting;
std::vector<FittedSetting> FitBooklet(SettingsView& settings, MPersistentObject* capabilities);

// --- Orientation ---------------------------------------------------------------------------

// Turning the page by a quarter keeps the binding on the same edge of the paper: two-sided
// printing (253) moves to the other edge. A half turn, or no turn, changes nothing.
void TurnBinding(SettingsView& settings, SHORT angleBefore, SHORT angleAfter);

// --- Installed devices ---------------------------------------------------------------------

// What the printer's installed options (the settings' section 365 as its device sheet set
// them) let a document have. An option the printer does not store holds nothing back.
struct InstalledDevices {
    bool duplex = true;    // two-sided printing: the duplex unit, or the back side by hand
    bool booklet = true;   // booklets: the duplex unit
    bool collation = true; // collation by the printer
    bool stapler = true;   // stapling: an output accessory that staples
};
InstalledDevices DevicesInstalled(MPersistentObject* installedOptions);

// The output accessory that staples, as the installed options name it (316).
inline constexpr const char* kStaplingFinisher = "Multifunction_Finish";

// --- A settings tree ------------------------------------------------------------------------

// The settings of a tree as they stand: a setting is read where the tree first holds it
// (a setting the tree does not hold reads as 0), and written wherever the tree holds it (a
// model may keep a setting in two places; one it does not hold is not written).
class SettingsTreeView final : public SettingsView {
public:
    explicit SettingsTreeView(MPersistentObject* tree) : tree_(tree) {}
    SHORT Read(uint32_t key) const override;
    void Write(uint32_t key, SHORT value) override;

private:
    MPersistentObject* tree_;
};

// --- A job's own settings ------------------------------------------------------------------

// The attributes of the key that a change of a job's settings writes: every one below the
// settings, depth first, but those of the installed options (365). A model may keep a key both
// there and among the job's settings; the installed options' copy is the device sheet's, and a
// job that wrote it would claim a device for itself.
std::vector<MPersistentObject*> JobSettingsOfKey(MPersistentObject* settings, uint32_t key);

// --- Named forms ---------------------------------------------------------------------------

// Papers the spooler knows only as forms that the printer's set-up adds: a form of one of
// these names (a user form, above the custom paper 0x4000, printed as custom paper) stands
// for the built-in paper where a rule asks what the paper is.
struct NamedForm {
    const char16_t* name;
    SHORT paper;
};
inline constexpr NamedForm kNamedForms[] = {
    {u"Executive (JIS)", 42},  {u"8K", 44},       {u"16K", 43},
    {u"Double Post Card", 41}, {u"B5 (ISO)", 56}, {u"A6", 57},
};
// The built-in paper a form of the name stands for (compared exactly); 0 for any other name.
SHORT PaperOfFormName(std::u16string_view name);
// The same of a name in the machine's code page, as the settings keep the custom sizes' names
// (the forms' names are ASCII).
SHORT PaperOfFormName(std::string_view name);
// The paper a rule judges: the built-in paper a user form of the settings' custom sizes (276)
// stands for, else the paper itself.
SHORT NamedFormPaper(MPersistentObject* settings, SHORT paper);

// --- Two-sided printing --------------------------------------------------------------------

// The paper the job is printed on: the other paper (272) while the document is printed on
// one (270), else the document's own (260).
SHORT PrintedPaper(const SettingsView& settings);
// Whether the printer prints the paper (a media id, a named form's built-in paper) on both
// sides: one of the sizes the sheet turns over and, where the printer's configuration lists the
// media its duplex unit takes (188), one of those too, unless the back side is printed by hand
// (245): the job would otherwise go one-sided without a word. A null configuration lists nothing.
bool PaperTakesTwoSided(MPersistentObject* configuration, SHORT paper);
// Whether paper of the media type (the name the settings keep, 261) can be turned over:
// transparencies, card stock and labels cannot (media_type::NamedType::twoSided).
bool MediaTypeTakesTwoSided(std::string_view type);

// Why two-sided printing cannot be had on the paper printed on and the media type, in the
// order the checks run; kNone when it can.
enum class TwoSidedBlock {
    kNone,
    kPaper,     // the paper is none the printer turns over
    kMediaType, // the media type cannot be turned over
};
TwoSidedBlock BlockOfTwoSided(MPersistentObject* configuration, SHORT paper, std::string_view type);
// Whether the key is one the two-sided rule reads: a change of it asks the rule again.
bool TwoSidedReads(uint32_t key);
// What the sheet does to two-sided printing the settings hold where no person asked for it
// just now (the sheet opened, a record read): off where the paper printed on (as
// PaperTakesTwoSided takes it) or the media type blocks it. The setting changed, with the
// block.
std::vector<FittedSetting> FitTwoSided(SettingsView& settings, MPersistentObject* configuration,
                                       SHORT paper, std::string_view type);

// --- Installed options ---------------------------------------------------------------------

// Settings read from a record were chosen for the printer as it was then: a record made with
// the stacker, the hard disk or the paper feeder still asks for them once the device sheet has
// taken them off, and the job would send the printer to a bin or tray it does not have, or
// store a job on a disk that is not there. Every road that reads settings (the settings record,
// and with it the sheets and the jobs) brings them to what is installed by this one rule.

// The paper source that takes the paper by its type, which the sheet shows as the automatic
// choice: what a tray no longer there becomes.
inline constexpr SHORT kSourceByType = 19;

// How the installable options install a paper-handling device: an optional input device when
// it is the paper feeder they name (315), an optional output device when it is the output
// accessory (316); a kind the options name nothing of keeps the device's own flag, and a device
// that is not optional is always installed. An installed output accessory is used in the model
// the options choose (213) when it has that model, and any other device in its selected one.
struct DeviceUse {
    bool installed;
    WORD model;
};
DeviceUse UseOf(const GPaperHandlingDevice& device, MPersistentObject* installedOptions);

// What the printer has installed, as the settings that ask for a device need to know it: the
// devices above, the hard disk, and the trays and output bins of its paper-handling devices
// (key 90 of its configuration) that are not there.
struct InstalledOptions {
    InstalledDevices devices;
    bool disk = true; // the hard disk (239): quick copies and stored jobs
    // Edge-to-edge printing (444): offered where the options store it as neither 0 nor 65535;
    // an option that does not store it offers none (the extensions are told the same).
    bool edgeToEdge = true;
    // The paper sources (tray ids) and output bins (as the output-bin setting numbers them)
    // of the devices the printer has but has not installed, or of a model not selected, that
    // no installed device has as well.
    std::vector<SHORT> trays;
    std::vector<SHORT> bins;
};
// From the installable options (the settings' section 365) and the paper-handling devices they
// install (UseOf), whatever the devices' own flags say now. What neither holds holds nothing
// back.
InstalledOptions OptionsInstalled(MPersistentObject* installedOptions,
                                  MPersistentObject* paperHandlingDevices);

// The device a setting asked for that the printer has not installed.
enum class MissingDevice {
    kDuplexUnit,  // two-sided printing (253), booklets (279): the duplex unit (308, 245)
    kStapler,     // stapling (278), the booklet maker (982): the finisher kStaplingFinisher (316)
    kCollation,   // collated copies by the printer (292): 310
    kOutputBin,   // an output bin (248) of an output accessory (316, 213)
    kPaperSource, // a tray (258, 263, 921; the source picks 923, 931) of a paper feeder (315)
    kHardDisk,    // quick copy and stored jobs (287 1 and 3), the job-storage group (520), the
                  // option that needs the disk (702)
    kEdgeToEdge,  // edge-to-edge printing (442): the printer's offer of it (444)
};

// A setting a rule changed: from what was asked to what the printer prints, and why, so that
// whoever applied the rule can say it: the device that is not installed (FitToInstalledOptions),
// the paper or media type not turned over (FitTwoSided), or what blocks the booklet
// (FitBooklet).
struct FittedSetting {
    enum class Rule {
        kInstalledOptions, // missing names the device
        kTwoSided,         // twoSided names the block
        kBooklet,          // booklet names the block; kNone: no entry offered for the paper
    };
    uint32_t key;
    SHORT asked;
    SHORT now;
    MissingDevice missing;
    Rule rule = Rule::kInstalledOptions;
    TwoSidedBlock twoSided = TwoSidedBlock::kNone;
    BookletBlock booklet = BookletBlock::kNone;
};

// The settings FitToInstalledOptions reads and writes, for a view that finds them all in one
// walk of the settings.
inline constexpr uint32_t kSettingsOfInstalledOptions[] = {
    keys::kDuplex,           keys::kBooklet,           keys::kStapling,
    keys::kBookletMaker,     keys::kCollate,           keys::kOutputBin,
    keys::kPaperSource,      keys::kOtherPagesSource,  keys::kBackCoverSource,
    keys::kLastSourcePick,   keys::kMediaTypeSelector, keys::kJobStorage,
    keys::kStoredJobPrivate, keys::kJobStorageOption,  keys::kMultiloomOption,
    keys::kEdgeToEdge,
};

// Where a setting asks for a device that is not installed, it takes what the device sheet
// leaves when it takes the device off: one-sided and no booklet, no stapling and no booklet
// maker, no collation by the printer, the standard output bin (1) for a bin no longer there,
// the paper source by type (19) for a tray no longer there, in the sources and in the picks of
// the source combo that hold one, and without the hard disk a quick copy or stored job is
// printed instead (287 0, its PIN choice 290 0), the job-storage group is hidden (520 0) and
// the option that needs the disk is off (702 0), and a page printed to the paper's edge where
// the printer offers none is printed within its margins (442 0; -1, no choice, stays). The
// settings changed, in that order.
std::vector<FittedSetting> FitToInstalledOptions(SettingsView& settings,
                                                 const InstalledOptions& installed);

} // namespace setting_rules
