/*
 * Gives every persistent object a serial number from one process-wide atomic counter, saves and
 * restores the base's version, key and serial number after the collectable's part, and answers the
 * child, search and record-store interface as a leaf does: it matches only against itself, and its
 * additions, removals and replacements do nothing and answer null or false. CloneTree and
 * ClearSerialNumbers walk a composite's children through ForEachChild. FindDamage walks a tree
 * depth first, keeping a set of the objects already seen and a stack of the keys above the current
 * object. A unique_ptr given to AddChild reaches AddHeld, which adopts it under a counted
 * reference and hands it to AddTaken.
 */
#include "persist/MPersistentObject.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/MFieldIO.h"
#include "persist/MPersistentComposite.h"

#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// Atomic so that objects made on several threads never share a number.
std::atomic<uint32_t> gSerialCounter{0};

// fetch_add answers the value before the addition. The first call gets 0, so it takes again: it
// answers 1 and leaves the counter at 2. After 0xFFFFFFFF the counter wraps to 0, and that 0 is
// skipped the same way.
uint32_t TakeSerialNumber() {
    uint32_t serial = gSerialCounter.fetch_add(1, std::memory_order_relaxed);
    if (serial == 0) // 0 marks a cleared serial number and is never handed out
        serial = gSerialCounter.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

} // namespace

uint32_t MPeekSerialCounter() { return gSerialCounter.load(std::memory_order_relaxed); }

// For example, a value of 0xFFFFFFFF makes the next object take 0xFFFFFFFF and the one after it
// take 1.
void MSetSerialCounter(uint32_t value) { gSerialCounter.store(value, std::memory_order_relaxed); }

MPersistentObject::MPersistentObject() : MPersistentObject(0) {}

// A reference word of -1 means no counted reference is held, so a new object belongs to no one
// until a GCountedPtr takes it.
MPersistentObject::MPersistentObject(uint32_t key)
    : referenceWord_(-1), key_(key), serialNumber_(TakeSerialNumber()) {}

// The copy keeps the source's serial number instead of taking a new one, so the copy and its
// source share it. Its reference word starts at -1, whatever is held on the source.
MPersistentObject::MPersistentObject(const MPersistentObject& other)
    : KvCollectable(other), referenceWord_(-1), key_(other.key_),
      serialNumber_(other.serialNumber_) {}

MPersistentObject& MPersistentObject::operator=(const MPersistentObject& other) {
    key_ = other.key_;
    serialNumber_ = other.serialNumber_;
    return *this;
}

MPersistentObject::~MPersistentObject() = default;

// --- Stored form ----------------------------------------------------------------------------

void MPersistentObject::Save(MFieldWriter out) const {
    // The collectable's part goes first through WriteBase, then SaveOwn writes the version, the
    // key and the serial number, which Restore reads back in the same order.
    SaveOwn(out.WriteBase<KvCollectable>(*this));
}

void MPersistentObject::Restore(MFieldReader in) { RestoreOwn(in.ReadBase<KvCollectable>(*this)); }

bool MPersistentObject::equals(const KvCollectable* other) const {
    // dynamic_cast gives null for a null or non-persistent other. Classes are compared before
    // IsSameContents, so a derived comparison only ever sees an object of its own class.
    const auto* persistent = dynamic_cast<const MPersistentObject*>(other);
    return persistent && classId() == persistent->classId() && IsSameContents(persistent);
}

// --- Comparison -----------------------------------------------------------------------------

bool MPersistentObject::IsClassId(KvClassId id) const { return id == kClassId; }

bool MPersistentObject::IsSameContents(const MPersistentObject* other) const {
    // A null other never has the same contents, so Differs(nullptr) is true.
    return other && key_ == other->key_;
}

bool MPersistentObject::Differs(const MPersistentObject* other) const {
    return !IsSameContents(other);
}

// --- Children: a leaf has none --------------------------------------------------------------

void MPersistentObject::AddChild(MPersistentObject*) {}

void MPersistentObject::AddFirstChild(MPersistentObject*) {}

void MPersistentObject::AddHeld(MPersistentObject* object, bool first) {
    // The object came in a unique_ptr, or is a copy just made: no other thread can reach it.
    AddTaken(GCountedPtr::Adopt(object), first);
}

