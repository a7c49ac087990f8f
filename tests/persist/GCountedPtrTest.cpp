/*
 * Tests an intrusive counted reference to persistent objects, a vector of such references, and an
 * iterator over a composite's children. ReferenceWord on a held object reads as the number of
 * holders minus one: 0 for one holder, -1 for none. LiveCount::live tracks how many test objects
 * exist. Together they show how the count moves as references are copied, moved, released,
 * detached, assigned across threads, and saved to and restored from a file. The vector tests pin
 * down search, removal order, the growth rule for capacity, and index errors, which KvErrorCapture
 * collects as text.
 */
#include "persist/GCountedPtr.h"
#include "kv/KvFactory.h"
#include "kv/kvstore.h"
#include "persist/GCountedPtrVector.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MPersistentComposite.h"
#include "tests/persist/PersistTestObjects.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The keys of the vector's entries, in order.
std::vector<uint32_t> keysOf(const GCountedPtrVector& vector) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < vector.Count(); ++i)
        keys.push_back(vector.At(i)->Get()->Key());
    return keys;
}

TEST(GCountedPtr, CountsItsHoldersAndDeletesOnTheLastRelease) {
    const int before = LiveCount::live;
    auto* object = new TestLeaf(1);
    {
        GCountedPtr first(object);
        // One holder reads as zero, because the word counts holders beyond the first.
        EXPECT_EQ(object->ReferenceWord(), 0);
        GCountedPtr second(first);
        EXPECT_EQ(object->ReferenceWord(), 1);

        // Self-assignment, assigning a holder of the same object, and Assign with the same pointer
        // each leave the count at one extra holder.
        assignToItself(second);
        second = first;
        second.Assign(object);
        EXPECT_EQ(object->ReferenceWord(), 1) << "the same object again changes nothing";

        // Moving transfers the reference without touching the count and leaves the source null.
        GCountedPtr moved(std::move(second));
        EXPECT_TRUE(second.IsNull());
        EXPECT_EQ(object->ReferenceWord(), 1);

        moved.Release();
        EXPECT_TRUE(moved.IsNull());
        EXPECT_EQ(object->ReferenceWord(), 0);
        // Releasing one of two holders leaves the object alive.
        EXPECT_EQ(LiveCount::live, before + 1);
    }
    EXPECT_EQ(LiveCount::live, before) << "the last release deletes";

    // Releasing or detaching an empty reference does nothing, and Detach yields null.
    GCountedPtr empty;
    empty.Release();
    EXPECT_EQ(empty.Detach(), nullptr);
}

TEST(GCountedPtr, AdoptingTakesTheFirstReferenceOrOneMore) {
    const int before = LiveCount::live;
    {
        auto* fresh = new TestLeaf(1);
        // Adopting an object no one holds yet takes the first reference, just as the constructor
        // does.
        GCountedPtr adopted = GCountedPtr::Adopt(fresh);
        EXPECT_EQ(fresh->ReferenceWord(), 0);
        GCountedPtr shared(fresh);
        // Adopting an object that is already held adds a holder, so with adopted, shared and again
        // the word reads two.
        GCountedPtr again = GCountedPtr::Adopt(fresh);
        EXPECT_EQ(fresh->ReferenceWord(), 2) << "an object held already counts one more";
        EXPECT_TRUE(GCountedPtr::Adopt(nullptr).IsNull());
    }
    EXPECT_EQ(LiveCount::live, before) << "the last release deletes";
}

TEST(GCountedPtr, HoldersOnSeveralThreadsKeepTheCountExact) {
    GCountedPtr shared(new TestLeaf(1));
    std::vector<std::thread> threads;
    // Four threads each make and drop 40,000 copies; any lost increment or decrement would leave
    // the word off zero at the end.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                GCountedPtr copy(shared);
                GCountedPtr another(copy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->ReferenceWord(), 0);
}

