/*
 * Tests the record layer. A GRecord takes an object's class id, serial number and key, and
 * GRecordPtr counts references to records. GRecordComposite holds member lists whose take, fetch
 * and replace searches walk members depth-first and hand the object work to a GRecordStore, with
 * cursors that keep their place while the list changes. GRecordProxy passes unmatched look-ups
 * into a copy of a store it carries. MemoryStore does the store's object work with a map keyed by
 * serial number. Randomised tests run one sequence of actions on an index that walks its list and
 * on one that keeps a lookup index, and demand the same answers and members at every step.
 */
#include "persist/GRecord.h"
#include "persist/GRecordComposite.h"
#include "persist/GRecordProxy.h"
#include "tests/persist/PersistTestObjects.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The file work of a store, in memory: objects by serial number.
class MemoryStore final : public GRecordStore {
public:
    // Keeps object and answers a plain record of it.
    GRecordPtr Put(MPersistentObject* object) {
        // The map is keyed by serial number, so a second object with the same serial displaces the
        // first; the returned record is new and plain, never a composite.
        objects_[object->SerialNumber()] = GCountedPtr(object);
        return GRecordPtr(new GRecord(*object));
    }
    bool Holds(uint32_t serial) const { return objects_.count(serial) != 0; }

    // It fetches before erasing, so out already holds its own counted reference when the map lets
    // go of the object.
    GCountedPtr& TakeObject(GCountedPtr& out, const GRecord& record) override {
        FetchObject(out, record);
        objects_.erase(record.SerialNumber());
        return out;
    }
    GCountedPtr& FetchObject(GCountedPtr& out, const GRecord& record) override {
        auto found = objects_.find(record.SerialNumber());
        // On a miss, out is released rather than left holding an earlier object; the searches read
        // a null as "not held here" and move on (see the test of a missing object below).
        if (found == objects_.end())
            out.Release();
        else
            out = found->second;
        return out;
    }
    bool ReplaceObject(const GRecord& record, const GCountedPtr& replacement,
                       GRecordPtr& made) override {
        // It fails when no object is held under the record's serial; otherwise the new object is
        // kept and made receives a record built from it.
        if (!objects_.erase(record.SerialNumber()))
            return false;
        made = Put(replacement.Get());
        return true;
    }

private:
    std::map<uint32_t, GCountedPtr> objects_;
};

// Only top-level members are listed; a composite member contributes its own key, not those of its
// members. A new cursor stands before the first member, so the first Advance lands on it.
std::vector<uint32_t> memberKeys(GRecordComposite& composite) {
    std::vector<uint32_t> keys;
    GRecordComposite::Cursor cursor(composite);
    while (cursor.Advance())
        keys.push_back(cursor.Current()->Key());
    return keys;
}

// The stored form of a record's own fields.
std::string recordBytes(uint16_t classId, uint32_t serial, uint32_t key) {
    // A version word of 1, a 16-bit class id, the serial number and the key make 14 bytes.
    return le32(1) + le16(classId) + le32(serial) + le32(key);
}

TEST(GRecord, TakesTheObjectsNamesAndKeepsThemThroughEveryStoredForm) {
    TestLeaf leaf(0x1234, 5);
    leaf.SetSerialNumber(0xABCDEF);
    GRecord record(leaf);
    EXPECT_EQ(record.ObjectClassId(), TestLeaf::kClassId);
    EXPECT_EQ(record.SerialNumber(), 0xABCDEFu);
    EXPECT_EQ(record.Key(), 0x1234u);
    // This record lives on the stack and no GRecordPtr holds it; the count test below shows that a
    // single holder reads 0.
    EXPECT_EQ(record.ReferenceWord(), -1);
    // The directory key is the serial number in lower-case hex without leading zeros, so 0xABCDEF
    // gives "abcdef" and 0 gives "0".
    EXPECT_EQ(std::string(record.DirectoryKey().data()), "abcdef");
    EXPECT_EQ(std::string(GRecord::DirectoryKeyOf(0xFFFFFFFF).data()), "ffffffff");
    EXPECT_EQ(std::string(GRecord::DirectoryKeyOf(0).data()), "0");

    EXPECT_EQ(fieldsOnFile(record), recordBytes(TestLeaf::kClassId, 0xABCDEF, 0x1234));
    expectCountsMatchSaves(record);

    std::unique_ptr<GRecord> back = roundTrip(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ObjectClassId(), TestLeaf::kClassId);
    EXPECT_EQ(back->SerialNumber(), 0xABCDEFu);
    EXPECT_EQ(back->Key(), 0x1234u);
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> restored(kind.restore(kind.save(&record)));
        auto* typed = dynamic_cast<GRecord*>(restored.get());
        ASSERT_TRUE(typed) << kind.name;
        EXPECT_EQ(typed->ObjectClassId(), TestLeaf::kClassId) << kind.name;
        EXPECT_EQ(typed->SerialNumber(), 0xABCDEFu) << kind.name;
        EXPECT_EQ(typed->Key(), 0x1234u) << kind.name;
    }
}

TEST(GRecord, AnotherVersionWordLeavesTheFieldsUnread) {
    // This is the stream form of a record, but with version 2 where 1 belongs; the restored record
    // keeps all three fields at 0.
    const std::string bytes =
        kMagicBytes + le16(GRecord::kClassId) + le32(2) + le16(7) + le32(8) + le32(9);
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    auto* record = dynamic_cast<GRecord*>(restored.get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ObjectClassId(), 0);
    EXPECT_EQ(record->SerialNumber(), 0u);
    EXPECT_EQ(record->Key(), 0u);
}

