#include "filters/GPageSpoolFilter.h"

#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/GPageStoreLock.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "model/GValueAttribute.h"
#include "model/SettingValues.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"

#include <memory>

namespace {

// The document, page and control commands a spooling filter handles itself; everything else
// a page holds.
bool IsStructural(KvClassId id) {
    switch (id) {
    case GDocumentStart::kClassId:
    case GDocumentEnd::kClassId:
    case GPageStart::kClassId:
    case GPageEnd::kClassId:
    case GJobAbort::kClassId:
    case GPassBreak::kClassId:
    case GNoCommand::kClassId:
    case GErrorCommand::kClassId:
        return true;
    default:
        return false;
    }
}

} // namespace

GPageSpoolFilter::GPageSpoolFilter(const char16_t* pageExtension, const char16_t* fontExtension,
                                   uint32_t key)
    : GFilter(KvCString(), nullptr, nullptr, key, 0, kDefaultLanguageKind, kNoAddOns),
      spool_(pageExtension, fontExtension) {}

GPageSpoolFilter::GPageSpoolFilter(const GPageSpoolFilter& other, const char16_t* pageExtension,
                                   const char16_t* fontExtension)
    : GFilter(other), spool_(pageExtension, fontExtension) {}

GPageSpoolFilter::~GPageSpoolFilter() {
    gathering_.Release();
    spool_.Reset();
}

// --- Stored form ----------------------------------------------------------------------------

void GPageSpoolFilter::Save(MFieldWriter out) const {
    out.WriteBase<GFilter>(*this).Version(kVersion);
}

void GPageSpoolFilter::Restore(MFieldReader in) {
    // There are no fields to keep or take, so the word is read and not compared.
    ULONG version = 0;
    in.ReadBase<GFilter>(*this).GetULong(version);
}

bool GPageSpoolFilter::IsSameContents(const MPersistentObject* other) const {
    return other && other->classId() == classId() && GFilter::IsSameContents(other);
}

// --- The command road -----------------------------------------------------------------------

GCountedPtr GPageSpoolFilter::Process(GCommand* command) {
    GCountedPtr held(command);
    if (!command || !IsEnabled())
        return held;
    const KvClassId id = command->classId();
    // A page gathered from the members of an earlier composite goes on gathering.
    if (id == GCommandComposite::kClassId && (WalksComposites() || !gathering_.IsNull()))
        return Walk(command);
    if (id == GNoCommand::kClassId || id == GErrorCommand::kClassId)
        return held;
    if (command->AsComposite())
        return ProcessComposite(command);
    return ApplyCommand(command);
}

GCountedPtr GPageSpoolFilter::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    const KvClassId id = command->classId();
    if (!IsStructural(id)) {
        // Outside a page there is no page to keep it in.
        if (!spool_.IsPageOpen())
            return held;
        if (!spool_.Append(command)) {
            ResetSpool();
            return SpoolError(kSpoolFailed, command);
        }
    } else {
        // A page end without a page: nothing to close.
        if (id == GPageEnd::kClassId && !spool_.IsPageOpen())
            return held;
        const WORD result = command->Apply(this);
        if (result != 0)
            return SpoolError(result, command);
    }
    // A replay goes even when the boundary also switched the filter off.
    if ((id == GDocumentEnd::kClassId || id == GPassBreak::kClassId) && spool_.HasReplay())
        return spool_.TakeReplay();
    if (!IsEnabled())
        return held;
    if (id == GDocumentEnd::kClassId || id == GPassBreak::kClassId)
        return held;
    return GCountedPtr(new GNoCommand(0));
}

GCountedPtr GPageSpoolFilter::SpoolError(WORD result, GCommand* command) const {
    auto* error = new GErrorCommand(result, command, 0);
    GCountedPtr held(error);
    if (result == kSpoolFailed)
        error->SetFileFailure(spool_.Failure());
    return held;
}

