/*
 * Checks the option value lists GOptMediaComposite and GBookletComposite, which hold an owner id,
 * an auxiliary value and a list of 16-bit values. A lookup outside the list answers 0xFFFF.
 * Comparison covers class, owner and values, and a duplicate holds its own list. After the flagged
 * part, the stored form is a version word, the owner, the auxiliary value, a 32-bit count and the
 * values. ownFields builds that tail for owner 3, auxiliary value 7 and values 5 and 9, and its
 * count can be replaced to test how restores treat a count that does not fit the input.
 */
#include "kv/KvFactory.h"
#include "model/GBookletComposite.h"
#include "model/GOptMediaComposite.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The own fields of a list of owner 3, auxiliary value 7 and the values 5 and 9.
std::string ownFields(uint32_t count = 2) {
    // Owner, auxiliary value and count take 8 bytes, followed by 2 bytes per value.
    return le16(3) + le16(7) + le32(count) + le16(5) + le16(9);
}

TEST(GOptMediaComposite, AnswersItsMediaByIndex) {
    GOptMediaComposite tray(3, 7);
    EXPECT_EQ(tray.GetTrayId(), 3);
    EXPECT_EQ(tray.GetMediaCount(), 0);
    // An index with no value answers 0xFFFF, for an empty list as for an index past the end.
    EXPECT_EQ(tray.GetMedia(0), 0xFFFF) << "empty";

    tray.AddMedia(5);
    tray.AddMedia(9);
    EXPECT_EQ(tray.GetMediaCount(), 2);
    EXPECT_EQ(tray.GetMedia(0), 5);
    EXPECT_EQ(tray.GetMedia(1), 9);
    EXPECT_EQ(tray.GetMedia(2), 0xFFFF);
    EXPECT_EQ(tray.GetMedia(-1), 0xFFFF) << "a negative index is out of range too";
    // SHORT(0x8000) is the most negative index.
    EXPECT_EQ(tray.GetMedia(SHORT(0x8000)), 0xFFFF);
}

TEST(GBookletComposite, AddsItsValuesInPairs) {
    GBookletComposite booklet(12, 0);
    EXPECT_EQ(booklet.GetOwnerId(), 12);
    // AddPair appends both values, so one call makes two items.
    booklet.AddPair(2, 3);
    EXPECT_EQ(booklet.GetItemCount(), 2);
    EXPECT_EQ(booklet.GetItem(0), 2);
    EXPECT_EQ(booklet.GetItem(1), 3);
    EXPECT_EQ(booklet.GetItem(2), 0xFFFF);
}

TEST(GOptionValueList, IsAPlainAttributeOfItsOwnClass) {
    const GOptMediaComposite media;
    const GBookletComposite booklet;
    EXPECT_EQ(media.classId(), 796);
    EXPECT_EQ(booklet.classId(), 794);
    for (const MFlaggedObject* list : {static_cast<const MFlaggedObject*>(&media),
                                       static_cast<const MFlaggedObject*>(&booklet)}) {
        EXPECT_TRUE(list->IsClassId(list->classId()));
        EXPECT_TRUE(list->IsClassId(753));
        EXPECT_TRUE(list->IsClassId(751));
        EXPECT_FALSE(list->IsClassId(757)) << "no attribute composite, despite the name";
        EXPECT_EQ(list->Key(), 0u);
        std::unique_ptr<KvCollectable> made(KvCreateFromFactory(list->classId()));
        EXPECT_NE(made, nullptr);
    }
    EXPECT_STREQ(KvStringIDForClassId(796).data(), "GOptMediaComposite");
    EXPECT_STREQ(KvStringIDForClassId(794).data(), "GBookletComposite");

    GOptMediaComposite tray(1, 0);
    // A value list gives no child iterator.
    EXPECT_EQ(tray.NewChildIterator(), nullptr);
    // Apply answers 1 with or without a visitor and visits nothing.
    EXPECT_EQ(tray.Apply(nullptr), 1);
    RecordingVisitor visitor;
    EXPECT_EQ(tray.Apply(&visitor), 1);
    EXPECT_TRUE(visitor.visits.empty());
}

TEST(GOptionValueList, ComparesOwnerAndValuesButNotTheAuxiliaryValue) {
    GOptMediaComposite tray(3, 7);
    tray.AddMedia(5);
    GOptMediaComposite other(3, 8);
    other.AddMedia(5);
    other.SetFlag(0);
    EXPECT_TRUE(other.IsSameContents(&tray)) << "auxiliary value and flag take no part";
    other.AddMedia(6);
    EXPECT_FALSE(other.IsSameContents(&tray));
    const GOptMediaComposite empty(3, 7);
    // A temporary is enough here, since the comparison only reads both sides.
    EXPECT_FALSE(GOptMediaComposite(4, 7).IsSameContents(&empty)) << "another owner";
    GBookletComposite booklet(3, 7);
    booklet.AddPair(5, 0);
    GOptMediaComposite sameValues(3, 7);
    sameValues.AddMedia(5);
    sameValues.AddMedia(0);
    // A booklet and a tray with equal owner and values still differ by class.
    EXPECT_FALSE(sameValues.IsSameContents(&booklet)) << "another class";
}

