/*
 * Answers the spooler's exported calls for one printer (device capabilities, document properties
 * with or without a sheet, and record conversion) from a settings model held in a GDevMode record.
 * LoadSettings builds that record from the printer's stored record or from defaults, and
 * CommitSettings stores it, splitting off the setting objects that live as separate printer data.
 * KeptSettingObject caches each restored printer-data object until its bytes or the model
 * generation change. The bits of changeFlags_, together with documentStateBehind_, mark the paper
 * cache and the document state as stale; GetDocumentSettings and FillPaperCache rebuild them on
 * demand. A second all-access handle can stand in for writes until OnRelease closes it.
 */
#include "winnt40/GUIDriver.h"
#include "winnt40/DebugNote.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GMediaPool.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MessageBox.h"
#include "winnt40/GCPSOSUI.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GExtensionLoader.h"
#include "winnt40/LibraryEntry.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/nt40qddi.h"
#include "winnt40/services/GDisplayStringLoader.h"
#include "winnt40/services/GPrinterDataAccessor.h"
#include "winnt40/services/GPrinterKey.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

namespace {

// The capability indexes.
enum : WORD {
    kDcFields = 1,
    kDcPapers = 2,
    kDcPaperSize = 3,
    kDcMinExtent = 4,
    kDcMaxExtent = 5,
    kDcBins = 6,
    kDcDuplex = 7,
    kDcSize = 8,
    kDcExtra = 9,
    kDcVersion = 10,
    kDcDriver = 11,
    kDcBinNames = 12,
    kDcEnumResolutions = 13,
    kDcFileDependencies = 14,
    kDcTrueType = 15,
    kDcPaperNames = 16,
    kDcOrientation = 17,
    kDcCopies = 18,
    // The indexes skip from 18 to 22 and then to 32; any index without a case here, other than the
    // private one, falls to DcUnknown and gets kCapabilityError.
    kDcCollate = 22,
    kDcColorDevice = 32,
};

// Committed and stored in this order.
constexpr uint32_t kStoredSettingObjects[] = {keys::kExtensionRegistry, keys::kWatermarkSection,
                                              keys::kInstalledOptions};

// The one bin of a printer whose forms choose their trays.
constexpr WORD kFormSourceBin = 15;
// The single bin name reported when the form-to-tray database has a non-default association;
// DcBinNames writes it into one field of kBinNameLength characters.
constexpr char16_t kFormSourceName[] = u"Form Select";
// The value the registry-write test writes.
constexpr char16_t kRegistryWriteTest[] = u"RegWriteTestStr";
// The private capability block: three fields of 512 bytes after the signature.
constexpr size_t kPrivateField = 512;
// DcPrivate copies each string with its terminating zero to the start of its own 512-byte field,
// so each must stay shorter than kPrivateField bytes.
constexpr const char* kPrivateFields[] = {"QUOGDI6", "syshnts.hlp", "hints_system"};

// Copies the text into a field of length characters, cut to it, the rest zeros.
void PutField(WCHAR* field, size_t length, const KvWString& text) {
    // Text longer than the field is cut with no terminator. For example, with length 24 and 30
    // characters, 24 are copied and none is zero; callers that need a terminator pass one less
    // than the real field size.
    const size_t n = std::min<size_t>(text.length(), length);
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    std::fill(field + n, field + length, WCHAR(0));
}

// Rounds half away from zero. For example, 4961 pixels at 600 dpi gives 4961*254 = 1260094, and
// (1260094+300)/600 = 2100 tenths of a millimetre. A zero denominator answers -1, which Extent
// then treats as out of range.
LONG MulDivRound(LONG value, LONG numerator, LONG denominator) {
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits because a paper size times 254 can overflow a LONG.
    const int64_t product = int64_t{value} * numerator;
    const int64_t half = denominator / 2;
    return LONG(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A buffer aligned for the spooler's records, which hold pointers.
std::vector<uint64_t> AlignedBuffer(DWORD bytes) {
    // Rounds the byte count up to whole 8-byte words and adds one spare word; for example, 100
    // bytes gives (100+7)/8+1 = 14 words.
    return std::vector<uint64_t>((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
}

} // namespace

// Allocation uses nothrow, so extensions_ may stay null. The loader's callback hands back the
// owner's document settings only when the owner really is a GUIDriver.
GUIDriver::GUIDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName,
                     const KvWString& portName)
    : GDriverObjectBase(printer, printerName, driverName, portName), printerHandle_(printer) {
    extensions_.reset(new (std::nothrow) GExtensionLoader(*this, [](GDriverObjectBase& owner) {
        auto* driver = dynamic_cast<GUIDriver*>(&owner);
        return driver ? driver->GetDocumentSettings() : nullptr;
    }));
    // Takes the calling application's flags once at construction; Retarget takes them again later.
    RefreshCallerModule();
}

// Null when the loader could not be allocated.
GExtensionHooks* GUIDriver::GetExtensionHooks() { return extensions_.get(); }

GUIDriver::~GUIDriver() {
    // The sheet is closed before the all-access handle, since it may still be writing through that
    // handle.
    CloseSheet();
    CloseAllAccessHandle();
}

// --- Settings -----------------------------------------------------------------------------------

BOOL GUIDriver::LoadSettings(const DEVMODEW* record) {
    // Skips the reload when nothing would change: a null record while defaults are already loaded,
    // or the very record already held.
    if (record_) {
        if (!record && defaultsLoaded_)
            return 1;
        if (record && record_->SameRecord(record))
            return 1;
    }
    // Every change bit is set so that the paper cache and the document state are rebuilt from the
    // new record.
    changeFlags_ = 0xFFFFFFFFu;
    record_.reset();
    DropForms();
    defaultsLoaded_ = record ? 0 : 1;
    record_.reset(new (std::nothrow) GDevMode(this, GetPrinterHandle()));
    if (!record_)
        return 0;
    // The printer holds no record of this driver. The defaults are committed with store set to 1,
    // so their stored setting objects are written out as printer data.
    if (!record_->IsLoadedFromPrinter()) {
        std::unique_ptr<MPersistentObject> defaults(GetDefaultSettings());
        if (defaults) {
            KeepStoredSettingObjects(*defaults);
            CommitSettings(defaults.get(), 1);
        }
    } else {
        // The printer's record stands; only its installed options are read from printer data and
        // applied to the device.
        std::unique_ptr<MPersistentObject> options(LoadSettingObject(keys::kInstalledOptions));
        ApplyDeviceSettings(options.get());
        // The stored record may name another printer.
        record_->SetOwner(this);
    }
    if (!record)
        return 1;
    // A caller's record that fails to load is no failure: the printer's or default settings stay
    // and the call answers 1. Only failing to allocate the record makes LoadSettings return 0.
    const BOOL loaded = record_->LoadFromRecord(record);
    return loaded ? loaded : 1;
}

void GUIDriver::KeepStoredSettingObjects(MPersistentObject& defaults) {
    // A printer without a default record may well have stored setting objects: set-up
    // stores its watermarks and options, and a document sheet's OK stores the user's
    // watermarks without writing the default record. The defaults committed keep them.
    for (uint32_t key : kStoredSettingObjects) {
        std::unique_ptr<MPersistentObject> stored(LoadSettingObject(key));
        if (stored && defaults.FindByKey(key))
            defaults.ReplaceChildByKey(key, stored.get());
    }
}

BOOL GUIDriver::CommitSettings(MPersistentObject* settings, BOOL store) {
    // Every step runs even after one fails; the result is 0 if any store fails or the model is not
    // committed.
    if (!settings)
        return 0;
    BOOL result = 1;
    // Custom sizes mirror the forms database; they are never kept with the settings.
    if (MPersistentObject* sizes = settings->FindByKey(keys::kCustomSizes))
        sizes->RemoveAllChildren();
    // The device settings are applied before the children are taken out, so they see the settings
    // whole.
    ApplyDeviceSettings(settings);
    // Interlocks and the stored objects are taken out so that the record's model holds neither.
    // They go back in afterwards, appended at the end, so the caller gets its whole tree back.
    std::unique_ptr<MPersistentObject> interlocks(settings->RemoveChildByKey(keys::kInterlocks));
    std::unique_ptr<MPersistentObject> stored[std::size(kStoredSettingObjects)];
    for (size_t i = 0; i < std::size(kStoredSettingObjects); ++i) {
        stored[i].reset(settings->RemoveChildByKey(kStoredSettingObjects[i]));
        // A missing object is stored as an empty composite, which overwrites whatever the printer
        // data held before.
        if (!stored[i])
            stored[i] = std::make_unique<GAttributeComposite>(kStoredSettingObjects[i]);
        // Stores only when store is exactly 1; other nonzero values commit the model alone.
        if (store == 1 && !StoreSettingAsPrinterData(*stored[i]))
            result = 0;
    }
    settings->ClearSerialNumbers();
    // With no record, nothing is committed and modelCommitted_ is false.
    modelCommitted_ = record_ && record_->StoreModel(settings);
    if (!modelCommitted_)
        result = 0;
    if (interlocks)
        settings->AddChild(interlocks.release());
    for (std::unique_ptr<MPersistentObject>& object : stored)
        settings->AddChild(object.release());
    // What the object answers next (the capabilities of a parked object among them) comes
    // from the settings committed, not from those it built before.
    documentStateBehind_ = true;
    changeFlags_ |= kPaperCacheStale;
    return result;
}

// Returns a clone the caller owns; the cached original stays in restoredObjects_.
MPersistentObject* GUIDriver::LoadSettingObject(uint32_t key) {
    MPersistentObject* kept = KeptSettingObject(key);
    return kept ? kept->CloneTree() : nullptr;
}

// Reads the printer data on every call. The cached object is reused only when both the bytes and
// the model generation match; data that has disappeared also drops its cache entry.
MPersistentObject* GUIDriver::KeptSettingObject(uint32_t key) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return nullptr;
    const KvWString name = GPrinterDataAccessor::NameOf(DWORD(key));
    std::vector<BYTE> bytes;
    const bool stored = factory->ReadPrinterDataBinary(*this, name, bytes) != 0;
    auto kept = std::find_if(restoredObjects_.begin(), restoredObjects_.end(),
                             [key](const RestoredSettingObject& r) { return r.key == key; });
    if (!stored) {
        if (kept != restoredObjects_.end())
            restoredObjects_.erase(kept);
        return nullptr;
    }
    if (kept == restoredObjects_.end()) {
        kept = restoredObjects_.insert(restoredObjects_.end(), RestoredSettingObject{});
        kept->key = key;
    } else if (kept->modelGeneration == GetModelGeneration() && kept->bytes == bytes) {
        return kept->object.get();
    }
    // Gives the restore a valid pointer even when the value is empty.
    static const BYTE kNothing = 0;
    std::string damage;
    std::unique_ptr<MPersistentObject> object(factory->RestoreObjectFrom(
        *this, name, bytes.empty() ? &kNothing : bytes.data(), DWORD(bytes.size()), &damage));
    // Damaged data leaves a null object cached with its bytes, so the same damaged value returns
    // null again without a second restore or a second note.
    if (!damage.empty()) {
        const KvWString& printer = GetPrinterName();
        TellDebuggerOnce(PrinterNote(printer.data(), printer.length(),
                                     "its stored settings " + std::to_string(key) +
                                         " are damaged: " + damage +
                                         "; the printer's defaults stand instead"));
        object.reset();
    }
    // Another class stays with object, which deletes it.
    kept->object = MClassCast<GAttributeComposite>(object);
    kept->bytes = std::move(bytes);
    kept->modelGeneration = GetModelGeneration();
    return kept->object.get();
}

BOOL GUIDriver::StoreSettingAsPrinterData(MPersistentObject& object) {
    GPrinterDataAccessor data(*this);
    // The object's key chooses the printer-data value it is written to.
    return data.StoreObject(DWORD(object.Key()), object);
}

HANDLE GUIDriver::GetPrinterHandle() const {
    // The all-access handle is used only while it is both switched on and open.
    return useAllAccess_ && allAccess_ ? allAccess_ : printerHandle_;
}

MPersistentObject* GUIDriver::GetCurrentSettings() {
    {
        // The installed options are applied to the device before the model is cloned, so the
        // settings built here match them.
        std::unique_ptr<MPersistentObject> options(LoadSettingObject(keys::kInstalledOptions));
        ApplyDeviceSettings(options.get());
    }
    std::unique_ptr<MPersistentObject> settings(
        record_ && record_->GetModel() ? record_->GetModel()->CloneTree() : nullptr);
    // The model is completed with the three stored objects. If any of them is missing, the whole
    // clone is thrown away and the defaults are used instead.
    for (uint32_t key :
         {keys::kInstalledOptions, keys::kWatermarkSection, keys::kExtensionRegistry}) {
        if (!settings)
            break;
        std::unique_ptr<MPersistentObject> object(LoadSettingObject(key));
        if (!object) {
            settings.reset();
            break;
        }
        settings->AddChild(object.release());
    }
    if (settings)
        RefreshCustomSizes(settings.get());
    else
        settings.reset(GetDefaultSettings());
    // Whatever this call built, the document state now counts as fresh; the caller owns the
    // returned object.
    changeFlags_ &= ~kDocumentStateStale;
    return settings.release();
}

MPersistentObject* GUIDriver::GetDocumentSettings() {
    // The change flag alone does not do: every build of the current settings clears it,
    // those a sheet builds for itself too.
    if (!GetDeviceState() || (changeFlags_ & kDocumentStateStale) || documentStateBehind_) {
        documentStateBehind_ = false;
        // SetDeviceState takes the newly built object as the state that later calls answer from.
        SetDeviceState(GetCurrentSettings());
    }
    return GetDeviceState();
}

// --- The exported calls -------------------------------------------------------------------------

DWORD GUIDriver::DeviceCapabilities(HANDLE, LPWSTR, WORD capability, void* output,
                                    DEVMODEW* record) {
    // A null record asks for the printer's or default settings; any load failure answers
    // kCapabilityError to every index.
    if (!LoadSettings(record) || !record_)
        return kCapabilityError;
    switch (capability) {
    case kDcFields:
        return DcFields();
    case kDcPapers:
        return DcPapers(output);
    case kDcPaperSize:
        return DcPaperSize(output);
    case kDcMinExtent:
        return DcMinExtent();
    case kDcMaxExtent:
        return DcMaxExtent();
    case kDcBins:
        return DcBins(output);
    case kDcDuplex:
        return DcDuplex();
    case kDcSize:
        return DcSize();
    case kDcExtra:
        return DcExtra();
    case kDcVersion:
        return DcSpecVersion();
    case kDcDriver:
        return DcDriverVersion();
    case kDcBinNames:
        return DcBinNames(output);
    case kDcEnumResolutions:
        return DcEnumResolutions(output);
    case kDcFileDependencies:
        return DcFileDependencies(output);
    case kDcTrueType:
        return DcTrueType();
    case kDcPaperNames:
        return DcPaperNames(output);
    case kDcOrientation:
        return DcOrientation();
    case kDcCopies:
        return DcCopies();
    case kDcCollate:
        return DcCollate();
    case kDcColorDevice:
        return DcColorDevice();
    // A private index of this driver, answered with the block that DcPrivate writes.
    case kPrivateCapability:
        return DcPrivate(output);
    default:
        return DcUnknown(capability);
    }
}

LONG GUIDriver::DocumentPropertiesEntry(HWND window, HANDLE printer, LPWSTR deviceName,
                                        DEVMODEW* output, DEVMODEW* input, DWORD mode) {
    // With mode 0 or no output, the caller is asking how large a record with its private part is.
    if (mode == 0 || !output)
        return LONG(GetRecordSize(1));
    const LONG result = DocumentProperties(window, printer, deviceName, output, input, mode);
    // A positive result maps to IDOK and zero to IDCANCEL; negative errors pass through unchanged.
    if (result > 0)
        return IDOK;
    return result < 0 ? result : IDCANCEL;
}

LONG GUIDriver::AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                           DEVMODEW* output, DEVMODEW* input) {
    if (!output)
        return LONG(GetRecordSize(1));
    // Always shows the advanced sheet and copies the result out; only a positive result answers 1,
    // so errors and a cancel both give 0.
    return DocumentProperties(window, printer, deviceName, output, input,
                              kAdvanced | kPrompt | kCopy) > 0
               ? 1
               : 0;
}

BOOL GUIDriver::ConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* needed,
                               DWORD mode) {
    // A failure that names no error of its own leaves the caller's last error as it was.
    const DWORD callersError = GetLastError();
    // The conversion starts from a record without a printer and resets all cached state, so
    // nothing from an earlier call leaks into it.
    record_.reset(new (std::nothrow) GDevMode(this, nullptr));
    changeFlags_ = 0xFFFFFFFFu;
    defaultsLoaded_ = 0;
    DropForms();
    if (!record_)
        return 0;
    bool ok = false, open = false, load = false, write = false;
    DWORD error = 0;
    bool spoolersError = false;
    // kConvert needs both records to be of this driver and loads, checks and writes. kConvert351
    // loads only when an input is given. kDriverDefault writes the defaults. Any other mode fails
    // with no error of its own.
    switch (mode) {
    case kConvert:
        if (record_->IsCompatibleRecord(input) && record_->IsCompatibleRecord(output))
            ok = open = load = write = true;
        else
            error = ERROR_INVALID_PARAMETER;
        break;
    case kConvert351:
        ok = open = write = true;
        load = input != nullptr;
        break;
    case kDriverDefault:
        ok = open = write = true;
        break;
    default:
        break;
    }
    // The size of the record the object writes: what an application was told to make room for.
    const LONG size = LONG(GetRecordSize(0));
    // A null needed pointer is refused. A buffer that is too small fails, and size is written back
    // so the caller can retry; for example, passing 0 gets the needed size in return.
    if (ok && write) {
        if (!needed) {
            ok = false;
            error = ERROR_INVALID_PARAMETER;
        } else if (*needed < size) {
            ok = false;
            error = ERROR_INSUFFICIENT_BUFFER;
            *needed = size;
        }
    }
    HANDLE opened = nullptr;
    if (ok && (open || load)) {
        // While the call runs, the opened handle stands in as printerHandle_. When OpenPrinterW
        // fails, the spooler's own last error is kept; a null name counts as a failure with no
        // error of its own.
        if (printerName && OpenPrinterW(printerName, &opened, nullptr)) {
            printerHandle_ = opened;
        } else {
            ok = false;
            spoolersError = printerName != nullptr;
        }
    }
    if (ok && open) {
        // The printer's stored record, when it is one of this driver's, else the defaults.
        record_.reset(new (std::nothrow) GDevMode(this, printerHandle_));
        if (!record_) {
            ok = false;
        } else if (!record_->IsLoadedFromPrinter()) {
            std::unique_ptr<MPersistentObject> defaults(GetDefaultSettings());
            // The defaults are committed with store set to 0: a conversion writes no printer data.
            if (!defaults || !CommitSettings(defaults.get(), 0))
                ok = false;
        }
    }
    if (ok && load && !record_->LoadFromRecord(input)) {
        ok = false;
        error = ERROR_INVALID_PARAMETER;
    }
    // Writes only when an output is given, and reports size as what was written.
    if (ok && write && output) {
        if (record_->WriteRecord(output))
            *needed = size;
        else
            ok = false;
    }
    if (opened) {
        // The handle is closed and cleared, so the object keeps no handle from this call.
        ClosePrinter(opened);
        printerHandle_ = nullptr;
    }
    if (!ok && !spoolersError)
        SetLastError(error ? error : callersError);
    return ok ? 1 : 0;
}

