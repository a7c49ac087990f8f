// One attribute as it was before a change of the current bracket, with the key path of the
// sub-composite it lies in (null: directly in the settings). The session keeps these to undo
// an action, to tell which keys an action changed, and in snapshots to undo a dialog.
#pragma once

#include "persist/MPersistentObject.h"

#include <cstdint>
#include <memory>
#include <vector>

// Keys from the settings down, outermost first.
using GKeyPath = std::vector<uint32_t>;

class GChangeRecord {
public:
    // Takes a copy of the attribute and of the path.
    GChangeRecord(const MPersistentObject& attribute, const GKeyPath* path);
    virtual ~GChangeRecord() = default;
    GChangeRecord(const GChangeRecord&) = delete;
    GChangeRecord& operator=(const GChangeRecord&) = delete;

    // The same attribute object and equal paths.
    virtual bool Equals(const GChangeRecord& other) const;

    // Two paths are equal when both are null, or both are present with the same count and the
    // same first key; a null and a present path differ, and so do two present empty paths.
    static bool PathsMatch(const GKeyPath* a, const GKeyPath* b);

    uint32_t Key() const { return attribute_->Key(); }
    const MPersistentObject& Attribute() const { return *attribute_; }
    const GKeyPath* Path() const { return path_.get(); }

private:
    std::unique_ptr<MPersistentObject> attribute_;
    std::unique_ptr<GKeyPath> path_;
};

using GChangeRecordList = std::vector<std::unique_ptr<GChangeRecord>>;
