#include "ui/pages/GQuickSetFeature.h"

#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GSessionShared.h"
#include "ui/pages/GWatermarkFeature.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/SettingsKeyTable.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::vector<MPersistentObject*> Children(MPersistentObject* composite) {
    std::vector<MPersistentObject*> children;
    std::unique_ptr<MChildIterator> each(composite ? composite->NewChildIterator() : nullptr);
    while (each && each->Advance())
        if (MPersistentObject* child = each->Current())
            children.push_back(child);
    return children;
}

void IndexByKey(MPersistentObject* composite,
                std::unordered_map<uint32_t, MPersistentObject*>& byKey) {
    for (MPersistentObject* child : Children(composite)) {
        byKey.emplace(child->Key(), child);
        if (child->AsComposite())
            IndexByKey(child, byKey);
    }
}

// Both sections hold settings of the same keys, each once.
bool SameChildKeys(const MPersistentObject& a, const MPersistentObject& b) {
    std::vector<uint32_t> left, right;
    for (MPersistentObject* child : Children(const_cast<MPersistentObject*>(&a)))
        left.push_back(child->Key());
    for (MPersistentObject* child : Children(const_cast<MPersistentObject*>(&b)))
        right.push_back(child->Key());
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right && std::adjacent_find(left.begin(), left.end()) == left.end();
}

bool Same(const KvCString& a, const KvCString& b) {
    return a.length() == b.length() &&
           std::char_traits<char>::compare(a.data(), b.data(), a.length()) == 0;
}

KvCString StringIn(MPersistentObject* in, uint32_t key) {
    auto* text = MClassCast<GStringAttribute>(in ? in->FindByKey(key) : nullptr);
    return text ? text->GetValue() : KvCString();
}

// Puts a value into a quick set, adding it when the set has none.
void SetValueIn(MPersistentObject& entry, uint32_t key, SHORT value) {
    if (auto* found = MClassCast<GValueAttribute>(entry.FindByKey(key)))
        found->SetValue(value);
    else
        entry.AddChild(std::make_unique<GValueAttribute>(value, key));
}

void SetStringIn(MPersistentObject& entry, uint32_t key, const KvCString& text) {
    const GStringAttribute replacement(text, key);
    if (!entry.ReplaceChildByKey(key, &replacement))
        entry.AddChild(std::make_unique<GStringAttribute>(text, key));
}

// The settings of a quick set as the rule of the installed devices reads them, found in one
// walk of the set (every comparison asks the rule, most sets asking for nothing missing),
// keeping what the rule would write apart.
class FittingView final : public setting_rules::SettingsView {
public:
    explicit FittingView(MPersistentObject* entry)
        : found_(entry, setting_rules::kSettingsOfInstalledOptions) {}
    SHORT Read(uint32_t key) const override {
        const auto written = std::find_if(writes_.begin(), writes_.end(),
                                          [key](const auto& write) { return write.first == key; });
        return written != writes_.end() ? written->second : found_.ValueOr(key, 0);
    }
    void Write(uint32_t key, SHORT value) override { writes_.emplace_back(key, value); }
    const std::vector<std::pair<uint32_t, SHORT>>& Writes() const { return writes_; }

private:
    const SettingsKeyTable found_;
    std::vector<std::pair<uint32_t, SHORT>> writes_;
};

// The quick set as the printer prints it now, when that is not as it was saved: a set saved
// while the stacker or the feeder was there still asks for its bin or tray, which applying it
// brings to what is installed; compared as saved, the set just picked would no longer be the
// one shown. Null when the set asks for nothing the printer lacks.
std::unique_ptr<MPersistentObject> FittedEntry(MPersistentObject* entry, GUISession& session) {
    FittingView asked(entry);
    setting_rules::FitToInstalledOptions(asked, session.OptionsInstalled());
    if (asked.Writes().empty())
        return nullptr;
    std::unique_ptr<MPersistentObject> fitted(entry->CloneTree());
    setting_rules::SettingsTreeView tree(fitted.get());
    for (const auto& [key, value] : asked.Writes())
        tree.Write(key, value);
    return fitted;
}

} // namespace

