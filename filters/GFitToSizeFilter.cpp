/*
 * Moves or scales each page onto a target paper when the document's settings ask to print on other
 * paper. A document start records the target media from its settings, puts it in place of the
 * document's media, reads the scale-to-fit flag and enables the element, or disables it when the
 * flag or the target is missing. Each page start then gets a transform from its own media to the
 * target (FitTransform), which goes into the page body with the target media. Later commands whose
 * body holds a transform get that page transform composed under it. GetScale makes the same
 * computation for a query without touching the page state.
 */
#include "filters/GFitToSizeFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/Truncate.h"
#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <memory>

KV_REGISTER_CLASS(GFitToSizeFilter);

namespace {

// Keeps the low 16 bits as a signed value, so 40000 becomes -25536.
SHORT Wrap16(int64_t value) { return SHORT(uint16_t(uint64_t(value))); }

// The product is taken in double and cut to a whole number by TruncateToInt64.
int64_t Times(float s, int32_t value) { return TruncateToInt64(double(s) * value); }

} // namespace

GFitToSizeFilter::GFitToSizeFilter() { targetMedia_.SetKey(keys::kMedia); }

GFitToSizeFilter::GFitToSizeFilter(uint32_t key) : GFilter(key) {
    targetMedia_.SetKey(keys::kMedia);
}

GFitToSizeFilter::GFitToSizeFilter(const KvCString& name, GState* state,
                                   GConfiguration* configuration, uint32_t key)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns) {
    targetMedia_.SetKey(keys::kMedia);
}

GFitToSizeFilter::~GFitToSizeFilter() = default;

void GFitToSizeFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion).PutObject(&targetMedia_);
}

// The transform and page media belong to a running document and are not stored, so they are
// cleared.
void GFitToSizeFilter::Restore(MFieldReader in) {
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    in.GetInto(targetMedia_);
    transform_ = GTransformAttribute();
    pageMedia_ = GMedia();
}

// Without scaling, the page's paper is centred on the target's and the difference of the printable
// origins is added. For example, papers 2480 and 2400 wide with origins 50 and 40 give x = 80/2 -
// 50 + 40 = 30. The offsets wrap to 16 bits.
GTransformAttribute GFitToSizeFilter::FitTransform(const GMedia& target, const GMedia& page,
                                                   bool scaleToFit, bool* usable) {
    if (usable)
        *usable = true;
    const GShortPair paper2 = target.GetPaperSize();
    const GShortPair origin2 = target.GetPrintableOrigin();
    const GShortPair printable2 = target.GetPrintableSize();
    const GShortPair paper1 = page.GetPaperSize();
    const GShortPair origin1 = page.GetPrintableOrigin();
    const GShortPair printable1 = page.GetPrintableSize();
    if (!scaleToFit) {
        const SHORT x = Wrap16((paper2.x - paper1.x) / 2 - origin2.x + origin1.x);
        const SHORT y = Wrap16((paper2.y - paper1.y) / 2 - origin2.y + origin1.y);
        return GTransformAttribute(0, GShortPoint{x, y}, GScale{});
    }
    // A zero printable side cannot be scaled from, so the answer is marked unusable and is the
    // default transform.
    if (printable1.x == 0 || printable1.y == 0) {
        if (usable)
            *usable = false;
        return GTransformAttribute();
    }
    float s = 0.0f;
    int64_t x = 0;
    int64_t y = 0;
    // Compares the aspect ratios by cross-multiplying in 64 bits, with no division. Printable
    // sizes (2000, 3000) and (2400, 3200) give 6400000 < 7200000, so the heights decide and s =
    // 3200/3000.
    if (int64_t(printable1.x) * printable2.y >= int64_t(printable1.y) * printable2.x) {
        // Relatively wider: the widths decide, the page is centred vertically.
        s = float(double(printable2.x) / double(printable1.x));
        x = origin2.x - Times(s, origin1.x);
        // Takes the smaller of half the paper height left after scaling and the printable height
        // left. For example, 104 and 50 give 50.
        const int64_t c = std::min<int64_t>((paper2.y - Times(s, paper1.y)) >> 1,
                                            printable2.y - Times(s, printable1.y));
        y = c - Times(s, origin1.y) + origin2.y;
    } else {
        s = float(double(printable2.y) / double(printable1.y));
        const int64_t c = std::min<int64_t>((paper2.x - Times(s, paper1.x)) >> 1,
                                            printable2.x - Times(s, printable1.x));
        x = origin2.x - Times(s, origin1.x) + c;
        y = origin2.y - Times(s, origin1.y);
    }
    // A scale that IsUsableScale rejects makes the answer unusable, as a zero printable side does.
    if (!IsUsableScale(s)) {
        if (usable)
            *usable = false;
        return GTransformAttribute();
    }
    return GTransformAttribute(0, GShortPoint{Wrap16(x), Wrap16(y)}, GScale{s, s});
}

