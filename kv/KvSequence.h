// The abstract sequence: a collection whose elements stand in an order that its users
// choose, reached by position.
#pragma once

#include "kv/KvContainer.h"
#include "kv/KvUtility.h"

class KvSequence : public KvContainer {
public:
    // The sequence operations, after the collection operations, in this order.
    virtual KvCollectable* append(KvCollectable* item) = 0;
    // The element at i; positions are bounds-checked with the library's index errors.
    virtual KvCollectable* itemAt(uint32_t i) const = 0;
    // The stored pointer at i, to be replaced in place.
    virtual KvCollectable*& itemAt(uint32_t i) = 0;
    // Null when the sequence is empty.
    virtual KvCollectable* first() const = 0;
    // The position of the first match, or KV_NPOS (-1).
    virtual uint32_t indexOf(const KvCollectable* item) const = 0;
    // Before position i; i may equal the count.
    virtual KvCollectable* insertAt(uint32_t i, KvCollectable* item) = 0;
    virtual KvCollectable* last() const = 0;
    virtual KvCollectable* prepend(KvCollectable* item) = 0;
    // After the element at i.
    virtual KvCollectable* insertAfterIndex(uint32_t i, KvCollectable* item) = 0;

protected:
    // A nil element saved in a sequence holds its place when restored.
    bool keepsNilElements() const override { return true; }

    KvSequence() = default;
    KvSequence(const KvSequence&) = default;
    KvSequence& operator=(const KvSequence&) = default;
};
