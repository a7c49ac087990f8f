/*
 * Tests a singly linked and a doubly linked intrusive list, each framed by a head and a tail
 * sentinel, together with a cursor for each list. Test structs derive from the link types, so a
 * link taken from a list can be cast back to its element. The checks cover the sentinel shape of
 * an empty list, insertion and removal by position and by link, and absent, null or out-of-range
 * arguments. They also cover where a cursor lands after it removes the link it stands on. Range
 * errors go through the error channel, which KvErrorCapture records.
 */
#include "kv/KvIntrusiveList.h"
#include "kv/KvUtility.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The link comes from the base class, so a KvSLink* found in the list can be cast back to Item.
struct Item : KvSLink {
    explicit Item(int v) : value(v) {}
    int value;
};

struct DItem : KvDLink {
    explicit DItem(int v) : value(v) {}
    int value;
};

// Walks front to back until the tail sentinel or a null link; every link in the list must be an
// Item for the cast to hold.
std::vector<int> valuesOf(const KvIntrusiveSList& list) {
    std::vector<int> values;
    for (KvSLink* link = list.first(); link && link != list.tail(); link = link->next)
        values.push_back(static_cast<Item*>(link)->value);
    return values;
}

// Reads forward, then from the tail back to the head, inserting at the front so both vectors end
// in the same order; any broken prev pointer shows as a mismatch.
std::vector<int> valuesOf(KvIntrusiveDList& list) {
    std::vector<int> values;
    for (KvDLink* link = list.first(); link && link != list.tail(); link = link->next)
        values.push_back(static_cast<DItem*>(link)->value);
    // The backward chain must tell the same story.
    std::vector<int> backwards;
    for (KvDLink* link = list.tail()->prev; link != list.head(); link = link->prev)
        backwards.insert(backwards.begin(), static_cast<DItem*>(link)->value);
    EXPECT_EQ(values, backwards);
    return values;
}

// The sentinel invariants of an empty singly linked list.
void expectEmpty(KvIntrusiveSList& list) {
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.head()->next, list.tail());
    // The tail sentinel points at itself, so following next from the tail never yields null.
    EXPECT_EQ(list.tail()->next, list.tail());
    // With no entries the last link is the head, so linkAfter(lastLink(), x) still appends.
    EXPECT_EQ(list.lastLink(), list.head());
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
}

TEST(KvIntrusiveSList, InsertAndRemoveAtTheEnds) {
    Item a(1), b(2), c(3), d(4);
    KvIntrusiveSList list;
    expectEmpty(list);

    // In an empty list 0 is also the count, the one position an insert may use; the call returns
    // the inserted link.
    EXPECT_EQ(list.insertAt(0, &b), &b);
    list.linkAfter(list.head(), &a);
    EXPECT_EQ(list.insertAt(2, &c), &c) << "the count itself appends";
    EXPECT_EQ(list.last(), &c);
    list.linkAfter(list.lastLink(), &d);
    EXPECT_EQ(list.last(), &d);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(d.next, list.tail());
    EXPECT_EQ(list.linkAt(2), &c);
    EXPECT_TRUE(list.contains(&b));
    EXPECT_FALSE(list.contains(nullptr));
    EXPECT_EQ(list.predecessorOf(&a), list.head());
    EXPECT_EQ(list.predecessorOf(&c), &b);

    // unlinkAfter takes out the link after its argument and clears that link's next.
    EXPECT_EQ(list.unlinkAfter(&c), &d);
    EXPECT_EQ(list.last(), &c) << "the previous link becomes the last";
    EXPECT_EQ(d.next, nullptr);
    EXPECT_EQ(list.unlinkAfter(&c), nullptr) << "nothing follows the last link";
    EXPECT_EQ(list.unlinkAfter(nullptr), nullptr);
    EXPECT_EQ(list.removeAt(0), &a);
    EXPECT_EQ(list.remove(&c), &c);
    EXPECT_EQ(list.last(), &b);
    EXPECT_EQ(list.remove(&b), &b);
    expectEmpty(list);

    // A list built from one link holds it at once, its next pointing at the tail.
    KvIntrusiveSList one(&a);
    EXPECT_EQ(one.count(), 1u);
    EXPECT_EQ(one.last(), &a);
    EXPECT_EQ(a.next, one.tail());
}

