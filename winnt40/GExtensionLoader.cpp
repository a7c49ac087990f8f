/*
 * Registers and unregisters extension libraries with one printer, and drives their job libraries
 * while a document prints. Registration loads a library from beside the module and has it describe
 * itself. It records a descriptor entry with a dense index under the registry root and stores the
 * library's default settings under the same index. It then merges the library's declared trays and
 * bins into the device pool and the maps held in the printer's store through GOSFactory.
 * Unregistration removes the matching entry, shifts later indexes down and takes the trays and
 * bins back out. On the job side, BeginDocument loads and opens each job library, the libraries'
 * data is added to or wrapped around commands, and EndDocument or AbortDocument closes them again;
 * current_ is the command value queries read.
 */
#include "winnt40/GExtensionLoader.h"

#include "graphics/GCommand.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GPassThroughCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GConfiguration.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/ExtensionValues.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/GExtensionExports.h"
#include "winnt40/services/GDriverObjectBase.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Output drivers by class id.
constexpr KvClassId kXLDriverClass = 767;
// OutputDriver looks for the 767 driver first and falls back to this one; OutputKind maps each to
// its output kind, which every extension call receives.
constexpr KvClassId kVqlDriverClass = 788;

// The library of the name beside the module, or null.
HMODULE LoadBesideModule(const KvCString& name) {
    // The path is the factory's module directory, a backslash, and the name widened from
    // multibyte. With no factory or an empty directory, the bare name goes to LoadLibraryW.
    if (name.length() == 0)
        return nullptr;
    GOSFactory* factory = GOSFactory::Instance();
    KvWString directory;
    if (factory)
        factory->GetModuleDirectory(directory);
    std::u16string path(directory.data(), directory.length());
    if (!path.empty())
        path += u'\\';
    const KvWString wide(name, KvWString::multiByte);
    path.append(wide.data(), wide.length());
    return LoadLibraryW(path.c_str());
}

// The library's table for the interface id, or false (the table cleared).
template <class Table>
bool QueryTable(HMODULE library, WORD interfaceId, Table& table) {
    // The table is cleared before anything is asked, so a missing library or entry point leaves
    // every pointer null, and callers test each entry for null before calling it. It is cleared
    // again on a non-zero answer, because the extension may have filled part of it.
    table = {};
    auto query = library ? reinterpret_cast<TarnExtQueryInterfaceProc>(
                               GetProcAddress(library, kExtQueryInterface))
                         : nullptr;
    if (!query || query(interfaceId, &table) != 0) {
        table = {};
        return false;
    }
    return true;
}

// The list, emptied first when it holds only the placeholder of an empty list.
void DropPlaceholder(MPersistentObject* list) {
    // Alone, an entry with the placeholder index stands for an empty list. Deleting it before an
    // entry is added lets counts, and so new indexes, start at 0.
    const auto children = ChildrenOf(list);
    if (children.size() == 1 &&
        GExtensionModel::IndexOf(children[0]) == GExtensionModel::kPlaceholderIndex)
        delete list->RemoveChild(children[0]);
}

// Every required text present and terminated within its field.
bool IsComplete(const GExtensionDescriptor& d) {
    // strnlen is bounded by each field's size. A length of 0 means the text is missing, and a
    // length equal to the size means no zero falls within the field. For example, 32 title bytes
    // without a zero give 32 and are refused. The job library is required only when kJobLibrary is
    // set.
    struct Field {
        const char* text;
        size_t size;
    };
    const Field required[] = {{d.description, sizeof d.description},
                              {d.name, sizeof d.name},
                              {d.title, sizeof d.title},
                              {d.uiLibrary, sizeof d.uiLibrary},
                              {d.vendor, sizeof d.vendor},
                              {d.comment, sizeof d.comment}};
    for (const Field& field : required) {
        const size_t n = strnlen(field.text, field.size);
        if (n == 0 || n == field.size)
            return false;
    }
    if (d.capabilities & GExtensionDescriptor::kJobLibrary) {
        const size_t n = strnlen(d.jobLibrary, sizeof d.jobLibrary);
        if (n == 0 || n == sizeof d.jobLibrary)
            return false;
    }
    return true;
}

// Reads at most size bytes, stopping at the first zero, so an unterminated field is never read
// past its end.
GStringAttribute* Text(const char* field, size_t size, uint32_t key) {
    return new GStringAttribute(KvCString(field, uint32_t(strnlen(field, size))), key);
}

