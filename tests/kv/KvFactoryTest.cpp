/*
 * Checks the class factory that maps class IDs and names to create functions. The library's own
 * classes are registered under fixed IDs and names. KvRegisterClass and the KvUnregister functions
 * change the process-wide registry and raise KvFactoryChanges, while a KvFactory object keeps a
 * table of its own. Each test undoes the registrations it makes. Also covers the range of
 * generated class IDs and KvCollectable's identity-based defaults.
 */
#include "kv/KvFactory.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvFactoryChanges.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "tests/kv/KvTestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds the string from data() and length() rather than relying on a terminator.
std::string text(const KvCString& s) { return std::string(s.data(), s.length()); }

TEST(KvFactory, LibraryClassesAreRegisteredByIdAndName) {
    struct Row {
        KvClassId id;
        const char* name;
    } rows[] = {
        {0x8007, "KvCollectable"},
        {0x805e, "KvHashTable"},
        {0x802b, "KvSet"},
        {0x8025, "KvIdentitySet"},
        {0x8008, "KvCollectableAssociation"},
        {0x805f, "KvCollectableIDAssociation"},
        {0x8033, "KvSlistCollectables"},
        {0x8036, "KvSlistCollectablesStack"},
    };
    // For each library class, creating by ID, creating by name, mapping ID to name and back, and
    // createSameKind on the result must all agree on the row's ID.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<KvCollectable> byId(KvCreateFromFactory(row.id));
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId->classId(), row.id);
        std::unique_ptr<KvCollectable> byName(KvCreateFromFactoryByName(row.name));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->classId(), row.id);
        EXPECT_EQ(text(KvStringIDForClassId(row.id)), row.name);
        EXPECT_EQ(KvClassIdForStringID(row.name), row.id);
        std::unique_ptr<KvCollectable> same(byId->createSameKind());
        EXPECT_EQ(same->classId(), row.id);
    }
    EXPECT_EQ(KvContainer::kClassId, 0x801d);
}

TEST(KvFactory, UnknownIdsAndNames) {
    EXPECT_EQ(KvCreateFromFactory(0x7777), nullptr);
    EXPECT_EQ(KvCreateFromFactoryByName("Nobody"), nullptr);
    EXPECT_EQ(text(KvStringIDForClassId(0x7777)), "NoID");
    EXPECT_EQ(KvClassIdForStringID("Nobody"), 0x8000);
    EXPECT_EQ(text(KvStringID()), "NoID");
}

KvCollectable* makeNumberOne() { return new TestNumber(1); }
KvCollectable* makeNumberTwo() { return new TestNumber(2); }

// A second registration under an ID already taken does not replace that ID's entry. ID entries and
// name entries are kept apart, so unregistering one leaves the other, and each must be removed on
// its own.
TEST(KvFactory, FirstRegistrationStays) {
    KvRegisterClass(&makeNumberOne, 0x0201, "First");
    KvRegisterClass(&makeNumberTwo, 0x0201, "Second");
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(0x0201));
    EXPECT_EQ(static_cast<TestNumber*>(made.get())->value, 1);
    EXPECT_EQ(text(KvStringIDForClassId(0x0201)), "First");
    // The second name was new, so its entry went in with its own create function.
    std::unique_ptr<KvCollectable> second(KvCreateFromFactoryByName("Second"));
    EXPECT_EQ(static_cast<TestNumber*>(second.get())->value, 2);

    KvUnregisterClassId(0x0201);
    EXPECT_EQ(KvCreateFromFactory(0x0201), nullptr);
    EXPECT_EQ(KvClassIdForStringID("First"), 0x0201) << "the name entry stays";
    KvUnregisterClassName("First");
    KvUnregisterClassName("Second");
    EXPECT_EQ(KvClassIdForStringID("First"), KV_NO_CLASS_ID);

    // Registering without a name files the ID under "No_KvStringID", which must then be removed by
    // name as well.
    KvAddToFactory(&makeNumberOne, 0x0202);
    EXPECT_EQ(text(KvStringIDForClassId(0x0202)), "No_KvStringID");
    KvUnregisterClassId(0x0202);
    KvUnregisterClassName("No_KvStringID");
}