TEST(KvIntrusiveSList, RemovingAnAbsentLinkChangesNothing) {
    Item a(1), b(2), stranger(9);
    KvIntrusiveSList list;
    list.insertAt(0, &a);
    list.insertAt(1, &b);
    // A stranger or null leaves the count and the tail's self-link unchanged.
    EXPECT_EQ(list.remove(&stranger), nullptr);
    EXPECT_EQ(list.remove(nullptr), nullptr);
    EXPECT_EQ(list.predecessorOf(&stranger), nullptr);
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.tail()->next, list.tail());
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2}));
}

TEST(KvIntrusiveSList, PositionsAreBoundsChecked) {
    // The capture records each error reported in this scope; four calls below fail, as the final
    // count asserts.
    KvErrorCapture capture;
    Item a(1), b(2);
    KvIntrusiveSList list;
    // linkAt needs an existing link, so even 0 is out of range on an empty list, though
    // insertAt(0) is allowed there.
    EXPECT_EQ(list.linkAt(0), nullptr);
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (0) for collection or string with 0 elements");
    // KV_NPOS draws its own error, not the ordinary range message.
    EXPECT_EQ(list.linkAt(KV_NPOS), nullptr);
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    list.insertAt(0, &a);
    // With one link only positions 0 and 1 take an insert; 2 is rejected and nothing is linked.
    EXPECT_EQ(list.insertAt(2, &b), nullptr);
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (2) for collection or string with 1 elements");
    EXPECT_EQ(list.removeAt(1), nullptr);
    EXPECT_EQ(*capture.errors().back().type, typeid(KvIndexError));
    EXPECT_EQ(capture.count(), 4u);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1}));
}

TEST(KvIntrusiveSListCursor, WalksAndEdits) {
    Item a(1), b(2), c(3), x(7);
    KvIntrusiveSList list;
    for (Item* item : {&a, &b, &c})
        list.linkAfter(list.lastLink(), item);

    // A fresh cursor stands on the head sentinel, which current() and advance report as nullptr.
    KvIntrusiveSListCursor cursor(list);
    EXPECT_EQ(cursor.advance(0), nullptr) << "a fresh cursor stands on the head";
    EXPECT_EQ(cursor.advance(), &a);
    EXPECT_TRUE(cursor.atFirst());
    // Removing the current link steps the cursor back to its predecessor, here the head.
    EXPECT_EQ(cursor.removeCurrent(), &a);
    EXPECT_EQ(cursor.current(), nullptr) << "back on the head sentinel";
    EXPECT_EQ(cursor.advance(), &b) << "the new first link";
    cursor.insertAfterCurrent(&x);
    EXPECT_EQ(cursor.advance(2), &c);
    EXPECT_TRUE(cursor.atLast());
    // Once on the tail, inserting after it appends, giving the order 2, 7, 3, 1.
    EXPECT_EQ(cursor.advance(5), nullptr) << "stops on the tail sentinel";
    cursor.insertAfterCurrent(&a);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{2, 7, 3, 1}));
    EXPECT_EQ(list.last(), &a);
    // The tail sentinel cannot be removed, so the list stays as it is.
    EXPECT_EQ(cursor.removeCurrent(), nullptr);

    EXPECT_EQ(cursor.toLast(), &a);
    EXPECT_EQ(cursor.removeCurrent(), &a);
    EXPECT_EQ(cursor.current(), &c);
    EXPECT_EQ(cursor.toFirst(), &b);

    // After reset, toFirst and toLast return the tail sentinel itself rather than nullptr.
    list.reset();
    EXPECT_EQ(cursor.toFirst(), list.tail());
    EXPECT_EQ(cursor.toLast(), list.tail()) << "an empty list's last is the tail";
    EXPECT_FALSE(cursor.atFirst());
    EXPECT_FALSE(cursor.atLast());
}

