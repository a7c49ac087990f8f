#include "persist/MPersistentComposite.h"

#include "kv/KvFactory.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MFieldIO.h"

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

// --- Depth-first removal, replacement and search -------------------------------------------

template <class Matches, class Descend>
MPersistentObject* MPersistentComposite::RemoveFirst(Matches matches, Descend descend) {
    return children_.SearchPreOrder(matches, descend, [this](uint32_t index, MPersistentObject*) {
        return children_.DetachEntryAt(index);
    });
}

template <class Matches, class Descend>
bool MPersistentComposite::ReplaceFirst(Matches matches, Descend descend,
                                        const MPersistentObject* replacement) {
    if (!replacement)
        return false;
    return children_.SearchPreOrder(matches, descend,
                                    [this, replacement](uint32_t index, MPersistentObject*) {
                                        GCountedPtr* entry = children_.At(index);
                                        if (!entry)
                                            return false;
                                        entry->Assign(replacement->CloneTree());
                                        return true;
                                    });
}

template <class Matches, class Descend>
MPersistentObject* MPersistentComposite::FindFirstMatch(Matches matches, Descend descend) {
    return children_.SearchPreOrder(matches, descend,
                                    [](uint32_t, MPersistentObject* child) { return child; });
}

MPersistentObject* MPersistentComposite::RemoveChild(const MPersistentObject* object) {
    if (!object)
        return nullptr;
    return RemoveFirst([object](const MPersistentObject& child) { return &child == object; },
                       [object](MPersistentObject& child) { return child.RemoveChild(object); });
}

MPersistentObject* MPersistentComposite::RemoveChildByKey(uint32_t key) {
    return RemoveFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                       [key](MPersistentObject& child) { return child.RemoveChildByKey(key); });
}

MPersistentObject* MPersistentComposite::RemoveChildByClassId(KvClassId id) {
    return RemoveFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                       [id](MPersistentObject& child) { return child.RemoveChildByClassId(id); });
}

bool MPersistentComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return ReplaceFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                        [key, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByKey(key, replacement);
                        },
                        replacement);
}

bool MPersistentComposite::ReplaceChildByClassId(KvClassId id,
                                                 const MPersistentObject* replacement) {
    return ReplaceFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByClassId(id, replacement);
                        },
                        replacement);
}

bool MPersistentComposite::ReplaceChild(const MPersistentObject* object,
                                        const MPersistentObject* replacement) {
    if (!object)
        return false;
    return ReplaceFirst([object](const MPersistentObject& child) { return &child == object; },
                        [object, replacement](MPersistentObject& child) {
                            return child.ReplaceChild(object, replacement);
                        },
                        replacement);
}

bool MPersistentComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return ReplaceFirst([id](const MPersistentObject& child) { return child.IsClassId(id); },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildKindOf(id, replacement);
                        },
                        replacement);
}

void MPersistentComposite::RemoveAllChildren() {
    children_.Clear(GCountedPtrVector::kEmptiedCapacity);
}

MPersistentObject* MPersistentComposite::FindByKey(uint32_t key) {
    return FindFirstMatch([key](const MPersistentObject& child) { return child.Key() == key; },
                          [key](MPersistentObject& child) { return child.FindByKey(key); });
}

MPersistentObject* MPersistentComposite::FindByClassId(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.classId() == id; },
                          [id](MPersistentObject& child) { return child.FindByClassId(id); });
}

MPersistentObject* MPersistentComposite::FindEqual(const MPersistentObject* other) {
    return FindFirstMatch(
        [other](const MPersistentObject& child) { return child.IsSameContents(other); },
        [other](MPersistentObject& child) { return child.FindEqual(other); });
}

MPersistentObject* MPersistentComposite::FindKindOf(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.IsClassId(id); },
                          [id](MPersistentObject& child) { return child.FindKindOf(id); });
}

// --- Collect and select: only the children answer ------------------------------------------

namespace {

// How a child passes a collector on, for each kind of match.
auto ByClassId(KvClassId id) {
    return [id](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectByClassId(id, into);
    };
}

auto ByKey(uint32_t key) {
    return [key](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectByKey(key, into);
    };
}

auto KindOf(KvClassId id) {
    return [id](MPersistentObject& child, MPersistentObject* into) {
        return child.CollectKindOf(id, into);
    };
}

} // namespace

template <class Collect>
MPersistentObject* MPersistentComposite::CollectThrough(MPersistentObject* into, Collect collect) {
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        GCountedPtr* entry = children_.At(i);
        if (!entry)
            break;
        if (MPersistentObject* child = entry->Get())
            into = collect(*child, into);
    }
    return into;
}

template <class Collect>
MPersistentObject* MPersistentComposite::SelectThrough(Collect collect) {
    auto* selection = new MPersistentComposite;
    CollectThrough(selection, collect);
    if (selection->ChildCount() != 0)
        return selection;
    delete selection;
    return nullptr;
}

MPersistentObject* MPersistentComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, ByClassId(id));
}

MPersistentObject* MPersistentComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return CollectThrough(into, ByKey(key));
}

MPersistentObject* MPersistentComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, KindOf(id));
}

MPersistentObject* MPersistentComposite::SelectByKey(uint32_t key) {
    return SelectThrough(ByKey(key));
}

MPersistentObject* MPersistentComposite::SelectByClassId(KvClassId id) {
    return SelectThrough(ByClassId(id));
}

MPersistentObject* MPersistentComposite::SelectKindOf(KvClassId id) {
    return SelectThrough(KindOf(id));
}

// --- Structure ------------------------------------------------------------------------------

MPersistentObject* MPersistentComposite::AsComposite() { return this; }

uint32_t MPersistentComposite::ChildCount() const { return children_.Count(); }

uint32_t MPersistentComposite::TreeSize() const {
    uint32_t size = 1;
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (const MPersistentObject* child = children_.At(i)->Get())
            size += child->TreeSize();
    }
    return size;
}

MChildIterator* MPersistentComposite::NewChildIterator() {
    return new MChildArrayIterator(this, children_);
}

void MPersistentComposite::ForEach(MChildFunction function, void* argument) {
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        GCountedPtr* entry = children_.At(i);
        if (!entry)
            break;
        function(*entry, argument);
    }
}

MPersistentObject* MPersistentComposite::FindFirst(MChildFunction function, void* argument) {
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        GCountedPtr* entry = children_.At(i);
        if (!entry)
            break;
        if (function(*entry, argument))
            return entry->Get();
    }
    return nullptr;
}

MPersistentObject* MPersistentComposite::ChildAt(uint32_t index) const {
    const GCountedPtr* entry = children_.At(index);
    return entry ? entry->Get() : nullptr;
}