// Holders on several threads let go at once: whichever is last, alone by then, deletes the
// object, once.
TEST(GCountedPtr, TheLastOfHoldersLettingGoOnSeveralThreadsDeletesOnce) {
    const int before = LiveCount::live;
    for (int round = 0; round < 200; ++round) {
        auto* object = new TestLeaf(1);
        // Four holders share one object; each thread spins until all four are ready so that the
        // releases overlap as closely as possible.
        std::vector<GCountedPtr> holders(4, GCountedPtr(object));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (GCountedPtr& holder : holders) {
            threads.emplace_back([&holder, &ready] {
                EXPECT_EQ(holder->Key(), 1u);
                ready.fetch_add(1);
                while (ready.load() < 4) {
                }
                holder.Release();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // A double delete or a leak in any of the 200 rounds shows as a live count that differs
        // from the start.
        ASSERT_EQ(LiveCount::live, before) << "round " << round;
    }
}

TEST(GCountedPtr, AssignmentHoldsTheNewObjectBeforeReleasingTheOld) {
    // The old object is the only holder of the new one: releasing it first would free what
    // is being assigned.
    auto* parent = new MPersistentComposite;
    auto* child = new TestLeaf(2);
    // After AddChild the parent is the child's only holder, so the child lives only as long as the
    // parent does.
    parent->AddChild(child);
    GCountedPtr reference(parent);
    reference.Assign(child);
    EXPECT_EQ(reference.Get(), child);
    // The word at zero shows that reference is now the child's only holder.
    EXPECT_EQ(child->ReferenceWord(), 0);

    auto* outer = new MPersistentComposite;
    outer->AddChild(new TestLeaf(3));
    GCountedPtr holder(outer);
    // The same order matters when a temporary is assigned: holder must take the child before it
    // drops outer, which holds that child.
    holder = GCountedPtr(outer->ChildAt(0));
    EXPECT_EQ(holder->Key(), 3u);
}

TEST(GCountedPtr, DetachHandsBackTheObjectOrACopy) {
    auto* object = new TestLeaf(4, 44);
    GCountedPtr only(object);
    // With a single holder, Detach hands over the object itself and leaves it unheld, with a word
    // of -1.
    MPersistentObject* detached = only.Detach();
    EXPECT_EQ(detached, object);
    EXPECT_EQ(object->ReferenceWord(), -1);
    EXPECT_TRUE(only.IsNull());

    GCountedPtr first(object);
    GCountedPtr second(object);
    // With two holders Detach cannot take the shared object, so it returns a fresh copy with equal
    // contents that the caller owns.
    std::unique_ptr<MPersistentObject> copy(second.Detach());
    ASSERT_NE(copy.get(), object);
    EXPECT_TRUE(copy->IsSameContents(object));
    EXPECT_EQ(copy->ReferenceWord(), -1);
    EXPECT_EQ(object->ReferenceWord(), 0) << "the other holder keeps it";
    EXPECT_EQ(first.Get(), object);
}

TEST(GCountedPtr, ClonesItsReferentAndAnswersItsOwnClass) {
    auto* tree = new MPersistentComposite(8);
    tree->AddChild(new TestLeaf(9));
    GCountedPtr reference(tree);
    // CloneReferent makes a deep copy: the clone is unheld, and its child with key 9 is a
    // different object from the original's.
    std::unique_ptr<MPersistentObject> clone(reference.CloneReferent());
    ASSERT_NE(clone.get(), tree);
    EXPECT_EQ(clone->ReferenceWord(), -1);
    EXPECT_NE(clone->FindByKey(9), tree->FindByKey(9));
    EXPECT_TRUE(clone->IsSameContents(tree));

    // The reference reports its own class id and string id, yet duplicate and createSameKind
    // return null and the factory cannot create it.
    EXPECT_EQ(reference.classId(), 773);
    EXPECT_TRUE(reference.IsClassId(773));
    EXPECT_TRUE(reference.IsClassId(751));
    EXPECT_FALSE(reference.IsClassId(752));
    EXPECT_EQ(reference.duplicate(), nullptr);
    EXPECT_EQ(reference.createSameKind(), nullptr);
    EXPECT_EQ(KvCreateFromFactory(773), nullptr);
    EXPECT_EQ(KvStringIDForClassId(773), KvStringID("GCountedPtr"));
}

TEST(GCountedPtr, SavesItsObjectAsAGraph) {
    GCountedPtr empty;
    // An empty reference still stores six bytes; a held one stores two bytes followed by its
    // object's own stored form, as the check below shows.
    EXPECT_EQ(empty.storedByteCount(), 6u);
    EXPECT_EQ(hexOf(fieldsOnFile(empty)), "FF FF 00 00 00 00");

    GCountedPtr held(new TestLeaf(3, -1));
    expectCountsMatchSaves(held);
    std::string fields = fieldsOnFile(held);
    EXPECT_EQ(held.storedByteCount(), 2u + held->storedByteCount());

    GCountedPtr restored(new TestLeaf(1));
    // Reading into a reference that already holds an object replaces it with the restored object,
    // held once.
    withFile(fields, [&](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
    ASSERT_FALSE(restored.IsNull());
    EXPECT_TRUE(restored->IsSameContents(held.Get()));
    EXPECT_EQ(restored->ReferenceWord(), 0);
}

TEST(GCountedPtr, AReferenceToAnObjectLetGoEarlierInTheRestoreIsRefused) {
    // A holder keeps a shared object for a moment and lets it go (the last count) while the
    // restore runs on; a later reference to it reads as a bad one, never as the freed object.
    const std::string fields = fieldsOnFile(GCountedPtr(new TestLeaf(3, -1)));
    const std::string again = bytesOf({0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}); // object 1
    const int before = LiveCount::live;
    KvErrorCapture errors;
    withFile(fields + again, [&](KvBinaryFile& file) {
        // The scope spans both reads so they form one restore, in which the second record refers
        // back to object 1 from the first.
        KvRestoreTableScope running;
        GCountedPtr first;
        first.readFieldsFromFile(file);
        ASSERT_FALSE(first.IsNull());
        // Dropping the only holder frees the restored object while the restore is still running.
        first = GCountedPtr();
        GCountedPtr second;
        second.readFieldsFromFile(file);
        // The back reference to the freed object is refused, so second stays null and one
        // reference error is raised.
        EXPECT_TRUE(second.IsNull());
    });
    EXPECT_EQ(LiveCount::live, before);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"[REF] Bad persistence reference"});
}

TEST(GCountedPtrVector, FindsCountsAndRemovesByObject) {
    GCountedPtrVector vector(10);
    GCountedPtr a(new TestLeaf(1)), b(new TestLeaf(2)), c(new TestLeaf(3));
    EXPECT_EQ(vector.IndexOf(a), GCountedPtrVector::kNoIndex);
    EXPECT_FALSE(vector.Remove(a));

    // Appending a three times puts it at indexes 0, 2 and 4, and each entry adds a holder.
    for (const GCountedPtr* entry : {&a, &b, &a, &c, &a})
        EXPECT_TRUE(vector.Append(*entry));
    EXPECT_EQ(vector.IndexOf(b), 1u);
    EXPECT_EQ(vector.Occurrences(a), 3u);
    EXPECT_EQ(a->ReferenceWord(), 3);

    // Remove takes only the first occurrence, the one at index 0.
    EXPECT_TRUE(vector.Remove(a));
    EXPECT_EQ(keysOf(vector), (std::vector<uint32_t>{2, 1, 3, 1}));
    // RemoveAll drops the two remaining occurrences and returns how many it removed.
    EXPECT_EQ(vector.RemoveAll(a), 2u);
    EXPECT_EQ(keysOf(vector), (std::vector<uint32_t>{2, 3})) << "the others keep their order";
    EXPECT_EQ(a->ReferenceWord(), 0);

    GCountedPtr absent(new TestLeaf(9));
    EXPECT_FALSE(vector.Remove(absent));
    EXPECT_EQ(vector.RemoveAll(absent), 0u);
    EXPECT_EQ(vector.Count(), 2u);

    // TakeEntryAt hands back the entry's reference and closes the gap behind it.
    GCountedPtr taken = vector.TakeEntryAt(0);
    EXPECT_EQ(taken.Get(), b.Get());
    EXPECT_EQ(keysOf(vector), (std::vector<uint32_t>{3}));
}

TEST(GCountedPtrVector, GrowsBySixtyFourOrByHalfTheCountWhenFull) {
    GCountedPtrVector vector(10);
    GCountedPtr object(new TestLeaf(1));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(vector.Append(object));
    EXPECT_EQ(vector.Capacity(), 10u);
    EXPECT_TRUE(vector.Append(object));
    // The vector is full at 10, so the next append grows it by 64: 10 + 64 = 74.
    EXPECT_EQ(vector.Capacity(), 74u);
    EXPECT_EQ(vector.Count(), 11u);

    // A copy keeps the capacity and adds a holder for each entry: 11 + 11 = 22.
    GCountedPtrVector copy(vector);
    EXPECT_EQ(copy.Capacity(), 74u);
    EXPECT_EQ(object->ReferenceWord(), 22);

    // Clear drops every holder and sets the capacity to its argument, here 64.
    vector.Clear(64);
    EXPECT_EQ(vector.Count(), 0u);
    EXPECT_EQ(vector.Capacity(), 64u);
    EXPECT_EQ(object->ReferenceWord(), 11);

    // Beyond 128 entries the step is half the count, so that the array is copied only a
    // logarithmic number of times; an insertion grows as an addition does.
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(vector.Insert(vector.Count(), object));
        if (capacities.empty() || capacities.back() != vector.Capacity())
            capacities.push_back(vector.Capacity());
    }
    // The step is the larger of 64 and half the count: 64 then 128 grow by 64; at 192 half the
    // count is 96, giving 288; then 144 gives 432, and so on to 648, 972 and 1458.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{64, 128, 192, 288, 432, 648, 972, 1458}));
}

// Memory taken early for the children coming leaves the vector as the additions alone would.
TEST(GCountedPtrVector, AReservationEndsWhereTheAdditionsAloneWouldEnd) {
    GCountedPtr object(new TestLeaf(1));
    for (uint32_t n : {0u, 3u, 10u, 11u, 74u, 75u, 300u, 1000u}) {
        GCountedPtrVector grown(10);
        GCountedPtrVector reserved(10);
        // Reserving n entries up front must end at the same capacity as appending one at a time,
        // for sizes on both sides of each growth step.
        EXPECT_TRUE(reserved.ReserveEntries(n));
        EXPECT_EQ(reserved.Count(), 0u);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(grown.Append(object));
            EXPECT_TRUE(reserved.Append(object));
        }
        EXPECT_EQ(reserved.Capacity(), grown.Capacity()) << n;
        EXPECT_EQ(reserved.Count(), n);
    }
    // Both vectors in each round are destroyed, so every extra holder is gone again.
    EXPECT_EQ(object->ReferenceWord(), 0);
}

TEST(GCountedPtrVector, EntriesKeepTheirPlacesWhileTheArrayFillsUp) {
    // Entries arrive one by one at the end and at the front, through every growth of the
    // memory behind the capacity; copies and a shrinking clear on the way.
    GCountedPtrVector vector(10);
    std::vector<uint32_t> expected;
    for (uint32_t key = 0; key < 200; ++key) {
        GCountedPtr leaf(new TestLeaf(key));
        if (key % 3 == 0) {
            ASSERT_TRUE(vector.Insert(0, leaf));
            expected.insert(expected.begin(), key);
        } else {
            ASSERT_TRUE(vector.Append(leaf));
            expected.push_back(key);
        }
        ASSERT_EQ(keysOf(vector), expected);
        // 64 more each time it is full, then half the count once that is more.
        const uint32_t count = vector.Count();
        // From 10 the first step gives 74, the next gives 138, and at 138 half the count is 69, so
        // the capacity becomes 207.
        EXPECT_EQ(vector.Capacity(), count <= 10    ? 10u
                                     : count <= 74  ? 74u
                                     : count <= 138 ? 138u
                                                    : 207u);
        if (key == 37) {
            const GCountedPtrVector copy(vector);
            EXPECT_EQ(keysOf(copy), expected);
            EXPECT_EQ(copy.Capacity(), vector.Capacity());
        }
    }
    // Clear(4) sets the capacity below what the vector held before; the fifth append then grows it
    // by 64 to 68.
    vector.Clear(4);
    EXPECT_EQ(vector.Capacity(), 4u);
    for (uint32_t key = 0; key < 6; ++key)
        ASSERT_TRUE(vector.Append(GCountedPtr(new TestLeaf(key))));
    EXPECT_EQ(keysOf(vector), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(vector.Capacity(), 68u);
}

TEST(GCountedPtrVector, AnIndexOutOfRangeRaisesTheIndexError) {
    KvErrorCapture errors;
    GCountedPtrVector vector(10);
    EXPECT_TRUE(vector.Append(GCountedPtr(new TestLeaf(1))));
    // Out-of-range access returns null, and TakeEntryAt returns a null reference without changing
    // the vector; each raises one index error.
    EXPECT_EQ(vector.At(1), nullptr);
    EXPECT_TRUE(vector.TakeEntryAt(5).IsNull());
    EXPECT_EQ(vector.Count(), 1u);
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{
                  "[INDEXERR] Illegal Index (1) for collection or string with 1 elements",
                  "[INDEXERR] Illegal Index (5) for collection or string with 1 elements"}));
}

