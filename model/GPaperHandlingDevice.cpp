/*
 * Keeps a paper-handling device's models in sixteen vectors chosen by id modulo 16, and keeps the
 * selected id valid as models come and go. Find, Enter and Take are the only paths into a bucket.
 * Enter and Take also keep modelCount_ equal to the number of entries, which Save writes ahead of
 * the models. ForEachEntry fixes the table order that listing, saving and the child-count queries
 * share. Restore clears the table before reading, and NewChildIterator hands iteration to the
 * selected model.
 */
#include "model/GPaperHandlingDevice.h"

#include "kv/KvFactory.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <utility>

KV_REGISTER_CLASS(GPaperHandlingDevice);

// A device that is not optional starts installed whatever installed says: (name, 0, 0, 0, ...)
// gives installed_ 1, so construction never makes the not-optional, not-installed state that
// RestoredDamage reports.
GPaperHandlingDevice::GPaperHandlingDevice(const char* name, LONG kind, LONG optional,
                                           LONG installed, LONG detectMode, LONG detectModel,
                                           uint32_t key)
    : MFlaggedObject(key), name_(name), kind_(kind), optional_(optional),
      installed_(optional == 0 ? 1 : installed), detectMode_(detectMode),
      detectModel_(detectModel) {}

GPaperHandlingDevice::GPaperHandlingDevice(WORD displayId, const char* name, LONG kind,
                                           LONG optional, LONG installed, LONG detectMode,
                                           LONG detectModel, const char* displayText,
                                           const char* displayModule, uint32_t key)
    : GPaperHandlingDevice(name, kind, optional, installed, detectMode, detectModel, key) {
    displayName_ = GDisplayString(displayId, displayText, displayModule);
}

GPaperHandlingDevice::~GPaperHandlingDevice() = default;

// --- The model table ------------------------------------------------------------------------

template <class Visit>
void GPaperHandlingDevice::ForEachEntry(Visit visit) const {
    // Buckets go from 0 to 15, each in insertion order: ids 17, 2 and 1 entered in that order come
    // out as 17, 1, 2.
    for (const Bucket& bucket : table_) {
        for (const Entry& entry : bucket)
            visit(entry);
    }
}

namespace {

// The entry under id in a bucket, or the bucket's end.
template <class Bucket>
auto Locate(Bucket& bucket, WORD id) {
    // A linear scan of one bucket; Enter never puts a second entry under an id, so the first match
    // is the only one.
    return std::find_if(bucket.begin(), bucket.end(),
                        [id](const auto& entry) { return entry.id == id; });
}

} // namespace

const GPaperHandlingDevice::Entry* GPaperHandlingDevice::Find(WORD id) const {
    const Bucket& bucket = BucketOf(id);
    const auto entry = Locate(bucket, id);
    // The pointer points into the bucket's vector, so any later Enter or Take on that bucket can
    // leave it dangling.
    return entry == bucket.end() ? nullptr : &*entry;
}

void GPaperHandlingDevice::Enter(WORD id, GCountedPtr model) {
    Bucket& bucket = BucketOf(id);
    if (const auto entry = Locate(bucket, id); entry != bucket.end()) {
        entry->model = std::move(model);
        return;
    }
    // Only a new id grows the count; a replaced model keeps its entry's place and leaves
    // modelCount_ as it was.
    bucket.push_back({id, std::move(model)});
    ++modelCount_;
}

GCountedPtr GPaperHandlingDevice::Take(WORD id) {
    Bucket& bucket = BucketOf(id);
    const auto entry = Locate(bucket, id);
    if (entry == bucket.end())
        return GCountedPtr();
    GCountedPtr model = std::move(entry->model);
    bucket.erase(entry);
    --modelCount_;
    return model;
}

void GPaperHandlingDevice::Clear() {
    for (Bucket& bucket : table_)
        bucket.clear();
    // selected_ is left as it is; Restore reads a new selected_ right after calling this.
    modelCount_ = 0;
}

