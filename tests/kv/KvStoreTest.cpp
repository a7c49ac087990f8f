/*
 * Tests saving and restoring object graphs through binary files and through text, binary and
 * endian streams. Most tests build a TestNode graph, save it with savedToFile or a stream, compare
 * the bytes with an expected layout, restore them and compare shapes through describe, a canonical
 * depth-first rendering. A save numbers each object once in a per-thread table and writes any
 * later meeting as a reference, and a restore rebuilds a table in the same order. Bad references,
 * unknown classes, truncated input and excess nesting must end the restore with a failure instead
 * of a wrong object. The table scopes and the class filter nest.
 */
#include "kv/kvstore.h"
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "kv/KvFactory.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "platform/store/Machine.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/kv/KvStreamBytes.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The text every refused reference is expected to report.
const char kRef[] = "[REF] Bad persistence reference";

const std::string kMagic = kMagicBytes;

// A node as the file layout has it, with no children.
std::string leafBytes(uint16_t tag, int32_t value) {
    // The tag, the value, and a child count of zero.
    return le16(tag) + le32(uint32_t(value)) + le32(0);
}

// A canonical description of a graph: nodes numbered in the order a depth-first walk
// meets them, so that two graphs with the same shape and sharing describe alike.
std::string describe(TestNode* root) {
    std::map<TestNode*, int> numbers;
    std::string out;
    std::function<void(TestNode*)> walk = [&](TestNode* node) {
        if (!node) {
            out += "null ";
            return;
        }
        // A node met again is written as its number, so shared children and cycles describe alike
        // whatever their addresses.
        auto found = numbers.find(node);
        if (found != numbers.end()) {
            out += "#" + std::to_string(found->second) + " ";
            return;
        }
        // Numbers follow the order of first meeting in the depth-first walk, starting at 0.
        int n = int(numbers.size());
        numbers[node] = n;
        out += "(" + std::to_string(n) + ":" + std::to_string(node->classId()) + ":" +
               std::to_string(node->value) + " ";
        for (TestNode* child : node->children)
            walk(child);
        out += ") ";
    };
    walk(root);
    return out;
}

TEST(KvStore, NullPointerAloneIsMagicAndReferenceZero) {
    // A null root still gets the magic, followed by the reference marker and number 0; the
    // predicted size of 10 must match.
    EXPECT_EQ(hexOf(savedToFile(nullptr)), "88 88 00 00 FF FF 00 00 00 00");
    EXPECT_EQ(KvGraphStoredByteCount(nullptr), 10u);

    std::stringstream binary;
    KvBinaryOutputStream out(binary);
    KvSaveObjectToStream(out, nullptr);
    // Streams carry no magic, only the reference marker and 0.
    EXPECT_EQ(hexOf(binary.str()), "40 00 00 00 00");

    std::stringstream text;
    KvAsciiOutputStream textOut(text);
    KvSaveObjectToStream(textOut, nullptr);
    EXPECT_EQ(text.str(), "@0\n");

    // restored starts non-null, so the check shows that the restore really writes nullptr.
    KvCollectable* restored = &KvNilObject;
    EXPECT_TRUE(restoredFromFile(savedToFile(nullptr), restored));
    EXPECT_EQ(restored, nullptr);
}

TEST(KvStore, ObjectMetTwiceIsWrittenOnceThenReferenced) {
    TestNode root(7);
    // root is its own child, so the save meets it twice: the first time in full, the second time
    // as reference 1.
    root.children = {&root};
    const std::string bytes = savedToFile(&root);
    EXPECT_EQ(hexOf(bytes), "88 88 00 00 01 01 07 00 00 00 01 00 00 00 FF FF 01 00 00 00")
        << "the first object saved is number 1, after the nil object";
    EXPECT_EQ(root.graphStoredByteCount(), bytes.size());

    KvCollectable* restored = nullptr;
    ASSERT_TRUE(restoredFromFile(bytes, restored));
    TestNode* node = dynamic_cast<TestNode*>(restored);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 7);
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_EQ(node->children[0], node) << "the cycle comes back as one object";
    delete node;
}

