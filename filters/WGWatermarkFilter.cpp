/*
 * Puts a text watermark before the page end of every page, or of only the first page, of a
 * document. The settings are read at the document start. The builder makes a font for the current
 * paper size and resolution, and the font is given back at the document end, at a job abort, or at
 * the next document start. Each page start records the page's media in nextMedia_, and the page
 * end moves it into pageMedia_ before the watermark graphic is built on it. The graphic and the
 * page end go downstream together in one composite.
 */
#include "filters/WGWatermarkFilter.h"

#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/StringConversions.h"
#include "persist/MFieldIO.h"

#include <cstdint>

KV_REGISTER_CLASS(WGWatermarkFilter);

namespace {

constexpr KvClassId kPageStartKind = 711;

// A missing attribute or a string that fails to widen gives an empty wide string.
KvWString TextOf(MPersistentObject* settings, uint32_t key) {
    const auto* text =
        settings ? dynamic_cast<const GStringAttribute*>(settings->FindByKey(key)) : nullptr;
    KvWString wide;
    if (text && !WidenString(text->GetValue(), wide))
        wide = KvWString();
    return wide;
}

} // namespace

WGWatermarkFilter::WGWatermarkFilter()
    : GFilter(KvCString(), nullptr, nullptr, 0, 0, kDefaultLanguageKind, kNoAddOns) {}

WGWatermarkFilter::WGWatermarkFilter(const KvCString& name, GState* state,
                                     GConfiguration* configuration, uint32_t key)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns) {}

WGWatermarkFilter::WGWatermarkFilter(const WGWatermarkFilter& other) : GFilter(other) {}

WGWatermarkFilter::~WGWatermarkFilter() = default;

void WGWatermarkFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void WGWatermarkFilter::Restore(MFieldReader in) {
    // The fields are reset before the version is read, so even a failed restore starts with no
    // watermark. font_ is zeroed without being given back.
    pageCount_ = 0;
    pageMode_ = kNoWatermark;
    kind_ = 0;
    graphic_.Release();
    font_ = 0;
    in.ReadBase<GFilter>(*this).Version(kVersion);
}

// --- Settings --------------------------------------------------------------------------------

void WGWatermarkFilter::TintColor(WORD shade, BYTE& red, BYTE& green, BYTE& blue) const {
    // The level is the low byte of the shade. With job flag B, with no channel on or with all
    // three on, the colour is a grey at that level. Otherwise the channels that are on go to 255
    // and the rest to the light value. For red only at shade 100 (not the default), the colour is
    // (255, 100, 100).
    const BYTE level = BYTE(shade);
    const int on = (red != 0) + (green != 0) + (blue != 0);
    if ((builder_ && builder_->GetJobFlagB()) || on == 0 || on == 3) {
        red = green = blue = level;
        return;
    }
    const BYTE light = shade == kDefaultShade ? kDefaultLight : level;
    red = red ? 255 : light;
    green = green ? 255 : light;
    blue = blue ? 255 : light;
}

void WGWatermarkFilter::LoadWatermarkSettings(MPersistentObject* settings) {
    // Clearing comes first, so a missing builder or missing placement leaves no watermark for the
    // document.
    pageMode_ = kNoWatermark;
    kind_ = 0;
    graphic_.Release();
    if (!builder_)
        return;
    const GValueAttribute* pages = FindValue(settings, keys::kWatermarkPlacement);
    if (!pages)
        return;
    // Placement 0 means every page, 1 means the first page only, and any other value means no
    // watermark.
    pageMode_ = pages->GetValue() == 0   ? kEveryPage
                : pages->GetValue() == 1 ? kFirstPage
                                         : kNoWatermark;
    if (pageMode_ == kNoWatermark)
        return;
    const GValueAttribute* type = FindValue(settings, keys::kWatermarkType);
    // Only watermark type 0 is built, and kind_ 1 marks it. A missing type or any other type turns
    // the watermark off.
    if (!type || type->GetValue() != 0) {
        pageMode_ = kNoWatermark;
        return;
    }
    kind_ = 1;
    LoadTextWatermark(settings);
}

