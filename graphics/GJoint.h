// How lines meet: the joint family of a graphic bundle (key 172). Styles: 0 miter, 1 round,
// 2 bevel, 3 none. A plain joint never means miter (its constructor turns 0 into 3); a miter
// joint is a GMiterJoint, which carries its limit and always has style 0.
//
// Stored forms after the graphic attribute's part: version word 1, the style (32-bit); the
// miter joint then its own version word 1 and the limit (32-bit float).
#pragma once

#include "model/GGraphicAttribute.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GJoint : public GGraphicAttribute {
    M_CLASS(GJoint, GGraphicAttribute, 351, Data);
    M_STORED_FORM(GJoint);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kMiter = 0;
    static constexpr LONG kNone = 3;

    // Style 3, key 0.
    GJoint() : GJoint(kNone, 0) {}
    // Style 0 becomes 3.
    GJoint(LONG style, uint32_t key);
    GJoint(const GJoint& other) = default;
    GJoint& operator=(const GJoint& other) = default;

    ~GJoint() override;
    // The same class, equal keys and styles.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The family: 351, for miter joints too.
    KvClassId ClassIdOf() const override { return kClassId; }
    // The visitor's VisitJoint; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    // Stores the style as given (0 stays 0).
    virtual void SetJoint(LONG style) { style_ = style; }
    virtual LONG GetJoint() const { return style_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    LONG style_;
};

class GMiterJoint : public GJoint {
    M_CLASS(GMiterJoint, GJoint, 352, Data);
    M_STORED_FORM(GMiterJoint);

public:
    static constexpr uint32_t kVersion = 1;

    // Limit 0.0, key 0.
    GMiterJoint() : GMiterJoint(0.0f, 0) {}
    // Style 0.
    GMiterJoint(float limit, uint32_t key);
    GMiterJoint(const GMiterJoint& other) = default;
    GMiterJoint& operator=(const GMiterJoint& other) = default;

    ~GMiterJoint() override;
    // The joint's comparison and equal limits.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitMiterJoint; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    float GetMiterLimit() const { return limit_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    float limit_;
};
