// Makes a page laid out for one media's printable area print right on the printer's own
// entry for that media: the page's media is looked up in the printer's media pool (a custom
// size through the pool's template entry 17384) and replaced by the printer's entry, and in
// the scaling mode the page gets a transform that shrinks its printable area into what the
// printer's margins leave on that paper and centres it.
//
// Settings of the document: 711 (scaling mode when 1), 712 (symmetric margins when 1), 713
// (media-only mode when 1); of pages: 259 (media). A media the pool does not have, or whose
// usable area leaves nothing to draw on, keeps its own media and the identity transform.
//
// The weight says how the filter changes the stream: 42 while engaged, 0 while disabled, and
// 32768 after construction and after each document end.
//
// Stored form after the element's part: version word 1 only; a restore of version 1 resets
// the mode, the transform and both media.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GTransformAttribute.h"
#include "model/GMedia.h"

#include <cstdint>

class GJobCommandBuilder;
class GMediaPool;

class GEmulateMarginsFilter : public GFilter {
    M_CLASS(GEmulateMarginsFilter, GFilter, 1108, Trusted);
    M_STORED_FORM(GEmulateMarginsFilter);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr DWORD kEngagedWeight = 42;
    static constexpr DWORD kIdleWeight = 32768;
    // The pool entry custom sizes are matched through.
    static constexpr WORD kCustomTemplateId = 17384;

    enum Mode : uint32_t { kScaling = 0, kMediaOnly = 1 };

    GEmulateMarginsFilter();
    explicit GEmulateMarginsFilter(uint32_t key);
    GEmulateMarginsFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                          uint32_t key);
    GEmulateMarginsFilter(const GEmulateMarginsFilter& other) = default;
    ~GEmulateMarginsFilter() override;

    GCountedPtr ApplyCommand(GCommand* command) override;
    void MergeAttribute(MPersistentObject*) override {}
    WORD ApplyChanged(uint32_t) override { return 0; }
    // (0, 0) for mode 3; with 711 at 1 in settings, the scale of the transform worked out for
    // the page state's media; else (1, 1).
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    DWORD GetWeight() override { return weight_; }

    // Works out the device media and the transform for page media (nothing when it does not
    // differ from the page media seen last).
    void WorkOut(const GMedia& media);

    const GTransformAttribute& GetTransform() const { return transform_; }
    const GMedia& GetPageMedia() const { return pageMedia_; }
    const GMedia& GetDeviceMedia() const { return deviceMedia_; }
    Mode GetMode() const { return mode_; }
    bool IsSymmetric() const { return symmetric_ != 0; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    GCountedPtr StartDocument(GCommand* command);
    void StartPage(GCommand& command);
    // The printer's pool, or null.
    GMediaPool* MediaPool() const;
    // The transform that fits the page media into the device media's margins; false when the
    // page cannot be drawn so.
    bool MarginTransform(GTransformAttribute& out) const;

    DWORD weight_ = kIdleWeight;
    Mode mode_ = kScaling;
    GTransformAttribute transform_;
    GMedia pageMedia_;
    GMedia deviceMedia_;
    uint32_t symmetric_ = 0;
    // The builder of the current document (not owned).
    GJobCommandBuilder* builder_ = nullptr;
};
