/*
 * Converts between a DEVMODEW's public fields and the settings model, and reads records that
 * applications hand in. LoadFromRecord checks the private part with MatchesPrivatePart, keeps the
 * document stamps, and takes the model from the current form, from an older form of this record or
 * of the held record, and failing those from the public fields. ModelToPublic and PublicToModel
 * first fit the settings to the installed options, then fit two-sided printing, then the booklet;
 * every fitted setting is appended to fitted_, which LoadFromRecord clears. While a
 * ConversionOptions guard lives, the installed options are computed once and shared through
 * conversionOptions_. The rest sets defaults, validates public fields, and resolves quality
 * presets, paper sources, custom-size limits and the minimal header.
 */
#include "winnt40/GDevModeRecord.h"

#include "model/GConfiguration.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/model/GStreamHolder.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/GRecordView.h"
#include "winnt40/SettingsKeyTable.h"
#include "winnt40/SettingsLookup.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Media ids.
constexpr WORD kCustomPaper = 0x4000;
// The paper-size pool's entries for the largest and the smallest custom size; CustomSizeLimits
// measures them at the settings' resolution.
constexpr WORD kLargestCustom = 17384;
constexpr WORD kSmallestCustom = 17385;
// The resolution custom sizes are measured in when the model names none.
constexpr SHORT kDefaultResolution = 600;

// Sets or clears every bit given, so one call can change a pair such as DM_PRINTQUALITY |
// DM_YRESOLUTION together.
void SetBit(DEVMODEW& record, DWORD bit, bool on) {
    if (on)
        record.dmFields |= bit;
    else
        record.dmFields &= ~bit;
}

// Angle 90 for a record that says landscape, else 0.
LONG AngleOf(const DEVMODEW& record) {
    // The bit and the value must both say landscape: a record with dmOrientation landscape but
    // DM_ORIENTATION clear counts as portrait (0).
    return (record.dmFields & DM_ORIENTATION) && record.dmOrientation == DMORIENT_LANDSCAPE ? 90
                                                                                            : 0;
}

// Only value attributes among the list's children are compared; children of other classes are
// passed over, and the first equal value ends the search.
bool Lists(MPersistentObject* list, SHORT value) {
    for (MPersistentObject* entry : ChildrenOf(list))
        if (const auto* listed = MClassCast<GValueAttribute>(entry))
            if (listed->GetValue() == value)
                return true;
    return false;
}

// Whether a configuration attribute answers non-zero: a value by its value, a form-to-tray
// database when it assigns any tray, anything else by being there.
bool AnswersNonZero(MPersistentObject* attribute) {
    // A missing attribute answers false.
    if (!attribute)
        return false;
    // Value attributes answer through IsSet; form-to-tray databases through whether any tray is
    // assigned.
    if (const auto* value = MClassCast<GValueAttribute>(attribute))
        return value->IsSet();
    if (const auto* database = MClassCast<GFormToTrayDatabase>(attribute))
        return database->HasNonDefaultAssociation();
    // Any other attribute class answers true just by being present.
    return true;
}

// Dots at a resolution in tenths of a millimetre, within the 16-bit range.
SHORT Tenths(SHORT dots, SHORT resolution) {
    // Computed in 64 bits so dots * 254 cannot overflow before the division. For example, 5,100
    // dots at 600 dpi give 5,100 * 254 / 600 = 2,159 tenths (215.9 mm), truncated toward zero. The
    // caller must pass a non-zero resolution; CustomSizeLimits replaces 0 or less with 600.
    const int64_t tenths = int64_t{dots} * 254 / resolution;
    // Clamped to the SHORT range, because the results go into 16-bit public fields and limits.
    return SHORT(tenths > 32767 ? 32767 : tenths < -32768 ? -32768 : tenths);
}

// The minimum is applied last, so it wins when the limits cross: value 50 with minimum 100 and
// maximum 80 becomes 80, then 100.
SHORT Within(SHORT value, SHORT minimum, SHORT maximum) {
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

// The value attribute with the key in the settings, made at their top when absent.
GValueAttribute* ValueMadeIfAbsent(MPersistentObject* settings, uint32_t key) {
    // An existing attribute is reused, so a call never adds a duplicate key.
    if (GValueAttribute* found = FindValue(settings, key))
        return found;
    // A new attribute starts at value 0; the caller sets the real value through the pointer
    // returned.
    settings->AddChild(std::make_unique<GValueAttribute>(0, key));
    // Found again so that the pointer returned is the one the settings now own.
    return FindValue(settings, key);
}

// Byte-exact and case-sensitive: the lengths must match first, then every byte.
bool SameText(const KvCString& a, const KvCString& b) {
    return a.length() == b.length() && std::memcmp(a.data(), b.data(), a.length()) == 0;
}

} // namespace

// Null without an owner, and null whenever the owner has no model.
GConfiguration* GDevModeRecord::Configuration() {
    return Owner() ? Owner()->GetConfiguration() : nullptr;
}

// The base class writes the driver tag; this override also writes the printer name into
// dmDeviceName.
BOOL GDevModeRecord::SetOwner(GDevModeOwner* owner) {
    GDevModeBase::SetOwner(owner);
    if (owner) {
        // Zero-initialised scratch record, so the name's unused tail is zeros and compares equal
        // to a buffer written the same way.
        DEVMODEW named{};
        PutName(named.dmDeviceName, owner->GetPrinterName());
        // The buffer is written only when the name differs.
        if (std::memcmp(named.dmDeviceName, GetBuffer()->dmDeviceName, sizeof named.dmDeviceName) !=
            0)
            std::memcpy(GetBuffer()->dmDeviceName, named.dmDeviceName, sizeof named.dmDeviceName);
    }
    // Answers 1 whether or not an owner was given.
    return 1;
}

// --- Reading a record handed in ----------------------------------------------------------

BOOL GDevModeRecord::MatchesPrivatePart(const DEVMODEW* record) {
    // The view must be able to hold the whole 46-byte private header before any field of it is
    // read.
    const GRecordView view(record);
    if (view.IsNull() || view.DriverExtra() < kPrivateHeaderSize)
        return 0;
    // Only a private part whose data lies wholly inside the record may be read.
    const BYTE* data = nullptr;
    WORD length = 0;
    // Data fails when the length or capacity words place the data outside the record; that record
    // is then read as public fields only.
    if (!view.Data(data, length))
        return 0;
    // The tag's last byte is 0 in every record copied out, while this record may still hold
    // the 32nd character of a long driver name there: the first 31 bytes decide.
    const BYTE* tag = view.BytesAt(kDriverTagOffset, kDriverTagSize);
    // The record held carries this driver's tag, written by SetOwner or SetDefaults.
    const BYTE* own = Bytes() + kDriverTagOffset;
    // Each byte pair must be equal. A 0 on both sides ends the name early, so bytes after it are
    // never compared.
    for (DWORD i = 0; i + 1 < kDriverTagSize; ++i) {
        if (tag[i] != own[i])
            return 0;
        if (tag[i] == 0)
            break;
    }
    // In tree mode only the tag and the data bounds decide. Otherwise the record size, header
    // size, format, version and capacity words must all equal those of the record held; for
    // example, a record with version 49 is refused there.
    if (!TreeMode())
        for (size_t offset : {kRecordSizeOffset, kHeaderSizeOffset, kFormatOffset, kVersionOffset,
                              kCapacityOffset}) {
            WORD value = 0;
            // A word the view cannot read counts as a mismatch.
            if (!view.Word(offset, value) || value != GetPrivateWord(offset))
                return 0;
        }
    // The record carries a private part this driver may read.
    return 1;
}

// Scope guard that computes the installed options once for a whole conversion. It points
// conversionOptions_ at its own copy and restores the previous pointer when it ends, so guards can
// nest.
class GDevModeRecord::ConversionOptions {
public:
    // The members are initialised in declaration order, so OptionsInstalled runs before the
    // pointer is swapped: a nested guard copies its outer guard's options instead of asking the
    // owner again.
    explicit ConversionOptions(GDevModeRecord& record)
        : record_(record), options_(record.OptionsInstalled()),
          outer_(std::exchange(record.conversionOptions_, &options_)) {}
    // Restores the outer guard's pointer, or null for the outermost guard.
    ~ConversionOptions() { record_.conversionOptions_ = outer_; }
    ConversionOptions(const ConversionOptions&) = delete;
    ConversionOptions& operator=(const ConversionOptions&) = delete;

private:
    GDevModeRecord& record_;
    const setting_rules::InstalledOptions options_;
    const setting_rules::InstalledOptions* outer_;
};

