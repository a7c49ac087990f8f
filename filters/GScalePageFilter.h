// Prints every page of a document at the percentage the user chose, and, for two-sided
// printing, shrinks and centres the page so that the margins of each axis are equal (front
// and back then line up). The page transform is worked out once at the document start; each
// page start then carries it in its settings and is followed by a null command whose bundle
// holds it, and every transform a command carries is composed with it.
//
// Settings: 269 (percentage), 253 (duplex), 983 (non-zero turns the centring off), 259
// (media). A page transform that cannot be drawn with (a printable size of 0, a scale that
// comes out 0, negative or not finite) is the identity: the document passes unchanged.
//
// Stored form after the element's part: version word 1 only; a restore of version 1 resets
// the transform, the page scale (1.0) and the page offset.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GTransformAttribute.h"

#include <cstdint>

class GScalePageFilter : public GFilter {
    M_CLASS(GScalePageFilter, GFilter, 1104, Trusted);
    M_STORED_FORM(GScalePageFilter);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr DWORD kScalingWeight = 10;

    GScalePageFilter();
    explicit GScalePageFilter(uint32_t key);
    GScalePageFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                     uint32_t key);
    GScalePageFilter(const GScalePageFilter& other) = default;
    ~GScalePageFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    // The filter keeps no working state of its own.
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    // (0, 0) for mode 3; otherwise the scale of the page transform of settings.
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    // 10 while scaling, else 0.
    DWORD GetWeight() override { return scaling_ ? kScalingWeight : 0; }

    // The page transform the settings ask for (see the header comment).
    static GTransformAttribute PageTransform(MPersistentObject* settings);

    const GTransformAttribute& GetTransform() const { return transform_; }
    float GetPageScale() const { return pageScale_; }
    GShortPoint GetPageOffset() const { return pageOffset_; }
    bool IsScaling() const { return scaling_ != 0; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    GCountedPtr StartDocument(GCommand* command);
    GCountedPtr StartPage(GCommand* command);

    GTransformAttribute transform_;
    float pageScale_ = 1.0f;
    uint32_t scaling_ = 0;
    GShortPoint pageOffset_;
};
