#include "model/GState.h"

#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MFieldIO.h"

#include <set>
#include <utility>
#include <vector>

KV_REGISTER_CLASS(GState);

// Below this width a walk of the children is as quick as a hash look-up and costs no memory.
static constexpr uint32_t kIndexedWidth = 24;

// An open-addressed table from (family, key) to the first index of the pair, in one block:
// a state filled once, as a read fills it, pays for no allocation per child.
class GState::KeyIndex {
public:
    // Room for count pairs at most half full.
    explicit KeyIndex(uint32_t count) { Rehash(RoomFor(count)); }

    // The first index of the pair, or kNone.
    uint32_t Find(KvClassId family, uint32_t key) const {
        const uint64_t pair = Pair(family, key);
        for (size_t at = Start(pair);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.index == kNone || slot.pair == pair)
                return slot.index;
        }
    }
    // An earlier child of the pair keeps its place in the index.
    void Add(KvClassId family, uint32_t key, uint32_t index) {
        if (2 * (size_t{used_} + 1) > slots_.size())
            Rehash(2 * slots_.size());
        if (Place(Pair(family, key), index))
            ++used_;
    }

private:
    struct Slot {
        uint64_t pair = 0;
        uint32_t index = kNone;
    };

    static uint64_t Pair(KvClassId family, uint32_t key) { return uint64_t(family) << 32 | key; }
    static size_t RoomFor(uint32_t count) {
        size_t room = 64;
        while (room < 2 * size_t(count) + 2)
            room *= 2;
        return room;
    }
    size_t Start(uint64_t pair) const {
        // Keys run in steps of one within a family: a multiplicative hash spreads them.
        return size_t((pair * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    // False when the pair is there already.
    bool Place(uint64_t pair, uint32_t index) {
        for (size_t at = Start(pair);; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.index == kNone) {
                slot = {pair, index};
                return true;
            }
            if (slot.pair == pair)
                return false;
        }
    }
    void Rehash(size_t room) {
        std::vector<Slot> old(room);
        old.swap(slots_);
        mask_ = room - 1;
        for (const Slot& slot : old)
            if (slot.index != kNone)
                Place(slot.pair, slot.index);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    uint32_t used_ = 0;
};

GState::GState() = default;

GState::GState(uint32_t key) : GAttributeComposite(key) {}

// The copy builds its own index when it needs one.
GState::GState(const GState& other) : GAttributeComposite(other) {}

GState& GState::operator=(const GState& other) {
    if (this != &other) {
        GAttributeComposite::operator=(other);
        DropIndex();
    }
    return *this;
}

GState::~GState() = default;

// --- Stored form ----------------------------------------------------------------------------

void GState::Save(MFieldWriter out) const {
    out.WriteBase<GAttributeComposite>(*this).Version(kVersion);
}

void GState::Restore(MFieldReader in) {
    DropIndex();
    ULONG version = 0;
    in.ReadBase<GAttributeComposite>(*this).GetULong(version);
}

// --- Adding and merging ---------------------------------------------------------------------

namespace {

bool IsAttribute(const MPersistentObject* object) {
    return object && object->IsClassId(MFlaggedObject::kClassId);
}

} // namespace

GState::KeyIndex* GState::Index() {
    const uint32_t count = ChildCount();
    if (count < kIndexedWidth)
        return nullptr;
    if (!index_) {
        auto index = std::make_unique<KeyIndex>(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (const MPersistentObject* child = Children().At(i)->Get())
                index->Add(child->ClassIdOf(), child->Key(), i);
        }
        index_ = std::move(index);
    }
    return index_.get();
}

uint32_t GState::IndexOf(KvClassId family, uint32_t key) {
    const std::lock_guard<std::mutex> guard(indexLock_);
    return Locate(family, key);
}

uint32_t GState::Locate(KvClassId family, uint32_t key) {
    if (const KeyIndex* index = Index()) {
        const uint32_t found = index->Find(family, key);
        if (found == kNone)
            return kNone;
        // A child re-keyed behind the state's back is not taken for another.
        const MPersistentObject* child =
            found < ChildCount() ? Children().At(found)->Get() : nullptr;
        if (child && child->Key() == key && child->ClassIdOf() == family)
            return found;
        index_.reset();
    }
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = Children().At(i)->Get();
        // The key first: it is a field, the class a virtual call, and few children share a key.
        if (child && child->Key() == key && child->ClassIdOf() == family)
            return i;
    }
    return kNone;
}

void GState::DropIndex() {
    const std::lock_guard<std::mutex> guard(indexLock_);
    index_.reset();
}

bool GState::Append(GCountedPtr&& attribute) {
    const uint32_t count = ChildCount();
    MPersistentObject* object = attribute.Get();
    if (!Children().AppendTaken(std::move(attribute)))
        return false;
    const std::lock_guard<std::mutex> guard(indexLock_);
    if (index_)
        index_->Add(object->ClassIdOf(), object->Key(), count);
    return true;
}

MPersistentObject* GState::CloneTree() const {
    if (classId() != kClassId)
        return MPersistentObject::CloneTree();
    auto clone = std::make_unique<GState>(Key());
    const uint32_t count = ChildCount();
    clone->ReserveChildren(count);
    // The family and key of each copy appended, which the clone cannot hold twice.
    std::unique_ptr<KeyIndex> wide(count >= kIndexedWidth ? new KeyIndex(count) : nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = ChildAt(i);
        MPersistentObject* copy = child ? child->CloneTree() : nullptr;
        if (!copy)
            continue;
        GCountedPtr held = GCountedPtr::Adopt(copy);
        if (IsAttribute(copy) && clone->IsNewPair(*copy, wide.get())) {
            const uint32_t at = clone->ChildCount();
            if (clone->Children().AppendTaken(std::move(held)) && wide)
                wide->Add(copy->ClassIdOf(), copy->Key(), at);
        } else {
            clone->PutHeld(std::move(held));
        }
    }
    return clone.release();
}

bool GState::IsNewPair(const MPersistentObject& attribute, const KeyIndex* wide) const {
    if (wide)
        return wide->Find(attribute.ClassIdOf(), attribute.Key()) == kNone;
    // The key first: it is a field, the family a virtual call.
    const uint32_t count = Children().Count();
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = Children().At(i)->Get();
        if (child && child->Key() == attribute.Key() && child->ClassIdOf() == attribute.ClassIdOf())
            return false;
    }
    return true;
}

