// Prints a document laid out for one paper size on another: the document's media becomes
// the chosen target media, and every page gets a transform that either only centres it on
// the target paper or scales it into the target's printable area and centres it.
//
// Settings: 270 (on when 1), 273 (the target media), 271 (non-zero scales the page to fit),
// 259 (media), 265 (orientation). A page whose transform cannot be drawn with (a printable
// size of 0, a scale that comes out 0, negative or not finite) passes unchanged.
//
// Stored form after the element's part: version word 1, then the target media as an object
// graph; a restore of version 1 reads it and resets the transform and the page media.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GTransformAttribute.h"
#include "model/GMedia.h"

#include <cstdint>

class GJobCommandBuilder;

class GFitToSizeFilter : public GFilter {
    M_CLASS(GFitToSizeFilter, GFilter, 1103, Trusted);
    M_STORED_FORM(GFitToSizeFilter);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr DWORD kScalingWeight = 10;

    GFitToSizeFilter();
    explicit GFitToSizeFilter(uint32_t key);
    GFitToSizeFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                     uint32_t key);
    GFitToSizeFilter(const GFitToSizeFilter& other) = default;
    ~GFitToSizeFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    // (0, 0) for mode 3; the fit scale when the settings fit pages onto a target media the
    // page state's media differs from; else (1, 1).
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    // 10 while scale to fit is on, else 0.
    DWORD GetWeight() override { return scaleToFit_ ? kScalingWeight : 0; }

    // The transform of page media onto target: centred only, or (scaleToFit) scaled into the
    // target's printable area and centred. The identity, and usable false, when the page
    // cannot be drawn so (a printable size of 0, a scale not above 0 or not finite).
    static GTransformAttribute FitTransform(const GMedia& target, const GMedia& page,
                                            bool scaleToFit, bool* usable = nullptr);

    const GTransformAttribute& GetTransform() const { return transform_; }
    const GMedia& GetPageMedia() const { return pageMedia_; }
    const GMedia& GetTargetMedia() const { return targetMedia_; }
    void SetTargetMedia(const GMedia& media) { targetMedia_ = media; }
    bool IsScaleToFit() const { return scaleToFit_ != 0; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    GCountedPtr StartDocument(GCommand* command);
    void StartPage(GCommand& command);

    GTransformAttribute transform_;
    GMedia pageMedia_;
    GMedia targetMedia_;
    uint32_t scaleToFit_ = 0;
    // The builder of the current document (not owned).
    GJobCommandBuilder* builder_ = nullptr;
};