DWORD GUIDriver::GetPrinterIdentity(KvWString& name, HANDLE& handle) {
    name = GetPrinterName();
    handle = printerHandle_;
    // Always answers 0.
    return 0;
}

// --- The capability answers ---------------------------------------------------------------------

DWORD GUIDriver::DcFields() { return record_->GetBuffer()->dmFields; }

DWORD GUIDriver::DcSize() { return record_->GetBuffer()->dmSize; }

DWORD GUIDriver::DcExtra() {
    // With the public-only flags, no private bytes are reported, so the application makes room for
    // the public part only.
    return (GetFlags() & kPublicOnlyFlags) ? 0 : record_->GetBuffer()->dmDriverExtra;
}

DWORD GUIDriver::DcSpecVersion() { return record_->GetBuffer()->dmSpecVersion; }

DWORD GUIDriver::DcDriverVersion() { return record_->GetBuffer()->dmDriverVersion; }

DWORD GUIDriver::DcTrueType() { return 0; }

DWORD GUIDriver::DcUnknown(WORD) { return kCapabilityError; }

// An empty list is a single zero character, with a count of 0.
DWORD GUIDriver::DcFileDependencies(void* output) {
    if (output)
        *static_cast<WCHAR*>(output) = 0;
    return 0;
}

// 0 when the configuration has no copies range.
DWORD GUIDriver::DcCopies() { return DWORD(NumberOr(GetConfiguration(), keys::kCopiesRange, 0)); }

