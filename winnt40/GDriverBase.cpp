/*
 * Implements the driver base's settings sources and its handling of the spooler's forms. Settings
 * trees are cloned from the configuration's templates, then filled from printer-data defaults and
 * from the user forms, which appear as custom sizes. The forms are read through EnumFormsW and
 * kept in forms_ from the first Forms() call on. Paper numbers move between the settings record's
 * numbering, where a form is its 1-based position, and internal media ids, where a user form is
 * kCustomMedia plus its position. The record's resolution and orientation, with 600 dpi when none
 * is set, choose which paper entry each look-up uses.
 */
#include "winnt40/GDriverBase.h"

#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"
#include "platform/ui/User.h"
#include "winnt40/GDevMode.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// The most characters of a paper's name taken from the resource library.
constexpr int kPaperNameCharacters = 256;

// The OEM code pages of the Far-East systems.
constexpr UINT kFarEastCodePages[] = {932, 936, 949, 950, 1361};

// Where Windows keeps each user's settings record of a printer, and where the permission
// for the application flags lies.
constexpr char16_t kUserRecords[] = u"Printers\\DevModes2";
// Looked up under HKEY_CURRENT_USER first and then HKEY_LOCAL_MACHINE by IsDevmodeAppflagEnabled.
constexpr char16_t kDriverSettingsKey[] = u"SOFTWARE\\Marrowind\\Tarn FA Drivers";
constexpr char16_t kAppFlagPermission[] = u"EnableDevmodeAppflag";
// GetRecordSize opens the user's records key with this access, because it both reads a value there
// and writes it back.
constexpr REGSAM kQueryAndSet = 0x2001B;

// The resolution the look-ups take when the settings name none.
constexpr WORD kDefaultResolution = 600;

// value * numerator / denominator rounded to the nearest (halves away from zero), as the
// system's MulDiv does; -1 for a zero denominator or a result beyond 32 bits.
LONG MulDiv(LONG value, LONG numerator, LONG denominator) {
    // A zero denominator gives -1, as the system function does.
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits: 100000 * 25400 already exceeds 32 bits.
    const int64_t product = int64_t{value} * numerator;
    const int64_t half = std::abs(int64_t{denominator}) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Adding half of the divisor's magnitude before dividing rounds halves away from zero.
    // MulDiv(1, 3, 2): (3 + 1) / 2 = 2. MulDiv(-1, 3, 2): magnitude 2, result -2.
    const int64_t magnitude = (std::abs(product) + half) / std::abs(int64_t{denominator});
    const int64_t result = negative ? -magnitude : magnitude;
    // Any result outside 32 bits also gives -1.
    return result > INT32_MAX || result < INT32_MIN ? -1 : LONG(result);
}

// A std::u16string's data() ends in a null, so the result can go straight to the W functions of
// the spooler.
std::u16string Wide(const KvWString& text) { return std::u16string(text.data(), text.length()); }

// Form names as the spooler compares them: every letter's case, not only A to Z.
bool SameIgnoringCase(const KvWString& a, const KvWString& b) {
    // Equal lengths are checked first, then the case-insensitive compare decides.
    return a.length() == b.length() && a.compareWith(b, KvWString::ignoreCase) == 0;
}

// The size of a paper in thousandths of a millimetre, portrait.
SIZEL PaperMicrometres(const GMedia& paper) {
    // Dots to micrometres: dots * 25400 / dpi, so 5100 dots at 600 dpi give 215,900.
    const GShortPair dots = paper.GetPaperSize();
    SIZEL size{MulDiv(dots.x, 25400, paper.GetXResolution()),
               MulDiv(dots.y, 25400, paper.GetYResolution())};
    // At 90 or 270 degrees the paper's dots are across the sheet, so the sides are swapped back to
    // portrait before any comparison with forms.
    if (paper.GetRotation() == 90 || paper.GetRotation() == 270)
        std::swap(size.cx, size.cy);
    return size;
}

bool Within(const SIZEL& form, const SIZEL& size, LONG toleranceX, LONG toleranceY) {
    // The differences are taken in 64 bits, so sizes near the LONG limits, or -1 from MulDiv,
    // cannot overflow.
    return std::abs(int64_t{form.cx} - size.cx) <= toleranceX &&
           std::abs(int64_t{form.cy} - size.cy) <= toleranceY;
}

// A form record for the spooler: name, flags and size, its imageable area the whole sheet.
struct FormRecord {
    std::u16string name;
    FORM_INFO_1W info{};
    // pName points into this record's own string, so the record must outlive any call that is
    // given info.
    FormRecord(const KvWString& formName, DWORD flags, SIZEL size) : name(Wide(formName)) {
        info.Flags = flags;
        info.pName = name.data();
        info.Size = size;
        // The RECTL runs from 0,0 to the full width and length, so the whole sheet is printable.
        info.ImageableArea = {0, 0, size.cx, size.cy};
    }
};

