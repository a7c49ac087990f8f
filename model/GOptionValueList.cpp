/*
 * Implements the shared value list: reads by index with a bounds check, no children and a visitor
 * step that does nothing, and a stored form whose Save and Restore must keep one field order.
 * Comparison checks the class ids before casting to reach the other list's fields.
 */
#include "model/GOptionValueList.h"

#include "persist/MFieldIO.h"

GOptionValueList::GOptionValueList(WORD ownerId, WORD auxiliary)
    : auxiliary_(auxiliary), ownerId_(ownerId) {}

GOptionValueList::~GOptionValueList() = default;

WORD GOptionValueList::ValueAt(SHORT index) const {
    // The sign test comes first, so a negative index never wraps to a huge size_t; with three
    // values, indexes -1 and 3 both answer kNoValue.
    return index >= 0 && size_t(index) < values_.size() ? values_[size_t(index)] : kNoValue;
}

MChildIterator* GOptionValueList::NewChildIterator() { return nullptr; }

WORD GOptionValueList::Apply(GAttributeVisitor*) { return 1; }

// --- Stored form ----------------------------------------------------------------------------

void GOptionValueList::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this)
        .Version(kVersion)
        .PutUShort(ownerId_)
        .PutUShort(auxiliary_)
        .PutULong(ULONG(values_.size()));
    for (WORD value : values_)
        out.PutUShort(value);
}

void GOptionValueList::Restore(MFieldReader in) {
    ULONG version = 0;
    if (!in.ReadBase<MFlaggedObject>(*this).GetULong(version))
        return;
    in.GetUShort(ownerId_);
    in.GetUShort(auxiliary_);
    ULONG count = 0;
    if (version > kVersion || !in.GetULong(count))
        return;
    // The values are cleared only once the count has been read, so a failed read of the count
    // leaves the held values.
    values_.clear();
    // The stored count is not trusted for room: values are added as they arrive.
    for (ULONG i = 0; i < count; ++i) {
        WORD value = 0;
        // A stream that ends early keeps the values read so far.
        if (!in.GetUShort(value))
            break;
        values_.push_back(value);
    }
}

// --- Comparison -----------------------------------------------------------------------------

bool GOptionValueList::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || other->classId() != classId() || !MFlaggedObject::IsSameContents(other))
        return false;
    const auto* same = dynamic_cast<const GOptionValueList*>(other);
    return same && ownerId_ == same->ownerId_ && values_ == same->values_;
}