// A library loaded and described for registration.
struct Described {
    // The library stays loaded for the object's life, so the table's functions may be called only
    // while this object exists; the destructor frees it. status starts at 1, so each early return
    // (no library, no entry point, no Describe) reports it.
    HMODULE library = nullptr;
    GExtensionRegistrationTable table{};
    GExtensionDescriptor descriptor{};
    WORD status = kExtNotFound;

    Described(const char* name, WORD outputKind) {
        library = LoadBesideModule(KvCString(name));
        if (!library)
            return;
        auto query = reinterpret_cast<TarnExtQueryInterfaceProc>(
            GetProcAddress(library, kExtQueryInterface));
        if (!query)
            return;
        // A non-zero answer to the registration query becomes the status unchanged.
        if (const WORD answer = query(kExtRegistrationInterface, &table)) {
            table = {};
            status = answer;
            return;
        }
        if (!table.Describe)
            return;
        // Describe's own answer is the status; a 0 answer whose descriptor fails IsComplete
        // becomes 14.
        status = table.Describe(&descriptor, outputKind);
        if (status == kExtOk && !IsComplete(descriptor))
            status = kExtBadDescriptor;
    }
    ~Described() {
        if (library)
            FreeLibrary(library);
    }
    Described(const Described&) = delete;
    Described& operator=(const Described&) = delete;

    // The default settings: 0 with at most 50 bytes.
    WORD DefaultSettings(std::string& bytes) {
        void* data = nullptr;
        WORD length = 0;
        // No entry, or a non-zero answer, gives 1. A length over 50 gives 15 and copies nothing;
        // for example 50 bytes are kept, 51 are refused. Null data yields empty bytes whatever the
        // length.
        if (!table.GetDefaultSettings)
            return kExtNotFound;
        if (table.GetDefaultSettings(&data, &length) != 0)
            return kExtNotFound;
        if (length > kMaxExtensionSettings)
            return kExtSettingsTooLong;
        bytes.assign(static_cast<const char*>(data), data ? length : 0);
        return kExtOk;
    }
};

} // namespace

// settings is a callback producing the owner's settings object; when it is empty, every settings
// look-up here yields null.
GExtensionLoader::GExtensionLoader(GDriverObjectBase& owner, SettingsSource settings)
    : owner_(owner), settings_(settings) {}

// Closing here calls each open job library's Close and frees the libraries even when no document
// was ended.
GExtensionLoader::~GExtensionLoader() { CloseJobLibraries(); }

// The registry lives in the settings under kExtensionRegistry; null without a callback or
// settings.
MPersistentObject* GExtensionLoader::RegistryRoot() const {
    MPersistentObject* settings = settings_ ? settings_(owner_) : nullptr;
    return settings ? settings->FindByKey(keys::kExtensionRegistry) : nullptr;
}

MPersistentObject* GExtensionLoader::OutputDriver() const {
    MPersistentObject* printer = owner_.GetPrinterPeripheral();
    if (!printer)
        return nullptr;
    if (MPersistentObject* xl = printer->FindByClassId(kXLDriverClass))
        return xl;
    return printer->FindByClassId(kVqlDriverClass);
}

// 0 when the printer has neither output driver.
WORD GExtensionLoader::OutputKind() const {
    const MPersistentObject* driver = OutputDriver();
    if (!driver)
        return 0;
    return driver->classId() == kXLDriverClass ? kXLOutput : kVqlOutput;
}