// Adds the form, or sets one of that name that is not built in when update is asked for.
BOOL AddOrUpdateForm(HANDLE printer, const KvWString& name, DWORD flags, SIZEL size, bool update) {
    GForm existing;
    FormRecord record(name, flags, size);
    // A name the spooler does not know yet is added with the caller's flags.
    if (!GDriverBase::GetForm(printer, name, existing))
        return AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&record.info)) ? 1 : 0;
    // Built-in forms are never changed; an existing form is only rewritten when update is asked
    // for, otherwise 0 is returned.
    if (existing.IsBuiltIn() || !update)
        return 0;
    // The form keeps its existing flags, so an update changes its size but not its kind.
    record.info.Flags = existing.flags;
    return SetFormW(printer, record.name.data(), 1, reinterpret_cast<LPBYTE>(&record.info)) ? 1 : 0;
}

GForm FormOf(const FORM_INFO_1W& info) {
    GForm form;
    form.flags = info.Flags;
    // A record without a name yields an empty name.
    form.name = info.pName ? KvWString(info.pName) : KvWString();
    form.size = info.Size;
    form.area = info.ImageableArea;
    return form;
}

// The handle the forms are read with: the given one, or the printer opened by its name for
// as long as this lives.
class FormsHandle {
public:
    FormsHandle(HANDLE given, const KvWString& printerName) : handle_(given) {
        // With no handle given, the printer is opened by name; if that fails get() returns null,
        // and every caller checks for it.
        if (!handle_) {
            std::u16string name = Wide(printerName);
            if (!OpenPrinterW(name.data(), &opened_, nullptr))
                opened_ = nullptr;
            handle_ = opened_;
        }
    }
    // Only a handle this object opened is closed; a given handle stays the caller's.
    ~FormsHandle() {
        if (opened_)
            ClosePrinter(opened_);
    }
    FormsHandle(const FormsHandle&) = delete;
    FormsHandle& operator=(const FormsHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
    HANDLE opened_ = nullptr;
};

// The custom-size list: the object itself when it is one, else the one it holds; null.
MPersistentObject* CustomSizeList(MPersistentObject* settings) {
    if (!settings)
        return nullptr;
    MPersistentObject* list =
        settings->Key() == keys::kCustomSizes ? settings : settings->FindByKey(keys::kCustomSizes);
    return list && list->AsComposite() ? list : nullptr;
}

// Copies, for each child of the source, its value onto the child of the target with the same
// key and family (composites child by child).
void CarryOver(MPersistentObject& source, MPersistentObject& target) {
    // The targets are listed once. Each source child goes to the first target child with the same
    // key and class id. Composites are walked child by child, leaves replace their counterpart.
    // Children with no counterpart, on either side, are left as they are.
    const std::vector<MPersistentObject*> targets = ChildrenOf(&target);
    for (MPersistentObject* child : ChildrenOf(&source)) {
        if (!child)
            continue;
        auto counterpart = std::find_if(targets.begin(), targets.end(), [&](MPersistentObject* t) {
            return t && t->Key() == child->Key() && t->ClassIdOf() == child->ClassIdOf();
        });
        if (counterpart == targets.end())
            continue;
        if (child->AsComposite())
            CarryOver(*child, **counterpart);
        else
            target.ReplaceChild(*counterpart, child);
    }
}

} // namespace

GDriverBase::GDriverBase() = default;

GDriverBase::~GDriverBase() = default;

// --- Settings sources ---------------------------------------------------------------------------

DWORD GDriverBase::GetRecordSize(BOOL cut) {
    // Without the public-only flags the full record is used; with them, the public size is used.
    if (!(GetFlags() & kPublicOnlyFlags))
        return kRecordSize;
    if (!cut)
        return kPublicRecordSize;
    // Asked to cut, the user's stored copy of the record for this printer, under the printer's
    // name, is also trimmed to the public part.
    HKEY records = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserRecords, 0, kQueryAndSet, &records) != ERROR_SUCCESS)
        return kPublicRecordSize;
    const std::u16string printer = Wide(GetPrinterName());
    // The buffer holds at most a full record; a larger stored value makes the query fail and is
    // left alone.
    BYTE stored[kRecordSize] = {};
    DWORD type = 0, size = sizeof stored;
    if (RegQueryValueExW(records, printer.c_str(), nullptr, &type, stored, &size) ==
            ERROR_SUCCESS &&
        type == REG_BINARY && size > kPublicRecordSize) {
        auto* record = reinterpret_cast<DEVMODEW*>(stored);
        // The header is rewritten to describe a record with no driver part before only its public
        // bytes are stored.
        record->dmSize = WORD(kPublicRecordSize);
        record->dmDriverExtra = 0;
        // The answer is the size either way; a copy left whole is cut at the next call.
        (void)RegSetValueExW(records, printer.c_str(), 0, REG_BINARY, stored, kPublicRecordSize);
    }
    RegCloseKey(records);
    return kPublicRecordSize;
}