TEST(GRecord, CountedReferencesDeleteTheRecordWithTheLastOne) {
    auto* record = new GRecordComposite;
    GRecordPtr first(record);
    // ReferenceWord reads one less than the number of holders: one holder gives 0, and three
    // (first, second, third) give 2.
    EXPECT_EQ(record->ReferenceWord(), 0);
    {
        GRecordPtr second = first;
        GRecordPtr third;
        third = second;
        EXPECT_EQ(record->ReferenceWord(), 2);
        // Move-assigning drops third's own share and takes second's, leaving second empty, so the
        // holders are first and third and the word falls from 2 to 1.
        third = std::move(second);
        EXPECT_EQ(record->ReferenceWord(), 1);
    }
    EXPECT_EQ(record->ReferenceWord(), 0);
    // Assigning a pointer to itself must neither release the record nor add a count.
    assignToItself(first);
    EXPECT_EQ(record->ReferenceWord(), 0);
}

TEST(GRecordComposite, StoredFormAndObjectCount) {
    GRecordComposite empty;
    // The record header of an empty composite has all fields zero, followed by two words, 1 and 0,
    // for its empty member list.
    EXPECT_EQ(fieldsOnFile(empty), recordBytes(0, 0, 0) + le32(1) + le32(0));
    expectCountsMatchSaves(empty);

    // An index of a plain record and a composite record with three plain members.
    TestLeaf leaf(1);
    auto* inner = new GRecordComposite(leaf);
    for (int i = 0; i < 3; ++i)
        inner->AddMember(GRecordPtr(new GRecord(leaf)));
    GRecordComposite index;
    index.AddMember(GRecordPtr(new GRecord(leaf)));
    index.AddMember(GRecordPtr(inner));
    // A null GRecordPtr is dropped, so MemberCount stays 2.
    index.AddMember(GRecordPtr());
    EXPECT_EQ(index.MemberCount(), 2u) << "a null member is not added";
    // A plain record counts 1 object, and a composite counts only its members' objects, not its
    // own. So inner gives 3, and index gives 1 + 3 = 4.
    EXPECT_EQ(index.ObjectCount(), 4u);
    EXPECT_EQ(inner->ObjectCount(), 3u);
    EXPECT_EQ(GRecord(leaf).ObjectCount(), 1u);
    EXPECT_EQ(index.AsCompositeRecord(), &index);
    EXPECT_EQ(GRecord(leaf).AsCompositeRecord(), nullptr);
    expectCountsMatchSaves(index);

    std::unique_ptr<GRecordComposite> back = roundTrip(index);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->MemberCount(), 2u);
    EXPECT_EQ(back->ObjectCount(), 4u);

    // The copy shares member records rather than copying them, which lifts inner's word from 0 to
    // 1; once RemoveAllMembers lets index's share go, the word is back to 0.
    std::unique_ptr<GRecordComposite> copy(index.duplicate());
    EXPECT_EQ(copy->ObjectCount(), 4u);
    EXPECT_EQ(inner->ReferenceWord(), 1) << "a copy shares the member records";
    index.RemoveAllMembers();
    EXPECT_EQ(index.ObjectCount(), 0u);
    EXPECT_EQ(inner->ReferenceWord(), 0);
}

TEST(GRecordComposite, HoldsClassLooksAtMembersAtEveryDepthButNotItself) {
    TestLeaf leaf(1);
    TestBare bare;
    const KvClassId leafId = leaf.classId(), bareId = bare.classId();
    // The index: a leaf, then a composite record of a leaf holding a composite record of a
    // leaf that holds the bare object's record.
    auto* deepest = new GRecordComposite(leaf);
    deepest->AddMember(GRecordPtr(new GRecord(bare)));
    auto* inner = new GRecordComposite(leaf);
    inner->AddMember(GRecordPtr(deepest));
    GRecordComposite index;
    index.AddMember(GRecordPtr(new GRecord(leaf)));
    index.AddMember(GRecordPtr(inner));
    // HoldsClass(x, y) is true when any member at any depth is of class x or class y; the bare
    // object is the member of deepest, two levels below index.
    EXPECT_TRUE(index.HoldsClass(bareId, bareId)) << "found two levels down";
    EXPECT_TRUE(index.HoldsClass(0x7777, leafId)) << "either class";
    EXPECT_FALSE(index.HoldsClass(0x7777, 0x7778));
    // deepest's own object is a leaf, but its only member is the bare record, so asking for the
    // leaf class fails.
    EXPECT_FALSE(deepest->HoldsClass(leafId, leafId)) << "its own class is not a member's";
    EXPECT_FALSE(GRecordComposite().HoldsClass(0, 0)) << "no members";
}

TEST(GRecordComposite, RestoreKeepsSharedMembersShared) {
    GRecordComposite index;
    TestLeaf leaf(4);
    GRecordPtr shared(new GRecord(leaf));
    index.AddMember(shared);
    index.AddMember(shared);
    std::unique_ptr<GRecordComposite> back = roundTrip(index);
    ASSERT_TRUE(back);
    // The same record added twice must come back as one object reached twice, not as two equal
    // copies.
    GRecordComposite::Cursor cursor(*back);
    ASSERT_TRUE(cursor.Advance());
    GRecord* first = cursor.Current().Get();
    ASSERT_TRUE(cursor.Advance());
    EXPECT_EQ(cursor.Current().Get(), first);
}