// Always answers 1 for a non-null record, whether or not a model could be read from it.
BOOL GDevModeRecord::LoadFromRecord(const DEVMODEW* record) {
    if (!record)
        return 0;
    // fitted_ lists only the settings that this load changed.
    fitted_.clear();
    // From here on every OptionsInstalled call, including those inside PublicToModel and
    // StoreModel's conversions, returns one copy.
    const ConversionOptions once(*this);
    // A foreign or malformed private part is ignored: only the public fields it marks are applied
    // to the model held. With no model held, PublicToModel does nothing and answers 0.
    if (!MatchesPrivatePart(record)) {
        PublicToModel(record, GetModel());
        // Null keeps the held model; StoreModel rewrites the public fields and the compressed data
        // from it.
        StoreModel(nullptr);
        return 1;
    }
    // The stamps that the document events wrote into the record stay with it.
    const GRecordView view(record);
    // A word the view cannot read stays 0.
    WORD low = 0, high = 0, zone = 0;
    view.Word(kDocumentStampOffset, low);
    view.Word(kDocumentStampOffset + 2, high);
    view.Word(kTimeZoneStampOffset, zone);
    // For example, low 0x1234 and high 0x0001 give 0x00011234.
    SetDocumentStamp(DWORD(low) | (DWORD(high) << 16));
    // The word is taken as signed minutes: 0xFFC4 becomes -60.
    SetTimeZoneStamp(SHORT(zone));

    // A record kept from an older version of the driver holds its model in an older form:
    // its own settings come first, before those of the record held.
    std::unique_ptr<MPersistentObject> model(UncompressModel(record, 0));
    if (!model)
        model = ReadOlderModel(record);
    // Falls back to the held record's own data, so a record that carries no readable model still
    // keeps the settings stored before it.
    if (!model)
        model = ReadOlderModel(GetBuffer());
    if (model) {
        // The public fields are applied to the model read before it replaces the held one.
        PublicToModel(record, model.get());
        HoldModel(std::move(model));
    } else {
        PublicToModel(record, GetModel());
    }
    StoreModel(nullptr);
    return 1;
}

// Reads the class library's form, first zlib and then LZW, and converts it into a settings tree of
// the current model. Without an owner nothing is converted and null comes back.
std::unique_ptr<MPersistentObject> GDevModeRecord::ReadOlderModel(const DEVMODEW* record) {
    std::unique_ptr<MPersistentObject> read(UncompressModel(record, kNoTree));
    if (!read)
        read.reset(UncompressModel(record, kNoTree | kLzw));
    if (!read || !Owner())
        return nullptr;
    // The clone is what gets written, and CarryOverSettings receives it as the tree as read; read
    // itself is freed on return.
    std::unique_ptr<MPersistentObject> copy(read->CloneTree());
    // The tree is serialised into at most 4,096 bytes, the same limit a stored model has.
    std::string buffer(kModelBufferSize, '\0');
    int64_t written = 0;
    {
        // Stream kind 1 is the binary stream that StreamKind gives the tagged settings tree.
        GOutputStreamHolder out(buffer.data(), kModelBufferSize, 1);
        // WriteTree must answer exactly 1; any other answer, or a missing stream, drops the
        // conversion.
        if (!out.Stream() || Codec().WriteTree(copy.get(), *out.Stream(), out, 0) != 1)
            return nullptr;
        // The position is taken inside the scope, while the output holder still lives.
        written = out.Position();
    }
    if (written <= 0)
        return nullptr;
    // Reads back only the bytes written.
    GInputStreamHolder in(buffer.data(), DWORD(written), 1);
    if (!in.Stream())
        return nullptr;
    std::unique_ptr<MPersistentObject> converted(
        Codec().ReadTree(*in.Stream(), in, Owner()->GetTreeSource(), 0));
    // A failed read returns null with nothing carried over.
    if (converted)
        Owner()->CarryOverSettings(*copy, *converted);
    return converted;
}

// --- Model to public fields ----------------------------------------------------------------

BOOL GDevModeRecord::ModelToPublic(MPersistentObject* settings, DEVMODEW* record) {
    // Either argument null answers 0 and writes nothing.
    if (!settings || !record)
        return 0;
    DEVMODEW& dm = *record;
    // The private part is written from these settings after the public fields: both must say
    // what the printer as installed prints.
    const setting_rules::InstalledOptions options = OptionsInstalled();
    // The fits may change the settings, so they run first. Two-sided printing is fitted before the
    // booklet, which may end with it.
    FitToInstalledOptions(settings, options);
    FitTwoSidedToPaper(settings);
    FitBookletToPaper(settings, options);
    const InstalledDevices& installed = options.devices;
    // Nothing below changes the settings: every setting read is found in one walk.
    const SettingsKeyTable setting(
        settings, {keys::kOrientation, keys::kPaperSize, keys::kCustomWidth, keys::kCustomLength,
                   keys::kCopies, keys::kPaperSource, keys::kMediaType, keys::kResolutionX,
                   keys::kResolutionY, keys::kQualityPresetId, keys::kColourOn, keys::kColourMode,
                   keys::kColourMatching, keys::kIcmMethod, keys::kIcmIntent, keys::kDuplex,
                   keys::kCollate, keys::kSourceNames});
    OrientationToPublic(setting, dm);
    PaperSizeToPublic(setting, dm);
    if (const GValueAttribute* copies = setting.Value(keys::kCopies))
        dm.dmCopies = copies->GetValue();
    // The bit follows whether a copies setting exists; the count is written only when it does.
    SetBit(dm, DM_COPIES, setting.Value(keys::kCopies) != nullptr);
    SourceToPublic(setting, dm);
    // Receives the settings too, because matching a quality preset compares settings outside this
    // table.
    ResolutionToPublic(settings, setting, dm);
    ColourToPublic(setting, dm);
    ColourMatchingToPublic(setting, dm);
    // Must follow OrientationToPublic, since the duplex direction is read from the dmOrientation
    // just written.
    DuplexToPublic(setting, dm);
    // Collation, where the printer collates.
    if (ValueOr(Configuration(), keys::kCollationAvailable, 0) != 0 && installed.collation) {
        SetBit(dm, DM_COLLATE, true);
        dm.dmCollate = setting.ValueOr(keys::kCollate, 0) == 1 ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    } else {
        SetBit(dm, DM_COLLATE, false);
        dm.dmCollate = DMCOLLATE_FALSE;
    }
    return 1;
}

void GDevModeRecord::OrientationToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    // With no orientation setting the bit is cleared and dmOrientation is left alone.
    const GValueAttribute* angle = setting.Value(keys::kOrientation);
    if (!angle) {
        SetBit(dm, DM_ORIENTATION, false);
        return;
    }
    const SHORT value = angle->GetValue();
    // Rotated angles map to their plain orientation: 270 is landscape, 180 is portrait.
    if (value == 90 || value == 270)
        dm.dmOrientation = DMORIENT_LANDSCAPE;
    else if (value == 0 || value == 180)
        dm.dmOrientation = DMORIENT_PORTRAIT;
    // Any other angle leaves dmOrientation as it was while the bit is still set.
    SetBit(dm, DM_ORIENTATION, true);
}

// Paper, and the custom size's dimensions.
void GDevModeRecord::PaperSizeToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    bool custom = false;
    bool paperSet = false;
    if (const GValueAttribute* paper = setting.Value(keys::kPaperSize)) {
        WORD id = WORD(paper->GetValue());
        // Decided on the model's internal id, before it is translated to the operating system's
        // number.
        custom = id == kCustomPaper;
        // Paper the owner cannot translate leaves dmPaperSize alone and clears DM_PAPERSIZE.
        if (Owner() && Owner()->ToExternalId(id)) {
            dm.dmPaperSize = SHORT(id);
            paperSet = true;
        }
    }
    SetBit(dm, DM_PAPERSIZE, paperSet);
    // Dimensions are written only for the custom paper id; for any other paper both bits are
    // cleared and the old values stay.
    const GValueAttribute* width = custom ? setting.Value(keys::kCustomWidth) : nullptr;
    const GValueAttribute* length = custom ? setting.Value(keys::kCustomLength) : nullptr;
    if (width)
        dm.dmPaperWidth = width->GetValue();
    if (length)
        dm.dmPaperLength = length->GetValue();
    SetBit(dm, DM_PAPERWIDTH, width != nullptr);
    SetBit(dm, DM_PAPERLENGTH, length != nullptr);
}

// Paper source: the tray's bin number, or that of the tray the source name names.
void GDevModeRecord::SourceToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    bool sourceSet = false;
    if (const GValueAttribute* source = setting.Value(keys::kPaperSource)) {
        // Bin number from the tray map entry whose internal id is the source setting.
        auto* trays = MClassCast<GResourceMappingList>(Owner() ? Owner()->GetTrayMap() : nullptr);
        if (const GResourceMapping* tray =
                trays ? trays->FindByInternalId(source->GetValue()) : nullptr) {
            dm.dmDefaultSource = SHORT(tray->GetExternalId());
            sourceSet = true;
        }
    }
    // The media-type string names a source; when it matches a tray through the source names, it is
    // checked second and so overrides the tray found above.
    if (const auto* name = setting.Find<GStringAttribute>(keys::kMediaType)) {
        SHORT source = 0;
        if (FindSourceInNames(setting.Find(keys::kSourceNames), name->GetValue(), source)) {
            dm.dmDefaultSource = source;
            sourceSet = true;
        }
    }
    // Set when either lookup found a bin, cleared when neither did.
    SetBit(dm, DM_DEFAULTSOURCE, sourceSet);
}

