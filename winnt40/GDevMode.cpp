#include "winnt40/GDevMode.h"
#include "winnt40/DebugNote.h"

#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/GRecordView.h"
#include "winnt40/SettingsLookup.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace {

// The custom size, which no form names.
constexpr WORD kCustomPaper = 0x4000;
// The application flags that ask for records without the private part.
constexpr DWORD kPublicOnlyFlags = 0x40100;
// A negative print quality names a quality preset: draft (-1) to the highest (-4).
constexpr SHORT kDraftQuality = -1;
constexpr SHORT kHighestQuality = -4;
// Colour matching's methods and intents from this on are an application's own.
constexpr DWORD kFirstOwnMatching = 256;

KvWString NameOf(const WCHAR (&field)[32]) {
    uint32_t n = 0;
    while (n < 32 && field[n] != 0)
        ++n;
    return KvWString(field, n);
}

LONG AngleOf(const DEVMODEW& record) {
    return (record.dmFields & DM_ORIENTATION) && record.dmOrientation == DMORIENT_LANDSCAPE ? 90
                                                                                            : 0;
}

} // namespace

GDevMode::GDevMode(GDevModeOwner* owner, HANDLE printer) : GDevModeRecord(owner) { Load(printer); }

void GDevMode::Load(HANDLE printer) {
    if (printer)
        LoadFromPrinter(printer);
    if (IsLoadedFromPrinter()) {
        std::unique_ptr<MPersistentObject> model(UncompressModel(GetBuffer(), 0));
        AdjustColorForApplication();
        if (!model)
            model = ReadOlderModel(GetBuffer());
        if (model) {
            HoldModel(std::move(model));
            FitHeldModel();
        } else if (GetPrivateWord(kLengthOffset) != 0 && Bytes()[kDataOffset] != 0) {
            // Settings that are there but do not read are damage: handed out, the record
            // would carry them to every application as if they were this printer's.
            ReportStoredRecord(Bytes(), kRecordSize,
                               "its settings (" + std::to_string(GetPrivateWord(kLengthOffset)) +
                                   " bytes) cannot be read");
            ClearRecord();
            SetLoadedFromPrinter(0);
        }
    }
    if (!IsLoadedFromPrinter())
        SetDefaults();
    if (!GetModel() && Owner())
        HoldModel(std::unique_ptr<MPersistentObject>(Owner()->GetDefaultSettings()));
}

BOOL GDevMode::LoadFromPrinter(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W))
        return 0;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
    if (!buffer || !GetPrinterW(printer, 2, buffer.get(), needed, &needed))
        return 0;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
    // All of the stored record must lie in what the spooler gave, its size fields first.
    const auto begin = reinterpret_cast<uintptr_t>(buffer.get());
    const auto at = reinterpret_cast<uintptr_t>(info->pDevMode);
    if (!info->pDevMode || at < begin || at - begin > needed ||
        needed - (at - begin) < offsetof(DEVMODEW, dmFields))
        return 0;
    const size_t held = needed - (at - begin);
    const DEVMODEW& stored = *info->pDevMode;
    const auto* bytes = reinterpret_cast<const BYTE*>(&stored);
    // The verdict reads as far as the record's sizes say: no further than the spooler gave.
    const size_t extent = size_t(stored.dmSize) + stored.dmDriverExtra;
    if (extent > held) {
        ReportStoredRecord(bytes, std::min(held, size_t(kRecordSize)),
                           "it says it has " + std::to_string(extent) + " bytes, more than the " +
                               std::to_string(held) + " stored");
        return 0;
    }
    // A record of another driver would give this printer that driver's settings as its own,
    // and one without the driver's settings would give none: each is told, as a record handed
    // in is.
    const Verdict verdict = Judge(&stored, Owner() ? Owner()->GetDriverName() : KvWString());
    if (verdict.kind != Verdict::Kind::kTaken) {
        ReportStoredRecord(bytes, extent, verdict.Reason());
        return 0;
    }
    // A record taken is one of this driver's whole: its sizes are those of the driver's.
    if (extent != kRecordSize)
        return 0;
    std::memcpy(GetBuffer(), &stored, kRecordSize);
    SetLoadedFromPrinter(1);
    AdjustColorForApplication();
    return 1;
}

