// A view of one attribute composite of a session: finds attributes by key, checks their class
// before it reads, refuses writes when read-only, leaves a value alone when it would not
// change, and tells the session before each write so that the change is recorded and later
// settled. Copied by value.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "model/GAttributeComposite.h"
#include "model/GEnumAttribute.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class GMedia;
class GUISession;

// A list of 32-bit values read from or written to a composite of value attributes.
class GValueList {
public:
    void Clear() { values_.clear(); }
    void Append(int32_t value) { values_.push_back(value); }
    size_t Count() const { return values_.size(); }
    int32_t At(size_t i) const { return values_[i]; }
    const std::vector<int32_t>& Values() const { return values_; }

private:
    std::vector<int32_t> values_;
};

class GSettingsAccessor {
public:
    // The class id of the media pool the reads check.
    static constexpr KvClassId kMediaPoolClass = GMediaPool::kClassId;
    // The key of the media pool it reads.
    // User-defined paper sizes, and the media of the largest and smallest custom size.
    static constexpr WORD kFirstUserSize = 16384;
    static constexpr WORD kLastUserSize = 17383;
    static constexpr WORD kLargestCustomMedia = 17384;
    static constexpr WORD kSmallestCustomMedia = 17385;
    static constexpr WORD kDefaultResolution = 600;
    static constexpr WORD kNoRangeMaximum = 32767;

    GSettingsAccessor(MPersistentObject* composite, GUISession* session, BOOL readOnly)
        : composite_(composite), session_(session), readOnly_(readOnly) {}

    MPersistentObject* Composite() const { return composite_; }
    BOOL IsReadOnly() const { return readOnly_; }

    // --- Finding --------------------------------------------------------------------------
    int Exists(uint32_t key) const;
    MPersistentObject* FindTyped(uint32_t key, KvClassId classId) const;
    MPersistentObject* FindValue(uint32_t key) const {
        return FindTyped(key, GValueAttribute::kClassId);
    }
    MPersistentObject* FindRange(uint32_t key) const {
        return FindTyped(key, GRangeAttribute::kClassId);
    }
    MPersistentObject* FindString(uint32_t key) const {
        return FindTyped(key, GStringAttribute::kClassId);
    }
    // A composite or an enumeration.
    MPersistentObject* FindComposite(uint32_t key) const;
    MPersistentObject* FindCustomSizes() const {
        return FindTyped(keys::kCustomSizes, GEnumAttribute::kClassId);
    }
    MPersistentObject* FindQuickSetDefaults() const;
    // Moves the view into the composite of the key: 1, or 0 leaving the view where it was.
    int Descend(uint32_t key);

    // --- Reading (each answers 1, or 0 with the out value cleared) ------------------------
    int GetValue(uint32_t key, SHORT& value) const;
    int RangeMaximum(uint32_t key, WORD& value) const;
    int RangeMinimum(uint32_t key, WORD& value) const;
    int RangeStep(uint32_t key, WORD& value) const;
    int RangeValue(uint32_t key, WORD& value) const;
    int GetString(uint32_t key, KvWString& text) const;
    int GetNarrowString(uint32_t key, KvCString& text) const;
    // The values of a composite of value attributes (the media pool's ids for key 189); 0 at
    // the first child that is no value, keeping those read.
    int GetValueList(uint32_t key, GValueList& list) const;

    // --- Writing --------------------------------------------------------------------------
    int SetValue(uint32_t key, SHORT value);
    int SetString(uint32_t key, const KvWString& text);
    int SetNarrowString(uint32_t key, const KvCString& text);
    // Adds a value attribute when the key is absent; 1 either way (0 when read-only).
    int CreateValue(uint32_t key, SHORT value);
    // Adds a composite of the key with one value attribute per value, or replaces the one
    // the key has; records nothing.
    int SetValueList(uint32_t key, const GValueList& list);
    // A copy the caller owns, or null.
    std::unique_ptr<MPersistentObject> CloneAttribute(uint32_t key) const;
    // The composite keeps a copy of the attribute in place of the key's.
    bool ReplaceAttribute(uint32_t key, const MPersistentObject& attribute);
    // Whether the key changed in the open action.
    int HasChangeRecord(uint32_t key) const;

    // --- Media ----------------------------------------------------------------------------
    GMedia* FindMedia(WORD paperId, LONG angle, WORD resolution) const;
    GMedia* FindMediaXY(WORD paperId, LONG angle, WORD xResolution, WORD yResolution) const;
    // With the rotation of the settings and their resolution.
    GMedia* FindMediaForPaper(WORD paperId) const;
    // The ids of the media the pool offers for the settings' rotation and resolution; while
    // the document is printed on its own paper size, only those between the smallest and the
    // largest custom size.
    int GetMediaList(GValueList& list) const;

private:
    void ReadResolution(WORD& x, WORD& y) const;
    LONG Rotation() const;

    MPersistentObject* composite_;
    GUISession* session_;
    BOOL readOnly_;
};

// The settings of a view as the rules every road of the settings shares read and write them:
// each write goes through the view, so that the session records it as a change.
class GRulesView final : public setting_rules::SettingsView {
public:
    explicit GRulesView(const GSettingsAccessor& view) : view_(view) {}
    SHORT Read(uint32_t key) const override {
        SHORT value = 0;
        view_.GetValue(key, value);
        return value;
    }
    void Write(uint32_t key, SHORT value) override { view_.SetValue(key, value); }

private:
    GSettingsAccessor view_;
};
