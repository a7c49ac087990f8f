/*
 * Implements a graphic whose children live in a member persistent composite. Every child query and
 * edit is forwarded to that composite. AddChild and AddFirstChild screen out anything that is not
 * a graphic, and Restore prunes non-graphics after reading. Save writes the graphic part, then
 * this part's version, then the composite as one object. RestoreComposite reads in the same order
 * and stops at the first version that does not match, which leaves the children untouched.
 * Comparison combines the command-level test with the member composites' own comparison.
 */
#include "graphics/GGraphicComposite.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GGraphicComposite);

namespace {

// Null counts as no graphic.
bool IsGraphic(const MPersistentObject* object) {
    return object && object->IsClassId(GGraphic::kClassId);
}

} // namespace

// No bundle and key 0; the base skips re-keying for the null bundle.
GGraphicComposite::GGraphicComposite() : GGraphic(nullptr, 0) {}

GGraphicComposite::GGraphicComposite(GGraphicBundle* bundle, uint32_t key)
    : GGraphic(bundle, key) {}

GGraphicComposite::GGraphicComposite(const GGraphicComposite& other)
    : GGraphic(other), members_(other.members_) {}

GGraphicComposite::~GGraphicComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

void GGraphicComposite::Save(MFieldWriter out) const {
    out.WriteBase<GGraphic>(*this).Version(kVersion).PutObject(&members_);
}

void GGraphicComposite::Restore(MFieldReader in) { RestoreComposite(in); }

bool GGraphicComposite::RestoreComposite(MFieldReader& in) {
    // If the graphic part's version fails, the evaluation stops early and this part's version word
    // is not read either, so the stream is left where RestoreGraphic stopped.
    if (!RestoreGraphic(in) || !in.Version(kVersion))
        return false;
    // The children are read only after both version words matched; otherwise the old children
    // stay.
    in.GetInto(members_);
    // Only graphics are children, whatever the input held.
    members_.KeepOnlyKindOf(GGraphic::kClassId);
    return true;
}

// --- Comparison -----------------------------------------------------------------------------

bool GGraphicComposite::IsSameContents(const MPersistentObject* other) const {
    // The identity check comes first, before any class test.
    if (other == this)
        return true;
    // SameClass gives the other object as a composite or gives null, and null fails the whole
    // test.
    const GGraphicComposite* composite = SameClass(*this, other);
    // The keys and bodies are compared through the command base first; the children are compared
    // only when that test passed.
    return composite && GCommand::IsSameContents(other) &&
           members_.IsSameContents(&composite->members_);
}

// --- Children -------------------------------------------------------------------------------

void GGraphicComposite::AddChild(MPersistentObject* object) {
    // A composite never holds itself.
    if (!object || object == this)
        return;
    // The reference is taken before the class test. A graphic stays alive through the counted
    // reference in members_, while a refused object is released when held goes out of scope.
    const GCountedPtr held(object);
    if (IsGraphic(object))
        members_.AddChild(object);
}

// Same screening as AddChild, but an accepted graphic goes to the front.
void GGraphicComposite::AddFirstChild(MPersistentObject* object) {
    if (!object || object == this)
        return;
    const GCountedPtr held(object);
    if (IsGraphic(object))
        members_.AddFirstChild(object);
}

// Removal goes straight to members_, so the object removed is whatever the member composite
// answers.
MPersistentObject* GGraphicComposite::RemoveChild(const MPersistentObject* object) {
    return members_.RemoveChild(object);
}

MPersistentObject* GGraphicComposite::RemoveChildByKey(uint32_t key) {
    return members_.RemoveChildByKey(key);
}

MPersistentObject* GGraphicComposite::RemoveChildByClassId(KvClassId id) {
    return members_.RemoveChildByClassId(id);
}

// Replacements are forwarded unchanged: unlike the add calls, a replacement's class is not tested
// here.
bool GGraphicComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return members_.ReplaceChildByKey(key, replacement);
}

bool GGraphicComposite::ReplaceChildByClassId(KvClassId id, const MPersistentObject* replacement) {
    return members_.ReplaceChildByClassId(id, replacement);
}

bool GGraphicComposite::ReplaceChild(const MPersistentObject* object,
                                     const MPersistentObject* replacement) {
    return members_.ReplaceChild(object, replacement);
}

bool GGraphicComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return members_.ReplaceChildKindOf(id, replacement);
}

void GGraphicComposite::RemoveAllChildren() { members_.RemoveAllChildren(); }

MPersistentObject* GGraphicComposite::FindByKey(uint32_t key) { return members_.FindByKey(key); }

MPersistentObject* GGraphicComposite::FindByClassId(KvClassId id) {
    return members_.FindByClassId(id);
}

MPersistentObject* GGraphicComposite::FindEqual(const MPersistentObject* other) {
    return members_.FindEqual(other);
}

MPersistentObject* GGraphicComposite::FindKindOf(KvClassId id) { return members_.FindKindOf(id); }

MPersistentObject* GGraphicComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return members_.CollectByClassId(id, into);
}

MPersistentObject* GGraphicComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return members_.CollectByKey(key, into);
}

MPersistentObject* GGraphicComposite::SelectByKey(uint32_t key) {
    return members_.SelectByKey(key);
}

MPersistentObject* GGraphicComposite::SelectByClassId(KvClassId id) {
    return members_.SelectByClassId(id);
}

MPersistentObject* GGraphicComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return members_.CollectKindOf(id, into);
}

MPersistentObject* GGraphicComposite::SelectKindOf(KvClassId id) {
    return members_.SelectKindOf(id);
}

// This answers the member composite and not this graphic, so a caller walking composites sees only
// the children.
MPersistentObject* GGraphicComposite::AsComposite() { return &members_; }

uint32_t GGraphicComposite::ChildCount() const { return members_.ChildCount(); }

// The size counted is that of the member composite's tree.
uint32_t GGraphicComposite::TreeSize() const { return members_.TreeSize(); }

MChildIterator* GGraphicComposite::NewChildIterator() { return members_.NewChildIterator(); }

// The count is read again on every pass, and children for which AsCommand answers null are
// skipped.
void GGraphicComposite::OwnBorrowedData() {
    for (uint32_t i = 0; i < members_.ChildCount(); ++i) {
        if (GCommand* member = AsCommand(members_.ChildAt(i)))
            member->OwnBorrowedData();
    }
}

// The visitor is not touched.
WORD GGraphicComposite::Apply(GCommandVisitor*) { return 0; }