TEST(KvStore, GeneratedClassTravelsByNameThenByNameIndex) {
    ASSERT_TRUE(KvIsGeneratedClassId(GeneratedNode::kClassId));
    TestNode root(1);
    GeneratedNode first(2), second(3);
    root.children = {&first, &second};
    const std::string bytes = savedToFile(&root);

    // The expected bytes are the root, then the first generated child carrying its class name,
    // then the second naming its class by the number that name took; names and objects share one
    // numbering.
    const std::string expected = kMagic + le16(TestNode::kClassId) + le32(1) + le32(2) +
                                 // number 2, and the name becomes number 3
                                 le16(0x888F) + le32(13) + "GeneratedNode" + le32(2) + le32(0) +
                                 // number 4 names its class by number 3
                                 le16(0x888E) + le32(3) + le32(3) + le32(0);
    EXPECT_EQ(hexOf(bytes), hexOf(expected));
    EXPECT_EQ(root.graphStoredByteCount(), bytes.size());

    KvCollectable* restored = nullptr;
    ASSERT_TRUE(restoredFromFile(bytes, restored));
    TestNode* node = static_cast<TestNode*>(restored);
    EXPECT_EQ(describe(node), describe(&root));
    EXPECT_EQ(node->children[1]->classId(), GeneratedNode::kClassId);
    deleteGraph(node);
}

TEST(KvStore, ByteCountOfAFreshObjectWithTenBytes) {
    TestBlob blob;
    // Outside any save the count includes 4 magic bytes, then a 2-byte tag and 10 data bytes, 16
    // in all, which is the saved size.
    EXPECT_EQ(blob.graphStoredByteCount(), 4u + 2 + 10);
    EXPECT_EQ(savedToFile(&blob).size(), 16u);
    {
        // Inside a running save the magic is not counted, and an object already saved
        // counts as a reference.
        KvSaveTableScope scope;
        // The first call enters blob into the open table; the second finds it there and counts
        // only a reference, 2 + 4 bytes.
        EXPECT_EQ(blob.graphStoredByteCount(), 2u + 10);
        EXPECT_EQ(blob.graphStoredByteCount(), 6u);
    }
    EXPECT_EQ(KvSaveTableScope::current(), nullptr) << "the outermost call owns the table";
}

TEST(KvStore, BadMagicIsReportedOnceAndReadingGoesOn) {
    KvErrorCapture errors;
    // The first four bytes are not the magic; the error is reported once, and the node and its one
    // child are still read.
    const std::string bytes = bytesOf({0x01, 0x00, 0x00, 0x00}) + le16(TestNode::kClassId) +
                              le32(4) + le32(1) + leafBytes(TestNode::kClassId, 5);
    KvCollectable* restored = nullptr;
    EXPECT_TRUE(restoredFromFile(bytes, restored));
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"[MAGIC] Bad magic number: 1 (should be 34952)"});
    // A bad magic is classed as an external error.
    EXPECT_EQ(typeid(KvExternalError), *errors.errors()[0].type);
    TestNode* node = static_cast<TestNode*>(restored);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_EQ(node->children[0]->value, 5);
    deleteGraph(node);
}

TEST(KvStore, BadReferencesAreRefusedWithoutReadingOutsideTheTable) {
    const uint16_t node = TestNode::kClassId;
    // At the start only the nil object sits in the table, at entry 0, so reference 1 is already
    // one past the end; a name index must point at a class-id entry, not at an object or at nil.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a reference equal to the number of entries", kMagic + le16(0xFFFF) + le32(1)},
        {"a negative reference", kMagic + le16(0xFFFF) + le32(0xFFFFFFFF)},
        {"a name index past the table", kMagic + le16(0x888E) + le32(7)},
        {"a name index to an object entry",
         kMagic + le16(node) + le32(1) + le32(1) + le16(0x888E) + le32(1)},
        {"a name index to the nil object",
         kMagic + le16(node) + le32(1) + le32(1) + le16(0x888E) + le32(0)},
        {"a reference to a class-id entry", kMagic + le16(node) + le32(1) + le32(2) + le16(0x888F) +
                                                le32(13) + "GeneratedNode" + le32(2) + le32(0) +
                                                le16(0xFFFF) + le32(3)},
    };
    // Each case must fail with exactly one REF error of the logic-error class, and whatever was
    // read before the bad item is deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvErrorCapture errors;
        KvCollectable* restored = nullptr;
        EXPECT_FALSE(restoredFromFile(c.bytes, restored));
        EXPECT_EQ(errors.texts(), std::vector<std::string>{kRef});
        if (!errors.errors().empty()) {
            EXPECT_EQ(typeid(KvLogicError), *errors.errors()[0].type);
        }
        deleteGraph(static_cast<TestNode*>(restored));
    }
}