// The printer collates where its model offers it and its installable options have it on: the
// configuration page ties that to the hard disk. An application told 0 collates the copies
// itself; one told 1 leaves them to the printer, which without its disk prints each page's
// copies together.
DWORD GUIDriver::DcCollate() {
    if (NumberOr(GetConfiguration(), keys::kPrinterCollates, 0) != 1)
        return 0;
    MPersistentObject* state = GetDocumentSettings();
    MPersistentObject* options = state ? state->FindByKey(keys::kInstalledOptions) : nullptr;
    // Options that do not mention collation count as having it on.
    return NumberOr(options, keys::kPrinterCollates, 1) == 1 ? 1 : 0;
}

DWORD GUIDriver::DcColorDevice() {
    return NumberOr(GetConfiguration(), keys::kColourCapability, 0) == 1 ? 1 : 0;
}

DWORD GUIDriver::DcDuplex() {
    MPersistentObject* state = GetDocumentSettings();
    MPersistentObject* options = state ? state->FindByKey(keys::kInstalledOptions) : nullptr;
    if (!options)
        return 0;
    // Either a duplex unit or a back-side option counts as duplex; settings without installed
    // options answer 0.
    return NumberOr(options, keys::kDuplexAvailable, 0) != 0 ||
                   NumberOr(options, keys::kBackSide, 0) != 0
               ? 1
               : 0;
}

