/*
 * Implements the error command: Save writes the error id and a flag followed by the detail object,
 * Restore reads them back and replaces the shared detail, and ReleaseDetail hands the detail out
 * of its counted holder. The file failure is neither saved nor compared.
 */
#include "graphics/GErrorCommand.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GErrorCommand);

GErrorCommand::GErrorCommand(uint32_t key) : GCommand(key) {}

GErrorCommand::GErrorCommand(WORD errorId, MPersistentObject* detail, uint32_t key)
    : GCommand(key), errorId_(errorId), detail_(detail) {}

GErrorCommand::~GErrorCommand() = default;

void GErrorCommand::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutUShort(errorId_);
    // Flag 1 marks a detail that follows; Restore reads the detail only for 1.
    out.PutLong(detail_ ? 1 : 0);
    if (detail_)
        out.PutObject(detail_.Get());
}

void GErrorCommand::Restore(MFieldReader in) {
    if (!in.ReadBase<GCommand>(*this).Version(kVersion))
        return;
    LONG flag = 0;
    // Nothing is released until the id and the flag have been read, so cut input keeps the old
    // detail.
    if (!in.GetUShort(errorId_) || !in.GetLong(flag))
        return;
    // Released before reading, so any flag other than 1 leaves the command with no detail.
    detail_.Release();
    if (flag == 1)
        in.GetShared(detail_);
}

bool GErrorCommand::IsSameContents(const MPersistentObject* other) const {
    const GErrorCommand* command = SameClass(*this, other);
    // The details are compared by identity, not by contents.
    return command && GCommand::IsSameContents(other) && errorId_ == command->errorId_ &&
           detail_.Get() == command->detail_.Get();
}

WORD GErrorCommand::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitErrorCommand(this) : 0;
}

MPersistentObject* GErrorCommand::ReleaseDetail() {
    MPersistentObject* detail = detail_.Get();
    if (!detail)
        return nullptr;
    // One reference more for the moment, so that the release below cannot delete it.
    detail->AddReference();
    detail_.Release();
    // Gives back the extra reference taken above.
    detail->DropReference();
    return detail;
}