// Each test gets a composite with children keyed 1, 2 and 3, kept alive by root_, while composite_
// is a plain typed view of the same object.
class ChildArrayIteratorTest : public testing::Test {
protected:
    void SetUp() override {
        for (uint32_t key : {1, 2, 3})
            composite_->AddChild(new TestLeaf(key));
    }
    std::vector<uint32_t> keys() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < composite_->ChildCount(); ++i)
            out.push_back(composite_->ChildAt(i)->Key());
        return out;
    }

    GCountedPtr root_{new MPersistentComposite};
    // root_ is declared before composite_, so it is already built when composite_ reads it.
    MPersistentComposite* composite_ = static_cast<MPersistentComposite*>(root_.Get());
};

TEST_F(ChildArrayIteratorTest, WalksTheChildrenAndStartsAgainAtTheEnd) {
    std::unique_ptr<MChildIterator> it(composite_->NewChildIterator());
    std::vector<uint32_t> seen;
    while (it->Advance())
        seen.push_back(it->Current()->Key());
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_TRUE(it->Advance()) << "after the end the walk starts over";
    EXPECT_EQ(it->Current()->Key(), 1u);
    // Rewind also returns the iterator to before the first child.
    it->Rewind();
    ASSERT_TRUE(it->Advance());
    EXPECT_EQ(it->Current()->Key(), 1u);
}