TEST(KvStore, ReferenceZeroIsNull) {
    KvCollectable* restored = nullptr;
    EXPECT_TRUE(restoredFromFile(kMagic + le16(0xFFFF) + le32(0), restored));
    EXPECT_EQ(restored, nullptr);
}

TEST(KvStore, UnknownClassIsReportedWithItsIdAndNothingMoreIsRead) {
    KvErrorCapture errors;
    // A node whose second child has a class nobody registered; the third child is not read.
    const std::string bytes = kMagic + le16(TestNode::kClassId) + le32(1) + le32(3) +
                              leafBytes(TestNode::kClassId, 2) + le16(0x1234) + le32(0) +
                              leafBytes(TestNode::kClassId, 4);
    KvCollectable* restored = nullptr;
    EXPECT_FALSE(restoredFromFile(bytes, restored));
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"[NOCREATE] KvFactory: no create function for class with ID "
                                       "4660 (0x1234)"});
    TestNode* node = static_cast<TestNode*>(restored);
    ASSERT_NE(node, nullptr) << "the objects read before the failure are kept";
    // The rendering shows the root, its first child and null where the unknown child stood; the
    // third child is absent because reading stopped there.
    EXPECT_EQ(describe(node), "(0:257:1 (1:257:2 ) null ) ");
    deleteGraph(node);
}

TEST(KvStore, EndOfFileStopsSilently) {
    const std::string whole = kMagic + leafBytes(TestNode::kClassId, 9);
    // Every cut short of the whole file, including zero bytes, must fail without any error being
    // reported.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        KvErrorCapture errors;
        KvCollectable* restored = nullptr;
        EXPECT_FALSE(restoredFromFile(whole.substr(0, cut), restored));
        EXPECT_EQ(errors.count(), 0u);
        // Whatever a cut restore made, possibly nothing, is deleted.
        delete restored;
    }
}

TEST(KvStore, RestoreIntoAMemberHeldByValue) {
    TestNode parent(3);
    TestNode child(4);
    // Two graphs back to back, each starting with its own magic.
    const std::string bytes = savedToFile(&parent) + savedToFile(&child);
    TempDir dir;
    writeWholeFile(dir.file("g"), bytes);
    KvBinaryFile file(dir.file("g").c_str(), "rb");

    TestNode member;
    // Restoring into an existing object fills it in place and returns the same pointer.
    EXPECT_EQ(KvRestoreIntoFromFile(file, &member), &member);
    EXPECT_EQ(member.value, 3);
    KvCollectable* made = KvRestoreIntoFromFile(file, nullptr);
    ASSERT_NE(dynamic_cast<TestNode*>(made), nullptr) << "a null target comes from the factory";
    EXPECT_EQ(static_cast<TestNode*>(made)->value, 4);
    delete made;
}