TEST(GOptionValueList, DuplicatesOwnTheirValues) {
    auto* tray = new GOptMediaComposite(3, 7);
    tray->SetKey(40);
    tray->AddMedia(5);
    std::unique_ptr<GOptMediaComposite> copy(tray->duplicate());
    EXPECT_TRUE(copy->IsSameContents(tray));
    EXPECT_EQ(copy->SerialNumber(), tray->SerialNumber());
    copy->AddMedia(6);
    // The source is deleted before the copy is read, which shows the copy's values live in storage
    // of their own.
    delete tray;
    EXPECT_EQ(copy->GetMediaCount(), 2);
    EXPECT_EQ(copy->GetMedia(0), 5);

    GOptMediaComposite source(3, 7);
    source.AddMedia(1);
    { std::unique_ptr<GOptMediaComposite> duplicate(source.duplicate()); }
    EXPECT_EQ(source.GetMedia(0), 1) << "deleting a duplicate leaves the source's list";
}

TEST(GOptionValueList, StoresOwnerAuxiliaryValueAndValues) {
    GOptMediaComposite tray(3, 7);
    tray.SetKey(41);
    const uint32_t empty = tray.storedByteCount();
    // An empty list stores 20 bytes of flagged part and 12 bytes of version, owner, auxiliary
    // value and count.
    EXPECT_EQ(empty, 20u + 12u);
    tray.AddMedia(5);
    tray.AddMedia(9);
    EXPECT_EQ(fieldsOnFile(tray), flaggedPart(tray) + le32(2) + ownFields());
    tray.AddMedia(11);
    // Each value adds 2 bytes, so three values add 6.
    EXPECT_EQ(tray.storedByteCount(), empty + 6u) << "three values";
    expectCountsMatchSaves(tray);

    GBookletComposite booklet(3, 7);
    booklet.AddPair(4, 8);
    // Both classes must round-trip through every stream kind.
    for (const MPersistentObject* list : {static_cast<const MPersistentObject*>(&tray),
                                          static_cast<const MPersistentObject*>(&booklet)}) {
        for (const StreamKind& kind : allStreamKinds()) {
            std::unique_ptr<KvCollectable> back(kind.restore(kind.save(list)));
            EXPECT_TRUE(list->equals(back.get())) << kind.name;
        }
    }
}

// Versions up to 2 are read whole; a later one gives its owner id and auxiliary value but
// keeps the values held.
TEST(GOptionValueList, RestoresVersionsUpToItsOwn) {
    // The target already holds the value 60, so a read that kept it would show a count of 3
    // instead of 2.
    for (uint32_t version : {0u, 1u, 2u}) {
        GOptMediaComposite target(1, 1);
        target.AddMedia(60);
        withFile(flaggedPart(target) + le32(version) + ownFields(),
                 [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
        EXPECT_EQ(target.GetTrayId(), 3) << version;
        EXPECT_EQ(target.GetMediaCount(), 2) << version;
        EXPECT_EQ(target.GetMedia(1), 9) << version;
    }

    GOptMediaComposite later(1, 1);
    later.AddMedia(60);
    withFile(flaggedPart(later) + le32(3) + ownFields(),
             [&](KvBinaryFile& file) { later.readFieldsFromFile(file); });
    EXPECT_EQ(later.GetTrayId(), 3);
    EXPECT_EQ(later.GetMediaCount(), 1);
    EXPECT_EQ(later.GetMedia(0), 60);
    // Saving after the later version writes version 2, the owner 3 and auxiliary value 7 taken
    // from the stream, and the single kept value 60.
    EXPECT_EQ(fieldsOnFile(later),
              flaggedPart(later) + le32(2) + le16(3) + le16(7) + le32(1) + le16(60))
        << "the auxiliary value came from the stream";
}

TEST(GOptionValueList, BoundsTheStoredCountByTheInput) {
    GBookletComposite target;
    // A count of 0xFFFFFFFF with only two values after it restores those two values.
    withFile(flaggedPart(target) + le32(2) + ownFields(0xFFFFFFFF),
             [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.GetOwnerId(), 3);
    EXPECT_EQ(target.GetItemCount(), 2);
    EXPECT_EQ(target.GetItem(1), 9);
}

} // namespace