BOOL WGWatermarkFilter::LoadTextWatermark(MPersistentObject* settings) {
    GWatermarkFontDescription& d = description_;
    // The description is reset so that no field of an earlier document carries over.
    d = GWatermarkFontDescription();
    d.text = TextOf(settings, keys::kWatermarkText);
    d.textLength = d.text.length();
    d.faceName = TextOf(settings, keys::kWatermarkFace);
    d.charSet = ValueOr(settings, keys::kWatermarkCharSet, 1);
    const WORD style = WORD(ValueOr(settings, keys::kWatermarkStyle, 0));
    // Bit 0 of the style makes the weight 700 instead of 400, and bits 1 to 3 set italic,
    // underline and strike-out; style 5 gives a bold underlined font.
    d.weight = (style & 1) ? 700 : 400;
    d.italic = (style >> 1) & 1;
    d.underline = (style >> 2) & 1;
    d.strikeOut = (style >> 3) & 1;
    d.fontWidth = ValueOr(settings, keys::kWatermarkFontWidth, 0);
    d.pointSize = WORD(ValueOr(settings, keys::kWatermarkPointSize, 0));
    d.angleMode = ValueOr(settings, keys::kWatermarkAngleMode, 0);
    d.angle = ValueOr(settings, keys::kWatermarkAngle, 0);
    d.reservedA = ValueOr(settings, keys::kWatermarkReservedA, 0);
    d.reservedB = ValueOr(settings, keys::kWatermarkReservedB, 0);
    // Each channel is reduced to on or off here, and TintColor turns the flags into the final
    // levels.
    BYTE red = BYTE(ValueOr(settings, keys::kWatermarkRed, 0) != 0);
    BYTE green = BYTE(ValueOr(settings, keys::kWatermarkGreen, 0) != 0);
    BYTE blue = BYTE(ValueOr(settings, keys::kWatermarkBlue, 0) != 0);
    // Without a shade the default one.
    d.shade = WORD(ValueOr(settings, keys::kWatermarkLevel, SHORT(kDefaultShade)));
    TintColor(d.shade, red, green, blue);
    color_ = GRGBColor(red, green, blue, 255);
    d.color = color_;
    return TRUE;
}

// --- The watermark ---------------------------------------------------------------------------

void WGWatermarkFilter::BuildWatermark() {
    graphic_.Release();
    // No graphic is built without a text watermark, a builder and a page media.
    if (kind_ != 1 || !builder_ || !pageMedia_)
        return;
    if (font_ && (pageMedia_->GetPaperSize() != paperSize_ ||
                  pageMedia_->GetXResolution() != fontResolution_)) {
        // The angle and the height of the font and the place of the text follow the sheet: a
        // page turned or on other paper gets a font of its own, the old one goes back first.
        builder_->ReleaseWatermarkFont(font_);
        font_ = 0;
    }
    if (!font_) {
        // The product of a 16-bit resolution and a 16-bit point size overflows 32 bits; the
        // quotient fits.
        description_.height =
            LONG(int64_t(pageMedia_->GetXResolution()) * description_.pointSize / -72);
        paperSize_ = pageMedia_->GetPaperSize();
        fontResolution_ = pageMedia_->GetXResolution();
        font_ = builder_->MakeWatermarkFont(description_, paperSize_);
    }
    // If the builder makes no font, no graphic is built; font_ stays 0, so the next page end tries
    // to make a font again.
    if (font_) {
        GCommand* graphic =
            builder_->MakeWatermarkGraphic(KvWString(description_.text), font_, paperSize_, color_,
                                           *pageMedia_, SHORT(description_.charSet));
        graphic_.Assign(graphic);
    }
}

