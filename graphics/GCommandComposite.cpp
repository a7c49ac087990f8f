/*
 * Keeps an ordered list of member commands inside a command, and keeps the list's changed word in
 * step with it. Additions take only commands and never the composite itself. Removals and
 * replacements go through Changing, so only an operation that did something marks the list
 * changed. Lookups, collection and iteration pass straight to the embedded list and leave the word
 * alone. A restore reads the list and then drops anything that is no command, and OwnBorrowedData
 * walks the members by index, in list order.
 */
#include "graphics/GCommandComposite.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

// Registered so the factory can rebuild a composite when a spooled page is read back.
KV_REGISTER_CLASS(GCommandComposite);

namespace {

bool IsCommand(const MPersistentObject* object) {
    return object && object->IsClassId(GCommand::kClassId);
}

} // namespace

GCommandComposite::GCommandComposite() = default;

GCommandComposite::GCommandComposite(uint32_t key) : GCommand(key) {}

GCommandComposite::GCommandComposite(MPersistentObject* body, uint32_t key) : GCommand(body, key) {}

GCommandComposite::GCommandComposite(const GCommandComposite& other)
    : GCommand(other), members_(other.members_) {}

GCommandComposite::~GCommandComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

void GCommandComposite::Save(MFieldWriter out) const {
    out.WriteBase<GCommand>(*this).Version(kVersion).PutObject(&members_);
}

void GCommandComposite::Restore(MFieldReader in) {
    if (!in.ReadBase<GCommand>(*this).Version(kVersion))
        return;
    in.GetInto(members_);
    // Reading the list back is not an edit of it, so the changed word stays clear after the
    // members are replaced.
    SetChanged(0);
    // Only commands are members, whatever the input held.
    members_.KeepOnlyKindOf(GCommand::kClassId);
}

// --- Comparison -----------------------------------------------------------------------------

bool GCommandComposite::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GCommandComposite* composite = SameClass(*this, other);
    return composite && GCommand::IsSameContents(other) &&
           members_.IsSameContents(&composite->members_);
}

// --- Members --------------------------------------------------------------------------------

void GCommandComposite::AddChild(MPersistentObject* object) {
    // A composite never holds itself.
    if (!object || object == this)
        return;
    // The self test comes before this hold, because holding and then releasing a composite that
    // nobody else references would delete it during its own call. The hold releases a refused
    // object when it goes out of scope, which deletes it when this was its last reference. A
    // command that is added stays held by the list.
    const GCountedPtr held(object);
    if (!IsCommand(object))
        return;
    members_.AddChild(object);
    SetChanged(1);
}

void GCommandComposite::AddFirstChild(MPersistentObject* object) {
    // A composite never holds itself.
    if (!object || object == this)
        return;
    const GCountedPtr held(object);
    if (!IsCommand(object))
        return;
    members_.AddFirstChild(object);
    SetChanged(1);
}

MPersistentObject* GCommandComposite::RemoveChild(const MPersistentObject* object) {
    // Changing sets the changed word only for a non-null or true result: removing key 7 when no
    // member has that key answers null and leaves the word as it was.
    return Changing(members_.RemoveChild(object));
}

MPersistentObject* GCommandComposite::RemoveChildByKey(uint32_t key) {
    return Changing(members_.RemoveChildByKey(key));
}

MPersistentObject* GCommandComposite::RemoveChildByClassId(KvClassId id) {
    return Changing(members_.RemoveChildByClassId(id));
}

bool GCommandComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return Changing(members_.ReplaceChildByKey(key, replacement));
}

bool GCommandComposite::ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) {
    return Changing(members_.ReplaceChildByClassId(id, replacement));
}

bool GCommandComposite::ReplaceChild(const MPersistentObject* object,
                                     const MPersistentObject* replacement) {
    return Changing(members_.ReplaceChild(object, replacement));
}

bool GCommandComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return Changing(members_.ReplaceChildKindOf(id, replacement));
}

void GCommandComposite::RemoveAllChildren() {
    // The test comes before the removal, so clearing a list that was already empty marks nothing.
    if (members_.ChildCount() != 0)
        SetChanged(1);
    members_.RemoveAllChildren();
}

// The lookups below answer what the list answers and never touch the changed word.
MPersistentObject* GCommandComposite::FindByKey(uint32_t key) { return members_.FindByKey(key); }

MPersistentObject* GCommandComposite::FindByClassId(KvClassId id) {
    return members_.FindByClassId(id);
}

MPersistentObject* GCommandComposite::FindEqual(const MPersistentObject* other) {
    return members_.FindEqual(other);
}

MPersistentObject* GCommandComposite::FindKindOf(KvClassId id) { return members_.FindKindOf(id); }

MPersistentObject* GCommandComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return members_.CollectByClassId(id, into);
}

MPersistentObject* GCommandComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return members_.CollectByKey(key, into);
}

MPersistentObject* GCommandComposite::SelectByKey(uint32_t key) {
    return members_.SelectByKey(key);
}

MPersistentObject* GCommandComposite::SelectByClassId(KvClassId id) {
    return members_.SelectByClassId(id);
}

MPersistentObject* GCommandComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return members_.CollectKindOf(id, into);
}

MPersistentObject* GCommandComposite::SelectKindOf(KvClassId id) {
    return members_.SelectKindOf(id);
}

// The list is a field of this composite, so the pointer lives as long as the composite and is not
// the caller's to delete.
MPersistentObject* GCommandComposite::AsComposite() { return &members_; }

uint32_t GCommandComposite::ChildCount() const { return members_.ChildCount(); }

uint32_t GCommandComposite::TreeSize() const { return members_.TreeSize(); }

MChildIterator* GCommandComposite::NewChildIterator() { return members_.NewChildIterator(); }

void GCommandComposite::OwnBorrowedData() {
    // The count is read again on every pass. A member that is no command, which damaged stored
    // input can leave behind, is passed by.
    for (uint32_t i = 0; i < members_.ChildCount(); ++i) {
        if (GCommand* member = AsCommand(members_.ChildAt(i)))
            member->OwnBorrowedData();
    }
}

WORD GCommandComposite::Apply(GCommandVisitor*) { return 0; }