std::string GDevMode::Verdict::Reason() const {
    if (kind == Kind::kForeignPart)
        return "the record's private part is not this driver's (" + why + ")";
    if (kind == Kind::kUnreadable)
        return "the record's private part is damaged (" + why + ")";
    if (kind == Kind::kNoSettings)
        return "the record has no private part with settings: " + why;
    return why;
}

namespace {

using Verdict = GDevMode::Verdict;
using Kind = GDevMode::Verdict::Kind;

// A driver tag as text, its characters outside printable ASCII escaped.
std::string TagText(const BYTE* tag) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string said;
    for (DWORD i = 0; i + 1 < GDevModeBase::kDriverTagSize && tag[i] != 0; ++i) {
        if (tag[i] >= 0x20 && tag[i] < 0x7F && tag[i] != '\\')
            said += char(tag[i]);
        else
            said += std::string("\\x") + kHex[tag[i] >> 4] + kHex[tag[i] & 0x0F];
    }
    return said;
}

// What a record's layout is beside this driver's, for one that carries no private part.
std::string LayoutText(const GRecordView& view) {
    WORD format = 0;
    const bool reached =
        view.Size() == GDevModeBase::kPublicSize && view.Word(GDevModeBase::kFormatOffset, format);
    return "it is not a record of this driver (version " +
           std::to_string(view.Public().dmSpecVersion) + ", " + std::to_string(view.Size()) +
           " + " + std::to_string(view.DriverExtra()) + " bytes" +
           (reached ? ", format " + std::to_string(format) : std::string()) +
           "; this driver's are " + std::to_string(DM_SPECVERSION) + ", " +
           std::to_string(GDevModeBase::kPublicSize) + " + " +
           std::to_string(GDevModeBase::kDriverExtra) + " and format " +
           std::to_string(GDevModeBase::kFormat) + ")";
}

