// Collectables for the persistence and collection tests: a node of an object graph (a
// number and child pointers, which may be null or shared), the same node under a generated
// class id, a blob of ten bytes, a number compared by value, a pool of such numbers and the
// values a container holds.
#pragma once

#include "kv/KvClassTraits.h"
#include "kv/KvCollectable.h"
#include "kv/KvContainer.h"
#include "kv/KvIdentitySet.h"

#include <cstdint>
#include <memory>
#include <vector>

class TestNode : public KvCollectable {
    KV_CLASS_IDENTITY(TestNode, 0x0101, Trusted);

public:
    TestNode() = default;
    explicit TestNode(int32_t v) : value(v) {}

    KvCollectable* createSameKind() const override { return new TestNode; }
    KvCollectable* duplicate() const override { return new TestNode(*this); }
    // The value, the child count, then each child as an object graph.
    uint32_t storedByteCount() const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    int32_t value = 0;
    std::vector<TestNode*> children;
};

// Registered under an id drawn from the generated range, so it travels by name.
class GeneratedNode : public TestNode {
public:
    // The traits spelt out: the id is handed out at run time.
    using KvSelf = GeneratedNode;
    static const KvClassId kClassId;
    static constexpr char kClassName[] = "GeneratedNode";
    static constexpr KvClassKind kClassKind = KvClassKind::Trusted;

    GeneratedNode() = default;
    explicit GeneratedNode(int32_t v) : TestNode(v) {}

    KvCollectable* createSameKind() const override { return new GeneratedNode; }
    KvCollectable* duplicate() const override { return new GeneratedNode(*this); }
    KvClassId classId() const override { return kClassId; }
};

// Ten bytes of its own contents.
class TestBlob : public KvCollectable {
    KV_CLASS_IDENTITY(TestBlob, 0x0102, Trusted);

public:
    KvCollectable* createSameKind() const override { return new TestBlob; }
    uint32_t storedByteCount() const override { return sizeof bytes; }
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    char bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
};

// A number that equals and hashes by its value, and counts the instances destroyed.
class TestNumber : public KvCollectable {
    KV_CLASS(TestNumber, 0x0103, Trusted);

public:
    TestNumber() = default;
    explicit TestNumber(int32_t v) : value(v) {}
    ~TestNumber() override { ++destroyed; }

    uint32_t storedByteCount() const override { return 4; }
    int compareWith(const KvCollectable* other) const override;
    uint32_t hashCode() const override { return static_cast<uint32_t>(value); }
    bool equals(const KvCollectable* other) const override;
    void readFieldsFromStream(KvVirtualInputStream& stream) override;
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    int32_t value = 0;
    static inline int destroyed = 0;
};

// Numbers that live as long as the pool, handed to collections by pointer.
class Numbers {
public:
    TestNumber* operator()(int32_t v) {
        made_.push_back(std::make_unique<TestNumber>(v));
        return made_.back().get();
    }

private:
    std::vector<std::unique_ptr<TestNumber>> made_;
};

// The values of a container's numbers, in the order its forEach visits them.
inline std::vector<int32_t> valuesOf(const KvContainer& container) {
    std::vector<int32_t> values;
    container.forEach(
        [](KvCollectable* element, void* data) {
            static_cast<std::vector<int32_t>*>(data)->push_back(
                static_cast<TestNumber*>(element)->value);
        },
        &values);
    return values;
}

// Every node reachable from root, once each.
std::vector<TestNode*> nodesOf(TestNode* root);
// Deletes every node reachable from root once.
void deleteGraph(TestNode* root);
