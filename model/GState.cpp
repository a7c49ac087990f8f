#include "model/GState.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

KV_REGISTER_CLASS(GState);

GState::GState(uint32_t key) : GAttributeComposite(key) {}

GState::~GState() = default;

// --- Stored form ----------------------------------------------------------------------------

void GState::Save(MFieldWriter out) const {
    out.WriteBase<GAttributeComposite>(*this).Version(kVersion);
}

void GState::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<GAttributeComposite>(*this).GetULong(version);
}

// --- Adding and merging ---------------------------------------------------------------------

namespace {

bool IsAttribute(const MPersistentObject* object) {
    return object && object->IsClassId(MFlaggedObject::kClassId);
}

} // namespace

uint32_t GState::IndexOf(KvClassId family, uint32_t key) const {
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = Children().At(i)->Get();
        // The key first: it is a field, the class a virtual call, and few children share a key.
        if (child && child->Key() == key && child->ClassIdOf() == family)
            return i;
    }
    return kNone;
}

void GState::AddChild(MPersistentObject* attribute) { Put(attribute); }

GState::Outcome GState::Put(MPersistentObject* object) {
    // A state never holds itself.
    if (!object || object == this)
        return Outcome::kRefused;
    // Held from here on: what is not kept is released, and so deleted unless shared.
    const GCountedPtr held(object);
    if (!IsAttribute(object))
        return Outcome::kRefused;
    const uint32_t index = IndexOf(object->ClassIdOf(), object->Key());
    if (index == kNone) {
        const uint32_t count = ChildCount();
        GAttributeComposite::AddChild(object);
        return ChildCount() != count ? Outcome::kAdded : Outcome::kRefused;
    }
    GCountedPtr& entry = *Children().At(index);
    if (entry->IsSameContents(object))
        return Outcome::kKept;
    entry.Assign(object);
    return Outcome::kReplaced;
}

int32_t GState::AssignIfChanged(const MFlaggedObject* other) {
    if (!other)
        return 0;
    const auto* state = dynamic_cast<const GAttributeComposite*>(other);
    if (state && other->ClassIdOf() == ClassIdOf() && other->Key() == Key()) {
        bool changed = false;
        // Counted first: a merge appends to this state, which may be the other one.
        const uint32_t count = state->ChildCount();
        for (uint32_t i = 0; i < count && i < state->ChildCount(); ++i) {
            // Held while it is merged: a replacement may release the entries that hold it.
            const GCountedPtr incoming(state->ChildAt(i));
            changed |= MergeChild(incoming.Get());
        }
        return changed;
    }
    // A single attribute: the caller hands it over, as to AddChild.
    auto* attribute = const_cast<MFlaggedObject*>(other);
    attribute->SetFlag(1);
    const Outcome outcome = Put(attribute);
    return outcome == Outcome::kAdded || outcome == Outcome::kReplaced;
}

bool GState::MergeChild(MPersistentObject* incoming) {
    if (!IsAttribute(incoming) || incoming == this)
        return false;
    auto* attribute = static_cast<MFlaggedObject*>(incoming);
    const uint32_t index = IndexOf(incoming->ClassIdOf(), incoming->Key());
    if (index == kNone) {
        const uint32_t count = ChildCount();
        GAttributeComposite::AddChild(incoming);
        if (ChildCount() == count)
            return false;
        attribute->SetFlag(1);
        return true;
    }
    GCountedPtr& entry = *Children().At(index);
    if (entry->classId() == kClassId) {
        if (auto* nested = dynamic_cast<GState*>(entry.Get()))
            return nested->AssignIfChanged(attribute) != 0;
    }
    if (!entry->Differs(incoming))
        return false;
    entry.Assign(incoming);
    attribute->SetFlag(1);
    return true;
}
