/*
 * Spools the pages of a document asked to print in reverse order. At a pass break or at the
 * document's end it sends the spooled pages last first, followed by that boundary command. The
 * document start decides whether the filter is engaged and whether letterhead duplex applies. Page
 * starts track paper source and media, so that a blank page can be put in where a back side would
 * change them, and an odd page count gets a closing blank back side. A spool that cannot begin,
 * open, close or renew answers kSpoolFailed.
 */
#include "filters/GReverseFilter.h"

#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"

KV_REGISTER_CLASS(GReverseFilter);

namespace {

constexpr char16_t kPageExtension[] = u".rpg";
constexpr char16_t kFontExtension[] = u".rft";
const KvCString kLetterhead("Letterhead");

} // namespace

GReverseFilter::GReverseFilter(uint32_t key)
    : GPageSpoolFilter(kPageExtension, kFontExtension, key) {}

GReverseFilter::GReverseFilter(const GReverseFilter& other)
    : GPageSpoolFilter(other, kPageExtension, kFontExtension) {}

GReverseFilter::~GReverseFilter() = default;

// --- Document ---------------------------------------------------------------------------------

WORD GReverseFilter::VisitDocumentStart(GDocumentStart* command) {
    MPersistentObject* body = command->GetBody();
    if (!body)
        return 0;
    const GValueAttribute* reverse = ValueIn(command, keys::kReversePageOrder);
    // Only a value of exactly 1 engages the filter; any other value, or none, disables it.
    if (!reverse || reverse->GetValue() != 1) {
        Disable();
        return 0;
    }
    Enable();
    engaged_ = 1;
    GJobCommandBuilder* builder = command->GetJobBuilder();
    MPersistentObject* configuration = builder ? builder->GetJobConfiguration() : nullptr;
    auto* alignment = FindValue(configuration, keys::kDuplexAvailable);
    const GMedia* media = FindSetting<GMedia>(body, keys::kMedia);
    const GValueAttribute* duplex = ValueIn(command, keys::kDuplex);
    const GValueAttribute* duplexMedia = ValueIn(command, keys::kLetterheadSwitch);
    // Letterhead duplex needs all of these: a nonzero duplex-available value in the job
    // configuration, letterhead media, duplex on, and the letterhead switch off or absent.
    letterheadDuplex_ = alignment && alignment->GetValue() != 0 && media &&
                        media->GetMediaTypeName() == kLetterhead && duplex &&
                        duplex->GetValue() != 0 && (!duplexMedia || duplexMedia->GetValue() == 0);
    pageCount_ = 0;
    needsBlank_ = 0;
    compositeMode_ = 0;
    firstPageSettings_.Release();
    ForgetGatheredPage();
    // Without a folder for its pages the filter cannot keep the document, which fails: sent
    // on in its own order it would be a job not asked for.
    if (!spool_.Begin(builder, command)) {
        engaged_ = 0;
        Disable();
        return kSpoolFailed;
    }
    return 0;
}

void GReverseFilter::AddBlankPage() {
    // The blank page is built from the settings kept from the first page.
    spool_.Pages().push_back(GPageSpool::BlankPage(static_cast<GState*>(firstPageSettings_.Get())));
    ++pageCount_;
}

void GReverseFilter::SendReversed(GCommand* boundary) {
    // A pass that began after a pass break starts its composite here.
    if (!spool_.HasReplay())
        spool_.NewReplay();
    // Under letterhead duplex an odd count gets one blank page last, so it goes out first once
    // reversed. Example: pages 1 to 3 go out as blank, 3, 2, 1, then the boundary.
    if (letterheadDuplex_ && !firstPageSettings_.IsNull() && pageCount_ % 2 == 1) {
        // The blank back side goes on the last page's paper and media.
        auto* settings = static_cast<GState*>(firstPageSettings_.Get());
        GValueAttribute* source = FindValue(settings, keys::kPaperSource);
        if (source && WORD(source->GetValue()) != lastPaperSource_)
            source->SetValue(SHORT(lastPaperSource_));
        GMedia* media = FindSetting<GMedia>(settings, keys::kMedia);
        if (media && media->GetMediaTypeName() == kLetterhead &&
            media->GetMediaTypeName() != lastMediaType_)
            media->SetMediaTypeName(lastMediaType_);
        AddBlankPage();
    }
    firstPageSettings_.Release();
    const auto& pages = spool_.Pages();
    // Walks the pages from last to first into the replay.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page)
        spool_.AppendToReplay(page->Get());
    spool_.AppendToReplay(boundary);
    spool_.ReleasePages();
    pageCount_ = 0;
    needsBlank_ = 0;
}

