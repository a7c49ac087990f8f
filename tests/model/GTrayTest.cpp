/*
 * Checks that GTray keeps the values it is built with and owns the GMedia it is given. Copies,
 * assignments and duplicate each get a media of their own, TakeMedia hands the media out, and
 * SetMedia replaces it. It also covers how trays compare, including their media, and registration
 * with the factory and dispatch through VisitTray. The last part is the stored form: a flag word
 * says whether a media follows, and a restore drops, keeps or refuses the media depending on what
 * it reads. letter and upperTray build fresh samples, so each tray is given a media no other tray
 * holds.
 */
#include "model/GTray.h"
#include "kv/KvFactory.h"
#include "model/GAttributeComposite.h"
#include "model/GAttributeVisitor.h"
#include "model/GBin.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Returns a new heap media each call, which the receiving tray takes over. Only the media id
// varies, so trays built with ids 2 and 3 differ in their media alone.
GMedia* letter(WORD mediaId = 2) {
    return new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, mediaId, 600, 600, 190,
                      0, "", "Plain");
}

// Argument order as read back by the getters: display number 7001, name, tray id 28, first value
// 5, second value -6, capacity 500, level 17, the media, the display text and resource name, and
// key 82.
GTray upperTray(GMedia* media) {
    return GTray(7001, "Upper tray", 28, 5, -6, 500, 17, media, "Upper", "TRAYS.DLL", 82);
}

// Answers 0x5151 for every tray and records the last.
class TrayVisitor : public GAttributeVisitor {
public:
    WORD VisitTray(GTray* tray) override {
        visited = tray;
        return 0x5151;
    }
    GTray* visited = nullptr;
};

TEST(GTray, HoldsWhatItIsMadeWithAndOwnsItsMedia) {
    GMedia* media = letter();
    GTray tray = upperTray(media);
    EXPECT_EQ(tray.GetName(), "Upper tray");
    EXPECT_EQ(tray.GetTrayId(), 28);
    EXPECT_EQ(tray.GetFirstValue(), 5);
    EXPECT_EQ(tray.GetSecondValue(), -6);
    EXPECT_EQ(tray.GetCapacity(), 500);
    EXPECT_EQ(tray.GetLevel(), 17);
    EXPECT_EQ(tray.GetMedia(), media);
    const GDisplayString name(7001, "Upper", "TRAYS.DLL");
    EXPECT_TRUE(tray.GetDisplayString().IsSameContents(&name));
    EXPECT_EQ(tray.Key(), 82u);
    // The device code follows the first value, as the change to 9 shows.
    EXPECT_EQ(tray.GetDeviceCode(), 5) << "the first value";
    tray.SetFirstValue(9);
    EXPECT_EQ(tray.GetFirstValue(), 9);
    EXPECT_EQ(tray.GetDeviceCode(), 9);

    // This constructor takes name, tray id and key only, and leaves no media, capacity -1 and
    // device code 0.
    const GTray plain("Manual feed", 30, 82);
    EXPECT_EQ(plain.GetMedia(), nullptr);
    EXPECT_EQ(plain.GetCapacity(), -1);
    EXPECT_EQ(plain.GetDeviceCode(), 0);
}

