// Collectables for the persistence tests: a node of an object graph (a number and child
// pointers, which may be null or shared), the same node under a generated class id, and
// a blob of ten bytes.
#pragma once

#include "kv/KvCollectable.h"
#include "kv/KvIdentitySet.h"

#include <cstdint>
#include <vector>

class TestNode : public KvCollectable {
public:
    static constexpr KvClassId kClassId = 0x0101;
    static constexpr char kClassName[] = "TestNode";

    TestNode() = default;
    explicit TestNode(int32_t v) : value(v) {}

    KvCollectable* createSameKind() const override { return new TestNode; }
    KvCollectable* duplicate() const override { return new TestNode(*this); }
    KvClassId classId() const override { return kClassId; }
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
    static const KvClassId kClassId;
    static constexpr char kClassName[] = "GeneratedNode";

    GeneratedNode() = default;
    explicit GeneratedNode(int32_t v) : TestNode(v) {}

    KvCollectable* createSameKind() const override { return new GeneratedNode; }
    KvCollectable* duplicate() const override { return new GeneratedNode(*this); }
    KvClassId classId() const override { return kClassId; }
};

// Ten bytes of its own contents.
class TestBlob : public KvCollectable {
public:
    static constexpr KvClassId kClassId = 0x0102;
    static constexpr char kClassName[] = "TestBlob";

    KvCollectable* createSameKind() const override { return new TestBlob; }
    KvClassId classId() const override { return kClassId; }
    uint32_t storedByteCount() const override { return sizeof bytes; }
    void readFieldsFromFile(KvBinaryFile& file) override;
    void writeFieldsToFile(KvBinaryFile& file) const override;

    char bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
};

// Every node reachable from root, once each.
std::vector<TestNode*> nodesOf(TestNode* root);
// Deletes every node reachable from root once.
void deleteGraph(TestNode* root);
