/*
 * Makes a document's copies itself when TakesCopiesOver accepts its start. The copy count moves
 * from the document settings into copyCount_, each page is spooled through spool_, and the page is
 * listed in spool_.Pages() once per copy. The list goes downstream into the replay at a pass break
 * and at the document end. Each copy adds a list entry that shares the stored page and is counted
 * in extraEntries_, so pageCounter_ plus extraEntries_ is the number of entries listed. The
 * AddWholePage and AddGatheredPage overrides put pages into the same list. A spool failure resets
 * the spool and answers kSpoolFailed.
 */
#include "filters/GCopyPageFilter.h"

#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"

KV_REGISTER_CLASS(GCopyPageFilter);

namespace {

constexpr char16_t kPageExtension[] = u".cpg";
constexpr char16_t kFontExtension[] = u".cft";

} // namespace

// The page and font file extensions are handed to GPageSpoolFilter, which names the spooled files
// with them.
GCopyPageFilter::GCopyPageFilter(uint32_t key)
    : GPageSpoolFilter(kPageExtension, kFontExtension, key) {}

GCopyPageFilter::GCopyPageFilter(const GCopyPageFilter& other)
    : GPageSpoolFilter(other, kPageExtension, kFontExtension) {}

GCopyPageFilter::~GCopyPageFilter() = default;

// --- Document ---------------------------------------------------------------------------------

bool GCopyPageFilter::TakesCopiesOver(GDocumentStart* command) {
    // Each link of the chain must be present: a media type value on the start, the job
    // configuration, its association list, and a selection string equal to "LOW" for that value.
    // If any one is missing the answer is false and the document passes untouched.
    auto* selection = ValueIn(command, keys::kMediaTypeValue);
    if (!selection)
        return false;
    GJobCommandBuilder* builder = command->GetJobBuilder();
    MPersistentObject* configuration = builder ? builder->GetJobConfiguration() : nullptr;
    auto* list =
        configuration
            ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kMediaTypeNames))
            : nullptr;
    if (!list)
        return false;
    // The probe carries the selection's value under key 0, so the list is searched by value.
    const GValueAttribute probe(selection->GetValue(), 0);
    const auto* entry = dynamic_cast<const GSelectionString*>(list->ValueOfKey(&probe));
    if (!entry || entry->Text() != KvCString("LOW"))
        return false;
    auto* copies = ValueIn(command, keys::kCopies);
    auto* documentRepeats = ValueIn(command, keys::kDocumentCopies);
    // The copy count must be 2 or more and must differ from the document copy count. When the two
    // are equal the copies are whole-document repeats, and they are left to the printer.
    if (!copies || !documentRepeats || copies->GetValue() < 2 ||
        documentRepeats->GetValue() == copies->GetValue())
        return false;
    // The count is kept before the settings drop to 1, so the printer makes one copy and this
    // filter makes the rest. For example, copies 3 gives copyCount_ 3, and the document goes on
    // with copies 1.
    copyCount_ = uint32_t(copies->GetValue());
    copies->SetValue(1);
    if (auto* pageRepeats = ValueIn(command, keys::kPageCopies))
        pageRepeats->SetValue(1);
    return true;
}

WORD GCopyPageFilter::VisitDocumentStart(GDocumentStart* command) {
    // A start without a body returns 0 without enabling or disabling, so the filter stays as it
    // was.
    if (!command->GetBody())
        return 0;
    if (!TakesCopiesOver(command)) {
        Disable();
        return 0;
    }
    Enable();
    engaged_ = 1;
    pageCounter_ = 0;
    extraEntries_ = 0;
    passBreakSeen_ = 0;
    ForgetGatheredPage();
    // Without a folder for its pages the filter cannot keep the document, which fails: the
    // copies taken out of the job would be lost.
    if (!spool_.Begin(command->GetJobBuilder(), command)) {
        engaged_ = 0;
        copyCount_ = 1;
        Disable();
        return kSpoolFailed;
    }
    return 0;
}

void GCopyPageFilter::Flush() {
    // Flush first adds the copies into pageCounter_, so the counter counts list entries. After a
    // pass break it starts at half of that count. Example: two pages at three copies each give 6
    // entries at the break. A second pass of the same shape brings pageCounter_ to 12, so entries
    // 6 to 11 go.
    pageCounter_ += extraEntries_;
    auto& pages = spool_.Pages();
    const size_t first = passBreakSeen_ ? pageCounter_ / 2 : 0;
    for (size_t i = first; i < pages.size(); ++i)
        spool_.AppendToReplay(pages[i].Get());
}

WORD GCopyPageFilter::VisitPassBreak(GPassBreak* command) {
    // Without a replay the break passes through unchanged.
    if (!spool_.HasReplay())
        return 0;
    Flush();
    spool_.AppendToReplay(command);
    passBreakSeen_ = 1;
    extraEntries_ = 0;
    return 0;
}