// Resolution, or the quality preset that stands for it.
void GDevModeRecord::ResolutionToPublic(MPersistentObject* settings,
                                        const SettingsKeyTable& setting, DEVMODEW& dm) {
    const GValueAttribute* x = setting.Value(keys::kResolutionX);
    const GValueAttribute* y = setting.Value(keys::kResolutionY);
    // Both resolution values are needed; with either missing, both bits are cleared.
    if (!x || !y) {
        SetBit(dm, DM_PRINTQUALITY | DM_YRESOLUTION, false);
    } else if (const GValueAttribute* preset = setting.Value(keys::kQualityPresetId);
               !preset || preset->GetValue() > 0) {
        dm.dmPrintQuality = x->GetValue();
        dm.dmYResolution = y->GetValue();
        SetBit(dm, DM_PRINTQUALITY | DM_YRESOLUTION, true);
    } else if (SHORT found = 0; FindQualityPreset(settings, x->GetValue(), y->GetValue(), found)) {
        dm.dmPrintQuality = found;
        dm.dmYResolution = y->GetValue();
        SetBit(dm, DM_PRINTQUALITY, true);
        SetBit(dm, DM_YRESOLUTION, false);
    }
}

void GDevModeRecord::ColourToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    const GValueAttribute* colourOn = setting.Value(keys::kColourOn);
    // A missing or clear colour-on setting always reports colour, with the bit set.
    if (!colourOn || colourOn->IsClear()) {
        dm.dmColor = DMCOLOR_COLOR;
        SetBit(dm, DM_COLOR, true);
    } else if (const GValueAttribute* mode = setting.Value(keys::kColourMode)) {
        const SHORT value = mode->GetValue();
        // Modes 1 and 3 are monochrome; every other mode is colour.
        dm.dmColor = value == 1 || value == 3 ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
        const SHORT capability = Owner() ? Owner()->GetColourCapability() : 0;
        // The bit is set only for capabilities 0 and 1; capability 2, or any other value, clears
        // it.
        SetBit(dm, DM_COLOR, capability == 0 || capability == 1);
    } else {
        // Colour on but no mode: the field is left unmarked.
        SetBit(dm, DM_COLOR, false);
    }
}

void GDevModeRecord::ColourMatchingToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    const GValueAttribute* matching = setting.Value(keys::kColourMatching);
    if (!matching) {
        SetBit(dm, DM_ICMMETHOD, false);
        return;
    }
    SetBit(dm, DM_ICMMETHOD, true);
    // Matching present but not 1: marked, with no colour matching.
    if (matching->GetValue() != 1) {
        dm.dmICMMethod = DMICMMETHOD_NONE;
        return;
    }
    const SHORT method = setting.ValueOr(keys::kIcmMethod, 0);
    if (method == 0) {
        dm.dmICMMethod = DMICMMETHOD_NONE;
    } else if (method >= 1 && method <= 3) {
        dm.dmICMMethod = DMICMMETHOD_SYSTEM;
        dm.dmICMIntent = DMICM_CONTRAST;
    } else {
        // A method outside 0 to 3 clears the bit.
        SetBit(dm, DM_ICMMETHOD, false);
    }
    // The intent's bit follows the intent's attribute.
    SetBit(dm, DM_ICMINTENT, false);
    if (const GValueAttribute* intent = setting.Value(keys::kIcmIntent)) {
        // Indexed by the model's intent: 0 contrast, 1 saturate, 2 colorimetric, 3 absolute
        // colorimetric. For example, a setting of 2 gives DMICM_COLORIMETRIC.
        static constexpr DWORD kIntents[] = {DMICM_CONTRAST, DMICM_SATURATE, DMICM_COLORIMETRIC,
                                             DMICM_ABS_COLORIMETRIC};
        const SHORT value = intent->GetValue();
        // An intent outside 0 to 3 leaves both the field and the bit cleared.
        if (value >= 0 && value <= 3) {
            dm.dmICMIntent = kIntents[value];
            SetBit(dm, DM_ICMINTENT, true);
        }
    }
}

// Duplex, by the binding edge and the orientation.
void GDevModeRecord::DuplexToPublic(const SettingsKeyTable& setting, DEVMODEW& dm) {
    const GValueAttribute* duplex = setting.Value(keys::kDuplex);
    if (!duplex) {
        SetBit(dm, DM_DUPLEX, false);
        return;
    }
    // 1 and 2 are the model's two binding edges, flipped by orientation. For example, 1 gives
    // DMDUP_HORIZONTAL in portrait and DMDUP_VERTICAL in landscape; DuplexToModel maps them back.
    switch (duplex->GetValue()) {
    case 1:
        dm.dmDuplex = dm.dmOrientation == DMORIENT_PORTRAIT ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
        break;
    case 2:
        dm.dmDuplex = dm.dmOrientation == DMORIENT_LANDSCAPE ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
        break;
    // Any other value is one-sided.
    default:
        dm.dmDuplex = DMDUP_SIMPLEX;
        break;
    }
    SetBit(dm, DM_DUPLEX, true);
}

// --- Public fields to the model ------------------------------------------------------------

// The configuration does not change while the public fields go into the settings.
class GDevModeRecord::ConfigurationEntries {
public:
    // Holds the configuration lookups that PublicToModel's steps share.
    explicit ConfigurationEntries(GDevModeRecord& record) : record_(record) {}

    MPersistentObject* Find(uint32_t key) {
        // The configuration is walked lazily, on the first lookup, and then only once for all five
        // keys; a record whose fields need none of them never walks it.
        if (!table_)
            table_.emplace(record_.Configuration(),
                           std::initializer_list<uint32_t>{
                               keys::kKeepRotatedAngle, keys::kOrientations, keys::kResolutions,
                               keys::kCollationAvailable, keys::kCopiesRange});
        return table_->Find(key);
    }
    // The fallback answers both for an absent key and for an entry that is not a value attribute.
    SHORT ValueOr(uint32_t key, SHORT fallback) {
        const auto* value = MClassCast<GValueAttribute>(Find(key));
        return value ? value->GetValue() : fallback;
    }

private:
    GDevModeRecord& record_;
    std::optional<SettingsKeyTable> table_;
};

BOOL GDevModeRecord::PublicToModel(const DEVMODEW* record, MPersistentObject* settings) {
    // Either argument null answers 0 and changes nothing.
    if (!record || !settings)
        return 0;
    const GRecordView view(record);
    // Public fields are read through the view, which bounds what a short record can supply.
    const DEVMODEW& dm = view.Public();
    ConfigurationEntries configuration(*this);
    // The guard's shared copy during a load; computed here otherwise.
    const setting_rules::InstalledOptions options = OptionsInstalled();
    const InstalledDevices& installed = options.devices;
    // Must precede DuplexToModel, which reads the orientation setting back to pick the binding
    // edge.
    OrientationToModel(dm, settings, configuration);
    SourceToModel(dm, settings);
    // Must precede PaperSizeToModel, whose custom-size limits are measured at the settings'
    // resolution.
    ResolutionToModel(dm, settings, configuration);
    PaperSizeToModel(dm, settings);
    CopiesToModel(dm, settings, configuration);
    ColourToModel(dm, settings);
    ColourMatchingToModel(dm, settings);
    DuplexToModel(dm, settings);
    // Collation is turned on only where the configuration offers it and the installed options
    // include it.
    CollationToModel(dm, settings,
                     configuration.ValueOr(keys::kCollationAvailable, 0) != 0 &&
                         installed.collation);
    // A record's settings, whatever its public fields mark, are those of the printer it
    // prints on now: a record made while a duplex unit, a stacker or a hard disk was there
    // asks for it still, one for both sides on a paper the printer does not turn over, and a
    // booklet on a paper or sheet paper the printer makes none of.
    FitToInstalledOptions(settings, options);
    FitTwoSidedToPaper(settings);
    FitBookletToPaper(settings, options);
    // Answers 1 once both pointers are non-null.
    return 1;
}

// Devices only from the options the printer stores, without the configuration's paper-handling
// devices.
GDevModeRecord::InstalledDevices GDevModeRecord::Installed() {
    return setting_rules::DevicesInstalled(Owner() ? Owner()->FindInstalledOptions() : nullptr);
}

// Returns the active guard's copy when there is one; otherwise it combines the owner's stored
// options with the configuration's paper-handling devices, either of which may be null.
setting_rules::InstalledOptions GDevModeRecord::OptionsInstalled() {
    if (conversionOptions_)
        return *conversionOptions_;
    GConfiguration* configuration = Configuration();
    return setting_rules::OptionsInstalled(
        Owner() ? Owner()->FindInstalledOptions() : nullptr,
        configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr);
}