GQuickSetBlock::GQuickSetBlock() = default;
GQuickSetBlock::~GQuickSetBlock() = default;

GQuickSetFeature::GQuickSetFeature(GUISession* session)
    : GFeatureItem(session, keys::kQuickSetName) {
    if (!session)
        return;
    block_ = SessionShared::Acquire<GQuickSetBlock>(*session, keys::kQuickSetBlockLow,
                                                    keys::kQuickSetBlockHigh, sharedId_);
    if (!block_->paperSizes)
        block_->paperSizes = std::make_unique<GCustomPaperSizeFeature>(session);
    watermarks_ = std::make_unique<GWatermarkFeature>(session);
}

GQuickSetFeature::~GQuickSetFeature() {
    watermarks_.reset();
    if (!Session() || !block_)
        return;
    if (block_->users == 1 && block_->poolLoaded)
        StorePool(nullptr);
    SessionShared::Release(*Session(), keys::kQuickSetBlockLow, keys::kQuickSetBlockHigh, sharedId_,
                           block_);
}

KvCString GQuickSetFeature::Text(UINT id) {
    KvWString text;
    UIHelpers::LoadResourceString(id, text);
    return text.toMultiByteText();
}

// --- The pool ----------------------------------------------------------------------------------

MPersistentObject* GQuickSetFeature::Pool() {
    if (!Session() || !block_)
        return nullptr;
    MPersistentObject* pool = Session()->QuicksetPool(nullptr);
    if (pool && !block_->poolLoaded) {
        block_->poolLoaded = true;
        LoadPool();
    }
    return pool;
}

void GQuickSetFeature::LoadPool() {
    MPersistentObject* pool = Session()->QuicksetPool(nullptr);
    std::vector<std::unique_ptr<MPersistentObject>> fresh;
    for (MPersistentObject* entry : Children(pool)) {
        if (entry->Key() == keys::kQuickSetDefaults)
            continue;
        std::unique_ptr<MPersistentObject> clone(entry->CloneTree());
        clone->SetKey(0);
        if (auto* builtIn =
                MClassCast<GValueAttribute>(clone->FindByKey(keys::kQuickSetStringId))) {
            const KvCString name = Text(UINT(WORD(builtIn->GetValue())));
            KvCString second;
            Session()->MakeAccessor().GetNarrowString(keys::kSecondQuickSet, second);
            if (second.length() != 0 && Same(second, name)) {
                SetValueIn(*clone, keys::kPaperSize, SHORT(Session()->QueryDriverWord()));
                SetValueIn(*clone, keys::kOutputBin, DefaultOutputBin());
            }
            SetStringIn(*clone, keys::kQuickSetName, name);
        }
        fresh.push_back(std::move(clone));
    }
    pool->RemoveAllChildren();
    for (auto& entry : fresh)
        pool->AddChild(std::move(entry));
}

bool GQuickSetFeature::StorePool(HWND window) {
    GUISession* session = Session();
    GUIDriver* driver = session ? session->DriverObject() : nullptr;
    GOSFactory* factory = GOSFactory::Instance();
    MPersistentObject* pool = session ? session->QuicksetPool(nullptr) : nullptr;
    if (!driver || !factory || !pool)
        return false;
    if (factory->StoreObject(*driver, KvWString(GUISession::kQuicksetPoolName), *pool))
        return true;
    // The store keeps what it had; the user must know that the sets of this sheet are lost.
    KvWString text, caption;
    UIHelpers::LoadResourceString(kStoreFailed, text);
    UIHelpers::LoadResourceString(kCaption, caption);
    GControlGroup::ShowMessage(window, text.data(), caption.data(), MB_OK | MB_ICONWARNING);
    return false;
}

MPersistentObject* GQuickSetFeature::FindByName(const KvCString& name) {
    for (MPersistentObject* entry : Children(Pool()))
        if (auto* text = MClassCast<GStringAttribute>(entry->FindByKey(keys::kQuickSetName));
            text && Same(text->GetValue(), name))
            return entry;
    return nullptr;
}

