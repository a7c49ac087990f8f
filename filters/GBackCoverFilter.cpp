/*
 * Adds a back cover to each document that asks for one. A document start reads the cover mode,
 * source and duplex settings and enables or disables the filter. Each page start bumps a page
 * counter and keeps that page's settings. The document end then goes out inside a composite, after
 * an optional blank page and a cover page built from copies of the last page's settings. A job
 * abort drops the held settings, so nothing is added.
 */
#include "filters/GBackCoverFilter.h"

#include "filters/PageSettingsAccess.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <memory>

KV_REGISTER_CLASS(GBackCoverFilter);

namespace {

// A page start on its own deep copy of settings (key 0).
GPageStart* PageStartOn(const MPersistentObject& settings) {
    std::unique_ptr<MPersistentObject> copy(settings.CloneTree());
    auto state = MClassCast<GState>(copy);
    return new GPageStart(state.release(), 0);
}

} // namespace

GBackCoverFilter::GBackCoverFilter() = default;

GBackCoverFilter::GBackCoverFilter(uint32_t key) : GFilter(key) {}

GBackCoverFilter::~GBackCoverFilter() = default;

void GBackCoverFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GBackCoverFilter::Restore(MFieldReader in) { in.ReadBase<GFilter>(*this).Version(kVersion); }

bool GBackCoverFilter::IsSameContents(const MPersistentObject* other) const {
    return other == this || (SameClass(*this, other) && GFilter::IsSameContents(other));
}

WORD GBackCoverFilter::VisitDocumentStart(GDocumentStart* command) {
    GFilter::VisitDocumentStart(command);
    MPersistentObject* settings = command->GetBody();
    // Drops the previous document's last page, so a document end with no page start before it
    // passes alone.
    lastPageSettings_.Release();
    mode_ = WORD(ValueOr(settings, keys::kBackCoverMode, 0));
    coverSource_ = 0;
    // Chosen-source mode without a source setting falls back to no cover.
    if (mode_ == kChosenSource) {
        if (const GValueAttribute* source = FindValue(settings, keys::kBackCoverSource))
            coverSource_ = WORD(source->GetValue());
        else
            mode_ = kNoCover;
    }
    if (settings && mode_ != kNoCover) {
        duplex_ = WORD(ValueOr(settings, keys::kDuplex, 0));
        pageCounter_ = 0;
        Enable();
    } else {
        Disable();
    }
    return 0;
}

GCountedPtr GBackCoverFilter::Process(GCommand* command) {
    if (command && !IsEnabled() && command->classId() == GDocumentStart::kClassId)
        Enable();
    return GFilter::Process(command);
}

GCountedPtr GBackCoverFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        // Apply dispatches back to VisitDocumentStart, which decides whether the filter stays
        // enabled for this document.
        command->Apply(this);
        return held;
    case GPageStart::kClassId:
        CountPage(*command);
        EnterPage();
        return held;
    case GDocumentEnd::kClassId:
        LeaveDocument();
        return EndDocument(command);
    case GJobAbort::kClassId:
        lastPageSettings_.Release();
        LeaveDocument();
        return held;
    default:
        return held;
    }
}

void GBackCoverFilter::CountPage(GCommand& command) {
    ++pageCounter_;
    MPersistentObject* settings = command.GetBody();
    lastPageSettings_.Assign(settings);
    // Only the first page sets the source in first-page mode; later pages leave it.
    if (pageCounter_ == 1 && mode_ == kFirstPageSource) {
        if (const GValueAttribute* source = FindValue(settings, keys::kPaperSource))
            coverSource_ = WORD(source->GetValue());
    }
    const GMedia* media = FindSetting<GMedia>(settings, keys::kMedia);
    // For example, a counter of 2 after a page whose media id is 5 becomes 3, so an even document
    // on such media counts as odd.
    if (media && media->GetMediaId() != 0)
        pageCounter_ |= 1;
}

GCountedPtr GBackCoverFilter::EndDocument(GCommand* command) {
    GCountedPtr held(command);
    if (!lastPageSettings_)
        return held;
    auto composite = std::make_unique<GCommandComposite>(0);
    // For example, a duplex document with 3 pages gets a blank page and then the cover, so the
    // cover starts a sheet of its own.
    if ((pageCounter_ & 1) != 0 && duplex_ != 0) {
        composite->AddChild(PageStartOn(*lastPageSettings_));
        composite->AddChild(new GPageEnd(0));
    }
    GPageStart* cover = PageStartOn(*lastPageSettings_);
    PutValueSetting(*cover->GetBody(), keys::kPaperSource, SHORT(coverSource_));
    composite->AddChild(cover);
    composite->AddChild(new GPageEnd(0));
    // The document end goes last, after both added pages.
    composite->AddChild(command);
    // Released so that a later document end without new pages passes alone.
    lastPageSettings_.Release();
    return GCountedPtr(composite.release());
}