TEST(GRecordComposite, RestoreTakesOnlyRecordsThatCannotHoldThemselves) {
    KvErrorCapture errors;
    // A composite record whose members are a test leaf, a reference back to the composite
    // itself (number 1) and a plain record.
    const std::string bytes = kMagicBytes + le16(GRecordComposite::kClassId) +
                              recordBytes(0, 0, 0) + le32(1) + le32(3) + le16(TestLeaf::kClassId) +
                              le32(1) + le32(1) + le32(5) + le32(1) + le32(0) + le16(0xFFFF) +
                              le32(1) + le16(GRecord::kClassId) + recordBytes(9, 10, 11);
    // LiveCount::live tracks the test objects still alive. Equality after the scope shows the
    // refused leaf was destroyed along with the restore.
    const int liveBefore = LiveCount::live;
    {
        std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
        auto* composite = dynamic_cast<GRecordComposite*>(restored.get());
        ASSERT_TRUE(composite);
        EXPECT_EQ(memberKeys(*composite), std::vector<uint32_t>{11});
    }
    // The errors arrive in stream order: first the refused leaf class ("[ID]"), then the reference
    // back to the composite ("[REF]").
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_NE(errors.texts()[0].find("[ID]"), std::string::npos) << errors.texts()[0];
    EXPECT_NE(errors.texts()[1].find("[REF]"), std::string::npos) << errors.texts()[1];
    EXPECT_EQ(LiveCount::live, liveBefore) << "the refused leaf went with the restore";
}

// An index: A (key 1), C (a composite record, key 2, with B (key 3) and D (key 1)), E (key 3).
// Every walk is made twice: through the list, and through the lookup index a store keeps,
// which must answer the same.
class RecordWalk : public testing::TestWithParam<bool> {
protected:
    // The composite is built from *c before c goes into the store, and it is added to index only
    // after its members B and D. With the parameter set, the lookup index is built over members
    // already in place rather than grown from empty.
    RecordWalk() {
        index.AddMember(store.Put(a));
        composite = new GRecordComposite(*c);
        GRecordPtr held(composite);
        store.Put(c);
        composite->AddMember(store.Put(b));
        composite->AddMember(store.Put(d));
        index.AddMember(held);
        index.AddMember(store.Put(e));
        if (GetParam())
            index.KeepLookupIndex();
    }

    MemoryStore store;
    GRecordComposite index;
    GRecordComposite* composite = nullptr;
    // The first argument is the key: A and D share key 1, and B and E share key 3, so a search by
    // key must respect list order.
    TestLeaf* a = new TestLeaf(1, 10);
    TestLeaf* c = new TestLeaf(2, 20);
    TestLeaf* b = new TestLeaf(3, 30);
    TestLeaf* d = new TestLeaf(1, 40);
    TestLeaf* e = new TestLeaf(3, 50);
};

TEST_P(RecordWalk, TakeFindsTheFirstMatchDepthFirstAndUnlinksItWhereItWas) {
    GCountedPtr out;
    // Searching depth-first, C comes before E and C's own key 2 does not match, so B, C's first
    // member, is found. B's record leaves C and its object leaves the store.
    index.TakeMember(out, GRecordQuery::Key(3), store);
    EXPECT_EQ(out.Get(), b) << "a member of C comes before E";
    EXPECT_FALSE(store.Holds(b->SerialNumber()));
    EXPECT_EQ(memberKeys(*composite), std::vector<uint32_t>{1});
    EXPECT_EQ(memberKeys(index), (std::vector<uint32_t>{1, 2, 3}));

    // C's own key matches, so the whole composite record is unlinked, and D goes with it.
    index.TakeMember(out, GRecordQuery::Key(2), store);
    EXPECT_EQ(out.Get(), c) << "a composite record matches itself";
    EXPECT_EQ(memberKeys(index), (std::vector<uint32_t>{1, 3}));

    // A is the first member of the leaf class in the list.
    index.TakeMember(out, GRecordQuery::ClassId(TestLeaf::kClassId), store);
    EXPECT_EQ(out.Get(), a);
    index.TakeMember(out, GRecordQuery::EqualTo(e), store);
    EXPECT_EQ(out.Get(), e);
    EXPECT_EQ(index.MemberCount(), 0u);
    // With index empty, the search finds nothing and out comes back null.
    index.TakeMember(out, GRecordQuery::EqualTo(e), store);
    EXPECT_TRUE(out.IsNull());
}

TEST_P(RecordWalk, FetchLeavesEveryRecordInPlace) {
    GCountedPtr out;
    // A fetch makes the same depth-first search but unlinks nothing; EqualTo(nullptr) matches no
    // record.
    EXPECT_EQ(index.FetchMember(out, GRecordQuery::Key(3), store).Get(), b);
    EXPECT_EQ(index.FetchMember(out, GRecordQuery::EqualTo(d), store).Get(), d);
    EXPECT_TRUE(index.FetchMember(out, GRecordQuery::Key(99), store).IsNull());
    EXPECT_TRUE(index.FetchMember(out, GRecordQuery::EqualTo(nullptr), store).IsNull());
    EXPECT_EQ(index.ObjectCount(), 4u);
    EXPECT_EQ(memberKeys(*composite), (std::vector<uint32_t>{3, 1}));
}

