#include "persist/MPersistentComposite.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"

#include <vector>

KV_REGISTER_CLASS(MPersistentComposite);

MPersistentComposite::MPersistentComposite() : MChildVectorComposite(kInitialCapacity) {}

MPersistentComposite::MPersistentComposite(uint32_t key)
    : MChildVectorComposite(key, kInitialCapacity) {}

MPersistentComposite::MPersistentComposite(const MPersistentComposite& other) = default;

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other) {
    if (this == &other || !Differs(&other))
        return *this;
    MChildVectorComposite::operator=(other);
    return *this;
}

MPersistentComposite::~MPersistentComposite() = default;

// --- Stored form ----------------------------------------------------------------------------

void MPersistentComposite::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
    Children().WriteEntries(out);
}

void MPersistentComposite::Restore(MFieldReader in) {
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        Children().ReadEntries(in);
}

// --- Adding ---------------------------------------------------------------------------------

void MPersistentComposite::AddChild(MPersistentObject* object) {
    if (!object)
        return;
    // Held from here on: what is not kept is released, and so deleted unless shared.
    const GCountedPtr held(object);
    // A child the array has no room for goes as one past kMaxChildren does.
    if (Children().Count() < kMaxChildren)
        (void)Children().Append(held);
}

void MPersistentComposite::AddFirstChild(MPersistentObject* object) {
    if (!object)
        return;
    const GCountedPtr held(object);
    // A child the array has no room for goes as one past kMaxChildren does.
    if (Children().Count() < kMaxChildren)
        (void)Children().Insert(0, held);
}

// --- Look-ups and selections ---------------------------------------------------------------

MPersistentObject* MPersistentComposite::FindEqual(const MPersistentObject* other) {
    return Children().FindEqual(other);
}

MPersistentObject* MPersistentComposite::NewSelection() const { return new MPersistentComposite; }

void MPersistentComposite::KeepOnlyKindOf(KvClassId id) {
    std::vector<GCountedPtr> kept;
    for (uint32_t i = 0; i < Children().Count(); ++i) {
        const GCountedPtr& child = *Children().At(i);
        if (child && child->IsClassId(id))
            kept.push_back(child);
    }
    if (kept.size() == Children().Count())
        return;
    Children().Clear(GCountedPtrVector::kEmptiedCapacity);
    // Only memory running out refuses one, which the child interface has no way to tell.
    for (const GCountedPtr& child : kept)
        (void)Children().Append(child);
}