namespace {

// The settings the rule reads, found in one walk (every conversion runs the rule, most
// changing nothing), and written wherever the settings hold them.
class FittedSettingsView final : public setting_rules::SettingsView {
public:
    // Every key of the rule is found once, at construction.
    explicit FittedSettingsView(MPersistentObject* settings)
        : found_(settings, setting_rules::kSettingsOfInstalledOptions), tree_(settings) {}
    // A key the walk did not find reads as 0.
    SHORT Read(uint32_t key) const override { return found_.ValueOr(key, 0); }
    // Writes go through the tree view, not the table.
    void Write(uint32_t key, SHORT value) override { tree_.Write(key, value); }

private:
    const SettingsKeyTable found_;
    setting_rules::SettingsTreeView tree_;
};

} // namespace

// A setting the installed devices cannot print would still make the job ask the printer for
// the device: the settings become what the sheets show such a printer.
bool GDevModeRecord::FitToInstalledOptions(MPersistentObject* settings,
                                           const setting_rules::InstalledOptions& options) {
    // The rule reads through the one-walk table and writes into the settings.
    FittedSettingsView view(settings);
    const std::vector<setting_rules::FittedSetting> fitted =
        setting_rules::FitToInstalledOptions(view, options);
    // Accumulates, so fitted_ gathers every fit since the last LoadFromRecord.
    fitted_.insert(fitted_.end(), fitted.begin(), fitted.end());
    // True when at least one setting changed.
    return !fitted.empty();
}

// Fits the held model again, for example after the installed options changed.
void GDevModeRecord::FitHeldModel() {
    // Re-stores only when something changed, so an unchanged model is not recompressed.
    if (GetModel() && FitToInstalledOptions(GetModel(), OptionsInstalled()))
        StoreModel(nullptr);
}

// --- Two-sided printing on the paper -------------------------------------------------------

// An application's record may ask for both sides on any paper; the sheet opened with it turns
// two-sided printing off where the paper or its type is not turned over, and the job would
// print one-sided under a record that says two-sided.
void GDevModeRecord::FitTwoSidedToPaper(MPersistentObject* settings) {
    // Reads and writes the settings tree directly.
    setting_rules::SettingsTreeView view(settings);
    // Most records print one side: nothing to fit, and the paper and its form need not be
    // looked up on every conversion.
    if (view.Read(keys::kDuplex) == 0)
        return;
    // An absent media type is passed on as an empty name.
    const auto* type = FindSetting<GStringAttribute>(settings, keys::kMediaType);
    const KvCString name = type ? type->GetValue() : KvCString();
    // A user form's paper is replaced by the built-in paper of its name before the rule judges the
    // paper.
    const std::vector<setting_rules::FittedSetting> fitted = setting_rules::FitTwoSided(
        view, Configuration(), FormPaper(setting_rules::PrintedPaper(view)),
        std::string_view(name.data(), name.length()));
    // Appended to the same fitted_ list as the installed-option fits.
    fitted_.insert(fitted_.end(), fitted.begin(), fitted.end());
}

// --- A booklet on the paper ---------------------------------------------------------------

// A record's paper or sides may change on its own road (an application's public fields, a
// field set): a booklet left as it was would be printed on the sheet paper of the paper it was
// made for, or two-sided, where the sheet opened on the record shows no booklet entry or none.
// Two-sided printing is fitted first: where it went off, the booklet ends with it.
namespace {

// The settings as the booklet's rule reads them: a record's settings hold no installable
// options, so the duplex unit the rule asks for is the one the printer has installed.
class BookletView final : public setting_rules::SettingsView {
public:
    // Wraps the settings tree and answers the duplex-unit key from a flag.
    BookletView(MPersistentObject* settings, bool duplexUnit)
        : tree_(settings), duplexUnit_(duplexUnit) {}
    SHORT Read(uint32_t key) const override {
        // Only kDuplexAvailable is answered from the flag; every other key is read from the tree.
        return key == keys::kDuplexAvailable ? SHORT(duplexUnit_ ? 1 : 0) : tree_.Read(key);
    }
    void Write(uint32_t key, SHORT value) override { tree_.Write(key, value); }

private:
    setting_rules::SettingsTreeView tree_;
    bool duplexUnit_;
};

} // namespace

void GDevModeRecord::FitBookletToPaper(MPersistentObject* settings,
                                       const setting_rules::InstalledOptions& options) {
    // The flag passed is the installed options' booklet device.
    BookletView view(settings, options.devices.booklet);
    // Most records print no booklet: nothing to fit.
    if (view.Read(keys::kBooklet) == 0)
        return;
    // The rule may write to the settings through the view.
    const std::vector<setting_rules::FittedSetting> fitted =
        setting_rules::FitBooklet(view, Configuration());
    fitted_.insert(fitted_.end(), fitted.begin(), fitted.end());
}

// A user form stands for the built-in paper of its name; the record's settings hold no custom
// sizes, so the name is the spooler's form's.
SHORT GDevModeRecord::FormPaper(SHORT paper) {
    // Only ids above the custom-paper id 0x4000 are looked up; that id and everything below it
    // come back unchanged.
    WORD number = WORD(paper);
    KvWString form;
    // Spooler form numbers start at 1 and GetFormName takes a 0-based position: for example,
    // external number 260 is asked for at position 259. An id the owner cannot translate, or one
    // that translates to 0, comes back unchanged.
    if (number <= kCustomPaper || !Owner() || !Owner()->ToExternalId(number) || number == 0 ||
        !Owner()->GetFormName(number - 1u, form))
        return paper;
    const SHORT builtIn =
        setting_rules::PaperOfFormName(std::u16string_view(form.data(), form.length()));
    // A form name that names no built-in paper (0) keeps the id given.
    return builtIn ? builtIn : paper;
}

// Copies: an application's count goes into the printer's range (at least 1 without one); the
// job prints what the settings hold, so 0 or a negative count must not get that far.
void GDevModeRecord::CopiesToModel(const DEVMODEW& dm, MPersistentObject* settings,
                                   ConfigurationEntries& configuration) {
    // Without DM_COPIES the copies setting is left alone.
    if (!(dm.dmFields & DM_COPIES))
        return;
    const auto* range = MClassCast<GRangeAttribute>(configuration.Find(keys::kCopiesRange));
    // For example, with a range of 0 to 99 the lowest count becomes 1: dmCopies 0 gives 1 and 150
    // gives 99.
    const SHORT lowest = range ? std::max<SHORT>(range->GetMinimum(), 1) : SHORT(1);
    SHORT copies = std::max<SHORT>(dm.dmCopies, lowest);
    // The top is raised to the lowest count when it lies below it. Without a range there is no
    // top, only the floor of 1.
    if (range)
        copies = std::min<SHORT>(copies, std::max<SHORT>(range->GetMaximum(), lowest));
    // Writes the copies setting, in whatever form SetValueOf stores it.
    SetValueOf(settings, keys::kCopies, copies);
}

// Orientation: a request for the other orientation keeps a rotated angle rotated, and so,
// where the configuration says, does a turn from the plain angle; the angle must be one the
// printer lists.
void GDevModeRecord::OrientationToModel(const DEVMODEW& dm, MPersistentObject* settings,
                                        ConfigurationEntries& configuration) {
    GValueAttribute* angle = FindValue(settings, keys::kOrientation);
    // Nothing happens without an orientation setting to change or without DM_ORIENTATION.
    if (!angle || !(dm.dmFields & DM_ORIENTATION))
        return;
    const SHORT current = angle->GetValue();
    const bool rotated = current == 180 || current == 270;
    const bool keep = configuration.ValueOr(keys::kKeepRotatedAngle, 0) != 0;
    // Any dmOrientation other than portrait or landscape leaves both at -1, and the angle is left
    // alone.
    SHORT asked = -1;
    SHORT plain = -1;
    if (dm.dmOrientation == DMORIENT_PORTRAIT) {
        plain = 0;
        // For example, current angle 270 with portrait asked gives 180; with keep on, 90 also
        // gives 180.
        asked = rotated || (keep && (current == 90 || current == 270)) ? 180 : 0;
    } else if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
        plain = 90;
        asked = rotated || (keep && (current == 0 || current == 180)) ? 270 : 90;
    }
    MPersistentObject* angles = configuration.Find(keys::kOrientations);
    // When the chosen angle is not listed the plain one is tried; when neither is listed the angle
    // stays as it was.
    if (asked >= 0 && Lists(angles, asked))
        angle->SetValue(asked);
    else if (plain >= 0 && Lists(angles, plain))
        angle->SetValue(plain);
}

