/*
 * A selection string is compared by class, key, value and text. Its stored form writes the object
 * base's part, the version word, the text and then the 16-bit value, and reads them back in that
 * order.
 */
#include "persist/GSelectionString.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GSelectionString);

GSelectionString::GSelectionString() = default;

GSelectionString::GSelectionString(const KvCString& text, WORD value, uint32_t key)
    : MPersistentObject(key), value_(value), text_(text) {}

GSelectionString::~GSelectionString() = default;

bool GSelectionString::IsSameContents(const MPersistentObject* other) const {
    // The class check comes first, so the static_cast below is only applied to a GSelectionString.
    if (!other || other->classId() != classId() || other->Key() != Key())
        return false;
    const auto& that = static_cast<const GSelectionString&>(*other);
    return &that == this || (value_ == that.value_ && text_ == that.text_);
}

// --- Stored form ----------------------------------------------------------------------------

void GSelectionString::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutString(text_).PutUShort(value_);
}

void GSelectionString::Restore(MFieldReader in) {
    // The value is read only when the version matched and the text was read; otherwise value_
    // keeps what it held.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion) && in.GetString(text_))
        in.GetUShort(value_);
}
