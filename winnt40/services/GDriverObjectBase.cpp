/*
 * Holds the per-printer state that the driver object's parts share: the printer handle and names,
 * plus the owned model root, paper id map, OS tray map, resource mappings, device state and a
 * cached paper list with symmetric margins. Configuration answers go through the model root's
 * printer element. Changing the model, the device state or the target clears the cached answers.
 * Printer-data overrides replace configuration children and keep clones of the originals so that
 * RestoreOriginals can put them back.
 */
#include "winnt40/services/GDriverObjectBase.h"

#include "model/GAttributeVisitor.h"
#include "model/GConfiguration.h"
#include "model/GDeviceQueryReaderBase.h"
#include "model/GLocaleInfo.h"
#include "model/GMediaPool.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "model/SettingValues.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentAssociation.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GPrinterKey.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The printer peripheral's class (GPrinter, a later layer); 765 is the output drivers'.
constexpr KvClassId kPrinterClass = 761;

// The values the value copy table copies from the document section into the page layout.
constexpr uint32_t kCopiedValues[] = {keys::kPagesPerSheet, keys::kPageBorders, keys::kPageOrder};

// The mappings of the user's media names.
constexpr WORD kFirstMediaNameExternalId = 16690;
constexpr SHORT kFirstMediaNameInternalId = 50;

// Letter, and A4.
constexpr WORD kLetter = 1;
constexpr WORD kA4 = 23;
// Paper ids above this are answered 2 by CheckPaperId without consulting the paper map.
constexpr WORD kLastBuiltInPaper = 16383;

// A copy of the media whose margins are the larger of each axis's two, on both sides.
GMedia* WithSymmetricMargins(const GMedia& media) {
    const GShortPair paper = media.GetPaperSize();
    const GShortPair origin = media.GetPrintableOrigin();
    const GShortPair trailing = media.GetTrailingMargins();
    const SHORT x = std::max(origin.x, trailing.x);
    const SHORT y = std::max(origin.y, trailing.y);
    // Example: paper 2100x2970, origin (40,50) and trailing (60,30) give margins x=60, y=50,
    // printable 1980x2870 and origin (60,50). The new media belongs to the caller.
    const GShortPair printable{SHORT(paper.x - 2 * x), SHORT(paper.y - 2 * y)};
    return new GMedia(media.GetName(), paper, printable, GShortPair{x, y}, media.GetRotation(),
                      media.GetMediaId(), media.GetXResolution(), media.GetYResolution(),
                      media.Key(), media.GetAuxValue(), media.GetAltName(),
                      media.GetMediaTypeName());
}

// The direct child of the composite with the key and the family (ClassIdOf), or null.
MPersistentObject* CounterpartIn(MPersistentObject& composite, const MPersistentObject& child) {
    MPersistentObject* found = nullptr;
    ForEachChild(&composite, [&](MPersistentObject& candidate) {
        // Both the key and ClassIdOf must match, and only the first such child is kept.
        if (!found && candidate.Key() == child.Key() && candidate.ClassIdOf() == child.ClassIdOf())
            found = &candidate;
    });
    return found;
}

// Merges copies of the source's children into the target: a composite into its
// counterpart child by child, any other attribute in place of its counterpart, a child
// without one at the end.
void MergeSettings(MPersistentObject& target, MPersistentObject& source) {
    ForEachChild(&source, [&](MPersistentObject& child) {
        MPersistentObject* counterpart = CounterpartIn(target, child);
        // Recursion happens only when both sides are composites; a composite whose counterpart is
        // a plain attribute replaces it whole.
        if (counterpart && counterpart->AsComposite() && child.AsComposite())
            MergeSettings(*counterpart, child);
        else if (counterpart)
            target.ReplaceChild(counterpart, &child);
        else
            target.AddChild(child.CloneTree());
    });
}

} // namespace

GDriverObjectBase::GDriverObjectBase(HANDLE printer, const KvWString& printerName,
                                     const KvWString& driverName, const KvWString& portName)
    : printer_(printer), printerName_(printerName), driverName_(driverName), portName_(portName) {}