// Paper source: a bin number of a tray, else the name the settings give its tray.
void GDevModeRecord::SourceToModel(const DEVMODEW& dm, MPersistentObject* settings) {
    if (!(dm.dmFields & DM_DEFAULTSOURCE))
        return;
    GDevModeOwner* owner = Owner();
    auto* trays = MClassCast<GResourceMappingList>(owner ? owner->GetTrayMap() : nullptr);
    // A bin number found in the tray map sets the source setting to the tray's internal id.
    if (const GResourceMapping* tray =
            trays ? trays->FindByExternalId(WORD(dm.dmDefaultSource)) : nullptr) {
        SetValueOf(settings, keys::kPaperSource, tray->GetInternalId());
    } else if (KvCString name; GetSourceName(settings, dm.dmDefaultSource, name)) {
        if (auto* sourceName = FindSetting<GStringAttribute>(settings, keys::kMediaType))
            sourceName->SetValue(name);
    }
}

// Resolution, in the settings' resolution group: a quality preset (a negative print
// quality), or the pair asked where the printer has it, with the preset that matches.
void GDevModeRecord::ResolutionToModel(const DEVMODEW& dm, MPersistentObject* settings,
                                       ConfigurationEntries& configuration) {
    MPersistentObject* group = settings->FindByKey(keys::kResolution);
    // A positive print quality needs DM_YRESOLUTION; a negative one (a preset) does not. A print
    // quality of 0 without a y resolution changes nothing.
    if (!group || !(dm.dmFields & DM_PRINTQUALITY) ||
        (!(dm.dmFields & DM_YRESOLUTION) && dm.dmPrintQuality >= 0))
        return;
    GDevModeOwner* owner = Owner();
    const SHORT currentX = ValueOr(group, keys::kResolutionX, 0);
    const SHORT currentY = ValueOr(group, keys::kResolutionY, 0);
    SHORT x = currentX;
    SHORT y = currentY;
    // The bits per pixel default to 1 when absent.
    SHORT third = ValueOr(group, keys::kBitsPerPixel, 1);
    if (dm.dmPrintQuality < 0) {
        // An unknown preset changes nothing. A known one sets x, y and the third value, and writes
        // the preset's other settings.
        if (!ApplyQualityPreset(dm.dmPrintQuality, x, y, third, settings))
            return;
        SetValueOf(group, keys::kQualityPresetId, dm.dmPrintQuality);
    } else {
        // A pair the printer lacks leaves the current resolution in place.
        if (owner && owner->HasResolution(dm.dmPrintQuality, dm.dmYResolution)) {
            x = dm.dmPrintQuality;
            y = dm.dmYResolution;
        }
        if (GValueAttribute* preset = FindValue(group, keys::kQualityPresetId)) {
            SHORT found = 0;
            // The preset id follows the new pair, or else the current pair; when neither matches a
            // preset it stays unchanged.
            if (FindQualityPreset(settings, x, y, found) ||
                FindQualityPreset(settings, currentX, currentY, found))
                preset->SetValue(found);
        }
    }
    SetValueOf(group, keys::kResolutionX, x);
    SetValueOf(group, keys::kResolutionY, y);
    // The resolution list comes from the shared configuration lookups.
    MatchListedResolution(group, x, y, third, configuration.Find(keys::kResolutions));
}

// The third value and the enhancement must be those of an entry of the resolution list at x
// by y: the last such entry's when no entry has them.
void GDevModeRecord::MatchListedResolution(MPersistentObject* group, SHORT x, SHORT y, SHORT third,
                                           MPersistentObject* resolutions) {
    // For example, with entries at 600 by 600 of (bits 1, enhancement 0) and (bits 2, enhancement
    // 1), third 2 and enhancement 0: the bits stay 2 and the enhancement becomes 1, that of the
    // last such entry.
    const SHORT enhancement = ValueOr(group, keys::kResolutionEnhancement, 0);
    MPersistentObject* last = nullptr;
    bool thirdListed = false;
    bool bothListed = false;
    for (MPersistentObject* entry : ChildrenOf(resolutions)) {
        if (ValueOr(entry, keys::kResolutionX, 0) != x ||
            ValueOr(entry, keys::kResolutionY, 0) != y)
            continue;
        // The last entry at x by y, whatever its third value.
        last = entry;
        if (ValueOr(entry, keys::kBitsPerPixel, 1) == third) {
            thirdListed = true;
            bothListed =
                bothListed || ValueOr(entry, keys::kResolutionEnhancement, 0) == enhancement;
        }
    }
    // With no entry at x by y at all, the bits become 1 and the enhancement 0.
    SetValueOf(group, keys::kBitsPerPixel,
               thirdListed ? third
               : last      ? ValueOr(last, keys::kBitsPerPixel, 1)
                           : 1);
    if (!bothListed)
        SetValueOf(group, keys::kResolutionEnhancement,
                   last ? ValueOr(last, keys::kResolutionEnhancement, 0) : 0);
}

// Paper size, and a custom size within the printer's limits.
void GDevModeRecord::PaperSizeToModel(const DEVMODEW& dm, MPersistentObject* settings) {
    GDevModeOwner* owner = Owner();
    // Needs DM_PAPERSIZE and an owner to translate the paper number.
    if (!(dm.dmFields & DM_PAPERSIZE) || !owner)
        return;
    WORD id = WORD(dm.dmPaperSize);
    // An unknown paper number becomes the owner's default paper.
    if (!owner->ToInternalId(id))
        id = owner->GetDefaultPaper();
    SetValueOf(settings, keys::kPaperSize, SHORT(id));
    // Only the custom paper, with DM_PAPERWIDTH marked, sets dimensions; the length is then taken
    // with the width.
    if (id != kCustomPaper || !(dm.dmFields & DM_PAPERWIDTH))
        return;
    SHORT width = dm.dmPaperWidth;
    SHORT length = dm.dmPaperLength;
    SHORT minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
    // The limits apply only when the paper sizes give both custom entries; otherwise the sizes are
    // kept as given.
    if (CustomSizeLimits(settings, minWidth, minLength, maxWidth, maxLength)) {
        width = Within(width, minWidth, maxWidth);
        length = Within(length, minLength, maxLength);
    }
    // The dimensions are created at the settings' top level when absent.
    ValueMadeIfAbsent(settings, keys::kCustomWidth)->SetValue(width);
    ValueMadeIfAbsent(settings, keys::kCustomLength)->SetValue(length);
}

// Colour, where the settings offer the choice.
void GDevModeRecord::ColourToModel(const DEVMODEW& dm, MPersistentObject* settings) {
    GValueAttribute* mode = FindValue(settings, keys::kColourMode);
    // Changes the colour mode only when the record marks colour, the settings have colour on (1),
    // and a mode exists.
    if (!(dm.dmFields & DM_COLOR) || ValueOr(settings, keys::kColourOn, 0) != 1 || !mode)
        return;
    GDevModeOwner* owner = Owner();
    const SHORT capability = owner ? owner->GetColourCapability() : 0;
    if (dm.dmColor == DMCOLOR_MONOCHROME)
        mode->SetValue(capability == 2 ? 3 : 1);
    else if (dm.dmColor == DMCOLOR_COLOR && capability >= 0 && capability <= 2)
        mode->SetValue(capability == 1 ? 0 : capability == 2 ? 3 : 1);
}

// Colour matching, where the settings have it on.
void GDevModeRecord::ColourMatchingToModel(const DEVMODEW& dm, MPersistentObject* settings) {
    // Nothing changes unless colour matching is on (1) in the settings.
    if (ValueOr(settings, keys::kColourMatching, 0) != 1)
        return;
    if (GValueAttribute* method = FindValue(settings, keys::kIcmMethod);
        method && (dm.dmFields & DM_ICMMETHOD))
        method->SetValue(dm.dmICMMethod >= 2 && dm.dmICMMethod <= 4 ? 1 : 0);
    if (GValueAttribute* intent = FindValue(settings, keys::kIcmIntent);
        intent && (dm.dmFields & DM_ICMINTENT)) {
        // Indexed by the public intent minus 1. For example, DMICM_CONTRAST (2) gives kIntents[1]
        // = 0, which ColourMatchingToPublic maps back to DMICM_CONTRAST.
        static constexpr SHORT kIntents[] = {1, 0, 2, 3};
        intent->SetValue(dm.dmICMIntent >= 1 && dm.dmICMIntent <= 4 ? kIntents[dm.dmICMIntent - 1]
                                                                    : SHORT(0));
    }
}

// Duplex: the binding edge follows the orientation.
void GDevModeRecord::DuplexToModel(const DEVMODEW& dm, MPersistentObject* settings) {
    GValueAttribute* duplex = FindValue(settings, keys::kDuplex);
    if (!duplex || !(dm.dmFields & DM_DUPLEX))
        return;
    // Any value other than vertical or horizontal is read as one-sided.
    if (dm.dmDuplex != DMDUP_VERTICAL && dm.dmDuplex != DMDUP_HORIZONTAL) {
        duplex->SetValue(0);
        return;
    }
    // Read from the settings, so it is the orientation OrientationToModel has just written.
    const SHORT angle = ValueOr(settings, keys::kOrientation, 0);
    const bool longEdge = dm.dmDuplex == DMDUP_VERTICAL;
    // Portrait long edge gives 2 and landscape long edge gives 1; an angle outside the four leaves
    // duplex alone.
    if (angle == 0 || angle == 180)
        duplex->SetValue(longEdge ? 2 : 1);
    else if (angle == 90 || angle == 270)
        duplex->SetValue(longEdge ? 1 : 2);
}

