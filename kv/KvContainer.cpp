#include "kv/KvContainer.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"

#include <vector>

namespace {

// The elements in iteration order, for the operations that change a collection while
// walking another that may be the same one.
std::vector<KvCollectable*> elementsOf(const KvContainer& container) {
    std::vector<KvCollectable*> elements;
    elements.reserve(container.count());
    container.forEach(
        [](KvCollectable* element, void* data) {
            static_cast<std::vector<KvCollectable*>*>(data)->push_back(element);
        },
        &elements);
    return elements;
}

} // namespace

KvClassId KvContainer::classId() const { return kClassId; }

uint32_t KvContainer::storedByteCount() const {
    uint32_t bytes = 4;
    forEach([](KvCollectable* element,
               void* data) { *static_cast<uint32_t*>(data) += KvGraphStoredByteCount(element); },
            &bytes);
    return bytes;
}

void KvContainer::writeFieldsToFile(KvBinaryFile& file) const {
    file.writeUInt(count());
    forEach(
        [](KvCollectable* element, void* data) {
            KvBinaryFile& out = *static_cast<KvBinaryFile*>(data);
            if (!out.hasError())
                KvSaveObjectToFile(out, element);
        },
        &file);
}

void KvContainer::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    stream.write(static_cast<unsigned int>(count()));
    forEach(
        [](KvCollectable* element, void* data) {
            KvVirtualOutputStream& out = *static_cast<KvVirtualOutputStream*>(data);
            if (out.good())
                KvSaveObjectToStream(out, element);
        },
        &stream);
}

namespace {

bool readCount(KvBinaryFile& file, uint32_t& n) { return file.readUInt(n); }

bool readCount(KvVirtualInputStream& stream, uint32_t& n) {
    unsigned int value = 0;
    stream.read(value);
    n = value;
    return stream.good();
}

bool readElement(KvBinaryFile& file, KvCollectable*& element) {
    return KvRestoreObjectFromFile(file, element);
}

bool readElement(KvVirtualInputStream& stream, KvCollectable*& element) {
    return KvRestoreObjectFromStream(stream, element);
}

} // namespace

template <class Source>
void KvContainer::readElements(Source& source) {
    removeAll();
    uint32_t n;
    if (!readCount(source, n))
        return;
    // The count comes from outside: each element read must succeed before the next is
    // tried, so a damaged count ends with the input instead of looping.
    for (uint32_t i = 0; i < n; ++i) {
        KvCollectable* element = nullptr;
        bool read = readElement(source, element);
        if (element || (read && keepsNilElements()))
            restoreElement(element);
        if (!read)
            return;
    }
}

void KvContainer::readFieldsFromFile(KvBinaryFile& file) { readElements(file); }

void KvContainer::readFieldsFromStream(KvVirtualInputStream& stream) { readElements(stream); }

void KvContainer::restoreElement(KvCollectable* element) {
    // A set or a tree keeps one of equal elements; the restore deletes the one it refuses
    // unless a later reference in it hands that one to someone else.
    const uint32_t before = count();
    add(element);
    if (count() == before)
        KvDisownRestored(element, KvRestoreTableScope::current() == nullptr);
}

void KvContainer::deleteAll() {
    // An element held several times is deleted once.
    uint32_t n = count() / 4;
    KvIdentitySet distinct(n ? n : 2);
    for (KvCollectable* element : elementsOf(*this))
        if (element) // a sequence may hold a nil place
            distinct.add(element);
    removeAll();
    for (KvCollectable* element : elementsOf(distinct))
        delete element;
}

bool KvContainer::has(const KvCollectable* item) const { return lookup(item) != nullptr; }

bool KvContainer::hasNone() const { return count() == 0; }

void KvContainer::takeAndDelete(const KvCollectable* item) { delete take(item); }

void KvContainer::rebuild(uint32_t) {}

void KvContainer::addAllFrom(const KvContainer& other) {
    for (KvCollectable* element : elementsOf(other))
        add(element);
}

void KvContainer::removeAllFrom(const KvContainer& other) {
    for (KvCollectable* element : elementsOf(other))
        take(element);
}

void KvContainer::copyInto(KvContainer& target) const { target.addAllFrom(*this); }

void KvContainer::deepCopyInto(KvContainer& target) const {
    for (KvCollectable* element : elementsOf(*this)) {
        KvCollectable* copy = element->duplicate();
        if (copy && target.add(copy) != copy)
            delete copy;
    }
}

KvContainer* KvContainer::select(KvTestFunction predicate, const void* data) const {
    KvContainer* selected = static_cast<KvContainer*>(createSameKind());
    for (KvCollectable* element : elementsOf(*this)) {
        if (predicate(element, data))
            selected->add(element);
    }
    return selected;
}

KvSet* KvContainer::asSet() const {
    KvSet* set = new KvSet(count() / 2);
    for (KvCollectable* element : elementsOf(*this))
        set->add(element);
    return set;
}
