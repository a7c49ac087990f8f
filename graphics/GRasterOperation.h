// How source and destination pixels combine: the raster-operation family of a graphic bundle
// (key 183). Kind 0: the low 8 bits of the code are a ternary raster operation; kind 1: the
// low byte is the operation and 0xA in the upper four bits of the high byte switches source
// transparency on; the drivers ignore any other kind. Builders use code 240 (pattern copy)
// with kind 0.
//
// Stored form after the graphic attribute's part: version word 1, the code (16-bit unsigned),
// the kind (32-bit).
#pragma once

#include "model/GGraphicAttribute.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GRasterOperation : public GGraphicAttribute {
    M_CLASS(GRasterOperation, GGraphicAttribute, 401, Data);
    M_STORED_FORM(GRasterOperation);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultKind = 2;

    // Code 0, kind 2, key 0.
    GRasterOperation() : GRasterOperation(0, kDefaultKind, 0) {}
    GRasterOperation(WORD code, LONG kind, uint32_t key);
    GRasterOperation(const GRasterOperation& other) = default;
    GRasterOperation& operator=(const GRasterOperation& other) = default;

    ~GRasterOperation() override;
    // The same class, equal codes and kinds; the keys take no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 401.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitRasterOperation; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetCode() const { return code_; }
    LONG GetKind() const { return kind_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    WORD code_;
    LONG kind_;
};
