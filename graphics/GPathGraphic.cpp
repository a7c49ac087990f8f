/*
 * Stores and compares a path's flag on top of the graphic composite. It makes the path a leaf to
 * every search by forwarding each search to the persistent-object base rather than to the
 * composite. A path's bounds are the union of its figures' bounds, recursing into nested paths.
 * The figures stay reachable only through the composite's members, through ChildCount and
 * MemberAt.
 */
#include "graphics/GPathGraphic.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvFactory.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>

KV_REGISTER_CLASS(GPathGraphic);

GPathGraphic::GPathGraphic(GGraphicBundle* bundle, uint32_t key) : GGraphicComposite(bundle, key) {}

GPathGraphic::~GPathGraphic() = default;

void GPathGraphic::Save(MFieldWriter out) const {
    out.WriteBase<GGraphicComposite>(*this).Version(kVersion).PutLong(flag_);
}

void GPathGraphic::Restore(MFieldReader in) {
    // The flag is read only when the composite's part restored and the version matched; otherwise
    // it keeps its value.
    if (RestoreComposite(in) && in.Version(kVersion))
        in.GetLong(flag_);
}

bool GPathGraphic::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GPathGraphic* same = SameClass(*this, other);
    return same && same->flag_ == flag_ && GGraphicComposite::IsSameContents(other);
}

// --- A leaf to searches ---------------------------------------------------------------------

MPersistentObject* GPathGraphic::FindByKey(uint32_t key) {
    // This is the persistent-object base's search, not the composite's, so a key held only by one
    // of the figures is not found through the path.
    return MPersistentObject::FindByKey(key);
}

MPersistentObject* GPathGraphic::FindByClassId(KvClassId id) {
    return MPersistentObject::FindByClassId(id);
}

MPersistentObject* GPathGraphic::FindEqual(const MPersistentObject* other) {
    return MPersistentObject::FindEqual(other);
}

MPersistentObject* GPathGraphic::FindKindOf(KvClassId id) {
    return MPersistentObject::FindKindOf(id);
}

MPersistentObject* GPathGraphic::CollectByClassId(KvClassId id, MPersistentObject* into) {
    // The same holds for collecting: only the path itself can be added to into, never a figure.
    return MPersistentObject::CollectByClassId(id, into);
}

MPersistentObject* GPathGraphic::CollectByKey(uint32_t key, MPersistentObject* into) {
    return MPersistentObject::CollectByKey(key, into);
}

MPersistentObject* GPathGraphic::SelectByKey(uint32_t key) {
    return MPersistentObject::SelectByKey(key);
}

MPersistentObject* GPathGraphic::SelectByClassId(KvClassId id) {
    return MPersistentObject::SelectByClassId(id);
}

MPersistentObject* GPathGraphic::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return MPersistentObject::CollectKindOf(id, into);
}

MPersistentObject* GPathGraphic::SelectKindOf(KvClassId id) {
    return MPersistentObject::SelectKindOf(id);
}

MPersistentObject* GPathGraphic::AsComposite() { return nullptr; }

// Each call allocates a new empty iterator for the caller.
MChildIterator* GPathGraphic::NewChildIterator() { return new MEmptyChildIterator; }

WORD GPathGraphic::Apply(GCommandVisitor* visitor) {
    return visitor ? visitor->VisitPathGraphic(this) : 0;
}

// --- Bounds ---------------------------------------------------------------------------------

GShortRect& GPathGraphic::GetBounds(GShortRect& bounds) {
    // first records that no rectangle has been taken yet, so the union starts from the first
    // figure's own bounds instead of from zeros. For example, figures (10,10,20,20) and
    // (15,5,30,12) give (10,5,30,20).
    bool first = true;
    GShortRect all;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        MPersistentObject* figure = MemberAt(i);
        GShortRect rect;
        // Point-list figures give their own (possibly cached) bounds, and nested paths recurse.
        // Members of any other kind add nothing.
        if (auto* points = dynamic_cast<GPointListGraphic*>(figure))
            rect = points->GetBounds();
        else if (auto* path = dynamic_cast<GPathGraphic*>(figure))
            path->GetBounds(rect);
        else
            continue;
        if (first) {
            all = rect;
            first = false;
            continue;
        }
        all.left = std::min(all.left, rect.left);
        all.top = std::min(all.top, rect.top);
        all.right = std::max(all.right, rect.right);
        all.bottom = std::max(all.bottom, rect.bottom);
    }
    // When no figure gave bounds, all is still the default rectangle.
    bounds = all;
    return bounds;
}
