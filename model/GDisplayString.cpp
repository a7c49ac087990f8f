/*
 * Implements the display-string value and its attribute: each saves and restores its fields in one
 * fixed order and compares field by field after the base's comparison, and both classes are
 * registered with the factory by class identity.
 */
#include "model/GDisplayString.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

// Registration lets the factory make either class from the class identity that a stored object
// graph carries.
KV_REGISTER_CLASS(GDisplayString);
KV_REGISTER_CLASS(GDisplayStringAttribute);

// --- GDisplayString -------------------------------------------------------------------------

GDisplayString::GDisplayString(WORD stringId, const char* defaultText, const char* moduleName)
    : stringId_(stringId), defaultText_(defaultText ? defaultText : ""),
      moduleName_(moduleName ? moduleName : "") {}

GDisplayString::~GDisplayString() = default;

void GDisplayString::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    // The written order is module name, then default text, then id, which is the order Restore
    // reads back, not the constructor's order.
    out.PutString(moduleName_).PutString(defaultText_).PutUShort(stringId_);
}

// The fields change together or not at all.
void GDisplayString::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // Read into locals first; e.g. a stream that ends after the module name leaves all three
    // members at their old values.
    KvCString moduleName, defaultText;
    WORD stringId = 0;
    if (in.GetString(moduleName) && in.GetString(defaultText) && in.GetUShort(stringId)) {
        moduleName_ = moduleName;
        defaultText_ = defaultText;
        stringId_ = stringId;
    }
}

bool GDisplayString::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    // A null from SameClass ends the test before the base's key comparison runs.
    const GDisplayString* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && same->stringId_ == stringId_ &&
           same->defaultText_ == defaultText_ && same->moduleName_ == moduleName_;
}

// --- GDisplayStringAttribute ----------------------------------------------------------------

GDisplayStringAttribute::GDisplayStringAttribute(uint32_t key, WORD stringId,
                                                 const char* defaultText, const char* moduleName)
    : MFlaggedObject(key), displayString_(stringId, defaultText, moduleName) {}

GDisplayStringAttribute::GDisplayStringAttribute(WORD stringId, const char* defaultText,
                                                 const char* moduleName)
    : GDisplayStringAttribute(0, stringId, defaultText, moduleName) {}

GDisplayStringAttribute::~GDisplayStringAttribute() = default;

void GDisplayStringAttribute::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion).PutObject(&displayString_);
}

void GDisplayStringAttribute::Restore(MFieldReader in) {
    // GetInto fills the held member in place; on a base or version failure the display string
    // keeps its values.
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        in.GetInto(displayString_);
}

bool GDisplayStringAttribute::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDisplayStringAttribute* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) &&
           same->displayString_.IsSameContents(&displayString_);
}

WORD GDisplayStringAttribute::Apply(GAttributeVisitor*) { return 0; }