// Answers 270 when the model's angle is 270 or 180 and 90 for any other angle; with no orientation
// value it answers 0.
DWORD GUIDriver::DcOrientation() {
    const GValueAttribute* angle = FindValue(record_->GetModel(), keys::kOrientation);
    if (!angle)
        return 0;
    return angle->GetValue() == 270 || angle->GetValue() == 180 ? 270 : 90;
}

// Writes pairs of LONGs, or only counts them when output is null. Only adjacent repeats are
// skipped, so 300x300, 300x300, 600x600, 300x300 gives 3 pairs.
DWORD GUIDriver::DcEnumResolutions(void* output) {
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* list =
        configuration ? configuration->FindByKey(keys::kResolutions) : nullptr;
    if (!list)
        return kCapabilityError;
    auto* pairs = static_cast<LONG*>(output);
    LONG lastX = 0, lastY = 0;
    DWORD count = 0;
    for (MPersistentObject* entry : ChildrenOf(list)) {
        LONG x = 0, y = 0;
        if (const GValueAttribute* preset = FindValue(entry, keys::kQualityPresetId)) {
            // An entry that names a quality preset reports the preset id as both x and y, unless
            // the application's flags refuse presets, which fails the whole query.
            if (GetFlags() & kNoPresetResolutions)
                return kCapabilityError;
            x = y = preset->GetValue();
        } else {
            x = NumberOr(entry, keys::kResolutionX, 0);
            y = NumberOr(entry, keys::kResolutionY, 0);
        }
        if (x == lastX && y == lastY)
            continue;
        lastX = x;
        lastY = y;
        if (pairs) {
            pairs[2 * size_t(count)] = x;
            pairs[2 * count + 1] = y;
        }
        ++count;
    }
    return count;
}

