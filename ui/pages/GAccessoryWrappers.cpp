/*
 * Builds the two accessory groups of the configuration page: an input feeder group and an output
 * accessory group, each a combo wrapper over a settings item bound to the session. Each wrapper
 * fills its combo from its item's entry list, which has the none entry first and then the optional
 * devices of the matching kind. The combo data is the entry's position, so a choice is turned back
 * into a device name through the same entries_ vector, and the combo and that vector must always
 * be refilled together. A selection reaches the item's setter through OnMessage; the setter writes
 * the name, clears settings that only fit the old device and passes the settings to the driver,
 * and UpdateControls later reselects the combo from the stored name. A namespace-scope initializer
 * also installs the session conversion hook.
 */
#include "ui/pages/GAccessoryWrappers.h"

#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"

#include "model/GFormToTrayDatabase.h"
#include "model/ModelKeys.h"
#include "persist/GValueVector.h"
#include "platform/ui/Controls.h"
#include "ui/framework/ConfigToSettings.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GValueStringMaps.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GFormToTrayWrapper.h"
#include "ui/pages/GPaperDevices.h"
#include "winnt40/GUIDriver.h"

#include <algorithm>

namespace {

// Pairs a device name with a resource string id; AccessoryDisplayName loads that string when a
// name matches exactly.
struct KnownAccessory {
    const char* deviceName;
    WORD stringId;
};
// The row with the empty name is the one the none entry of both lists looks up, since both pass an
// empty KvCString.
constexpr KnownAccessory kKnownAccessories[] = {
    {"", 11150},
    {"XXXX1", 11192},
    {"STACKMERE 4-BIN", 11180},
    {"STACKMERE 6-BIN", 11181},
};

// Only bit 0 of the access mode is tested; any other bits are ignored.
bool IsReadOnly(GUIElement& element) { return (element.AccessMode() & 1) != 0; }

// The entry's index, or -1.
int FindEntry(const std::vector<GAccessoryEntry>& entries, const KvCString& deviceName) {
    // A linear scan where the first match wins, so a duplicate name always resolves to its
    // earliest entry.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].deviceName == deviceName)
            return int(i);
    return -1;
}

// Clearing first keeps repeated fills from appending. The data is the position in entries, not a
// device id, so ChosenDevice depends on the vector still matching the combo row for row.
void FillCombo(GComboBoxItem& combo, const std::vector<GAccessoryEntry>& entries) {
    combo.Clear();
    for (size_t i = 0; i < entries.size(); ++i)
        combo.AddStringWithData(entries[i].displayName, LPARAM(i));
}

// The device name of the combo's choice; empty when nothing is chosen.
KvCString ChosenDevice(GComboBoxItem& combo, const std::vector<GAccessoryEntry>& entries) {
    // A negative value (nothing chosen) or one past the end of the vector yields the empty name,
    // which is the name the none entry carries.
    const LRESULT index = combo.SelectedData();
    if (index < 0 || size_t(index) >= entries.size())
        return KvCString();
    return entries[size_t(index)].deviceName;
}

// The session road of the conversion of what the printer reported.
void ConvertForSession(GUISession& session) {
    // With no driver object, Convert is handed a null model root instead of the driver's.
    GUIDriver* driver = session.DriverObject();
    ConfigToSettings::Convert(driver ? driver->GetModelRoot() : nullptr, session.Settings());
}

// The lambda runs once during dynamic initialization of this constant and stores ConvertForSession
// in the installed feature services; the bool itself is never read here.
const bool kInstalled = [] {
    GUIFeatureServices::Installed().configToSettings = &ConvertForSession;
    return true;
}();

} // namespace

KvWString AccessoryDisplayName(const KvCString& deviceName) {
    // The first table row whose name equals deviceName supplies a resource string. Any other name
    // is converted to wide text as it stands, so an unknown "ABC" comes back as L"ABC".
    for (const KnownAccessory& known : kKnownAccessories)
        if (deviceName == KvCString(known.deviceName)) {
            KvWString text;
            UIHelpers::LoadResourceString(known.stringId, text);
            return text;
        }
    return KvWString(deviceName);
}

// --- The paper feeder -----------------------------------------------------------------------

