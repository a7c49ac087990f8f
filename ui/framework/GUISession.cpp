/*
 * Holds the editing state of a configuration UI: the host's settings and capabilities, an
 * interlock composite for the rules, change records kept in nested brackets and snapshots, and the
 * interlock rules that settle changed keys. Writes through the accessors it hands out are reported
 * here, and each record feeds both undo (RevertChanges, PopSnapshot) and settling (SettleChanges,
 * first run from CallHostHook with initial 1). ResetToDefaults swaps in the driver's defaults but
 * keeps two sections and the interlock composite. The quick-set pool is loaded on demand and
 * stored back when the session ends.
 */
#include "ui/framework/GUISession.h"

#include "model/GAttributeComposite.h"
#include "model/GOsVersionInfo.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/StringConversions.h"
#include "persist/MChildIterator.h"
#include "platform/ui/User.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISessionHost.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <string>

GUISession::GUISession(GUISessionHost& host) : host_(host) {
    capabilities_ = host.Capabilities();
    settings_ = host.Settings();
    if (settings_) {
        // A composite left in the settings by an earlier sheet holds that sheet's locks; the
        // rules of this one start from none.
        if (MPersistentObject* stale = InterlockComposite())
            delete settings_->RemoveChild(stale);
        settings_->AddChild(std::make_unique<GAttributeComposite>(keys::kInterlocks));
    }
    if (GUIDriver* driver = host.DriverObject())
        defaults_.reset(driver->GetDefaultSettings());
}

GUISession::~GUISession() {
    // The pool is stored only if it was loaded, created or restored during the session.
    if (quicksetPool_) {
        GUIDriver* driver = host_.DriverObject();
        GOSFactory* factory = GOSFactory::Instance();
        if (driver && factory)
            factory->StoreObject(*driver, KvWString(kQuicksetPoolName), *quicksetPool_);
    }
}

// --- Settling --------------------------------------------------------------------------------

void GUISession::SettleChanges(int initial) {
    // Listeners write settings while they run; a nested call returns at once and leaves its keys
    // in changedKeys_ for the next pass.
    if (running_)
        return;
    running_ = 1;
    std::vector<uint32_t> pending = std::move(changedKeys_);
    // A moved-from vector is in an unspecified state, so it is cleared explicitly.
    changedKeys_.clear();
    bool firstPass = true;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // With initial 1 the first pass runs even with no keys; later passes run only while the
        // previous pass produced keys, up to kMaxPasses. For example, a rule writes key 5 in pass
        // 0, another reacts to it in pass 1 without writing, and pass 2 stops.
        if (pending.empty() && (initial == 0 || !firstPass))
            break;
        if (firstPass)
            for (auto& listener : listeners_)
                listener->Reset();
        for (auto& listener : listeners_)
            listener->Apply(pending, initial);
        pending = std::move(changedKeys_);
        changedKeys_.clear();
        firstPass = false;
    }
    running_ = 0;
}

void GUISession::AddListener(std::unique_ptr<GInterlockRule> rule) {
    if (rule)
        listeners_.push_back(std::move(rule));
}

// --- Brackets and records ----------------------------------------------------------------------

DWORD GUISession::BeginChange(HWND window) {
    // Only the outermost bracket sets the window and starts empty lists; nested calls just count.
    // The answer is the nesting before the call.
    const WORD before = nesting_++;
    if (before == 0) {
        changeWindow_ = window;
        records_.clear();
        changedKeys_.clear();
    }
    return before;
}

WORD GUISession::EndChange() {
    if (nesting_ == 0)
        return 0;
    if (--nesting_ == 0)
        changeWindow_ = nullptr;
    return nesting_;
}

void GUISession::RecordChange(const MPersistentObject& attribute, const GKeyPath* path) {
    records_.push_back(std::make_unique<GChangeRecord>(attribute, path));
    changedKeys_.push_back(attribute.Key());
    // Each open snapshot keeps only the record of a key's first write since that snapshot was
    // pushed: a key written twice keeps the record of the first write.
    for (auto& snapshot : snapshots_) {
        const uint32_t key = attribute.Key();
        const bool held = std::any_of(snapshot->begin(), snapshot->end(),
                                      [key](const auto& record) { return record->Key() == key; });
        if (!held)
            snapshot->push_back(std::make_unique<GChangeRecord>(attribute, path));
    }
}

int GUISession::MatchChangeRecord(uint32_t key, const GKeyPath* path) const {
    for (const auto& record : records_)
        if (record->Key() == key)
            return GChangeRecord::PathsMatch(record->Path(), path) ? 1 : 0;
    return 0;
}

