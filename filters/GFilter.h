// The pipeline element: what a command meets on its way down the page pipeline, and the
// visitor to which settings and graphic attributes apply themselves.
//
// So far the element carries only what the settings model calls: its configuration, in
// which the colour attributes look up their device codes, and the attribute visitor
// operations it inherits (doing nothing, answering 0).
#pragma once

#include "model/GAttributeVisitor.h"
#include "persist/GCountedPtr.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GFilter : public MFlaggedObject, public GAttributeVisitor {
    M_ABSTRACT_CLASS(MFlaggedObject, 760);

public:
    // No configuration yet.
    GFilter() = default;
    explicit GFilter(uint32_t key) : MFlaggedObject(key) {}
    // Shares the configuration.
    GFilter(const GFilter& other) = default;
    GFilter& operator=(const GFilter& other) = default;

    // Holds configuration (null allowed) in place of the one held before.
    virtual void SetConfiguration(MPersistentObject* configuration) {
        configuration_.Assign(configuration);
    }
    // The configuration held (no reference is taken for the caller), or null.
    MPersistentObject* GetConfiguration() const override { return configuration_.Get(); }

private:
    GCountedPtr configuration_;
};
