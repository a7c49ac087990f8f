/*
 * Implements the stored form, comparison and 16-bit reading shared by the device-code attributes,
 * and the two concrete kinds that differ only in the visitor method they call and the look-up
 * function they translate through. Save writes the graphic attribute's part, the version and the
 * value. Restore reads the value only after both of those succeed. Nothing here reads the key.
 */
#include "model/GDeviceCodeAttribute.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "model/HalftoneColorMapCodes.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

// Only the two concrete classes are registered; the shared base has no registration of its own.
KV_REGISTER_CLASS(GHalftone);
KV_REGISTER_CLASS(GColorMap);

// --- GDeviceCodeAttribute -------------------------------------------------------------------

GDeviceCodeAttribute::GDeviceCodeAttribute(LONG value, uint32_t key)
    : GGraphicAttribute(key), value_(value) {}

GDeviceCodeAttribute::~GDeviceCodeAttribute() = default;

void GDeviceCodeAttribute::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicAttribute>(*this).Version(kVersion).PutLong(value_);
}

void GDeviceCodeAttribute::Restore(MFieldReader in) {
    // When the base part or the version fails to read, value_ keeps what it held before, for
    // example a default-constructed halftone's 40.
    if (in.ReadBase<GGraphicAttribute>(*this).Version(kVersion))
        in.GetLong(value_);
}

bool GDeviceCodeAttribute::IsClassId(KvClassId id) const {
    return id == classId() || GGraphicAttribute::IsClassId(id);
}

bool GDeviceCodeAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // A null answer from SameClass makes the result false.
    const GDeviceCodeAttribute* same = SameClass(*this, other);
    return same && same->value_ == value_;
}

// Narrowing keeps the low 16 bits as a signed number: 70000 gives 4464, and 40000 gives -25536.
SHORT GDeviceCodeAttribute::GetValue() const { return static_cast<SHORT>(value_); }

// --- GHalftone ------------------------------------------------------------------------------

GHalftone::GHalftone() : GHalftone(kDefaultValue, 0) {}

GHalftone::GHalftone(LONG value, uint32_t key) : GDeviceCodeAttribute(value, key) {}

GHalftone::~GHalftone() = default;

WORD GHalftone::Apply(GAttributeVisitor* visitor) {
    return visitor ? visitor->VisitHalftone(this) : 0;
}

SHORT GHalftone::Translate(const GAttributeVisitor* element) const {
    // The full 32-bit value is looked up, not the narrowed one that GetValue answers.
    return GetHalftoneCode(element, Value());
}

// --- GColorMap ------------------------------------------------------------------------------

GColorMap::GColorMap() : GColorMap(kDefaultValue, 0) {}

GColorMap::GColorMap(LONG value, uint32_t key) : GDeviceCodeAttribute(value, key) {}

GColorMap::~GColorMap() = default;

WORD GColorMap::Apply(GAttributeVisitor* visitor) {
    return visitor ? visitor->VisitColorMap(this) : 0;
}

SHORT GColorMap::Translate(const GAttributeVisitor* element) const {
    return GetColorMapCode(element, Value());
}