// Collation: off unless the record asks for it and the printer collates.
void GDevModeRecord::CollationToModel(const DEVMODEW& dm, MPersistentObject* settings,
                                      bool collates) {
    GValueAttribute* collate = FindValue(settings, keys::kCollate);
    // Without a collate setting nothing changes.
    if (!collate)
        return;
    // An unmarked or false request turns collation off; a true request turns it on only where the
    // printer collates; any other value is left alone.
    if (!(dm.dmFields & DM_COLLATE) || dm.dmCollate == DMCOLLATE_FALSE)
        collate->SetValue(0);
    else if (dm.dmCollate == DMCOLLATE_TRUE)
        collate->SetValue(collates ? 1 : 0);
}

// --- Defaults and adjustments --------------------------------------------------------------

void GDevModeRecord::SetDefaults() {
    // Fills the public part and the private header of the held record with defaults; the
    // compressed model is not written.
    DEVMODEW& dm = *GetBuffer();
    GConfiguration* configuration = Configuration();
    PutName(dm.dmDeviceName, Owner() ? Owner()->GetPrinterName() : KvWString());
    dm.dmSpecVersion = SpecVersion();
    dm.dmDriverVersion = DriverVersion();
    dm.dmSize = WORD(kPublicSize);
    dm.dmDriverExtra = WORD(kDriverExtra);
    // Starts with only DM_FORMNAME; each later block adds its own bits.
    dm.dmFields = DM_FORMNAME;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmPaperLength = 0;
    dm.dmPaperWidth = 0;
    PutName(dm.dmFormName, KvWString("Letter"));
    dm.dmCollate = DMCOLLATE_FALSE;

    dm.dmICMMethod = 0;
    dm.dmICMIntent = 0;
    // ICM defaults come only from a configuration with colour matching on. Method indices 0 to 3
    // become none, system, 3 and 4; any other index becomes none and any other intent contrast.
    if (ValueOr(configuration, keys::kColourMatching, 0) == 1) {
        static constexpr DWORD kMethods[] = {DMICMMETHOD_NONE, DMICMMETHOD_SYSTEM, 3, 4};
        static constexpr DWORD kIntents[] = {DMICM_CONTRAST, DMICM_SATURATE, DMICM_COLORIMETRIC,
                                             DMICM_ABS_COLORIMETRIC};
        const SHORT method = ValueOr(configuration, keys::kIcmMethod, -1);
        const SHORT intent = ValueOr(configuration, keys::kIcmIntent, -1);
        dm.dmICMMethod = method >= 0 && method <= 3 ? kMethods[method] : DMICMMETHOD_NONE;
        dm.dmICMIntent = intent >= 0 && intent <= 3 ? kIntents[intent] : DWORD(DMICM_CONTRAST);
        dm.dmFields |= DM_ICMMETHOD | DM_ICMINTENT;
    }

    dm.dmScale = 100;
    dm.dmTTOption = 0;
    dm.dmLogPixels = 0;
    dm.dmBitsPerPel = 0;
    dm.dmPelsWidth = 0;
    dm.dmPelsHeight = 0;
    dm.dmDisplayFlags = 0;
    dm.dmDisplayFrequency = 0;
    dm.dmMediaType = 0;
    dm.dmDitherType = 0;
    dm.dmReserved1 = 0;
    dm.dmReserved2 = 0;
    dm.dmPanningWidth = 0;
    dm.dmPanningHeight = 0;

    // Colour off in the configuration, or capability 1, gives colour with DM_COLOR set; otherwise
    // monochrome is written and the bit is not set.
    if (ValueOr(configuration, keys::kColourOn, 0) == 0 ||
        (Owner() && Owner()->GetColourCapability() == 1)) {
        dm.dmFields |= DM_COLOR;
        dm.dmColor = DMCOLOR_COLOR;
    } else {
        dm.dmColor = DMCOLOR_MONOCHROME;
    }
    dm.dmFields |= DM_DUPLEX;
    dm.dmDuplex = DMDUP_SIMPLEX;

    // The private header is rewritten as a fresh record would have it, with both stamps zero.
    PutPrivateWord(kRecordSizeOffset, WORD(kRecordSize));
    PutPrivateWord(kHeaderSizeOffset, WORD(kPrivateHeaderSize));
    SetDocumentStamp(0);
    SetTimeZoneStamp(0);
    BYTE tag[kDriverTagSize];
    // The owner's driver name in the tag's form, all zeros without an owner.
    MakeDriverTag(tag);
    std::memcpy(Bytes() + kDriverTagOffset, tag, kDriverTagSize);
    PutPrivateWord(kFormatOffset, kFormat);
    PutPrivateWord(kVersionOffset, kVersion);
    // No model stored: an empty data area and no length.
    PutPrivateWord(kLengthOffset, 0);
    PutPrivateWord(kCapacityOffset, kDataCapacity);
    // The data area's first byte is cleared together with its length word.
    Bytes()[kDataOffset] = 0;
    // Runs last, so it sees the dmColor chosen above.
    AdjustColorForApplication();
}

void GDevModeRecord::AdjustColorForApplication() {
    DEVMODEW& dm = *GetBuffer();
    // Acts only for an application flag 0x80, a record that says colour, and an owner to ask.
    if (!Owner() || !(Owner()->GetFlags() & 0x80) || dm.dmColor != DMCOLOR_COLOR)
        return;
    const SHORT capability = Owner()->GetColourCapability();
    // Capabilities 0 and 2 switch to monochrome and mark it; capability 1 keeps colour.
    if (capability == 0 || capability == 2) {
        dm.dmColor = DMCOLOR_MONOCHROME;
        dm.dmFields |= DM_COLOR;
    }
}

BOOL GDevModeRecord::AdjustCollate() {
    DEVMODEW& dm = *GetBuffer();
    // Records older than spec 0x030A, or of 67 bytes or fewer, have no collate field and are left
    // alone.
    if (dm.dmSpecVersion <= 0x0309 || dm.dmSize <= 67)
        return 1;
    // Only full-size records (more than 219 bytes) of spec 0x0400 or 0x0401 are adjusted.
    if (dm.dmSize <= 219 || (dm.dmSpecVersion != 0x0400 && dm.dmSpecVersion != 0x0401))
        return 1;
    if (ValueOr(Configuration(), keys::kCollationAvailable, 0) != 0 && Installed().collation) {
        // A collating printer turns an unmarked collation on; a marked value other than true or
        // false becomes true.
        if (!(dm.dmFields & DM_COLLATE)) {
            dm.dmFields |= DM_COLLATE;
            dm.dmCollate = DMCOLLATE_TRUE;
        } else if (dm.dmCollate != DMCOLLATE_FALSE && dm.dmCollate != DMCOLLATE_TRUE) {
            dm.dmCollate = DMCOLLATE_TRUE;
        }
    } else {
        // A printer that does not collate gets collation cleared and unmarked.
        dm.dmFields &= ~DWORD(DM_COLLATE);
        dm.dmCollate = DMCOLLATE_FALSE;
    }
    // Always answers 1.
    return 1;
}

// --- Checks ----------------------------------------------------------------------------------

BOOL GDevModeRecord::ValidatePublic(const DEVMODEW* record, MPersistentObject* settings,
                                    BOOL checkAll, DWORD& mask) {
    // mask is cleared first, so a record refused at the next check answers 0 with an empty mask.
    mask = 0;
    const GRecordView view(record);
    const DEVMODEW& dm = view.Public();
    if (view.IsNull() || dm.dmSpecVersion < 0x030A || dm.dmSize < 68)
        return 0;
    // Each check answers the bits of the fields it finds wrong; the first wrong one ends the
    // checks unless all are asked for.
    auto fails = [&](DWORD bits) {
        mask |= bits;
        // Only a checkAll of exactly 1 runs every check; any other value stops at the first fault.
        return bits != 0 && checkAll != 1;
    };
    // For example, dmOrientation 3 with checkAll 0 sets DM_ORIENTATION in mask and answers 0 at
    // once; with checkAll 1 every later check still runs and adds its own bits.
    if (fails(OrientationFault(dm)) || fails(ResolutionFault(dm)) ||
        fails(CustomWidthFault(dm, settings)) || fails(CustomLengthFault(dm, settings)) ||
        fails(PaperSizeFault(dm)) || fails(SourceFault(dm)) || fails(CopiesFault(dm)) ||
        fails(ColourFault(dm)) || fails(DuplexFault(dm)))
        return 0;
    // Collation and form name are checked only for full-size records of spec 0x0400 or 0x0401, the
    // same rule AdjustCollate applies.
    if (dm.dmSize > 219 && (dm.dmSpecVersion == 0x0400 || dm.dmSpecVersion == 0x0401))
        if (fails(CollationFault(dm)) || fails(FormNameFault(dm, settings)))
            return 0;
    // True only when no check found a fault.
    return mask == 0;
}