bool GQuickSetFeature::NextName(KvCString& name) {
    const std::vector<MPersistentObject*> entries = Children(Pool());
    if (next_ >= entries.size())
        return false;
    name = StringIn(entries[next_++], keys::kQuickSetName);
    return true;
}

bool GQuickSetFeature::FormName(SHORT paper, KvCString& name) {
    const WORD id = WORD(paper);
    if (id < kFirstUserForm || id > kLastUserForm || !block_->paperSizes)
        return false;
    const GCustomMediaSize* form = block_->paperSizes->FindById(id);
    if (!form)
        return false;
    name = form->GetName();
    return true;
}

std::unique_ptr<MPersistentObject> GQuickSetFeature::Capture() {
    auto state = std::make_unique<GState>(0);
    MPersistentObject* settings = Session() ? Session()->Settings() : nullptr;
    MPersistentObject* defaults =
        Session() ? Session()->MakeCapabilityAccessor().FindComposite(keys::kQuickSetDefaults)
                  : nullptr;
    if (!settings || !defaults)
        return state;
    // One walk of the settings answers every key as a search of each would (the first in
    // pre-order), instead of a walk per listed key.
    std::unordered_map<uint32_t, MPersistentObject*> byKey;
    IndexByKey(settings, byKey);
    for (MPersistentObject* listed : Children(defaults))
        if (auto found = byKey.find(listed->Key()); found != byKey.end())
            state->AddChild(found->second->CloneTree());
    if (auto* paper = MClassCast<GValueAttribute>(state->FindByKey(keys::kPaperSize))) {
        const WORD id = WORD(paper->GetValue());
        KvCString form;
        if (FormName(paper->GetValue(), form))
            state->AddChild(std::make_unique<GStringAttribute>(form, keys::kQuickSetFormName));
        else if (id >= kFirstUserForm && id <= kLastUserForm)
            paper->SetValue(kFallbackPaper);
    }
    return state;
}

bool GQuickSetFeature::Matches(const KvCString& name) {
    MPersistentObject* entry = FindByName(name);
    if (!entry || !Session())
        return false;
    if (HoldsTheSettings(entry))
        return true;
    // Only a set that does not hold them as saved is asked of the devices: the set the
    // settings match is compared once, after every change.
    const std::unique_ptr<MPersistentObject> fitted = FittedEntry(entry, *Session());
    return fitted && HoldsTheSettings(fitted.get());
}

bool GQuickSetFeature::HoldsTheSettings(MPersistentObject* entry) {
    MPersistentObject* settings = Session()->Settings();
    MPersistentObject* defaults =
        Session()->MakeCapabilityAccessor().FindComposite(keys::kQuickSetDefaults);
    if (!settings || !defaults)
        return false;
    // What a capture would hold, compared in place: a capture made only to be compared
    // would copy every listed setting into a state that merges each one as it comes.
    std::unordered_map<uint32_t, MPersistentObject*> stored;
    for (MPersistentObject* value : Children(entry))
        if (value->Key() != keys::kQuickSetName)
            stored.emplace(value->Key(), value);
    std::unordered_map<uint32_t, MPersistentObject*> current;
    IndexByKey(settings, current);
    size_t expected = 0;
    for (MPersistentObject* listed : Children(defaults)) {
        const auto found = current.find(listed->Key());
        if (found == current.end())
            continue;
        ++expected;
        const auto held = stored.find(listed->Key());
        if (held == stored.end())
            return false;
        auto* paper = listed->Key() == keys::kPaperSize ? MClassCast<GValueAttribute>(found->second)
                                                        : nullptr;
        const WORD id = paper ? WORD(paper->GetValue()) : 0;
        if (paper && id >= kFirstUserForm && id <= kLastUserForm) {
            auto* heldPaper = MClassCast<GValueAttribute>(held->second);
            KvCString form;
            if (FormName(paper->GetValue(), form)) {
                ++expected;
                const auto heldForm = stored.find(keys::kQuickSetFormName);
                if (!heldPaper || heldPaper->GetValue() != paper->GetValue() ||
                    heldForm == stored.end() ||
                    !Same(StringIn(heldForm->second, keys::kQuickSetFormName), form))
                    return false;
            } else if (!heldPaper || heldPaper->GetValue() != kFallbackPaper) {
                return false;
            }
            continue;
        }
        if (!held->second->IsSameContents(found->second))
            return false;
    }
    return stored.size() == expected;
}

