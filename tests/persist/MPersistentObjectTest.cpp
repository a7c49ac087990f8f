/*
 * Tests the persistent object base: serial numbers drawn from a shared counter, the copy and
 * assignment rules, the stored form of version, key and serial, and how a leaf answers the child
 * interface for itself. It also covers the flagged subclass's extra words and shows that restoring
 * cut-short input changes only the words read whole. It ends with a field writer whose chained
 * puts must give the same bytes as writing each field to the file by hand.
 */
#include "persist/MPersistentObject.h"
#include "kv/KvCString.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentComposite.h"
#include "tests/persist/PersistTestObjects.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Runs a test with the serial counter set, and puts the counter back after.
class SerialCounter {
public:
    // Saves the current counter before setting it, so the destructor can put it back.
    explicit SerialCounter(uint32_t value) : saved_(MPeekSerialCounter()) {
        MSetSerialCounter(value);
    }
    ~SerialCounter() { MSetSerialCounter(saved_); }

private:
    uint32_t saved_;
};

// Zero is never handed out here: with the counter at 0 the first object gets 1, and after
// 0xFFFFFFFF the next object gets 1 as well.
TEST(MPersistentObject, SerialNumbersStartAtOneAndNeverHandOutZero) {
    {
        SerialCounter fresh(0); // as at load
        TestBare first;
        TestBare second(40);
        EXPECT_EQ(first.SerialNumber(), 1u);
        EXPECT_EQ(second.SerialNumber(), 2u);
        EXPECT_EQ(MPeekSerialCounter(), 3u);
    }
    {
        SerialCounter wrapping(0xFFFFFFFF);
        TestBare last;
        TestBare afterWrap;
        EXPECT_EQ(last.SerialNumber(), 0xFFFFFFFFu);
        EXPECT_EQ(afterWrap.SerialNumber(), 1u) << "0 is skipped after the wrap";
    }
}

// Four threads each make 5000 objects. 20000 distinct serials show that no value was lost or
// repeated across threads.
TEST(MPersistentObject, ObjectsMadeOnSeveralThreadsGetDistinctSerialNumbers) {
    std::vector<std::vector<uint32_t>> serials(4);
    std::vector<std::thread> threads;
    for (std::vector<uint32_t>& mine : serials) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < 5000; ++i)
                mine.push_back(TestBare().SerialNumber());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> distinct;
    for (const std::vector<uint32_t>& mine : serials)
        distinct.insert(mine.begin(), mine.end());
    EXPECT_EQ(distinct.size(), 20000u);
}

TEST(MPersistentObject, CopiesKeepKeyAndSerialButNotTheReferences) {
    auto* source = new TestBare(12);
    // Held by one counted pointer, the source has a reference word of 0. The copy below has -1
    // because nothing holds it.
    GCountedPtr held(source);
    ASSERT_EQ(source->ReferenceWord(), 0);

    TestBare copy(*source);
    EXPECT_EQ(copy.Key(), 12u);
    EXPECT_EQ(copy.SerialNumber(), source->SerialNumber());
    EXPECT_EQ(copy.ReferenceWord(), -1);

    auto* target = new TestBare(3);
    GCountedPtr targetHeld(target);
    // Two holders give target a reference word of 1, which assignment must keep: references belong
    // to the object, not to its contents.
    GCountedPtr second(targetHeld);
    *target = *source;
    EXPECT_EQ(target->Key(), 12u);
    EXPECT_EQ(target->SerialNumber(), source->SerialNumber());
    EXPECT_EQ(target->ReferenceWord(), 1) << "assignment leaves the target's references";

    // Self-assignment must not change the serial.
    const uint32_t serial = target->SerialNumber();
    *target = *target;
    EXPECT_EQ(target->SerialNumber(), serial);
}

TEST(MPersistentObject, StoredFormIsVersionKeyAndSerial) {
    // The fields are three little-endian words, version 1, key and serial, making 12 bytes. The
    // saved file adds bytes before them, and those are checked exactly too.
    TestBare object(0x0102);
    object.SetSerialNumber(0x0A0B0C0D);
    EXPECT_EQ(hexOf(fieldsOnFile(object)), "01 00 00 00 02 01 00 00 0D 0C 0B 0A");
    EXPECT_EQ(object.storedByteCount(), 12u);
    EXPECT_EQ(hexOf(savedToFile(&object)), "88 88 00 00 00 7F 01 00 00 00 02 01 00 00 0D 0C 0B 0A");
    expectCountsMatchSaves(object);

    std::unique_ptr<TestBare> restored = roundTrip(object);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->Key(), 0x0102u);
    EXPECT_EQ(restored->SerialNumber(), 0x0A0B0C0Du);
}