DWORD GDevModeRecord::OrientationFault(const DEVMODEW& dm) {
    // Only a marked orientation is checked, and it must be portrait or landscape.
    const bool wrong = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation != DMORIENT_PORTRAIT &&
                       dm.dmOrientation != DMORIENT_LANDSCAPE;
    return wrong ? DWORD(DM_ORIENTATION) : 0;
}

// A quality preset (or a print quality without its y resolution) must be one there is; a
// resolution pair one the printer has.
DWORD GDevModeRecord::ResolutionFault(const DEVMODEW& dm) {
    const DWORD fields = dm.dmFields;
    // An unmarked print quality is not checked.
    if (!(fields & DM_PRINTQUALITY))
        return 0;
    // A quality below 1, or one without its y resolution, is taken as a preset id.
    if (dm.dmPrintQuality < 1 || !(fields & DM_YRESOLUTION)) {
        SHORT x = 0, y = 0, third = 0;
        // A fault reports only those of the two bits the record marks.
        return ApplyQualityPreset(dm.dmPrintQuality, x, y, third, nullptr)
                   ? 0
                   : fields & (DM_PRINTQUALITY | DM_YRESOLUTION);
    }
    GDevModeOwner* owner = Owner();
    // Without an owner, a resolution pair always counts as a fault.
    return owner && owner->HasResolution(dm.dmPrintQuality, dm.dmYResolution)
               ? 0
               : DWORD(DM_PRINTQUALITY | DM_YRESOLUTION);
}

DWORD GDevModeRecord::CustomWidthFault(const DEVMODEW& dm, MPersistentObject* settings) {
    if (!(dm.dmFields & DM_PAPERWIDTH))
        return 0;
    // Without known limits, any width from 0 to 32767 passes; CustomSizeLimits writes the limits
    // only when it finds them.
    SHORT minWidth = 0, minLength = 0, maxWidth = 32767, maxLength = 32767;
    CustomSizeLimits(settings, minWidth, minLength, maxWidth, maxLength);
    // For example, a width of -5 is a fault even without known limits.
    return dm.dmPaperWidth < minWidth || dm.dmPaperWidth > maxWidth ? DWORD(DM_PAPERWIDTH) : 0;
}

DWORD GDevModeRecord::CustomLengthFault(const DEVMODEW& dm, MPersistentObject* settings) {
    if (!(dm.dmFields & DM_PAPERLENGTH))
        return 0;
    SHORT minWidth = 0, minLength = 0, maxWidth = 32767, maxLength = 32767;
    CustomSizeLimits(settings, minWidth, minLength, maxWidth, maxLength);
    return dm.dmPaperLength < minLength || dm.dmPaperLength > maxLength ? DWORD(DM_PAPERLENGTH) : 0;
}

DWORD GDevModeRecord::PaperSizeFault(const DEVMODEW& dm) {
    if (!(dm.dmFields & DM_PAPERSIZE))
        return 0;
    GDevModeOwner* owner = Owner();
    const LONG angle = AngleOf(dm);
    // Paper the printer takes outright, or, where the configuration allows a paper override, paper
    // it takes through the custom-size range.
    const bool known = owner && (owner->HasPaper(dm.dmPaperSize, angle, false) ||
                                 (ValueOr(Configuration(), keys::kPaperOverride, 0) != 0 &&
                                  owner->HasPaper(dm.dmPaperSize, angle, true)));
    return known ? 0 : DWORD(DM_PAPERSIZE);
}

DWORD GDevModeRecord::SourceFault(const DEVMODEW& dm) {
    if (!(dm.dmFields & DM_DEFAULTSOURCE))
        return 0;
    GConfiguration* configuration = Configuration();
    GDevModeOwner* owner = Owner();
    // DMBIN_FORMSOURCE is accepted only when the configuration's form-to-tray entry answers
    // non-zero.
    const bool formSource =
        dm.dmDefaultSource == DMBIN_FORMSOURCE &&
        AnswersNonZero(configuration ? configuration->FindByKey(keys::kFormToTray) : nullptr);
    auto* trays = MClassCast<GResourceMappingList>(owner ? owner->GetTrayMap() : nullptr);
    // Any other bin must be an external id in the tray map.
    const bool known = trays && trays->FindByExternalId(WORD(dm.dmDefaultSource));
    return formSource || known ? 0 : DWORD(DM_DEFAULTSOURCE);
}

DWORD GDevModeRecord::CopiesFault(const DEVMODEW& dm) {
    if (!(dm.dmFields & DM_COPIES))
        return 0;
    const auto* range = FindSetting<GRangeAttribute>(Configuration(), keys::kCopiesRange);
    // Without a copies range, any count of 1 or more passes.
    const bool within = range ? range->Contains(dm.dmCopies) : dm.dmCopies >= 1;
    return within ? 0 : DWORD(DM_COPIES);
}

DWORD GDevModeRecord::ColourFault(const DEVMODEW& dm) {
    const bool wrong =
        (dm.dmFields & DM_COLOR) && dm.dmColor != DMCOLOR_MONOCHROME && dm.dmColor != DMCOLOR_COLOR;
    return wrong ? DWORD(DM_COLOR) : 0;
}

DWORD GDevModeRecord::DuplexFault(const DEVMODEW& dm) {
    if (!(dm.dmFields & DM_DUPLEX))
        return 0;
    // Landscape only when DM_ORIENTATION marks it, as AngleOf decides.
    const bool landscape = AngleOf(dm) == 90;
    SHORT duplex = -1;
    // Mapped to the model's values as DuplexToModel does at angles 0 and 90; any other dmDuplex
    // stays -1 and is a fault.
    if (dm.dmDuplex == DMDUP_SIMPLEX)
        duplex = 0;
    else if (dm.dmDuplex == DMDUP_VERTICAL)
        duplex = landscape ? 1 : 2;
    else if (dm.dmDuplex == DMDUP_HORIZONTAL)
        duplex = landscape ? 2 : 1;
    const auto* range = FindSetting<GRangeAttribute>(Configuration(), keys::kDuplexRange);
    // Without a duplex range in the configuration, any of the three values passes.
    const bool valid = duplex >= 0 && (!range || range->Contains(duplex));
    return valid ? 0 : DWORD(DM_DUPLEX);
}

// Collation by a printer that does not collate is what reason 12006 names.
DWORD GDevModeRecord::CollationFault(const DEVMODEW& dm) {
    // A marked collation other than false passes only when it is true and the printer collates,
    // the same condition ModelToPublic and AdjustCollate use.
    const bool wrong =
        (dm.dmFields & DM_COLLATE) && dm.dmCollate != DMCOLLATE_FALSE &&
        !(dm.dmCollate == DMCOLLATE_TRUE &&
          ValueOr(Configuration(), keys::kCollationAvailable, 0) != 0 && Installed().collation);
    return wrong ? DWORD(DM_COLLATE) : 0;
}

DWORD GDevModeRecord::FormNameFault(const DEVMODEW& dm, MPersistentObject* settings) {
    const bool wrong = (dm.dmFields & DM_FORMNAME) &&
                       !FindFormByName(dm.dmFormName, ValueOr(settings, keys::kResolutionX, 0),
                                       ValueOr(settings, keys::kResolutionY, 0), AngleOf(dm));
    return wrong ? DWORD(DM_FORMNAME) : 0;
}

BOOL GDevModeRecord::SameRecord(const DEVMODEW* record) const {
    // The record held must agree in dmSize and dmDriverExtra with the one handed in.
    const GRecordView view(record);
    const DEVMODEW& own = *GetBuffer();
    if (view.IsNull() || view.Size() != own.dmSize || view.DriverExtra() != own.dmDriverExtra)
        return 0;
    const DWORD extent = view.Extent();
    // An extent beyond the 1,172 bytes held cannot match.
    if (extent > kRecordSize)
        return 0;
    // Compares every byte of the extent, private part and stamps included.
    return std::memcmp(view.BytesAt(0, extent), Bytes(), extent) == 0;
}

BOOL GDevModeRecord::FindFormByName(const WCHAR (&)[32], SHORT, SHORT, LONG) { return 0; }

// --- Quality presets -------------------------------------------------------------------------

