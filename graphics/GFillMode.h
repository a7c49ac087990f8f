// Which rule decides the inside of a filled path: the fill-mode family of a graphic bundle
// (key 182). Rules: 0 even-odd, 1 non-zero winding; the drivers send nothing for any other
// value, so the default 2 leaves the device's rule.
//
// Stored form after the graphic attribute's part: version word 1, the rule (32-bit).
#pragma once

#include "model/GGraphicAttribute.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GFillMode : public GGraphicAttribute {
    M_CLASS(GFillMode, GGraphicAttribute, 102, Data);
    M_STORED_FORM(GFillMode);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultRule = 2;

    // Rule 2, key 0.
    GFillMode() : GFillMode(kDefaultRule, 0) {}
    GFillMode(LONG rule, uint32_t key);
    GFillMode(const GFillMode& other) = default;
    GFillMode& operator=(const GFillMode& other) = default;

    ~GFillMode() override;
    // The same class and equal rules; the keys take no part.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 102.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitFillMode; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    LONG GetMode() const { return rule_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG rule_;
};