bool GPaperHandlingDevice::AddModel(WORD id, MPersistentObject* model) {
    // A device holding itself would iterate itself without end.
    if (!model || model == this)
        return false;
    // The reference comes first, so that re-adding the model already held under id does
    // not delete it on the way.
    GCountedPtr held(model);
    // Re-adding an id moves it to the end of its bucket: with 1 and 17 in bucket 1, adding 1 again
    // gives the order 17, 1.
    Take(id).Release();
    Enter(id, std::move(held));
    // With nothing selected, an add under id 0 leaves selected_ at 0, since that id means no
    // selection.
    if (selected_ == 0)
        selected_ = id;
    return true;
}

MPersistentObject* GPaperHandlingDevice::RemoveModel(WORD id) {
    GCountedPtr taken = Take(id);
    if (!taken)
        return nullptr;
    if (id == selected_) {
        selected_ = 0;
        // The front of the first non-empty bucket is the first entry in table order.
        const auto first = std::find_if(table_.begin(), table_.end(),
                                        [](const Bucket& bucket) { return !bucket.empty(); });
        if (first != table_.end())
            selected_ = first->front().id;
    }
    return taken.Detach();
}

MPersistentObject* GPaperHandlingDevice::GetModel(WORD id) const {
    const Entry* entry = Find(id);
    return entry ? entry->model.Get() : nullptr;
}

bool GPaperHandlingDevice::HasModel(WORD id) const { return Find(id) != nullptr; }

std::string GPaperHandlingDevice::RestoredDamage() const {
    if (kind_ != kInputDevice && kind_ != kOutputDevice)
        return "its kind is " + std::to_string(kind_) + ", neither input (0) nor output (1)";
    if (!optional_ && !installed_)
        return "it is not optional, yet not installed";
    if (selected_ != 0 && !HasModel(selected_))
        return "its selected model " + std::to_string(selected_) + " is none of its models";
    // Only a model under a non-zero id can be selected, so a table holding just id 0 with nothing
    // selected passes.
    bool selectable = false;
    ForEachEntry([&selectable](const Entry& entry) { selectable |= entry.id != 0; });
    if (selected_ == 0 && selectable)
        return "none of its models is selected";
    // Valid modes run from kDetectNone (0) to kDetectByModel (3); the checks stop at the first
    // failure found.
    if (detectMode_ < kDetectNone || detectMode_ > kDetectByModel)
        return "its detect mode is " + std::to_string(detectMode_);
    return {};
}

void GPaperHandlingDevice::ListHeldParts(std::vector<MPersistentObject*>& parts) const {
    // Appends without emptying parts first, unlike ListModels; the pointers are borrowed from the
    // table.
    ForEachEntry([&parts](const Entry& entry) { parts.push_back(entry.model.Get()); });
}

bool GPaperHandlingDevice::SelectModel(WORD id) {
    if (!HasModel(id))
        return false;
    selected_ = id;
    return true;
}

void GPaperHandlingDevice::ListModels(std::vector<WORD>& ids) const {
    ids.clear();
    ForEachEntry([&ids](const Entry& entry) { ids.push_back(entry.id); });
}

uint32_t GPaperHandlingDevice::GetMinChildCount() const {
    uint32_t smallest = 0;
    ForEachEntry([&smallest](const Entry& entry) {
        // Models without children are skipped: counts 0, 3 and 2 give 2, and all zero gives 0.
        const uint32_t count = entry.model->ChildCount();
        if (count != 0 && (smallest == 0 || count < smallest))
            smallest = count;
    });
    return smallest;
}

uint32_t GPaperHandlingDevice::GetMaxChildCount() const {
    uint32_t largest = 0;
    ForEachEntry(
        [&largest](const Entry& entry) { largest = std::max(largest, entry.model->ChildCount()); });
    return largest;
}