TEST_F(ChildArrayIteratorTest, ReplacesTheCurrentChildInPlace) {
    std::unique_ptr<MChildIterator> it(composite_->NewChildIterator());
    const int before = LiveCount::live;
    // Two advances place the iterator on the second child; replacing it releases the old child, so
    // the live count does not change.
    it->Advance();
    it->Advance();
    it->ReplaceCurrent(new TestLeaf(20));
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 20, 3}));
    EXPECT_EQ(LiveCount::live, before) << "the old child went";
    it->Advance();
    it->ReplaceCurrent(new TestLeaf(30));
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 20, 30}));
}

TEST_F(ChildArrayIteratorTest, BeforeTheFirstChildItRaisesTheIndexError) {
    KvErrorCapture errors;
    std::unique_ptr<MChildIterator> it(composite_->NewChildIterator());
    // Before the first Advance there is no current child: Current returns null with one index
    // error, and ReplaceCurrent raises the second, reporting the position before the first as the
    // largest 32-bit index.
    EXPECT_EQ(it->Current(), nullptr);
    const int before = LiveCount::live;
    it->ReplaceCurrent(new TestLeaf(9));
    EXPECT_EQ(keys(), (std::vector<uint32_t>{1, 2, 3})) << "nothing changed";
    EXPECT_EQ(LiveCount::live, before) << "the refused object is not kept";
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.texts()[0],
              "[INDEXERR] Illegal Index (4294967295) for collection or string with 3 elements");
}