// The verdict on the private part alone; the public fields are judged after it.
Verdict PrivatePartVerdict(const GRecordView& view, const KvWString& driverName) {
    const WORD size = view.Size();
    const WORD extra = view.DriverExtra();
    const BYTE* signature = view.BytesAt(size, sizeof GDevModeBase::kMinimalSignature);
    if (extra == 0 || (signature && std::memcmp(signature, GDevModeBase::kMinimalSignature,
                                                sizeof GDevModeBase::kMinimalSignature) == 0))
        return {Kind::kNoSettings, LayoutText(view)};
    if (size != GDevModeBase::kPublicSize)
        return {Kind::kForeignPart, "it follows a public part of " + std::to_string(size) +
                                        " bytes, not " + std::to_string(GDevModeBase::kPublicSize)};
    if (extra < GDevModeBase::kPrivateHeaderSize)
        return {Kind::kForeignPart, "it is " + std::to_string(extra) +
                                        " bytes, fewer than this driver's header of " +
                                        std::to_string(GDevModeBase::kPrivateHeaderSize)};
    // The tag's last byte is 0 in every record copied out, while a driver's name may have a
    // 32nd character: the first 31 bytes decide, as they do where the driver reads a record.
    const BYTE* tag = view.BytesAt(GDevModeBase::kDriverTagOffset, GDevModeBase::kDriverTagSize);
    BYTE own[GDevModeBase::kDriverTagSize];
    GDevModeBase::MakeDriverTag(driverName, own);
    for (DWORD i = 0; i + 1 < GDevModeBase::kDriverTagSize && (tag[i] != 0 || own[i] != 0); ++i)
        if (tag[i] != own[i])
            return {Kind::kForeignPart, "its driver tag is '" + TagText(tag) + "'"};

    // This driver's record: all of it as the driver writes it.
    const auto differs = [](const char* field, unsigned value, unsigned expected) {
        return Verdict{Kind::kDamaged, "its " + std::string(field) + " is " +
                                           std::to_string(value) + ", not " +
                                           std::to_string(expected)};
    };
    if (view.Public().dmSpecVersion != DM_SPECVERSION)
        return differs("version", view.Public().dmSpecVersion, DM_SPECVERSION);
    if (extra != GDevModeBase::kDriverExtra)
        return differs("private part's size", extra, GDevModeBase::kDriverExtra);
    const struct {
        size_t offset;
        WORD value;
        const char* field;
    } kHeader[] = {
        {GDevModeBase::kRecordSizeOffset, WORD(GDevModeBase::kRecordSize), "record size"},
        {GDevModeBase::kHeaderSizeOffset, WORD(GDevModeBase::kPrivateHeaderSize),
         "private header size"},
        {GDevModeBase::kFormatOffset, GDevModeBase::kFormat, "format"},
        {GDevModeBase::kCapacityOffset, GDevModeBase::kDataCapacity, "settings capacity"},
    };
    for (const auto& field : kHeader) {
        WORD value = 0;
        view.Word(field.offset, value);
        if (value != field.value)
            return differs(field.field, value, field.value);
    }
    WORD length = 0;
    view.Word(GDevModeBase::kLengthOffset, length);
    if (length > GDevModeBase::kDataCapacity)
        return {Kind::kUnreadable,
                "its settings would be " + std::to_string(length) + " bytes, more than the " +
                    std::to_string(GDevModeBase::kDataCapacity) + " they have room for"};
    // A length of 0, or a first byte 0, stands for no settings: nothing is read. Settings
    // that are there all the same are lost, as a length that cuts them short loses them; a
    // record without any gives the printer's settings in their place, which a printer's
    // default, handed to every application, must not.
    const BYTE* data = view.BytesAt(GDevModeBase::kDataOffset, length);
    if (length == 0 || data[0] == 0) {
        size_t whole = 0;
        if (length == 0 &&
            GDevModeBase::SettingsReadFailure(
                view.BytesAt(GDevModeBase::kDataOffset, GDevModeBase::kDataCapacity),
                GDevModeBase::kDataCapacity, whole)
                .empty() &&
            whole > 0)
            return {Kind::kUnreadable, "its compressed length of 0 cuts its settings short: they "
                                       "end after " +
                                           std::to_string(whole) + " bytes"};
        return {Kind::kNoSettings, "its settings are empty (their compressed length is " +
                                       std::to_string(length) + ")"};
    }
    size_t span = 0;
    std::string failure = GDevModeBase::SettingsReadFailure(data, length, span);
    // The length is the settings' own: bytes after their end inside it are read past, and a
    // length that cuts them short leaves them unread, whatever they say.
    if (failure.empty() && span < length)
        return {Kind::kDamaged, "its compressed length is " + std::to_string(length) +
                                    ", but its settings end after " + std::to_string(span) +
                                    " bytes"};
    if (failure.empty())
        return {};
    // Settings that read when the data area is taken whole were cut by the length alone.
    size_t whole = 0;
    if (GDevModeBase::SettingsReadFailure(
            view.BytesAt(GDevModeBase::kDataOffset, GDevModeBase::kDataCapacity),
            GDevModeBase::kDataCapacity, whole)
            .empty() &&
        whole > length)
        return {Kind::kUnreadable, "its compressed length of " + std::to_string(length) +
                                       " cuts its settings short: they end after " +
                                       std::to_string(whole) + " bytes"};
    return {Kind::kUnreadable,
            "its settings (" + std::to_string(length) + " bytes) cannot be read: " + failure};
}

