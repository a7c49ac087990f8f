/*
 * Swaps each page's media for the printer's own pool entry and, in scaling mode, fits the page
 * into the printer's margins. It does this through a transform composed into the page start and
 * into every command that carries a transform. StartDocument reads the mode from the document
 * settings and clears the cached media and transform. StartPage and GetScale both call WorkOut,
 * which skips media equal to the last page's media, and MarginTransform derives the scale and the
 * offset. The pool is reached through the builder taken at the document start, so before any
 * document start WorkOut finds no pool.
 */
#include "filters/GEmulateMarginsFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/Truncate.h"
#include "kv/KvFactory.h"
#include "model/GMediaPool.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <memory>

KV_REGISTER_CLASS(GEmulateMarginsFilter);

namespace {

// Only the low 16 bits are kept, so out-of-range values wrap rather than clamp; for example, 40000
// becomes -25536.
SHORT Wrap16(int64_t value) { return SHORT(uint16_t(uint64_t(value))); }

int64_t Times(float s, int32_t value) { return TruncateToInt64(double(s) * value); }

} // namespace

GEmulateMarginsFilter::GEmulateMarginsFilter() = default;

GEmulateMarginsFilter::GEmulateMarginsFilter(uint32_t key) : GFilter(key) {}

GEmulateMarginsFilter::GEmulateMarginsFilter(const KvCString& name, GState* state,
                                             GConfiguration* configuration, uint32_t key)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns) {}

GEmulateMarginsFilter::~GEmulateMarginsFilter() = default;

void GEmulateMarginsFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GEmulateMarginsFilter::Restore(MFieldReader in) {
    // Only version 1 is read. Mode, transform and both media are not stored, so they return to
    // their starting values.
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    mode_ = kScaling;
    transform_ = GTransformAttribute();
    pageMedia_ = GMedia();
    deviceMedia_ = GMedia();
}

GMediaPool* GEmulateMarginsFilter::MediaPool() const {
    MPersistentObject* configuration = builder_ ? builder_->GetJobConfiguration() : nullptr;
    return configuration ? MClassCast<GMediaPool>(configuration->FindByKey(keys::kMediaPool))
                         : nullptr;
}

void GEmulateMarginsFilter::WorkOut(const GMedia& media) {
    // Media equal to the last page's media leave the device media and the transform as they were.
    if (!pageMedia_.Differs(&media))
        return;
    pageMedia_ = media;
    bool found = false;
    if (GMediaPool* pool = MediaPool()) {
        const WORD id = media.GetMediaId();
        const LONG rotation = media.GetRotation();
        const WORD xResolution = media.GetXResolution();
        const WORD yResolution = media.GetYResolution();
        // Standard ids are matched directly in the pool. Custom ids go through the template entry
        // with the same rotation and resolutions.
        if (id < GMedia::kFirstCustomMediaId) {
            if (const GMedia* entry = pool->FindMedia(id, rotation, xResolution, yResolution)) {
                deviceMedia_ = *entry;
                found = true;
            }
        } else if (const GMedia* model =
                       pool->FindMedia(kCustomTemplateId, rotation, xResolution, yResolution)) {
            // The printer's margins for a size of the user's own: the template's, with its
            // printable area grown (or shrunk) as the paper is.
            const GShortPair paper = media.GetPaperSize();
            const GShortPair modelPaper = model->GetPaperSize();
            const GShortPair modelPrintable = model->GetPrintableSize();
            // Example: a template with paper 100×200 and printable 90×180, given a user paper of
            // 150×250, yields printable 140×230 at the template's origin.
            const GShortPair printable{Wrap16(modelPrintable.x + paper.x - modelPaper.x),
                                       Wrap16(modelPrintable.y + paper.y - modelPaper.y)};
            deviceMedia_ =
                GMedia(media.GetName(), paper, printable, model->GetPrintableOrigin(), rotation, id,
                       xResolution, yResolution, media.Key(), media.GetAuxValue(),
                       media.GetAltName(), media.GetMediaTypeName());
            found = true;
        }
    }
    // Media-only mode takes the pool's media but leaves transform_ untouched.
    if (found && mode_ == kMediaOnly)
        return;
    GTransformAttribute transform;
    // With no pool entry, or with no usable transform, the page keeps its own media and gets the
    // identity transform.
    if (!found || !MarginTransform(transform)) {
        deviceMedia_ = media;
        transform_ = GTransformAttribute();
        return;
    }
    transform_ = transform;
}

