/*
 * Tests the singly linked list of collectables and its stack variant. It covers positional
 * inserts, lookups and removals that compare elements by value rather than by address, equality
 * that depends on class and order, index errors, the iterator's stepping and removal, and saving
 * and restoring through files and streams. The TestNumber value field decides equality, and
 * valuesOf reads that field in list order. The tests themselves delete whatever a restore made.
 */
#include "kv/KvSlistCollectables.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

TEST(KvSlistCollectables, SequenceOperations) {
    TestNumber one(1), two(2), three(3), four(4);
    KvSlistCollectables list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    // insertAt accepts an index equal to the count, so index 0 on the empty list and then index 1
    // both succeed, and the second call appends.
    EXPECT_EQ(list.insertAt(0, &two), &two);
    EXPECT_EQ(list.insertAt(1, &four), &four) << "at the count: appended";
    EXPECT_EQ(list.last(), &four);
    list.prepend(&one);
    list.insertAfterIndex(1, &three);
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(list.first(), &one);
    EXPECT_EQ(list.itemAt(2), &three);
    // indexOf returns a signed position, and -1 when no element is equal.
    EXPECT_EQ(list.indexOf(&three), 2);
    TestNumber five(5);
    EXPECT_EQ(list.indexOf(&five), -1);
    // itemAt returns the slot by reference, so this replaces element 0, which is one, with five.
    list.itemAt(uint32_t(0)) = &five;
    EXPECT_EQ(list.first(), &five);

    TestNumber again(2);
    list.append(&again);
    // countOf compares by value, so two and again, both holding 2, are each counted.
    EXPECT_EQ(list.countOf(&again), 2u);
    EXPECT_EQ(list.take(&again), &two) << "the first equal element goes";
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{5, 3, 4, 2}));
    EXPECT_EQ(list.last(), &again);
    EXPECT_EQ(list.take(&again), &again);
    EXPECT_EQ(list.last(), &four) << "the last link follows a removal at the end";
    // five has replaced one and no remaining element holds 1, so nothing is taken.
    EXPECT_EQ(list.take(&one), nullptr);
}

TEST(KvSlistCollectables, PositionsOutOfRangeRaiseTheIndexErrors) {
    TestNumber one(1);
    KvSlistCollectables list;
    KvErrorCapture errors;
    EXPECT_EQ(list.itemAt(uint32_t(0)), nullptr);
    EXPECT_EQ(list.insertAt(1, &one), nullptr);
    list.append(&one);
    EXPECT_EQ(list.insertAfterIndex(1, &one), nullptr);
    // Per the NPOSINDEX text expected below, this index is KV_NPOS; the slot it returns is
    // written, yet the count stays 1.
    KvCollectable*& slot = list.itemAt(0xFFFFFFFFu);
    slot = &one; // the handler returned: the slot belongs to no list
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{
                  "[INDEXERR] Illegal Index (0) for collection or string with 0 elements",
                  "[INDEXERR] Illegal Index (1) for collection or string with 0 elements",
                  "[INDEXERR] Illegal Index (1) for collection or string with 1 elements",
                  "[NPOSINDEX] The value KV_NPOS cannot be used as an index."}));
}

TEST(KvSlistCollectables, EqualityByClassAndOrderedContents) {
    TestNumber a(1), b(2), alsoA(1);
    KvSlistCollectables x, y, z;
    x.append(&a);
    x.append(&b);
    y.append(&alsoA);
    y.append(&b);
    z.append(&b);
    z.append(&a);
    EXPECT_TRUE(x.equals(&y));
    EXPECT_FALSE(x.equals(&z));
    KvSlistCollectablesStack stack;
    stack.push(&b);
    stack.push(&a);
    // The stack is a different class, so equality fails whichever side it is compared from.
    EXPECT_FALSE(x.equals(&stack));
    EXPECT_FALSE(stack.equals(&x));
    std::unique_ptr<KvCollectable> copy(stack.duplicate());
    EXPECT_TRUE(stack.equals(copy.get()));
}

