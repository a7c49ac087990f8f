// The transform a graphic is drawn with: a rotation, an offset in device units and two
// scale factors. The page filters put a page transform in front of the transforms that
// commands carry by composing the two (ComposeTransforms). A transform is no member of an
// attribute family: a bundle holds it as a plain child under its own key.
//
// Stored form after the flagged object's part: version word 1, the rotation, offset x and
// offset y (16 bits each), scale x and scale y (32-bit floats).
#pragma once

#include "model/GShortGeometry.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// Two scale factors, x and y: a transform's, or the page scale a pipeline element applies.
struct GScale {
    float x = 1.0f;
    float y = 1.0f;
    bool operator==(const GScale&) const = default;
};

class GTransformAttribute : public MFlaggedObject {
    M_CLASS(GTransformAttribute, MFlaggedObject, 103, Data);
    M_STORED_FORM(GTransformAttribute);

public:
    static constexpr uint32_t kVersion = 1;

    // Rotation 0, offset (0, 0), scale (1.0, 1.0), key 0.
    GTransformAttribute() = default;
    GTransformAttribute(SHORT rotation, GShortPoint offset, GScale scale, uint32_t key = 0);
    GTransformAttribute(const GTransformAttribute& other) = default;
    GTransformAttribute& operator=(const GTransformAttribute& other) = default;

    ~GTransformAttribute() override;
    // The same class, equal keys, rotations, scales and offsets.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitTransformAttribute; 0 for a visitor that is no command visitor.
    WORD Apply(GAttributeVisitor* visitor) override;

    void SetScale(GScale scale) { scale_ = scale; }
    void SetOffset(GShortPoint offset) { offset_ = offset; }
    // Answers the rotation set. The PostScript driver negates it.
    SHORT SetRotation(SHORT rotation) { return rotation_ = rotation; }
    GScale GetScale() const { return scale_; }
    // The scale as the output drivers draw with it: a factor of 0, or one that is no finite
    // number, is read as 1.
    GScale GetUsableScale() const;
    GShortPoint GetOffset() const { return offset_; }
    SHORT GetRotation() const { return rotation_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    SHORT rotation_ = 0;
    GShortPoint offset_;
    GScale scale_;
};

// The transform of inner drawn inside outer (key 0, a new serial number): the inner offset
// scaled by the outer scale (in double precision, truncated toward zero to 16 bits) added to
// the outer offset, the scales multiplied, the rotations added; sums wrap at 16 bits. The
// rotation does not turn the inner offset.
GTransformAttribute ComposeTransforms(const GTransformAttribute& outer,
                                      const GTransformAttribute& inner);