// Mode 3 answers (0, 0), as GFilter requires. The answer is the identity when printing on other
// paper is off, when either media is missing, or when the target equals the page's media.
GScale GFitToSizeFilter::GetScale(GState* settings, GState* pageState, uint32_t, LONG* mode) {
    if (mode && *mode == 3)
        return GScale{0.0f, 0.0f};
    const GMedia* target = FindSetting<GMedia>(settings, keys::kTargetMedia);
    const GMedia* page = FindSetting<GMedia>(pageState, keys::kMedia);
    if (!HoldsValue(settings, keys::kPrintOnOtherPaper, 1) || !target || !page)
        return GScale{};
    GMedia keyed(*target);
    keyed.SetKey(keys::kMedia);
    if (!keyed.Differs(page))
        return GScale{};
    // The builder adjusts the target for the page's orientation, as StartPage does, so this answer
    // matches the page's transform.
    if (builder_)
        builder_->ApplyMedia(keyed, ValueOr(pageState, keys::kOrientation, 0));
    return FitTransform(keyed, *page, ValueOr(settings, keys::kScaleToFit, 0) != 0).GetScale();
}

// Document starts are handled here without GFilter's default operations, which is why
// StartDocument itself enters the document.
GCountedPtr GFitToSizeFilter::ApplyCommand(GCommand* command) {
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
    default:
        if (!IsIdentity(transform_) && FindTransform(command->GetBody()))
            ComposeUnder(*WritableBody(*command), transform_);
        return held;
    }
}

GCountedPtr GFitToSizeFilter::StartDocument(GCommand* command) {
    GCountedPtr held(command);
    transform_ = GTransformAttribute();
    pageMedia_ = GMedia();
    targetMedia_ = GMedia();
    targetMedia_.SetKey(keys::kMedia);
    scaleToFit_ = 0;
    builder_ = static_cast<GDocumentStart*>(command)->GetJobBuilder();
    MPersistentObject* settings = command->GetBody();
    const GMedia* target = FindSetting<GMedia>(settings, keys::kTargetMedia);
    if (HoldsValue(settings, keys::kPrintOnOtherPaper, 1) && target) {
        targetMedia_ = *target;
        targetMedia_.SetKey(keys::kMedia);
        settings = WritableBody(*command);
        // The removed media is deleted here, and the target takes its place, so the elements below
        // see the target paper.
        delete settings->RemoveChildByKey(keys::kMedia);
        settings->AddChild(std::make_unique<GMedia>(targetMedia_));
        scaleToFit_ = ValueOr(settings, keys::kScaleToFit, 0) != 0 ? 1 : 0;
        Enable();
    } else {
        Disable();
    }
    EnterDocument();
    return held;
}

// A page without media gets the identity transform and keeps its body.
void GFitToSizeFilter::StartPage(GCommand& command) {
    const GMedia* media = FindSetting<GMedia>(command.GetBody(), keys::kMedia);
    if (!media) {
        transform_ = GTransformAttribute();
        return;
    }
    pageMedia_ = *media;
    if (pageMedia_.IsSameContents(&targetMedia_)) {
        // Already on the target: its graphics keep their place too, whatever the page before
        // was moved by.
        transform_ = GTransformAttribute();
        return;
    }
    GMedia target(targetMedia_);
    if (builder_)
        builder_->ApplyMedia(target, ValueOr(command.GetBody(), keys::kOrientation, 0));
    bool usable = true;
    transform_ = FitTransform(target, pageMedia_, scaleToFit_ != 0, &usable);
    // An unusable fit leaves the body as it is, with the default transform held.
    if (!usable)
        return;
    MPersistentObject* settings = WritableBody(command);
    target.SetKey(keys::kMedia);
    settings->AddChild(std::make_unique<GMedia>(target));
    // A transform already in the body is replaced by the composition. Otherwise one is added that
    // composes the page transform with a translation by the page's printable origin.
    if (!ReplaceTransform(*settings, [this](const GTransformAttribute& own) {
            return ComposeTransforms(transform_, own);
        })) {
        const GShortPair origin = pageMedia_.GetPrintableOrigin();
        settings->AddChild(std::make_unique<GTransformAttribute>(ComposeTransforms(
            transform_, GTransformAttribute(0, GShortPoint{origin.x, origin.y}, GScale{}))));
    }
}
