// What a brush fills with and a pen draws with: a small persistent object that brushes and
// pens share through counted references (the last holder to let go deletes it). The only
// kind is the colour paint, which owns one colour. An output driver that applies a brush or
// a pen lets its paint apply itself as the brush or pen colour.
//
// Stored forms after the object base's part: the paint's version word 1; the colour paint
// then its own version word 1 and the colour as one object graph (the nil object for none).
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GColor;
class GPaintTarget;

class GPaint : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 151);
    M_STORED_FORM(GPaint);

public:
    static constexpr uint32_t kVersion = 1;

    ~GPaint() override;

    // Makes this paint the driver's pen or brush colour; answers the driver's result.
    virtual WORD ApplyToPen(GPaintTarget* driver) = 0;
    virtual WORD ApplyToBrush(GPaintTarget* driver) = 0;

protected:
    GPaint() = default;
    GPaint(const GPaint& other) = default;
    GPaint& operator=(const GPaint& other) = default;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GColorPaint : public GPaint {
    M_CLASS(GColorPaint, GPaint, 152, Data);
    M_STORED_FORM(GColorPaint);

public:
    static constexpr uint32_t kVersion = 1;

    // No colour.
    GColorPaint();
    // Takes the colour.
    explicit GColorPaint(GColor* color);
    // The object base, and a duplicate of the other's colour.
    GColorPaint(const GColorPaint& other);
    GColorPaint& operator=(const GColorPaint&) = delete;

    // Deletes the colour.
    ~GColorPaint() override;
    // The same class and equal keys; then, when both hold a colour, the colours' comparison.
    bool IsSameContents(const MPersistentObject* other) const override;

    // The driver's SetPenPaint and SetBrushPaint with this paint; 0 without a driver.
    WORD ApplyToPen(GPaintTarget* driver) override;
    WORD ApplyToBrush(GPaintTarget* driver) override;
    // Deletes the colour held and takes the new one (null: none); the colour held given
    // again stays.
    virtual void SetColor(GColor* color);
    virtual GColor* GetColor() const { return color_.get(); }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the colour by the one read (none for the nil object or an
    // object that is no colour).
    void Restore(MFieldReader in);

    std::unique_ptr<GColor> color_;
};

// Whether the paints of two brushes or pens match: both none, or the first's IsSameContents
// of the second.
bool SamePaints(const GPaint* a, const GPaint* b);