void GAccessoryNamesItem::ListFeeders(std::vector<GAccessoryEntry>& entries) {
    // The none entry is pushed before the session check, so the list is never empty and an empty
    // stored name is found by FindEntry at position 0.
    entries.clear();
    entries.push_back({AccessoryDisplayName(KvCString()), KvCString()});
    if (!Session())
        return;
    GPaperDevices::ForEachDevice(*Session(), [&](GPaperHandlingDevice& device) {
        // Only optional input devices are offered; fixed trays and output devices are skipped.
        if (!device.IsOptional() || device.GetKind() != GPaperHandlingDevice::kInputDevice)
            return;
        // The device's own display string comes first; only when it is empty does the known-name
        // table or the raw device name supply the text.
        KvWString name = GPaperDevices::DisplayText(device.GetDisplayString());
        if (name.length() == 0)
            name = AccessoryDisplayName(device.GetName());
        entries.push_back({name, device.GetName()});
    });
}

KvCString GAccessoryNamesItem::CurrentFeeder() {
    // Stays a default-constructed (empty) name when there is no session.
    KvCString name;
    if (Session())
        Session()->MakeAccessor().GetNarrowString(keys::kInputAccessory, name);
    return name;
}

int GAccessoryNamesItem::HasChanged() {
    // Nonzero only when the session holds a change record for the input accessory key; the wrapper
    // uses this to skip reselecting.
    return Session() ? Session()->MakeAccessor().HasChangeRecord(keys::kInputAccessory) : 0;
}

void GAccessoryNamesItem::SetFeeder(const KvCString& deviceName) {
    GUISession* session = Session();
    if (!session)
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    // Read before the write so that the comparison below sees the old name. Choosing the same
    // feeder again still writes it but skips every reset that follows.
    const KvCString before = CurrentFeeder();
    settings.SetNarrowString(keys::kInputAccessory, deviceName);
    if (before == deviceName)
        return;
    // The page-source settings are reset to kNoSource because the sources they named may belong to
    // the old feeder.
    settings.SetValue(keys::kFirstPageOwnPaper, 0);
    settings.SetValue(keys::kPaperSource, kNoSource);
    settings.SetValue(keys::kOtherPagesSource, kNoSource);
    // The driver receives the settings before the tray list is taken below.
    session->PassSettingsToDriver();

    // Assignments of trays that went with the old feeder go too. The database is edited as
    // a copy put in place, so that a Cancel brings them back with the feeder.
    auto* database = MClassCast<GFormToTrayDatabase>(
        settings.Composite() ? settings.Composite()->FindByKey(keys::kFormToTray) : nullptr);
    if (!database)
        return;
    std::vector<WORD> trays;
    GFormMediaItem(session).ListTrays(trays, nullptr);
    GValueVector<WORD> forms;
    database->ListForms(forms);
    GFormToTrayDatabase copy(*database);
    bool removed = false;
    // Every key in the database that is not among the current trays is dropped from the copy. For
    // example, with trays {1, 2} and database keys {1, 2, 5}, only 5 is removed.
    for (const WORD tray : forms) {
        if (std::find(trays.begin(), trays.end(), tray) != trays.end())
            continue;
        copy.RemoveForm(tray);
        removed = true;
    }
    // When nothing was removed, no change is recorded and the attribute is not replaced, so an
    // untouched database is never marked changed.
    if (!removed)
        return;
    // Recorded while the original object is still the attribute, that is, before ReplaceAttribute
    // puts the copy in its place.
    session->RecordChange(*database, nullptr);
    settings.ReplaceAttribute(keys::kFormToTray, copy);
}

void GAccessoryWrapper::OnAttach() {
    // The combo is table position 0; it must be attached before Fill writes into it.
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    Fill();
}

void GAccessoryWrapper::Fill() {
    item_->ListFeeders(entries_);
    FillCombo(combo_, entries_);
}

void GAccessoryWrapper::UpdateControls(int changed) {
    // A nonzero changed flag forces the refresh; otherwise it runs only when the item reports a
    // change to the feeder key.
    if (!changed && !item_->HasChanged())
        return;
    // When the stored name is not in the list, the combo keeps whatever it showed before.
    const int index = FindEntry(entries_, item_->CurrentFeeder());
    if (index >= 0)
        combo_.SelectByData(LPARAM(index));
}

void GAccessoryWrapper::OnCommand() { item_->SetFeeder(ChosenDevice(combo_, entries_)); }

LRESULT GAccessoryWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only notifications from the combo are taken here. Notifications other than a selection
    // change return 0, and for a read-only item a selection change returns 1 without writing the
    // setting.
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0)) {
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        if (!IsReadOnly(*item_))
            OnCommand();
        return 1;
    }
    // Messages for any other control go to the base group.
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- The output accessory -------------------------------------------------------------------

