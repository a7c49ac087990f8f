/*
 * Gives each control command its response to a pipeline element. The abort, pass-break and
 * download-header commands call the visitor's operation for their class, while the no-command and
 * the null command answer 0 without looking at the visitor. Only the download-header command adds
 * a stored field and its own equality test; the marker kinds take the rest of their behaviour from
 * GMarkerCommand.
 */
#include "graphics/GControlCommands.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"

// Each kind is registered so the factory can rebuild it from a spooled stream.
KV_REGISTER_CLASS(GJobAbort);
KV_REGISTER_CLASS(GNoCommand);
KV_REGISTER_CLASS(GNullCommand);
KV_REGISTER_CLASS(GPassBreak);
KV_REGISTER_CLASS(GDownloadHeaderCommand);

// --- GJobAbort ------------------------------------------------------------------------------

GJobAbort::GJobAbort(uint32_t key) : GMarkerCommand(key) {}

GJobAbort::~GJobAbort() = default;

WORD GJobAbort::Apply(GCommandVisitor* visitor) {
    // A null visitor answers 0 instead of dispatching.
    return visitor ? visitor->VisitJobAbort(this) : 0;
}

// --- GNoCommand -----------------------------------------------------------------------------

GNoCommand::GNoCommand(uint32_t key) : GMarkerCommand(key) {}

GNoCommand::~GNoCommand() = default;

void GNoCommand::SetBody(MPersistentObject* object) {
    // Held for a moment, so that the release deletes what nobody else holds.
    const GCountedPtr refused(object);
}

// The caller's reference is emptied, so a body that it alone held is deleted here and never
// reaches the command.
void GNoCommand::SetBodyRef(GCountedPtr& reference) { reference.Release(); }

WORD GNoCommand::Apply(GCommandVisitor*) { return 0; }

// --- GNullCommand ---------------------------------------------------------------------------

GNullCommand::GNullCommand(uint32_t key) : GMarkerCommand(key) {}

GNullCommand::GNullCommand(MPersistentObject* body, uint32_t key) : GMarkerCommand(body, key) {}

GNullCommand::~GNullCommand() = default;

WORD GNullCommand::Apply(GCommandVisitor*) { return 0; }

// --- GPassBreak -----------------------------------------------------------------------------

GPassBreak::GPassBreak(uint32_t key) : GMarkerCommand(key) {}

GPassBreak::~GPassBreak() = default;

WORD GPassBreak::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPassBreak(this) : 0;
}

// --- GDownloadHeaderCommand -----------------------------------------------------------------

GDownloadHeaderCommand::GDownloadHeaderCommand() = default;

GDownloadHeaderCommand::GDownloadHeaderCommand(int32_t headerNumber, uint32_t key)
    : GCommand(key), headerNumber_(headerNumber) {}

GDownloadHeaderCommand::~GDownloadHeaderCommand() = default;

void GDownloadHeaderCommand::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutLong(headerNumber_);
}

void GDownloadHeaderCommand::Restore(MFieldReader in) {
    // Any other stored version leaves the header number as it was.
    if (in.ReadBase<GCommand>(*this).Version(kVersion))
        in.GetLong(headerNumber_);
}

bool GDownloadHeaderCommand::IsSameContents(const MPersistentObject* other) const {
    // SameClass answers null for another class, so the other's header number is read only from a
    // command of this kind.
    const GDownloadHeaderCommand* command = SameClass(*this, other);
    return command && GCommand::IsSameContents(other) && headerNumber_ == command->headerNumber_;
}

WORD GDownloadHeaderCommand::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitDownloadHeaderCommand(this) : 0;
}