// A public field marked in dmFields that holds a value this driver never writes into it, or
// a form name without its end. Each field is judged by what it can mean, not by what a printer
// has: an unknown paper or tray is the printer's to answer.
std::string PublicDamage(const DEVMODEW& record) {
    if ((record.dmFields & DM_FORMNAME) &&
        std::find(std::begin(record.dmFormName), std::end(record.dmFormName), 0) ==
            std::end(record.dmFormName))
        return "its form name has no end within 32 characters";
    const struct {
        DWORD flag;
        SHORT value, low, high;
        const char* field;
    } kPublic[] = {
        {DM_ORIENTATION, record.dmOrientation, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE,
         "orientation"},
        {DM_PAPERSIZE, record.dmPaperSize, 1, SHRT_MAX, "paper size"},
        {DM_PAPERLENGTH, record.dmPaperLength, 1, SHRT_MAX, "paper length"},
        {DM_PAPERWIDTH, record.dmPaperWidth, 1, SHRT_MAX, "paper width"},
        {DM_COPIES, record.dmCopies, 1, SHRT_MAX, "copies"},
        {DM_DEFAULTSOURCE, record.dmDefaultSource, 1, SHRT_MAX, "default source"},
        {DM_COLOR, record.dmColor, DMCOLOR_MONOCHROME, DMCOLOR_COLOR, "colour"},
        {DM_DUPLEX, record.dmDuplex, DMDUP_SIMPLEX, DMDUP_HORIZONTAL, "duplex"},
        {DM_YRESOLUTION, record.dmYResolution, 1, SHRT_MAX, "y resolution"},
        {DM_COLLATE, record.dmCollate, 0, 1, "collation"},
    };
    for (const auto& field : kPublic)
        if ((record.dmFields & field.flag) && (field.value < field.low || field.value > field.high))
            return "its " + std::string(field.field) + " is " + std::to_string(field.value) +
                   ", out of its range " + std::to_string(field.low) + " to " +
                   std::to_string(field.high);
    // A resolution in dots per inch, or one of the four quality presets below 0.
    if ((record.dmFields & DM_PRINTQUALITY) &&
        (record.dmPrintQuality == 0 || record.dmPrintQuality < kHighestQuality))
        return "its print quality is " + std::to_string(record.dmPrintQuality) +
               ", neither a resolution nor a quality preset (" + std::to_string(kHighestQuality) +
               " to " + std::to_string(kDraftQuality) + ")";
    // Colour matching's method and intent: the four of each, or an application's own from
    // 256 on, which the driver reads as none.
    const struct {
        DWORD flag;
        DWORD value;
        const char* field;
    } kMatching[] = {
        {DM_ICMMETHOD, record.dmICMMethod, "colour matching method"},
        {DM_ICMINTENT, record.dmICMIntent, "colour matching intent"},
    };
    for (const auto& field : kMatching)
        if ((record.dmFields & field.flag) && (field.value < 1 || field.value > 4) &&
            field.value < kFirstOwnMatching)
            return "its " + std::string(field.field) + " is " + std::to_string(field.value) +
                   ", neither 1 to 4 nor an application's own from " +
                   std::to_string(kFirstOwnMatching);
    return {};
}

} // namespace

GDevMode::Verdict GDevMode::Judge(const DEVMODEW* record, const KvWString& driverName) {
    const GRecordView view(record);
    if (view.IsNull())
        return {Kind::kNoSettings, "there is no record"};
    Verdict verdict = PrivatePartVerdict(view, driverName);
    if (verdict.kind == Kind::kDamaged)
        return verdict;
    // The public fields reach the model of every record, whoever's its private part is.
    if (std::string damage = PublicDamage(view.Public()); !damage.empty())
        return {Kind::kDamaged, std::move(damage)};
    return verdict;
}

