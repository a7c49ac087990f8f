/*
 * Checks GResourceMapping, which holds a string id, an external id, an internal id and a key,
 * together with its stored form and equality. It then checks GResourceMappingList, which accepts
 * members only through AddMapping or AddMappings. The list refuses a repeated internal or string
 * id, but not a repeated external id. It finds and removes members by each id. It saves its
 * members followed by a version word that equality ignores. A restore takes whatever was stored, a
 * duplicate shares the members, and CloneTree copies them.
 */
#include "model/GResourceMapping.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<SHORT> internalIds(const GResourceMappingList& list) {
    std::vector<SHORT> ids;
    for (uint32_t i = 0; i < list.ChildCount(); ++i)
        ids.push_back(static_cast<GResourceMapping*>(list.ChildAt(i))->GetInternalId());
    return ids;
}

TEST(GResourceMapping, DefaultsToNoNameAndKeepsItsIdsThroughASave) {
    const GResourceMapping none;
    EXPECT_EQ(none.GetStringId(), 0x0FFFFFFFu);
    EXPECT_EQ(none.GetExternalId(), 0);
    EXPECT_EQ(none.GetInternalId(), 0);

    // Internal id -2 is stored as the 16-bit word 0xFFFE. The saved fields are therefore the
    // object part, version 1, the 32-bit string id and two 16-bit words.
    const GResourceMapping mapping(5001, 0xFFFE, -2, 9);
    EXPECT_EQ(fieldsOnFile(mapping),
              objectPart(mapping) + le32(1) + le32(5001) + le16(0xFFFE) + le16(0xFFFE));
    expectCountsMatchSaves(mapping);
    // The object part is 12 bytes, since the version word sits at offset 12. The fields take 4 + 4
    // + 2 + 2 = 12 more bytes, giving 24 in all.
    EXPECT_EQ(mapping.storedByteCount(), 12u + 12u);
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&mapping)));
        EXPECT_TRUE(mapping.equals(back.get())) << kind.name;
    }

    GResourceMapping target(1, 2, 3, 9);
    std::string bytes = fieldsOnFile(mapping);
    // Overwrites the version word with 2. The read then stops after the version, and the target
    // keeps its own string id 1 and internal id 3.
    bytes.replace(12, 4, le32(2));
    withFile(bytes, [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.GetStringId(), 1u) << "another version stops the read";
    EXPECT_EQ(target.GetInternalId(), 3);

    struct Case {
        const char* what;
        GResourceMapping other;
        bool same;
    };
    // The key takes part in IsSameContents just as the three ids do.
    const Case cases[] = {
        {"equal", GResourceMapping(5001, 0xFFFE, -2, 9), true},
        {"another key", GResourceMapping(5001, 0xFFFE, -2, 8), false},
        {"another string id", GResourceMapping(5002, 0xFFFE, -2, 9), false},
        {"another external id", GResourceMapping(5001, 1, -2, 9), false},
        {"another internal id", GResourceMapping(5001, 0xFFFE, 2, 9), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapping.IsSameContents(&c.other), c.same) << c.what;
    // Assignment carries over the serial number as well as the ids.
    GResourceMapping assigned;
    assigned = mapping;
    EXPECT_TRUE(assigned.IsSameContents(&mapping));
    EXPECT_EQ(assigned.SerialNumber(), mapping.SerialNumber());
}

// A list of key 194 holding (string 5001, external 257, internal 1) and (5002, 257, 2).
class MappingList : public testing::Test {
protected:
    // A successful AddMapping hands the raw pointers to the list, which is why the fixture never
    // deletes them.
    MappingList() {
        EXPECT_TRUE(list.AddMapping(first));
        EXPECT_TRUE(list.AddMapping(second));
    }

    GResourceMappingList list{194};
    GResourceMapping* first = new GResourceMapping(5001, 257, 1);
    GResourceMapping* second = new GResourceMapping(5002, 257, 2);
};

TEST_F(MappingList, RefusesASecondInternalIdOrStringIdButNotExternalId) {
    // Both members carry external id 257. The find returns the first one added.
    EXPECT_EQ(list.FindByExternalId(257), first) << "external ids may repeat";

    struct Case {
        const char* what;
        DWORD stringId;
        WORD externalId;
        SHORT internalId;
        bool added;
    };
    // kNoString counts as a string id like any other: the first mapping without a name is
    // accepted, and a second one is refused.
    const Case cases[] = {
        {"the same string id", 5001, 300, 3, false},
        {"the same internal id", 5003, 258, 1, false},
        {"new ids", 5003, 258, 3, true},
        {"a first mapping without a name", GResourceMapping::kNoString, 259, 4, true},
        {"a second mapping without a name", GResourceMapping::kNoString, 260, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mapping is released only when the list took it. A refused one stays with the
        // unique_ptr and is deleted at the end of the iteration.
        auto mapping = std::make_unique<GResourceMapping>(c.stringId, c.externalId, c.internalId);
        EXPECT_EQ(list.AddMapping(mapping.get()), c.added);
        if (c.added)
            mapping.release();
        else
            EXPECT_EQ(mapping->ReferenceWord(), -1) << "a refused mapping stays the caller's";
    }
    // Accepted members are kept in the order they were added.
    EXPECT_EQ(internalIds(list), (std::vector<SHORT>{1, 2, 3, 4}));
    EXPECT_FALSE(list.AddMapping(first)) << "a member offered again";
    EXPECT_FALSE(list.AddMapping(nullptr));

    // The stack object offered through the plain child adders is ignored. The count stays at 4,
    // and its ReferenceWord stays -1 as for any mapping not held.
    GResourceMapping offered(6000, 1, 10);
    list.AddChild(&offered);
    list.AddFirstChild(&offered);
    EXPECT_EQ(list.ChildCount(), 4u) << "members enter only through AddMapping";
    EXPECT_EQ(offered.ReferenceWord(), -1);
}

TEST_F(MappingList, AddsABatchAsOneByOneWithTheSameRefusals) {
    std::vector<std::unique_ptr<GResourceMapping>> batch;
    const auto offer = [&](DWORD stringId, WORD externalId, SHORT internalId) {
        batch.push_back(std::make_unique<GResourceMapping>(stringId, externalId, internalId));
    };
    // Each entry is checked against the members and against the entries accepted earlier in the
    // same batch. Here the entries with internal ids 3, 6 and 8 are accepted. The null entry is
    // skipped, and the count of accepted entries is returned.
    offer(5001, 300, 3);                        // a member's string id
    offer(5003, 258, 1);                        // a member's internal id
    offer(5003, 258, 3);                        // new
    offer(5004, 259, 3);                        // the internal id of the batch's own
    offer(5003, 260, 5);                        // the string id of the batch's own
    offer(GResourceMapping::kNoString, 261, 6); // the first without a name
    offer(GResourceMapping::kNoString, 262, 7); // a second one
    batch.push_back(nullptr);
    offer(5008, 263, 8); // new, after the refusals
    EXPECT_EQ(list.AddMappings(std::move(batch)), 3u);
    EXPECT_EQ(internalIds(list), (std::vector<SHORT>{1, 2, 3, 6, 8}));
    // The batch entry for internal id 3 that won is the first acceptable one, (5003, 258, 3), not
    // the later (5004, 259, 3).
    EXPECT_EQ(list.FindByInternalId(3)->GetStringId(), 5003u);
    EXPECT_EQ(list.AddMappings({}), 0u);
}

TEST_F(MappingList, TranslatesAndRemovesByEachId) {
    EXPECT_EQ(list.FindByInternalId(2), second);
    EXPECT_EQ(list.FindByStringId(5001), first);
    EXPECT_EQ(list.FindByExternalId(258), nullptr);
    EXPECT_EQ(list.FindByInternalId(3), nullptr);
    EXPECT_EQ(list.FindByStringId(GResourceMapping::kNoString), nullptr);

    // A member that others share stays with them.
    const GCountedPtr shared(second);
    EXPECT_TRUE(list.RemoveByInternalId(2));
    EXPECT_EQ(shared->ReferenceWord(), 0);
    EXPECT_EQ(internalIds(list), (std::vector<SHORT>{1}));
    // The mapping with string id 5002 went with internal id 2, so this removal finds nothing.
    EXPECT_FALSE(list.RemoveByStringId(5002));
    EXPECT_FALSE(list.RemoveByExternalId(300));
    EXPECT_TRUE(list.RemoveByExternalId(257));
    EXPECT_EQ(list.ChildCount(), 0u);

    // After the list is emptied, internal id 1 is free to be used again.
    EXPECT_TRUE(list.AddMapping(new GResourceMapping(7000, 1, 1)));
    EXPECT_TRUE(list.RemoveByStringId(7000));
    EXPECT_EQ(list.ChildCount(), 0u);
}

TEST_F(MappingList, SavesItsMembersThenAVersionItDoesNotCompare) {
    expectCountsMatchSaves(list);
    const std::string fields = fieldsOnFile(list);
    // The first 20 bytes are the 12-byte object part, then the words 1 and 2, and the list ends in
    // version word 1.
    EXPECT_EQ(fields.substr(0, 20), objectPart(list) + le32(1) + le32(2));
    EXPECT_EQ(fields.substr(fields.size() - 4), le32(1));
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&list)));
        EXPECT_TRUE(list.equals(back.get())) << kind.name;
    }

    std::string bytes = savedToFile(&list);
    // A trailing version of 7 still restores to a list equal to the original, because equality
    // ignores the version.
    bytes.replace(bytes.size() - 4, 4, le32(7));
    std::unique_ptr<GResourceMappingList> restored(
        dynamic_cast<GResourceMappingList*>(restoredFromBytes(bytes)));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&list));
    EXPECT_EQ(restored->FindByInternalId(2)->GetStringId(), 5002u);
    std::unique_ptr<GResourceMappingList> copy(list.duplicate());
    EXPECT_EQ(copy->ChildAt(0), first) << "a copy shares the members";
    // A list with key 195 differs from the list with key 194 even though neither has been compared
    // by member.
    const GResourceMappingList otherKey(195);
    EXPECT_FALSE(otherKey.IsSameContents(&list));
}