TEST(MPersistentObject, RestoreKeepsWhatTheStoreDoesNotGive) {
    struct Case {
        const char* what;
        std::string fields;
        uint32_t key;
        bool keepsSerial;
    };
    const Case cases[] = {
        {"another version", le32(2) + le32(77) + le32(55), 9, true},
        {"a stored serial number 0", le32(1) + le32(77) + le32(0), 77, true},
        {"a stored serial number", le32(1) + le32(77) + le32(55), 77, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBare object(9);
        const uint32_t constructed = object.SerialNumber();
        withFile(c.fields, [&](KvBinaryFile& file) { object.readFieldsFromFile(file); });
        EXPECT_EQ(object.Key(), c.key);
        EXPECT_EQ(object.SerialNumber(), c.keepsSerial ? constructed : 55u);
    }
}

TEST(MPersistentObject, ALeafAnswersTheChildInterfaceForItself) {
    GCountedPtr held(new TestLeaf(5, 1));
    MPersistentObject& leaf = *held;

    // A leaf searches only itself: each Find returns the leaf on a match and null otherwise.
    EXPECT_EQ(leaf.FindByKey(5), &leaf);
    EXPECT_EQ(leaf.FindByKey(6), nullptr);
    EXPECT_EQ(leaf.FindByClassId(TestLeaf::kClassId), &leaf);
    EXPECT_EQ(leaf.FindKindOf(MPersistentObject::kClassId), &leaf);
    EXPECT_EQ(leaf.FindKindOf(MPersistentComposite::kClassId), nullptr);
    TestLeaf same(5, 1);
    TestLeaf other(5, 2);
    EXPECT_EQ(leaf.FindEqual(&same), &leaf);
    EXPECT_EQ(leaf.FindEqual(&other), nullptr);

    GCountedPtr out(new TestLeaf(1));
    // FindByKeyRef returns the reference it was given and empties it on a mismatch.
    EXPECT_EQ(&leaf.FindByKeyRef(out, 6), &out);
    EXPECT_TRUE(out.IsNull()) << "a mismatch leaves a reference that holds no object";
    leaf.FindByKeyRef(out, 5);
    EXPECT_EQ(out.Get(), &leaf);
    // out is a second holder, so the reference word is 1.
    EXPECT_EQ(leaf.ReferenceWord(), 1);
    out.Release();

    // A leaf counts as one child and one node, yet iterating its children yields nothing, and
    // removal and replacement refuse.
    EXPECT_EQ(leaf.ChildCount(), 1u);
    EXPECT_EQ(leaf.TreeSize(), 1u);
    EXPECT_EQ(leaf.AsComposite(), nullptr);
    std::unique_ptr<MChildIterator> children(leaf.NewChildIterator());
    EXPECT_FALSE(children->Advance());
    EXPECT_EQ(children->Current(), nullptr);

    EXPECT_EQ(leaf.RemoveChildByKey(5), nullptr);
    EXPECT_FALSE(leaf.ReplaceChildByKey(5, &same));

    MPersistentComposite into;
    EXPECT_EQ(leaf.CollectByKey(6, &into), &into);
    EXPECT_EQ(into.ChildCount(), 0u);
    // Collecting adds the leaf itself when it matches.
    leaf.CollectByKey(5, &into);
    EXPECT_EQ(into.ChildAt(0), &leaf);

    EXPECT_EQ(leaf.SelectByClassId(TestBare::kClassId), nullptr);
    // Selection wraps a matching leaf in a new composite that holds it, and a mismatch gives null.
    std::unique_ptr<MPersistentObject> selection(leaf.SelectKindOf(MPersistentObject::kClassId));
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->classId(), MPersistentComposite::kClassId);
    EXPECT_EQ(selection->FindByKey(5), &leaf);
}

TEST(MPersistentObject, EqualsWantsTheSameClassAndContents) {
    TestLeaf a(1, 4), b(1, 4), c(1, 5);
    TestBare bare(1);
    // equals needs the same class and the same contents. A nil object is unequal, and Differs
    // treats null as different.
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(a.equals(&c));
    EXPECT_FALSE(bare.equals(&a));
    EXPECT_FALSE(a.equals(&KvNilObject));
    EXPECT_TRUE(a.Differs(nullptr));
}

TEST(MPersistentObject, ClearSerialNumbersReachesEveryDescendant) {
    MPersistentComposite root;
    auto* section = new MPersistentComposite(2);
    auto* leaf = new TestLeaf(3);
    section->AddChild(leaf);
    root.AddChild(section);

    // ClearSerialNumbers sets every node's serial to 0, down to nested leaves.
    root.ClearSerialNumbers();
    EXPECT_EQ(root.SerialNumber(), 0u);
    EXPECT_EQ(section->SerialNumber(), 0u);
    EXPECT_EQ(leaf->SerialNumber(), 0u);
}