bool GQuickSetFeature::NoLongerMatches() {
    KvCString name;
    if (!Session() || !Session()->MakeAccessor().GetNarrowString(keys::kQuickSetName, name))
        return true;
    return !Matches(name);
}

int GQuickSetFeature::SelectionChanged() {
    GUISession* session = Session();
    if (!session)
        return 0;
    for (uint32_t key : {keys::kQuickSetName, keys::kQuickSetEdited, uint32_t(keys::kQuickSetPool)})
        if (session->MatchChangeRecord(key, nullptr))
            return 1;
    return 0;
}

bool GQuickSetFeature::HasMultifunctionFinisher() {
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT unit = 0;
    KvCString accessory;
    return settings.GetValue(keys::kDuplexAvailable, unit) && unit == 1 &&
           settings.GetNarrowString(keys::kOutputAccessory, accessory) &&
           Same(accessory, KvCString(kMultifunctionFinisher));
}

SHORT GQuickSetFeature::DefaultOutputBin() {
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT rule = 0, choice = 0;
    if (!settings.GetValue(keys::kQuickSetBinRule, rule) || rule != 1)
        return 1;
    settings.GetValue(keys::kQuickSetBinChoice, choice);
    if (choice < 0)
        return 1;
    if (choice <= 2)
        return 2;
    return choice == 3 ? 12 : 1;
}

// --- Changing the pool -------------------------------------------------------------------------

