// The pipeline element: what a command meets on its way down the page pipeline, and the
// visitor to which settings and graphic attributes apply themselves. An attribute's Apply
// hands the attribute to the visitor operation of its class and answers what that answers;
// an element overrides the operations of the attributes it acts on.
//
// So far the element carries only what the settings model calls: its configuration, in
// which the colour attributes look up their device codes, and the attribute visitor
// operations.
#pragma once

#include "persist/GCountedPtr.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GColorMap;
class GEnumAttribute;
class GHalftone;
class GMedia;
class GRangeAttribute;
class GStringAttribute;
class GTray;
class GValueAttribute;

class GFilter : public MFlaggedObject {
public:
    static constexpr KvClassId kClassId = 760;

    // No configuration yet.
    GFilter() = default;
    explicit GFilter(uint32_t key) : MFlaggedObject(key) {}
    // Shares the configuration.
    GFilter(const GFilter& other) = default;
    GFilter& operator=(const GFilter& other) = default;

    // 760, 753 and 751.
    bool IsClassId(KvClassId id) const override {
        return id == kClassId || MFlaggedObject::IsClassId(id);
    }

    // Holds configuration (null allowed) in place of the one held before.
    virtual void SetConfiguration(MPersistentObject* configuration) {
        configuration_.Assign(configuration);
    }
    // The configuration held (no reference is taken for the caller), or null.
    virtual MPersistentObject* GetConfiguration() const { return configuration_.Get(); }

    // --- Attribute visitor operations: nothing, answering 0 -------------------------------
    virtual WORD VisitColorMap(GColorMap*) { return 0; }
    virtual WORD VisitHalftone(GHalftone*) { return 0; }
    virtual WORD VisitValueAttribute(GValueAttribute*) { return 0; }
    virtual WORD VisitStringAttribute(GStringAttribute*) { return 0; }
    // A whole enumeration (or media pool), not its options one by one.
    virtual WORD VisitEnumAttribute(GEnumAttribute*) { return 0; }
    virtual WORD VisitRangeAttribute(GRangeAttribute*) { return 0; }
    virtual WORD VisitMedia(GMedia*) { return 0; }
    virtual WORD VisitTray(GTray*) { return 0; }

private:
    GCountedPtr configuration_;
};