bool GEmulateMarginsFilter::MarginTransform(GTransformAttribute& out) const {
    const GShortPair paper = pageMedia_.GetPaperSize();
    const GShortPair origin = pageMedia_.GetPrintableOrigin();
    const GShortPair printable = pageMedia_.GetPrintableSize();
    const GShortPair devicePaper = deviceMedia_.GetPaperSize();
    const GShortPair devicePrintable = deviceMedia_.GetPrintableSize();
    const GShortPair deviceOrigin = deviceMedia_.GetPrintableOrigin();
    // dx and dy are the device's left and top margins. tx and ty are the right and bottom margins,
    // each being paper minus printable minus origin. Symmetric mode uses the larger margin on both
    // sides.
    int32_t dx = deviceOrigin.x;
    int32_t dy = deviceOrigin.y;
    int32_t tx = devicePaper.x - devicePrintable.x - dx;
    int32_t ty = devicePaper.y - devicePrintable.y - dy;
    if (symmetric_) {
        dx = tx = std::max(dx, tx);
        dy = ty = std::max(dy, ty);
    }
    // bw and bh are what the page's paper leaves inside the device margins. A zero printable size
    // stops the work here, before it would be divided by.
    const int32_t bw = paper.x - tx - dx;
    const int32_t bh = paper.y - ty - dy;
    if (printable.x == 0 || printable.y == 0)
        return false;
    float s = 0.0f;
    int64_t x = 0;
    int64_t y = 0;
    // The aspect ratios are compared by 64-bit cross-multiplication, and the tighter side sets s.
    // Example: paper 1000×1000, printable 1000×500 at origin 0,0, and 100 margins give bw = bh =
    // 800. That takes the second branch with s = 0.8 and x = 100. Then c = min(100, 400) = 100, so
    // y = 200.
    if (int64_t(bw) * printable.y > int64_t(bh) * printable.x) {
        s = float(double(bh) / double(printable.y));
        const int64_t c =
            std::min<int64_t>((paper.x - Times(s, paper.x)) >> 1, bw - Times(s, printable.x));
        x = dx - Times(s, origin.x) + c;
        y = dy - Times(s, origin.y);
    } else {
        s = float(double(bw) / double(printable.x));
        x = dx - Times(s, origin.x);
        const int64_t c =
            std::min<int64_t>((paper.y - Times(s, paper.y)) >> 1, bh - Times(s, printable.y));
        y = dy - Times(s, origin.y) + c;
    }
    if (!IsUsableScale(s))
        return false;
    out = GTransformAttribute(0, GShortPoint{Wrap16(x), Wrap16(y)}, GScale{s, s});
    return true;
}

GScale GEmulateMarginsFilter::GetScale(GState* settings, GState* pageState, uint32_t, LONG* mode) {
    // Mode 3 gets a zero scale regardless of settings.
    if (mode && *mode == 3)
        return GScale{0.0f, 0.0f};
    // Without 711 at 1 in the settings, the answer is a default GScale and no media is worked out.
    if (!HoldsValue(settings, keys::kMarginScaling, 1))
        return GScale{};
    if (const GMedia* media = FindSetting<GMedia>(pageState, keys::kMedia))
        WorkOut(*media);
    return transform_.GetScale();
}

GCountedPtr GEmulateMarginsFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        return StartDocument(command);
    case GPageStart::kClassId:
        StartPage(*command);
        EnterPage();
        return held;
    case GDocumentEnd::kClassId:
        // After a document end the weight returns to the idle value until the next start.
        weight_ = kIdleWeight;
        LeaveDocument();
        return held;
    default:
        // Other commands change only in scaling mode with a non-identity transform, and only when
        // their body holds a transform; the margin transform is then composed under theirs.
        if (mode_ == kScaling && !IsIdentity(transform_) && FindTransform(command->GetBody()))
            ComposeUnder(*WritableBody(*command), transform_);
        return held;
    }
}

GCountedPtr GEmulateMarginsFilter::StartDocument(GCommand* command) {
    GCountedPtr held(command);
    // The builder is kept for MediaPool lookups during the document.
    builder_ = static_cast<GDocumentStart*>(command)->GetJobBuilder();
    mode_ = kScaling;
    transform_ = GTransformAttribute();
    pageMedia_ = GMedia();
    deviceMedia_ = GMedia();
    symmetric_ = 0;
    MPersistentObject* settings = command->GetBody();
    // 711 is checked before 713, so 711 wins when both are 1. Symmetric margins are read only in
    // scaling mode.
    if (HoldsValue(settings, keys::kMarginScaling, 1)) {
        weight_ = kEngagedWeight;
        symmetric_ = HoldsValue(settings, keys::kSymmetricMargins, 1) ? 1 : 0;
        Enable();
    } else if (HoldsValue(settings, keys::kMarginMediaOnly, 1)) {
        weight_ = kEngagedWeight;
        mode_ = kMediaOnly;
        Enable();
    } else {
        weight_ = 0;
        Disable();
    }
    EnterDocument();
    return held;
}

void GEmulateMarginsFilter::StartPage(GCommand& command) {
    const GMedia* media = FindSetting<GMedia>(command.GetBody(), keys::kMedia);
    if (!media)
        return;
    WorkOut(*media);
    MPersistentObject* settings = WritableBody(command);
    GMedia device(deviceMedia_);
    // The page's media is replaced by a copy of the device media under the page-media key.
    device.SetKey(keys::kMedia);
    delete settings->RemoveChildByKey(keys::kMedia);
    settings->AddChild(std::make_unique<GMedia>(device));
    GTransformAttribute own;
    // The page's own transform, or else one placed at its printable origin with a default scale,
    // is kept as is in media-only mode. In scaling mode it is composed with the margin transform,
    // and it keeps the original's key.
    if (const GTransformAttribute* found = FindTransform(settings)) {
        own = *found;
    } else {
        const GShortPair origin = pageMedia_.GetPrintableOrigin();
        own = GTransformAttribute(0, GShortPoint{origin.x, origin.y}, GScale{});
    }
    GTransformAttribute replacement = mode_ == kScaling ? ComposeTransforms(transform_, own) : own;
    replacement.SetKey(own.Key());
    settings->AddChild(std::make_unique<GTransformAttribute>(replacement));
}