// Finds the media at the record's resolution and converts its pixel size to tenths of a
// millimetre, 254 per inch. Width goes in the low word and height in the high word; a size out of
// range, or a zero resolution, gives 0.
DWORD GUIDriver::Extent(WORD mediaId) {
    const WORD x = RecordXResolution(), y = RecordYResolution();
    auto* pool = MClassCast<GMediaPool>(GetPaperSizes());
    GMedia* size = pool ? pool->FindMedia(mediaId, 0, x, y) : nullptr;
    if (!size)
        return 0;
    LONG width = MulDivRound(size->GetPaperSize().x, 254, x);
    LONG height = MulDivRound(size->GetPaperSize().y, 254, y);
    if (width >= 65535 || height >= 65535 || width < 0 || height < 0)
        width = height = 0;
    return DWORD(width) | (DWORD(height) << 16);
}

DWORD GUIDriver::DcMaxExtent() { return Extent(kLargestCustom); }

DWORD GUIDriver::DcMinExtent() { return Extent(kSmallestCustom); }

// With no output, only the size is returned. The signature goes low byte first into bytes 0 and 1,
// and the strings start at offsets 2, 514 and 1026.
DWORD GUIDriver::DcPrivate(void* output) {
    if (!output)
        return kPrivateBlockSize;
    auto* block = static_cast<BYTE*>(output);
    std::memset(block, 0, kPrivateBlockSize);
    block[0] = BYTE(kPrivateBlockSignature & 0xFF);
    block[1] = BYTE(kPrivateBlockSignature >> 8);
    for (size_t i = 0; i < std::size(kPrivateFields); ++i)
        std::memcpy(block + 2 + i * kPrivateField, kPrivateFields[i],
                    std::strlen(kPrivateFields[i]) + 1);
    return kPrivateBlockSize;
}

