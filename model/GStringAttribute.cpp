/*
 * Holds one string as a settings attribute: its stored form is the flagged base, a version and the
 * text; it compares equal on the base's contents and the text, and hands itself to a visitor.
 */
#include "model/GStringAttribute.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GStringAttribute);

// A null text becomes the empty string, here and in SetText.
GStringAttribute::GStringAttribute(const char* text, uint32_t key)
    : MFlaggedObject(key), value_(text ? text : "") {}

GStringAttribute::GStringAttribute(const KvCString& value, uint32_t key)
    : MFlaggedObject(key), value_(value) {}

GStringAttribute::~GStringAttribute() = default;

void GStringAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutString(value_);
}

void GStringAttribute::Restore(MFieldReader in) {
    // The text is read only when Version answers true; otherwise value_ keeps its value.
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        in.GetString(value_);
}

bool GStringAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GStringAttribute* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && same->value_ == value_;
}

WORD GStringAttribute::Apply(GAttributeVisitor* visitor) {
    // Without a visitor the answer is 0.
    return visitor ? visitor->VisitStringAttribute(this) : 0;
}

void GStringAttribute::SetText(const char* text) { value_ = text ? text : ""; }