// Order matters: descriptor entry, default settings, trays and bins, then Registered. Each step
// runs only while the status is still 0, and Registered's answer is ignored.
WORD GExtensionLoader::RegisterExtension(const char* library) {
    Described described(library, OutputKind());
    WORD status = described.status;
    MPersistentObject* settings = settings_ ? settings_(owner_) : nullptr;
    MPersistentObject* root = RegistryRoot();
    int index = -1;
    if (status == kExtOk && root) {
        MPersistentObject* list = root->FindByKey(keys::kExtensionDescriptors);
        // The descriptor list is made on first registration and added to the registry root.
        if (!list) {
            list = new GAttributeComposite(keys::kExtensionDescriptors);
            root->AddChild(list);
        }
        DropPlaceholder(list);
        const auto children = ChildrenOf(list);
        // With four entries already, the status is 9 and nothing is added; the placeholder has
        // been dropped first so it is not counted.
        if (children.size() >= kMaxExtensions) {
            status = kExtTooMany;
        } else {
            // The loop does not stop at a match. Any stored name equal to the descriptor's name,
            // with no embedded zero (length equal to strlen), sets 13.
            for (MPersistentObject* child : children) {
                auto* name = MClassCast<GStringAttribute>(child->FindByKey(keys::kExtensionName));
                if (name &&
                    GExtensionModel::FieldEquals(described.descriptor.name,
                                                 sizeof described.descriptor.name,
                                                 name->GetValue().data()) &&
                    name->GetValue().length() == strlen(name->GetValue().data()))
                    status = kExtDuplicate;
            }
        }
        if (status == kExtOk) {
            const GExtensionDescriptor& d = described.descriptor;
            // The new index is the count of existing entries; with entries 0 and 1 present, the
            // new one gets 2. Unregistration keeps indexes dense, so this does not collide.
            index = int(children.size());
            auto* entry = new GAttributeComposite(0);
            entry->AddChild(Text(d.description, sizeof d.description, keys::kExtensionDescription));
            entry->AddChild(Text(d.name, sizeof d.name, keys::kExtensionName));
            entry->AddChild(Text(d.title, sizeof d.title, keys::kExtensionTitle));
            // Capabilities are narrowed to SHORT, so only the low 16 bits are stored.
            entry->AddChild(
                new GValueAttribute(SHORT(d.capabilities), keys::kExtensionCapabilities));
            entry->AddChild(Text(d.uiLibrary, sizeof d.uiLibrary, keys::kExtensionUILibrary));
            entry->AddChild(Text(d.jobLibrary, sizeof d.jobLibrary, keys::kExtensionJobLibrary));
            entry->AddChild(Text(d.vendor, sizeof d.vendor, keys::kExtensionVendor));
            entry->AddChild(Text(d.comment, sizeof d.comment, keys::kExtensionComment));
            // The index attribute ties this entry to the settings entry stored under the same
            // index below.
            entry->AddChild(new GValueAttribute(SHORT(index), keys::kExtensionIndex));
            list->AddChild(entry);
        }
    }
    // A too-long answer turns the registration into 15 and skips the maps. Other failures of the
    // default settings leave the status at 0 and store nothing.
    if (status == kExtOk && described.table.GetDefaultSettings) {
        std::string bytes;
        const WORD answer = described.DefaultSettings(bytes);
        if (answer == kExtSettingsTooLong) {
            status = answer;
        } else if (answer == kExtOk && settings) {
            // The settings section must already exist; only the list inside it is created here.
            MPersistentObject* section = settings->FindByKey(keys::kExtensionSettings);
            if (section) {
                MPersistentObject* list = section->FindByKey(keys::kExtensionSettingsList);
                if (!list) {
                    list = new GAttributeComposite(keys::kExtensionSettingsList);
                    section->AddChild(list);
                }
                DropPlaceholder(list);
                auto* entry = new GAttributeComposite(0);
                entry->AddChild(new GValueAttribute(SHORT(index), keys::kExtensionIndex));
                entry->AddChild(
                    new GStringAttribute(KvCString(bytes.data(), uint32_t(bytes.size())),
                                         keys::kExtensionSettingsBytes));
                list->AddChild(entry);
            }
        }
    }
    if (status == kExtOk)
        status = UpdateMaps(described.table, described.descriptor.capabilities, false);
    if (status == kExtOk && described.table.Registered)
        described.table.Registered();
    return status;
}

// The library must still describe itself with 0, because its description and name are what
// identify the stored entry. Only the first entry matching both is removed, and removed keeps its
// index for renumbering.
WORD GExtensionLoader::UnregisterExtension(const char* library) {
    Described described(library, OutputKind());
    if (described.status != kExtOk)
        return described.status;
    MPersistentObject* root = RegistryRoot();
    MPersistentObject* list = root ? root->FindByKey(keys::kExtensionDescriptors) : nullptr;
    if (!list)
        return kExtNoSettings;
    const GExtensionDescriptor& d = described.descriptor;
    int removed = -1;
    for (MPersistentObject* child : ChildrenOf(list)) {
        auto* first = MClassCast<GStringAttribute>(child->FindByKey(keys::kExtensionDescription));
        auto* name = MClassCast<GStringAttribute>(child->FindByKey(keys::kExtensionName));
        if (removed < 0 && first && name &&
            GExtensionModel::FieldEquals(d.description, sizeof d.description,
                                         first->GetValue().data()) &&
            GExtensionModel::FieldEquals(d.name, sizeof d.name, name->GetValue().data())) {
            removed = GExtensionModel::IndexOf(child);
            delete list->RemoveChild(child);
        }
    }
    if (removed < 0)
        return kExtNoSettings;
    // Every entry above the removed index moves down one. For example, with indexes 0 to 3 and 1
    // removed, 2 becomes 1 and 3 becomes 2.
    auto renumber = [&](MPersistentObject* in) {
        for (MPersistentObject* child : ChildrenOf(in)) {
            auto* index = MClassCast<GValueAttribute>(child->FindByKey(keys::kExtensionIndex));
            if (index && index->GetValue() > removed)
                index->SetValue(SHORT(index->GetValue() - 1));
        }
    };
    renumber(list);
    std::string bytes;
    MPersistentObject* settings = settings_ ? settings_(owner_) : nullptr;
    MPersistentObject* section = settings ? settings->FindByKey(keys::kExtensionSettings) : nullptr;
    MPersistentObject* stored =
        section ? section->FindByKey(keys::kExtensionSettingsList) : nullptr;
    // The stored settings entry with the removed index is deleted, and the rest renumbered, only
    // when the extension still answers its default settings with 0.
    if (stored && described.DefaultSettings(bytes) == kExtOk) {
        for (MPersistentObject* child : ChildrenOf(stored))
            if (GExtensionModel::IndexOf(child) == removed) {
                delete stored->RemoveChild(child);
                break;
            }
        renumber(stored);
    }
    // Trays and bins are taken out according to the capabilities the library describes now; their
    // status is the answer.
    return UpdateMaps(described.table, d.capabilities, true);
}