BOOL GDriverBase::IsDevmodeAppflagEnabled() {
    // The user's value is read before the machine's, so it wins; with neither, the flag counts as
    // allowed.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kDriverSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, value = 0, size = sizeof value;
        const LONG read = RegQueryValueExW(key, kAppFlagPermission, nullptr, &type,
                                           reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        // A value of another type counts as missing.
        if (read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value)
            return value != 0 ? 1 : 0;
    }
    return 1;
}

BOOL GDriverBase::IsRemotePrinter() {
    HANDLE printer = GetPrinterHandle();
    DWORD needed = 0;
    // The sizing call fills needed; less than the structure itself means no usable answer.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W))
        return 0;
    // PRINTER_INFO_2W holds pointers: the buffer is aligned for them.
    std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed))
        return 0;
    // A server name is set only for a printer that is reached through another server.
    return reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pServerName ? 1 : 0;
}

// The settings template is cloned as the root, the document template cloned as the document
// section, and the page template cloned as the page section. The caller owns the tree. No template
// means null.
MPersistentObject* GDriverBase::GetSettingsTree() {
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* settingsTemplate =
        configuration ? configuration->FindByKey(keys::kSettingsTemplate) : nullptr;
    if (!settingsTemplate)
        return nullptr;
    std::unique_ptr<MPersistentObject> settings(settingsTemplate->CloneTree());
    settings->SetKey(keys::kSettingsRoot);
    if (MPersistentObject* document = configuration->FindByKey(keys::kDocumentTemplate)) {
        std::unique_ptr<MPersistentObject> section(document->CloneTree());
        // The template's placeholder gives its place to the printer's default paper.
        const GValueAttribute paper(SHORT(GetDefaultPaper()), keys::kPaperSize);
        // The document section's child that has the template's own key is the placeholder; without
        // one, the default paper value is appended instead.
        if (MPersistentObject* placeholder = section->FindByKey(keys::kDocumentTemplate))
            section->ReplaceChild(placeholder, &paper);
        else
            section->AddChild(paper.CloneTree());
        section->SetKey(keys::kDocumentSection);
        settings->AddChild(section.release());
    }
    if (MPersistentObject* page = configuration->FindByKey(keys::kPageTemplate)) {
        MPersistentObject* section = page->CloneTree();
        section->SetKey(keys::kPageSection);
        settings->AddChild(section);
    }
    return settings.release();
}

MPersistentObject* GDriverBase::GetDefaultSettings() {
    std::unique_ptr<MPersistentObject> settings(GetSettingsTree());
    if (!settings)
        return nullptr;
    // A quick set named in printer data is selected first; kNoValue comes back when the value is
    // absent.
    if (GOSFactory* factory = GOSFactory::Instance()) {
        KvWString baseQuickSet;
        factory->GetPrinterDataString(baseQuickSet, *this, KvWString(kBaseQuickSet),
                                      KvWString(kNoValue));
        if (baseQuickSet != KvWString(kNoValue))
            SelectByName(baseQuickSet.toMultiByteText(), *settings);
    }
    // Stored defaults run after the quick set, so a value stored for the printer ends as the
    // setting's value. Custom sizes are then rebuilt from the forms.
    ApplyStoredDefaults(settings.get());
    RefreshCustomSizes(settings.get());
    return settings.release();
}

MPersistentObject* GDriverBase::FindInstalledOptions() {
    return KeptSettingObject(keys::kInstalledOptions);
}