GCountedPtr GPageSpoolFilter::Walk(GCommand* composite) {
    GCountedPtr answer(composite);
    const std::unique_ptr<MChildIterator> members(composite->NewChildIterator());
    while (members && IsEnabled() && members->Advance()) {
        const GCountedPtr member(members->Current());
        GCommand* command = AsCommand(member.Get());
        if (!command)
            continue;
        bool taken = false;
        switch (command->classId()) {
        case GCommandComposite::kClassId:
            if (!engaged_ && gathering_.IsNull()) {
                ProcessComposite(command);
                break;
            }
            [[fallthrough]];
        case GCommandCompositeOnDisk::kClassId:
            if (engaged_) {
                if (GCountedPtr lost = WalkPageMember(member, taken))
                    return Failed(lost);
            }
            break;
        case GErrorCommand::kClassId:
            // What failed before this filter (a page another spool could not read back)
            // fails the document here too, whatever boundary would send what is kept.
            return Failed(member);
        case GDocumentStart::kClassId:
            ApplyCommand(command);
            taken = engaged_ && IsEnabled();
            break;
        case GPassBreak::kClassId:
            compositeMode_ = 1;
            return ApplyCommand(command);
        case GDocumentEnd::kClassId:
        case GJobAbort::kClassId:
            return ApplyCommand(command);
        default:
            break;
        }
        // What the filter keeps leaves it only at a boundary, never twice.
        if (taken) {
            members->ReplaceCurrent(new GNoCommand(0));
            composite->SetChanged(1);
        }
    }
    return answer;
}

GCountedPtr GPageSpoolFilter::Failed(const GCountedPtr& error) {
    ResetSpool();
    engaged_ = 0;
    compositeMode_ = 0;
    return error;
}

GCountedPtr GPageSpoolFilter::WalkPageMember(const GCountedPtr& member, bool& taken) {
    auto* page = AsCommand(member.Get());
    const GCountedPtr start = FindInPage(page, GPageStart::kClassId);
    const GCountedPtr end = FindInPage(page, GPageEnd::kClassId);
    // A stored page that cannot be read back whole is a page lost, not a part of one to
    // gather or a member without a page.
    if (page->classId() == GCommandCompositeOnDisk::kClassId)
        if (GCountedPtr lost = static_cast<GCommandCompositeOnDisk*>(page)->ReadFailure())
            return lost;
    if (!gathering_.IsNull()) {
        auto* gathered = static_cast<GCommandComposite*>(gathering_.Get());
        if (start.IsNull()) {
            gathered->AddChild(page);
            taken = true;
            if (!end.IsNull()) {
                const GCountedPtr whole = gathering_;
                gathering_.Release();
                AddGatheredPage(whole);
            }
            return {};
        }
        // A new page begins before the gathered one ended: keep what was gathered.
        const GCountedPtr partial = gathering_;
        gathering_.Release();
        AddGatheredPage(partial);
    }
    if (start.IsNull())
        return {};
    taken = true;
    if (!end.IsNull()) {
        AddWholePage(member, static_cast<GPageStart*>(start.Get()),
                     static_cast<GPageEnd*>(end.Get()));
        return {};
    }
    gathering_.Assign(new GCommandComposite(0));
    static_cast<GCommandComposite*>(gathering_.Get())->AddChild(page);
    return {};
}

void GPageSpoolFilter::ResetSpool() {
    gathering_.Release();
    spool_.Reset();
    Disable();
}

// --- Reading pages --------------------------------------------------------------------------

GCountedPtr GPageSpoolFilter::FindInPage(GCommand* page, KvClassId id) {
    GCountedPtr found;
    if (!page)
        return found;
    if (page->classId() == id) {
        found.Assign(page);
        return found;
    }
    if (page->classId() == GCommandCompositeOnDisk::kClassId) {
        const GPageStoreLock::Hold hold;
        page->FindByClassIdRef(found, id);
        return found;
    }
    if (page->classId() != GCommandComposite::kClassId)
        return found;
    auto* composite = static_cast<GCommandComposite*>(page);
    for (uint32_t i = 0; i < composite->ChildCount() && found.IsNull(); ++i)
        found = FindInPage(AsCommand(composite->MemberAt(i)), id);
    return found;
}

void GPageSpoolFilter::PutBackIntoPage(GCommand* page, const GCountedPtr& command) {
    if (!page || command.IsNull())
        return;
    if (page->classId() == GCommandCompositeOnDisk::kClassId) {
        const GPageStoreLock::Hold hold;
        page->ReplaceChildByClassIdRef(command->classId(), command);
        return;
    }
    if (page->classId() != GCommandComposite::kClassId)
        return;
    // A gathered page holds stored pages among its members.
    auto* composite = static_cast<GCommandComposite*>(page);
    for (uint32_t i = 0; i < composite->ChildCount(); ++i) {
        GCommand* member = AsCommand(composite->MemberAt(i));
        if (member && member->classId() == GCommandCompositeOnDisk::kClassId &&
            !FindInPage(member, command->classId()).IsNull()) {
            PutBackIntoPage(member, command);
            return;
        }
    }
}

GValueAttribute* GPageSpoolFilter::ValueIn(GCommand* command, uint32_t key) {
    return FindValue(command ? command->GetBody() : nullptr, key);
}