// --- Trays and bins ------------------------------------------------------------------------------

namespace {

// The model that holds an extension device's trays or bins: id 0 would mean no selection,
// and the device would show none of them.
constexpr WORD kDeviceModel = 1;

const char* NameOf(const char* text) { return text ? text : ""; }

// The stored object of the name when it is of the class, else a copy of the fallback.
template <class T>
std::unique_ptr<T> StoredOr(GDriverObjectBase& owner, const char16_t* name,
                            MPersistentObject* fallback) {
    // The restored object is kept when it is of class T. Otherwise the unique_ptr deletes it and a
    // deep copy of the fallback is made, or null is returned when the fallback is missing or of
    // another class. The caller owns the result.
    GOSFactory* factory = GOSFactory::Instance();
    std::unique_ptr<MPersistentObject> stored(
        factory ? factory->RestoreObject(owner, KvWString(name)) : nullptr);
    if (auto* typed = MClassCast<T>(stored.get())) {
        // Released before being rewrapped as T, so the object is deleted exactly once.
        static_cast<void>(stored.release()); // held as typed
        return std::unique_ptr<T>(typed);
    }
    if (!fallback || !MClassCast<T>(fallback))
        return nullptr;
    return std::unique_ptr<T>(MClassCast<T>(fallback->CloneTree()));
}

MPersistentObject* DeviceMap(GDriverObjectBase& owner, uint32_t key) {
    GConfiguration* configuration = owner.GetConfiguration();
    MPersistentObject* group =
        configuration ? configuration->FindByKey(keys::kConfiguration) : nullptr;
    return group ? group->FindByKey(key) : nullptr;
}

// The accessory name of the settings' installed options (key 365 → key).
GStringAttribute* AccessoryName(MPersistentObject* settings, uint32_t key) {
    MPersistentObject* options = settings ? settings->FindByKey(keys::kInstalledOptions) : nullptr;
    return options ? MClassCast<GStringAttribute>(options->FindByKey(key)) : nullptr;
}

// Takes out of the pool every optional device of the kind whose name is one of the names.
void RemoveDevices(MPersistentObject& pool, LONG kind, const std::vector<std::string>& names) {
    for (MPersistentObject* child : ChildrenOf(&pool)) {
        auto* device = MClassCast<GPaperHandlingDevice>(child);
        if (!device || device->GetKind() != kind || !device->IsOptional())
            continue;
        const std::string name(device->GetName().data(), device->GetName().length());
        if (std::find(names.begin(), names.end(), name) != names.end())
            delete pool.RemoveChild(child);
    }
}

// What an import (or, with remove, a removal) of an extension's trays and bins works on: the
// device pool and the maps, each read from the printer's store or made from its defaults.
struct MapUpdate {
    // The pool and the three maps are owned here and stay null when they cannot be had. Each step
    // below skips whatever is null, and StoreMaps writes back only what exists.
    GDriverObjectBase& owner;
    MPersistentObject* settings;
    WORD kind;
    bool remove;
    std::unique_ptr<MPersistentObject> pool;
    std::unique_ptr<GResourceMappingList> osMap;
    std::unique_ptr<MAssociationList> pdlMap;
    std::unique_ptr<MAssociationList> binMap;
};

// The device pool: the one the printer's store holds, else a copy of the owner's
// paper-handling devices.
std::unique_ptr<MPersistentObject> DevicePool(GOSFactory& factory, GDriverObjectBase& owner) {
    // The pool may end up null when neither source exists; devices are then neither added nor
    // removed.
    std::unique_ptr<MPersistentObject> pool(factory.RestoreObject(owner, KvWString(u"RNXBinPool")));
    if (!pool) {
        MPersistentObject* devices = owner.GetPaperHandlingDevices();
        pool.reset(devices ? devices->CloneTree() : nullptr);
    }
    return pool;
}

// Each group of an extension's answer with its entries, in order; answers the groups' names.
template <class Entry, class Visit>
std::vector<std::string> ForEachGroup(void* answer, WORD count, Visit visit) {
    // The next header is computed from the current group's count before visiting. For example,
    // after a group of 3 tray entries, the next header sits sizeof(GExtensionGroup) plus 3 entries
    // further on. Walking stops after count groups, or at once for a null answer.
    const auto* next = static_cast<const GExtensionGroup*>(answer);
    std::vector<std::string> names;
    for (WORD g = 0; next && g < count; ++g) {
        const GExtensionGroup& group = *next;
        next = NextGroup<Entry>(&group);
        names.emplace_back(NameOf(group.name));
        visit(names.back(), group, GroupEntries<Entry>(&group));
    }
    return names;
}

// On import, a group becomes an optional installed device of the pool holding the model made
// of its entries.
void AddDevice(MapUpdate& update, const std::string& name, LONG kind,
               std::unique_ptr<GAttributeComposite> model) {
    // On removal the model built from the entries is discarded here, so only the maps change.
    if (update.remove || !update.pool)
        return;
    auto* device = new GPaperHandlingDevice(name.c_str(), kind, 1, 1, 0, 0, 0);
    // Only a null model is refused: the device then goes without one.
    (void)device->AddModel(kDeviceModel, model.release());
    update.pool->AddChild(device);
}

// The accessory name (key 315 for trays, 316 for bins) becomes the first group's name where it
// is empty; on removal, the first group's name is emptied again.
void UpdateAccessory(const MapUpdate& update, uint32_t key, const std::vector<std::string>& names) {
    GStringAttribute* accessory = AccessoryName(update.settings, key);
    if (!accessory || names.empty())
        return;
    if (!update.remove && accessory->GetValue().length() == 0)
        accessory->SetValue(KvCString(names.front().c_str()));
    else if (update.remove && accessory->GetValue() == KvCString(names.front().c_str()))
        accessory->SetValue(KvCString(""));
}

// A tray of the extension: a tray of its device's model (its name is also the text it is
// shown by: no resource names it), and, where both tray maps are at hand, its mapping to a
// bin number and string of the system and to the device's tray number.
void AddTray(const GExtensionTrayEntry& entry, GAttributeComposite& model, MapUpdate& update) {
    // For example, number 2 becomes tray kFirstTray + 2. A result above kLastTray skips the entry
    // entirely, maps included.
    const WORD tray = WORD(entry.number + GExtensionLoader::kFirstTray);
    if (tray > GExtensionLoader::kLastTray)
        return;
    const WORD n = entry.number;
    const char* name = NameOf(entry.name);
    model.AddChild(new GTray(0, name, tray, 0, 0, GTray::kNotGiven, GTray::kNotGiven, nullptr, name,
                             "", keys::kExtensionTray));
    if (!update.osMap || !update.pdlMap)
        return;
    const SHORT id = SHORT(tray);
    GValueAttribute key(id, 0);
    // The key is only a look-up value for the association drop.
    if (update.remove) {
        if (GResourceMapping* mapping = update.osMap->FindByInternalId(id))
            delete update.osMap->RemoveChild(mapping);
        delete update.pdlMap->DropKey(&key);
        return;
    }
    // An existing mapping with either the internal id or the string id wins, so no mapping is
    // added then. The device-tray association is put either way. For n = 2: string
    // kFirstTrayString + 2, system bin kFirstOsBin + 2, internal id tray.
    if (!update.osMap->FindByInternalId(id) &&
        !update.osMap->FindByStringId(GExtensionLoader::kFirstTrayString + n))
        update.osMap->AddMapping(std::make_unique<GResourceMapping>(
            GExtensionLoader::kFirstTrayString + n, WORD(GExtensionLoader::kFirstOsBin + n), id));
    update.pdlMap->PutAssociation(new MPersistentAssociation(
        new GValueAttribute(id, 0), new GValueAttribute(SHORT(entry.deviceTray), 0), 0));
}

// A bin of the extension: a bin of its device's model, and, where the bin map is at hand,
// its job-language name under its bin-map id.
void AddBin(const GExtensionBinEntry& entry, GAttributeComposite& model, MapUpdate& update) {
    // The model bin and the bin-map entry are bounded separately. A number past kLastBin still
    // gets its bin-map entry while its id is below kBinMapEnd.
    const WORD bin = WORD(entry.number + GExtensionLoader::kFirstBin);
    if (bin <= GExtensionLoader::kLastBin) {
        const char* name = NameOf(entry.displayName);
        model.AddChild(new GBin(0, name, bin, 0, 0, GBin::kNotGiven, GBin::kNotGiven, 0, 0, name,
                                "", keys::kExtensionBin));
    }
    const WORD id = WORD(entry.number + GExtensionLoader::kFirstBinMapId);
    if (id >= GExtensionLoader::kBinMapEnd || !update.binMap)
        return;
    GValueAttribute key(SHORT(id), 0);
    if (update.remove)
        delete update.binMap->DropKey(&key);
    else
        update.binMap->PutAssociation(new MPersistentAssociation(
            new GValueAttribute(SHORT(id), 0),
            new GSelectionString(KvCString(NameOf(entry.jobName)), id), 0));
}

// The trays the extension declares: 0, 7 without a tray map, or what the extension answered
// (nothing of them changed then).
WORD UpdateTrays(const GExtensionRegistrationTable& table, MapUpdate& update) {
    // A failed or missing GetTrayMap answers at once, before any map is fetched. Past that point,
    // devices and the accessory are updated even when a map is missing, and the answer is then 7.
    void* answer = nullptr;
    WORD count = 0;
    const WORD status =
        table.GetTrayMap ? table.GetTrayMap(&answer, &count, update.kind) : kExtNotFound;
    if (status != kExtOk)
        return status;
    update.osMap =
        StoredOr<GResourceMappingList>(update.owner, u"RNXOSTrayMap", update.owner.GetOsTrayMap());
    update.pdlMap = StoredOr<MAssociationList>(update.owner, u"RNXPDLTrayMap",
                                               DeviceMap(update.owner, keys::kTrayMap));
    const std::vector<std::string> names = ForEachGroup<GExtensionTrayEntry>(
        answer, count,
        [&update](const std::string& name, const GExtensionGroup& group,
                  const GExtensionTrayEntry* entries) {
            auto model = std::make_unique<GAttributeComposite>(0);
            for (WORD e = 0; entries && e < group.count; ++e)
                AddTray(entries[e], *model, update);
            AddDevice(update, name, GPaperHandlingDevice::kInputDevice, std::move(model));
        });
    UpdateAccessory(update, keys::kInputAccessory, names);
    if (update.remove && update.pool)
        RemoveDevices(*update.pool, GPaperHandlingDevice::kInputDevice, names);
    return update.osMap && update.pdlMap ? kExtOk : kExtNoTrayMap;
}

// The bins the extension declares: 0, 8 without a bin map, or what the extension answered
// (nothing of them changed then).
WORD UpdateBins(const GExtensionRegistrationTable& table, MapUpdate& update) {
    // As with trays: a failed or missing GetBinMap answers before the map is fetched. Past that
    // point, devices and the accessory are updated even without the map, and the answer is then 8.
    void* answer = nullptr;
    WORD count = 0;
    const WORD status =
        table.GetBinMap ? table.GetBinMap(&answer, &count, update.kind) : kExtNotFound;
    if (status != kExtOk)
        return status;
    update.binMap = StoredOr<MAssociationList>(update.owner, u"RNXZKMBinMap",
                                               DeviceMap(update.owner, keys::kBinNameMap));
    const std::vector<std::string> names = ForEachGroup<GExtensionBinEntry>(
        answer, count,
        [&update](const std::string& name, const GExtensionGroup& group,
                  const GExtensionBinEntry* entries) {
            auto model = std::make_unique<GAttributeComposite>(0);
            for (WORD e = 0; entries && e < group.count; ++e)
                AddBin(entries[e], *model, update);
            AddDevice(update, name, GPaperHandlingDevice::kOutputDevice, std::move(model));
        });
    UpdateAccessory(update, keys::kOutputAccessory, names);
    if (update.remove && update.pool)
        RemoveDevices(*update.pool, GPaperHandlingDevice::kOutputDevice, names);
    return update.binMap ? kExtOk : kExtNoBinMap;
}

// The pool and the maps back into the printer's store: the tray maps when trays were
// declared, the bin map when bins were, all of them on removal.
void StoreMaps(GOSFactory& factory, const MapUpdate& update, bool trays, bool bins) {
    // The pool is stored whenever present, since tray and bin devices share it.
    GDriverObjectBase& owner = update.owner;
    if (update.pool)
        factory.StoreObject(owner, KvWString(u"RNXBinPool"), *update.pool);
    if ((trays || update.remove) && update.osMap)
        factory.StoreObject(owner, KvWString(u"RNXOSTrayMap"), *update.osMap);
    if ((trays || update.remove) && update.pdlMap)
        factory.StoreObject(owner, KvWString(u"RNXPDLTrayMap"), *update.pdlMap);
    if ((bins || update.remove) && update.binMap)
        factory.StoreObject(owner, KvWString(u"RNXZKMBinMap"), *update.binMap);
}

} // namespace

