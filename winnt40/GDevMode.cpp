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
            ReportStoredRecord(Bytes(), "its settings (" +
                                            std::to_string(GetPrivateWord(kLengthOffset)) +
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
    // The stored record is taken whole, so all of it must lie in what the spooler gave.
    const auto begin = reinterpret_cast<uintptr_t>(buffer.get());
    const auto at = reinterpret_cast<uintptr_t>(info->pDevMode);
    if (!info->pDevMode || at < begin || at - begin > needed || needed - (at - begin) < kRecordSize)
        return 0;
    const DEVMODEW& stored = *info->pDevMode;
    bool foreign = false;
    if (const std::string refusal = DefaultRecordRefusal(stored, foreign); !refusal.empty()) {
        ReportStoredRecord(reinterpret_cast<const BYTE*>(&stored), refusal);
        return 0;
    }
    std::memcpy(GetBuffer(), &stored, kRecordSize);
    SetLoadedFromPrinter(1);
    AdjustColorForApplication();
    return 1;
}

std::string GDevMode::DefaultRecordRefusal(const DEVMODEW& record, bool& foreign) {
    // The layout's sizes first: the format is read only from a record that reaches it.
    const GRecordView view(&record);
    WORD format = 0;
    foreign = record.dmSpecVersion != DM_SPECVERSION || record.dmDriverExtra != kDriverExtra ||
              record.dmSize != kPublicSize || !view.Word(kFormatOffset, format) ||
              format != kFormat;
    if (foreign)
        return "it is not a record of this driver (spec version " +
               std::to_string(record.dmSpecVersion) + ", " + std::to_string(record.dmSize) + " + " +
               std::to_string(record.dmDriverExtra) + " bytes, format " + std::to_string(format) +
               "; this driver's are " + std::to_string(DM_SPECVERSION) + ", " +
               std::to_string(kPublicSize) + " + " + std::to_string(kDriverExtra) + " and " +
               std::to_string(kFormat) + ")";
    if (std::string damage = RecordDamage(record); !damage.empty())
        return damage;
    return SettingsDamage(&record);
}

std::string GDevMode::RecordDamage(const DEVMODEW& record) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    const struct {
        size_t offset;
        WORD value;
        const char* field;
    } kHeader[] = {
        {kRecordSizeOffset, WORD(kRecordSize), "record size"},
        {kHeaderSizeOffset, WORD(kPrivateHeaderSize), "private header size"},
        {kCapacityOffset, kDataCapacity, "settings capacity"},
    };
    for (const auto& field : kHeader)
        if (const WORD value = GetRecordWord(bytes, field.offset); value != field.value)
            return "its " + std::string(field.field) + " is " + std::to_string(value) + ", not " +
                   std::to_string(field.value);
    if (const WORD length = GetRecordWord(bytes, kLengthOffset); length > kDataCapacity)
        return "its settings would be " + std::to_string(length) + " bytes, more than the " +
               std::to_string(kDataCapacity) + " they have room for";
    if ((record.dmFields & DM_FORMNAME) &&
        std::find(std::begin(record.dmFormName), std::end(record.dmFormName), 0) ==
            std::end(record.dmFormName))
        return "its form name has no end within 32 characters";
    // The values this driver writes into the fields it marks.
    const struct {
        DWORD flag;
        SHORT value, low, high;
        const char* field;
    } kPublic[] = {
        {DM_ORIENTATION, record.dmOrientation, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE,
         "orientation"},
        {DM_PAPERSIZE, record.dmPaperSize, 1, SHRT_MAX, "paper size"},
        {DM_COPIES, record.dmCopies, 1, SHRT_MAX, "copies"},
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
    if ((record.dmFields & DM_PRINTQUALITY) && record.dmPrintQuality == 0)
        return "its print quality is 0, neither a resolution nor a quality preset";
    return {};
}

void GDevMode::ReportStoredRecord(const BYTE* record, const std::string& why) const {
    const KvWString name = Owner() ? Owner()->GetPrinterName() : KvWString();
    // The text names the printer and the fault; the record's bytes tell a record stored
    // again with the same fault from the one already told of.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < kRecordSize; ++i)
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