TEST_P(RecordWalk, ReplaceSwapsTheRecordInTheListThatHeldIt) {
    // The replacement takes D's place inside C, and the store drops D's object and keeps the new
    // one.
    GCountedPtr replacement(new TestLeaf(7, 70));
    const uint32_t replaced = d->SerialNumber();
    EXPECT_TRUE(index.ReplaceMember(GRecordQuery::EqualTo(d), replacement, store));
    EXPECT_EQ(memberKeys(*composite), (std::vector<uint32_t>{3, 7}));
    EXPECT_FALSE(store.Holds(replaced));
    EXPECT_TRUE(store.Holds(replacement->SerialNumber()));
    // A is now the first key-1 record, so the same replacement object is put in its place at the
    // top level.
    EXPECT_TRUE(index.ReplaceMember(GRecordQuery::Key(1), replacement, store));
    EXPECT_EQ(memberKeys(index), (std::vector<uint32_t>{7, 2, 3}));
    // When no record matches, ReplaceMember returns false and changes nothing.
    EXPECT_FALSE(index.ReplaceMember(GRecordQuery::Key(99), replacement, store));
}

TEST_P(RecordWalk, TheIndexNeverMatchesItselfAndAMissingObjectPassesTheSearchOn) {
    GCountedPtr out;
    // The index has key 0, class id 0 and serial number 0, as does nothing here.
    index.TakeMember(out, GRecordQuery::Key(0), store);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(index.ObjectCount(), 4u);

    // A's object went behind the index's back: the take by key 1 goes on to D.
    GCountedPtr gone;
    // A's record still matches key 1, but the store no longer holds A's object. The fetch gives
    // null, so the search passes on to D and leaves A's record in the list.
    store.TakeObject(gone, GRecord(*a));
    index.TakeMember(out, GRecordQuery::Key(1), store);
    EXPECT_EQ(out.Get(), d);
    EXPECT_EQ(memberKeys(index), (std::vector<uint32_t>{1, 2, 3})) << "A's record stays";
    EXPECT_EQ(memberKeys(*composite), std::vector<uint32_t>{3});
}

TEST_P(RecordWalk, TheGeneralLookUpsOfARecordTestTheRecordItselfFirst) {
    GCountedPtr out;
    // C's own key 2 matches first, so its object leaves the store. The class look-up below then
    // matches C itself, finds no object there, and moves on to B.
    composite->TakeByKey(out, 2, store);
    EXPECT_EQ(out.Get(), c);
    composite->FetchByKey(out, 1, store);
    EXPECT_EQ(out.Get(), d);
    composite->FetchByClassId(out, TestLeaf::kClassId, store);
    EXPECT_EQ(out.Get(), b);
    composite->FetchEqual(out, d, store);
    EXPECT_EQ(out.Get(), d);
    composite->TakeEqual(out, b, store);
    EXPECT_EQ(out.Get(), b);
    // C's object is gone and B was taken just above, so only D can be replaced. It becomes key 8
    // and is the only member left.
    EXPECT_TRUE(
        composite->ReplaceByClassId(TestLeaf::kClassId, GCountedPtr(new TestLeaf(8)), store));
    EXPECT_EQ(memberKeys(*composite), std::vector<uint32_t>{8});
    composite->TakeByClassId(out, TestLeaf::kClassId, store);
    EXPECT_EQ(out->Key(), 8u);
    // No record under C has key 1 any longer, and A is not under C, so both replacements return
    // false.
    EXPECT_FALSE(composite->ReplaceByKey(1, GCountedPtr(new TestLeaf(9)), store));
    EXPECT_FALSE(composite->ReplaceEqual(a, GCountedPtr(new TestLeaf(9)), store));
}

TEST(GRecordCursor, StaysOnItsRecordWhileOthersChangeTheList) {
    GRecordComposite index;
    TestLeaf leaf;
    std::vector<GRecord*> records;
    for (uint32_t key = 1; key <= 4; ++key) {
        TestLeaf object(key);
        records.push_back(new GRecord(object));
        index.AddMember(GRecordPtr(records.back()));
    }
    GRecordComposite::Cursor walker(index);
    ASSERT_TRUE(walker.Advance());
    ASSERT_TRUE(walker.Advance());
    ASSERT_TRUE(walker.Advance());
    EXPECT_EQ(walker.Current()->Key(), 3u);

    // Another cursor takes out the first member: the walker keeps its record.
    GRecordComposite::Cursor other(index);
    other.Advance();
    // Unlink returns the removed record. Nothing came before it, so other stands before the first
    // member and StepBack has nowhere to go.
    EXPECT_EQ(other.Unlink()->Key(), 1u);
    EXPECT_FALSE(other.StepBack());
    EXPECT_EQ(walker.Current()->Key(), 3u);

    // ... then the walker's own member: it stands on the one before.
    other.Advance();
    other.Advance();
    // The walker's own member is removed from under it, so it falls back to the member before, key
    // 2, and Advance from there reaches 4.
    EXPECT_EQ(other.Unlink()->Key(), 3u);
    EXPECT_EQ(walker.Current()->Key(), 2u);
    EXPECT_TRUE(walker.Advance());
    EXPECT_EQ(walker.Current()->Key(), 4u);
    EXPECT_FALSE(walker.Advance());
    EXPECT_FALSE(walker.Current());

    // Emptied under it, a cursor stands before the first.
    ASSERT_TRUE(walker.Advance());
    index.RemoveAllMembers();
    EXPECT_FALSE(walker.Current());
    EXPECT_FALSE(walker.Advance());
    EXPECT_FALSE(walker.Unlink());
}