TEST(KvSlistCollectables, StackPopsWhatItPushedLast) {
    TestNumber a(1), b(2);
    KvSlistCollectablesStack stack;
    EXPECT_EQ(stack.pop(), nullptr);
    stack.push(&a);
    // add pushes on a stack, so b is on top; neither the refused append nor takeAndDelete changes
    // the count, which stays 2.
    stack.add(&b);
    EXPECT_EQ(stack.top(), &b);
    EXPECT_EQ(stack.append(&a), nullptr);
    stack.takeAndDelete(&a);
    EXPECT_EQ(stack.count(), 2u);

    std::stringstream data;
    {
        KvBinaryOutputStream out(data);
        stack.saveGraphToStream(out);
    }
    EXPECT_EQ(stack.take(&a), &b) << "take pops, whatever it is given";
    EXPECT_EQ(stack.pop(), &a);

    KvBinaryInputStream in(data);
    KvCollectable* restored = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromStream(in, restored));
    std::unique_ptr<KvSlistCollectablesStack> copy(
        dynamic_cast<KvSlistCollectablesStack*>(restored));
    ASSERT_NE(copy, nullptr);
    // The restored stack holds newly made numbers, so each popped one goes into a unique_ptr to be
    // deleted.
    std::unique_ptr<KvCollectable> top(copy->pop());
    std::unique_ptr<KvCollectable> under(copy->pop());
    EXPECT_EQ(static_cast<TestNumber*>(top.get())->value, 2) << "the saved top is the top again";
    EXPECT_EQ(static_cast<TestNumber*>(under.get())->value, 1);
}

TEST(KvSlistCollectables, IteratorWalksFrontToBack) {
    TestNumber a(1), b(2), c(1), d(3);
    KvSlistCollectables list;
    for (TestNumber* n : {&a, &b, &c, &d})
        list.append(n);
    KvSlistCollectablesIterator it(list);
    // A fresh iterator stands before the first element, so key() is null until next() is called.
    EXPECT_EQ(it.key(), nullptr);
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.key(), &a);
    TestNumber one(1);
    // findNext compares by value starting after a, passes over b and stops on c, which also holds
    // 1.
    EXPECT_EQ(it.findNext(&one), &c);
    EXPECT_EQ(it.remove(), &c);
    EXPECT_EQ(it.key(), &b) << "after a removal the iterator stands on the element before";
    EXPECT_EQ(it.remove(), &b);
    EXPECT_EQ(it.key(), &a);
    EXPECT_EQ(it.next(), &d);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_EQ(it.key(), nullptr);
    // Once past the end, key() is null and remove has nothing to take.
    EXPECT_EQ(it.remove(), nullptr);
    it.reset();
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.remove(), &a);
    // Removing the first element leaves no element before it, so the iterator stands before the
    // list and next() yields d.
    EXPECT_EQ(it.key(), nullptr);
    EXPECT_EQ(it.next(), &d);
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{3}));
    EXPECT_EQ(list.last(), &d);
}

TEST(KvSlistCollectables, SavedListLayout) {
    TestNumber five(5);
    KvSlistCollectables list;
    list.append(&five);
    list.append(&five);
    // five is written once and its second entry becomes a reference; graphStoredByteCount must
    // equal the saved size exactly.
    const std::string bytes = savedToFile(&list);
    EXPECT_EQ(hexOf(bytes), "88 88 00 00 33 80 02 00 00 00 03 01 05 00 00 00 FF FF 02 00 00 00");
    EXPECT_EQ(list.graphStoredByteCount(), bytes.size());

    withFile(bytes, [](KvBinaryFile& file) {
        KvSlistCollectables* copy = nullptr;
        file >> copy;
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->count(), 2u);
        // Both entries restore to one object, so it is deleted only once, before the list itself.
        EXPECT_EQ(copy->first(), copy->last());
        delete copy->first();
        delete copy;
    });
}

TEST(KvSlistCollectables, ANilElementKeepsItsPlaceWhenRestored) {
    TestNumber a(1), b(2);
    KvSlistCollectables list;
    list.append(&a);
    // The null element is saved in its position, so the restored list has three entries with null
    // at index 1.
    list.append(nullptr);
    list.append(&b);
    withFile(savedToFile(&list), [](KvBinaryFile& file) {
        KvSlistCollectables* copy = nullptr;
        file >> copy;
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->count(), 3u);
        EXPECT_EQ(copy->itemAt(1), nullptr);
        ASSERT_NE(copy->itemAt(2), nullptr);
        EXPECT_EQ(static_cast<TestNumber*>(copy->itemAt(2))->value, 2);
        // deleteAll frees the restored numbers, and then the list itself is deleted.
        copy->deleteAll();
        delete copy;
    });
}

TEST(KvSlistCollectables, DeleteAllDeletesAnElementHeldTwiceOnce) {
    int before = TestNumber::destroyed;
    KvSlistCollectables list;
    TestNumber* x = new TestNumber(1);
    list.append(x);
    list.append(new TestNumber(2));
    // x is held twice, and deleteAll must destroy it only once, so two objects are destroyed in
    // all and the list ends up empty.
    list.append(x);
    list.deleteAll();
    EXPECT_EQ(TestNumber::destroyed - before, 2);
    EXPECT_TRUE(list.hasNone());
}

} // namespace