// The parts set through the setters are owned here; the replaced originals and the stored tray map
// go with their own holders.
GDriverObjectBase::~GDriverObjectBase() {
    delete symmetricPaperSizes_;
    delete deviceState_;
    delete resourceMappings_;
    delete osTrayMap_;
    delete paperIdMap_;
    delete modelRoot_;
}

// --- What the driver server asks ------------------------------------------------------------

bool GDriverObjectBase::IsOtherPrinter(const GPrinterKey& key) const {
    const KvWString& name = key.GetPrinterName();
    // Differs when the handle differs or the names differ in length or in any code unit, compared
    // exactly with no case folding; driver and port names play no part.
    return key.GetPrinterHandle() != printer_ || name.length() != printerName_.length() ||
           std::memcmp(name.data(), printerName_.data(), name.length() * sizeof(WCHAR)) != 0;
}

void GDriverObjectBase::Retarget(const GPrinterKey& key) {
    // The old printer's device state and overrides are dropped only for another printer; the names
    // are taken from the key in every case.
    if (IsOtherPrinter(key))
        ForgetPrinter();
    printer_ = key.GetPrinterHandle();
    printerName_ = key.GetPrinterName();
    driverName_ = key.GetDriverName();
    portName_ = key.GetPortName();
    // Makes the next GetColourCapability read the configuration again, and drops the paper list
    // built for the old target.
    changed_ = 1;
    delete symmetricPaperSizes_;
    symmetricPaperSizes_ = nullptr;
}

void GDriverObjectBase::ForgetPrinter() {
    // Bumped so holders of the model's generation see that the printer's data changed.
    ++modelGeneration_;
    SetDeviceState(nullptr);
    RestoreOriginals();
}

// Nothing is freed at this level, so the answer is always 0.
BOOL GDriverObjectBase::FreeMemory() { return 0; }

GPrinterKey* GDriverObjectBase::MakeKey() const {
    // Built from the current handle and names; null when the allocation fails.
    return new (std::nothrow) GPrinterKey(printer_, printerName_, driverName_, portName_, 0);
}

// --- The parts ------------------------------------------------------------------------------

void GDriverObjectBase::SetModelRoot(MPersistentObject* part) {
    // The same pointer returns early, since deleting the current root and then keeping it would
    // leave a dangling root.
    if (part == modelRoot_)
        return;
    // What was taken from the old model goes with it.
    replaced_.clear();
    delete modelRoot_;
    modelRoot_ = part;
    ++modelGeneration_;
    // Both caches depend on the model: the colour capability is reread and the symmetric paper
    // list rebuilt.
    changed_ = 1;
    delete symmetricPaperSizes_;
    symmetricPaperSizes_ = nullptr;
}

// Takes ownership and deletes the previous map; passing the current pointer does nothing.
// SetOsTrayMap and SetResourceMappings below follow the same rule.
void GDriverObjectBase::SetPaperIdMap(MPersistentObject* part) {
    if (part == paperIdMap_)
        return;
    delete paperIdMap_;
    paperIdMap_ = part;
}

void GDriverObjectBase::SetOsTrayMap(MPersistentObject* part) {
    if (part == osTrayMap_)
        return;
    delete osTrayMap_;
    osTrayMap_ = part;
}

void GDriverObjectBase::SetResourceMappings(GResourceMappingList* part) {
    if (part == resourceMappings_)
        return;
    delete resourceMappings_;
    resourceMappings_ = part;
}

void GDriverObjectBase::SetDeviceState(MPersistentObject* state) {
    if (state == deviceState_)
        return;
    delete deviceState_;
    deviceState_ = state;
    // GetPaperSizes chooses its list by device-state values, so the cached symmetric list is
    // dropped whenever the state changes.
    delete symmetricPaperSizes_;
    symmetricPaperSizes_ = nullptr;
}