// Lists the trays of the selected model of each input device, then the mapped sources that no tray
// holds. Names are loaded only when a library is given.
std::vector<GUIDriver::Bin> GUIDriver::EnumTrays(HMODULE library) {
    std::vector<Bin> bins;
    auto* trayMap = MClassCast<GResourceMappingList>(GetOsTrayMap());
    if (!trayMap)
        return bins;
    const auto nameOf = [&](const GResourceMapping& mapping) {
        return GDriverBase::LoadText(library, mapping.GetStringId(), int(kBinNameLength));
    };
    std::set<SHORT> held;
    for (MPersistentObject* child : ChildrenOf(GetPaperHandlingDevices())) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || device->GetKind() != GPaperHandlingDevice::kInputDevice)
            continue;
        for (MPersistentObject* holder : ChildrenOf(device->GetModel(device->GetSelectedModel()))) {
            auto* tray = MClassCast<GTray>(holder);
            if (!tray)
                continue;
            const auto id = SHORT(tray->GetTrayId());
            // The id is recorded before the installed and mapping checks, so a tray that is left
            // out is not listed again in the second loop as a choice.
            held.insert(id);
            // A tray of a feeder that is not installed is no bin an application may choose:
            // the job check would refuse it.
            GResourceMapping* mapping = trayMap->FindByInternalId(id);
            if (!mapping || !device->IsInstalled())
                continue;
            KvWString name;
            if (library) {
                // The tray's own display string comes first; the mapping's string id is used only
                // when that string is empty.
                GDisplayStringLoader(library, &tray->GetDisplayString()).LoadText(name);
                if (name.length() == 0)
                    name = nameOf(*mapping);
            }
            bins.push_back({mapping->GetExternalId(), name});
        }
    }
    // The sources that are a choice rather than a tray (the automatic one).
    for (MPersistentObject* member : ChildrenOf(trayMap)) {
        auto* mapping = MClassCast<GResourceMapping>(member);
        if (mapping && !held.count(mapping->GetInternalId()))
            bins.push_back({mapping->GetExternalId(), library ? nameOf(*mapping) : KvWString()});
    }
    return bins;
}

DWORD GUIDriver::DcBins(void* output) {
    auto* numbers = static_cast<WORD*>(output);
    auto* database = FindSetting<GFormToTrayDatabase>(GetDocumentSettings(), keys::kFormToTray);
    // Forms that choose their trays make the form source the printer's only bin.
    if (database && database->HasNonDefaultAssociation()) {
        if (numbers)
            numbers[0] = kFormSourceBin;
        return 1;
    }
    // The device settings are brought up to date before the trays are walked, since EnumTrays
    // reads the selected models and installed states.
    ApplyDeviceSettings(nullptr);
    const std::vector<Bin> bins = EnumTrays(nullptr);
    if (bins.empty())
        return kCapabilityError;
    for (size_t i = 0; numbers && i < bins.size(); ++i)
        numbers[i] = bins[i].number;
    return DWORD(bins.size());
}

DWORD GUIDriver::DcBinNames(void* output) {
    // The library is freed on every path once it has loaded.
    HMODULE library = LoadResourceLibrary();
    if (!library)
        return kCapabilityError;
    auto* names = static_cast<WCHAR*>(output);
    DWORD answer = 0;
    auto* database = FindSetting<GFormToTrayDatabase>(GetDocumentSettings(), keys::kFormToTray);
    if (database && database->HasNonDefaultAssociation()) {
        if (names)
            PutField(names, kBinNameLength, KvWString(kFormSourceName));
        answer = 1;
    } else {
        ApplyDeviceSettings(nullptr);
        const std::vector<Bin> bins = EnumTrays(library);
        for (size_t i = 0; names && i < bins.size(); ++i)
            PutField(names + i * kBinNameLength, kBinNameLength, bins[i].name);
        answer = bins.empty() ? kCapabilityError : DWORD(bins.size());
    }
    FreeLibrary(library);
    return answer;
}

