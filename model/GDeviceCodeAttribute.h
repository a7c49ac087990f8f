// The graphic attributes that hold one 32-bit choice and translate it into a device code
// through an association list in the configuration of the pipeline element that applies
// them: GHalftone (the list under key 533) and GColorMap (key 537). Two of the same class
// are the same when their values are, whatever their keys.
//
// Stored form after the graphic attribute's part: version word 1, then the 32-bit value.
#pragma once

#include "model/GGraphicAttribute.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GAttributeVisitor;

class GDeviceCodeAttribute : public GGraphicAttribute {
    M_STORED_FORM(GDeviceCodeAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    GDeviceCodeAttribute(const GDeviceCodeAttribute& other) = default;
    // Key, serial number, flag and value.
    GDeviceCodeAttribute& operator=(const GDeviceCodeAttribute& other) = default;

    ~GDeviceCodeAttribute() override;
    // The class's own id, 754, 753 and 751.
    bool IsClassId(KvClassId id) const override;
    // The same class and the same value; the keys take no part.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The device code of the value in element's configuration; 0 when the list or the
    // entry is missing.
    virtual SHORT Translate(const GAttributeVisitor* element) const = 0;
    // The low 16 bits of the value.
    virtual SHORT GetValue() const;

protected:
    GDeviceCodeAttribute(LONG value, uint32_t key);

    LONG Value() const { return value_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG value_;
};

class GHalftone : public GDeviceCodeAttribute {
    KV_CLASS(GHalftone, 790, Data);

public:
    static constexpr LONG kDefaultValue = 40;

    // Key 0, value 40.
    GHalftone();
    GHalftone(LONG value, uint32_t key);
    GHalftone(const GHalftone& other) = default;
    GHalftone& operator=(const GHalftone& other) = default;

    ~GHalftone() override;
    // The visitor's VisitHalftone; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    SHORT Translate(const GAttributeVisitor* element) const override;
};

class GColorMap : public GDeviceCodeAttribute {
    KV_CLASS(GColorMap, 791, Data);

public:
    static constexpr LONG kDefaultValue = 15;

    // Key 0, value 15.
    GColorMap();
    GColorMap(LONG value, uint32_t key);
    GColorMap(const GColorMap& other) = default;
    GColorMap& operator=(const GColorMap& other) = default;

    ~GColorMap() override;
    // The visitor's VisitColorMap; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    SHORT Translate(const GAttributeVisitor* element) const override;
};