WORD GExtensionLoader::UpdateMaps(const GExtensionRegistrationTable& table, DWORD capabilities,
                                  bool remove) {
    const bool trays = capabilities & GExtensionDescriptor::kTrays;
    const bool bins = capabilities & GExtensionDescriptor::kBins;
    GOSFactory* factory = GOSFactory::Instance();
    // Neither capability bit, or no factory, answers 0 without touching anything.
    if ((!trays && !bins) || !factory)
        return kExtOk;
    MapUpdate update{owner_, nullptr, OutputKind(), remove, nullptr, nullptr, nullptr, nullptr};
    update.settings = settings_ ? settings_(owner_) : nullptr;
    // One pool is read for both passes, so trays and bins land in the same stored pool.
    update.pool = DevicePool(*factory, owner_);
    const WORD trayStatus = trays ? UpdateTrays(table, update) : kExtOk;
    const WORD binStatus = bins ? UpdateBins(table, update) : kExtOk;
    StoreMaps(*factory, update, trays, bins);
    // A tray failure takes precedence; trays 7 and bins 0 answer 7.
    return trayStatus != kExtOk ? trayStatus : binStatus;
}

// --- The job side
// ----------------------------------------------------------------------------------

void GExtensionLoader::CloseJobLibraries() {
    // Close is called before FreeLibrary because its code lives in the library. Every slot is
    // emptied, so a second call finds nothing to close.
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        if (tables_[i].Close)
            tables_[i].Close();
        tables_[i] = {};
        if (libraries_[i])
            FreeLibrary(libraries_[i]);
        libraries_[i] = nullptr;
        capabilities_[i] = 0;
        descriptors_[i].reset();
        cached_[i].clear();
    }
    count_ = 0;
}

