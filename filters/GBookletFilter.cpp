#include "filters/GBookletFilter.h"

#include "filters/GBookletSpoolStore.h"
#include "filters/GNupFilter.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/GPageStoreLock.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GGraphic.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GAttributeComposite.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <atomic>
#include <optional>
#include <utility>

KV_REGISTER_CLASS(GBookletFilter);

namespace {

// The n-up settings the booklet writes into its document: two pages per sheet, order 0, no
// frames; and duplex.
constexpr SHORT kPagesPerSheet = 2;
constexpr SHORT kDuplex = 2;

// A booklet keeps its pages in the page spool unless another maker was installed.
std::atomic<GBookletFilter::PageStoreMaker> pageStoreMaker{&GBookletSpoolStore::Make};

// The command's body, ready to be changed: itself when the command alone held it, else a
// copy, so that whoever shares it does not see the change.
GCountedPtr TakeBody(GCommand& command) {
    MPersistentObject* body = command.ReleaseBody();
    if (!body)
        return {};
    if (body->ReferenceWord() >= 0)
        return GCountedPtr(body->CloneTree());
    return GCountedPtr(body);
}

// The booklet's sheet media: the 281 media as it is when the document's orientation is its
// rotation; otherwise its sizes and origin, each pair exchanged when the two lie a quarter
// turn apart, at its own rotation.
GMedia* BookletMedia(const GMedia& sheet, LONG orientation) {
    const LONG rotation = sheet.GetRotation();
    if (orientation == rotation)
        return new GMedia(sheet);
    const bool across = NormalizeAngle(orientation) % 180 != NormalizeAngle(rotation) % 180;
    auto turn = [across](GShortPair pair) { return across ? GShortPair{pair.y, pair.x} : pair; };
    return new GMedia(KvCString(), turn(sheet.GetPaperSize()), turn(sheet.GetPrintableSize()),
                      turn(sheet.GetPrintableOrigin()), rotation, 0, GMedia::kDefaultResolution,
                      GMedia::kDefaultResolution, keys::kMediaEntry, 0, KvCString(), KvCString());
}

// The page start inside a page of the list: the member itself in memory, a copy read back
// from a stored page.
GCountedPtr FindPageStart(MPersistentObject& page) {
    GCountedPtr found;
    if (dynamic_cast<GCommandCompositeOnDisk*>(&page))
        page.FindByClassIdRef(found, GPageStart::kClassId);
    else
        found.Assign(page.FindByClassId(GPageStart::kClassId));
    return found;
}

// A stored page takes the changed page start back; one in memory was changed in place.
void PutPageStartBack(MPersistentObject& page, const GCountedPtr& start) {
    if (dynamic_cast<GCommandCompositeOnDisk*>(&page))
        page.ReplaceChildByClassIdRef(GPageStart::kClassId, start);
}

// A stored page that is still sound is closed again after a look-up.
void CloseAfterLookUp(MPersistentObject& page) {
    if (auto* stored = dynamic_cast<GCommandCompositeOnDisk*>(&page); stored && !stored->HasError())
        stored->Close();
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

GBookletFilter::GBookletFilter() = default;

GBookletFilter::GBookletFilter(const GBookletFilter& other) : GFilter(other) {}

GBookletFilter::~GBookletFilter() { ClearSpool(); }

GBookletFilter::PageStoreMaker GBookletFilter::InstallPageStore(PageStoreMaker maker) {
    return pageStoreMaker.exchange(maker);
}

// --- Stored form ----------------------------------------------------------------------------

void GBookletFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GBookletFilter::Restore(MFieldReader in) {
    in.ReadBase<GFilter>(*this);
    ULONG version = 0;
    in.GetULong(version);
}

bool GBookletFilter::IsSameContents(const MPersistentObject* other) const {
    return SameClass(*this, other) && GFilter::IsSameContents(other);
}

// --- The element's operations ---------------------------------------------------------------

void GBookletFilter::Reset() {
    GFilter::Reset();
    nup_.reset();
}

void GBookletFilter::MergeAttribute(MPersistentObject*) {}

WORD GBookletFilter::ApplyChanged(uint32_t) { return 0; }

DWORD GBookletFilter::GetWeight() { return weight_; }

GNupFilter* GBookletFilter::NupFilter() {
    // The n-up element is keyed by its class id, as the elements of a peripheral are.
    if (!nup_)
        nup_ = std::make_unique<GNupFilter>(KvCString("Booklet::NupFilter"), new GState,
                                            new GConfiguration, GNupFilter::kClassId, builder_);
    return nup_.get();
}

GScale GBookletFilter::GetScale(GState*, GState* pageState, uint32_t pageIndex, LONG* mode) {
    if ((mode && *mode == 3) || !savedSettings_)
        return {0.0f, 0.0f};
    const GScale scale = NupFilter()->GetScale(static_cast<GState*>(savedSettings_.Get()),
                                               pageState, pageIndex, mode);
    if (mode)
        *mode = 3;
    return scale;
}

GCountedPtr GBookletFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    const KvClassId id = command->classId();
    // The booklet went on at the pass break: what follows it in the document is not held
    // back (it would have no booklet to go with) but passes as it comes.
    if (passBreakSeen_ && id != GDocumentStart::kClassId && id != GJobAbort::kClassId)
        return held;
    // A page end with no page open has nothing to close.
    if (id == GPageEnd::kClassId && (!store_ || !store_->IsPageOpen()))
        return held;
    if (!command->IsClassId(GGraphic::kClassId) && id != GPassThroughCommand::kClassId) {
        if (id == GDocumentStart::kClassId)
            passBreakSeen_ = 0;
        else if (id == GPassBreak::kClassId)
            passBreakSeen_ = 1;
        if (const WORD result = command->Apply(this))
            return SpoolError(result, command);
    } else {
        // A drawing outside a page has no store to go to: it passes on.
        if (!store_ || !store_->IsPageOpen())
            return held;
        if (!store_->Append(*command)) {
            ResetSpool();
            return SpoolError(kSpoolError, command);
        }
    }
    if (!IsEnabled())
        return held;
    // A boundary with nothing to send (the booklet already went) passes on.
    if (id == GPassBreak::kClassId || id == GDocumentEnd::kClassId)
        return replay_ ? std::exchange(replay_, GCountedPtr()) : held;
    return GCountedPtr(new GNoCommand(0));
}

GCountedPtr GBookletFilter::SpoolError(WORD result, GCommand* command) const {
    auto* error = new GErrorCommand(result, command, 0);
    GCountedPtr held(error);
    if (result == kSpoolError && store_)
        error->SetFileFailure(store_->Failure());
    return held;
}

// --- Documents ------------------------------------------------------------------------------

WORD GBookletFilter::VisitDocumentStart(GDocumentStart* command) {
    builder_ = command->GetJobBuilder();
    auto* settings = dynamic_cast<GState*>(command->GetBody());
    const SHORT binding = ValueOf(settings, keys::kBooklet).value_or(0);
    const bool jobMode = builder_ && builder_->GetJobModeFlag() != 0;
    weight_ = 0;
    if (binding == 0 || jobMode) {
        Disable();
        return 0;
    }
    // What a document before left behind goes before the spool begins anew: letting go of
    // the old spool gives its folder up.
    ClearSpool();
    // Without a way of keeping pages (none installed) the document passes as it is; a spool
    // that cannot begin fails it, as a booklet printed as plain pages is not the job asked
    // for.
    if (!store_) {
        if (const PageStoreMaker maker = pageStoreMaker.load())
            store_ = maker();
    }
    if (!store_) {
        Disable();
        return 0;
    }
    if (!store_->BeginDocument(builder_, KvWString(".pg"), KvWString(".fnt"))) {
        Disable();
        return kSpoolError;
    }

    binding_ = binding;
    if (binding_ > 0)
        weight_ = kWeight;
    sheetOrder_ = ValueOf(settings, keys::kBookletSheetOrder).value_or(0);
    Enable();
    pageCounter_ = 0;

    GCountedPtr body = TakeBody(*command);
    if (!body)
        body.Assign(new GState(keys::kDocumentBody));
    auto* layout = new GAttributeComposite(keys::kPageLayout);
    layout->AddChild(new GValueAttribute(kPagesPerSheet, keys::kPagesPerSheet));
    layout->AddChild(new GValueAttribute(0, keys::kPageOrder));
    layout->AddChild(new GValueAttribute(0, keys::kPageBorders));
    body->AddChild(layout);
    body->AddChild(new GValueAttribute(kDuplex, keys::kDuplex));

    const auto* media = FindSetting<GMedia>(body.Get(), keys::kMedia);
    const auto* sheet = FindSetting<GMedia>(body.Get(), keys::kBookletMedia);
    if (media && sheet) {
        // A document without an orientation is upright.
        const LONG orientation = ValueOf(body.Get(), keys::kOrientation).value_or(0);
        GMedia* booklet = BookletMedia(*sheet, orientation);
        booklet->SetMediaTypeName(media->GetMediaTypeName());
        booklet->SetKey(keys::kMedia);
        body->AddChild(booklet);
    }

    savedSettings_.Assign(body->CloneTree());
    command->SetBody(body.Get());
    replay_.Assign(new GCommandComposite(0));
    replay_->AddChild(command);
    return 0;
}

WORD GBookletFilter::VisitDocumentEnd(GDocumentEnd* command) { return Flush(command); }

WORD GBookletFilter::VisitPassBreak(GPassBreak* command) { return Flush(command); }

WORD GBookletFilter::Flush(GCommand* closing) {
    if (!replay_)
        return 0;
    while (pageCounter_ % 4 != 0) {
        auto* blankState = template_ ? dynamic_cast<GState*>(template_->CloneTree()) : nullptr;
        const GCountedPtr blank(new GCommandComposite(0));
        blank->AddChild(new GPageStart(blankState, 0));
        blank->AddChild(new GPageEnd(0));
        pages_.push_back(blank);
        ++pageCounter_;
    }
    template_.Release();
    OrderPages();
    replay_->AddChild(closing);

    const GCountedPtr answer = NupFilter()->Process(static_cast<GCommand*>(replay_.Get()));
    nup_.reset();
    if (const auto* error = dynamic_cast<const GErrorCommand*>(answer.Get()))
        return error->GetErrorId();

    // What reaches the output is the laid-out booklet: the n-up settings have done their work.
    if (auto* start = dynamic_cast<GCommand*>(replay_->FindByClassId(GDocumentStart::kClassId))) {
        if (GCountedPtr body = TakeBody(*start)) {
            delete body->RemoveChildByKey(keys::kPageLayout);
            start->SetBody(body.Get());
        }
    }
    builder_ = nullptr;
    {
        const GPageStoreLock::Hold hold;
        pages_.clear();
    }
    // The booklet went on holding its pages: nothing more goes into the folder, which goes
    // with the last of their files.
    if (store_)
        store_->Release();
    return 0;
}

// --- Pages ----------------------------------------------------------------------------------

WORD GBookletFilter::VisitPageStart(GPageStart* command) {
    if (!store_)
        return 0;
    ++pageCounter_;
    // The booklet prints on both sides whatever the application's pages say, and a driver
    // takes its duplex from each page: the page says what the document says.
    if (ValueOf(command->GetBody(), keys::kDuplex)) {
        GCountedPtr body = TakeBody(*command);
        body->AddChild(new GValueAttribute(kDuplex, keys::kDuplex));
        command->SetBody(body.Get());
    }
    if (!template_ && command->GetBody())
        template_.Assign(command->GetBody()->CloneTree());
    if (!store_->BeginPage(*command, pageCounter_)) {
        ResetSpool();
        return kSpoolError;
    }
    return 0;
}

WORD GBookletFilter::VisitPageEnd(GPageEnd* command) {
    if (!store_ || !store_->IsPageOpen())
        return 0;
    GCountedPtr page;
    const GBookletPageStore::PageEnd ended = store_->EndPage(*command, page);
    if (ended == GBookletPageStore::PageEnd::kFailed) {
        ResetSpool();
        return kSpoolError;
    }
    if (page)
        pages_.push_back(std::move(page));
    return ended == GBookletPageStore::PageEnd::kStored ? WORD(0) : kSpoolError;
}

WORD GBookletFilter::VisitJobAbort(GJobAbort*) {
    ResetSpool();
    return 0;
}

void GBookletFilter::ClearSpool() {
    {
        // A stored page that goes removes its file.
        const GPageStoreLock::Hold hold;
        pages_.clear();
        replay_.Release();
    }
    if (store_)
        store_->Release();
    template_.Release();
}

void GBookletFilter::ResetSpool() {
    ClearSpool();
    Disable();
    nup_.reset();
    savedSettings_.Release();
}

// --- Booklet order and covers ---------------------------------------------------------------

std::vector<uint32_t> GBookletFilter::BookletOrder(uint32_t n, SHORT binding, SHORT sheetOrder) {
    std::vector<uint32_t> order;
    order.reserve(n);
    const bool mirrored = binding == 2;
    if (sheetOrder != 1) {
        for (uint32_t i = 0; i < n / 2; ++i) {
            const uint32_t p = i + 1;
            const uint32_t q = n - i;
            const bool pFirst = (i % 2 == 0) == mirrored;
            order.push_back(pFirst ? p : q);
            order.push_back(pFirst ? q : p);
        }
        return order;
    }
    const uint32_t h = n / 2;
    for (uint32_t i = 0; i < n / 4; ++i) {
        const uint32_t p1 = h - 2 * i;
        const uint32_t p2 = h + 1 + 2 * i;
        const uint32_t p3 = h - 2 * i - 1;
        const uint32_t p4 = h + 2 + 2 * i;
        const uint32_t sheet[2][4] = {{p4, p3, p1, p2}, {p3, p4, p2, p1}};
        order.insert(order.end(), sheet[mirrored], sheet[mirrored] + 4);
    }
    return order;
}

void GBookletFilter::OrderPages() {
    const auto n = static_cast<uint32_t>(pages_.size());
    auto page = [this](uint32_t number) { return pages_[number - 1].Get(); };
    // The cover sheet (both its sides) takes page 1's feed, the sheet after it page 2's.
    if (sheetOrder_ != 1) {
        for (uint32_t i = 0; i < n / 2 && i < 3; ++i)
            MatchCover(int(i), page(i + 1), page(n - i));
    } else if (n >= 4) {
        MatchCover(0, page(1), page(n));
        if (MatchCover(1, page(2), page(n - 1)) && n / 4 >= 2)
            MatchCover(2, page(3), page(n - 2));
    }
    for (uint32_t number : BookletOrder(n, binding_, sheetOrder_))
        replay_->AddChild(page(number));
}

GBookletFilter::Feed GBookletFilter::ReadFeed(MPersistentObject* page) {
    Feed feed;
    if (!page)
        return feed;
    const GPageStoreLock::Hold hold;
    const GCountedPtr start = FindPageStart(*page);
    if (auto* command = AsCommand(start.Get())) {
        MPersistentObject* state = command->GetBody();
        feed.source = ValueOf(state, keys::kPaperSource).value_or(0);
        if (const auto* media = FindSetting<GMedia>(state, keys::kMedia))
            feed.type = media->GetMediaTypeName();
    }
    CloseAfterLookUp(*page);
    return feed;
}

void GBookletFilter::GiveFeed(MPersistentObject* page, const Feed& feed) {
    if (!page)
        return;
    const GPageStoreLock::Hold hold;
    const GCountedPtr start = FindPageStart(*page);
    if (auto* command = AsCommand(start.Get())) {
        GCountedPtr state = TakeBody(*command);
        if (!state)
            state.Assign(new GState(keys::kPageTemplate));
        state->AddChild(new GValueAttribute(feed.source, keys::kPaperSource));
        if (const auto* media = FindSetting<GMedia>(state.Get(), keys::kMedia)) {
            auto* typed = new GMedia(*media);
            typed->SetMediaTypeName(feed.type);
            state->AddChild(typed);
        }
        command->SetBody(state.Get());
        PutPageStartBack(*page, start);
    }
    CloseAfterLookUp(*page);
}

int GBookletFilter::MatchCover(int index, MPersistentObject* first, MPersistentObject* second) {
    const Feed feed = ReadFeed(first);
    if (index == 0) {
        cover_ = body_ = feed;
    } else if (index == 1) {
        body_ = feed;
        if (!(feed == cover_))
            GiveFeed(first, cover_);
    } else if (!(cover_ == body_)) {
        GiveFeed(first, body_);
    }
    GiveFeed(second, index <= 1 ? cover_ : body_);
    return cover_ == body_ ? 0 : 1;
}
