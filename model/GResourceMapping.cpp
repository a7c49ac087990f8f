/*
 * A mapping ties a string id, an external id and an internal id, and stores them after a version
 * word. The list is a composite whose AddChild and AddFirstChild do nothing, so mappings enter
 * through AddMapping and AddMappings. These refuse a null mapping, an internal or string id
 * already present, or a full list. Lookups and removals scan the children in order, pass over
 * objects that are not mappings and act on the first match. After a restore, RestoredDamage looks
 * for those foreign objects and for repeated ids.
 */
#include "model/GResourceMapping.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <unordered_set>

KV_REGISTER_CLASS(GResourceMapping);
KV_REGISTER_CLASS(GResourceMappingList);

// --- GResourceMapping -----------------------------------------------------------------------

GResourceMapping::GResourceMapping(DWORD stringId, WORD externalId, SHORT internalId, uint32_t key)
    : MPersistentObject(key), stringId_(stringId), externalId_(externalId),
      internalId_(internalId) {}

GResourceMapping::~GResourceMapping() = default;

void GResourceMapping::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutULong(stringId_)
        .PutUShort(externalId_)
        .PutShort(internalId_);
}

void GResourceMapping::Restore(MFieldReader in) {
    // Each read runs only when the one before it succeeded, so a short input leaves the later
    // fields as they were and the earlier ones already changed.
    if (in.ReadBase<MPersistentObject>(*this).Version(kVersion) && in.GetULong(stringId_) &&
        in.GetUShort(externalId_))
        in.GetShort(internalId_);
}

bool GResourceMapping::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GResourceMapping* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && same->stringId_ == stringId_ &&
           same->externalId_ == externalId_ && same->internalId_ == internalId_;
}

// --- GResourceMappingList -------------------------------------------------------------------

namespace {

// Each maker returns a predicate over one id, shared by the find and remove methods.
auto ExternalIdIs(WORD id) {
    return [id](const GResourceMapping& mapping) { return mapping.GetExternalId() == id; };
}

auto InternalIdIs(SHORT id) {
    return [id](const GResourceMapping& mapping) { return mapping.GetInternalId() == id; };
}

auto StringIdIs(DWORD id) {
    return [id](const GResourceMapping& mapping) { return mapping.GetStringId() == id; };
}

} // namespace

GResourceMappingList::GResourceMappingList(uint32_t key) : MPersistentComposite(key) {}

GResourceMappingList::~GResourceMappingList() = default;

void GResourceMappingList::Save(MFieldWriter out) const {
    // Writes only the base's part and the version word; the list has no fields of its own.
    out.WriteBase<MPersistentComposite>(*this).Version(kVersion);
}

void GResourceMappingList::Restore(MFieldReader in) {
    ULONG version = 0;
    // The version is read but not checked, so any version is accepted.
    in.ReadBase<MPersistentComposite>(*this).GetULong(version);
}

// These overrides are empty: a child handed here is not added, so nothing gets past the duplicate
// checks of AddMapping this way.
void GResourceMappingList::AddChild(MPersistentObject*) {}

void GResourceMappingList::AddFirstChild(MPersistentObject*) {}

GResourceMappingList* GResourceMappingList::CloneTree() const {
    // The base's copy hands each child to AddChild, which a list refuses; the copies go in
    // here past AddMapping's refusals, since they are what the list already holds.
    auto clone = std::make_unique<GResourceMappingList>(Key());
    // Children are copied in index order; a null child is skipped, so the clone can hold fewer
    // members.
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        // Only memory running out refuses one, which a copy has no way to tell (as the
        // base's copy through AddChild has none).
        if (const MPersistentObject* member = ChildAt(i))
            (void)clone->Children().Append(GCountedPtr(member->CloneTree()));
    }
    // release hands the clone to the caller.
    return clone.release();
}

