#include "model/GAttributeComposite.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <memory>
#include <utility>

KV_REGISTER_CLASS(GAttributeComposite);

GAttributeComposite::GAttributeComposite() : MChildVectorComposite(kInitialCapacity) {}

GAttributeComposite::GAttributeComposite(uint32_t key)
    : MChildVectorComposite(key, kInitialCapacity) {}

GAttributeComposite::~GAttributeComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

void GAttributeComposite::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    Children().WriteEntries(out);
}

// The children come back as they were stored, without the attribute test of AddChild.
void GAttributeComposite::Restore(MFieldReader in) {
    if (in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        Children().ReadEntries(in);
}

// --- Adding and merging ---------------------------------------------------------------------

void GAttributeComposite::AddChild(MPersistentObject* object) {
    if (!object)
        return;
    // Held from here on, so that a refused object another holder still shares survives.
    AppendAttribute(GCountedPtr(object));
}

void GAttributeComposite::AddTaken(GCountedPtr&& held, bool first) {
    if (first || !held) {
        MPersistentObject::AddTaken(std::move(held), first);
        return;
    }
    AppendAttribute(std::move(held));
}

void GAttributeComposite::AppendAttribute(GCountedPtr held) {
    // One the array has no room for goes as a refused one does.
    if (held->IsClassId(MFlaggedObject::kClassId))
        (void)Children().AppendTaken(std::move(held));
}

MPersistentObject* GAttributeComposite::CloneTree() const {
    if (classId() != kClassId)
        return MPersistentObject::CloneTree();
    auto clone = std::make_unique<GAttributeComposite>(Key());
    const uint32_t count = Children().Count();
    clone->ReserveChildren(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A copy the clone refuses goes, as it goes from AddChild.
        if (const MPersistentObject* child = ChildAt(i))
            if (MPersistentObject* copy = child->CloneTree())
                clone->AppendAttribute(GCountedPtr::Adopt(copy));
    }
    return clone.release();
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
    const uint32_t count = composite->Children().Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (const MPersistentObject* child = composite->ChildAt(i))
            AddChild(child->duplicate());
    }
    return count != 0;
}

// --- Applying and flags ---------------------------------------------------------------------

namespace {

// The child as an attribute, or null for an object without a changed flag. The kind test is
// cheaper than a cast that searches the class tree.
MFlaggedObject* AttributeOf(MPersistentObject* child) { return MClassCast<MFlaggedObject>(child); }

} // namespace

WORD GAttributeComposite::Apply(GAttributeVisitor* visitor) {
    WORD result = 0;
    // A visitor may change this composite: the count is read afresh, and each child is held
    // while it is applied.
    for (uint32_t i = 0; i < Children().Count(); ++i) {
        const GCountedPtr& entry = *Children().At(i);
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
    const uint32_t count = Children().Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (MFlaggedObject* attribute = AttributeOf(Children().At(i)->Get()))
            attribute->SetFlag(flag);
    }
    SetFlag(flag);
}

void GAttributeComposite::MarkAllChanged() { MarkAll(1); }

void GAttributeComposite::MarkAllUnchanged() { MarkAll(0); }

// --- Look-ups and selections ---------------------------------------------------------------

MPersistentObject* GAttributeComposite::FindEqual(const MPersistentObject* other) {
    return Children().FindIdentical(other);
}

MPersistentObject* GAttributeComposite::NewSelection() const { return new GAttributeComposite; }