void GDriverBase::ApplyStoredDefaults(MPersistentObject* settings) {
    GConfiguration* configuration = GetConfiguration();
    GOSFactory* factory = GOSFactory::Instance();
    // Nothing is applied unless the settings hold the installed options.
    if (!settings || !configuration || !factory || !settings->FindByKey(keys::kInstalledOptions))
        return;
    // The list pairs an attribute key (each entry's key) with the name of the printer-data
    // value that holds it (the entry's text).
    ForEachChild(configuration->FindByKey(keys::kStoredDefaults), [&](MPersistentObject& entry) {
        auto* name = MClassCast<GStringAttribute>(&entry);
        MPersistentObject* target = settings->FindByKey(entry.Key());
        if (!name || !target)
            return;
        const KvWString valueName(name->GetValue(), KvWString::multiByte);
        if (auto* value = MClassCast<GValueAttribute>(target)) {
            // 0xFFFFFFFF stands for an absent value; any other is stored as a SHORT.
            const DWORD stored = factory->GetPrinterDataDword(*this, valueName, 0xFFFFFFFFu);
            if (stored != 0xFFFFFFFFu)
                value->SetValue(SHORT(stored));
        } else if (auto* text = MClassCast<GStringAttribute>(target)) {
            KvWString stored;
            factory->GetPrinterDataString(stored, *this, valueName, KvWString(kNoValue));
            if (stored != KvWString(kNoValue))
                text->SetValue(stored.toMultiByteText());
        } else if (auto* range = MClassCast<GRangeAttribute>(target)) {
            const DWORD stored = factory->GetPrinterDataDword(*this, valueName, 0xFFFFFFFFu);
            // A range value is taken only when it fits 16 bits and lies inside the range.
            if (stored <= 0xFFFF && range->Contains(SHORT(stored)))
                range->SetValue(SHORT(stored));
        }
    });
    // On every call the configuration itself gets the bitmap-fonts flag: 1 for the listed Far-East
    // OEM code pages, 0 otherwise.
    const UINT oem = GetOEMCP();
    const bool farEast = std::find(std::begin(kFarEastCodePages), std::end(kFarEastCodePages),
                                   oem) != std::end(kFarEastCodePages);
    SetValueOf(configuration, keys::kBitmapFontsOnly, farEast ? 1 : 0);
}

void GDriverBase::RefreshCustomSizes(MPersistentObject* settings) {
    MPersistentObject* list = CustomSizeList(settings);
    if (!list)
        return;
    // Emptied and refilled, the list always mirrors the current user forms.
    list->RemoveAllChildren();
    CollectUserForms(*list);
}

// --- The spooler's forms ------------------------------------------------------------------------

bool GDriverBase::EnumForms(HANDLE printer, GFormList& forms) {
    // The list is cleared first, so any failure returns an empty list.
    forms.clear();
    DWORD needed = 0, returned = 0;
    // The sizing call normally fails with ERROR_INSUFFICIENT_BUFFER; any other error ends here.
    if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &returned) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    // FORM_INFO_1W holds pointers: the buffer is aligned for them.
    std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
    auto* bytes = reinterpret_cast<LPBYTE>(buffer.data());
    if (!EnumFormsW(printer, 1, bytes, needed, &needed, &returned))
        return false;
    const auto* records = reinterpret_cast<const FORM_INFO_1W*>(bytes);
    forms.reserve(returned);
    for (DWORD i = 0; i < returned; ++i)
        forms.push_back(FormOf(records[i]));
    return true;
}