TEST(KvIntrusiveDList, InsertAndRemoveAtTheEnds) {
    // Each value equals its index, so linkAt(i) can be compared with &items[i].
    DItem items[] = {DItem(0), DItem(1), DItem(2), DItem(3), DItem(4)};
    KvIntrusiveDList list;
    // In an empty list each sentinel's outward pointer refers to itself and its inward pointer to
    // the other sentinel.
    EXPECT_EQ(list.head()->next, list.tail());
    EXPECT_EQ(list.head()->prev, list.head());
    EXPECT_EQ(list.tail()->next, list.tail());
    EXPECT_EQ(list.tail()->prev, list.head());

    // Positions shift as links go in: 2; then 0 before it; then 4 at position 2, the end; then 1
    // after 0; then 3 at position 3, between 2 and 4.
    list.insertAt(0, &items[2]);
    list.insertAt(0, &items[0]);
    list.insertAt(2, &items[4]);
    list.linkAfter(&items[0], &items[1]);
    list.insertAt(3, &items[3]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{0, 1, 2, 3, 4}));
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.linkAt(i), &items[i]) << "from whichever end is nearer";
    EXPECT_EQ(list.predecessorOf(&items[0]), list.head());
    EXPECT_EQ(list.first(), &items[0]);
    EXPECT_EQ(list.last(), &items[4]);

    EXPECT_EQ(list.removeAt(4), &items[4]);
    EXPECT_EQ(list.unlink(&items[0]), &items[0]);
    EXPECT_EQ(items[0].next, nullptr);
    EXPECT_EQ(list.unlink(nullptr), nullptr);
    // The head sentinel cannot be unlinked.
    EXPECT_EQ(list.unlink(list.head()), nullptr);
    DItem stranger(9);
    EXPECT_EQ(list.remove(&stranger), nullptr);
    EXPECT_EQ(list.remove(&items[2]), &items[2]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.count(), 2u);

    KvErrorCapture capture;
    // With two links, 2 is the append position, so 3 is rejected and nothing is inserted.
    EXPECT_EQ(list.insertAt(3, &items[0]), nullptr);
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (3) for collection or string with 2 elements");
    EXPECT_EQ(list.linkAt(KV_NPOS), nullptr);
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 3}));
}

TEST(KvIntrusiveDListCursor, StepsBothWaysAndEdits) {
    DItem a(1), b(2), c(3), x(7);
    KvIntrusiveDList list;
    for (DItem* item : {&a, &b, &c})
        list.linkAfter(list.tail()->prev, item);

    KvIntrusiveDListCursor cursor(list);
    EXPECT_EQ(cursor.stepBack(), nullptr) << "stays on the head sentinel";
    EXPECT_EQ(cursor.stepForward(2), &b);
    EXPECT_EQ(cursor.stepBack(), &a);
    EXPECT_TRUE(cursor.atFirst());
    EXPECT_EQ(cursor.stepForward(9), nullptr);
    // Stepping back from the tail reaches the last link.
    EXPECT_EQ(cursor.stepBack(), &c);
    EXPECT_TRUE(cursor.atLast());

    cursor.insertAfterCurrent(&x);
    // The removed link's predecessor becomes current, as in the singly linked cursor.
    EXPECT_EQ(cursor.removeCurrent(), &c);
    EXPECT_EQ(cursor.current(), &b) << "moves to the previous link";
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 7}));

    cursor.toFirst();
    EXPECT_EQ(cursor.removeCurrent(), &a);
    EXPECT_EQ(cursor.current(), nullptr);
    EXPECT_EQ(cursor.stepForward(), &b);
    EXPECT_EQ(cursor.toLast(), &x);

    list.reset();
    // Once the list is reset the cursor lands on the tail sentinel, which removeCurrent refuses.
    EXPECT_EQ(cursor.toLast(), list.tail());
    EXPECT_EQ(cursor.removeCurrent(), nullptr);
}

} // namespace