// Rebuilds only while kPaperCacheStale is set, which LoadSettings and CommitSettings set.
void GUIDriver::FillPaperCache() {
    if (!(changeFlags_ & kPaperCacheStale))
        return;
    changeFlags_ &= ~kPaperCacheStale;
    paperNames_.clear();
    paperIds_.clear();
    paperSizes_.clear();
    const WORD x = RecordXResolution(), y = RecordYResolution();
    const LONG orientation = RecordOrientation();
    DropForms();
    const GFormList& forms = Forms();
    MPersistentObject* state = GetDocumentSettings();
    const bool check = NumberOr(state, keys::kPaperOverride, 0) == 0;
    // Kept until the function returns, so that whatever CountingFormToTray puts in it stays alive
    // for the listing.
    std::unique_ptr<MPersistentObject> held;
    GFormToTrayDatabase* formToTray = CountingFormToTray(held);
    const auto append = [this](const KvWString& name, WORD id, POINT size) {
        std::array<WCHAR, kPaperNameLength> field{};
        // One character less than the field is written, so the zeroed last character always
        // terminates the name.
        PutField(field.data(), kPaperNameLength - 1, name);
        paperNames_.push_back(field);
        paperIds_.push_back(id);
        paperSizes_.push_back(size);
    };
    // A listed form gets its 1-based position as its id. Form sizes in thousandths of a millimetre
    // become tenths, so 210000 x 297000 becomes 2100 x 2970.
    for (DWORD p = 0; p < forms.size(); ++p)
        if (IsListed(forms, p, x, y, orientation, check, formToTray))
            append(forms[p].name, WORD(p + 1),
                   POINT{forms[p].size.cx / 100, forms[p].size.cy / 100});
    HMODULE library = LoadResourceLibrary();
    // The custom paper is always the last entry, sized from the document's custom width and
    // length.
    append(LoadText(library, kCustomPaperString, int(kPaperNameLength)), kCustomPaper,
           POINT{NumberOr(state, keys::kCustomWidth, 0), NumberOr(state, keys::kCustomLength, 0)});
    if (library)
        FreeLibrary(library);
}

// Each array is optional; names are spaced kPaperNameLength characters apart. The count is
// returned whether or not anything was written.
DWORD GUIDriver::EnumPapers(WCHAR* names, WORD* ids, POINT* sizes) {
    FillPaperCache();
    for (size_t i = 0; i < paperIds_.size(); ++i) {
        if (names)
            std::memcpy(names + i * kPaperNameLength, paperNames_[i].data(),
                        kPaperNameLength * sizeof(WCHAR));
        if (ids)
            ids[i] = paperIds_[i];
        if (sizes)
            sizes[i] = paperSizes_[i];
    }
    return DWORD(paperIds_.size());
}

DWORD GUIDriver::EnumMediaNames(MediaNameCallback callback, void* context, DWORD customSizes,
                                MPersistentObject*) {
    if (!callback)
        return 0;
    // The settings edit media ids, so each form is reported under the id a record's paper
    // number turns into. Unlike the capabilities, the trays' assignments filter nothing
    // here: the pages that assign papers to trays must see every paper, and the paper pages
    // check the assignments themselves.
    const WORD x = RecordXResolution(), y = RecordYResolution();
    const LONG orientation = RecordOrientation();
    DropForms();
    const GFormList forms = Forms();
    const bool check = NumberOr(GetDocumentSettings(), keys::kPaperOverride, 0) == 0;
    std::vector<std::pair<WORD, KvWString>> papers;
    for (DWORD p = 0; p < forms.size(); ++p) {
        // Without custom sizes, the forms a user made are left out; those the printer's
        // set-up added are papers of the printer like the built-in ones.
        if (!customSizes && !forms[p].IsBuiltIn() && !(forms[p].flags & FORM_PRINTER))
            continue;
        // Starts from the form's 1-based number; forms that ToInternalId cannot turn into a media
        // id are skipped.
        WORD id = WORD(p + 1);
        if (IsListed(forms, p, x, y, orientation, check, nullptr) && ToInternalId(id))
            papers.emplace_back(id, forms[p].name);
    }
    // The custom media, when asked for, always comes last.
    if (customSizes) {
        HMODULE library = LoadResourceLibrary();
        papers.emplace_back(kCustomMedia,
                            LoadText(library, kCustomPaperString, int(kPaperNameLength)));
        if (library)
            FreeLibrary(library);
    }
    // The callback may load settings again: the list is this walk's own.
    for (const auto& [id, name] : papers)
        callback(id, name, context);
    return DWORD(papers.size());
}

// Each of the three paper capabilities asks EnumPapers for exactly one of its arrays.
DWORD GUIDriver::DcPapers(void* output) {
    return EnumPapers(nullptr, static_cast<WORD*>(output), nullptr);
}

DWORD GUIDriver::DcPaperSize(void* output) {
    return EnumPapers(nullptr, nullptr, static_cast<POINT*>(output));
}

DWORD GUIDriver::DcPaperNames(void* output) {
    return EnumPapers(static_cast<WCHAR*>(output), nullptr, nullptr);
}

// --- The printer handles and the printer's default record ---------------------------------------

BOOL GUIDriver::OpenAllAccessHandle() {
    // Closing an open handle first also switches its use off.
    if (allAccess_)
        CloseAllAccessHandle();
    // A writable copy of the name, which OpenPrinterW requires.
    std::u16string name(GetPrinterName().data(), GetPrinterName().length());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name.data(), &allAccess_, &defaults))
        return 1;
    // A failed open leaves no handle behind.
    allAccess_ = nullptr;
    return 0;
}

// Always answers 1 and always switches use off.
BOOL GUIDriver::CloseAllAccessHandle() {
    if (allAccess_)
        ClosePrinter(allAccess_);
    allAccess_ = nullptr;
    useAllAccess_ = 0;
    return 1;
}

// Use can be switched on only while the handle is open, and only by passing exactly 1.
void GUIDriver::UseAllAccessHandle(DWORD on) { useAllAccess_ = on == 1 && allAccess_ ? 1 : 0; }

