// Who owns what a restore refuses: an element a collection does not keep, an extraction of
// another class. Inside a running restore the object waits for the end of the outermost
// one and goes then, unless a later reference handed it to someone; outside any restore it
// goes at once. Either way what only it held goes with it, and nothing goes twice.
#include "kv/KvBTree.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "kv/kvstore.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/kv/KvTestObjects.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string number(int32_t v) { return le16(TestNumber::kClassId) + le32(uint32_t(v)); }
std::string reference(uint32_t n) { return le16(0xFFFF) + le32(n); }
std::string nil() { return reference(0); }
std::string pair(const std::string& key, const std::string& value) {
    return le16(KvCollectableAssociation::kClassId) + key + value;
}
// A collection's tag and count; its elements follow.
std::string list(uint32_t count) { return le16(KvSlistCollectables::kClassId) + le32(count); }
std::string stack(uint32_t count) { return le16(KvSlistCollectablesStack::kClassId) + le32(count); }
std::string set(uint32_t count) { return le16(KvSet::kClassId) + le32(count); }
std::string dictionary(uint32_t count) { return le16(KvBTreeDictionary::kClassId) + le32(count); }

std::string idError(KvClassId found) {
    return "[ID] Unexpected class ID " + std::to_string(found) + "; should be 32776";
}

// Deletes object and, through the library's collections and pairs, everything it holds,
// each once: what a caller does with a graph it restored.
void deleteDeep(KvCollectable* object, std::set<KvCollectable*>& seen) {
    if (!object || !seen.insert(object).second)
        return;
    std::vector<KvCollectable*> held;
    auto collect = [](KvCollectable* element, void* data) {
        static_cast<std::vector<KvCollectable*>*>(data)->push_back(element);
    };
    if (auto* pairs = dynamic_cast<KvBTreeDictionary*>(object)) {
        pairs->visitPairs(
            [](KvCollectable* key, KvCollectable* value, void* data) {
                static_cast<std::vector<KvCollectable*>*>(data)->push_back(key);
                static_cast<std::vector<KvCollectable*>*>(data)->push_back(value);
            },
            &held);
    } else if (auto* container = dynamic_cast<KvContainer*>(object)) {
        container->forEach(collect, &held);
    } else if (auto* association = dynamic_cast<KvCollectableAssociation*>(object)) {
        held = {association->key(), association->value()};
    }
    for (KvCollectable* element : held)
        deleteDeep(element, seen);
    delete object;
}

void deleteDeep(KvCollectable* object) {
    std::set<KvCollectable*> seen;
    deleteDeep(object, seen);
}

TEST(KvRestoreOwnership, WhatAGraphRefusesGoesAtTheEndOfItsRestoreUnlessSomeoneTookIt) {
    // Each graph is a list, numbered 1, around what is refused; the numbers of the restore
    // are given where a reference uses them.
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> errors;
        int numbersMade;
        int goneWithTheRestore;
    };
    const Case cases[] = {
        {"a number in a dictionary", list(1) + dictionary(1) + number(7), {idError(259)}, 1, 1},
        {"the same, taken by a later reference (3)",
         list(2) + dictionary(1) + number(7) + reference(3),
         {idError(259)},
         1,
         0},
        {"a set in a dictionary, its number taken by a later reference (4)",
         list(2) + dictionary(1) + set(1) + number(7) + reference(4),
         {idError(32811)},
         1,
         0},
        {"a dictionary in a dictionary, with its pair, key and value",
         list(1) + dictionary(1) + dictionary(1) + pair(number(1), number(2)),
         {idError(32772)},
         2,
         2},
        {"a stack holding a pair without a key",
         list(1) + dictionary(1) + stack(1) + pair(nil(), nil()),
         {idError(32822)},
         0,
         0},
        {"the second of two equal numbers in a set",
         list(1) + set(2) + number(5) + number(5),
         {},
         2,
         1},
        {"one number twice in a set (3)", list(1) + set(2) + number(5) + reference(3), {}, 1, 0},
        {"a second pair for a key a dictionary holds",
         list(1) + dictionary(2) + pair(number(1), number(2)) + pair(number(1), number(3)),
         {},
         4,
         2},
        {"one pair in two dictionaries (3), which the first keeps",
         list(2) + dictionary(1) + pair(number(1), nil()) + dictionary(1) + reference(3),
         {},
         1,
         0},
        {"one pair twice in a dictionary (3)",
         list(1) + dictionary(2) + pair(number(1), nil()) + reference(3),
         {},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = TestNumber::destroyed;
        KvErrorCapture errors;
        KvCollectable* restored = nullptr;
        EXPECT_TRUE(restoredFromFile(kMagicBytes + c.list, restored));
        EXPECT_EQ(errors.texts(), c.errors);
        EXPECT_EQ(TestNumber::destroyed - before, c.goneWithTheRestore);
        ASSERT_NE(dynamic_cast<KvSlistCollectables*>(restored), nullptr);
        deleteDeep(restored);
        EXPECT_EQ(TestNumber::destroyed - before, c.numbersMade) << "each number goes once";
    }
}

