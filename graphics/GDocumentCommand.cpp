/*
 * Implements the document commands: the constructors give each command a document body, Save and
 * Restore write and read the two names (and, for the start, whether a builder is attached and its
 * object id), and Apply hands the command to the visitor's document-start or document-end visit.
 * The output channel is held either as a bare pointer or as a weak reference, never both, since
 * each setter clears the other form. GetOutputChannel, GetSharedOutputChannel and
 * TakeOutputChannel read whichever form is set.
 */
#include "graphics/GDocumentCommand.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GJobCommandBuilder.h"
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <utility>

// Only the two concrete classes are registered with the factory; the abstract base has none of its
// own.
KV_REGISTER_CLASS(GDocumentStart);
KV_REGISTER_CLASS(GDocumentEnd);

// --- GDocumentCommand -----------------------------------------------------------------------

GDocumentCommand::GDocumentCommand(uint32_t key) : GDocumentCommand({}, {}, nullptr, key) {}

GDocumentCommand::GDocumentCommand(const KvWString& documentName, const KvWString& deviceName,
                                   uint32_t key)
    : GDocumentCommand(documentName, deviceName, nullptr, key) {}

GDocumentCommand::GDocumentCommand(const KvWString& documentName, const KvWString& deviceName,
                                   GState* state, uint32_t key)
    : GCommand(key), documentName_(documentName), deviceName_(deviceName) {
    // A null state is replaced by a fresh GState, so a command built through any constructor
    // starts with a document body.
    GDocumentCommand::SetBody(state ? state : new GState);
}

GDocumentCommand::~GDocumentCommand() = default;

void GDocumentCommand::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this)
        .Version(kVersion)
        .PutString(documentName_)
        .PutString(deviceName_);
}

void GDocumentCommand::Restore(MFieldReader in) {
    // The device name is read only after the document name was, so input cut short leaves the
    // later fields as they were.
    if (in.ReadBase<GCommand>(*this).Version(kVersion) && in.GetString(documentName_))
        in.GetString(deviceName_);
}

bool GDocumentCommand::IsSameContents(const MPersistentObject* other) const {
    const auto* command = dynamic_cast<const GDocumentCommand*>(other);
    // The cast accepts any document command, start or end, and the channel pointers are not
    // compared.
    return command && GCommand::IsSameContents(other) && deviceName_ == command->deviceName_ &&
           documentName_ == command->documentName_;
}

void GDocumentCommand::SetBody(MPersistentObject* object) {
    // The key of the document section; HoldStateBody decides what is accepted and what happens to
    // the body held before.
    HoldStateBody(object, keys::kDocumentBody);
}

void GDocumentCommand::SetOutputChannel(GOutputChannel* channel) {
    // Setting the bare pointer drops the weak reference, so GetOutputChannel never has to choose
    // between two live channels.
    bareChannel_ = channel;
    sharedChannel_.reset();
}

void GDocumentCommand::SetOutputChannel(const std::shared_ptr<GOutputChannel>& channel) {
    bareChannel_ = nullptr;
    sharedChannel_ = channel;
}

GOutputChannel* GDocumentCommand::GetOutputChannel() const {
    // The bare pointer wins when set; otherwise the weak reference is locked, which yields null
    // once every owner has let go.
    return bareChannel_ ? bareChannel_ : sharedChannel_.lock().get();
}

std::shared_ptr<GOutputChannel> GDocumentCommand::GetSharedOutputChannel() const {
    // A bare channel is lent with a hold that deletes nothing.
    if (bareChannel_)
        return std::shared_ptr<GOutputChannel>(bareChannel_, [](GOutputChannel*) {});
    // Null when no channel was attached or the shared one has been destroyed.
    return sharedChannel_.lock();
}

GOutputChannel* GDocumentCommand::TakeOutputChannel() {
    GOutputChannel* channel = GetOutputChannel();
    // nullptr selects the bare-pointer overload (a standard conversion beats shared_ptr's
    // converting constructor), which also clears the weak reference, so no channel remains in
    // either form.
    SetOutputChannel(nullptr);
    return channel;
}

// --- GDocumentStart -------------------------------------------------------------------------

GDocumentStart::GDocumentStart(uint32_t key) : GDocumentCommand(key) {}

GDocumentStart::GDocumentStart(const KvWString& documentName, const KvWString& deviceName,
                               GJobCommandBuilder* builder, GState* state, uint32_t key)
    : GDocumentCommand(documentName, deviceName, state, key), builder_(builder) {}

GDocumentStart::~GDocumentStart() = default;

void GDocumentStart::Save(MFieldWriter out) const {
    // The flag is written in every case; the object id follows only when it is 1, and Restore
    // relies on that order.
    out.WriteBase<GDocumentCommand>(*this).Version(kVersion).PutULong(builder_ ? 1 : 0);
    if (builder_)
        out.PutULong(builder_->GetObjectId());
}

void GDocumentStart::Restore(MFieldReader in) {
    ULONG flag = 0;
    ULONG id = 0;
    // The builder changes only when the flag is exactly 1 and the id could be read; a flag of 0 or
    // cut input keeps the builder attached before.
    if (in.ReadBase<GDocumentCommand>(*this).Version(kVersion) && in.GetULong(flag) && flag == 1 &&
        in.GetULong(id))
        builder_ = GJobCommandBuilder::FindById(id);
}

bool GDocumentStart::IsSameContents(const MPersistentObject* other) const {
    // Identity is checked first, so a command always matches itself without comparing fields.
    if (other == this)
        return true;
    const GDocumentStart* command = SameClass(*this, other);
    return command && GDocumentCommand::IsSameContents(other) && builder_ == command->builder_;
}

WORD GDocumentStart::Apply(GCommandVisitor* visitor) {
    // A null visitor answers 0 without visiting.
    return visitor ? visitor->VisitDocumentStart(this) : 0;
}

// --- GDocumentEnd ---------------------------------------------------------------------------

GDocumentEnd::GDocumentEnd(uint32_t key) : GMarkerCommand(key) {}

GDocumentEnd::GDocumentEnd(const KvWString& documentName, const KvWString& deviceName, uint32_t key)
    : GMarkerCommand(documentName, deviceName, key) {}

GDocumentEnd::GDocumentEnd(const KvWString& documentName, const KvWString& deviceName,
                           GState* state, uint32_t key)
    : GMarkerCommand(documentName, deviceName, state, key) {}

GDocumentEnd::~GDocumentEnd() = default;

WORD GDocumentEnd::Apply(GCommandVisitor* visitor) {
    // Same dispatch as the start: a null visitor answers 0.
    return visitor ? visitor->VisitDocumentEnd(this) : 0;
}