// Tries the current handle first. If that fails and no all-access handle is open yet, it opens
// one, switches to it and tries again. On success the all-access handle stays in use until
// OnRelease closes it.
BOOL GUIDriver::TestRegistryWrite() {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return 0;
    const KvWString value(kRegistryWriteTest);
    if (factory->SetPrinterDataString(*this, value, value))
        return 1;
    // An all-access handle that is already open and still fails gets no second attempt.
    if (allAccess_ || !OpenAllAccessHandle())
        return 0;
    UseAllAccessHandle(1);
    if (factory->SetPrinterDataString(*this, value, value))
        return 1;
    UseAllAccessHandle(0);
    CloseAllAccessHandle();
    return 0;
}

BOOL GUIDriver::WritePrinterDefaultRecord() {
    HANDLE printer = GetPrinterHandle();
    if (!record_ || !printer)
        return 0;
    DWORD needed = 0;
    // The first call only asks for the size; a result smaller than the record means the printer
    // could not be read.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W))
        return 0;
    std::vector<uint64_t> buffer = AlignedBuffer(needed);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed))
        return 0;
    // Only the record is replaced; the rest of the printer's information is written back as read.
    info->pDevMode = record_->GetBuffer();
    // Null leaves the printer's security descriptor as it is.
    info->pSecurityDescriptor = nullptr;
    // Clears the last error before SetPrinterW, so a failure leaves only the spooler's own error.
    SetLastError(0);
    return SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0) ? 1 : 0;
}

// --- The document properties --------------------------------------------------------------------

LONG GUIDriver::DocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* output,
                                   DEVMODEW* input, DWORD mode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = WORD(sizeof header);
    header.hPrinter = printer;
    header.pszPrinterName = deviceName;
    header.pdmIn = input;
    header.pdmOut = output;
    header.cbOut = 0;
    header.fMode = mode;
    // Without the prompt bit, no sheet is shown at all.
    if (!(mode & kPrompt))
        return DocumentPropertiesNoUI(header);
    DWORD result = 0;
    const LONG shown = CommonPropertySheetUIW(window, DrvDocumentPropertySheets,
                                              reinterpret_cast<LPARAM>(&header), &result);
    // A negative answer from the sheet is passed on; otherwise the sheet's result is returned.
    return shown < 0 ? shown : LONG(result);
}

LONG GUIDriver::DocumentPropertiesNoUI(DOCUMENTPROPERTYHEADER& header) {
    if (header.fMode == 0 || !header.pdmOut)
        return LONG(GetRecordSize(1));
    // The caller's record is loaded only for the modify or prompt bits; any other mode works from
    // the printer's or default settings.
    LoadSettings(header.fMode & (kModify | kPrompt) ? header.pdmIn : nullptr);
    LONG result = 1;
    if (header.fMode & (kUpdate | kCopy))
        result = record_ && record_->WriteRecord(header.pdmOut) ? 1 : 0;
    // The caller made room for the record the object writes, and no more: with the public
    // part only, no private head follows it.
    if (header.fMode == kMinimalMode)
        GDevModeRecord::StampMinimalHeader(header.pdmOut, GetRecordSize(0));
    return result;
}

// --- Operations of the virtual base -------------------------------------------------------------

void GUIDriver::RefreshCallerModule() {
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The path is capped at MAX_PATH characters.
    std::u16string module(path, std::min<DWORD>(length, MAX_PATH));
    // The flags are taken again only when the calling program's path has changed, or when it is
    // still empty.
    if (module == callerModule_ && !callerModule_.empty())
        return;
    callerModule_ = module;
    TakeApplicationFlags(ApplicationFlags());
}

void GUIDriver::TakeApplicationFlags(DWORD flags) {
    // The public-only flags are kept only when the record's application flag is enabled.
    if ((flags & kPublicOnlyFlags) && !IsDevmodeAppflagEnabled())
        flags &= ~kPublicOnlyFlags;
    SetFlags(flags);
}

void GUIDriver::Retarget(const GPrinterKey& key) {
    // The new handle is always taken, even when the printer stays the same.
    printerHandle_ = key.GetPrinterHandle();
    if (key.GetPrinterName() != GetPrinterName()) {
        // Another printer of the driver: nothing loaded for the last one answers for it.
        record_.reset();
        defaultsLoaded_ = 0;
        changeFlags_ = 0xFFFFFFFFu;
        DropForms();
        SetDeviceState(nullptr);
    }
    GDriverObjectBase::Retarget(key);
    RefreshCallerModule();
}

DWORD GUIDriver::QueryDevice(DWORD flags) {
    const DWORD answer = GDriverObjectBase::QueryDevice(flags);
    // Only a zero answer to a zero query goes further: it builds the document state and answers 1
    // when ConfigurationToSettings succeeds.
    if (answer != 0 || flags != 0)
        return answer;
    GetDocumentSettings();
    return ConfigurationToSettings() ? 1 : answer;
}

void GUIDriver::OnRelease() {
    // The second handle serves one step of a call, which ends here.
    CloseAllAccessHandle();
}

GPrinterKey* GUIDriver::MakeKey() const {
    // Built from the current handle and names; null when allocation fails.
    return new (std::nothrow)
        GPrinterKey(printerHandle_, GetPrinterName(), GetDriverName(), GetPortName(), 0);
}
