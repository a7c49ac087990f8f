/*
 * Builds a change record from its own copies, and compares records by attribute identity and by
 * path.
 */
#include "ui/framework/GChangeRecord.h"

GChangeRecord::GChangeRecord(const MPersistentObject& attribute, const GKeyPath* path)
    : attribute_(attribute.CloneTree()), path_(path ? std::make_unique<GKeyPath>(*path) : nullptr) {
}

bool GChangeRecord::Equals(const GChangeRecord& other) const {
    return attribute_.get() == other.attribute_.get() && PathsMatch(Path(), other.Path());
}

bool GChangeRecord::PathsMatch(const GKeyPath* a, const GKeyPath* b) {
    if (!a || !b)
        return !a && !b;
    // Only the size and the first key are compared, so the paths {5, 7} and {5, 9} match.
    return !a->empty() && a->size() == b->size() && a->front() == b->front();
}