GConfiguration* GDriverObjectBase::GetConfiguration() {
    // The path is model root, then its kPrinter child, then that child as a GAttributeVisitor,
    // then its configuration cast to GConfiguration; a null at any step answers null.
    MPersistentObject* printer = modelRoot_ ? modelRoot_->FindByKey(keys::kPrinter) : nullptr;
    // The printer is a pipeline element, which knows its configuration.
    auto* element = dynamic_cast<GAttributeVisitor*>(printer);
    return element ? MClassCast<GConfiguration>(element->GetConfiguration()) : nullptr;
}

// --- Configuration answers ------------------------------------------------------------------

SHORT GDriverObjectBase::GetColourCapability() {
    // The cached value stays until changed_ is set again; a missing configuration caches 0.
    if (changed_) {
        colourCapability_ = NumberOr(GetConfiguration(), keys::kColourCapability, 0);
        changed_ = 0;
    }
    return colourCapability_;
}

SHORT GDriverObjectBase::GetBitmapFontsOnly() {
    // Not cached, unlike the colour capability; 0 when the configuration or value is missing.
    return NumberOr(GetConfiguration(), keys::kBitmapFontsOnly, 0);
}

KvCString GDriverObjectBase::GetResourceLibrary() {
    GConfiguration* configuration = GetConfiguration();
    auto* text = MClassCast<GStringAttribute>(
        configuration ? configuration->FindByKey(keys::kResourceLibrary) : nullptr);
    // Empty when there is no configuration or the entry is not a string attribute.
    return text ? text->GetValue() : KvCString();
}

GMediaPool* GDriverObjectBase::GetMediaPool() {
    GConfiguration* configuration = GetConfiguration();
    return MClassCast<GMediaPool>(configuration ? configuration->FindByKey(keys::kMediaPool)
                                                : nullptr);
}

MPersistentObject* GDriverObjectBase::GetPaperHandlingDevices() {
    GConfiguration* configuration = GetConfiguration();
    return configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr;
}

MPersistentObject* GDriverObjectBase::GetPrinterPeripheral() const {
    // The first object of class 761 the root finds, or null with no model.
    return modelRoot_ ? modelRoot_->FindKindOf(kPrinterClass) : nullptr;
}

MPersistentObject* GDriverObjectBase::GetPaperSizes() {
    GConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return nullptr;
    // Margin scaling takes precedence over everything else: the configuration's device paper sizes
    // are answered even when the media pool is missing.
    if (NumberOr(deviceState_, keys::kMarginScaling, 0) != 0)
        return configuration->FindByKey(keys::kDevicePaperSizes);
    GMediaPool* sizes = GetMediaPool();
    // Without the margin-media-only flag, or without a pool, the pool itself (possibly null) is
    // the answer.
    if (NumberOr(deviceState_, keys::kMarginMediaOnly, 0) == 0 || !sizes)
        return sizes;
    // Built once and owned here until Retarget, SetModelRoot or SetDeviceState drop it. Children
    // of the pool that are not media are left out.
    if (!symmetricPaperSizes_) {
        auto* list = new GMediaPool(0);
        ForEachChild(sizes, [list](MPersistentObject& option) {
            if (auto* media = MClassCast<GMedia>(&option))
                list->AddChild(WithSymmetricMargins(*media));
        });
        symmetricPaperSizes_ = list;
    }
    return symmetricPaperSizes_;
}

bool GDriverObjectBase::HasMediaId(WORD id) {
    bool found = false;
    ForEachChild(GetMediaPool(), [&](MPersistentObject& option) {
        if (auto* media = MClassCast<GMedia>(&option))
            found = found || media->GetMediaId() == id;
    });
    return found;
}

bool GDriverObjectBase::HasResolution(SHORT x, SHORT y) {
    GConfiguration* configuration = GetConfiguration();
    bool found = false;
    ForEachChild(configuration ? configuration->FindByKey(keys::kResolutions) : nullptr,
                 [&](MPersistentObject& entry) {
                     const std::optional<SHORT> entryX = NumberOf(&entry, keys::kResolutionX);
                     const std::optional<SHORT> entryY = NumberOf(&entry, keys::kResolutionY);
                     // Entries lacking either coordinate are skipped instead of matching as 0.
                     if (entryX && entryY)
                         found = found || (*entryX == x && *entryY == y);
                 });
    return found;
}