void GUISession::ApplyRecord(GSettingsAccessor& view, const GChangeRecord& record) {
    const uint32_t key = record.Key();
    // Custom sizes are never restored, and the quick-set pool is restored into the session's own
    // copy instead of the settings.
    if (key == keys::kCustomSizes)
        return;
    if (key == keys::kQuickSetPool) {
        quicksetPool_.reset(record.Attribute().CloneTree());
        return;
    }
    if (const GKeyPath* path = record.Path())
        for (uint32_t step : *path)
            if (!view.Descend(step))
                return; // the sub-composite is gone: writing elsewhere would corrupt
    view.ReplaceAttribute(key, record.Attribute());
}

void GUISession::ApplyChangeRecords(const GChangeRecordList& records) {
    for (const auto& record : records) {
        // Every path is followed from the settings, not from where the last one ended.
        GSettingsAccessor view = MakeAccessor();
        if (record)
            ApplyRecord(view, *record);
    }
    SetChanged(1);
}

void GUISession::RevertChanges() {
    // Outside a bracket nothing is reverted, even if records from the last bracket remain.
    if (nesting_ == 0)
        return;
    // Newest first, so that a key changed several times ends with its oldest value.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
        GSettingsAccessor view = MakeAccessor();
        ApplyRecord(view, **record);
    }
    SetChanged(1);
    // The records are dropped, so a second revert in the same bracket changes nothing.
    records_.clear();
    changedKeys_.clear();
}

void GUISession::PushSnapshot() { snapshots_.push_back(std::make_unique<GChangeRecordList>()); }

void GUISession::PopSnapshot(int revert) {
    if (snapshots_.empty())
        return;
    std::unique_ptr<GChangeRecordList> top = std::move(snapshots_.back());
    snapshots_.pop_back();
    // Any other value drops the snapshot without applying it.
    if (revert == 1)
        ApplyChangeRecords(*top);
}

// Inside a nested bracket the answer is always 0; at nesting 0 or 1 it is the flag.
int GUISession::IsChanged() { return nesting_ > 1 ? 0 : changed_; }

LRESULT GUISession::CallHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first hook call settles with initial 1, so every rule is reset and runs once even before
    // any key has changed.
    if (!firstSettleDone_) {
        SettleChanges(1);
        firstSettleDone_ = 1;
    }
    LRESULT result = 0;
    host_.CallHostHook(window, message, wParam, lParam, result);
    return result;
}

// --- Defaults ------------------------------------------------------------------------------------

void GUISession::ResetToDefaults() {
    GUIDriver* driver = host_.DriverObject();
    std::unique_ptr<MPersistentObject> fresh(driver ? driver->GetDefaultSettings() : nullptr);
    if (!fresh || !settings_)
        return;
    // For each of the two sections, the current copy survives: when the settings have one, it is
    // given the defaults' copy through AssignIfChanged if it is a flagged object, then replaces
    // the defaults' copy. Otherwise the defaults keep their own.
    for (uint32_t key : {keys::kExtensionSettings, keys::kWatermarkSection}) {
        std::unique_ptr<MPersistentObject> theirs(fresh->RemoveChildByKey(key));
        std::unique_ptr<MPersistentObject> ours(settings_->RemoveChildByKey(key));
        if (!ours) {
            if (theirs)
                fresh->AddChild(std::move(theirs));
            continue;
        }
        if (theirs)
            if (auto* flagged = MClassCast<MFlaggedObject>(ours.get()))
                flagged->AssignIfChanged(MClassCast<MFlaggedObject>(theirs.get()));
        fresh->AddChild(std::move(ours));
    }
    // The interlock composite moves over, so the rules' state outlives the reset.
    if (MPersistentObject* interlock = InterlockComposite())
        fresh->AddChild(std::unique_ptr<MPersistentObject>(settings_->RemoveChild(interlock)));
    // The host takes the new composite before the old one is deleted, so neither the host nor the
    // session is left pointing at freed settings.
    MPersistentObject* old = host_.ReplaceSettings(fresh.get());
    settings_ = fresh.release();
    delete old;
    SetChanged(1);
}

// --- The quick-set pool and the network tool ----------------------------------------------------

MPersistentObject* GUISession::QuicksetPool(int* found) {
    // found ends 1 when the pool was already loaded or is restored, and 0 when an empty one has to
    // be made.
    if (found)
        *found = 1;
    if (!quicksetPool_) {
        GUIDriver* driver = host_.DriverObject();
        GOSFactory* factory = GOSFactory::Instance();
        if (driver && factory)
            quicksetPool_.reset(factory->RestoreObject(*driver, KvWString(kQuicksetPoolName)));
        if (!quicksetPool_) {
            quicksetPool_ = std::make_unique<GAttributeComposite>(keys::kQuickSetPool);
            if (found)
                *found = 0;
        }
    }
    return quicksetPool_.get();
}