TEST(GRecordCursor, StepsBackUnlinksAndReplaces) {
    GRecordComposite index;
    for (uint32_t key = 1; key <= 3; ++key)
        index.AddMember(GRecordPtr(new GRecord(TestLeaf(key))));
    GRecordComposite::Cursor cursor(index);
    // A cursor that stands before the first member cannot step back.
    EXPECT_FALSE(cursor.StepBack());
    while (cursor.Advance() && cursor.Current()->Key() != 3) {
    }
    EXPECT_TRUE(cursor.StepBack());
    EXPECT_EQ(cursor.Current()->Key(), 2u);
    cursor.Replace(GRecordPtr(new GRecord(TestLeaf(20))));
    // Replace puts key 20 where 2 stood. Unlink then returns it and leaves the cursor on the
    // member before, key 1.
    EXPECT_EQ(cursor.Unlink()->Key(), 20u);
    EXPECT_EQ(cursor.Current()->Key(), 1u);
    cursor.Restart();
    EXPECT_FALSE(cursor.Current());
    EXPECT_EQ(memberKeys(index), (std::vector<uint32_t>{1, 3}));
}

INSTANTIATE_TEST_SUITE_P(ListAndIndex, RecordWalk, testing::Bool());

// The same records on an index that walks its list and on one that keeps a lookup index,
// each over a store of its own: what both answer must be the same at every step.
struct TwinIndexes {
    struct Side {
        MemoryStore store;
        GRecordComposite index;
    } walked, indexed;

    // The lookup index is switched on while the index is empty, so it is kept up to date through
    // every add in the tests.
    TwinIndexes() { indexed.index.KeepLookupIndex(); }

    // A take (or a fetch) on both sides gives objects of the same serial number, as
    // serialOf reads it.
    template <class SerialOf>
    void ExpectTheSameObject(const GRecordQuery& query, bool take, SerialOf serialOf, int step) {
        // The sides hold different objects, so they are compared by serial number (through
        // serialOf) rather than by pointer.
        GCountedPtr a, b;
        if (take) {
            walked.index.TakeMember(a, query, walked.store);
            indexed.index.TakeMember(b, query, indexed.store);
        } else {
            walked.index.FetchMember(a, query, walked.store);
            indexed.index.FetchMember(b, query, indexed.store);
        }
        EXPECT_EQ(serialOf(a), serialOf(b)) << "step " << step;
    }

    void ExpectTheSameMembers(int step) {
        EXPECT_EQ(memberKeys(walked.index), memberKeys(indexed.index)) << "step " << step;
        EXPECT_EQ(walked.index.ObjectCount(), indexed.index.ObjectCount()) << "step " << step;
    }
};

// The same random mix of adds, takes, fetches and replaces, made on an index that walks its
// list and on one that keeps a lookup index, each over a store of its own, answers the same
// at every step.
TEST(GRecordComposite, ALookupIndexAnswersAsTheWalkDoes) {
    TwinIndexes twins;
    TwinIndexes::Side& walked = twins.walked;
    TwinIndexes::Side& indexed = twins.indexed;
    // A fixed seed makes each run draw the same sequence, so a failing step repeats.
    std::mt19937 random(29);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    uint32_t nextSerial = 1;
    // Objects of two classes with keys from a small range, so that keys and classes repeat.
    // Both sides make the same objects: what they are is drawn before either is made.
    auto leaf = [&](uint32_t drawn) -> MPersistentObject* {
        // drawn encodes both key and class: 7 gives a TestLeaf with key 3, and 6 gives a
        // TestFlagged with key 3. pick(24) therefore covers keys 0 to 11.
        const uint32_t key = drawn / 2;
        MPersistentObject* object = drawn % 2
                                        ? static_cast<MPersistentObject*>(new TestLeaf(key))
                                        : static_cast<MPersistentObject*>(new TestFlagged(key));
        object->SetSerialNumber(nextSerial++);
        return object;
    };
    auto query = [&]() {
        switch (pick(3)) {
        case 0:
            return GRecordQuery::Key(pick(12));
        case 1:
            return GRecordQuery::ClassId(pick(2) ? TestLeaf::kClassId : TestFlagged::kClassId);
        default: {
            // The probe is static, so the pointer held by the returned query stays valid after the
            // lambda returns; only its serial number is redrawn, and that serial may belong to no
            // held object.
            static TestLeaf probe;
            probe.SetSerialNumber(1 + pick(nextSerial));
            return GRecordQuery::EqualTo(&probe);
        }
        }
    };
    // An empty result maps to serial 0, which no object gets, since serials start at 1.
    auto serialOf = [](const GCountedPtr& out) { return out ? out->SerialNumber() : 0u; };
    for (int step = 0; step < 3000; ++step) {
        const uint32_t action = pick(10);
        if (action < 3) {
            // A plain record, or a composite record with a few members.
            const uint32_t key = pick(24);
            // Before each side is built, nextSerial is rewound to the saved value, so both sides
            // give matching objects the same serial numbers.
            const uint32_t serial = nextSerial;
            // One add in three makes a composite with 1 to 3 members, and each member draws its
            // key once for both sides.
            const uint32_t members = pick(3) == 0 ? 1 + pick(3) : 0;
            std::vector<uint32_t> memberKeys;
            for (uint32_t m = 0; m < members; ++m)
                memberKeys.push_back(pick(24));
            for (TwinIndexes::Side* side : {&walked, &indexed}) {
                nextSerial = serial;
                MPersistentObject* object = leaf(key);
                GRecordPtr record;
                if (members == 0) {
                    record = side->store.Put(object);
                } else {
                    record = GRecordPtr(new GRecordComposite(*object));
                    side->store.Put(object);
                    for (uint32_t memberKey : memberKeys)
                        record->AddMember(side->store.Put(leaf(memberKey)));
                }
                side->index.AddMember(record);
            }
        } else if (action < 6) {
            // Of the ten actions, 0 to 2 add, 3 to 5 take, 6 and 7 fetch, and 8 and 9 replace.
            twins.ExpectTheSameObject(query(), true, serialOf, step);
        } else if (action < 8) {
            twins.ExpectTheSameObject(query(), false, serialOf, step);
        } else {
            const GRecordQuery q = query();
            const uint32_t key = pick(24);
            const uint32_t serial = nextSerial;
            bool replaced[2];
            int i = 0;
            for (TwinIndexes::Side* side : {&walked, &indexed}) {
                nextSerial = serial;
                replaced[i++] = side->index.ReplaceMember(q, GCountedPtr(leaf(key)), side->store);
            }
            // The test stops at the first replace whose success differs between the sides.
            ASSERT_EQ(replaced[0], replaced[1]) << "step " << step;
        }
        twins.ExpectTheSameMembers(step);
        // The test stops after the first failing step, so one divergence does not repeat as
        // thousands of failures.
        if (HasFailure())
            return;
    }
}