void MPersistentObject::AddTaken(GCountedPtr&& held, bool first) {
    // kept takes over held's reference, so the object lives through the AddChild call. A composite
    // that keeps the child adds its own reference; a leaf keeps none, so the release when kept
    // goes is the last one.
    const GCountedPtr kept(std::move(held));
    if (first)
        AddFirstChild(kept.Get());
    else
        AddChild(kept.Get());
}

MPersistentObject* MPersistentObject::RemoveChild(const MPersistentObject*) { return nullptr; }

MPersistentObject* MPersistentObject::RemoveChildByKey(uint32_t) { return nullptr; }

MPersistentObject* MPersistentObject::RemoveChildByClassId(KvClassId) { return nullptr; }

bool MPersistentObject::ReplaceChildByKey(uint32_t, const MPersistentObject*) { return false; }

bool MPersistentObject::ReplaceChildByClassId(KvClassId, const MPersistentObject*) { return false; }

bool MPersistentObject::ReplaceChild(const MPersistentObject*, const MPersistentObject*) {
    return false;
}

bool MPersistentObject::ReplaceChildKindOf(KvClassId, const MPersistentObject*) { return false; }

void MPersistentObject::AddChildRef(const GCountedPtr&) {}

void MPersistentObject::AddFirstChildRef(const GCountedPtr&) {}

GCountedPtr& MPersistentObject::LoadEqualRef(GCountedPtr& out, const MPersistentObject*) {
    // A leaf holds no records, so every Load clears out to the null reference.
    out.Assign(nullptr);
    return out;
}

GCountedPtr& MPersistentObject::LoadByKeyRef(GCountedPtr& out, uint32_t) {
    out.Assign(nullptr);
    return out;
}

GCountedPtr& MPersistentObject::LoadByClassIdRef(GCountedPtr& out, KvClassId) {
    out.Assign(nullptr);
    return out;
}

bool MPersistentObject::ReplaceChildByKeyRef(uint32_t, const GCountedPtr&) { return false; }

bool MPersistentObject::ReplaceChildByClassIdRef(KvClassId, const GCountedPtr&) { return false; }

void MPersistentObject::RemoveAllChildren() {}

// --- Search: a leaf answers for itself ------------------------------------------------------

MPersistentObject* MPersistentObject::FindByKey(uint32_t key) {
    // A default object has key 0, so FindByKey(0) finds it.
    return key_ == key ? this : nullptr;
}

MPersistentObject* MPersistentObject::FindByClassId(KvClassId id) {
    return classId() == id ? this : nullptr;
}

MPersistentObject* MPersistentObject::FindEqual(const MPersistentObject* other) {
    return IsSameContents(other) ? this : nullptr;
}

MPersistentObject* MPersistentObject::FindKindOf(KvClassId id) {
    return IsClassId(id) ? this : nullptr;
}

namespace {

MPersistentObject* CollectIf(bool matches, MPersistentObject* self, MPersistentObject* into) {
    // A null into collects nothing and is passed back as null.
    if (matches && into)
        into->AddChild(self);
    return into;
}

MPersistentObject* SelectIf(bool matches, MPersistentObject* self) {
    // No match means no allocation and null. A match makes a new composite that holds self and
    // that the caller owns.
    if (!matches)
        return nullptr;
    auto* selection = new MPersistentComposite;
    selection->AddChild(self);
    return selection;
}

GCountedPtr& FillIf(bool matches, MPersistentObject* self, GCountedPtr& out) {
    // On a match, out holds a counted reference on self, so self belongs to counted references
    // from then on.
    out.Assign(matches ? self : nullptr);
    return out;
}

} // namespace

MPersistentObject* MPersistentObject::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return CollectIf(classId() == id, this, into);
}

MPersistentObject* MPersistentObject::CollectByKey(uint32_t key, MPersistentObject* into) {
    return CollectIf(key_ == key, this, into);
}

MPersistentObject* MPersistentObject::SelectByKey(uint32_t key) {
    return SelectIf(key_ == key, this);
}

MPersistentObject* MPersistentObject::SelectByClassId(KvClassId id) {
    return SelectIf(classId() == id, this);
}

MPersistentObject* MPersistentObject::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return CollectIf(IsClassId(id), this, into);
}

MPersistentObject* MPersistentObject::SelectKindOf(KvClassId id) {
    return SelectIf(IsClassId(id), this);
}

GCountedPtr& MPersistentObject::FindByKeyRef(GCountedPtr& out, uint32_t key) {
    return FillIf(key_ == key, this, out);
}

