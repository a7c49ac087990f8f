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
    if (!other || classId() != other->classId() || !MPersistentObject::IsSameContents(other))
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

WORD GAttributeComposite::Apply(GFilter* visitor) {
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

// --- Depth-first removal, replacement and search -------------------------------------------

template <class Matches, class Descend>
MPersistentObject* GAttributeComposite::RemoveFirst(Matches matches, Descend descend) {
    return children_.SearchPreOrder(matches, descend, [this](uint32_t index, MPersistentObject*) {
        return children_.DetachEntryAt(index);
    });
}

template <class Matches, class Descend>
bool GAttributeComposite::ReplaceFirst(Matches matches, Descend descend,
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
MPersistentObject* GAttributeComposite::FindFirstMatch(Matches matches, Descend descend) {
    return children_.SearchPreOrder(matches, descend,
                                    [](uint32_t, MPersistentObject* child) { return child; });
}

MPersistentObject* GAttributeComposite::RemoveChild(const MPersistentObject* object) {
    if (!object)
        return nullptr;
    return RemoveFirst([object](const MPersistentObject& child) { return &child == object; },
                       [object](MPersistentObject& child) { return child.RemoveChild(object); });
}

MPersistentObject* GAttributeComposite::RemoveChildByKey(uint32_t key) {
    return RemoveFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                       [key](MPersistentObject& child) { return child.RemoveChildByKey(key); });
}

MPersistentObject* GAttributeComposite::RemoveChildByClassId(KvClassId id) {
    return RemoveFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                       [id](MPersistentObject& child) { return child.RemoveChildByClassId(id); });
}

bool GAttributeComposite::ReplaceChildByKey(uint32_t key, const MPersistentObject* replacement) {
    return ReplaceFirst([key](const MPersistentObject& child) { return child.Key() == key; },
                        [key, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByKey(key, replacement);
                        },
                        replacement);
}

bool GAttributeComposite::ReplaceChildByClassId(KvClassId id,
                                                const MPersistentObject* replacement) {
    return ReplaceFirst([id](const MPersistentObject& child) { return child.classId() == id; },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildByClassId(id, replacement);
                        },
                        replacement);
}

bool GAttributeComposite::ReplaceChild(const MPersistentObject* object,
                                       const MPersistentObject* replacement) {
    if (!object)
        return false;
    return ReplaceFirst([object](const MPersistentObject& child) { return &child == object; },
                        [object, replacement](MPersistentObject& child) {
                            return child.ReplaceChild(object, replacement);
                        },
                        replacement);
}

bool GAttributeComposite::ReplaceChildKindOf(KvClassId id, const MPersistentObject* replacement) {
    return ReplaceFirst([id](const MPersistentObject& child) { return child.IsClassId(id); },
                        [id, replacement](MPersistentObject& child) {
                            return child.ReplaceChildKindOf(id, replacement);
                        },
                        replacement);
}

void GAttributeComposite::RemoveAllChildren() {
    children_.Clear(GCountedPtrVector::kEmptiedCapacity);
}

MPersistentObject* GAttributeComposite::FindByKey(uint32_t key) {
    return FindFirstMatch([key](const MPersistentObject& child) { return child.Key() == key; },
                          [key](MPersistentObject& child) { return child.FindByKey(key); });
}

MPersistentObject* GAttributeComposite::FindByClassId(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.classId() == id; },
                          [id](MPersistentObject& child) { return child.FindByClassId(id); });
}

// At this level the test is identity; a leaf below answers itself when its contents match.
MPersistentObject* GAttributeComposite::FindEqual(const MPersistentObject* other) {
    return FindFirstMatch([other](const MPersistentObject& child) { return &child == other; },
                          [other](MPersistentObject& child) { return child.FindEqual(other); });
}

MPersistentObject* GAttributeComposite::FindKindOf(KvClassId id) {
    return FindFirstMatch([id](const MPersistentObject& child) { return child.IsClassId(id); },
                          [id](MPersistentObject& child) { return child.FindKindOf(id); });
}

// --- Collect and select: only the children answer ------------------------------------------

template <class Collect>
MPersistentObject* GAttributeComposite::CollectThrough(MPersistentObject* into, Collect collect) {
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
MPersistentObject* GAttributeComposite::SelectThrough(Collect collect) {
    auto* selection = new GAttributeComposite;
    CollectThrough(selection, collect);
    if (selection->ChildCount() != 0)
        return selection;
    delete selection;
    return nullptr;
}

MPersistentObject* GAttributeComposite::CollectByClassId(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, [id](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectByClassId(id, collector);
    });
}

MPersistentObject* GAttributeComposite::CollectByKey(uint32_t key, MPersistentObject* into) {
    return CollectThrough(into, [key](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectByKey(key, collector);
    });
}

MPersistentObject* GAttributeComposite::CollectKindOf(KvClassId id, MPersistentObject* into) {
    return CollectThrough(into, [id](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectKindOf(id, collector);
    });
}

MPersistentObject* GAttributeComposite::SelectByKey(uint32_t key) {
    return SelectThrough([key](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectByKey(key, collector);
    });
}

MPersistentObject* GAttributeComposite::SelectByClassId(KvClassId id) {
    return SelectThrough([id](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectByClassId(id, collector);
    });
}

MPersistentObject* GAttributeComposite::SelectKindOf(KvClassId id) {
    return SelectThrough([id](MPersistentObject& child, MPersistentObject* collector) {
        return child.CollectKindOf(id, collector);
    });
}

// --- Structure ------------------------------------------------------------------------------

MPersistentObject* GAttributeComposite::AsComposite() { return this; }

uint32_t GAttributeComposite::ChildCount() const { return children_.Count(); }

uint32_t GAttributeComposite::TreeSize() const {
    uint32_t size = 1;
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (const MPersistentObject* child = children_.At(i)->Get())
            size += child->TreeSize();
    }
    return size;
}

MChildIterator* GAttributeComposite::NewChildIterator() {
    return new MChildArrayIterator(this, children_);
}

void GAttributeComposite::ForEach(MChildFunction function, void* argument) {
    const uint32_t count = children_.Count();
    for (uint32_t i = 0; i < count; ++i) {
        GCountedPtr* entry = children_.At(i);
        if (!entry)
            break;
        function(*entry, argument);
    }
}

MPersistentObject* GAttributeComposite::FindFirst(MChildFunction function, void* argument) {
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

MPersistentObject* GAttributeComposite::ChildAt(uint32_t index) const {
    const GCountedPtr* entry = children_.At(index);
    return entry ? entry->Get() : nullptr;
}