// Each create by ID must reflect the latest register or unregister, and KvFactoryChanges must rise
// on every one. The ID is reused with a different create function to show that an earlier lookup
// is not kept.
TEST(KvFactory, CreatingByIdFollowsEveryChangeOfTheRegistration) {
    const uint32_t changes = KvFactoryChanges();
    KvRegisterClass(&makeNumberOne, 0x0203, "Once");
    EXPECT_GT(KvFactoryChanges(), changes);
    std::unique_ptr<KvCollectable> first(KvCreateFromFactory(0x0203));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<TestNumber*>(first.get())->value, 1);
    const uint32_t registered = KvFactoryChanges();
    KvUnregisterClassId(0x0203);
    EXPECT_GT(KvFactoryChanges(), registered);
    EXPECT_EQ(KvCreateFromFactory(0x0203), nullptr);
    KvRegisterClass(&makeNumberTwo, 0x0203, "Again");
    std::unique_ptr<KvCollectable> again(KvCreateFromFactory(0x0203));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<TestNumber*>(again.get())->value, 2);
    KvUnregisterClassId(0x0203);
    KvUnregisterClassName("Once");
    KvUnregisterClassName("Again");

    // A factory of a caller's own changes nothing the process-wide one makes.
    const uint32_t before = KvFactoryChanges();
    {
        // A local factory may even shadow KvCollectable's ID and then remove it; neither step
        // touches the process-wide table or its change count.
        KvFactory own;
        own.addCreateFunction(&makeNumberOne, 0x0204, "Own");
        own.addCreateFunction(&makeNumberOne, KvCollectable::kClassId, "Shadow");
        own.removeCreateFunction(KvCollectable::kClassId);
        EXPECT_EQ(KvCreateFromFactory(0x0204), nullptr);
    }
    EXPECT_EQ(KvFactoryChanges(), before);
    std::unique_ptr<KvCollectable> library(KvCreateFromFactory(KvCollectable::kClassId));
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->classId(), KvCollectable::kClassId);
}

// count() counts ID entries and name entries alike. Two additions give 4, with the nameless one
// filed under "NoID", and removing one ID and one name leaves 2. Removing an ID leaves its name
// entry, so classIdOf still finds 0x0301.
TEST(KvFactory, EntriesOfAFactoryOfItsOwn) {
    KvFactory factory;
    EXPECT_TRUE(factory.hasNone());
    factory.addCreateFunction(&makeNumberOne, 0x0301, "Three");
    factory.addCreateFunction(&makeNumberTwo, 0x0302);
    EXPECT_EQ(factory.count(), 4u);
    EXPECT_EQ(text(factory.stringIDOf(0x0302)), "NoID");
    EXPECT_EQ(factory.getCreateFunction(KvStringID("Three")), &makeNumberOne);
    EXPECT_EQ(factory.getCreateFunction(KvStringID("NoID")), &makeNumberTwo);
    factory.removeCreateFunction(0x0301);
    EXPECT_EQ(factory.getCreateFunction(0x0301), nullptr);
    EXPECT_EQ(factory.classIdOf(KvStringID("Three")), 0x0301);
    factory.removeCreateFunction(KvStringID("Three"));
    EXPECT_EQ(factory.count(), 2u);
    std::unique_ptr<KvCollectable> made(factory.create(0x0302));
    EXPECT_EQ(static_cast<TestNumber*>(made.get())->value, 2);
}

// Generated IDs span 0x9000 to 0xF000 inclusive, and KvNewClassId hands them out consecutively.
// GeneratedNode from the test objects must be found by its name under its class ID.
TEST(KvFactory, GeneratedClassIds) {
    struct Row {
        unsigned id;
        bool generated;
    } rows[] = {{0x8FFF, false}, {0x9000, true}, {0xF000, true}, {0xF001, false}, {751, false}};
    for (const Row& row : rows)
        EXPECT_EQ(KvIsGeneratedClassId(KvClassId(row.id)), row.generated) << row.id;
    KvClassId a = KvNewClassId();
    KvClassId b = KvNewClassId();
    EXPECT_TRUE(KvIsGeneratedClassId(a));
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(KvClassIdForStringID(GeneratedNode::kClassName), GeneratedNode::kClassId);
}

// A bare KvCollectable compares by identity: it is equal only to itself and ordered by address.
// Its hash is the address xored with itself shifted right by 3, with the upper 32 bits then folded
// into the lower; an address of 0x1000 gives 0x1200. A duplicate is a different object, so it is
// not isEqual to the source.
TEST(KvCollectable, BaseBehaviour) {
    KvCollectable a, b;
    EXPECT_TRUE(a.equals(&a));
    EXPECT_FALSE(a.equals(&b));
    EXPECT_EQ(a.compareWith(&a), 0);
    KvCollectable* low = &a < &b ? &a : &b;
    KvCollectable* high = low == &a ? &b : &a;
    EXPECT_EQ(low->compareWith(high), -1);
    EXPECT_EQ(high->compareWith(low), 1);
    uintptr_t address = reinterpret_cast<uintptr_t>(&a);
    uint64_t h = (address >> 3) ^ address;
    EXPECT_EQ(a.hashCode(), uint32_t(h ^ (h >> 32)));
    EXPECT_EQ(a.classId(), 0x8007);
    EXPECT_EQ(a.storedByteCount(), 0u);
    std::unique_ptr<KvCollectable> copy(a.duplicate());
    EXPECT_EQ(copy->classId(), 0x8007);
    EXPECT_FALSE(copy->isEqual(&a));
}

} // namespace
