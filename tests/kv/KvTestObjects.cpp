/*
 * Gives the test collectables their stored form and their comparisons, and walks node graphs. A
 * TestNode writes its value and child count, then passes each child to the library's graph save.
 * Null and shared children are thus left to those calls, and reading follows the same order.
 * TestNumber stores one 32-bit value and compares by it. nodesOf lists each reachable node once
 * through an identity set, and deleteGraph frees that list.
 */
#include "tests/kv/KvTestObjects.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvFactory.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"

// Set during static initialisation from KvNewClassId; classId() returns this value.
const KvClassId GeneratedNode::kClassId = KvNewClassId();

KV_REGISTER_CLASS(TestNode);
KV_REGISTER_CLASS(GeneratedNode);
KV_REGISTER_CLASS(TestBlob);
KV_REGISTER_CLASS(TestNumber);

uint32_t TestNode::storedByteCount() const {
    // Four bytes for the value and four for the count, plus each child's graph count. A node with
    // no children stores 8 bytes.
    uint32_t bytes = 4 + 4;
    for (const TestNode* child : children)
        bytes += KvGraphStoredByteCount(child);
    return bytes;
}

void TestNode::writeFieldsToFile(KvBinaryFile& file) const {
    file.writeInt(value);
    file.writeUInt(static_cast<unsigned int>(children.size()));
    for (const TestNode* child : children)
        KvSaveObjectToFile(file, child);
}

void TestNode::writeFieldsToStream(KvVirtualOutputStream& stream) const {
    stream.write(value);
    stream.write(static_cast<unsigned int>(children.size()));
    for (const TestNode* child : children)
        KvSaveObjectToStream(stream, child);
}

void TestNode::readFieldsFromFile(KvBinaryFile& file) {
    unsigned int n = 0;
    // If the value or count cannot be read, the node keeps no children.
    if (!file.readInt(value) || !file.readUInt(n))
        return;
    for (unsigned int i = 0; i < n; ++i) {
        KvCollectable* child = nullptr;
        bool read = KvRestoreObjectFromFile(file, child);
        // The child is kept even when its restore failed, with whatever pointer the restore left,
        // possibly null. Reading then stops.
        children.push_back(static_cast<TestNode*>(child));
        if (!read)
            return;
    }
}

void TestNode::readFieldsFromStream(KvVirtualInputStream& stream) {
    unsigned int n = 0;
    stream.read(value).read(n);
    // The loop also stops once the stream fails, so a bad stream partway through the count reads
    // no further children.
    for (unsigned int i = 0; i < n && stream.good(); ++i) {
        KvCollectable* child = nullptr;
        const bool read = KvRestoreObjectFromStream(stream, child);
        children.push_back(static_cast<TestNode*>(child));
        if (!read)
            return;
    }
}

void TestBlob::readFieldsFromFile(KvBinaryFile& file) { file.readChars(bytes, sizeof bytes); }

void TestBlob::writeFieldsToFile(KvBinaryFile& file) const { file.writeChars(bytes, sizeof bytes); }

int TestNumber::compareWith(const KvCollectable* other) const {
    // Uses static_cast, so other must be a TestNumber. equals uses dynamic_cast instead and
    // returns false for null or any other class.
    int32_t v = static_cast<const TestNumber*>(other)->value;
    return value < v ? -1 : value > v ? 1 : 0;
}

bool TestNumber::equals(const KvCollectable* other) const {
    const TestNumber* number = dynamic_cast<const TestNumber*>(other);
    return number && number->value == value;
}

void TestNumber::readFieldsFromStream(KvVirtualInputStream& stream) { stream.read(value); }

void TestNumber::readFieldsFromFile(KvBinaryFile& file) { file.readInt(value); }

void TestNumber::writeFieldsToStream(KvVirtualOutputStream& stream) const { stream.write(value); }

void TestNumber::writeFieldsToFile(KvBinaryFile& file) const { file.writeInt(value); }

// Depth-first with an explicit stack. Children are popped in reverse, so the list is not in child
// order. For root with children shared, null, shared, the list is root then shared: the null is
// skipped and the second shared is already seen.
std::vector<TestNode*> nodesOf(TestNode* root) {
    std::vector<TestNode*> nodes;
    KvIdentitySet seen;
    std::vector<TestNode*> pending{root};
    while (!pending.empty()) {
        TestNode* node = pending.back();
        pending.pop_back();
        if (!node || seen.has(node))
            continue;
        seen.add(node);
        nodes.push_back(node);
        for (TestNode* child : node->children)
            pending.push_back(child);
    }
    return nodes;
}

void deleteGraph(TestNode* root) {
    // The whole list is built before any delete, so no freed node's children are read.
    for (TestNode* node : nodesOf(root))
        delete node;
}