WORD GCopyPageFilter::VisitDocumentEnd(GDocumentEnd* command) {
    ForgetGatheredPage();
    if (passBreakSeen_)
        spool_.NewReplay();
    if (spool_.HasReplay()) {
        Flush();
        spool_.AppendToReplay(command);
        // The end command follows the last pages in the replay. Only after that are the page list
        // released and the spool retired.
        spool_.ReleasePages();
        spool_.Retire();
        passBreakSeen_ = 0;
    }
    // These fields return to their defaults whether or not a replay went out, so the next document
    // starts with a copy count of 1.
    extraEntries_ = 0;
    passBreakSeen_ = 0;
    compositeMode_ = 0;
    copyCount_ = 1;
    return 0;
}

WORD GCopyPageFilter::VisitJobAbort(GJobAbort*) {
    ResetSpool();
    engaged_ = 0;
    compositeMode_ = 0;
    copyCount_ = 1;
    return 0;
}

void GCopyPageFilter::ResetSpool() {
    // This adds the filter's own counters to the base reset, so every spool failure also restores
    // the copy count to 1.
    GPageSpoolFilter::ResetSpool();
    extraEntries_ = 0;
    copyCount_ = 1;
    passBreakSeen_ = 0;
}

// --- Pages ------------------------------------------------------------------------------------

uint32_t GCopyPageFilter::PageCopies(GCommand* command) {
    // Without a 257 on the command, the document's current count applies. A value of 4 returns 4
    // and leaves 1 on the command, so the printer does not repeat the page as well. A value of 0
    // or less returns 1.
    GValueAttribute* repeats = ValueIn(command, keys::kPageCopies);
    if (!repeats)
        return copyCount_;
    const SHORT n = repeats->GetValue();
    if (n > 1)
        repeats->SetValue(1);
    // A page stands at least once, whatever its count says.
    return n > 1 ? uint32_t(n) : 1;
}

WORD GCopyPageFilter::VisitPageStart(GPageStart* command) {
    ++pageCounter_;
    // The page's own copy count holds from this page on.
    if (MPersistentObject* body = command->GetBody()) {
        // The 257 goes back, set to 1, only when it asked for more than one copy; otherwise it is
        // deleted. The larger count stays in copyCount_ for the pages that follow.
        MPersistentObject* taken = body->RemoveChildByKey(keys::kPageCopies);
        auto* repeats = dynamic_cast<GValueAttribute*>(taken);
        if (repeats && repeats->GetValue() > 1) {
            copyCount_ = uint32_t(repeats->GetValue());
            repeats->SetValue(1);
            body->AddChild(repeats);
        } else {
            delete taken;
        }
    }
    if (!spool_.OpenPage(pageCounter_, command)) {
        ResetSpool();
        return kSpoolFailed;
    }
    return 0;
}

WORD GCopyPageFilter::VisitPageEnd(GPageEnd* command) {
    // The count is read before ClosePage, so the stored end already carries 1.
    const uint32_t n = PageCopies(command);
    const bool closed = spool_.ClosePage(command);
    const GCountedPtr page = spool_.TakeStore();
    if (!closed) {
        ResetSpool();
        return kSpoolFailed;
    }
    auto& pages = spool_.Pages();
    pages.push_back(page);
    // A refused font file still lists the page once, but it answers kSpoolFailed and the copies
    // are not added.
    WORD result = spool_.RegisterFontFile() ? 0 : kSpoolFailed;
    // A copy costs a list entry, not a file.
    for (uint32_t i = 1; i < n && result == 0; ++i) {
        pages.push_back(page);
        ++extraEntries_;
    }
    return result;
}

void GCopyPageFilter::AddWholePage(const GCountedPtr& member, GPageStart* pageStart,
                                   GPageEnd* pageEnd) {
    auto* page = AsCommand(member.Get());
    // On a page taken whole, a start count over 1 changes the document's count just as
    // VisitPageStart does. The start is put back into the page whenever it carries a 257 at all.
    if (auto* repeats = ValueIn(pageStart, keys::kPageCopies)) {
        if (repeats->GetValue() > 1) {
            copyCount_ = uint32_t(repeats->GetValue());
            repeats->SetValue(1);
        }
        PutBackIntoPage(page, GCountedPtr(pageStart));
    }
    ++pageCounter_;
    const bool ownCount = ValueIn(pageEnd, keys::kPageCopies) != nullptr;
    const uint32_t n = PageCopies(pageEnd);
    if (ownCount)
        PutBackIntoPage(page, GCountedPtr(pageEnd));
    auto& pages = spool_.Pages();
    // The member is listed n times, and the n - 1 repeats are counted as extra entries.
    for (uint32_t i = 0; i < n; ++i)
        pages.push_back(member);
    if (n > 1)
        extraEntries_ += n - 1;
}

// A gathered page is listed once, with no copies and no change to the counters.
void GCopyPageFilter::AddGatheredPage(const GCountedPtr& page) { spool_.Pages().push_back(page); }
