#include "persist/MPersistentComposite.h"

#include "kv/KvFactory.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MFieldIO.h"

#include <vector>

KV_REGISTER_CLASS(MPersistentComposite);

MPersistentComposite::MPersistentComposite() : children_(kInitialCapacity) {}

MPersistentComposite::MPersistentComposite(uint32_t key)
    : MPersistentObject(key), children_(kInitialCapacity) {}

MPersistentComposite::MPersistentComposite(const MPersistentComposite& other)
    : MPersistentObject(other), children_(other.children_) {}

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other) {
    if (this == &other || !Differs(&other))
        return *this;
    MPersistentObject::operator=(other);
    children_ = other.children_;
    return *this;
}

MPersistentComposite* MPersistentComposite::createSameKind() const {
    return new MPersistentComposite;
}

MPersistentComposite* MPersistentComposite::duplicate() const {
    return new MPersistentComposite(*this);
}

KvClassId MPersistentComposite::classId() const { return kClassId; }

MPersistentComposite::~MPersistentComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

uint32_t MPersistentComposite::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &MPersistentComposite::Save);
}

void MPersistentComposite::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void MPersistentComposite::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void MPersistentComposite::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    Save(stream);
}

void MPersistentComposite::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void MPersistentComposite::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    children_.WriteEntries(out);
}

void MPersistentComposite::Restore(MFieldReader in) {
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        children_.ReadEntries(in);
}

// --- Comparison -----------------------------------------------------------------------------

bool MPersistentComposite::IsClassId(KvClassId id) const {
    return id == kClassId || MPersistentObject::IsClassId(id);
}

bool MPersistentComposite::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    if (!other || classId() != other->classId() || !MPersistentObject::IsSameContents(other))
        return false;
    const auto* composite = dynamic_cast<const MPersistentComposite*>(other);
    return composite && children_.SameChildren(composite->children_);
}

// --- Adding ---------------------------------------------------------------------------------

void MPersistentComposite::AddChild(MPersistentObject* object) {
    if (!object)
        return;
    // Held from here on: what is not kept is released, and so deleted unless shared.
    const GCountedPtr held(object);
    if (children_.Count() < kMaxChildren)
        children_.Append(held);
}

void MPersistentComposite::AddFirstChild(MPersistentObject* object) {
    if (!object)
        return;
    const GCountedPtr held(object);
    if (children_.Count() < kMaxChildren)
        children_.Insert(0, held);
}

// --- The child interface: one rule for every in-memory composite ----------------------------

MPersistentObject* MPersistentComposite::RemoveChild(const MPersistentObject* object) {
    return children_.RemoveChild(object);
}

MPersistentObject* MPersistentComposite::RemoveChildByKey(uint32_t key) {
    return children_.RemoveChildByKey(key);
}

MPersistentObject* MPersistentComposite::RemoveChildByClassId(KvClassId id) {
    return children_.RemoveChildByClassId(id);
}

bool MPersistentComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return children_.ReplaceChildByKey(key, replacement);
}

bool MPersistentComposite::ReplaceChildByClassId(KvClassId id,
                                                 const MPersistentObject* replacement) {
    return children_.ReplaceChildByClassId(id, replacement);
}

bool MPersistentComposite::ReplaceChild(const MPersistentObject* object,
                                        const MPersistentObject* replacement) {
    return children_.ReplaceChild(object, replacement);
}

bool MPersistentComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return children_.ReplaceChildKindOf(id, replacement);
}

void MPersistentComposite::KeepOnlyKindOf(KvClassId id) {
    std::vector<GCountedPtr> kept;
    for (uint32_t i = 0; i < children_.Count(); ++i) {
        const GCountedPtr& child = *children_.At(i);
        if (child && child->IsClassId(id))
            kept.push_back(child);
    }
    if (kept.size() == children_.Count())
        return;
    children_.Clear(GCountedPtrVector::kEmptiedCapacity);
    for (const GCountedPtr& child : kept)
        children_.Append(child);
}

void MPersistentComposite::RemoveAllChildren() {
    children_.Clear(GCountedPtrVector::kEmptiedCapacity);
}

MPersistentObject* MPersistentComposite::FindByKey(uint32_t key) {
    return children_.FindByKey(key);
}

MPersistentObject* MPersistentComposite::FindByClassId(KvClassId id) {
    return children_.FindByClassId(id);
}

MPersistentObject* MPersistentComposite::FindEqual(const MPersistentObject* other) {
    return children_.FindEqual(other);
}

MPersistentObject* MPersistentComposite::FindKindOf(KvClassId id) {
    return children_.FindKindOf(id);
}

MPersistentObject* MPersistentComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return children_.CollectByClassId(id, into);
}

MPersistentObject* MPersistentComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return children_.CollectByKey(key, into);
}

MPersistentObject* MPersistentComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return children_.CollectKindOf(id, into);
}

MPersistentObject* MPersistentComposite::SelectByKey(uint32_t key) {
    return children_.SelectByKey(key, new MPersistentComposite);
}

MPersistentObject* MPersistentComposite::SelectByClassId(KvClassId id) {
    return children_.SelectByClassId(id, new MPersistentComposite);
}

MPersistentObject* MPersistentComposite::SelectKindOf(KvClassId id) {
    return children_.SelectKindOf(id, new MPersistentComposite);
}

// --- Structure ------------------------------------------------------------------------------

MPersistentObject* MPersistentComposite::AsComposite() { return this; }

uint32_t MPersistentComposite::ChildCount() const { return children_.Count(); }

uint32_t MPersistentComposite::TreeSize() const { return children_.TreeSize(); }

MChildIterator* MPersistentComposite::NewChildIterator() {
    return new MChildArrayIterator(this, children_);
}

void MPersistentComposite::ForEach(MChildFunction function, void* argument) {
    children_.ForEach(function, argument);
}

MPersistentObject* MPersistentComposite::FindFirst(MChildFunction function, void* argument) {
    return children_.FindFirst(function, argument);
}

MPersistentObject* MPersistentComposite::ChildAt(uint32_t index) const {
    return children_.ChildAt(index);
}
