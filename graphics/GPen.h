// What outlines: the pen family of a graphic bundle (key 160). A pen draws with a width and
// its paint, which it shares with other pens and brushes; a GNoPen says that nothing is
// stroked; a GDashedPen adds a dash pattern (lengths and an offset into them).
//
// Stored forms after the graphic attribute's part: version word 1, the width (16-bit), the
// paint as one object graph (the nil object for none); the no-pen then its own version word
// 1; the dashed pen its version word 1, the dash offset (16-bit), the dash count (32-bit
// unsigned) and that many 16-bit lengths.
#pragma once

#include "model/GGraphicAttribute.h"
#include "persist/GCountedPtr.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GPaint;

class GPen : public GGraphicAttribute {
    M_CLASS(GPen, GGraphicAttribute, 201, Data);
    M_STORED_FORM(GPen);

public:
    static constexpr uint32_t kVersion = 1;

    // Width 1, no paint, key 0.
    GPen() : GPen(1, nullptr, 0) {}
    // Shares the paint (null: none); a paint nobody held belongs to its holders from then on.
    GPen(WORD width, GPaint* paint, uint32_t key);
    // The object base, the changed flag, the width and the same paint.
    GPen(const GPen& other) = default;
    GPen& operator=(const GPen&) = delete;

    // Lets go of the paint (deleted with its last holder).
    ~GPen() override;
    // The same class, equal keys and widths, and paints that match: both none, or the same
    // contents.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 201, for every pen.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitPen; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    // Answers the width set.
    virtual WORD SetWidth(WORD width) { return width_ = width; }
    // Shares the paint instead of the one held (null: none); nothing when it is the one held.
    virtual void SetPaint(GPaint* paint);
    virtual WORD GetWidth() const { return width_; }
    virtual GPaint* GetPaint() const;

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 reads the width and replaces the paint by the one read (none for the
    // nil object or an object that is no paint).
    void Restore(MFieldReader in);

    WORD width_;
    GCountedPtr paint_;
};

class GNoPen : public GPen {
    M_CLASS(GNoPen, GPen, 202, Data);
    M_STORED_FORM(GNoPen);

public:
    static constexpr uint32_t kVersion = 1;

    // Width 0, no paint, key 0.
    GNoPen() : GPen(0, nullptr, 0) {}
    // Width 1, no paint.
    explicit GNoPen(uint32_t key) : GPen(1, nullptr, key) {}
    GNoPen(const GNoPen& other) = default;

    ~GNoPen() override;
    // The pen's comparison, and no paint on this pen: a no-pen given a paint equals no pen.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitNoPen; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

class GDashedPen : public GPen {
    M_CLASS(GDashedPen, GPen, 203, Data);
    M_STORED_FORM(GDashedPen);

public:
    static constexpr uint32_t kVersion = 1;

    // Width 0, no paint, no dashes, offset 0, key 0.
    GDashedPen() : GPen(0, nullptr, 0) {}
    // Takes the dash lengths (count of them; none and count 0 when null) and shares the paint.
    GDashedPen(std::unique_ptr<WORD[]> dashes, ULONG dashCount, WORD width, GPaint* paint,
               SHORT dashOffset, uint32_t key);
    // The pen's copy, and a copy of the dash lengths.
    GDashedPen(const GDashedPen& other);

    ~GDashedPen() override;
    // The pen's comparison, equal dash counts and offsets, and equal lengths one by one.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitDashedPen; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    // The lengths (null when there are none).
    const WORD* GetDashArray() const { return dashes_.get(); }
    ULONG GetDashCount() const { return dashCount_; }
    SHORT GetDashOffset() const { return dashOffset_; }

private:
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces the dashes by those read.
    void Restore(MFieldReader in);

    std::unique_ptr<WORD[]> dashes_;
    ULONG dashCount_ = 0;
    SHORT dashOffset_ = 0;
};