void GExtensionLoader::BeginDocument(GCommand* start) {
    // The previous job's libraries are closed, and the descriptors and settings are read afresh
    // for each document.
    CloseJobLibraries();
    current_ = start;
    MPersistentObject* settings = settings_ ? settings_(owner_) : nullptr;
    count_ = GExtensionModel::ReadDescriptors(settings, descriptors_);
    GExtensionModel::ReadSettings(settings, cached_);
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        GExtensionDescriptor* d = descriptors_[i].get();
        if (!d || !(d->capabilities & GExtensionDescriptor::kJobLibrary))
            continue;
        KvCString name;
        // The library loads only when the job-library field yields text; QueryTable with a null
        // library just clears the slot's table.
        if (GExtensionModel::FieldText(d->jobLibrary, sizeof d->jobLibrary, name))
            libraries_[i] = LoadBesideModule(name);
        QueryTable(libraries_[i], kExtJobInterface, tables_[i]);
    }
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        if (!tables_[i].Open)
            continue;
        // Preset to kOpenFailed and set back to it on a non-zero answer, since Open may write
        // before failing. Extensions receive TarnDrv_QueryInterface to reach the driver's
        // user-interface table.
        DWORD capabilities = kOpenFailed;
        if (tables_[i].Open(&capabilities, TarnDrv_QueryInterface) != 0)
            capabilities = kOpenFailed;
        capabilities_[i] = capabilities;
    }
    AddDocumentData(start, kStartData, keys::kExtraLines);
    AddDocumentData(start, kStartData2, keys::kExtensionStrings);
}

