/*
 * Exercises the singly linked list of untyped pointers and its cursor through their public calls,
 * checking each result against the item order that itemsOf collects. The four file-scope ints
 * serve only as distinct addresses or, through isEven and equalsValue, as values that a predicate
 * reads. Error cases run under KvErrorCapture, which records each reported error text so the test
 * can count the reports and then confirm the list was left unchanged.
 */
#include "kv/KvPtrSList.h"
#include "kv/KvUtility.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int a = 1, b = 2, c = 3, d = 4;

// Collects the items in list order through forEach. The lambda captures nothing, so it converts to
// a plain function pointer, and the vector travels through the void* data argument instead.
std::vector<void*> itemsOf(const KvPtrSList& list) {
    std::vector<void*> items;
    list.forEach(
        [](void* item, void* data) { static_cast<std::vector<void*>*>(data)->push_back(item); },
        &items);
    return items;
}

// The predicate shape that find, indexOf, countIf and removeIf share is the item plus caller data;
// this one ignores the data.
bool isEven(const void* item, void*) { return *static_cast<const int*>(item) % 2 == 0; }

bool equalsValue(const void* item, void* data) {
    return *static_cast<const int*>(item) == *static_cast<int*>(data);
}

TEST(KvPtrSList, InsertsAtEveryPlace) {
    KvPtrSList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.append(&b), &b);
    EXPECT_EQ(list.prepend(&a), &a);
    // The list holds a and b here, so index 2 equals the count and d is appended, giving a, b, d;
    // c then goes in after index 1.
    EXPECT_EQ(list.insertAt(2, &d), &d);
    EXPECT_EQ(list.insertAfterIndex(1, &c), &c);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&a, &b, &c, &d}));
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.last(), &d);
    EXPECT_EQ(list.at(2), &c);
    // at hands back the stored slot by reference, so assigning through it replaces the item in
    // place.
    list.at(2) = &a;
    EXPECT_EQ(list.at(2), &a);

    KvPtrSList copy(list);
    EXPECT_EQ(itemsOf(copy), itemsOf(list));
    copy.removeFirst();
    EXPECT_EQ(list.count(), 4u) << "the copy has nodes of its own";
    // Copy-assigning onto a non-empty list, and then self-assigning, must each leave copy matching
    // list item for item.
    copy = list;
    assignToItself(copy);
    EXPECT_EQ(itemsOf(copy), itemsOf(list));
}

TEST(KvPtrSList, IndexErrors) {
    KvErrorCapture capture;
    KvPtrSList list;
    list.append(&a);
    // With one element, 2 is past the count, so insertAt reports INDEXERR and returns nullptr
    // without inserting anything.
    EXPECT_EQ(list.insertAt(2, &b), nullptr);
    EXPECT_EQ(capture.last(),
              "[INDEXERR] Illegal Index (2) for collection or string with 1 elements");
    EXPECT_EQ(list.insertAfterIndex(1, &b), nullptr);
    EXPECT_EQ(list.at(KV_NPOS), nullptr);
    EXPECT_EQ(capture.last(), "[NPOSINDEX] The value KV_NPOS cannot be used as an index.");
    // at(5) reports an error yet still returns a writable slot; the check below shows that writing
    // to it does not reach the list.
    list.at(5) = &c;
    // Four reports in all, one each from insertAt, insertAfterIndex, at(KV_NPOS) and at(5).
    EXPECT_EQ(capture.count(), 4u);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&a}));
}

TEST(KvPtrSList, FindsCountsAndRemoves) {
    int twoAgain = 2;
    KvPtrSList list;
    // b appears twice by address, and twoAgain has the same value at another address, so lookups
    // by address and lookups by value give different answers.
    for (int* item : {&a, &b, &c, &twoAgain, &b})
        list.append(item);
    int two = 2;
    EXPECT_EQ(list.find(isEven, nullptr), &b);
    EXPECT_EQ(list.findByAddress(&twoAgain), &twoAgain);
    EXPECT_EQ(list.findByAddress(&d), nullptr);
    // Value 2 first occurs at index 1, which is b; twoAgain at index 3 is never reached.
    EXPECT_EQ(list.indexOf(equalsValue, &two), 1u);
    EXPECT_EQ(list.indexOf(isEven, nullptr), 1u);
    EXPECT_EQ(list.indexOf(equalsValue, &d), KV_NPOS);
    // The even items are b, twoAgain and b, giving 3; countByAddress counts only the two b
    // entries.
    EXPECT_EQ(list.countIf(isEven, nullptr), 3u);
    EXPECT_EQ(list.countByAddress(&b), 2u);

    EXPECT_EQ(list.removeByAddress(&b), &b) << "only the first of two";
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&a, &c, &twoAgain, &b}));
    // The first b is already gone, so the first even item left is twoAgain.
    EXPECT_EQ(list.removeIf(isEven, nullptr), &twoAgain);
    EXPECT_EQ(list.removeIf(equalsValue, &d), nullptr);
    EXPECT_EQ(list.removeFirst(), &a);
    EXPECT_EQ(list.last(), &b);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.removeFirst(), nullptr);
}

TEST(KvPtrSListCursor, WalksFindsAndRemovesAhead) {
    KvPtrSList list;
    for (int* item : {&a, &b, &c, &d})
        list.append(item);
    // The cursor starts before the first item, so item() stays null until advance moves it onto a.
    KvPtrSListCursor cursor(list);
    EXPECT_EQ(cursor.item(), nullptr);
    EXPECT_EQ(cursor.advance(), &a);
    // findNext searches from the item after the current one and leaves the cursor on the match.
    EXPECT_EQ(cursor.findNext(isEven, nullptr), &b);
    EXPECT_EQ(cursor.findNext(isEven, nullptr), &d);
    EXPECT_EQ(cursor.findNext(isEven, nullptr), nullptr);
    EXPECT_EQ(cursor.advance(), nullptr) << "stays at the end";

    cursor.reset();
    // After reset, this moves the cursor onto b; later searches and removals look only at items
    // after b.
    EXPECT_EQ(cursor.findNextByAddress(&b), &b);
    EXPECT_EQ(cursor.removeNextByAddress(&a), nullptr) << "only what follows";
    // This removes d, the first even item after b, and does not move the cursor.
    EXPECT_EQ(cursor.removeNextIf(isEven, nullptr), &d);
    EXPECT_EQ(cursor.item(), &b) << "the cursor stays";
    EXPECT_EQ(cursor.insertAfterCurrent(&d), &d);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&a, &b, &d, &c}));
    cursor.reset();
    EXPECT_EQ(cursor.removeNextByAddress(&a), &a);
    EXPECT_EQ(cursor.advance(), &b);
    // Ten steps from b run past the end, so inserting after the current position appends, and a
    // becomes the last item.
    cursor.advance(10);
    EXPECT_EQ(cursor.insertAfterCurrent(&a), &a);
    EXPECT_EQ(list.last(), &a);
}

} // namespace