BOOL GDevModeRecord::ApplyQualityPreset(SHORT value, SHORT& x, SHORT& y, SHORT& third,
                                        MPersistentObject* settings) {
    // Without a configuration no preset is known.
    GConfiguration* configuration = Configuration();
    if (!configuration)
        return 0;
    // When a preset list exists it alone decides: an id missing from it answers 0, with no
    // fallback to the resolution list.
    if (MPersistentObject* presets = configuration->FindByKey(keys::kQualityPresets)) {
        for (MPersistentObject* preset : ChildrenOf(presets)) {
            const GValueAttribute* id = FindValue(preset, keys::kQualityPresetId);
            if (!id || id->GetValue() != value)
                continue;
            // The first preset with the id supplies x, y and the third value, and writes its other
            // children into the settings.
            for (MPersistentObject* child : ChildrenOf(preset)) {
                const uint32_t key = child->Key();
                const auto* number = MClassCast<GValueAttribute>(child);
                if (key == keys::kQualityPresetId)
                    continue;
                if (key == keys::kResolutionX || key == keys::kResolutionY ||
                    key == keys::kBitsPerPixel) {
                    if (number)
                        (key == keys::kResolutionX   ? x
                         : key == keys::kResolutionY ? y
                                                     : third) = number->GetValue();
                } else if (number) {
                    SetValueOf(settings, key, number->GetValue());
                } else if (const auto* text = MClassCast<GStringAttribute>(child)) {
                    // String values replace only string settings that already exist; none are
                    // created.
                    if (auto* target = FindSetting<GStringAttribute>(settings, key))
                        target->SetValue(text->GetValue());
                }
            }
            // Answers 1 once a preset is found, even when it holds no resolution of its own.
            return 1;
        }
        return 0;
    }
    // The resolution list stands in: -4 its first entry, ..., -1 its fourth (or last).
    if (value < -4 || value > -1)
        return 0;
    const std::vector<MPersistentObject*> entries =
        ChildrenOf(configuration->FindByKey(keys::kResolutions));
    if (entries.empty())
        return 0;
    // For example, -1 with two entries asks for index 3, which is clamped to index 1, the last
    // entry.
    const size_t index = std::min<size_t>(size_t(value + 4), entries.size() - 1);
    MPersistentObject* entry = entries[index];
    // A value the entry lacks keeps the caller's.
    x = ValueOr(entry, keys::kResolutionX, x);
    y = ValueOr(entry, keys::kResolutionY, y);
    third = ValueOr(entry, keys::kBitsPerPixel, third);
    return 1;
}

BOOL GDevModeRecord::FindQualityPreset(MPersistentObject* settings, SHORT x, SHORT y,
                                       SHORT& preset) {
    GConfiguration* configuration = Configuration();
    if (!configuration)
        return 0;
    if (MPersistentObject* presets = configuration->FindByKey(keys::kQualityPresets)) {
        // The first preset that has an id, matches x and y, and whose every other value or string
        // child equals the setting of the same key is chosen. Children of other classes do not
        // count.
        for (MPersistentObject* candidate : ChildrenOf(presets)) {
            const GValueAttribute* id = FindValue(candidate, keys::kQualityPresetId);
            if (!id || ValueOr(candidate, keys::kResolutionX, 0) != x ||
                ValueOr(candidate, keys::kResolutionY, 0) != y)
                continue;
            bool same = true;
            for (MPersistentObject* child : ChildrenOf(candidate)) {
                const uint32_t key = child->Key();
                if (key == keys::kQualityPresetId || key == keys::kResolutionX ||
                    key == keys::kResolutionY)
                    continue;
                if (const auto* number = MClassCast<GValueAttribute>(child)) {
                    const GValueAttribute* setting = FindValue(settings, key);
                    // A setting that is absent counts as different.
                    same = setting && setting->GetValue() == number->GetValue();
                } else if (const auto* text = MClassCast<GStringAttribute>(child)) {
                    const auto* setting = FindSetting<GStringAttribute>(settings, key);
                    same = setting && SameText(setting->GetValue(), text->GetValue());
                }
                if (!same)
                    break;
            }
            if (same) {
                preset = id->GetValue();
                return 1;
            }
        }
        return 0;
    }
    // Without a preset list, the first resolution entry at x by y that carries a preset id
    // answers.
    for (MPersistentObject* entry : ChildrenOf(configuration->FindByKey(keys::kResolutions)))
        if (ValueOr(entry, keys::kResolutionX, 0) == x &&
            ValueOr(entry, keys::kResolutionY, 0) == y)
            if (const GValueAttribute* id = FindValue(entry, keys::kQualityPresetId)) {
                preset = id->GetValue();
                return 1;
            }
    return 0;
}

// --- Paper sources -------------------------------------------------------------------------

BOOL GDevModeRecord::GetSourceName(MPersistentObject* settings, SHORT source, KvCString& name) {
    auto* trays = MClassCast<GResourceMappingList>(Owner() ? Owner()->GetTrayMap() : nullptr);
    const GResourceMapping* tray = trays ? trays->FindByExternalId(WORD(source)) : nullptr;
    // The bin must name a tray, and there must be settings to read names from.
    if (!tray || !settings)
        return 0;
    for (MPersistentObject* entry : ChildrenOf(settings->FindByKey(keys::kSourceNames)))
        if (const auto* text = MClassCast<GStringAttribute>(entry))
            if (text->Key() == uint32_t(uint16_t(tray->GetInternalId()))) {
                name = text->GetValue();
                return 1;
            }
    return 0;
}

BOOL GDevModeRecord::FindSourceByName(MPersistentObject* settings, const KvCString& name,
                                      SHORT& source) {
    // Null settings answer 0.
    return settings ? FindSourceInNames(settings->FindByKey(keys::kSourceNames), name, source) : 0;
}

BOOL GDevModeRecord::FindSourceInNames(MPersistentObject* names, const KvCString& name,
                                       SHORT& source) {
    auto* trays = MClassCast<GResourceMappingList>(Owner() ? Owner()->GetTrayMap() : nullptr);
    // Without a tray map, or with a null name, nothing is found.
    if (!trays || name.isNull())
        return 0;
    for (MPersistentObject* entry : ChildrenOf(names)) {
        const auto* text = MClassCast<GStringAttribute>(entry);
        // The first name equal byte for byte whose key is a tray answers; equal names without a
        // tray are skipped.
        if (!text || !SameText(text->GetValue(), name))
            continue;
        // The name's key, narrowed to SHORT, is the tray's internal id.
        if (const GResourceMapping* tray = trays->FindByInternalId(SHORT(text->Key()))) {
            source = SHORT(tray->GetExternalId());
            return 1;
        }
    }
    return 0;
}

// --- Custom sizes ----------------------------------------------------------------------------

bool GDevModeRecord::CustomSizeLimits(MPersistentObject* settings, SHORT& minWidth,
                                      SHORT& minLength, SHORT& maxWidth, SHORT& maxLength) {
    // Measured on the owner's paper sizes; without them the limits are unknown and the outputs are
    // left alone.
    auto* pool = MClassCast<GMediaPool>(Owner() ? Owner()->GetPaperSizes() : nullptr);
    if (!pool)
        return false;
    SHORT x = ValueOr(settings, keys::kResolutionX, 0);
    SHORT y = ValueOr(settings, keys::kResolutionY, 0);
    // A missing or non-positive resolution is measured at 600 dpi.
    if (x <= 0)
        x = kDefaultResolution;
    if (y <= 0)
        y = kDefaultResolution;
    // Both custom entries must exist at that resolution; otherwise the outputs stay untouched.
    const GMedia* smallest = pool->FindMedia(kSmallestCustom, 0, WORD(x), WORD(y));
    const GMedia* largest = pool->FindMedia(kLargestCustom, 0, WORD(x), WORD(y));
    if (!smallest || !largest)
        return false;
    // Sizes in dots converted to tenths of a millimetre; for example, 5,100 dots at 600 dpi give
    // 2,159.
    minWidth = Tenths(smallest->GetPaperSize().x, x);
    minLength = Tenths(smallest->GetPaperSize().y, y);
    maxWidth = Tenths(largest->GetPaperSize().x, x);
    maxLength = Tenths(largest->GetPaperSize().y, y);
    return true;
}

// --- The minimal private header --------------------------------------------------------------

BOOL GDevModeRecord::StampMinimalHeader(DEVMODEW* record, DWORD bufferSize) {
    if (!record)
        return 0;
    // The header goes right after the public part, whatever size the record gives it.
    const DWORD size = record->dmSize;
    // The caller's buffer must hold the public part and the header; otherwise nothing is written.
    if (size + kMinimalHeaderSize > bufferSize)
        return 0;
    // For example, dmSize 220 gives 952, the full private size, although only the minimal header
    // is written; a public part too large for the 1,172 bytes claims just the header.
    record->dmDriverExtra =
        size + kMinimalHeaderSize <= kRecordSize ? WORD(kRecordSize - size) : kMinimalHeaderSize;
    BYTE* header = reinterpret_cast<BYTE*>(record) + size;
    // The header is zeroed, then starts with the signature, followed by its own size as a 16-bit
    // word.
    std::memset(header, 0, kMinimalHeaderSize);
    std::memcpy(header, kMinimalSignature, sizeof kMinimalSignature);
    ::PutRecordWord(header, sizeof kMinimalSignature, kMinimalHeaderSize);
    return 1;
}