TEST(KvStore, RestoreIntoRefusesAReferenceToAnotherObject) {
    // A node whose two members are one shared object: restoring the second member into a
    // different object refuses the reference and leaves that object as it is.
    TestNode root(1), shared(2);
    root.children = {&shared, &shared};
    TempDir dir;
    writeWholeFile(dir.file("g"), savedToFile(&root));
    KvBinaryFile file(dir.file("g").c_str(), "rb");

    KvErrorCapture errors;
    KvRestoreTableScope scope;
    TestNode rootStandIn;
    // rootStandIn takes table number 1, the number the root had in the save, so the members'
    // numbers line up with the file.
    EXPECT_TRUE(scope.table().append(&rootStandIn));
    LONG magic;
    ASSERT_TRUE(file.readLong(magic));
    unsigned short tag;
    int value;
    unsigned int count;
    // This skips the magic and the root's tag, value and child count, leaving the file at the
    // first member.
    ASSERT_TRUE(file.readUShort(tag) && file.readInt(value) && file.readUInt(count));
    TestNode first, second(99);
    EXPECT_EQ(KvRestoreIntoFromFile(file, &first), &first);
    EXPECT_EQ(first.value, 2);
    // The second member is a reference to the shared object, which now lives in first; restoring
    // it into second is refused, so second keeps 99 and one REF error is reported.
    EXPECT_EQ(KvRestoreIntoFromFile(file, &second), &second);
    EXPECT_EQ(second.value, 99);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{kRef});
}

TEST(KvStore, AMemberReadIntoItsHolderIsNotReferredToOnceRead) {
    // A holder may read a member into a temporary that is gone before the next item comes;
    // a save never refers back to a member held by value, so a reference to one is refused
    // rather than handing out its address.
    TempDir dir;
    // A leaf that becomes number 1, followed by two references to number 1.
    writeWholeFile(dir.file("g"), leafBytes(TestNode::kClassId, 7) + le16(0xFFFF) + le32(1) +
                                      le16(0xFFFF) + le32(1));
    KvBinaryFile file(dir.file("g").c_str(), "rb");

    KvErrorCapture errors;
    KvRestoreTableScope scope;
    {
        TestNode temporary;
        EXPECT_EQ(KvRestoreIntoFromFile(file, &temporary), &temporary);
        EXPECT_EQ(temporary.value, 7);
    }
    KvCollectable* referred = nullptr;
    // temporary is gone, so the reference to number 1 is refused instead of returning its address;
    // only this one error is expected.
    EXPECT_FALSE(KvRestoreObjectFromFile(file, referred));
    EXPECT_EQ(referred, nullptr);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{kRef});
}

TEST(KvStore, StreamLayoutsMarkReferencesAndObjects) {
    TestNode root(5), child(6);
    root.children = {&child, &child};

    std::stringstream text;
    KvAsciiOutputStream textOut(text);
    root.saveGraphToStream(textOut);
    // Each object is written as a colon and its class id, then a bracketed body holding the value
    // and child count; the second meeting of child is written as @2, since root is number 1.
    EXPECT_EQ(text.str(), ":257\n\\[5\n2\n:257\n\\[6\n0\n\\]@2\n\\]");

    std::stringstream binary;
    KvBinaryOutputStream binaryOut(binary);
    root.saveGraphToStream(binaryOut);
    EXPECT_EQ(hexOf(binary.str()),
              hexOf(":" + le16(257) + "{" + le32(5) + le32(2) + ":" + le16(257) + "{" + le32(6) +
                    le32(0) + "}" + "@" + le32(2) + "}"));
}

TEST(KvStore, StreamItemThatIsNoObjectFailsTheStream) {
    // A stray character, empty input, and an object whose body lacks its opening bracket must all
    // fail the stream and leave the output pointer untouched.
    for (const char* bad : {"x", "", ":257\n5\n"}) {
        SCOPED_TRACE(bad);
        std::stringstream text(bad);
        KvAsciiInputStream in(text);
        TestNode untouched;
        KvCollectable* object = &untouched;
        EXPECT_FALSE(KvRestoreObjectFromStream(in, object));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(object, &untouched);
    }
}

TEST(KvStore, StreamObjectWithoutItsClosingBraceFailsTheStream) {
    // The body ends with @0 where the closing bracket should be.
    std::stringstream text(":257\n\\[5\n0\n@0\n");
    KvAsciiInputStream in(text);
    KvCollectable* object = nullptr;
    EXPECT_FALSE(KvRestoreObjectFromStream(in, object));
    EXPECT_TRUE(in.fail());
    delete object;
}