void GInstalledOptionsItem::ListAccessories(std::vector<GAccessoryEntry>& entries) {
    entries.clear();
    // As with the feeders, the none entry comes first and is added even without a session.
    entries.push_back({AccessoryDisplayName(KvCString()), KvCString()});
    if (!Session())
        return;
    GPaperDevices::ForEachDevice(*Session(), [&](GPaperHandlingDevice& device) {
        if (!device.IsOptional() || device.GetKind() != GPaperHandlingDevice::kOutputDevice)
            return;
        KvWString name = GPaperDevices::DisplayText(device.GetDisplayString());
        // An output device with no display string falls back to the kNone text, whereas a feeder
        // falls back to its device name.
        if (name.length() == 0)
            UIHelpers::LoadResourceString(kNone, name);
        entries.push_back({name, device.GetName()});
    });
}

KvCString GInstalledOptionsItem::CurrentAccessory() {
    KvCString name;
    if (Session())
        Session()->MakeAccessor().GetNarrowString(keys::kOutputAccessory, name);
    return name;
}

GPaperHandlingDevice* GInstalledOptionsItem::CurrentDevice() {
    if (!Session())
        return nullptr;
    const KvCString name = CurrentAccessory();
    GPaperHandlingDevice* found = nullptr;
    // An empty name never matches, so the none choice gives null. The first device with the name
    // wins, and the rest are ignored.
    GPaperDevices::ForEachDevice(*Session(), [&](GPaperHandlingDevice& device) {
        if (!found && name.length() > 0 && device.GetName() == name)
            found = &device;
    });
    return found;
}

int GInstalledOptionsItem::HasChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // A change to either the accessory or its model counts, since both controls show one of them.
    return settings.HasChangeRecord(keys::kOutputAccessory) ||
                   settings.HasChangeRecord(keys::kOutputAccessoryModel)
               ? 1
               : 0;
}

void GInstalledOptionsItem::SetAccessory(const KvCString& deviceName) {
    GUISession* session = Session();
    if (!session)
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    const KvCString before = CurrentAccessory();
    settings.SetNarrowString(keys::kOutputAccessory, deviceName);
    // The model is written on every call. It is the found device's selected model, or 0 when the
    // name matches no device (including none).
    GPaperHandlingDevice* device = CurrentDevice();
    settings.SetValue(keys::kOutputAccessoryModel, SHORT(device ? device->GetSelectedModel() : 0));
    // The resets run only for a real change of name: the bin goes back to 1, stapling goes off and
    // the model lock is cleared.
    if (!(before == deviceName)) {
        settings.SetValue(keys::kOutputBin, 1);
        settings.SetValue(keys::kStapling, 0);
        session->MakeInterlockAccessor().SetValue(keys::kAccessoryModelLock, 0);
        // The mailbox names were the old accessory's.
        MPersistentObject* names = settings.FindComposite(keys::kMailboxNames);
        // Only a non-empty mailbox names composite is replaced. The clone keeps the composite
        // itself but has no children, and its change is recorded before the replacement.
        if (names && names->ChildCount() > 0) {
            session->RecordChange(*names, nullptr);
            auto empty = std::unique_ptr<MPersistentObject>(names->CloneTree());
            empty->RemoveAllChildren();
            settings.ReplaceAttribute(keys::kMailboxNames, *empty);
        }
    }
    // Unlike SetFeeder, this passes the settings to the driver even when the name did not change.
    session->PassSettingsToDriver();
}

void GInstalledOptionsItem::SetModel(WORD id) {
    GUISession* session = Session();
    GPaperHandlingDevice* device = CurrentDevice();
    // An id that the current device lacks, or having no device at all, writes nothing.
    if (!session || !device || !device->HasModel(id))
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    SHORT current = 0;
    settings.GetValue(keys::kOutputAccessoryModel, current);
    // The bin and the lock are reset only when the model really changes; the model value is
    // written either way.
    if (current != SHORT(id)) {
        settings.SetValue(keys::kOutputBin, 1);
        session->MakeInterlockAccessor().SetValue(keys::kAccessoryModelLock, 0);
    }
    settings.SetValue(keys::kOutputAccessoryModel, SHORT(id));
    session->PassSettingsToDriver();
}