WORD GUISession::StartNetworkTool() {
    GOSFactory* factory = GOSFactory::Instance();
    GOsVersionInfo version;
    if (factory)
        factory->GetOsVersion(version);
    // The tool runs hidden as the module directory, a backslash and the tool name, followed by /P
    // and /D with the quoted, narrowed printer and driver names. The device is queried afterwards
    // whether or not the tool ran.
    if (version.GetFamily() != kNoNetworkToolFamily) {
        KvWString directory;
        if (factory)
            factory->GetModuleDirectory(directory);
        KvCString folder, printer, driverName;
        NarrowString(directory, folder);
        NarrowString(host_.PrinterName(), printer);
        NarrowString(host_.DriverName(), driverName);
        std::string command(folder.data(), folder.length());
        command += '\\';
        command += kNetworkTool;
        command += " /P \"";
        command.append(printer.data(), printer.length());
        command += "\" /D \"";
        command.append(driverName.data(), driverName.length());
        command += '"';
        WinExec(command.c_str(), SW_HIDE);
    }
    GUIDriver* driver = host_.DriverObject();
    // The device's answer is cut to 16 bits; it is 0 without a driver.
    const WORD answer = driver ? static_cast<WORD>(driver->QueryDevice(1)) : 0;
    if (auto convert = GUIFeatureServices::Installed().configToSettings)
        convert(*this);
    SetChanged(1);
    return answer;
}

DWORD GUISession::PassSettingsToDriver() {
    if (GUIDriver* driver = host_.DriverObject())
        driver->ApplyDeviceSettings(settings_);
    SetChanged(1);
    return 1;
}

// Only the two low bits of the host's mode are kept: 7 becomes 3.
DWORD GUISession::AccessMode() { return host_.AccessMode() & 3; }

WORD GUISession::QueryFeatureState(WORD) { return 0; }

// --- Views ---------------------------------------------------------------------------------------

GSettingsAccessor GUISession::MakeAccessor() { return GSettingsAccessor(settings_, this, 0); }

GSettingsAccessor GUISession::MakeCapabilityAccessor() {
    // The capability and device views are read-only; the settings and interlock views are writable
    // and report to this session.
    return GSettingsAccessor(capabilities_, this, 1);
}

GSettingsAccessor GUISession::MakeInterlockAccessor() {
    return GSettingsAccessor(InterlockComposite(), this, 0);
}

GSettingsAccessor GUISession::MakeDeviceAccessor() {
    return GSettingsAccessor(defaults_.get(), this, 1);
}

MPersistentObject* GUISession::InterlockComposite() {
    if (!settings_)
        return nullptr;
    // A direct child: the settings may hold a 283 of their own deeper down.
    std::unique_ptr<MChildIterator> children(settings_->NewChildIterator());
    while (children && children->Advance())
        if (MPersistentObject* child = children->Current();
            child && child->Key() == keys::kInterlocks && child->AsComposite())
            return child;
    return nullptr;
}

// --- Finders
// ---------------------------------------------------------------------------------------

void GUISession::AddInterlockValue(std::unique_ptr<MPersistentObject> attribute) {
    // Without an interlock composite the attribute is destroyed instead of added.
    if (MPersistentObject* interlock = InterlockComposite())
        interlock->AddChild(std::move(attribute));
}

std::unique_ptr<MPersistentObject> GUISession::RemoveInterlockValue(uint32_t key) {
    MPersistentObject* interlock = InterlockComposite();
    return std::unique_ptr<MPersistentObject>(interlock ? interlock->RemoveChildByKey(key)
                                                        : nullptr);
}

MPersistentObject* GUISession::FindInterlockValue(uint32_t key) {
    MPersistentObject* interlock = InterlockComposite();
    return interlock ? interlock->FindByKey(key) : nullptr;
}

MPersistentObject* GUISession::WatermarkList() {
    return settings_ ? settings_->FindByKey(keys::kWatermarks) : nullptr;
}

MPersistentObject* GUISession::FindMailboxNames() {
    return settings_ ? settings_->FindByKey(keys::kMailboxNames) : nullptr;
}

MPersistentObject* GUISession::FindUserMediaNames() {
    return settings_ ? settings_->FindByKey(keys::kUserMediaNames) : nullptr;
}

setting_rules::InstalledOptions GUISession::OptionsInstalled() {
    return setting_rules::OptionsInstalled(
        settings_ ? settings_->FindByKey(keys::kInstalledOptions) : nullptr,
        capabilities_ ? capabilities_->FindByKey(keys::kPaperHandlingDevices) : nullptr);
}