TEST(KvStore, NestingIsBoundedSoInputCannotExhaustTheStack) {
    // Lists nested `depth` deep, on a plain binary stream.
    auto nested = [](uint32_t depth) {
        std::stringstream data;
        KvBinaryOutputStream out(data);
        for (uint32_t i = 0; i < depth; ++i)
            out.write(':')
                .write((unsigned short)KvSlistCollectables::kClassId)
                .write('{')
                .write(i + 1 < depth ? 1u : 0u);
        for (uint32_t i = 0; i < depth; ++i)
            out.write('}');
        return data.str();
    };
    // Exactly kMaxDepth levels restore; one level more must fail.
    for (uint32_t depth : {KvRestoreTable::kMaxDepth, KvRestoreTable::kMaxDepth + 1}) {
        SCOPED_TRACE(depth);
        std::stringstream data(nested(depth));
        KvBinaryInputStream in(data);
        RestoredObjects made;
        KvCollectable* object = nullptr;
        EXPECT_EQ(KvRestoreObjectFromStream(in, object), depth <= KvRestoreTable::kMaxDepth);
    }
}

TEST(KvStore, TypedExtractionRefusesAnotherClass) {
    KvSlistCollectables list;
    TempDir dir;
    writeWholeFile(dir.file("g"), savedToFile(&list));
    KvBinaryFile file(dir.file("g").c_str(), "rb");
    KvErrorCapture errors;
    KvSet other;
    KvSet* set = &other;
    // The file holds a list, so extracting a KvSet reports the class mismatch and overwrites the
    // pointer to other with null.
    file >> set;
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"[ID] Unexpected class ID 32819; should be 32811"});
}

TEST(KvStore, TablesAreNumberedPerThread) {
    TestNode root(1), shared(2);
    // root refers to shared twice, to itself, and to null, so both references and nil appear in
    // the bytes.
    root.children = {&shared, &root, &shared, nullptr};
    const std::string expected = savedToFile(&root);

    auto saveMany = [&](std::string& failure) {
        for (int i = 0; i < 200 && failure.empty(); ++i) {
            // yield between saves lets the two threads interleave; a table shared between them
            // would shift the numbering and change the bytes.
            std::string bytes = savedToFile([&](KvBinaryFile& file) {
                root.saveGraphToFile(file);
                std::this_thread::yield();
            });
            if (bytes != expected)
                failure = hexOf(bytes);
        }
    };
    std::string failureA, failureB;
    std::thread a(saveMany, std::ref(failureA));
    std::thread b(saveMany, std::ref(failureB));
    a.join();
    b.join();
    EXPECT_EQ(failureA, "");
    EXPECT_EQ(failureB, "");
}

TEST(KvStore, SaveAndRestoreTablesAreSeparate) {
    // A restore running while a save is open on the same thread numbers from 0 again.
    TestNode node(8);
    KvSaveTableScope saving;
    uint32_t number;
    // Entering node opens a save numbering; the restore that follows must not see it, and must
    // close its own table when it returns.
    saving.table().enterObject(&node, number);
    KvCollectable* restored = nullptr;
    ASSERT_TRUE(restoredFromFile(kMagic + leafBytes(TestNode::kClassId, 1), restored));
    EXPECT_EQ(KvRestoreTableScope::current(), nullptr);
    EXPECT_NE(KvSaveTableScope::current(), nullptr);
    delete restored;
}

TEST(KvStore, SaveTableNumbersObjectsAndNamesInOneSequence) {
    KvSaveTable table;
    uint32_t n = 99;
    // The nil object is number 0 and counts as already entered, so enterObject returns false.
    EXPECT_FALSE(table.enterObject(&KvNilObject, n));
    EXPECT_EQ(n, 0u);
    std::vector<TestNode> nodes(1000);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        ASSERT_TRUE(table.enterObject(&nodes[i], n));
        ASSERT_EQ(n, i + 1);
    }
    // Name ids continue the object numbering, so after 1000 objects "A" is 1001.
    EXPECT_TRUE(table.enterStringID(KvStringID("A"), n));
    EXPECT_EQ(n, 1001u);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        // Entering an object again returns false along with the number it was first given.
        ASSERT_FALSE(table.enterObject(&nodes[i], n));
        ASSERT_EQ(n, i + 1);
    }
    EXPECT_FALSE(table.enterStringID(KvStringID("A"), n));
    EXPECT_EQ(n, 1001u);
    // 1000 objects, one name and the nil entry.
    EXPECT_EQ(table.count(), 1002u);
}