GCountedPtr& MPersistentObject::FindByClassIdRef(GCountedPtr& out, KvClassId id) {
    return FillIf(classId() == id, this, out);
}

GCountedPtr& MPersistentObject::FindEqualRef(GCountedPtr& out, const MPersistentObject* other) {
    return FillIf(IsSameContents(other), this, out);
}

// --- Structure ------------------------------------------------------------------------------

MPersistentObject* MPersistentObject::AsComposite() { return nullptr; }

uint32_t MPersistentObject::SerialNumber() const { return serialNumber_; }

uint32_t MPersistentObject::ChildCount() const { return 1; }

uint32_t MPersistentObject::TreeSize() const { return 1; }

MChildIterator* MPersistentObject::NewChildIterator() { return new MEmptyChildIterator; }

KvClassId MPersistentObject::ClassIdOf() const { return classId(); }

MPersistentObject* MPersistentObject::CloneTree() const {
    // NewChildIterator is not const, but walking the children changes nothing.
    auto* self = const_cast<MPersistentObject*>(this);
    // A leaf is copied by duplicate, which keeps its serial number. A composite's clone comes from
    // createSameKind, which gives it a new serial number, and only its key is carried over.
    if (!self->AsComposite())
        return duplicate();
    MPersistentObject* clone = createSameKind();
    clone->key_ = key_;
    // Held as it is added: a copy the clone does not take (an association list takes only
    // associations) goes.
    ForEachChild(self,
                 [clone](MPersistentObject& child) { clone->AddHeld(child.CloneTree(), false); });
    return clone;
}

std::string MPersistentObject::RestoredDamage() const { return {}; }

void MPersistentObject::ListHeldParts(std::vector<MPersistentObject*>&) const {}

namespace {

// Depth first, each object once: shared parts are checked where they are first met.
class DamageWalk {
public:
    std::string Walk(MPersistentObject& object) {
        // insert answers false for an object already met, so a shared part is checked once and a
        // cycle ends.
        if (!seen_.insert(&object).second)
            return {};
        // The object's own damage is checked before its children, and its children before its held
        // parts. The first damage found stops the walk.
        if (std::string damage = object.RestoredDamage(); !damage.empty())
            return Said(object, damage);
        // Only holders are on above_ when Said runs, because the damaged object's own key is
        // pushed after its check. The pop below keeps the stack in step for the siblings.
        above_.push_back(object.Key());
        std::string found;
        if (object.AsComposite()) {
            std::unique_ptr<MChildIterator> children(object.NewChildIterator());
            // A null iterator ends the loop, and so does a null Current.
            while (found.empty() && children && children->Advance())
                if (MPersistentObject* child = children->Current())
                    found = Walk(*child);
        }
        std::vector<MPersistentObject*> parts;
        if (found.empty())
            object.ListHeldParts(parts);
        for (MPersistentObject* part : parts)
            if (found.empty() && part)
                found = Walk(*part);
        above_.pop_back();
        return found;
    }

private:
    std::string Said(const MPersistentObject& object, const std::string& damage) const {
        // Example: when damage is found in key 11, held under 9, which is under 7, which is under
        // root 5, above_ is [5, 7, 9]. The loop runs for i = 2 and i = 1, giving " (in 9, 7)". The
        // root's 5 is left out, so the result is "the <class> under key 11 (in 9, 7): <damage>".
        std::string said = "the " + std::string(KvStringIDForClassId(object.classId()).data()) +
                           " under key " + std::to_string(object.Key());
        // The nearest holder first; the root's key says nothing.
        for (size_t i = above_.size(); i-- > 1;)
            said += (i + 1 == above_.size() ? " (in " : ", ") + std::to_string(above_[i]);
        if (above_.size() > 1)
            said += ")";
        return said + ": " + damage;
    }

    std::unordered_set<const MPersistentObject*> seen_;
    std::vector<uint32_t> above_;
};

} // namespace

std::string FindDamage(MPersistentObject& root) { return DamageWalk().Walk(root); }

void MPersistentObject::ClearSerialNumbers() {
    // A composite clears its own number before those of its children, down the whole tree.
    serialNumber_ = 0;
    if (!AsComposite())
        return;
    ForEachChild(this, [](MPersistentObject& child) { child.ClearSerialNumbers(); });
}