void GUISession::FitToInstalledOptions() {
    // Writes go through GRulesView's copy of the accessor, so each one is recorded as a change.
    GRulesView view(MakeAccessor());
    setting_rules::FitToInstalledOptions(view, OptionsInstalled());
}

SHORT GUISession::SquareResolution() {
    MPersistentObject* list =
        capabilities_ ? capabilities_->FindByKey(keys::kResolutions) : nullptr;
    if (!list)
        return kNoSquareResolution;
    std::unique_ptr<MChildIterator> entries(list->NewChildIterator());
    // Only the first entry of the resolution list counts: 600 by 600 answers 600, and 600 by 1200
    // answers kNoSquareResolution.
    if (!entries || !entries->Advance() || !entries->Current())
        return kNoSquareResolution;
    MPersistentObject* first = entries->Current();
    auto* x = MClassCast<GValueAttribute>(first->FindByKey(keys::kResolutionX));
    auto* y = MClassCast<GValueAttribute>(first->FindByKey(keys::kResolutionY));
    if (!x || !y || x->GetValue() != y->GetValue())
        return kNoSquareResolution;
    return x->GetValue();
}

void GUISession::HelpFilePath(KvWString& path) {
    KvWString directory;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetModuleDirectory(directory);
    KvWString name;
    MakeCapabilityAccessor().GetString(keys::kHelpFile, name);
    // The module directory, a backslash, then the capabilities' help file name; with no name the
    // path ends in the backslash.
    std::u16string text(directory.data(), directory.length());
    text += u'\\';
    text.append(name.data(), name.length());
    path = KvWString(text.c_str());
}

MPersistentObject* GUISession::CustomSizeMedia(WORD sizeId, WORD xResolution, WORD yResolution) {
    GCustomPaperSizes* sizes = GUIFeatureServices::Installed().customSizes;
    MPersistentObject* interlock = InterlockComposite();
    if (!sizes || !interlock)
        return nullptr;
    std::unique_ptr<MPersistentObject> media(
        sizes->MakeMedia(*this, sizeId, xResolution, yResolution));
    if (!media)
        return nullptr;
    media->SetKey(keys::kCustomSizeMedia);
    // Any earlier entry under kCustomSizeMedia is removed and destroyed first, so the lookup finds
    // the new one.
    RemoveInterlockValue(keys::kCustomSizeMedia);
    interlock->AddChild(std::move(media));
    // The composite refuses what is no attribute; then there is none.
    return interlock->FindByKey(keys::kCustomSizeMedia);
}

DWORD GUISession::EnumMediaNames(MediaNameCallback callback, void* context, DWORD customSizes) {
    GUIDriver* driver = host_.DriverObject();
    return driver ? driver->EnumMediaNames(callback, context, customSizes, settings_) : 0;
}

// These ignore their arguments and answer 0.
DWORD GUISession::ForwardThree(DWORD, DWORD, DWORD) { return 0; }
DWORD GUISession::ForwardTwoA(DWORD, DWORD) { return 0; }
DWORD GUISession::ForwardTwoB(DWORD, DWORD) { return 0; }
DWORD GUISession::ForwardOne(DWORD) { return 0; }

WORD GUISession::QueryDriverWord() {
    GUIDriver* driver = host_.DriverObject();
    return driver ? driver->GetDefaultPaper() : 0;
}

GUIDriver* GUISession::DriverObject() { return host_.DriverObject(); }

// --- Shared objects
// --------------------------------------------------------------------------------

WORD GUISession::AddSharedObject(std::unique_ptr<GUISharedObject> object) {
    if (!object)
        return 0;
    WORD id = nextSharedId_;
    // Ids start at nextSharedId_ and skip 0 and ids in use; after 65535 the WORD wraps to 0, which
    // is skipped. Since no id is 0, an answer of 0 means no object was given.
    while (id == 0 || shared_.count(id))
        ++id;
    nextSharedId_ = static_cast<WORD>(id + 1);
    // A new object starts with one user, the caller.
    shared_[id] = Shared{std::move(object), 1};
    return id;
}

GUISharedObject* GUISession::SharedObject(WORD id) {
    auto found = shared_.find(id);
    return found == shared_.end() ? nullptr : found->second.object.get();
}

bool GUISession::RetainSharedObject(WORD id) {
    auto found = shared_.find(id);
    if (found == shared_.end())
        return false;
    ++found->second.users;
    return true;
}

void GUISession::ReleaseSharedObject(WORD id) {
    auto found = shared_.find(id);
    // The entry and its object are destroyed when the last user releases it; unknown ids are
    // ignored.
    if (found != shared_.end() && --found->second.users <= 0)
        shared_.erase(found);
}
