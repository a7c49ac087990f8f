/*
 * Works out one page transform per document from the percentage, duplex and media settings, and
 * applies it to the page starts and to every command that carries a transform. StartDocument
 * computes the transform with PageTransform and keeps its scale and offset. StartPage restores
 * transform_ from them, writes the transform into the page settings and follows the page start
 * with a null command that carries it. ApplyCommand composes the transform of every other command
 * with transform_. The filter enables itself only while the scale differs from 1.0.
 */
#include "filters/GScalePageFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GPageCommand.h"
#include "graphics/Truncate.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <memory>

KV_REGISTER_CLASS(GScalePageFilter);

namespace {

// The percentage constant, a single-precision 0.01 as the scale has always been made with.
constexpr float kPercent = 0.01f;

// The larger of the two margins of an axis: origin and trailing margin.
SHORT Wrap16(int64_t value) { return SHORT(uint16_t(uint64_t(value))); }

// The trailing margin is the paper left after the printable size and the origin; for paper 1000,
// printable 900 and origin 30 it is 70, so 70 is returned.
int32_t LargerMargin(int32_t paper, int32_t printable, int32_t origin) {
    const int32_t trailing = paper - printable - origin;
    return trailing < origin ? origin : trailing;
}

} // namespace

GScalePageFilter::GScalePageFilter() = default;

GScalePageFilter::GScalePageFilter(uint32_t key) : GFilter(key) {}

GScalePageFilter::GScalePageFilter(const KvCString& name, GState* state,
                                   GConfiguration* configuration, uint32_t key)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns) {}

GScalePageFilter::~GScalePageFilter() = default;

void GScalePageFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GScalePageFilter::Restore(MFieldReader in) {
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    transform_ = GTransformAttribute();
    pageScale_ = 1.0f;
    pageOffset_ = GShortPoint{};
}

GTransformAttribute GScalePageFilter::PageTransform(MPersistentObject* settings) {
    float scale = 1.0f;
    if (const GValueAttribute* percent = FindValue(settings, keys::kScale))
        scale = float(double(percent->GetValue()) * double(kPercent));
    GTransformAttribute transform(0, GShortPoint{}, GScale{scale, scale});
    // A scale of 0, a negative scale or a non-finite scale gives the identity, so the document is
    // left as it is.
    if (!IsUsableScale(scale))
        return GTransformAttribute();

    const GMedia* media = FindSetting<GMedia>(settings, keys::kMedia);
    // Centring needs duplex on, the centring setting at 0 as HoldsValue reads it, and a media; if
    // any is missing, only the plain scale is used.
    const bool centring = ValueOr(settings, keys::kDuplex, 0) != 0 &&
                          HoldsValue(settings, keys::kDuplexCentring, 0) && media;
    if (!centring)
        return transform;
    const GShortPair paper = media->GetPaperSize();
    const GShortPair origin = media->GetPrintableOrigin();
    const GShortPair printable = media->GetPrintableSize();
    // Both ratios below divide by the printable size, so a zero size on either axis gives the
    // identity.
    if (printable.x == 0 || printable.y == 0)
        return GTransformAttribute();
    const int32_t my = LargerMargin(paper.y, printable.y, origin.y);
    const int32_t mx = LargerMargin(paper.x, printable.x, origin.x);
    const float ry = float(double(paper.y - 2 * my) / double(printable.y));
    const float rx = float(double(paper.x - 2 * mx) / double(printable.x));
    // Each axis is shrunk so that its larger margin appears on both sides, and the smaller ratio
    // applies to both axes. For paper 1000, printable 900 and origin 30, ry is (1000 - 140) / 900,
    // about 0.956.
    const float s = rx > ry ? scale * ry : scale * rx;
    if (!IsUsableScale(s))
        return GTransformAttribute();
    // The offset centres the scaled printable area. With s of about 0.956 and a printable size of
    // 900, the area is 860 wide, giving (1000 - 860) / 2 - 30 = 40, so both margins come out at
    // 70. Wrap16 keeps only the low 16 bits of the result.
    const SHORT y = Wrap16((paper.y - TruncateToInt64(double(s) * printable.y)) / 2 - origin.y);
    const SHORT x = Wrap16((paper.x - TruncateToInt64(double(s) * printable.x)) / 2 - origin.x);
    transform.SetScale(GScale{s, s});
    transform.SetOffset(GShortPoint{x, y});
    return transform;
}

GScale GScalePageFilter::GetScale(GState* settings, GState*, uint32_t, LONG* mode) {
    if (mode && *mode == 3)
        return GScale{0.0f, 0.0f};
    return PageTransform(settings).GetScale();
}

GCountedPtr GScalePageFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        return StartDocument(command);
    case GPageStart::kClassId:
        return StartPage(command);
    default:
        // WritableBody copies a shared body before the transform in it is replaced. Commands
        // without a transform pass through untouched.
        if (MPersistentObject* body = command->GetBody(); body && FindTransform(body)) {
            // The command's own transform is the outer one: the page transform goes inside it.
            ReplaceTransform(*WritableBody(*command), [this](const GTransformAttribute& own) {
                return ComposeTransforms(own, transform_);
            });
        }
        return held;
    }
}

GCountedPtr GScalePageFilter::StartDocument(GCommand* command) {
    GCountedPtr held(command);
    // The document settings decide the transform. The filter is enabled only when the y-scale
    // differs from exactly 1.0.
    transform_ = PageTransform(command->GetBody());
    pageOffset_ = transform_.GetOffset();
    pageScale_ = transform_.GetScale().y;
    scaling_ = pageScale_ != 1.0f ? 1 : 0;
    if (scaling_)
        Enable();
    else
        Disable();
    EnterDocument();
    return held;
}

GCountedPtr GScalePageFilter::StartPage(GCommand* command) {
    GCountedPtr held(command);
    // Each page starts again from the scale and offset kept at the document start.
    transform_.SetScale(GScale{pageScale_, pageScale_});
    transform_.SetOffset(pageOffset_);
    GTransformAttribute result = transform_;
    if (command->GetBody()) {
        MPersistentObject* settings = WritableBody(*command);
        // If the page settings carry a transform, it is replaced by its composition with the page
        // transform, and result takes that composition. Otherwise the page transform is appended,
        // and result stays the plain page transform.
        if (!ReplaceTransform(*settings, [this, &result](const GTransformAttribute& own) {
                result = ComposeTransforms(own, transform_);
                return result;
            }))
            settings->AddChild(std::make_unique<GTransformAttribute>(transform_));
    }
    command->OwnBorrowedData();
    auto bundle = std::make_unique<GGraphicBundle>();
    bundle->AddChild(std::make_unique<GTransformAttribute>(result));
    // The composite sends the page start first, then the null command whose bundle carries result.
    auto composite = std::make_unique<GCommandComposite>(0);
    composite->AddChild(command);
    composite->AddChild(new GNullCommand(bundle.release(), 0));
    EnterPage();
    return GCountedPtr(composite.release());
}
