#include "winnt40/GDevMode.h"

#include "model/GConfiguration.h"
#include "winnt40/GDevModeOwner.h"
#include "winnt40/GRecordView.h"
#include "winnt40/SettingsLookup.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kPaperKey = 260;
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
    if (!IsLoadedFromPrinter()) {
        SetDefaults();
    } else {
        std::unique_ptr<MPersistentObject> model(UncompressModel(GetBuffer(), 0));
        AdjustColorForApplication();
        if (!model)
            model = ReadOlderModel(GetBuffer());
        if (model)
            HoldModel(std::move(model));
    }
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
    WORD format = 0;
    if (stored.dmSpecVersion != SpecVersion() || stored.dmDriverExtra != kDriverExtra ||
        stored.dmSize != kPublicSize || !GRecordView(&stored).Word(kFormatOffset, format) ||
        format != kFormat)
        return 0;
    std::memcpy(GetBuffer(), &stored, kRecordSize);
    SetLoadedFromPrinter(1);
    AdjustColorForApplication();
    return 1;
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
    const GValueAttribute* paper = FindValue(settings, kPaperKey);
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
        SetValueOf(settings, kPaperKey, SHORT(paper));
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
