// The base of the graphic attributes (pens, brushes, caps, joints, clips, halftones, colour
// maps): members of a graphic bundle, one per family. Each family answers its family id
// from ClassIdOf, which is how a settings state keeps one attribute per family; two graphic
// attributes are the same when their keys are.
//
// Stored form after the flagged object's part: version word 1, read back without being
// compared.
#pragma once

#include "persist/MFlaggedObject.h"

#include <cstdint>

class GGraphicAttribute : public MFlaggedObject {
    M_ABSTRACT_CLASS(MFlaggedObject, 754);
    M_STORED_FORM(GGraphicAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0.
    GGraphicAttribute() = default;
    explicit GGraphicAttribute(uint32_t key) : MFlaggedObject(key) {}
    GGraphicAttribute(const GGraphicAttribute& other) = default;
    GGraphicAttribute& operator=(const GGraphicAttribute& other) = default;

    ~GGraphicAttribute() override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