WORD GDriverObjectBase::GetDefaultPaper() {
    // A nonzero cached paper is answered without reading the locale again.
    if (defaultPaper_)
        return defaultPaper_;
    // The country stays 1 when there is no factory or no locale, which chooses Letter.
    LONG country = 1;
    if (GOSFactory* factory = GOSFactory::Instance()) {
        std::unique_ptr<GLocaleInfo> locale(factory->ReadLocaleInfo());
        if (locale)
            country = locale->GetNumber(GLocaleInfo::kCountry);
    }
    // Example: country 1 or 55 gives Letter (1), while 49 or 600 gives A4 (23).
    const bool letter =
        country < 3 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
    defaultPaper_ = letter ? kLetter : kA4;
    return defaultPaper_;
}

WORD GDriverObjectBase::FindFreeFormId() {
    std::set<WORD> used;
    ForEachChild(GetMediaPool(), [&](MPersistentObject& option) {
        if (auto* media = MClassCast<GMedia>(&option))
            used.insert(media->GetMediaId());
    });
    // The smallest id from kFirstCustomFormId up that no media in the pool uses. With no pool
    // every id is free, so kFirstCustomFormId itself is answered.
    for (WORD id = kFirstCustomFormId; id < kNoFreeFormId; ++id)
        if (!used.count(id))
            return id;
    return kNoFreeFormId;
}

WORD GDriverObjectBase::CheckPaperId(WORD id) {
    // 1 means the paper map holds the id; 2 covers ids past the built-in range, a missing
    // configuration or map, and ids not in the map.
    if (id > kLastBuiltInPaper)
        return 2;
    GConfiguration* configuration = GetConfiguration();
    auto* papers = MClassCast<MAssociationList>(
        configuration ? configuration->FindByKey(keys::kPaperMap) : nullptr);
    if (!papers)
        return 2;
    // The list's keys are value attributes with key 0, as every reader makes its look-up key.
    const GValueAttribute wanted(SHORT(id), 0);
    return papers->ValueOfKey(&wanted) ? 1 : 2;
}

// The id is rewritten only on success; with no map or mapping it stays as given.
bool GDriverObjectBase::ToInternalId(WORD& id) {
    auto* map = MClassCast<GResourceMappingList>(paperIdMap_);
    GResourceMapping* mapping = map ? map->FindByExternalId(id) : nullptr;
    if (!mapping)
        return false;
    id = WORD(mapping->GetInternalId());
    return true;
}

bool GDriverObjectBase::ToExternalId(WORD& id) {
    auto* map = MClassCast<GResourceMappingList>(paperIdMap_);
    GResourceMapping* mapping = map ? map->FindByInternalId(SHORT(id)) : nullptr;
    if (!mapping)
        return false;
    id = mapping->GetExternalId();
    return true;
}

// The object is deleted only when RemoveChild gives it back; a child not under the composite
// answers 0 and is left alone.
BOOL GDriverObjectBase::RemoveAndDelete(MPersistentObject* child, MPersistentObject* composite) {
    if (!child || !composite)
        return 0;
    MPersistentObject* removed = composite->RemoveChild(child);
    if (!removed)
        return 0;
    delete removed;
    return 1;
}

bool GDriverObjectBase::SelectByName(const KvCString& name, MPersistentObject& settings) {
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* selected = nullptr;
    ForEachChild(configuration ? configuration->FindByKey(keys::kInstalledConfigurations) : nullptr,
                 [&](MPersistentObject& entry) {
                     auto* entryName = MClassCast<GStringAttribute>(
                         entry.FindByKey(keys::kInstalledConfigurationName));
                     // A matching entry without a settings root leaves selected null, so a later
                     // entry with the same name can still be chosen.
                     if (!selected && entryName && entryName->GetValue() == name)
                         selected = entry.FindByKey(keys::kSettingsRoot);
                 });
    if (!selected)
        return false;
    // Merged into the caller's settings, which keep any child the selected configuration lacks.
    MergeSettings(settings, *selected);
    return true;
}

