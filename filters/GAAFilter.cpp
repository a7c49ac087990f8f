/*
 * Two command filters hook a job's extension loader into the command stream. On a document start,
 * TakeBuilder keeps the start's job builder and that builder's loader; until then the loader is
 * null, so Append and Prepend return every command unchanged. A page start has extension commands
 * appended and a page end has them prepended; GAAFilter1 passes flag 0 and GAAFilter2 flag 1.
 * GAAFilter2::Process also reaches page starts, page ends and document ends held inside spooled
 * composites.
 */
#include "filters/GAAFilter.h"

#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/GPageStoreLock.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "winnt40/services/GExtensionHooks.h"

KV_REGISTER_CLASS(GAAFilter1);
KV_REGISTER_CLASS(GAAFilter2);

void GAAFilterBase::TakeBuilder(GCommand* start) {
    // The cast relies on callers passing only commands whose class id is GDocumentStart's.
    builder_ = static_cast<GDocumentStart*>(start)->GetJobBuilder();
    loader_ = builder_ ? builder_->GetExtensionLoader() : nullptr;
}

GCountedPtr GAAFilterBase::Append(GCommand* command, DWORD flag) {
    GCountedPtr held(command);
    if (!loader_)
        return held;
    GCommand* answer = loader_->AppendExtensionCommands(command, flag);
    // A null answer, or the same command handed back, keeps the original; any other command
    // replaces it in the stream.
    return answer && answer != command ? GCountedPtr(answer) : held;
}

GCountedPtr GAAFilterBase::Prepend(GCommand* command, DWORD flag) {
    GCountedPtr held(command);
    if (!loader_)
        return held;
    GCommand* answer = loader_->PrependExtensionCommands(command, flag);
    return answer && answer != command ? GCountedPtr(answer) : held;
}

GCountedPtr GAAFilter1::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        TakeBuilder(command);
        if (GetExtensionLoader())
            GetExtensionLoader()->BeginDocument(command);
        return held;
    case GPageStart::kClassId:
        return Append(command, 0);
    case GPageEnd::kClassId:
        return Prepend(command, 0);
    default:
        return held;
    }
}

GCountedPtr GAAFilter2::ApplyCommand(GCommand* command) {
    GCountedPtr held(command);
    if (!command)
        return held;
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        TakeBuilder(command);
        return held;
    case GDocumentEnd::kClassId:
        if (GetExtensionLoader())
            GetExtensionLoader()->EndDocument(command);
        return held;
    case GJobAbort::kClassId:
        // A cancelled job has no document end; without this its extensions stay loaded.
        if (GetExtensionLoader())
            GetExtensionLoader()->AbortDocument(command);
        return held;
    case GPageStart::kClassId:
        return Append(command, 1);
    case GPageEnd::kClassId:
        return Prepend(command, 1);
    default:
        return held;
    }
}

GCountedPtr GAAFilter2::Process(GCommand* command) {
    GCountedPtr held(command);
    if (!command || !IsEnabled())
        return held;
    command->SetChanged(0);
    switch (command->classId()) {
    case GCommandComposite::kClassId:
        return ProcessComposite(command);
    case GCommandCompositeOnDisk::kClassId: {
        auto* spooled = static_cast<GCommandCompositeOnDisk*>(command);
        // A document start is not looked up here, so one inside a spooled composite never reaches
        // TakeBuilder.
        for (const KvClassId id :
             {GPageStart::kClassId, GPageEnd::kClassId, GDocumentEnd::kClassId}) {
            GCountedPtr member;
            {
                const GPageStoreLock::Hold hold;
                spooled->FindByClassIdRef(member, id);
            }
            if (!member)
                continue;
            const GCountedPtr answer = ApplyCommand(static_cast<GCommand*>(member.Get()));
            const GPageStoreLock::Hold hold;
            spooled->ReplaceChildByClassIdRef(id, answer);
            spooled->SetChanged(1);
        }
        // A spooled composite left with no children is closed, under the lock.
        if (spooled->ChildCount() == 0) {
            const GPageStoreLock::Hold hold;
            spooled->Close();
        }
        return held;
    }
    case GDocumentStart::kClassId:
    case GDocumentEnd::kClassId:
    case GJobAbort::kClassId:
    case GPageStart::kClassId:
    case GPageEnd::kClassId:
        // Direct commands return ApplyCommand's answer, while the spooled case always returns the
        // composite itself after editing its children in place.
        return ApplyCommand(command);
    default:
        return held;
    }
}
