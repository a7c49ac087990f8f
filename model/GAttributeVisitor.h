// What an attribute of the model is applied to: an attribute's Apply hands the attribute to
// the visitor operation of its class and answers what that answers. The pipeline element
// implements it, overriding the operations of the attributes it acts on; every operation
// does nothing and answers 0 here.
//
// Beside the visit operations the visitor offers its configuration, in which the colour
// attributes look up their device codes.
#pragma once

#include "platform/kernel/WinTypes.h"

class GColorMap;
class GEnumAttribute;
class GHalftone;
class GMedia;
class GRangeAttribute;
class GStringAttribute;
class GTray;
class GValueAttribute;
class MPersistentObject;

class GAttributeVisitor {
public:
    virtual ~GAttributeVisitor() = default;

    // The configuration the visitor works with (no reference is taken for the caller), or
    // null.
    virtual MPersistentObject* GetConfiguration() const { return nullptr; }

    virtual WORD VisitColorMap(GColorMap*) { return 0; }
    virtual WORD VisitHalftone(GHalftone*) { return 0; }
    virtual WORD VisitValueAttribute(GValueAttribute*) { return 0; }
    virtual WORD VisitStringAttribute(GStringAttribute*) { return 0; }
    // A whole enumeration (or media pool), not its options one by one.
    virtual WORD VisitEnumAttribute(GEnumAttribute*) { return 0; }
    virtual WORD VisitRangeAttribute(GRangeAttribute*) { return 0; }
    virtual WORD VisitMedia(GMedia*) { return 0; }
    virtual WORD VisitTray(GTray*) { return 0; }

protected:
    GAttributeVisitor() = default;
    GAttributeVisitor(const GAttributeVisitor&) = default;
    GAttributeVisitor& operator=(const GAttributeVisitor&) = default;
};
