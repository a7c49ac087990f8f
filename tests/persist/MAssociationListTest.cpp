/*
 * Tests MPersistentAssociation, which owns a key object and a value object beside a numeric key,
 * and MAssociationList, a composite that takes only associations and finds them by the contents of
 * their key objects. LiveCount tracks the test leaves, so each test can check that copies,
 * assignments, replacements and restores create and delete exactly the objects expected. Other
 * tests pin the association's saved form and what happens when a saved graph gives one object two
 * owners. They also check how list copies share pairs and how the list's stored form extends the
 * composite's.
 */
#include "persist/MAssociationList.h"
#include "kv/KvFactory.h"
#include "persist/GCountedPtr.h"
#include "persist/MPersistentAssociation.h"
#include "tests/persist/PersistTestObjects.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A pair mapping a leaf with the key and value given to a leaf carrying `value`.
MPersistentAssociation* pair(uint32_t key, int32_t keyValue, int32_t value) {
    return new MPersistentAssociation(new TestLeaf(key, keyValue), new TestLeaf(0, value), 0);
}

// -1 stands for a missing or non-leaf object, a value no test leaf here carries.
int32_t valueOf(const MPersistentObject* object) {
    const auto* leaf = dynamic_cast<const TestLeaf*>(object);
    return leaf ? leaf->value : -1;
}

std::vector<int32_t> valuesOf(const MAssociationList& list) {
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < list.ChildCount(); ++i)
        values.push_back(
            valueOf(static_cast<MPersistentAssociation*>(list.ChildAt(i))->ValueObject()));
    return values;
}

TEST(MPersistentAssociation, OwnsItsKeyAndValue) {
    // The number of live test leaves, taken as a baseline: each pair built here adds two.
    const int before = LiveCount::live;
    {
        MPersistentAssociation association(new TestLeaf(1, 10), new TestLeaf(2, 20), 193);
        EXPECT_EQ(association.Key(), 193u);
        EXPECT_EQ(valueOf(association.KeyObject()), 10);
        EXPECT_EQ(valueOf(association.ValueObject()), 20);
        EXPECT_TRUE(association.IsClassId(771));
        EXPECT_TRUE(association.IsClassId(751));
        EXPECT_FALSE(association.IsClassId(752));
        EXPECT_EQ(LiveCount::live, before + 2);

        // The copy constructor makes new copies of both objects, leaves the key 0 and draws a
        // fresh serial number.
        MPersistentAssociation copy(association);
        EXPECT_EQ(copy.Key(), 0u) << "a copy is a new pair";
        EXPECT_NE(copy.SerialNumber(), association.SerialNumber());
        EXPECT_NE(copy.KeyObject(), association.KeyObject());
        EXPECT_TRUE(copy.KeyObject()->IsSameContents(association.KeyObject()));
        EXPECT_TRUE(copy.ValueObject()->IsSameContents(association.ValueObject()));
        EXPECT_EQ(LiveCount::live, before + 4);

        MPersistentAssociation target(new TestLeaf(5), nullptr, 6);
        const uint32_t serial = target.SerialNumber();
        // Assignment deletes the target's leaf, takes copies of both objects and keeps the
        // target's key 6 and serial number. Six leaves are then live, two per pair, and
        // self-assignment changes none.
        target = association;
        EXPECT_EQ(target.Key(), 6u);
        EXPECT_EQ(target.SerialNumber(), serial);
        EXPECT_EQ(valueOf(target.ValueObject()), 20);
        assignToItself(target);
        EXPECT_EQ(LiveCount::live, before + 6);
    }
    // Leaving the scope deletes every object the three pairs own.
    EXPECT_EQ(LiveCount::live, before);
}