void GExtensionLoader::EndDocument(GCommand* end) {
    current_ = end;
    // End data is gathered before CloseJobLibraries, because GetData needs the open tables.
    AddDocumentData(end, kEndData, keys::kExtraLines);
    AddDocumentData(end, kEndData2, keys::kExtensionStrings);
    CloseJobLibraries();
    current_ = nullptr;
}

// The job's commands go with it: none is left for a later value query to read.
void GExtensionLoader::AbortDocument(GCommand*) {
    CloseJobLibraries();
    current_ = nullptr;
}

// Each extension answering 0 adds one string attribute. The bytes are copied before FreeData hands
// them back to the extension. The list joins the command's body only when it has children;
// otherwise, or with a null command, it is deleted.
void GExtensionLoader::AddDocumentData(GCommand* command, DWORD bit, uint32_t key) {
    auto list = std::make_unique<GAttributeComposite>(key);
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        if (!tables_[i].GetData || !(capabilities_[i] & bit))
            continue;
        void* data = nullptr;
        WORD length = 0;
        if (tables_[i].GetData(bit, &data, &length) != 0)
            continue;
        list->AddChild(
            new GStringAttribute(KvCString(static_cast<const char*>(data), data ? length : 0), 0));
        if (tables_[i].FreeData)
            tables_[i].FreeData(data);
    }
    MPersistentObject* body = command ? command->GetBody() : nullptr;
    if (body && list->ChildCount() > 0)
        body->AddChild(list.release());
}

