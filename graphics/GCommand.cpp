/*
 * Implements a command that holds one reference-counted body object. Every change of body goes
 * through HoldBody, which adds a reference to the new body before dropping the old body's
 * reference, and deletes the old body when its count reaches 0. A copy shares the other command's
 * body rather than duplicating it. The stored form writes the body as one object, and Restore
 * takes it back through a shared reference.
 */
#include "graphics/GCommand.h"

#include "model/GState.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

#include <utility>

GCommand::GCommand() = default;

GCommand::GCommand(uint32_t key) : MPersistentObject(key) {}

GCommand::GCommand(MPersistentObject* body, uint32_t key) : MPersistentObject(key) {
    HoldBody(body);
}

// The copy starts from a fresh object base and shares only the body.
GCommand::GCommand(const GCommand& other) : MPersistentObject() { HoldBody(other.body_); }

GCommand& GCommand::operator=(const GCommand& other) {
    if (this != &other)
        HoldBody(other.body_);
    return *this;
}

GCommand::~GCommand() { HoldBody(nullptr); }

void GCommand::HoldBody(MPersistentObject* object) {
    // Holding the same body again returns here, so its count is neither raised nor dropped.
    if (object == body_)
        return;
    if (object)
        object->AddReference();
    MPersistentObject* old = std::exchange(body_, object);
    if (old && old->DropReference() == 0)
        delete old;
}

void GCommand::HoldStateBody(MPersistentObject* object, uint32_t key) {
    if (!object)
        return;
    // An object that is neither the current body nor a state is not held; it goes into a counted
    // pointer that ends right here instead.
    if (object != body_ && !object->IsClassId(GState::kClassId)) {
        const GCountedPtr refused(object);
        return;
    }
    object->SetKey(key);
    HoldBody(object);
}

// --- Stored form ----------------------------------------------------------------------------

void GCommand::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutObject(body_);
}

void GCommand::Restore(MFieldReader in) {
    // The changed flag is cleared first, even when the version check below fails.
    changed_ = 0;
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    // HoldBody adds the command's own reference before the local counted pointer goes out of
    // scope.
    GCountedPtr body;
    in.GetShared(body);
    HoldBody(body.Get());
}

// --- Comparison -----------------------------------------------------------------------------

bool GCommand::IsSameContents(const MPersistentObject* other) const {
    // The same body pointer, or both bodies null, matches without comparing contents.
    const auto* command = dynamic_cast<const GCommand*>(other);
    if (!command || !MPersistentObject::IsSameContents(other))
        return false;
    if (body_ == command->body_)
        return true;
    if (!body_ || !command->body_)
        return false;
    return body_->IsSameContents(command->body_);
}

// --- Body -----------------------------------------------------------------------------------

BOOL GCommand::IsValid() const { return 1; }

void GCommand::SetBody(MPersistentObject* object) { HoldBody(object); }

void GCommand::SetBodyRef(GCountedPtr& reference) { HoldBody(reference.Get()); }

// Drops the command's reference but never deletes the body, even when the count reaches 0, so the
// caller still gets a usable pointer.
MPersistentObject* GCommand::ReleaseBody() {
    MPersistentObject* body = std::exchange(body_, nullptr);
    if (body)
        body->DropReference();
    return body;
}

// out takes its own reference through Assign.
GCountedPtr& GCommand::NewBodyRef(GCountedPtr& out) const {
    out.Assign(body_);
    return out;
}

void GCommand::OwnBorrowedData() {}