// --- Resource mappings ----------------------------------------------------------------------

std::vector<GResourceMapping> GDriverObjectBase::MakeMediaNameMappings() {
    // Built anew on every call, one mapping per user media name, numbered by position.
    std::vector<GResourceMapping> mappings;
    GConfiguration* configuration = GetConfiguration();
    ForEachChild(configuration ? configuration->FindByKey(keys::kUserMediaNames) : nullptr,
                 [&](MPersistentObject&) {
                     const auto i = WORD(mappings.size());
                     // Example: the third name (i = 2) maps external 16692 to internal 52.
                     mappings.emplace_back(0, WORD(kFirstMediaNameExternalId + i),
                                           SHORT(kFirstMediaNameInternalId + i), 0);
                 });
    return mappings;
}

bool GDriverObjectBase::FindMapping(WORD externalId, GResourceMapping& found) {
    // Stored mappings are looked up first, so a stored one shadows a generated one with the same
    // external id.
    if (GResourceMapping* stored =
            resourceMappings_ ? resourceMappings_->FindByExternalId(externalId) : nullptr) {
        found = *stored;
        return true;
    }
    for (const GResourceMapping& mapping : MakeMediaNameMappings()) {
        if (mapping.GetExternalId() == externalId) {
            found = mapping;
            return true;
        }
    }
    return false;
}

std::vector<GResourceMapping> GDriverObjectBase::AllMappings() {
    std::vector<GResourceMapping> all;
    ForEachChild(resourceMappings_, [&all](MPersistentObject& member) {
        if (auto* mapping = MClassCast<GResourceMapping>(&member))
            all.push_back(*mapping);
    });
    // Stored mappings come first and generated ones after; duplicates are not filtered.
    for (const GResourceMapping& mapping : MakeMediaNameMappings())
        all.push_back(mapping);
    return all;
}

// --- The printer's data ---------------------------------------------------------------------

void GDriverObjectBase::ReplaceFromPrinterData(const char16_t* valueName, uint32_t groupKey,
                                               uint32_t key) {
    GOSFactory* factory = GOSFactory::Instance();
    GConfiguration* configuration = GetConfiguration();
    if (!factory || !configuration)
        return;
    // A group key of 0 means the configuration itself.
    MPersistentObject* group = groupKey ? configuration->FindByKey(groupKey)
                                        : static_cast<MPersistentObject*>(configuration);
    if (!group)
        return;
    // Nothing changes when the printer data holds no such value or the key is missing from the
    // group.
    std::unique_ptr<MPersistentObject> stored(factory->RestoreObject(*this, valueName));
    if (!stored)
        return;
    MPersistentObject* current = group->FindByKey(key);
    if (!current)
        return;
    // The original is cloned only at its first replacement, so RestoreOriginals brings back the
    // model's own object instead of an earlier override.
    const bool kept = std::any_of(replaced_.begin(), replaced_.end(), [&](const Replaced& r) {
        return r.groupKey == groupKey && r.key == key;
    });
    std::unique_ptr<MPersistentObject> original(kept ? nullptr : current->CloneTree());
    // The composite keeps a copy; the restored object goes right after.
    if (group->ReplaceChildByKey(key, stored.get()) && original)
        replaced_.push_back({groupKey, key, std::move(original)});
}

void GDriverObjectBase::RestoreOriginals() {
    GConfiguration* configuration = GetConfiguration();
    // Groups are found again through the current configuration; an original whose group is gone is
    // dropped with the record.
    for (Replaced& replaced : replaced_) {
        MPersistentObject* group = !configuration ? nullptr
                                   : replaced.groupKey
                                       ? configuration->FindByKey(replaced.groupKey)
                                       : static_cast<MPersistentObject*>(configuration);
        if (group)
            group->ReplaceChildByKey(replaced.key, replaced.original.get());
    }
    replaced_.clear();
    if (osTrayMapReplaced_) {
        // The store's map comes back into place, and SetOsTrayMap deletes the printer's map.
        SetOsTrayMap(storedOsTrayMap_.release());
        osTrayMapReplaced_ = false;
    }
}