TEST(KvStore, ASaveTableMadeRoomForKeepsWhatItHolds) {
    KvSaveTable table;
    std::vector<TestNode> nodes(600);
    uint32_t n = 0;
    // The first 20 are entered before reserve; afterwards they must still be found, returning
    // false with their old numbers, while the rest are new.
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(table.enterObject(&nodes[i], n));
    // Room made while the inline slots are in use, then again for fewer (nothing to do).
    ASSERT_TRUE(table.reserve(580));
    ASSERT_TRUE(table.reserve(3));
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(table.enterObject(&nodes[i], n), i >= 20) << i;
        ASSERT_EQ(n, i + 1) << i;
    }
    EXPECT_EQ(table.count(), 601u);
    // A reserve larger than any possible count is refused.
    EXPECT_FALSE(table.reserve(0xFFFFFFFFu)) << "more room than a table can have";
    ASSERT_TRUE(table.findObject(&nodes[599], n));
    EXPECT_EQ(n, 600u);
}

TEST(KvStore, RestoreTableGrowsAndKeepsEachEntrysKind) {
    KvRestoreTable table;
    EXPECT_EQ(table.count(), 1u);
    // Capacity starts at 30 with nil in entry 0; 29 nodes fill it, so appending the class id
    // doubles the capacity to 60.
    EXPECT_EQ(table.capacity(), 30u);
    std::vector<TestNode> nodes(29);
    for (TestNode& node : nodes)
        EXPECT_TRUE(table.append(&node));
    EXPECT_EQ(table.capacity(), 30u);
    EXPECT_TRUE(table.appendClassId(0x9001));
    EXPECT_EQ(table.capacity(), 60u);

    KvCollectable* object = nullptr;
    KvClassId id = 0;
    EXPECT_TRUE(table.objectAt(0, object));
    EXPECT_EQ(object, &KvNilObject);
    EXPECT_TRUE(table.objectAt(29, object));
    EXPECT_EQ(object, &nodes[28]);
    // Each entry remembers whether it holds an object or a class id; a lookup of the wrong kind
    // fails, as does index 31, which is past the count.
    EXPECT_FALSE(table.objectAt(30, object)) << "a class id is no object";
    EXPECT_TRUE(table.classIdAt(30, id));
    EXPECT_EQ(id, 0x9001);
    EXPECT_FALSE(table.classIdAt(29, id)) << "an object is no class id";
    EXPECT_FALSE(table.objectAt(31, object));
}

TEST(KvStore, NoTableMeansNoSave) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Inside the death-test child, the next TlsAlloc is made to fail, so no save table exists and
    // the counting call must die on the table_ check.
    EXPECT_DEATH(
        {
            machine::failNext("TlsAlloc", 0);
            TestBlob().graphStoredByteCount();
        },
        "0 != table_");
}

// ---------------------------------------------------------------------------------------
// A random graph survives a save and a restore on every medium.

TestNode* randomGraph(std::mt19937& random) {
    // Between 1 and 80 nodes, about a quarter of them of the generated class; each gets up to
    // three random edges, where a pick equal to the size means null.
    std::uniform_int_distribution<int> size(1, 80);
    int n = size(random);
    std::vector<TestNode*> nodes;
    for (int i = 0; i < n; ++i) {
        bool generated = random() % 4 == 0;
        int32_t value = int32_t(random());
        nodes.push_back(generated ? new GeneratedNode(value) : new TestNode(value));
    }
    for (TestNode* node : nodes) {
        int edges = int(random() % 4);
        for (int e = 0; e < edges; ++e) {
            uint32_t pick = uint32_t(random() % (nodes.size() + 1));
            node->children.push_back(pick == nodes.size() ? nullptr : nodes[pick]);
        }
    }
    // Everything reachable from the root.
    TestNode* root = nodes[0];
    // Putting every other node under the root makes the whole graph reachable, so the description
    // covers all of it.
    for (size_t i = 1; i < nodes.size(); ++i)
        root->children.push_back(nodes[i]);
    return root;
}

