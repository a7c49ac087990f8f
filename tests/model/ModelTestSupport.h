// What the tests of the settings model share: an attribute visitor that records what is
// applied to it, a non-attribute and a value attribute whose deletion shows, and the stored
// bytes of the parts every persistent object begins with.
#pragma once

#include "model/GAttributeVisitor.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "tests/kv/KvGraphFiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Records each visit (the operation's name and the attribute) and answers, for an attribute
// of key k, answers[k] (0 when absent). Its configuration is the one set (none at first).
class RecordingVisitor : public GAttributeVisitor {
public:
    struct Visit {
        std::string operation;
        const MPersistentObject* attribute;
        bool operator==(const Visit&) const = default;
    };

    void SetConfiguration(MPersistentObject* configuration) {
        configuration_.Assign(configuration);
    }
    MPersistentObject* GetConfiguration() const override { return configuration_.Get(); }

    WORD VisitColorMap(GColorMap* a) override { return Record("VisitColorMap", a); }
    WORD VisitHalftone(GHalftone* a) override { return Record("VisitHalftone", a); }
    WORD VisitValueAttribute(GValueAttribute* a) override {
        return Record("VisitValueAttribute", a);
    }
    WORD VisitStringAttribute(GStringAttribute* a) override {
        return Record("VisitStringAttribute", a);
    }
    WORD VisitRangeAttribute(GRangeAttribute* a) override {
        return Record("VisitRangeAttribute", a);
    }

    std::vector<Visit> visits;
    std::map<uint32_t, WORD> answers;

private:
    WORD Record(const char* operation, const MPersistentObject* attribute) {
        visits.push_back({operation, attribute});
        const auto answer = answers.find(attribute->Key());
        return answer == answers.end() ? 0 : answer->second;
    }

    GCountedPtr configuration_;
};

// A persistent object that is no attribute; `deleted` turns true when it goes.
class NotAnAttribute : public MPersistentObject {
public:
    explicit NotAnAttribute(bool& deleted, uint32_t key = 0)
        : MPersistentObject(key), deleted_(deleted) {}
    ~NotAnAttribute() override { deleted_ = true; }
    NotAnAttribute* createSameKind() const override { return new NotAnAttribute(deleted_); }
    NotAnAttribute* duplicate() const override { return new NotAnAttribute(*this); }
    KvClassId classId() const override { return 0x7E01; }

private:
    bool& deleted_;
};

// A value attribute whose deletion shows: `deleted` turns true when it goes.
class TrackedValue : public GValueAttribute {
public:
    TrackedValue(SHORT value, uint32_t key, bool& deleted)
        : GValueAttribute(value, key), deleted_(deleted) {}
    ~TrackedValue() override { deleted_ = true; }

private:
    bool& deleted_;
};

// The object base's stored part: version 1, key, serial number.
inline std::string objectPart(const MPersistentObject& object) {
    return le32(1) + le32(object.Key()) + le32(object.SerialNumber());
}

// The flagged object's stored part: the object base's, version 1, the changed flag.
inline std::string flaggedPart(const MFlaggedObject& object) {
    return objectPart(object) + le32(1) + le32(uint32_t(object.Flag()));
}