void GDriverObjectBase::ApplyDeviceSettings(MPersistentObject* state) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return;
    // The bin pool is replaced before InstallAccessories runs at the end, so accessory settings
    // act on the printer's devices.
    ReplaceFromPrinterData(u"RNXBinPool", 0, keys::kPaperHandlingDevices);
    if (MPersistentObject* trays = factory->RestoreObject(*this, u"RNXOSTrayMap")) {
        // The store's map is kept aside, for a printer whose data stores none.
        if (!osTrayMapReplaced_) {
            // The store's map is set aside only at the first replacement, so repeated applies
            // neither lose it nor keep a printer map in its place.
            storedOsTrayMap_.reset(osTrayMap_);
            osTrayMap_ = nullptr;
            osTrayMapReplaced_ = true;
        }
        SetOsTrayMap(trays);
    }
    ReplaceFromPrinterData(u"RNXPDLTrayMap", keys::kConfiguration, keys::kTrayMap);
    ReplaceFromPrinterData(u"RNXZKMBinMap", keys::kConfiguration, keys::kBinNameMap);
    // An explicit state wins over the held device state; with neither, no accessories are touched.
    if (MPersistentObject* settings = state ? state : deviceState_)
        InstallAccessories(*settings);
}

void GDriverObjectBase::InstallAccessories(MPersistentObject& settings) {
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* devices =
        configuration ? configuration->FindByKey(keys::kPaperHandlingDevices) : nullptr;
    // The settings record holds a record's settings to the same use of the devices.
    for (MPersistentObject* child : ChildrenOf(devices)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        // Only optional paper-handling devices are set; fixed devices and other children keep
        // their state.
        if (!device || !device->IsOptional())
            continue;
        const setting_rules::DeviceUse use = setting_rules::UseOf(*device, &settings);
        // Optional, and holding the model: neither is refused.
        (void)device->SetInstalled(use.installed ? 1 : 0);
        // The model is selected only when it differs from the current one.
        if (use.model != device->GetSelectedModel())
            (void)device->SelectModel(use.model);
    }
}

void GDriverObjectBase::ApplyValueCopyTable(MPersistentObject& settings) {
    MPersistentObject* source = settings.FindByKey(keys::kDocumentSection);
    MPersistentObject* target = settings.FindByKey(keys::kPageLayout);
    // Both sections must exist, and each value is copied only when both sides hold it as a value
    // attribute.
    if (!source || !target)
        return;
    for (uint32_t key : kCopiedValues) {
        auto* from = MClassCast<GValueAttribute>(source->FindByKey(key));
        auto* to = MClassCast<GValueAttribute>(target->FindByKey(key));
        if (from && to)
            to->SetValue(from->GetValue());
    }
}

// --- Device query ---------------------------------------------------------------------------

DWORD GDriverObjectBase::QueryDevice(DWORD) {
    GConfiguration* configuration = GetConfiguration();
    if (!configuration)
        return kNoDeviceQuery;
    // The port is copied so the provider gets a name it can read while the query runs.
    KvWString port = portName_;
    auto* reader = static_cast<GDeviceQueryReaderBase*>(
        GDeviceQueryRegistry::Instance().QueryByHighBits(this, &port, kDeviceQueryCapability));
    if (!reader)
        return kNoDeviceQuery;
    // The reader comes from list B's CreateQuery and is deleted here after its one run; the
    // argument of QueryDevice is not used.
    const DWORD answer = reader->Run(configuration, 1);
    delete reader;
    return answer;
}

WORD GDriverObjectBase::RegisterExtension(const char*, DWORD) { return 5; }