struct Medium {
    const char* name;
    std::function<std::string(TestNode*)> save;
    std::function<TestNode*(const std::string&)> restore;
};

// Builds a medium from a stream pair; the extra args go only to the output stream, for example the
// endian flag.
template <class Out, class In, class... Args>
Medium streamMedium(const char* name, Args... args) {
    return {name,
            [=](TestNode* root) {
                std::stringstream data;
                Out out(data, args...);
                root->saveGraphToStream(out);
                return data.str();
            },
            [](const std::string& bytes) {
                std::stringstream data(bytes);
                In in(data);
                KvCollectable* object = nullptr;
                bool read = KvRestoreObjectFromStream(in, object);
                EXPECT_TRUE(read);
                return static_cast<TestNode*>(object);
            }};
}

TEST(KvStore, RandomGraphsSurviveEveryMedium) {
    const Medium media[] = {
        {"binary file", [](TestNode* root) { return savedToFile(root); },
         [](const std::string& bytes) {
             KvCollectable* object = nullptr;
             EXPECT_TRUE(restoredFromFile(bytes, object));
             return static_cast<TestNode*>(object);
         }},
        streamMedium<KvAsciiOutputStream, KvAsciiInputStream>("text stream"),
        streamMedium<KvBinaryOutputStream, KvBinaryInputStream>("binary stream"),
        streamMedium<KvEndianOutputStream, KvEndianInputStream>("endian stream, little", 0),
        streamMedium<KvEndianOutputStream, KvEndianInputStream>("endian stream, big", 1),
    };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        TestNode* original = randomGraph(random);
        const std::string shape = describe(original);
        // For each graph, the predicted byte count must equal the actual file size.
        EXPECT_EQ(original->graphStoredByteCount(), savedToFile(original).size());
        for (const Medium& medium : media) {
            SCOPED_TRACE(std::string(medium.name) + ", seed " + std::to_string(seed));
            TestNode* copy = medium.restore(medium.save(original));
            // Equal descriptions mean the same shape, values, classes and sharing.
            EXPECT_EQ(describe(copy), shape);
            deleteGraph(copy);
        }
        deleteGraph(original);
    }
}

} // namespace

namespace {

// Filter predicates that admit only TestNode's class, or every class.
bool onlyNodes(KvClassId id) { return id == TestNode::kClassId; }
bool everything(KvClassId) { return true; }

TEST(KvStore, RestoreClassFilterKeepsRefusedClassesOut) {
    const std::string blob = kMagic + le16(TestBlob::kClassId) + std::string("0123456789");
    {
        KvRestoreClassFilter filter(onlyNodes);
        KvErrorCapture errors;
        KvCollectable* restored = nullptr;
        // Under the filter, the blob's class is reported as having no create function, and nothing
        // is made.
        EXPECT_FALSE(restoredFromFile(blob, restored));
        EXPECT_EQ(restored, nullptr);
        EXPECT_EQ(errors.texts(),
                  std::vector<std::string>{"[NOCREATE] KvFactory: no create function for class "
                                           "with ID 258 (0x102)"});
        {
            KvRestoreClassFilter inner(everything);
            EXPECT_TRUE(KvRestoreClassFilter::Allows(TestBlob::kClassId))
                << "the innermost filter decides";
        }
        EXPECT_FALSE(KvRestoreClassFilter::Allows(TestBlob::kClassId));
        EXPECT_TRUE(KvRestoreClassFilter::Allows(TestNode::kClassId));
    }
    EXPECT_TRUE(KvRestoreClassFilter::Allows(TestBlob::kClassId)) << "no filter, no limit";
    KvCollectable* restored = nullptr;
    // Once the filter's scope has ended, the same bytes restore to a TestBlob.
    ASSERT_TRUE(restoredFromFile(blob, restored));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->classId(), TestBlob::kClassId);
    delete restored;
}

} // namespace