void GDevMode::ReportStoredRecord(const BYTE* record, size_t size, const std::string& why) const {
    const KvWString name = Owner() ? Owner()->GetPrinterName() : KvWString();
    // The text names the printer and the fault; the record's bytes tell a record stored
    // again with the same fault from the one already told of.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ record[i]) * 1099511628211ull;
    TellDebuggerOnce(PrinterNote(name.data(), name.length(),
                                 "its default settings record is not taken: " + why +
                                     "; the printer's defaults stand instead"),
                     hash);
}

BOOL GDevMode::IsCompatibleRecord(const DEVMODEW* record) const {
    const GRecordView view(record);
    if (view.IsNull() || view.Public().dmSpecVersion != DM_SPECVERSION ||
        view.Size() != kPublicSize || view.DriverExtra() != kDriverExtra)
        return 0;
    WORD recordSize = 0, headerSize = 0, format = 0, capacity = 0;
    return view.Word(kRecordSizeOffset, recordSize) && recordSize == kRecordSize &&
           view.Word(kHeaderSizeOffset, headerSize) && headerSize == kPrivateHeaderSize &&
           view.Word(kFormatOffset, format) && format == kFormat &&
           view.Word(kCapacityOffset, capacity) && kPrivateDataSize - capacity == 4;
}

BOOL GDevMode::WriteRecord(DEVMODEW* out) {
    if (!out)
        return 0;
    if (Owner() && (Owner()->GetFlags() & kPublicOnlyFlags)) {
        CopyPublicOut(out);
        out->dmDriverExtra = 0;
        out->dmSize = WORD(kPublicSize);
        return 1;
    }
    return GDevModeRecord::WriteRecord(out);
}

BOOL GDevMode::ModelToPublic(MPersistentObject* settings, DEVMODEW* record) {
    const BOOL converted = GDevModeRecord::ModelToPublic(settings, record);
    if (!converted)
        return converted;
    // The form name is that of the paper chosen, or none for a paper that is no form (the
    // custom size): an application that reads the name without its bit must not find another
    // paper there. Only a record that takes its paper by form marks the name in dmFields.
    // The paper's number is the form's position + 1 (GDevModeRecord wrote it).
    KvWString name;
    const GValueAttribute* paper = FindValue(settings, keys::kPaperSize);
    const bool named = Owner() && paper && WORD(paper->GetValue()) != kCustomPaper &&
                       (record->dmFields & DM_PAPERSIZE) && record->dmPaperSize >= 1 &&
                       Owner()->GetFormName(DWORD(record->dmPaperSize - 1), name);
    PutName(record->dmFormName, named ? name : KvWString());
    if (named && record->dmDefaultSource == DMBIN_FORMSOURCE)
        record->dmFields |= DM_FORMNAME;
    else
        record->dmFields &= ~DWORD(DM_FORMNAME);
    return converted;
}

BOOL GDevMode::PublicToModel(const DEVMODEW* record, MPersistentObject* settings) {
    const BOOL converted = GDevModeRecord::PublicToModel(record, settings);
    if (!converted)
        return converted;
    const GRecordView view(record);
    const DEVMODEW& dm = view.Public();
    WORD paper = 0;
    if (dm.dmDefaultSource == DMBIN_FORMSOURCE && (dm.dmFields & DM_FORMNAME) &&
        FindFormForOrientation(dm.dmFormName, dm, paper))
        SetValueOf(settings, keys::kPaperSize, SHORT(paper));
    return converted;
}

BOOL GDevMode::FindFormByName(const WCHAR (&name)[32], SHORT, SHORT, LONG angle) {
    WORD paper = 0;
    return Owner() && Owner()->FindFormPaper(NameOf(name), angle, paper) ? 1 : 0;
}

BOOL GDevMode::FindFormForOrientation(const WCHAR (&name)[32], const DEVMODEW& angleSource,
                                      WORD& paper) {
    return Owner() && Owner()->FindFormPaper(NameOf(name), AngleOf(angleSource), paper) ? 1 : 0;
}
