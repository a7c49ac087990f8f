/*
 * Implements the two number settings. Each saves the flagged base, version 1 and then its value,
 * and restores the value only when base and version read back. Comparison first rejects other
 * classes through SameClass, then checks the base and the value.
 */
#include "model/GValueAttribute.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GValueAttribute);
KV_REGISTER_CLASS(GValue32Attribute);

// --- GValueAttribute ------------------------------------------------------------------------

GValueAttribute::GValueAttribute(SHORT value, uint32_t key) : MFlaggedObject(key), value_(value) {}

GValueAttribute::~GValueAttribute() = default;

void GValueAttribute::Save(MFieldWriter out) const {
    // The order base, version, value must match what Restore reads.
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutShort(value_);
}

void GValueAttribute::Restore(MFieldReader in) {
    // A failed base or version read leaves value_ as it was.
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        in.GetShort(value_);
}

bool GValueAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GValueAttribute* same = SameClass(*this, other);
    // SameClass also rejects a GValue32Attribute, so equal numbers of different widths never
    // match.
    return same && MFlaggedObject::IsSameContents(other) && same->value_ == value_;
}

WORD GValueAttribute::Apply(GAttributeVisitor* visitor) {
    return visitor ? visitor->VisitValueAttribute(this) : 0;
}

// --- GValue32Attribute ----------------------------------------------------------------------

GValue32Attribute::GValue32Attribute(ULONG value, uint32_t key)
    : MFlaggedObject(key), value_(value) {}

GValue32Attribute::~GValue32Attribute() = default;

void GValue32Attribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutULong(value_);
}

void GValue32Attribute::Restore(MFieldReader in) {
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        in.GetULong(value_);
}

bool GValue32Attribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GValue32Attribute* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && same->value_ == value_;
}

// Always 0; the visitor is ignored.
WORD GValue32Attribute::Apply(GAttributeVisitor*) { return 0; }