TEST(KvRestoreOwnership, AnotherClassExtractedInsideARestoreGoesWhenTheRestoreEnds) {
    const std::string listOfSeven = list(1) + number(7);
    const int before = TestNumber::destroyed;
    KvErrorCapture errors;
    withFile(listOfSeven, [&](KvBinaryFile& file) {
        KvRestoreTableScope running;
        KvSet* wanted = nullptr;
        file >> wanted;
        EXPECT_EQ(wanted, nullptr);
        KvCollectable* listed = nullptr;
        EXPECT_FALSE(running.table().objectAt(1, listed)) << "nobody holds the list";
        EXPECT_TRUE(running.table().objectAt(2, listed)) << "the list holds its number";
        EXPECT_EQ(TestNumber::destroyed, before);
    });
    EXPECT_EQ(TestNumber::destroyed - before, 1) << "the list went, and its number with it";
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"[ID] Unexpected class ID 32819; should be 32811"});

    // A reference later in the same restore takes the list: it is the referrer's now.
    withFile(listOfSeven + reference(1), [&](KvBinaryFile& file) {
        KvRestoreTableScope running;
        KvSet* wanted = nullptr;
        file >> wanted;
        KvCollectable* taken = nullptr;
        EXPECT_TRUE(KvRestoreObjectFromFile(file, taken));
        ASSERT_NE(dynamic_cast<KvSlistCollectables*>(taken), nullptr);
        KvCollectable* listed = nullptr;
        EXPECT_TRUE(running.table().objectAt(1, listed));
        EXPECT_EQ(listed, taken);
        deleteDeep(taken);
    });
    EXPECT_EQ(TestNumber::destroyed - before, 2);
}

TEST(KvRestoreOwnership, OutsideARestoreWhatIsRefusedGoesAtOnceWithWhatItHolds) {
    const int before = TestNumber::destroyed;
    KvErrorCapture errors;
    withFile(kMagicBytes + list(2) + number(7) + number(8), [&](KvBinaryFile& file) {
        KvSet* wanted = nullptr;
        file >> wanted;
        EXPECT_EQ(wanted, nullptr);
    });
    EXPECT_EQ(TestNumber::destroyed - before, 2);

    // A dictionary's fields read outside a restore: each element is a graph of its own.
    withFile(le32(2) + kMagicBytes + set(1) + number(4) + kMagicBytes + pair(nil(), number(5)),
             [&](KvBinaryFile& file) {
                 KvBTreeDictionary pairs;
                 pairs.readFieldsFromFile(file);
                 EXPECT_TRUE(pairs.hasNone());
             });
    EXPECT_EQ(TestNumber::destroyed - before, 4) << "the set's number, the keyless pair's value";
    EXPECT_EQ(errors.count(), 2u);
}

TEST(KvRestoreOwnership, AReferenceToWhatItsHolderLetGoInTheSameRestoreIsABadOne) {
    // The holder of number 1 deletes it while the restore still runs (a counted reference
    // let go, a duplicate dropped): the reference that follows must not hand out the freed
    // object.
    const int before = TestNumber::destroyed;
    KvErrorCapture errors;
    withFile(number(7) + reference(1), [&](KvBinaryFile& file) {
        KvRestoreTableScope running;
        KvCollectable* first = nullptr;
        ASSERT_TRUE(KvRestoreObjectFromFile(file, first));
        delete first;
        KvCollectable* again = nullptr;
        EXPECT_FALSE(KvRestoreObjectFromFile(file, again));
        EXPECT_EQ(again, nullptr);
        EXPECT_EQ(errors.texts(), std::vector<std::string>{"[REF] Bad persistence reference"});
        KvCollectable* object = nullptr;
        EXPECT_FALSE(running.table().objectAt(1, object)) << "the table no longer lists it";
    });
    EXPECT_EQ(TestNumber::destroyed - before, 1);

    // Deleted objects are looked up by address from the first one on; later entries, and
    // entries given up by a member read into its holder, stay found.
    withFile(number(1) + number(2) + number(3) + reference(3), [&](KvBinaryFile& file) {
        KvRestoreTableScope running;
        KvCollectable* one = nullptr;
        KvCollectable* two = nullptr;
        KvCollectable* three = nullptr;
        ASSERT_TRUE(KvRestoreObjectFromFile(file, one));
        ASSERT_TRUE(KvRestoreObjectFromFile(file, two));
        delete one;
        ASSERT_TRUE(KvRestoreObjectFromFile(file, three));
        KvCollectable* referred = nullptr;
        EXPECT_TRUE(KvRestoreObjectFromFile(file, referred));
        EXPECT_EQ(referred, three);
        EXPECT_EQ(running.table().holdersOf(three), 2u);
        EXPECT_EQ(running.table().holdersOf(two), 1u);
        running.table().disown(three); // the second holder refuses it after all
        EXPECT_EQ(running.table().holdersOf(three), 1u);
        delete two;
        delete three;
        EXPECT_EQ(running.table().holdersOf(three), 0u);
    });
}

TEST(KvRestoreOwnership, AWalkOfTheTableAfterDropUnownedMeetsEachLiveObjectOnce) {
    // How a caller that keeps the restore open deletes all it made (the fuzz targets do):
    // a refused dictionary with a pair whose value a later pair shares.
    const std::string graph =
        dictionary(2) + dictionary(1) + pair(number(1), number(2)) + pair(number(3), reference(5));
    const int before = TestNumber::destroyed;
    KvErrorCapture errors;
    withFile(graph, [&](KvBinaryFile& file) {
        KvRestoreTableScope running;
        KvCollectable* restored = nullptr;
        EXPECT_TRUE(KvRestoreObjectFromFile(file, restored));
        running.table().dropUnowned();
        EXPECT_EQ(TestNumber::destroyed - before, 1) << "the key only the refused pair held";
        KvCollectable* object = nullptr;
        for (uint32_t n = 1; n < running.table().count(); ++n) {
            if (running.table().objectAt(n, object))
                if (auto* pairs = dynamic_cast<KvBTreeDictionary*>(object))
                    pairs->KvBTree::removeAll();
        }
        for (uint32_t n = 1; n < running.table().count(); ++n) {
            if (running.table().objectAt(n, object))
                delete object;
        }
    });
    EXPECT_EQ(TestNumber::destroyed - before, 3);
    EXPECT_EQ(errors.count(), 1u);
}

} // namespace
