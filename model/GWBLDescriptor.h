// Names one printer-management object that the registry agent is asked for: the registry
// value name under which it is requested, a number given with the name, and the bytes
// written as the value's binary data. Descriptors are one and the same request when their
// value names agree.
//
// Stored form after the object base's part: version word 1, the value name (wide string
// form), the number (32-bit signed), the data (narrow string form).
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

class GWBLDescriptor : public MPersistentObject {
    M_CLASS(GWBLDescriptor, MPersistentObject, 956, Data);
    M_STORED_FORM(GWBLDescriptor);

public:
    static constexpr uint32_t kVersion = 1;

    // Empty name, number 0, no data.
    GWBLDescriptor();
    GWBLDescriptor(const KvWString& valueName, LONG number);
    // Key, serial number, name, number and data.
    GWBLDescriptor(const GWBLDescriptor& other) = default;
    GWBLDescriptor& operator=(const GWBLDescriptor& other) = default;

    ~GWBLDescriptor() override;
    // The same class, equal keys and equal value names; number and data do not count.
    bool IsSameContents(const MPersistentObject* other) const override;

    const KvWString& GetValueName() const { return valueName_; }
    LONG GetNumber() const { return number_; }
    // The bytes of the request; the string's length is the byte count.
    const KvCString& GetData() const { return data_; }
    void SetData(const KvCString& data) { data_ = data; }

    // Orders by value name, unit by unit, letter case counting.
    bool operator<(const GWBLDescriptor& other) const {
        return valueName_.compareWith(other.valueName_) < 0;
    }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvWString valueName_;
    LONG number_ = 0;
    KvCString data_;
};