void GInstalledOptionsItem::ListModels(std::vector<WORD>& ids, std::vector<KvWString>& names) {
    ids.clear();
    names.clear();
    std::vector<WORD> models;
    if (GPaperHandlingDevice* device = CurrentDevice())
        device->ListModels(models);
    // With no device or no listed models, the single model 0 stands in so that the list is never
    // empty before filtering.
    if (models.empty())
        models.push_back(0);
    for (WORD model : models) {
        // The models of an output accessory are its modes (stapler, mailbox, stacker,
        // sorter), named by the accessory-choice map, in which model 0 is no accessory.
        KvWString text;
        const int stringId = GValueStringMaps::FiveEntryChoice(SHORT(model));
        // Models with no string id, or whose text fails to load, are dropped from both vectors
        // together, so ids and names stay parallel. For example, models {0, 3} where 3 maps to no
        // string give ids {0}.
        if (stringId <= 0 || UIHelpers::LoadResourceString(UINT(stringId), text) == 0)
            continue;
        ids.push_back(model);
        names.push_back(text);
    }
}

void GInstalledOptionsWrapper::OnAttach() {
    accessories_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    // Position 1, the model label, is not attached; only the two combos are.
    models_.Attach(DialogWindow(), WORD(ControlIdAt(2)));
    FillAccessories();
    FillModels();
}

void GInstalledOptionsWrapper::FillAccessories() {
    item_->ListAccessories(entries_);
    FillCombo(accessories_, entries_);
}

void GInstalledOptionsWrapper::FillModels() {
    // The model combo's data is the model id itself, not a position as in the accessory combo.
    models_.Clear();
    std::vector<WORD> ids;
    std::vector<KvWString> names;
    item_->ListModels(ids, names);
    for (size_t i = 0; i < ids.size(); ++i)
        models_.AddStringWithData(names[i], LPARAM(ids[i]));
}

void GInstalledOptionsWrapper::UpdateControls(int changed) {
    if (!changed && !item_->HasChanged())
        return;
    const int index = FindEntry(entries_, item_->CurrentAccessory());
    if (index >= 0)
        accessories_.SelectByData(LPARAM(index));
    // The models are refilled on every update because the list depends on the accessory currently
    // stored.
    FillModels();
    models_.SelectByData(LPARAM(item_->GetSettingValue(keys::kOutputAccessoryModel)));
}

void GInstalledOptionsWrapper::UpdateState() {
    const SHORT state = item_->State();
    SetState(state);
    // Any nonzero state disables both combos. With state 0, control 0 is left as SetState set it.
    if (state != 0) {
        EnableControl(0, 0);
        EnableControl(2, 0);
        return;
    }
    GPaperHandlingDevice* device = item_->CurrentDevice();
    // The model combo is enabled only for a device with at least two models whose options were not
    // reported by the printer.
    const bool oneModel = !device || device->GetModelCount() < 2;
    const bool reported =
        item_->GetSettingValue(keys::kDeviceQueryStatus) == GInstalledOptionsItem::kFromPrinter;
    EnableControl(2, oneModel || reported ? 0 : 1);
}

LRESULT GInstalledOptionsWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND &&
        (LOWORD(wParam) == ControlIdAt(0) || LOWORD(wParam) == ControlIdAt(2))) {
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        if (IsReadOnly(*item_))
            return 1;
        if (LOWORD(wParam) == ControlIdAt(0)) {
            item_->SetAccessory(ChosenDevice(accessories_, entries_));
        } else {
            const LRESULT model = models_.SelectedData();
            // No selection sends model 2, which SetModel writes only if the current device has
            // that model.
            item_->SetModel(model < 0 ? WORD(2) : WORD(model));
        }
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

void AddAccessoryGroups(GPageBuild& build) {
    // Each table is closed by a {0, 0} entry. Its rows follow the positions the wrapper comments
    // in the header give, and the output group is added before the feeder group.
    static constexpr GControlEntry kOptionsTable[] = {{7033, 0}, {7035, 0}, {7036, 0}, {0, 0}};
    static constexpr GControlEntry kFeederTable[] = {{7037, 0}, {7038, 0}, {0, 0}};
    build.page.AddGroup(std::make_unique<GInstalledOptionsWrapper>(
        std::make_unique<GInstalledOptionsItem>(&build.session), kOptionsTable));
    build.page.AddGroup(std::make_unique<GAccessoryWrapper>(
        std::make_unique<GAccessoryNamesItem>(&build.session), kFeederTable));
}