WORD GReverseFilter::VisitDocumentEnd(GDocumentEnd* command) {
    ForgetGatheredPage();
    // A document that never engaged the filter and left nothing to replay needs nothing sent.
    if (!engaged_ && !spool_.HasReplay()) {
        needsBlank_ = 0;
        return 0;
    }
    SendReversed(command);
    spool_.ClearBuilder();
    spool_.Retire();
    engaged_ = 0;
    compositeMode_ = 0;
    return 0;
}

WORD GReverseFilter::VisitPassBreak(GPassBreak* command) {
    if (!engaged_)
        return 0;
    SendReversed(command);
    // The next pass numbers its pages anew, while this pass's may still be read downstream.
    // Without a folder for it the next pass could not be reversed: the job fails.
    if (!spool_.Renew()) {
        ResetSpool();
        engaged_ = 0;
        return kSpoolFailed;
    }
    return 0;
}

WORD GReverseFilter::VisitJobAbort(GJobAbort*) {
    ResetSpool();
    engaged_ = 0;
    compositeMode_ = 0;
    return 0;
}

void GReverseFilter::ResetSpool() {
    GPageSpoolFilter::ResetSpool();
    firstPageSettings_.Release();
    pageCount_ = 0;
    needsBlank_ = 0;
}

// --- Pages ------------------------------------------------------------------------------------

WORD GReverseFilter::VisitPageStart(GPageStart* command) {
    MPersistentObject* body = command->GetBody();
    if (letterheadDuplex_ && pageCount_ == 0 && body)
        firstPageSettings_.Assign(body->CloneTree());
    // Under letterhead duplex, a page that follows an odd number of pages is a back side. If its
    // media (other than letterhead) or its paper source differs from the page before, needsBlank_
    // asks VisitPageEnd for a blank page.
    const bool back = pageCount_ % 2 == 1 && letterheadDuplex_;
    if (const GMedia* media = FindSetting<GMedia>(body, keys::kMedia);
        media && media->GetMediaTypeName().length() != 0) {
        const KvCString& type = media->GetMediaTypeName();
        if (back && type != kLetterhead && type != lastMediaType_)
            needsBlank_ = 1;
        lastMediaType_ = type;
    }
    if (const GValueAttribute* source = ValueIn(command, keys::kPaperSource)) {
        if (back && WORD(source->GetValue()) != lastPaperSource_)
            needsBlank_ = 1;
        lastPaperSource_ = WORD(source->GetValue());
    }
    if (!spool_.HasReplay())
        spool_.NewReplay();
    ++pageCount_;
    // pageCount_ already counts this page, so it numbers the spool page.
    if (!spool_.OpenPage(pageCount_, command)) {
        ResetSpool();
        return kSpoolFailed;
    }
    return 0;
}

WORD GReverseFilter::VisitPageEnd(GPageEnd* command) {
    const bool closed = spool_.ClosePage(command);
    // The blank is pushed before this page, so it comes ahead of the page in document order, and
    // the count grows by two for this page.
    if (needsBlank_)
        AddBlankPage();
    needsBlank_ = 0;
    // The store is taken off the spool even when the page did not close.
    const GCountedPtr page = spool_.TakeStore();
    if (!closed) {
        ResetSpool();
        return kSpoolFailed;
    }
    spool_.Pages().push_back(page);
    // Fails when the page's font file cannot be registered.
    return spool_.RegisterFontFile() ? 0 : kSpoolFailed;
}

void GReverseFilter::AddWholePage(const GCountedPtr& member, GPageStart* pageStart, GPageEnd*) {
    // A page that arrives whole has its first-page settings kept as VisitPageStart would keep
    // them, but it is not checked for paper source or media changes.
    if (letterheadDuplex_ && pageCount_ == 0 && pageStart->GetBody())
        firstPageSettings_.Assign(pageStart->GetBody()->CloneTree());
    if (!spool_.HasReplay())
        spool_.NewReplay();
    spool_.Pages().push_back(member);
    ++pageCount_;
}

void GReverseFilter::AddGatheredPage(const GCountedPtr& page) {
    // A gathered page is counted, but it neither sets the first-page settings nor starts a replay.
    spool_.Pages().push_back(page);
    ++pageCount_;
}