bool GQuickSetFeature::Save(const KvCString& name, HWND window) {
    MPersistentObject* pool = Pool();
    if (!pool)
        return false;
    if (Children(pool).size() > block_->limit) {
        KvWString text, caption;
        UIHelpers::LoadResourceString(kTooMany, text);
        UIHelpers::LoadResourceString(kCaption, caption);
        GControlGroup::ShowMessage(window, text.data(), caption.data(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    Session()->RecordChange(*pool, nullptr);
    if (MPersistentObject* same = FindByName(name))
        delete pool->RemoveChild(same);
    std::unique_ptr<MPersistentObject> entry = Capture();
    entry->AddChild(std::make_unique<GStringAttribute>(name, keys::kQuickSetName));
    pool->AddChild(std::move(entry));
    return true;
}

bool GQuickSetFeature::Rename(const KvCString& oldName, const KvCString& newName) {
    MPersistentObject* pool = Pool();
    if (!pool)
        return false;
    Session()->RecordChange(*pool, nullptr);
    MPersistentObject* entry = FindByName(oldName);
    if (!entry)
        return false;
    for (MPersistentObject* other : Children(pool))
        if (other != entry && Same(StringIn(other, keys::kQuickSetName), newName))
            delete pool->RemoveChild(other);
    SetStringIn(*entry, keys::kQuickSetName, newName);
    Session()->MakeAccessor().SetNarrowString(keys::kQuickSetName, newName);
    return true;
}

bool GQuickSetFeature::Remove(const KvCString& name) {
    MPersistentObject* pool = Pool();
    MPersistentObject* entry = FindByName(name);
    if (!pool || !entry)
        return false;
    Session()->RecordChange(*pool, nullptr);
    delete pool->RemoveChild(FindByName(name));
    return true;
}

void GQuickSetFeature::RefreshOutputBin(const KvCString& name) {
    if (MPersistentObject* entry = FindByName(name))
        SetValueIn(*entry, keys::kOutputBin, DefaultOutputBin());
}

void GQuickSetFeature::RebuildDefault(const KvCString& name) {
    MPersistentObject* pool = Pool();
    MPersistentObject* defaults =
        Session()->MakeCapabilityAccessor().FindComposite(keys::kQuickSetDefaults);
    if (!pool || !defaults)
        return;
    if (MPersistentObject* old = FindByName(name))
        delete pool->RemoveChild(old);
    std::unique_ptr<MPersistentObject> entry(defaults->CloneTree());
    entry->SetKey(0);
    SetValueIn(*entry, keys::kPaperSize, SHORT(Session()->QueryDriverWord()));
    SetValueIn(*entry, keys::kOutputBin, DefaultOutputBin());
    SetStringIn(*entry, keys::kQuickSetName, name);
    pool->AddChild(std::move(entry));
}

void GQuickSetFeature::WriteOver(MPersistentObject& settings, MPersistentObject& current,
                                 const MPersistentObject& value, GKeyPath& path) {
    if (current.IsSameContents(&value))
        return;
    // A section is written setting by setting, so that each page hears of the change of
    // its own setting (the pages-per-sheet group of 266 in 329), not of the section's. One
    // whose settings are not those of the set's (a set saved by a driver whose quality preset
    // had other fields) is written whole, as a setting is: merged, it would keep fields the
    // set does not have, and the set picked would not be the set shown.
    if (current.AsComposite() && current.classId() == value.classId() &&
        SameChildKeys(current, value)) {
        std::unordered_map<uint32_t, MPersistentObject*> held;
        for (MPersistentObject* child : Children(&current))
            held.emplace(child->Key(), child);
        path.push_back(current.Key());
        for (MPersistentObject* child : Children(const_cast<MPersistentObject*>(&value)))
            WriteOver(settings, *held.at(child->Key()), *child, path);
        path.pop_back();
        return;
    }
    // A setting that a search by its key would not find is named by the sections it lies
    // in, as the page that writes it names it.
    const bool foundByKey = settings.FindByKey(current.Key()) == &current;
    Session()->RecordChange(current, foundByKey || path.empty() ? nullptr : &path);
    settings.ReplaceChild(&current, &value);
}

void GQuickSetFeature::Apply(const KvCString& name, HWND window) {
    GUISession* session = Session();
    MPersistentObject* entry = FindByName(name);
    MPersistentObject* settings = session ? session->Settings() : nullptr;
    if (!entry || !settings)
        return;
    GSettingsAccessor access = session->MakeAccessor();
    access.SetValue(keys::kQuickSetEdited, 0);
    access.SetNarrowString(keys::kQuickSetName, name);
    std::unique_ptr<MPersistentObject> applied(entry->CloneTree());
    for (MPersistentObject* value : Children(applied.get())) {
        const uint32_t key = value->Key();
        if (key == keys::kQuickSetName || key == keys::kQuickSetFormName)
            continue;
        if (MPersistentObject* current = settings->FindByKey(key)) {
            GKeyPath path;
            WriteOver(*settings, *current, *value, path);
        }
    }
    const KvCString form = StringIn(applied.get(), keys::kQuickSetFormName);
    SHORT paper = 0;
    access.GetValue(keys::kPaperSize, paper);
    // A custom size's id is its place among the forms, which a deletion moves: the form the
    // set was saved on is found by its name (a set of an older driver has its number alone).
    // Only when it is gone does the set fall back, as it must not keep naming a paper nobody
    // has; either way the set is saved again on the paper it now has.
    if (const WORD id = WORD(paper); id >= kFirstUserForm && id <= kLastUserForm) {
        std::optional<SHORT> now;
        if (form.length() != 0) {
            const GCustomMediaSize* found =
                block_->paperSizes ? block_->paperSizes->FindByName(form) : nullptr;
            if (!found || found->GetId() != id)
                now = found ? SHORT(found->GetId()) : kFallbackPaper;
        } else if (KvCString known; !FormName(paper, known)) {
            now = kFallbackPaper;
        }
        if (now) {
            access.SetValue(keys::kPaperSize, *now);
            Save(name, window);
        }
    }
    KvCString watermark;
    const bool named = access.GetNarrowString(keys::kWatermarkName, watermark) != 0;
    const bool gone = named && watermark.length() != 0 && !watermarks_->FindByName(watermark);
    // A watermark deleted since the set was saved must not stay chosen under a name nobody
    // has: the set falls back to none, as it falls back from a custom size that is gone.
    if (gone)
        watermarks_->SelectByName(KvCString());
    if (!named || gone)
        Save(name, window);
    // After the set is saved again: it keeps the bin or tray of a device that may come back.
    session->FitToInstalledOptions();
}