std::string GResourceMappingList::RestoredDamage() const {
    // The first problem in index order is reported, with members counted from 1: the child at
    // index 2 is member 3. External ids may repeat.
    std::unordered_set<SHORT> internalIds;
    std::unordered_set<DWORD> stringIds;
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const auto* member = MClassCast<GResourceMapping>(Children().At(i)->Get());
        if (!member)
            return "its member " + std::to_string(i + 1) + " is no mapping";
        if (!internalIds.insert(member->GetInternalId()).second)
            return "two of its mappings have the internal id " +
                   std::to_string(member->GetInternalId());
        if (!stringIds.insert(member->GetStringId()).second)
            return "two of its mappings have the string id " +
                   std::to_string(member->GetStringId());
    }
    return {};
}

bool GResourceMappingList::AddMapping(GResourceMapping* mapping) {
    // Null is tested first, then each id by a full scan, then room; external ids are not checked
    // and may repeat.
    if (!mapping || FindByInternalId(mapping->GetInternalId()) ||
        FindByStringId(mapping->GetStringId()) || ChildCount() >= kMaxChildren)
        return false;
    GCountedPtr held(mapping);
    if (Children().Append(held))
        return true;
    // No room: the caller keeps the mapping as it gave it.
    if (mapping->ReferenceWord() == 0)
        held.Detach();
    return false;
}

bool GResourceMappingList::AddMapping(std::unique_ptr<GResourceMapping> mapping) {
    // Counted from here on: a refused mapping goes with this reference.
    const GCountedPtr held(mapping.release());
    return AddMapping(static_cast<GResourceMapping*>(held.Get()));
}

uint32_t
GResourceMappingList::AddMappings(std::vector<std::unique_ptr<GResourceMapping>> mappings) {
    // The ids the members hold, so that each mapping is tested once rather than against
    // every member.
    std::unordered_set<SHORT> internalIds;
    std::unordered_set<DWORD> stringIds;
    // Children that are not mappings add no ids.
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (const auto* member = MClassCast<GResourceMapping>(Children().At(i)->Get())) {
            internalIds.insert(member->GetInternalId());
            stringIds.insert(member->GetStringId());
        }
    }
    uint32_t added = 0;
    for (std::unique_ptr<GResourceMapping>& mapping : mappings) {
        // The sets grow with each mapping added, so the batch is checked against itself too: of
        // two mappings with internal id 4, the first is added and the second skipped.
        if (!mapping || internalIds.contains(mapping->GetInternalId()) ||
            stringIds.contains(mapping->GetStringId()) || ChildCount() >= kMaxChildren)
            continue; // refused: deleted with the vector
        // The ids are copied before release, which leaves mapping empty.
        const SHORT internalId = mapping->GetInternalId();
        const DWORD stringId = mapping->GetStringId();
        if (!Children().Append(GCountedPtr(mapping.release())))
            break; // no room: the rest is refused too
        internalIds.insert(internalId);
        stringIds.insert(stringId);
        ++added;
    }
    // Three mappings of which one repeats an id give 2.
    return added;
}

template <class Matches>
GResourceMapping* GResourceMappingList::FindMapping(Matches matches) const {
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        // A restored list may hold other objects; they are no members to find.
        GResourceMapping* mapping = MClassCast<GResourceMapping>(Children().At(i)->Get());
        if (mapping && matches(*mapping))
            return mapping;
    }
    return nullptr;
}

template <class Matches>
bool GResourceMappingList::RemoveMapping(Matches matches) {
    GResourceMapping* found = FindMapping(matches);
    if (!found)
        return false;
    // Only the first match goes: with two mappings under external id 7, one remains afterwards.
    delete RemoveChild(found);
    return true;
}

GResourceMapping* GResourceMappingList::FindByExternalId(WORD externalId) const {
    return FindMapping(ExternalIdIs(externalId));
}

GResourceMapping* GResourceMappingList::FindByInternalId(SHORT internalId) const {
    return FindMapping(InternalIdIs(internalId));
}

GResourceMapping* GResourceMappingList::FindByStringId(DWORD stringId) const {
    return FindMapping(StringIdIs(stringId));
}

bool GResourceMappingList::RemoveByExternalId(WORD externalId) {
    return RemoveMapping(ExternalIdIs(externalId));
}

bool GResourceMappingList::RemoveByInternalId(SHORT internalId) {
    return RemoveMapping(InternalIdIs(internalId));
}

bool GResourceMappingList::RemoveByStringId(DWORD stringId) {
    return RemoveMapping(StringIdIs(stringId));
}