uint32_t GPaperHandlingDevice::SelectedModelChildCount() const {
    const MPersistentObject* model = selected_ != 0 ? GetModel(selected_) : nullptr;
    return model ? model->ChildCount() : 0;
}

// --- The device's own fields ----------------------------------------------------------------

void GPaperHandlingDevice::SetOptional(LONG optional) {
    optional_ = optional;
    if (optional == 0)
        installed_ = 1;
}

bool GPaperHandlingDevice::SetInstalled(LONG installed) {
    if (optional_ == 0)
        return false;
    installed_ = installed;
    return true;
}

LONG GPaperHandlingDevice::SetDetectMode(LONG detectMode) {
    // std::exchange stores the new mode and returns the old one; no range check is made.
    return std::exchange(detectMode_, detectMode);
}

LONG GPaperHandlingDevice::SetDetectModel(LONG detectModel) {
    return std::exchange(detectModel_, detectModel);
}

// --- Persistent object ----------------------------------------------------------------------

// Every entry holds a model, so the count written is the number of models that follow.
void GPaperHandlingDevice::Save(MFieldWriter out) const {
    // Restore reads the fields back in exactly this order, so the two must change together.
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutString(name_);
    out.PutLong(kind_).PutLong(optional_).PutLong(installed_).PutUShort(selected_);
    out.PutULong(modelCount_);
    ForEachEntry(
        [&out](const Entry& entry) { out.PutUShort(entry.id).PutObject(entry.model.Get()); });
    out.PutLong(detectMode_).PutLong(detectModel_).PutObject(&displayName_);
}

void GPaperHandlingDevice::Restore(MFieldReader in) {
    ULONG version = 0;
    // A newer version returns before Clear, so the device keeps its fields and models.
    if (!in.ReadBase<MFlaggedObject>(*this).GetULong(version) || version > kVersion)
        return;
    Clear();
    in.GetString(name_);
    in.GetLong(kind_);
    in.GetLong(optional_);
    in.GetLong(installed_);
    // The stored selection is taken as it is, even when no stored model has that id.
    in.GetUShort(selected_);
    // The stored count reserves nothing: the loop ends with the input.
    ULONG count = 0;
    in.GetULong(count);
    for (ULONG i = 0; i < count; ++i) {
        WORD id = 0;
        GCountedPtr model;
        if (!in.GetUShort(id))
            break;
        const bool whole = in.GetShared(model);
        // A nil model is left out and a repeated id replaces the earlier one, so modelCount_ can
        // end below the stored count.
        if (model)
            Enter(id, std::move(model));
        // A model read only in part is still entered before the loop stops.
        if (!whole)
            break;
    }
    if (version == kVersion) {
        in.GetLong(detectMode_);
        in.GetLong(detectModel_);
        in.GetInto(displayName_);
    } else {
        detectMode_ = kDetectNameInText;
        // Derived from the models actually restored: two or more give 1, otherwise 0; the display
        // name keeps its value.
        detectModel_ = modelCount_ > 1 ? 1 : 0;
    }
}

bool GPaperHandlingDevice::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPaperHandlingDevice* same = SameClass(*this, other);
    // Models are compared by count alone, so two devices with different models of equal number
    // compare the same.
    return same && MFlaggedObject::IsSameContents(other) && same->name_ == name_ &&
           same->kind_ == kind_ && same->optional_ == optional_ && same->installed_ == installed_ &&
           same->selected_ == selected_ && same->detectMode_ == detectMode_ &&
           same->detectModel_ == detectModel_ && !same->displayName_.Differs(&displayName_) &&
           same->modelCount_ == modelCount_;
}

MChildIterator* GPaperHandlingDevice::NewChildIterator() {
    MPersistentObject* model = selected_ != 0 ? GetModel(selected_) : nullptr;
    return model ? model->NewChildIterator() : new MEmptyChildIterator;
}

WORD GPaperHandlingDevice::Apply(GAttributeVisitor*) { return 1; }
