#include "model/GAttributeComposite.h"

#include "kv/KvFactory.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GAttributeComposite);

GAttributeComposite::GAttributeComposite() : children_(kInitialCapacity) {}

GAttributeComposite::GAttributeComposite(uint32_t key)
    : MFlaggedObject(key), children_(kInitialCapacity) {}

GAttributeComposite* GAttributeComposite::createSameKind() const { return new GAttributeComposite; }

GAttributeComposite* GAttributeComposite::duplicate() const {
    return new GAttributeComposite(*this);
}

KvClassId GAttributeComposite::classId() const { return kClassId; }

GAttributeComposite::~GAttributeComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

uint32_t GAttributeComposite::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GAttributeComposite::Save);
}

void GAttributeComposite::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GAttributeComposite::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GAttributeComposite::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GAttributeComposite::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GAttributeComposite::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    children_.WriteEntries(out);
}

// The children come back as they were stored, without the attribute test of AddChild.
void GAttributeComposite::Restore(MFieldReader in) {
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        children_.ReadEntries(in);
}

// --- Comparison -----------------------------------------------------------------------------

bool GAttributeComposite::IsClassId(KvClassId id) const {
    return id == kClassId || MFlaggedObject::IsClassId(id);
}

bool GAttributeComposite::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || classId() != other->classId() || !MFlaggedObject::IsSameContents(other))
        return false;
    const auto* composite = dynamic_cast<const GAttributeComposite*>(other);
    return composite && children_.SameChildren(composite->children_);
}

// --- Adding and merging ---------------------------------------------------------------------

void GAttributeComposite::AddChild(MPersistentObject* object) {
    if (!object)
        return;
    // Held from here on, so that a refused object another holder still shares survives.
    const GCountedPtr held(object);
    if (object->IsClassId(MFlaggedObject::kClassId))
        children_.Append(held);
}

int32_t GAttributeComposite::AssignIfChanged(const MFlaggedObject* other) {
    if (!other)
        return 0;
    const auto* composite = dynamic_cast<const GAttributeComposite*>(other);
    if (!composite || other->ClassIdOf() != ClassIdOf() || other->Key() != Key()) {
        AddChild(other->duplicate());
        return 1;
    }
    // Counted first: merging a composite into itself must not walk the copies it appends.
    const uint32_t count = composite->children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (const MPersistentObject* child = composite->ChildAt(i))
            AddChild(child->duplicate());
    }
    return count != 0;
}

// --- Applying and flags ---------------------------------------------------------------------

namespace {

// The child as an attribute, or null for an object without a changed flag. Every class that
// answers for the attribute's id derives from it, and the kind test is cheaper than a cast
// that searches the class tree.
MFlaggedObject* AttributeOf(MPersistentObject* child) {
    return child && child->IsClassId(MFlaggedObject::kClassId) ? static_cast<MFlaggedObject*>(child)
                                                               : nullptr;
}

} // namespace

WORD GAttributeComposite::Apply(GAttributeVisitor* visitor) {
    WORD result = 0;
    // A visitor may change this composite: the count is read afresh, and each child is held
    // while it is applied.
    for (uint32_t i = 0; i < children_.Count(); ++i) {
        const GCountedPtr& entry = *children_.At(i);
        // A restored composite may hold objects that are not attributes; they have no flag.
        MFlaggedObject* attribute = AttributeOf(entry.Get());
        if (!attribute || attribute->Flag() == 0)
            continue;
        const GCountedPtr held(entry);
        if (const WORD answer = attribute->Apply(visitor))
            result = answer;
    }
    SetFlag(0);
    return result;
}

void GAttributeComposite::MarkAll(int32_t flag) {
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (MFlaggedObject* attribute = AttributeOf(children_.At(i)->Get()))
            attribute->SetFlag(flag);
    }
    SetFlag(flag);
}

void GAttributeComposite::MarkAllChanged() { MarkAll(1); }

void GAttributeComposite::MarkAllUnchanged() { MarkAll(0); }

// --- The child interface: one rule for every in-memory composite ----------------------------

MPersistentObject* GAttributeComposite::RemoveChild(const MPersistentObject* object) {
    return children_.RemoveChild(object);
}

MPersistentObject* GAttributeComposite::RemoveChildByKey(uint32_t key) {
    return children_.RemoveChildByKey(key);
}

MPersistentObject* GAttributeComposite::RemoveChildByClassId(KvClassId id) {
    return children_.RemoveChildByClassId(id);
}

bool GAttributeComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return children_.ReplaceChildByKey(key, replacement);
}

bool GAttributeComposite::ReplaceChildByClassId(KvClassId id,
                                                const MPersistentObject* replacement) {
    return children_.ReplaceChildByClassId(id, replacement);
}

bool GAttributeComposite::ReplaceChild(const MPersistentObject* object,
                                       const MPersistentObject* replacement) {
    return children_.ReplaceChild(object, replacement);
}

bool GAttributeComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return children_.ReplaceChildKindOf(id, replacement);
}

void GAttributeComposite::RemoveAllChildren() {
    children_.Clear(GCountedPtrVector::kEmptiedCapacity);
}

MPersistentObject* GAttributeComposite::FindByKey(uint32_t key) { return children_.FindByKey(key); }

MPersistentObject* GAttributeComposite::FindByClassId(KvClassId id) {
    return children_.FindByClassId(id);
}

// At this level the test is identity; a leaf below answers itself when its contents match.
MPersistentObject* GAttributeComposite::FindEqual(const MPersistentObject* other) {
    return children_.FindIdentical(other);
}

MPersistentObject* GAttributeComposite::FindKindOf(KvClassId id) {
    return children_.FindKindOf(id);
}

MPersistentObject* GAttributeComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return children_.CollectByClassId(id, into);
}

MPersistentObject* GAttributeComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return children_.CollectByKey(key, into);
}

MPersistentObject* GAttributeComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return children_.CollectKindOf(id, into);
}

MPersistentObject* GAttributeComposite::SelectByKey(uint32_t key) {
    return children_.SelectByKey(key, new GAttributeComposite);
}

MPersistentObject* GAttributeComposite::SelectByClassId(KvClassId id) {
    return children_.SelectByClassId(id, new GAttributeComposite);
}

MPersistentObject* GAttributeComposite::SelectKindOf(KvClassId id) {
    return children_.SelectKindOf(id, new GAttributeComposite);
}

// --- Structure ------------------------------------------------------------------------------

MPersistentObject* GAttributeComposite::AsComposite() { return this; }

uint32_t GAttributeComposite::ChildCount() const { return children_.Count(); }

uint32_t GAttributeComposite::TreeSize() const { return children_.TreeSize(); }

MChildIterator* GAttributeComposite::NewChildIterator() {
    return new MChildArrayIterator(this, children_);
}

void GAttributeComposite::ForEach(MChildFunction function, void* argument) {
    children_.ForEach(function, argument);
}

MPersistentObject* GAttributeComposite::FindFirst(MChildFunction function, void* argument) {
    return children_.FindFirst(function, argument);
}

MPersistentObject* GAttributeComposite::ChildAt(uint32_t index) const {
    return children_.ChildAt(index);
}