bool GDriverBase::GetForm(HANDLE printer, const KvWString& name, GForm& form) {
    std::u16string formName = Wide(name);
    DWORD needed = 0;
    if (!GetFormW(printer, formName.data(), 1, nullptr, 0, &needed) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
    auto* bytes = reinterpret_cast<LPBYTE>(buffer.data());
    if (!GetFormW(printer, formName.data(), 1, bytes, needed, &needed))
        return false;
    form = FormOf(*reinterpret_cast<const FORM_INFO_1W*>(bytes));
    return true;
}

const GFormList& GDriverBase::Forms() {
    // Filled on the first call. A failure stores an empty list, and that is kept as well.
    if (!forms_) {
        GFormList forms;
        FormsHandle printer(GetPrinterHandle(), GetPrinterName());
        if (!printer.get() || !EnumForms(printer.get(), forms))
            forms.clear();
        forms_ = std::move(forms);
    }
    return *forms_;
}

bool GDriverBase::FormMatchesPaper(const GForm& form, const GMedia& paper, LONG toleranceX,
                                   LONG toleranceY) {
    // Tolerances are in thousandths of a millimetre, the unit of both sizes.
    return Within(form.size, PaperMicrometres(paper), toleranceX, toleranceY);
}

bool GDriverBase::FormMatchesCustom(const GForm& form, const GCustomMediaSize& size,
                                    LONG toleranceX, LONG toleranceY) {
    const std::optional<GULongPair> micrometres =
        size.GetSizeIn(GCustomMediaSize::kThousandthsOfAMillimetre);
    // A size that does not fit a LONG cannot become a SIZEL, so it matches no form.
    if (!micrometres || micrometres->x > INT32_MAX || micrometres->y > INT32_MAX)
        return false;
    return Within(form.size, SIZEL{LONG(micrometres->x), LONG(micrometres->y)}, toleranceX,
                  toleranceY);
}

bool GDriverBase::CustomRange(WORD xResolution, WORD yResolution, LONG orientation, SIZEL& smallest,
                              SIZEL& largest) {
    auto* pool = MClassCast<GMediaPool>(GetPaperSizes());
    GMedia* low =
        pool ? pool->FindMedia(kSmallestCustom, orientation, xResolution, yResolution) : nullptr;
    GMedia* high =
        pool ? pool->FindMedia(kLargestCustom, orientation, xResolution, yResolution) : nullptr;
    // The range needs both limit papers at this orientation and resolution.
    if (!low || !high)
        return false;
    smallest = PaperMicrometres(*low);
    largest = PaperMicrometres(*high);
    return true;
}

bool GDriverBase::FormFitsCustomRange(const GForm& form, WORD xResolution, WORD yResolution,
                                      LONG orientation, bool check) {
    if (!check)
        return true;
    SIZEL smallest{}, largest{};
    // With no check asked for, or no range known, every form fits.
    if (!CustomRange(xResolution, yResolution, orientation, smallest, largest))
        return true;
    return form.size.cx >= smallest.cx && form.size.cx <= largest.cx &&
           form.size.cy >= smallest.cy && form.size.cy <= largest.cy;
}

GFormToTrayDatabase* GDriverBase::CountingFormToTray(std::unique_ptr<MPersistentObject>& held) {
    auto* database = FindSetting<GFormToTrayDatabase>(GetDeviceState(), keys::kFormToTray);
    if (!database) {
        // When the device state has no database, the installed options are loaded into held, which
        // owns them as long as the returned pointer is used.
        held.reset(LoadSettingObject(keys::kInstalledOptions));
        database = FindSetting<GFormToTrayDatabase>(held.get(), keys::kFormToTray);
    }
    // With only default associations, null is returned, and every tray then counts as used.
    return database && database->HasNonDefaultAssociation() ? database : nullptr;
}

bool GDriverBase::IsListed(const GFormList& forms, DWORD position, WORD xResolution,
                           WORD yResolution, LONG orientation, bool check,
                           GFormToTrayDatabase* formToTray) {
    // A position past the list, or a form outside the custom range, is not listed.
    if (position >= forms.size() ||
        !FormFitsCustomRange(forms[position], xResolution, yResolution, orientation, check))
        return false;
    // The forms page keys each association by its tray and keeps the paper's media id in it.
    if (!forms[position].IsBuiltIn())
        return !formToTray || formToTray->IsTrayUsed(WORD(kCustomMedia + position));
    // A built-in form's paper number is its position + 1; its tray is looked up by the internal id
    // mapped to that number. Without a mapping, the form is not listed.
    auto* paperIds = MClassCast<GResourceMappingList>(GetPaperIdMap());
    GResourceMapping* mapping = paperIds ? paperIds->FindByExternalId(WORD(position + 1)) : nullptr;
    if (!mapping)
        return false;
    return !formToTray || formToTray->IsTrayUsed(WORD(mapping->GetInternalId()));
}

bool GDriverBase::IsFormListed(const GFormList& forms, DWORD position, WORD xResolution,
                               WORD yResolution, LONG orientation, bool check) {
    // held outlives the IsListed call, keeping a loaded database alive through it.
    std::unique_ptr<MPersistentObject> held;
    return IsListed(forms, position, xResolution, yResolution, orientation, check,
                    CountingFormToTray(held));
}

int GDriverBase::FindPaperForForm(const GForm& form, WORD xResolution, WORD yResolution,
                                  LONG orientation, bool check) {
    bool found = false;
    // found short-circuits once set, though ForEachChild still visits every paper.
    ForEachChild(GetPaperSizes(), [&](MPersistentObject& option) {
        auto* paper = MClassCast<GMedia>(&option);
        found = found || (paper && FormMatchesPaper(form, *paper, kFormTolerance, kFormTolerance));
    });
    if (found)
        return 1;
    // 1 means a paper matches, 2 means only the custom range takes the form, 0 means neither.
    return FormFitsCustomRange(form, xResolution, yResolution, orientation, check) ? 2 : 0;
}

BOOL GDriverBase::AddOrUpdateFormForPaper(HANDLE printer, const GMedia& paper,
                                          const KvWString& name, bool update) {
    const BOOL changed =
        AddOrUpdateForm(printer, name, FORM_PRINTER, PaperMicrometres(paper), update);
    // FormsChanged is called only when the spooler actually changed.
    if (changed)
        FormsChanged();
    return changed;
}

BOOL GDriverBase::AddOrUpdateFormForCustom(HANDLE printer, const GCustomMediaSize& size,
                                           DWORD flags, bool update) {
    const std::optional<GULongPair> micrometres =
        size.GetSizeIn(GCustomMediaSize::kThousandthsOfAMillimetre);
    if (!micrometres || micrometres->x > INT32_MAX || micrometres->y > INT32_MAX)
        return 0;
    const BOOL changed =
        AddOrUpdateForm(printer, KvWString(size.GetName(), KvWString::multiByte), flags,
                        SIZEL{LONG(micrometres->x), LONG(micrometres->y)}, update);
    if (changed)
        FormsChanged();
    return changed;
}

DWORD GDriverBase::CollectUserForms(MPersistentObject& list) {
    const GFormList& forms = Forms();
    DWORD added = 0;
    for (DWORD p = 0; p < forms.size(); ++p) {
        const GForm& form = forms[p];
        if (form.IsBuiltIn())
            continue;
        // Width is the shorter side and height the longer, negatives clamped to 0. The id counts
        // built-in forms too: a user form at position 120 gets kCustomMedia + 120.
        const auto width = ULONG(std::max<LONG>(0, std::min(form.size.cx, form.size.cy)));
        const auto height = ULONG(std::max<LONG>(0, std::max(form.size.cx, form.size.cy)));
        list.AddChild(new GCustomMediaSize(WORD(kCustomMedia + p), form.name.toMultiByteText(),
                                           GCustomMediaSize::kThousandthsOfAMillimetre, width,
                                           height, 0));
        ++added;
    }
    return added;
}

BOOL GDriverBase::SynchronizeForms() {
    FormsHandle printer(GetPrinterHandle(), GetPrinterName());
    GFormList forms;
    if (!printer.get() || !EnumForms(printer.get(), forms))
        return 0;
    const auto matchedByUserForm = [&forms](auto matches) {
        return std::any_of(forms.begin(), forms.end(),
                           [&](const GForm& form) { return !form.IsBuiltIn() && matches(form); });
    };
    // Each paper once, as it lies at its first rotation and resolution. The custom sizes'
    // limits and the forms' own ids are no papers.
    std::set<WORD> seen;
    // Built-in forms do not count as matches, and update is false, so forms the spooler already
    // has by name are not rewritten.
    HMODULE library = nullptr;
    auto* paperIds = MClassCast<GResourceMappingList>(GetPaperIdMap());
    for (MPersistentObject* option : ChildrenOf(GetPaperSizes())) {
        auto* paper = MClassCast<GMedia>(option);
        // Ids from kCustomMedia up belong to custom sizes and forms, and seen keeps only the first
        // entry of each paper id.
        if (!paper || paper->GetMediaId() >= kCustomMedia ||
            !seen.insert(paper->GetMediaId()).second)
            continue;
        // A paper the operating system numbers has its form already; a mapping without a
        // number (0) only names the paper.
        const GResourceMapping* mapping =
            paperIds ? paperIds->FindByInternalId(SHORT(paper->GetMediaId())) : nullptr;
        if (mapping && mapping->GetExternalId() > 0)
            continue;
        if (matchedByUserForm([&](const GForm& form) {
                return FormMatchesPaper(form, *paper, kFormTolerance, kFormTolerance);
            }))
            continue;
        // The form takes the paper's resource string, or, for a paper the model names by no
        // string of the resource library, the name the model gives it.
        KvWString name;
        if (mapping && mapping->GetStringId() != GResourceMapping::kNoString) {
            // The resource library is loaded once, on the first paper that needs it, and freed
            // after the loop.
            if (!library)
                library = LoadResourceLibrary();
            if (library)
                name = LoadText(library, UINT(mapping->GetStringId()), kPaperNameCharacters);
        }
        // An empty resource string falls back to the model's name.
        if (name.length() == 0)
            name = KvWString(paper->GetName(), KvWString::multiByte);
        AddOrUpdateFormForPaper(printer.get(), *paper, name, false);
    }
    if (library)
        FreeLibrary(library);
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* settingsTemplate =
        configuration ? configuration->FindByKey(keys::kSettingsTemplate) : nullptr;
    for (MPersistentObject* entry :
         ChildrenOf(settingsTemplate ? settingsTemplate->FindByKey(keys::kCustomSizes) : nullptr)) {
        auto* size = MClassCast<GCustomMediaSize>(entry);
        if (!size || matchedByUserForm([&](const GForm& form) {
                return FormMatchesCustom(form, *size, kFormTolerance, kFormTolerance);
            }))
            continue;
        AddOrUpdateFormForCustom(printer.get(), *size, FORM_PRINTER, false);
    }
    // DropForms runs after the adds, since the list read at the start may now be stale.
    DropForms();
    return 1;
}

// --- Custom sizes as forms ----------------------------------------------------------------------

BOOL GDriverBase::AddCustomSize(GCustomMediaSize& size, MPersistentObject* settings) {
    FormsHandle printer(GetPrinterHandle(), GetPrinterName());
    // The custom size becomes a user form, or updates one of its name.
    if (!printer.get() || !AddOrUpdateFormForCustom(printer.get(), size, FORM_USER, true))
        return 0;
    const KvWString name(size.GetName(), KvWString::multiByte);
    const GFormList& forms = Forms();
    // Searched from the last form down, the last form whose name matches case-insensitively gives
    // the id kCustomMedia + position. Without a match, the size's id is left as it was.
    for (DWORD p = DWORD(forms.size()); p-- > 0;) {
        if (SameIgnoringCase(forms[p].name, name)) {
            size.SetId(WORD(kCustomMedia + p));
            break;
        }
    }
    RefreshCustomSizes(settings);
    return 1;
}

BOOL GDriverBase::RemoveCustomSize(const GCustomMediaSize& size, MPersistentObject* settings) {
    FormsHandle printer(GetPrinterHandle(), GetPrinterName());
    // The spooler deletes forms by name.
    std::u16string name = Wide(KvWString(size.GetName(), KvWString::multiByte));
    if (!printer.get() || !DeleteFormW(printer.get(), name.data()))
        return 0;
    FormsChanged();
    RefreshCustomSizes(settings);
    return 1;
}

BOOL GDriverBase::RemoveAndDelete(MPersistentObject* child, MPersistentObject* composite) {
    auto* size = MClassCast<GCustomMediaSize>(child);
    MPersistentObject* list = CustomSizeList(composite);
    const std::vector<MPersistentObject*> entries = ChildrenOf(list);
    // Only a custom size found in the custom-size list is handled here; anything else goes to the
    // base class.
    const bool inList = size && std::ranges::find(entries, child) != entries.end();
    if (!inList)
        return GDriverObjectBase::RemoveAndDelete(child, composite);
    // The list is refilled from the forms: the entry goes with its form.
    const GCustomMediaSize removed(*size);
    return RemoveCustomSize(removed, list);
}

MPersistentObject* GDriverBase::MakeMediaForId(WORD id, WORD xResolution, WORD yResolution,
                                               LONG rotation, MPersistentObject* settings) {
    // Tenths of a millimetre times 100, negatives clamped to 0: 2159 becomes 215,900.
    const auto micrometres = [](SHORT tenths) { return ULONG(std::max<SHORT>(tenths, 0)) * 100; };
    // kCustomMedia itself is built from the settings' custom width and length. Higher ids are the
    // form at position id - kCustomMedia. Lower ids are a clone of the pool's paper.
    if (id == kCustomMedia)
        return new GCustomMediaSize(kCustomMedia, KvCString(),
                                    GCustomMediaSize::kThousandthsOfAMillimetre,
                                    micrometres(ValueOr(settings, keys::kCustomWidth, 0)),
                                    micrometres(ValueOr(settings, keys::kCustomLength, 0)), 0);
    if (id > kCustomMedia) {
        const GFormList& forms = Forms();
        const DWORD position = id - kCustomMedia;
        if (position >= forms.size())
            return nullptr;
        const GForm& form = forms[position];
        return new GCustomMediaSize(
            kCustomMedia, form.name.toMultiByteText(), GCustomMediaSize::kThousandthsOfAMillimetre,
            ULONG(std::max<LONG>(0, std::min(form.size.cx, form.size.cy))),
            ULONG(std::max<LONG>(0, std::max(form.size.cx, form.size.cy))), 0);
    }
    auto* pool = MClassCast<GMediaPool>(GetPaperSizes());
    GMedia* media = pool ? pool->FindMedia(id, rotation, xResolution, yResolution) : nullptr;
    return media ? media->CloneTree() : nullptr;
}

// --- What the record asks -----------------------------------------------------------------------

bool GDriverBase::ToInternalId(WORD& id) {
    // The record's custom paper number maps straight to kCustomMedia.
    if (id == kCustomPaper) {
        id = kCustomMedia;
        return true;
    }
    const GFormList& forms = Forms();
    // Without the forms, the built-in paper numbers still map.
    if (forms.empty())
        return GDriverObjectBase::ToInternalId(id);
    // Record numbers are 1-based form positions. A user form at number 121 becomes kCustomMedia +
    // 120, as CollectUserForms numbers it.
    if (id < 1 || id > forms.size())
        return false;
    if (!forms[id - 1u].IsBuiltIn()) {
        id = WORD(kCustomMedia - 1 + id);
        return true;
    }
    return GDriverObjectBase::ToInternalId(id);
}

bool GDriverBase::ToExternalId(WORD& id) {
    if (id == kCustomMedia) {
        id = kCustomPaper;
        return true;
    }
    if (id > kCustomMedia) {
        // The inverse of ToInternalId: kCustomMedia + 120 becomes 121.
        id = WORD(id - (kCustomMedia - 1));
        return true;
    }
    WORD mapped = id;
    // A mapped number of 0 means the paper has no system number of its own.
    if (GDriverObjectBase::ToExternalId(mapped) && mapped > 0) {
        id = mapped;
        return true;
    }
    // A paper without a number of its own is the form made for it.
    auto* pool = MClassCast<GMediaPool>(GetPaperSizes());
    GMedia* paper =
        pool ? pool->FindMedia(id, RecordOrientation(), RecordXResolution(), RecordYResolution())
             : nullptr;
    if (!paper)
        return false;
    const GFormList& forms = Forms();
    // The first user form that matches the paper, at the record's orientation and resolution,
    // gives its 1-based position.
    for (DWORD p = 0; p < forms.size(); ++p) {
        if (!forms[p].IsBuiltIn() &&
            FormMatchesPaper(forms[p], *paper, kFormTolerance, kFormTolerance)) {
            id = WORD(p + 1);
            return true;
        }
    }
    return false;
}

bool GDriverBase::HasPaper(SHORT paper, LONG angle, bool wider) {
    const GFormList& forms = Forms();
    const WORD xResolution = RecordXResolution(), yResolution = RecordYResolution();
    // In the wider case the number is a 1-based form position of any kind, and only its fit to the
    // custom range counts.
    if (wider)
        return paper >= 1 && DWORD(paper) <= forms.size() &&
               FormFitsCustomRange(forms[DWORD(paper) - 1], xResolution, yResolution, angle, true);
    WORD id = WORD(paper);
    if (!ToInternalId(id))
        return false;
    // Plain custom sizes are always available; user forms must fit the custom range; other papers
    // must exist in the pool at this angle and resolution.
    if (id == kCustomMedia)
        return true;
    if (id > kCustomMedia)
        return FormFitsCustomRange(forms[id - kCustomMedia], xResolution, yResolution, angle, true);
    auto* pool = MClassCast<GMediaPool>(GetPaperSizes());
    return pool && pool->FindMedia(id, angle, xResolution, yResolution);
}

void GDriverBase::CarryOverSettings(MPersistentObject& read, MPersistentObject& converted) {
    // Settings are carried over only when both roots have the same key.
    if (read.Key() == converted.Key())
        CarryOver(read, converted);
}

bool GDriverBase::GetFormName(DWORD position, KvWString& name) {
    const GFormList& forms = Forms();
    if (position >= forms.size())
        return false;
    name = forms[position].name;
    return true;
}

bool GDriverBase::FindFormPaper(const KvWString& name, LONG angle, WORD& paper) {
    const GFormList& forms = Forms();
    for (DWORD p = 0; p < forms.size(); ++p) {
        // Names must match exactly. The first form with the name decides, so an unavailable one
        // returns false without trying later forms.
        if (forms[p].name != name)
            continue;
        WORD id = WORD(p + 1);
        if (!ToInternalId(id) || !HasPaper(SHORT(p + 1), angle, false))
            return false;
        paper = id;
        return true;
    }
    return false;
}

// --- The resource library -----------------------------------------------------------------------

KvWString GDriverBase::GetResourceLibraryPath() {
    const KvCString file = GetResourceLibrary();
    GOSFactory* factory = GOSFactory::Instance();
    // No library file name, or no factory, gives an empty path, and LoadResourceLibrary then
    // returns null.
    if (file.length() == 0 || !factory)
        return KvWString();
    KvWString directory;
    factory->GetModuleDirectory(directory);
    std::u16string path = Wide(directory);
    // The separator is added only after a non-empty directory.
    if (!path.empty())
        path += factory->PathSeparator();
    path += Wide(KvWString(file, KvWString::multiByte));
    return KvWString(path.c_str());
}

HMODULE GDriverBase::LoadResourceLibrary() {
    const KvWString path = GetResourceLibraryPath();
    return path.length() ? LoadLibraryW(path.data()) : nullptr;
}

KvWString GDriverBase::LoadText(HMODULE library, UINT id, int maxLength) {
    if (!library || maxLength <= 0)
        return KvWString();
    // LoadStringW's size counts the terminator, so the buffer one longer than maxLength holds up
    // to maxLength characters.
    std::vector<WCHAR> buffer(size_t(maxLength) + 1);
    const int length = LoadStringW(library, id, buffer.data(), maxLength + 1);
    return length > 0 ? KvWString(buffer.data(), uint32_t(length)) : KvWString();
}

// --- The record's resolutions -------------------------------------------------------------------

WORD GDriverBase::RecordXResolution() const {
    const SHORT x = record_ ? record_->GetResolutionX() : 0;
    // A missing record or a resolution of 0 or less falls back to 600.
    return x > 0 ? WORD(x) : kDefaultResolution;
}

WORD GDriverBase::RecordYResolution() const {
    const SHORT y = record_ ? record_->GetResolutionY() : 0;
    return y > 0 ? WORD(y) : kDefaultResolution;
}

LONG GDriverBase::RecordOrientation() const {
    // Every orientation other than portrait is treated as 90 degrees.
    return record_ && record_->GetBuffer()->dmOrientation != DMORIENT_PORTRAIT ? 90 : 0;
}
