/*
 * Registers the page start and end commands and gives their shared base its body handling and
 * stored form. Every page command holds a settings state as its body under the page template key.
 * The start and end kinds differ only in their class id and in which visitor method Apply calls.
 */
#include "graphics/GPageCommand.h"

#include "graphics/GCommandVisitor.h"
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GPageStart);
KV_REGISTER_CLASS(GPageEnd);

// --- GPageCommand ---------------------------------------------------------------------------

GPageCommand::GPageCommand(uint32_t key) : GPageCommand(nullptr, key) {}

GPageCommand::GPageCommand(GState* state, uint32_t key) : GCommand(key) {
    // A null state is replaced by a new empty one, so a page command built without settings still
    // gets a state body.
    GPageCommand::SetBody(state ? state : new GState);
}

GPageCommand::~GPageCommand() = default;

void GPageCommand::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion);
}

// No fields of its own: the word is read and not compared.
void GPageCommand::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<GCommand>(*this).GetULong(version);
}

void GPageCommand::SetBody(MPersistentObject* object) {
    HoldStateBody(object, keys::kPageTemplate);
}

// --- GPageStart and GPageEnd ----------------------------------------------------------------

GPageStart::GPageStart(uint32_t key) : GMarkerCommand(key) {}

GPageStart::GPageStart(GState* state, uint32_t key) : GMarkerCommand(state, key) {}

GPageStart::~GPageStart() = default;

WORD GPageStart::Apply(GCommandVisitor* visitor) {
    // A null visitor answers 0 without visiting.
    return visitor ? visitor->VisitPageStart(this) : 0;
}

GPageEnd::GPageEnd(uint32_t key) : GMarkerCommand(key) {}

GPageEnd::GPageEnd(GState* state, uint32_t key) : GMarkerCommand(state, key) {}

GPageEnd::~GPageEnd() = default;

WORD GPageEnd::Apply(GCommandVisitor* visitor) { return visitor ? visitor->VisitPageEnd(this) : 0; }