TEST(MFlaggedObject, CarriesAChangedFlagAfterTheObjectBase) {
    TestFlagged object(0x21);
    object.SetSerialNumber(3);
    // The flag starts at 1. It is stored after the base's words and the flag class's own version
    // word, 20 bytes in all.
    EXPECT_EQ(object.Flag(), 1);
    EXPECT_TRUE(object.IsClassId(MFlaggedObject::kClassId));
    EXPECT_TRUE(object.IsClassId(MPersistentObject::kClassId));
    EXPECT_EQ(object.storedByteCount(), 20u);
    object.SetFlag(-2);
    EXPECT_EQ(hexOf(fieldsOnFile(object)),
              "01 00 00 00 21 00 00 00 03 00 00 00 01 00 00 00 FE FF FF FF");
    expectCountsMatchSaves(object);

    std::unique_ptr<TestFlagged> restored = roundTrip(object);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->Flag(), -2);

    TestFlagged kept(1);
    kept.SetFlag(5);
    // Base version 1 reads key 1 and serial 9, then a flag version of 2 stops the flag from being
    // read.
    withFile(le32(1) + le32(1) + le32(9) + le32(2) + le32(0),
             [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(kept.Flag(), 5) << "another version leaves the flag";
    EXPECT_EQ(kept.SerialNumber(), 9u);
}

// The object base's words are read by the derived class's reader: a file that ends inside
// them or before the flag changes only the words read whole and never the flag.
TEST(MFlaggedObject, AStoredFormCutShortChangesOnlyTheWordsReadWhole) {
    // whole is 20 bytes. Each cut from 0 to 20 shows that the key needs 8 bytes, the serial 12,
    // and the flag all 20.
    const std::string whole = le32(1) + le32(0x21) + le32(7) + le32(1) + le32(uint32_t(-2));
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        TestFlagged object(9);
        object.SetFlag(5);
        const uint32_t constructed = object.SerialNumber();
        withFile(whole.substr(0, cut),
                 [&](KvBinaryFile& file) { object.readFieldsFromFile(file); });
        EXPECT_EQ(object.Key(), cut >= 8 ? 0x21u : 9u);
        EXPECT_EQ(object.SerialNumber(), cut >= 12 ? 7u : constructed);
        EXPECT_EQ(object.Flag(), cut == whole.size() ? -2 : 5);
    }
}

TEST(MFlaggedObject, AssignIfChangedCopiesOnlyFromAnObjectThatDiffers) {
    TestFlagged target(1);
    target.SetFlag(0);
    const uint32_t serial = target.SerialNumber();

    TestFlagged same(1);
    // Matching contents or a null source give 0 and change nothing.
    EXPECT_EQ(target.AssignIfChanged(&same), 0);
    EXPECT_EQ(target.SerialNumber(), serial);
    EXPECT_EQ(target.Flag(), 0);
    EXPECT_EQ(target.AssignIfChanged(nullptr), 0);

    TestFlagged other(2);
    other.SetFlag(3);
    // A differing source has its key, serial and flag copied, and the test expects a return of 3,
    // equal to the new flag.
    EXPECT_EQ(target.AssignIfChanged(&other), 3);
    EXPECT_EQ(target.Key(), 2u);
    EXPECT_EQ(target.SerialNumber(), other.SerialNumber());
    EXPECT_EQ(target.Flag(), 3);
}

} // namespace

namespace {

// Fields of every size around a base part, a text, bytes and a member object, and more of
// them than a writer gathers at once: each must reach the file in the order written.
class TestMixedFields : public MPersistentObject {
    KV_CLASS(TestMixedFields, 0x7F0E, Trusted);

public:
    TestMixedFields() : MPersistentObject(0x0102) {}
    // Saving goes through the private Save, whose parameter is built from the file, while
    // SaveByHand writes the same values straight to the file for comparison.
    void writeFieldsToFile(KvBinaryFile& file) const override { Save(file); }
    void SaveByHand(KvBinaryFile& file) const {
        MPersistentObject::writeFieldsToFile(file);
        file.writeUChar(0xA1);
        file.writeShort(-2);
        KvCString("ab").storeToFile(file);
        file.writeDouble(0.5);
        // The member is saved as an object, so a tag comes before its 12 field bytes.
        KvSaveObjectToFile(file, &member);
        file.writeChars("xyz", 3);
        for (ULONG i = 0; i < 20; ++i)
            file.writeULong(i * 0x01010101);
        file.writeFloat(1.5f);
    }

    TestBare member{0x0304};

private:
    void Save(MFieldWriter out) const {
        // WriteBase writes the base fields first, and each put returns the writer so the calls
        // chain.
        out.WriteBase<MPersistentObject>(*this).PutUChar(0xA1).PutShort(-2);
        out.PutString(KvCString("ab")).PutDouble(0.5).PutObject(&member).PutChars("xyz", 3);
        for (ULONG i = 0; i < 20; ++i)
            out.PutULong(i * 0x01010101);
        out.PutFloat(1.5f);
    }
};

} // namespace

TEST(MFieldWriter, ValuesReachTheFileInTheOrderWritten) {
    const TestMixedFields object;
    const std::string byHand = savedToFile([&](KvBinaryFile& file) {
        KvSaveTableScope save; // the member is numbered as the writer's own save numbers it
        object.SaveByHand(file);
    });
    EXPECT_EQ(hexOf(fieldsOnFile(object)), hexOf(byHand));
    // The sizes are 12 for the base, 1 char, 2 short, 6 for the text "ab", 8 double, a 2-byte tag
    // plus 12 for the member, 3 chars, 80 for twenty words and 4 float.
    EXPECT_EQ(byHand.size(), 12u + 1 + 2 + 6 + 8 + (2 + 12) + 3 + 80 + 4);
}