// A carried store that logs what the proxy asks of it and answers with one object.
class StubStore : public MPersistentObject {
public:
    static constexpr KvClassId kClassId = 0x7F10;
    StubStore* createSameKind() const override { return new StubStore; }
    StubStore* duplicate() const override { return new StubStore(*this); }
    KvClassId classId() const override { return kClassId; }

    // Each load or find logs its call, runs reenter if one is set, and answers a new object; the
    // queried id, key or object never affects the answer.
    GCountedPtr& LoadByClassIdRef(GCountedPtr& out, KvClassId id) override {
        return Answer(out, "load class " + std::to_string(id));
    }
    GCountedPtr& LoadByKeyRef(GCountedPtr& out, uint32_t key) override {
        return Answer(out, "load key " + std::to_string(key));
    }
    GCountedPtr& LoadEqualRef(GCountedPtr& out, const MPersistentObject*) override {
        return Answer(out, "load equal");
    }
    GCountedPtr& FindByClassIdRef(GCountedPtr& out, KvClassId id) override {
        return Answer(out, "find class " + std::to_string(id));
    }
    GCountedPtr& FindByKeyRef(GCountedPtr& out, uint32_t key) override {
        return Answer(out, "find key " + std::to_string(key));
    }
    GCountedPtr& FindEqualRef(GCountedPtr& out, const MPersistentObject*) override {
        return Answer(out, "find equal");
    }
    // Replacements are only logged, and they always report success without keeping the object.
    bool ReplaceChildByKeyRef(uint32_t key, const GCountedPtr&) override {
        log.push_back("replace key " + std::to_string(key));
        return true;
    }
    bool ReplaceChildByClassIdRef(KvClassId id, const GCountedPtr&) override {
        log.push_back("replace class " + std::to_string(id));
        return true;
    }

    // The log is static because a proxy works on its own copy of the store; each test clears it
    // first.
    static inline std::vector<std::string> log;
    // Called back from inside a look-up, as a store that carries the asking store would.
    static inline std::function<void()> reenter;

private:
    GCountedPtr& Answer(GCountedPtr& out, std::string call) {
        log.push_back(std::move(call));
        if (reenter)
            reenter();
        // TestLeaf's first argument is the key, so each answer has key 99.
        out.Assign(new TestLeaf(99));
        return out;
    }
};

TEST(GRecordProxy, CarriesACopyAndPassesWhatItDoesNotMatchIntoIt) {
    StubStore::log.clear();
    StubStore nested;
    nested.SetKey(5);
    GRecordProxy proxy(nested);
    ASSERT_NE(proxy.Carried(), nullptr);
    EXPECT_NE(proxy.Carried(), &nested) << "the record carries a copy";
    EXPECT_EQ(proxy.ObjectClassId(), StubStore::kClassId);
    EXPECT_EQ(proxy.ObjectCount(), 1u);

    MemoryStore store;
    GCountedPtr out;
    // 42 is not the proxy's class id, so the look-up goes into the carried copy. Takes reach it as
    // loads and fetches as finds.
    proxy.TakeByClassId(out, 42, store);
    EXPECT_EQ(out->Key(), 99u) << "a class id that is not its own goes into the nested store";
    proxy.TakeByKey(out, 6, store);
    proxy.TakeEqual(out, &nested, store);
    proxy.FetchByClassId(out, 43, store);
    proxy.FetchByKey(out, 7, store);
    proxy.FetchEqual(out, &nested, store);
    EXPECT_TRUE(proxy.ReplaceByKey(8, out, store));
    EXPECT_TRUE(proxy.ReplaceByClassId(44, out, store));
    // ReplaceEqual is not passed into the carried store, so it returns false and adds nothing to
    // the log.
    EXPECT_FALSE(proxy.ReplaceEqual(&nested, out, store)) << "no serial replacement inside";
    EXPECT_EQ(StubStore::log, (std::vector<std::string>{"load class 42", "load key 6", "load equal",
                                                        "find class 43", "find key 7", "find equal",
                                                        "replace key 8", "replace class 44"}));

    // The proxy's own object: the store's file work, as for any record.
    GRecordPtr own = store.Put(nested.duplicate());
    StubStore::log.clear();
    GRecordProxy matching(nested);
    // Key 5 is the proxy's own key, so MemoryStore gives up the object put there just above, and
    // the carried store is never asked.
    matching.TakeByKey(out, 5, store);
    EXPECT_EQ(out->classId(), StubStore::kClassId);
    EXPECT_TRUE(StubStore::log.empty());
}