std::string GState::RestoredDamage() const {
    std::set<std::pair<KvClassId, uint32_t>> pairs;
    const uint32_t count = ChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = Children().At(i)->Get();
        if (child && !pairs.emplace(child->ClassIdOf(), child->Key()).second)
            return "it holds two settings of class " + std::to_string(child->ClassIdOf()) +
                   " under key " + std::to_string(child->Key());
    }
    return {};
}

void GState::AddChild(MPersistentObject* attribute) { Put(attribute); }

void GState::AddTaken(GCountedPtr&& held, bool first) {
    if (first || !held || held.Get() == this) {
        MPersistentObject::AddTaken(std::move(held), first);
        return;
    }
    PutHeld(std::move(held));
}

GState::Outcome GState::Put(MPersistentObject* object) {
    // A state never holds itself.
    if (!object || object == this)
        return Outcome::kRefused;
    // Held from here on: what is not kept is released, and so deleted unless shared.
    return PutHeld(GCountedPtr(object));
}

GState::Outcome GState::PutHeld(GCountedPtr held) {
    MPersistentObject* object = held.Get();
    if (!IsAttribute(object))
        return Outcome::kRefused;
    const KvClassId family = object->ClassIdOf();
    const uint32_t key = object->Key();
    // One hold of the lock finds the pair and appends a new one to children and index.
    std::unique_lock<std::mutex> guard(indexLock_);
    const uint32_t index = Locate(family, key);
    if (index == kNone) {
        const uint32_t count = ChildCount();
        if (!Children().AppendTaken(std::move(held)))
            return Outcome::kRefused;
        if (index_)
            index_->Add(family, key, count);
        return Outcome::kAdded;
    }
    guard.unlock();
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
        if (!Append(GCountedPtr(incoming)))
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

// --- Changes the index does not follow -----------------------------------------------------

MPersistentObject* GState::RemoveChild(const MPersistentObject* object) {
    DropIndex();
    return GAttributeComposite::RemoveChild(object);
}

MPersistentObject* GState::RemoveChildByKey(uint32_t key) {
    DropIndex();
    return GAttributeComposite::RemoveChildByKey(key);
}

MPersistentObject* GState::RemoveChildByClassId(KvClassId id) {
    DropIndex();
    return GAttributeComposite::RemoveChildByClassId(id);
}

void GState::RemoveAllChildren() {
    DropIndex();
    GAttributeComposite::RemoveAllChildren();
}

// What is done with the entries handed out is not seen here.
MChildIterator* GState::NewChildIterator() {
    DropIndex();
    return GAttributeComposite::NewChildIterator();
}

void GState::ForEach(MChildFunction function, void* argument) {
    DropIndex();
    GAttributeComposite::ForEach(function, argument);
}

MPersistentObject* GState::FindFirst(MChildFunction function, void* argument) {
    DropIndex();
    return GAttributeComposite::FindFirst(function, argument);
}

bool GState::Replacing(const std::function<bool()>& replace) {
    DropIndex();
    return GAttributeComposite::Replacing(replace);
}