TEST(MChildArrayIterator, OnAnEmptyCompositeReplacingAppends) {
    GCountedPtr root(new MPersistentComposite);
    std::unique_ptr<MChildIterator> it(root->NewChildIterator());
    // With no children Advance fails at once, yet ReplaceCurrent on the empty composite adds the
    // object as its only child.
    EXPECT_FALSE(it->Advance());
    it->ReplaceCurrent(new TestLeaf(5));
    EXPECT_EQ(root->ChildCount(), 1u);
    EXPECT_EQ(root->FindByKey(5)->Key(), 5u);
}

TEST(MChildArrayIterator, ACopyStandsWhereTheOriginalStoodAndMovesOnItsOwn) {
    GCountedPtr root(new MPersistentComposite);
    root->AddChild(new TestLeaf(1));
    root->AddChild(new TestLeaf(2));
    const std::unique_ptr<MChildIterator> it(root->NewChildIterator());
    auto& array = dynamic_cast<MChildArrayIterator&>(*it);
    // The lambda takes the iterator by value, so it walks a copy from the original's position and
    // leaves the original where it was.
    const auto keysFrom = [](MChildArrayIterator walker) {
        std::vector<uint32_t> keys;
        while (walker.Advance())
            keys.push_back(walker.Current()->Key());
        return keys;
    };
    EXPECT_EQ(keysFrom(array), (std::vector<uint32_t>{1, 2})) << "handed on by value";
    // Moving the original onto the first child makes later copies start after it.
    ASSERT_TRUE(array.Advance());
    EXPECT_EQ(keysFrom(array), (std::vector<uint32_t>{2}));
    EXPECT_EQ(array.Current()->Key(), 1u) << "the original stays where it was";
}

} // namespace