TEST(GTray, ACopyOwnsAMediaOfItsOwn) {
    auto source = std::make_unique<GTray>(upperTray(letter()));
    const GMedia* sourceMedia = source->GetMedia();
    {
        // The copy lives in its own scope. After it is destroyed the source's media still reads
        // "Letter", so the copy deleted only the media it made for itself. The serial number is
        // copied as well.
        const GTray copy(*source);
        EXPECT_NE(copy.GetMedia(), sourceMedia);
        EXPECT_TRUE(copy.GetMedia()->IsSameContents(sourceMedia));
        EXPECT_TRUE(copy.IsSameContents(source.get()));
        EXPECT_EQ(copy.SerialNumber(), source->SerialNumber());
    }
    EXPECT_EQ(source->GetMedia()->GetName(), "Letter") << "the copy took its own media along";

    std::unique_ptr<GTray> duplicate(source->duplicate());
    EXPECT_NE(duplicate->GetMedia(), sourceMedia);
    EXPECT_TRUE(duplicate->IsSameContents(source.get()));

    // Assignment replaces the held media (id 9) with a fresh copy of the source's. Assigning a
    // tray to itself keeps the very same media pointer.
    GTray assigned = upperTray(letter(9));
    assigned = *source;
    EXPECT_NE(assigned.GetMedia(), sourceMedia);
    EXPECT_TRUE(assigned.IsSameContents(source.get()));
    const GMedia* own = assigned.GetMedia();
    GTray& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.GetMedia(), own) << "self-assignment keeps the media";

    GTray emptied = *source;
    // Assigning from a tray without media leaves the target without media.
    emptied = GTray("Manual feed", 30, 82);
    EXPECT_EQ(emptied.GetMedia(), nullptr);
    source.reset();
    // The duplicate's media outlives the destroyed source, so duplicate also made its own.
    EXPECT_EQ(duplicate->GetMedia()->GetName(), "Letter");
}

TEST(GTray, HandsItsMediaOverOnce) {
    GMedia* media = letter();
    GTray tray = upperTray(media);
    // TakeMedia passes ownership to the caller and clears the tray, so a second call answers null.
    std::unique_ptr<GMedia> taken(tray.TakeMedia());
    EXPECT_EQ(taken.get(), media);
    EXPECT_EQ(tray.TakeMedia(), nullptr);
    EXPECT_EQ(tray.GetMedia(), nullptr);

    tray.SetMedia(letter(3));
    tray.SetMedia(letter(4));
    EXPECT_EQ(tray.GetMedia()->GetMediaId(), 4);
    // Setting the pointer the tray already holds must not delete it: the following id read would
    // otherwise touch freed memory.
    tray.SetMedia(tray.GetMedia());
    EXPECT_EQ(tray.GetMedia()->GetMediaId(), 4) << "the media held is not deleted";
    tray.SetMedia(nullptr);
    EXPECT_EQ(tray.GetMedia(), nullptr);
}

TEST(GTray, ComparesItsMediaToo) {
    // Trays are the same only if both lack media or both hold media of equal contents. Key, tray
    // id and class count too, as the following checks show.
    const GTray bare = upperTray(nullptr);
    const GTray alsoBare = upperTray(nullptr);
    const GTray loaded = upperTray(letter(2));
    const GTray sameLoad = upperTray(letter(2));
    const GTray otherLoad = upperTray(letter(3));
    EXPECT_TRUE(bare.IsSameContents(&alsoBare));
    EXPECT_FALSE(bare.IsSameContents(&loaded));
    EXPECT_FALSE(loaded.IsSameContents(&bare));
    EXPECT_TRUE(loaded.IsSameContents(&sameLoad));
    EXPECT_FALSE(loaded.IsSameContents(&otherLoad));
    EXPECT_TRUE(loaded.IsSameContents(&loaded));

    GTray renumbered = upperTray(nullptr);
    renumbered.SetKey(83);
    EXPECT_FALSE(renumbered.IsSameContents(&bare));
    // This constructor takes media, tray id and key. A GBin made with the same arguments is still
    // a different class.
    const GTray otherId(nullptr, 29, 82), id28(nullptr, 28, 82);
    EXPECT_FALSE(otherId.IsSameContents(&id28));
    const GBin bin(nullptr, 28, 82);
    EXPECT_FALSE(id28.IsSameContents(&bin)) << "a bin is no tray";
}

TEST(GTray, IsARegisteredAttributeThatAppliesThroughVisitTray) {
    GTray tray = upperTray(nullptr);
    // 1001 is the tray's own class id, registered with the factory under the name "GTray". The
    // other ids listed are accepted or refused exactly as shown.
    for (KvClassId id : std::initializer_list<KvClassId>{1001, 753, 751})
        EXPECT_TRUE(tray.IsClassId(id)) << id;
    for (KvClassId id : std::initializer_list<KvClassId>{1002, 1009, 1010, 757})
        EXPECT_FALSE(tray.IsClassId(id)) << id;
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(1001));
    ASSERT_NE(dynamic_cast<GTray*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(1001).data(), "GTray");

    TrayVisitor visitor;
    // Apply hands the tray to the visitor's VisitTray and returns its answer; with no visitor it
    // answers 0.
    EXPECT_EQ(tray.Apply(&visitor), 0x5151);
    EXPECT_EQ(visitor.visited, &tray);
    EXPECT_EQ(tray.Apply(nullptr), 0);
}

