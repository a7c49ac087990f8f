// The stored part of the test suites' persistent leaves: one 32-bit value of the leaf's own,
// saved after the object base's part and a version word 1. Each suite derives its own
// registered leaf from it, with its own class id.
#pragma once

#include "persist/MFieldIO.h"
#include "persist/MPersistentObject.h"

#include <cstdint>

class ValueLeafBase : public MPersistentObject {
    M_STORED_FORM(ValueLeafBase);

public:
    static constexpr uint32_t kVersion = 1;

    ValueLeafBase() = default;
    explicit ValueLeafBase(uint32_t key, int32_t initial = 0)
        : MPersistentObject(key), value(initial) {}

    int32_t value = 0;

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutLong(value);
    }
    void Restore(MFieldReader in) {
        if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
            in.GetLong(value);
    }
};