void WGWatermarkFilter::ReleaseWatermark() {
    graphic_.Release();
    // The font goes back to the builder only for a text watermark with a builder; font_ is zeroed
    // in every case.
    if (kind_ == 1 && font_ && builder_)
        builder_->ReleaseWatermarkFont(font_);
    font_ = 0;
}

WORD WGWatermarkFilter::EndWatermarkDocument() {
    ReleaseWatermark();
    // Dropping both media makes the next document start without a page media.
    pageMedia_.reset();
    nextMedia_.reset();
    nextMediaKnown_ = false;
    return 0;
}

// --- The pipeline ----------------------------------------------------------------------------

WORD WGWatermarkFilter::VisitDocumentStart(GDocumentStart* command) {
    GFilter::VisitDocumentStart(command);
    // A document that never ended gives its font back to its own builder first.
    EndWatermarkDocument();
    pageCount_ = 0;
    builder_ = command->GetJobBuilder();
    MPersistentObject* body = command->GetBody();
    LoadWatermarkSettings(body ? body->FindByKey(keys::kWatermarkSelection) : nullptr);
    if (pageMode_ == kNoWatermark)
        Disable();
    return 0;
}

WORD WGWatermarkFilter::VisitDocumentEnd(GDocumentEnd* command) {
    GFilter::VisitDocumentEnd(command);
    return EndWatermarkDocument();
}

WORD WGWatermarkFilter::VisitJobAbort(GJobAbort* command) {
    GFilter::VisitJobAbort(command);
    return EndWatermarkDocument();
}

bool WGWatermarkFilter::PageGetsWatermark() const {
    // pageCount_ is raised at each page start, so the first page is the one counted as 1.
    return pageMode_ == kEveryPage || (pageMode_ == kFirstPage && pageCount_ == 1);
}

GCountedPtr WGWatermarkFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    const KvClassId classId = command->classId();
    // A non-zero result from a visit method makes an error command that replaces this one.
    if (classId == GDocumentStart::kClassId || classId == GDocumentEnd::kClassId ||
        classId == GPassBreak::kClassId || classId == GJobAbort::kClassId) {
        const WORD result = command->Apply(this);
        if (result != 0)
            return GCountedPtr(new GErrorCommand(result, command, 0));
        return held;
    }
    // Page starts are counted whether or not they get a watermark.
    if (classId == GPageStart::kClassId || classId == kPageStartKind) {
        ++pageCount_;
        MPersistentObject* body = command->GetBody();
        if (!PageGetsWatermark() || !body)
            return held;
        nextMedia_.reset();
        if (auto* media = FindSetting<GMedia>(body, keys::kMedia))
            nextMedia_.reset(media->duplicate());
        // A page start without media still sets this flag. At its page end, pageMedia_ therefore
        // becomes empty, and no watermark is built.
        nextMediaKnown_ = true;
        // The very first page with media gives pageMedia_ at once, before any page end.
        if (!pageMedia_ && nextMedia_)
            pageMedia_.reset(nextMedia_->duplicate());
        return held;
    }
    if (classId == GPageEnd::kClassId) {
        if (!PageGetsWatermark())
            return held;
        // The old page media goes once the graphic is built on the new one.
        std::unique_ptr<GMedia> old;
        if (nextMediaKnown_) {
            old = std::move(pageMedia_);
            pageMedia_ = std::move(nextMedia_);
            nextMediaKnown_ = false;
        }
        // A graphic is built only when none is pending. The font is remade only when the paper
        // size or resolution changed.
        if (!graphic_)
            BuildWatermark();
        old.reset();
        if (!graphic_)
            return held;
        // answer holds the composite before any child is added. The watermark graphic comes first
        // and the page end second, so the mark is drawn before the page closes.
        auto* composite = new GCommandComposite;
        const GCountedPtr answer(composite);
        composite->AddChild(graphic_.Get());
        // Once the composite holds the graphic, the filter lets go of it, so the next watermarked
        // page end builds a new one.
        graphic_.Release();
        composite->AddChild(command);
        return answer;
    }
    return held;
}
