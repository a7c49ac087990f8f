// How lines end: the cap family of a graphic bundle (key 166). Styles: 0 round, 1 projecting
// square, 2 butt; the drivers send no other value.
//
// Stored form after the graphic attribute's part: version word 1, the style (32-bit).
#pragma once

#include "model/GGraphicAttribute.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GCap : public GGraphicAttribute {
    M_CLASS(GCap, GGraphicAttribute, 301, Data);
    M_STORED_FORM(GCap);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultStyle = 1;

    // Style 1, key 0.
    GCap() : GCap(kDefaultStyle, 0) {}
    GCap(LONG style, uint32_t key);
    GCap(const GCap& other) = default;
    GCap& operator=(const GCap& other) = default;

    ~GCap() override;
    // The same class, equal keys and styles.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 301.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitCap; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    virtual LONG GetCap() const { return style_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG style_;
};