TEST(GRecordProxy, ALookUpEntersTheCarriedStoreOnceAtATime) {
    StubStore::log.clear();
    GRecordProxy proxy{StubStore()};
    MemoryStore store;
    GCountedPtr inner;
    // The carried store calls the proxy back during its own look-up. The inner call must not enter
    // the carried store again, so it returns null and the log holds one entry.
    StubStore::reenter = [&] { proxy.FetchByKey(inner, 1, store); };
    GCountedPtr out;
    proxy.FetchByKey(out, 1, store);
    StubStore::reenter = nullptr;
    EXPECT_EQ(StubStore::log.size(), 1u) << "stores that carry each other do not loop";
    EXPECT_TRUE(inner.IsNull());
    EXPECT_FALSE(out.IsNull());
}

TEST(GRecordProxy, StoredFormCarriesTheObjectAsAGraph) {
    TestLeaf leaf(3, 33);
    GRecordProxy proxy(leaf);
    GRecordProxy empty;
    // Both forms add 4 bytes to a plain record's; a carried object then adds 2 plus its own stored
    // size, and no object adds 6 instead.
    EXPECT_EQ(empty.storedByteCount(), GRecord().storedByteCount() + 4 + 6);
    EXPECT_EQ(proxy.storedByteCount(),
              GRecord().storedByteCount() + 4 + 2 + leaf.storedByteCount());
    expectCountsMatchSaves(proxy);
    expectCountsMatchSaves(empty);

    std::unique_ptr<GRecordProxy> back = roundTrip(proxy);
    ASSERT_TRUE(back);
    auto* carried = dynamic_cast<TestLeaf*>(back->Carried());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->value, 33);
    EXPECT_EQ(back->Key(), 3u);

    // A duplicate carries its own copy of the object, with the same contents but a distinct
    // address.
    std::unique_ptr<GRecordProxy> copy(back->duplicate());
    ASSERT_TRUE(copy->Carried());
    EXPECT_NE(copy->Carried(), back->Carried());
    EXPECT_TRUE(copy->Carried()->IsSameContents(back->Carried()));

    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> restored(kind.restore(kind.save(&proxy)));
        auto* typed = dynamic_cast<GRecordProxy*>(restored.get());
        ASSERT_TRUE(typed) << kind.name;
        ASSERT_TRUE(typed->Carried()) << kind.name;
        EXPECT_EQ(typed->Carried()->Key(), 3u) << kind.name;
    }
}

} // namespace

namespace {

// A lookup index cannot see into the stores that proxy records carry: it asks each of them
// in its place in the list, and only when no earlier record answers.
TEST(GRecordComposite, ALookupIndexAsksCarriedStoresInTheirPlace) {
    StubStore::log.clear();
    MemoryStore store;
    GRecordComposite index;
    index.KeepLookupIndex();
    TestLeaf* a = new TestLeaf(1);
    TestLeaf* b = new TestLeaf(3);
    index.AddMember(store.Put(a));
    StubStore carried;
    carried.SetKey(5);
    index.AddMember(GRecordPtr(new GRecordProxy(carried)));
    index.AddMember(store.Put(b));

    GCountedPtr out;
    // A has key 1 and stands before the proxy, so the lookup index answers without asking the
    // carried store.
    EXPECT_EQ(index.FetchMember(out, GRecordQuery::Key(1), store).Get(), a);
    EXPECT_TRUE(StubStore::log.empty()) << "an earlier record answered";
    // Neither A nor the proxy has key 3, so the carried store is asked before the walk reaches B,
    // and its key-99 answer wins. The proxy's one object makes the count 3.
    EXPECT_EQ(index.FetchMember(out, GRecordQuery::Key(3), store)->Key(), 99u)
        << "the carried store comes before B";
    EXPECT_EQ(StubStore::log, std::vector<std::string>{"find key 3"});
    EXPECT_EQ(index.ObjectCount(), 3u);
}

// Once the last carried store has left, look-ups stop asking for them; one listed later is
// asked again.
TEST(GRecordComposite, ALookupIndexAsksACarriedStoreListedAfterTheLastLeft) {
    StubStore::log.clear();
    MemoryStore store;
    GRecordComposite index;
    index.KeepLookupIndex();
    StubStore first;
    first.SetKey(5);
    store.Put(first.duplicate());
    index.AddMember(GRecordPtr(new GRecordProxy(first)));
    GCountedPtr out;
    // Key 5 is the proxy's own key, so the store's copy is taken along with the proxy record,
    // which empties the index.
    index.TakeMember(out, GRecordQuery::Key(5), store);
    ASSERT_FALSE(out.IsNull());
    EXPECT_EQ(out->classId(), StubStore::kClassId);
    EXPECT_EQ(index.MemberCount(), 0u);
    // With no carried store left in the list, the miss on key 3 asks nobody and the log stays
    // empty.
    EXPECT_TRUE(index.FetchMember(out, GRecordQuery::Key(3), store).IsNull());
    EXPECT_TRUE(StubStore::log.empty());

    StubStore second;
    second.SetKey(6);
    index.AddMember(GRecordPtr(new GRecordProxy(second)));
    // A proxy added after the first one left must be asked again.
    EXPECT_EQ(index.FetchMember(out, GRecordQuery::Key(3), store)->Key(), 99u);
    EXPECT_EQ(StubStore::log, std::vector<std::string>{"find key 3"});
}

} // namespace