// The pass-through commands target the class of the current output driver, or 0 without one. Each
// is kept only when OwnData answers non-zero, and FreeData is called afterwards in either case.
GCommand* GExtensionLoader::WithPassThrough(GCommand* command, DWORD bit, bool before) {
    current_ = command;
    auto composite = std::make_unique<GCommandComposite>();
    const WORD target = OutputKind() == kXLOutput    ? kXLDriverClass
                        : OutputKind() == kVqlOutput ? kVqlDriverClass
                                                     : 0;
    int added = 0;
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        if (!tables_[i].GetData || !(capabilities_[i] & bit))
            continue;
        void* data = nullptr;
        WORD length = 0;
        if (tables_[i].GetData(bit, &data, &length) != 0)
            continue;
        auto* pass = new GPassThroughCommand(data, data ? length : 0, target, 0);
        if (pass->OwnData()) {
            composite->AddChild(pass);
            ++added;
        } else {
            delete pass;
        }
        if (tables_[i].FreeData)
            tables_[i].FreeData(data);
    }
    // With nothing added or a null command, the command comes back unchanged and the composite is
    // deleted.
    if (added == 0 || !command)
        return command;
    command->OwnBorrowedData();
    // With before set, the command follows the extensions' data; otherwise it comes first and the
    // data after it.
    if (before)
        composite->AddChild(command);
    else
        composite->AddFirstChild(command);
    return composite.release();
}

GCommand* GExtensionLoader::AppendExtensionCommands(GCommand* command, DWORD flag) {
    // Flag 1 selects the flagged bit; any other value selects the plain one.
    return WithPassThrough(command, flag == 1 ? kAfterFlagged : kAfter, false);
}

GCommand* GExtensionLoader::PrependExtensionCommands(GCommand* command, DWORD flag) {
    return WithPassThrough(command, flag == 1 ? kBeforeFlagged : kBefore, true);
}

// An unknown name or empty settings answer 10. The copy is the smaller of stored and buffer size.
// For example, 20 stored bytes give 16 bytes and 2 with size 16, 20 bytes and 11 with size 30, and
// 0 with size 20. A null buffer still gets the status.
WORD GExtensionLoader::GetExtSettings(BYTE* buffer, WORD size, const char* name) const {
    const int index = GExtensionModel::FindByName(descriptors_, name);
    const std::string empty;
    const std::string& bytes = index >= 0 ? cached_[size_t(index)] : empty;
    if (bytes.empty())
        return kExtNoSettings;
    if (buffer)
        std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), size));
    if (bytes.size() > size)
        return kExtSettingsTruncated;
    return bytes.size() < size ? kExtSettingsShort : kExtOk;
}

WORD GExtensionLoader::GetValue(WORD valueId, void* out, MPersistentObject* settings) {
    if (!out)
        return kExtNotFound;
    GJobContext job;
    // Asked only for the job: asking may rebuild the owner's settings, which a sheet's edited
    // settings can be.
    if (!settings && settings_)
        job.settings = settings_(owner_);
    // The value query reads the command current_ holds, the one set by the last document or
    // pass-through step.
    job.command = current_;
    job.outputDriver = OutputDriver();
    WORD value = 0;
    const GExtensionValueStatus status = GetExtensionValue(valueId, settings, job, value);
    // out is written only when the value was answered; otherwise it is left as it was and the
    // status alone reports why.
    if (status == kExtensionValueAnswered)
        *static_cast<WORD*>(out) = value;
    return status;
}