TEST(GTray, StoresAFlagWithoutMediaAndDropsItsMediaWhenTheStoreHasNone) {
    const GTray bare = upperTray(nullptr);
    const std::string fields = fieldsOnFile(bare);
    expectCountsMatchSaves(bare);
    EXPECT_EQ(bare.storedByteCount(), 20 + 10 + 30 + 2 + bare.GetDisplayString().storedByteCount());

    GTray loaded = upperTray(letter());
    expectCountsMatchSaves(loaded);
    loaded.SetSerialNumber(bare.SerialNumber());
    // Reading the bare tray's fields, whose media flag is 0, into a loaded tray removes that
    // tray's media and makes the two equal.
    withFile(fields, [&loaded](KvBinaryFile& file) { loaded.readFieldsFromFile(file); });
    EXPECT_EQ(loaded.GetMedia(), nullptr);
    EXPECT_TRUE(loaded.IsSameContents(&bare));
}

TEST(GTray, KeepsItsMediaWhenALaterVersionIsLeftUnread) {
    GTray tray = upperTray(letter());
    // The own version word 3 is one this tray does not read, so its fields, the media among them,
    // stay as they were.
    const std::string later = flaggedPart(tray) + le32(3) + le32(0);
    const GMedia* media = tray.GetMedia();
    withFile(later, [&tray](KvBinaryFile& file) { tray.readFieldsFromFile(file); });
    EXPECT_EQ(tray.GetMedia(), media);
}

// A stored object of another class where the media belongs is refused; a later reference
// to it in the same input meets a live object, not a deleted one.
TEST(GTray, RefusesMediaOfAnotherClassWithoutFreeingItEarly) {
    GAttributeComposite layout(5);
    const GTray tray = upperTray(nullptr);
    const GBin bin("Not media", 41, 91);
    std::string trayFields = fieldsOnFile(tray);
    // The tray's stored form with the flag set and a bin graph after it.
    const std::string flagOff = le32(0);
    // The media flag is the 4-byte word followed by exactly the display string's stored form and
    // two more bytes, so it is found by counting back from the end.
    const size_t flagAt = trayFields.size() - 2 - tray.GetDisplayString().storedByteCount() - 4;
    ASSERT_EQ(trayFields.substr(flagAt, 4), flagOff);
    // Flag 1 followed by GBin's class id and fields puts a bin where the media belongs.
    trayFields.replace(flagAt, 4, le32(1) + le16(GBin::kClassId) + fieldsOnFile(bin));
    // The composite is object 1, the tray 2 and the bin 3.
    const std::string bytes = kMagicBytes + le16(GAttributeComposite::kClassId) +
                              flaggedPart(layout) + le32(1) + le32(2) + le16(GTray::kClassId) +
                              trayFields + le16(0xFFFF) + le32(3);
    KvErrorCapture errors;
    std::unique_ptr<KvCollectable> restored(restoredFromBytes(bytes));
    auto* composite = dynamic_cast<GAttributeComposite*>(restored.get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->ChildCount(), 1u) << "the reference to the refused bin is refused";
    auto* back = dynamic_cast<GTray*>(composite->ChildAt(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMedia(), nullptr);
    EXPECT_TRUE(back->GetDisplayString().IsSameContents(&tray.GetDisplayString()))
        << "nothing misaligned";
    // Two errors are expected: one tagged [ID] for the object of the wrong class, and one tagged
    // [REF] for the later reference to it.
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_NE(errors.texts()[0].find("[ID]"), std::string::npos) << errors.texts()[0];
    EXPECT_NE(errors.texts()[1].find("[REF]"), std::string::npos) << errors.texts()[1];
}

} // namespace