namespace {

// A mix of the index's chains: keys drawn from `keys` values (few: every key repeats; many:
// a key's chain goes from one posting to several and back to none again and again), objects
// of one class (its class id shared by every member) or of two, and now and then a record
// that carries a store of its own (opaque to the index).
struct ChainMix {
    // The name is used as the instance's test name.
    const char* name;
    // Keys are drawn from 0 to keys - 1.
    uint32_t keys;
    // A value of 1 means only TestLeaf objects are made, and class queries ask only for TestLeaf.
    uint32_t classes;
    bool carried;
    uint32_t seed;
};

class LookupIndexMix : public testing::TestWithParam<ChainMix> {};

// The same random adds, takes, fetches and replaces, made on an index that walks its list
// and on one that keeps a lookup index, each over a store of its own, answer the same at
// every step, and leave the same members in the same order.
TEST_P(LookupIndexMix, AnswersAsTheWalkDoesAtEveryStep) {
    const ChainMix mix = GetParam();
    StubStore::log.clear();
    TwinIndexes twins;
    TwinIndexes::Side& walked = twins.walked;
    TwinIndexes::Side& indexed = twins.indexed;
    std::mt19937 random(mix.seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    uint32_t nextSerial = 1;
    // Both sides make the same objects: what they are is drawn before either is made.
    auto object = [&](uint32_t key, uint32_t kind) -> MPersistentObject* {
        MPersistentObject* made = kind == 0 ? static_cast<MPersistentObject*>(new TestLeaf(key))
                                  : kind == 1
                                      ? static_cast<MPersistentObject*>(new TestFlagged(key))
                                      : static_cast<MPersistentObject*>(new StubStore);
        made->SetKey(key);
        made->SetSerialNumber(nextSerial++);
        return made;
    };
    // With carried stores on, 1 add in 40 is a proxy (kind 2); otherwise the class is drawn from
    // mix.classes.
    auto kind = [&] { return mix.carried && pick(40) == 0 ? 2 : pick(mix.classes); };
    auto query = [&]() {
        switch (pick(3)) {
        case 0:
            return GRecordQuery::Key(pick(mix.keys));
        case 1:
            return GRecordQuery::ClassId(pick(mix.classes) ? TestFlagged::kClassId
                                                           : TestLeaf::kClassId);
        default: {
            static TestLeaf probe;
            probe.SetSerialNumber(1 + pick(nextSerial));
            return GRecordQuery::EqualTo(&probe);
        }
        }
    };
    // A carried store answers with an object of its own making, numbered beyond ours.
    auto serialOf = [&](const GCountedPtr& out) {
        if (!out)
            return 0u;
        // A carried store's answer has a serial at or above nextSerial, and each side's store
        // makes its own object, so any such answer maps to ~0u and the two sides compare equal.
        return out->SerialNumber() < nextSerial ? out->SerialNumber() : ~0u;
    };
    auto add = [&](TwinIndexes::Side& side, uint32_t key, uint32_t k,
                   const std::vector<uint32_t>& inner) {
        MPersistentObject* made = object(key, k);
        GRecordPtr record;
        // The proxy carries a copy of made, while made itself goes into the store, so a match on
        // the proxy's own key hands over the store's object.
        if (k == 2) {
            record = GRecordPtr(new GRecordProxy(*made));
            side.store.Put(made);
        } else if (inner.empty()) {
            record = side.store.Put(made);
        } else {
            record = GRecordPtr(new GRecordComposite(*made));
            side.store.Put(made);
            for (uint32_t innerKey : inner)
                record->AddMember(side.store.Put(object(innerKey, 0)));
        }
        side.index.AddMember(record);
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t action = pick(10);
        if (action < 4) {
            const uint32_t key = pick(mix.keys);
            const uint32_t k = kind();
            std::vector<uint32_t> inner;
            // A non-proxy add becomes a composite one time in six, with 1 to 3 TestLeaf members.
            if (k != 2 && pick(6) == 0) {
                for (uint32_t m = 1 + pick(3); m > 0; --m)
                    inner.push_back(pick(mix.keys));
            }
            const uint32_t serial = nextSerial;
            for (TwinIndexes::Side* side : {&walked, &indexed}) {
                nextSerial = serial;
                add(*side, key, k, inner);
            }
        } else if (action < 7) {
            twins.ExpectTheSameObject(query(), true, serialOf, step);
        } else if (action < 8) {
            twins.ExpectTheSameObject(query(), false, serialOf, step);
        } else {
            const GRecordQuery q = query();
            const uint32_t key = pick(mix.keys);
            // kind() is not used here, so a replacement is always a TestLeaf or TestFlagged and
            // never a proxy.
            const uint32_t k = pick(mix.classes);
            const uint32_t serial = nextSerial;
            bool replaced[2];
            int i = 0;
            for (TwinIndexes::Side* side : {&walked, &indexed}) {
                nextSerial = serial;
                replaced[i++] =
                    side->index.ReplaceMember(q, GCountedPtr(object(key, k)), side->store);
            }
            ASSERT_EQ(replaced[0], replaced[1]) << "step " << step;
        }
        twins.ExpectTheSameMembers(step);
        if (HasFailure())
            return;
    }
}

// The five mixes use different seeds; the last argument names each instance by its mix.
INSTANTIATE_TEST_SUITE_P(
    Chains, LookupIndexMix,
    testing::Values(ChainMix{"FewKeysTwoClasses", 12, 2, false, 29},
                    ChainMix{"KeysThatComeAndGoOneClass", 400, 1, false, 7},
                    ChainMix{"KeysThatComeAndGoTwoClasses", 400, 2, false, 11},
                    ChainMix{"MostlyOnePostingWithCarriedStores", 3000, 2, true, 13},
                    ChainMix{"FewKeysWithCarriedStores", 40, 1, true, 17}),
    [](const testing::TestParamInfo<ChainMix>& mix) { return std::string(mix.param.name); });

} // namespace