TEST(GResourceMappingList, FindsOnlyMappingsInARestoredList) {
    // A restore takes whatever the stored list holds; the finds pass over other objects.
    MPersistentComposite stored(194);
    stored.AddChild(new GValueAttribute(257, 1));
    stored.AddChild(new GResourceMapping(5001, 257, 1));
    // Saves a plain composite, patches its class tag at offset 4 to the mapping list's class and
    // appends a version word. The restore therefore yields a list that also holds a
    // GValueAttribute.
    std::string bytes = savedToFile(&stored) + le32(1);
    bytes.replace(4, 2, le16(GResourceMappingList::kClassId));
    std::unique_ptr<GResourceMappingList> restored(
        dynamic_cast<GResourceMappingList*>(restoredFromBytes(bytes)));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->ChildCount(), 2u);
    // The finds pass over the value attribute at index 0 and reach the mapping at index 1.
    EXPECT_EQ(restored->FindByExternalId(257), restored->ChildAt(1));
    EXPECT_EQ(restored->FindByInternalId(1), restored->ChildAt(1));
}

// A deep copy holds copies of the members, every one the list holds, and saves what the
// list saves; a composite's deep copy carries its lists' members along.
TEST(GResourceMappingList, CopiesEveryMemberIntoATreeOfItsOwn) {
    MPersistentComposite stored(194);
    stored.AddChild(new GResourceMapping(5001, 257, 1));
    stored.AddChild(new GValueAttribute(258, 1));
    // This mapping repeats string id 5001 and internal id 1, which AddMapping would refuse but a
    // restore keeps.
    stored.AddChild(new GResourceMapping(5001, 259, 1)); // ids a restore does not check
    std::string bytes = savedToFile(&stored) + le32(1);
    bytes.replace(4, 2, le16(GResourceMappingList::kClassId));
    std::unique_ptr<GResourceMappingList> list(
        dynamic_cast<GResourceMappingList*>(restoredFromBytes(bytes)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ChildCount(), 3u);

    std::unique_ptr<GResourceMappingList> clone(list->CloneTree());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Key(), 194u);
    ASSERT_EQ(clone->ChildCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(clone->ChildAt(i), list->ChildAt(i)) << "a copy, not the member";
        EXPECT_TRUE(clone->ChildAt(i)->IsSameContents(list->ChildAt(i)));
    }
    EXPECT_TRUE(clone->IsSameContents(list.get()));
    // Serial numbers are cleared on both trees, so the byte comparison sees only the remaining
    // content.
    list->ClearSerialNumbers();
    clone->ClearSerialNumbers();
    EXPECT_EQ(savedToFile(clone.get()), savedToFile(list.get()));

    // The copy outlives the list and changes apart from it.
    list.reset();
    EXPECT_EQ(clone->FindByExternalId(259)->GetStringId(), 5001u);
    EXPECT_TRUE(clone->RemoveByExternalId(257));
    EXPECT_EQ(clone->ChildCount(), 2u);

    // Cloning a composite reaches its nested list and copies that list's members too. The copy is
    // looked up by key 84 and must be a different object.
    MPersistentComposite settings(1);
    auto* mappings = new GResourceMappingList(84);
    ASSERT_TRUE(mappings->AddMapping(new GResourceMapping(10550, 284, 28)));
    settings.AddChild(mappings);
    std::unique_ptr<MPersistentObject> copy(settings.CloneTree());
    auto* copied = MClassCast<GResourceMappingList>(copy->FindByKey(84));
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, mappings);
    ASSERT_NE(copied->FindByInternalId(28), nullptr);
    EXPECT_EQ(copied->FindByInternalId(28)->GetExternalId(), 284);
}

} // namespace