TEST(MPersistentAssociation, SameContentsWantsEqualKeysAndObjects) {
    MPersistentAssociation a(new TestLeaf(1, 1), new TestLeaf(2, 2), 7);
    MPersistentAssociation b(new TestLeaf(1, 1), new TestLeaf(2, 2), 7);
    MPersistentAssociation otherValue(new TestLeaf(1, 1), new TestLeaf(2, 3), 7);
    MPersistentAssociation otherKey(new TestLeaf(1, 1), new TestLeaf(2, 2), 8);
    MPersistentAssociation empty, alsoEmpty;
    EXPECT_TRUE(a.IsSameContents(&b));
    EXPECT_FALSE(a.IsSameContents(&otherValue));
    EXPECT_FALSE(a.IsSameContents(&otherKey));
    // Pairs with no objects compare equal to each other but not to a full pair.
    EXPECT_FALSE(a.IsSameContents(&empty));
    EXPECT_TRUE(empty.IsSameContents(&alsoEmpty));
}

TEST(MPersistentAssociation, SavesBothObjectsAsGraphs) {
    auto* keyObject = new TestLeaf(1, 10);
    keyObject->SetSerialNumber(1);
    MPersistentAssociation association(keyObject, nullptr, 3);
    association.SetSerialNumber(4);
    // With both serial numbers fixed the saved bytes are exact; the value object is null here.
    EXPECT_EQ(hexOf(fieldsOnFile(association)), "01 00 00 00 03 00 00 00 04 00 00 00 "
                                                "01 00 00 00 "
                                                "01 7F 01 00 00 00 01 00 00 00 01 00 00 00 "
                                                "01 00 00 00 0A 00 00 00 "
                                                "FF FF 00 00 00 00");
    expectCountsMatchSaves(association);

    MPersistentAssociation full(new TestLeaf(1, 10), new MPersistentComposite(5), 3);
    expectCountsMatchSaves(full);
    std::unique_ptr<MPersistentAssociation> restored = roundTrip(full);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->IsSameContents(&full));
    // A composite value restores as a composite, not as a leaf.
    EXPECT_EQ(restored->ValueObject()->classId(), MPersistentComposite::kClassId);

    const int before = LiveCount::live;
    MPersistentAssociation kept(new TestLeaf(2, 20), new TestLeaf(2, 21), 0);
    std::string otherVersion = fieldsOnFile(full);
    // Byte 12 starts the fourth word, after the word 1, the key and the serial number; with it set
    // to 9, reading leaves the objects as they were but still takes the key 3.
    otherVersion[12] = 9;
    withFile(otherVersion, [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(valueOf(kept.KeyObject()), 20) << "another version keeps the objects";
    EXPECT_EQ(kept.Key(), 3u);
    // Reading allocated nothing: only kept's own two leaves are live.
    EXPECT_EQ(LiveCount::live, before + 2);
}

// The saved graph of a composite holding a leaf and an association whose key object is
// that same leaf, in either order: in memory the leaf would have two owners.
std::string leafOwnedTwice(bool leafFirst) {
    auto* leaf = new TestLeaf(1, 10);
    GCountedPtr root(new MPersistentComposite(1));
    auto* association = new MPersistentAssociation(leaf, new TestLeaf(2, 20), 0);
    root->AddChild(leafFirst ? static_cast<MPersistentObject*>(leaf) : association);
    root->AddChild(leafFirst ? static_cast<MPersistentObject*>(association) : leaf);
    // Saved while the leaf has both owners, so the bytes reference it twice.
    const std::string bytes = savedToFile(root.Get());
    root->RemoveChild(leaf); // back to its one owner, the association
    return bytes;
}

TEST(MPersistentAssociation, AnObjectStoredForTwoOwnersGoesToTheFirstOnly) {
    for (bool leafFirst : {true, false}) {
        SCOPED_TRACE(leafFirst ? "the composite first" : "the association first");
        KvErrorCapture errors;
        std::unique_ptr<KvCollectable> restored(restoredFromBytes(leafOwnedTwice(leafFirst)));
        auto* composite = dynamic_cast<MPersistentComposite*>(restored.get());
        ASSERT_TRUE(composite);
        auto* association = dynamic_cast<MPersistentAssociation*>(
            composite->FindKindOf(MPersistentAssociation::kClassId));
        ASSERT_TRUE(association);
        // Whichever owner comes first in the graph gets the leaf. With the leaf first, the
        // composite keeps two children and the association's key object is null; with the
        // association first, the composite holds only the association.
        EXPECT_EQ(composite->ChildCount(), leafFirst ? 2u : 1u);
        EXPECT_EQ(association->KeyObject() != nullptr, !leafFirst);
        EXPECT_EQ(valueOf(association->ValueObject()), 20) << "the rest is read";
        // The second reference is reported exactly once, and reading goes on past it.
        EXPECT_EQ(errors.texts(), (std::vector<std::string>{"[REF] Bad persistence reference"}));
    }
}

// A list mapping keys 1, 2 and 3 (key values 0) to values 10, 20 and 30.
class AssociationList : public testing::Test {
protected:
    AssociationList() {
        for (int32_t n : {1, 2, 3})
            list->PutAssociation(pair(uint32_t(n), 0, n * 10));
    }

    GCountedPtr held{new MAssociationList};
    // held keeps the list alive for the whole test; this is only a typed view of it.
    MAssociationList* list = static_cast<MAssociationList*>(held.Get());
};

TEST_F(AssociationList, FindsValuesByKeyContents) {
    TestLeaf key2(2, 0);
    TestLeaf absent(2, 1);
    EXPECT_EQ(valueOf(list->ValueOfKey(&key2)), 20);
    // Key 2 with key value 1 differs in contents from the stored key, so nothing is found.
    EXPECT_EQ(list->ValueOfKey(&absent), nullptr) << "the contents must match, not only the key";
    EXPECT_EQ(list->AssociationOfKey(nullptr), nullptr);
    EXPECT_EQ(list->AssociationOfKey(&key2), list->ChildAt(1));
}

TEST_F(AssociationList, PuttingAnEqualKeyReplacesThePairAtTheEnd) {
    const int before = LiveCount::live;
    // The old pair for key 2 is removed and deleted and the new one goes to the end, so its two
    // new leaves replace the two deleted ones.
    list->PutAssociation(pair(2, 0, 21));
    EXPECT_EQ(valuesOf(*list), (std::vector<int32_t>{10, 30, 21}));
    EXPECT_EQ(LiveCount::live, before) << "the old pair was deleted";

    MPersistentAssociation* again = static_cast<MPersistentAssociation*>(list->ChildAt(0));
    // Putting a pair the list already holds moves it to the end without a duplicate; its reference
    // word reads 0 afterwards, while pairs given back to callers read -1.
    list->PutAssociation(again);
    EXPECT_EQ(valuesOf(*list), (std::vector<int32_t>{30, 21, 10})) << "put twice, kept once";
    EXPECT_EQ(again->ReferenceWord(), 0);
}

TEST_F(AssociationList, AddsOnlyAssociations) {
    // AddChild with an association acts as PutAssociation: key 1 is replaced and moves last.
    list->AddChild(pair(1, 0, 11));
    EXPECT_EQ(valuesOf(*list), (std::vector<int32_t>{20, 30, 11}));

    TestLeaf stranger(4);
    // A non-association is refused; it lives on the stack, so the list must not take it.
    list->AddChild(&stranger);
    EXPECT_EQ(list->ChildCount(), 3u);
    EXPECT_EQ(stranger.ReferenceWord(), -1) << "ignored, and still the caller's";
}

TEST_F(AssociationList, DropsAKeyAndHandsThePairToTheCaller) {
    TestLeaf absent(9);
    EXPECT_EQ(list->DropKey(&absent), nullptr);
    EXPECT_EQ(list->ChildCount(), 3u);

    TestLeaf key1(1, 0);
    MPersistentAssociation* first = static_cast<MPersistentAssociation*>(list->ChildAt(0));
    // DropKey returns the very pair it held, detached, and the caller now owns it.
    std::unique_ptr<MPersistentAssociation> dropped(list->DropKey(&key1));
    EXPECT_EQ(dropped.get(), first);
    EXPECT_EQ(dropped->ReferenceWord(), -1);
    EXPECT_EQ(valuesOf(*list), (std::vector<int32_t>{20, 30}));

    MAssociationList copy(*list);
    std::unique_ptr<MPersistentAssociation> shared(
        list->RemoveAssociation(static_cast<MPersistentAssociation*>(list->ChildAt(0))));
    EXPECT_NE(shared.get(), copy.ChildAt(0)) << "still held by the copy: a copy comes back";
    EXPECT_EQ(valueOf(shared->ValueObject()), 20);
    EXPECT_EQ(list->RemoveAssociation(nullptr), nullptr);
}

TEST_F(AssociationList, CopiesShareTheAssociations) {
    std::unique_ptr<MAssociationList> copy(list->duplicate());
    // duplicate shares the same association objects rather than copying them.
    EXPECT_EQ(copy->ChildAt(2), list->ChildAt(2));
    EXPECT_TRUE(copy->IsSameContents(list));
    EXPECT_TRUE(list->IsClassId(772));
    EXPECT_TRUE(list->IsClassId(752));
    EXPECT_TRUE(list->IsClassId(751));

    MPersistentComposite plain(0);
    EXPECT_FALSE(plain.IsSameContents(list));
    // A plain composite and the list do not count as the same, in either direction.
    EXPECT_FALSE(list->IsSameContents(&plain));
}

TEST_F(AssociationList, PersistsInOrderAfterTheCompositeForm) {
    expectCountsMatchSaves(*list);
    const std::string fields = fieldsOnFile(*list);
    // The list stores the composite's fields followed by its own 4-byte word, 1.
    EXPECT_EQ(list->storedByteCount(), MPersistentComposite(*list).storedByteCount() + 4);
    EXPECT_EQ(fields.substr(fields.size() - 4), le32(1)) << "the list's own version word";

    std::unique_ptr<MAssociationList> restored = roundTrip(*list);
    ASSERT_TRUE(restored);
    EXPECT_EQ(valuesOf(*restored), (std::vector<int32_t>{10, 20, 30}));
    // A restored list comes back with a capacity of 64.
    EXPECT_EQ(restored->Capacity(), 64u);
    TestLeaf key3(3, 0);
    EXPECT_EQ(valueOf(restored->ValueOfKey(&key3)), 30);

    // The factory makes a list for id 772 and an association for 771.
    KvCollectable* made = KvCreateFromFactory(772);
    EXPECT_TRUE(dynamic_cast<MAssociationList*>(made));
    delete made;
    made = KvCreateFromFactory(771);
    EXPECT_TRUE(dynamic_cast<MPersistentAssociation*>(made));
    delete made;
}

TEST(MAssociationList, ARestoredListWithOtherChildrenStillLooksUpSafely) {
    // The composite restore takes whatever children were stored.
    MPersistentComposite stored;
    stored.AddChild(new TestLeaf(1));
    // Besides a plain leaf and a proper pair, an association whose key object is null.
    stored.AddChild(new MPersistentAssociation(nullptr, new TestLeaf(0, 5), 0));
    stored.AddChild(pair(1, 0, 10));
    // The composite's fields plus the list's trailing word make a list record.
    std::string fields = fieldsOnFile(stored) + le32(1);

    MAssociationList list;
    withFile(fields, [&](KvBinaryFile& file) { list.readFieldsFromFile(file); });
    ASSERT_EQ(list.ChildCount(), 3u);
    TestLeaf key1(1, 0);
    // Lookup passes over the leaf and the keyless association and finds key 1's pair.
    EXPECT_EQ(valueOf(list.ValueOfKey(&key1)), 10);

    // A clone keeps the associations, and the copies of the other children, which the clone
    // does not take, go.
    const int before = LiveCount::live;
    {
        const std::unique_ptr<MPersistentObject> clone(list.CloneTree());
        EXPECT_EQ(clone->ChildCount(), 2u);
        TestLeaf key1Again(1, 0);
        EXPECT_EQ(valueOf(static_cast<MAssociationList*>(clone.get())->ValueOfKey(&key1Again)), 10);
    }
    EXPECT_EQ(LiveCount::live, before);
}

} // namespace
