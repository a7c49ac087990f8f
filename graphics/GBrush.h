// What fills: the brush family of a graphic bundle (key 154). A brush fills with its paint,
// which it shares with other brushes and pens; a GNoBrush says that nothing is filled.
//
// Stored forms after the graphic attribute's part: version word 1, the paint as one object
// graph (the nil object for none); the no-brush then its own version word 1.
#pragma once

#include "model/GGraphicAttribute.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GPaint;

class GBrush : public GGraphicAttribute {
    M_CLASS(GBrush, GGraphicAttribute, 251, Data);
    M_STORED_FORM(GBrush);

public:
    static constexpr uint32_t kVersion = 1;

    // No paint, key 0.
    GBrush();
    // Shares the paint (null: none); a paint nobody held belongs to its holders from then on.
    GBrush(GPaint* paint, uint32_t key);
    // The object base, the changed flag and the same paint.
    GBrush(const GBrush& other) = default;
    GBrush& operator=(const GBrush&) = delete;

    // Lets go of the paint (deleted with its last holder).
    ~GBrush() override;
    // The same class, equal keys, and paints that match: both none, or the same contents.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 251, for no-brushes too.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitBrush; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    // Shares the paint instead of the one held (null: none); nothing when it is the one held.
    virtual void SetPaint(GPaint* paint);
    virtual GPaint* GetPaint() const;

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the paint by the one read (none for the nil object or an
    // object that is no paint).
    void Restore(MFieldReader in);

    GCountedPtr paint_;
};

class GNoBrush : public GBrush {
    M_CLASS(GNoBrush, GBrush, 252, Data);
    M_STORED_FORM(GNoBrush);

public:
    static constexpr uint32_t kVersion = 1;

    // Key 0.
    GNoBrush() = default;
    explicit GNoBrush(uint32_t key);
    GNoBrush(const GNoBrush& other) = default;

    ~GNoBrush() override;
    // The same class and equal keys; paints take no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitNoBrush; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
