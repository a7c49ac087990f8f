// One paper-handling unit of the printer: its own input or output section, or an
// installable accessory (a feeder, an envelope feeder, a stacker). A device can exist in
// several models, each an attribute composite whose children are the device's trays (an
// input device) or its bins (an output device). One model is selected at a time, and
// iterating the device iterates the children of that model. The devices of a printer are
// the children of the composite under key 90 of its capabilities.
//
// The models sit in a table of 16 buckets by model id modulo 16, each bucket in insertion
// order; that table order is what ListModels, the stored form and the choice of a new
// selection after a removal follow. The table holds its models through counted references
// and shares them with copies of the device. Every entry holds a model: AddModel refuses
// null and a restore leaves a stored nil model out. Model id 0 stands for no selection, so
// a model under id 0 is held and listed but never selected.
//
// Stored form after the flagged object's part: version word 2, the name (its 32-bit length
// and its bytes), kind, optional and installed (32 bits each), the selected id (16 bits),
// the number of models (32 bits), each model's id (16 bits) and the model as an object
// graph in table order, detect mode and detect-model flag (32 bits each), then the display
// name as an object graph. Version 1 ended after the models: such a form restores with
// detect mode 1, the detect-model flag set when it holds two models or more, and the
// display name kept. A later version is left unread after its version word.
#pragma once

#include "kv/KvCString.h"
#include "model/GDisplayString.h"
#include "persist/GCountedPtr.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GPaperHandlingDevice : public MFlaggedObject {
    M_CLASS(GPaperHandlingDevice, MFlaggedObject, 1010, Data);
    M_STORED_FORM(GPaperHandlingDevice);

public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kBucketCount = 16;

    // Kinds: the models of an input device hold trays, those of an output device bins.
    static constexpr LONG kInputDevice = 0;
    static constexpr LONG kOutputDevice = 1;

    // How the printer's device query tells whether the device is there.
    static constexpr LONG kDetectNone = 0;
    // The name occurs, ignoring case, in a text the printer reports.
    static constexpr LONG kDetectNameInText = 1;
    // A reported text equals the name, ignoring case.
    static constexpr LONG kDetectNameEquals = 2;
    // Each model in turn is compared with the trays the printer reports.
    static constexpr LONG kDetectByModel = 3;

    // Key 0, empty name, an input device, optional and not installed, no models, detect
    // mode 0, the default display name.
    GPaperHandlingDevice() = default;
    // No models and the default display name; a device that is not optional is installed
    // whatever installed says. A null name is the empty name.
    GPaperHandlingDevice(const char* name, LONG kind, LONG optional, LONG installed,
                         LONG detectMode, LONG detectModel, uint32_t key);
    // The same with the display name built from displayId and the two texts.
    GPaperHandlingDevice(WORD displayId, const char* name, LONG kind, LONG optional, LONG installed,
                         LONG detectMode, LONG detectModel, const char* displayText,
                         const char* displayModule, uint32_t key);
    // Key, serial number, flag and every field; the table is the copy's own, its entries
    // share the source's models.
    GPaperHandlingDevice(const GPaperHandlingDevice& other) = default;
    GPaperHandlingDevice& operator=(const GPaperHandlingDevice& other) = default;

    // Lets go of every model.
    ~GPaperHandlingDevice() override;
    // The same class, equal keys, names byte for byte, kind, flags, selection, detection
    // settings and display names, and as many models; the models themselves are not
    // compared.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The selected model's own child iterator; an empty iterator when no model is
    // selected or the selected id is not in the table. The caller deletes it.
    MChildIterator* NewChildIterator() override;
    // No pipeline element acts on a device: answers 1 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;
    // What the constructors and setters never make: a kind that is neither input nor output,
    // a device that is not optional yet not installed, a selected id under which no model is
    // held, models under non-zero ids of which none is selected, or a detect mode past the
    // four there are.
    std::string RestoredDamage() const override;
    // Its models, which hold its trays or bins.
    void ListHeldParts(std::vector<MPersistentObject*>& parts) const override;

    const KvCString& GetName() const { return name_; }
    LONG GetKind() const { return kind_; }
    bool IsOptional() const { return optional_ != 0; }
    bool IsInstalled() const { return installed_ != 0; }
    // 0 when no model is selected.
    WORD GetSelectedModel() const { return selected_; }
    uint32_t GetModelCount() const { return modelCount_; }
    const GDisplayString& GetDisplayString() const { return displayName_; }
    LONG GetDetectMode() const { return detectMode_; }
    LONG GetDetectModel() const { return detectModel_; }

    // A device made not optional is installed too.
    void SetOptional(LONG optional);
    // Only an optional device can be installed or not: false, with nothing changed, for
    // any other.
    [[nodiscard]] bool SetInstalled(LONG installed);
    // Answer the value before.
    LONG SetDetectMode(LONG detectMode);
    LONG SetDetectModel(LONG detectModel);
    void SetDisplayString(const GDisplayString& displayName) { displayName_ = displayName; }

    // Holds model under id (the table takes a counted reference on it), in place of a
    // model held under that id before, and puts the id at the end of its bucket. The first
    // model added while none is selected becomes the selected one. False, with nothing
    // changed, for a null model or the device itself.
    [[nodiscard]] bool AddModel(WORD id, MPersistentObject* model);
    // Takes the model under id out and hands it to the caller: the model itself when the
    // table held its last reference, else a copy. When it was the selected one, the first
    // remaining model in table order becomes selected (none when no model remains). Null,
    // with nothing changed, when no model is held under id.
    MPersistentObject* RemoveModel(WORD id);
    // The model under id, which the table keeps; null when there is none.
    MPersistentObject* GetModel(WORD id) const;
    bool HasModel(WORD id) const;
    // Selects the model under id: false, with nothing changed, when there is none.
    [[nodiscard]] bool SelectModel(WORD id);
    // Empties ids and appends the id of every model in table order.
    void ListModels(std::vector<WORD>& ids) const;
    // The smallest child count among the models that have children; 0 when none has.
    uint32_t GetMinChildCount() const;
    // The largest child count among the models; 0 without models.
    uint32_t GetMaxChildCount() const;
    // The child count of the selected model; 0 when none is selected or held.
    uint32_t SelectedModelChildCount() const;

private:
    struct Entry {
        WORD id;
        GCountedPtr model; // never null
    };
    using Bucket = std::vector<Entry>;

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    Bucket& BucketOf(WORD id) { return table_[id % kBucketCount]; }
    const Bucket& BucketOf(WORD id) const { return table_[id % kBucketCount]; }
    const Entry* Find(WORD id) const;
    // Holds model under id: in place of the model of an entry with that id, which keeps its
    // place, else in a new entry at the end of the bucket.
    void Enter(WORD id, GCountedPtr model);
    // Takes the entry under id out and hands back its reference (null when there is none).
    GCountedPtr Take(WORD id);
    // Calls visit(entry) for every entry in table order.
    template <class Visit>
    void ForEachEntry(Visit visit) const;
    void Clear();

    KvCString name_;
    LONG kind_ = kInputDevice;
    LONG optional_ = 1;
    LONG installed_ = 0;
    WORD selected_ = 0;
    std::array<Bucket, kBucketCount> table_;
    uint32_t modelCount_ = 0;
    LONG detectMode_ = kDetectNone;
    LONG detectModel_ = 0;
    GDisplayString displayName_;
};
