// What trays and bins share: their defaults, the level rules, their stored form byte for
// byte in every form, and how a restore treats version 1 and later versions.
#include "model/GBin.h"
#include "model/GTray.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string text(const KvCString& value) {
    return le32(value.length()) + std::string(value.data(), value.length());
}

// A display name as it is saved inside its holder's save: class tag, then its fields.
std::string displayGraph(const GDisplayString& name) {
    return le16(GDisplayString::kClassId) + objectPart(name) + le32(1) +
           text(name.GetModuleName()) + text(name.GetDefaultText()) + le16(name.GetStringId());
}

// Per class: a sample whose every field differs from the defaults, and the bytes of the
// fields the class stores between the level and the display name.
template <class T>
struct Holder;

template <>
struct Holder<GBin> {
    static std::unique_ptr<GBin> Sample() {
        return std::make_unique<GBin>(7101, "Face-down bin", 41, 5, -6, 250, 17, 1, 8, "Face down",
                                      "BINS.DLL", 91);
    }
    static std::string Middle(const GBin& bin) {
        return le32(uint32_t(bin.GetThirdValue())) + le32(uint32_t(bin.GetFourthValue()));
    }
    static WORD Id(const GBin& bin) { return bin.GetBinId(); }
};

template <>
struct Holder<GTray> {
    static std::unique_ptr<GTray> Sample() {
        auto* media = new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 90, 2, 600, 600,
                                 190, 0, "", "Plain");
        return std::make_unique<GTray>(7001, "Tray 2", 28, 5, -6, 500, 17, media, "Tray 2",
                                       "TRAYS.DLL", 82);
    }
    static std::string Middle(const GTray& tray) {
        if (!tray.GetMedia())
            return le32(0);
        return le32(1) + le16(GMedia::kClassId) + fieldsOnFile(*tray.GetMedia());
    }
    static WORD Id(const GTray& tray) { return tray.GetTrayId(); }
};

template <class T>
class SheetHolder : public testing::Test {
protected:
    // The stored form of the sample after the flagged object's part and the version word,
    // without the display name.
    static std::string Fields(const T& holder) {
        return text(holder.GetName()) + le16(Holder<T>::Id(holder)) +
               le32(uint32_t(holder.GetFirstValue())) + le32(uint32_t(holder.GetSecondValue())) +
               le32(uint32_t(holder.GetCapacity())) + le32(uint32_t(holder.GetLevel())) +
               Holder<T>::Middle(holder);
    }
};

using HolderClasses = testing::Types<GTray, GBin>;
TYPED_TEST_SUITE(SheetHolder, HolderClasses);

TYPED_TEST(SheetHolder, StartsWithNoCapacityOrLevelGiven) {
    const TypeParam made;
    EXPECT_EQ(made.Key(), 0u);
    EXPECT_EQ(made.GetName(), "");
    EXPECT_EQ(Holder<TypeParam>::Id(made), 0);
    EXPECT_EQ(made.GetFirstValue(), 0);
    EXPECT_EQ(made.GetSecondValue(), 0);
    EXPECT_EQ(made.GetCapacity(), -1);
    EXPECT_EQ(made.GetLevel(), -1);
    const GDisplayString defaultName;
    EXPECT_TRUE(made.GetDisplayString().IsSameContents(&defaultName));
    EXPECT_EQ(made.Flag(), 1);

    const TypeParam named(nullptr, 28, 82);
    EXPECT_EQ(named.GetName(), "");
    EXPECT_EQ(Holder<TypeParam>::Id(named), 28);
    EXPECT_EQ(named.Key(), 82u);
    EXPECT_EQ(named.GetCapacity(), -1);
}

TYPED_TEST(SheetHolder, SetsTheLevelOnlyWhenTheAmountFits) {
    struct Case {
        LONG capacity;
        LONG amount;
        bool percent;
        bool fits;
        LONG level; // afterwards; the level before is 7
    };
    const Case cases[] = {
        // As sheets: below the capacity, signed, so nothing fits a capacity not given.
        {-1, -1, false, false, 7},
        {-1, 0, false, false, 7},
        {-1, 300, false, false, 7},
        {-1, -2, false, true, -2},
        {500, 500, false, false, 7},
        {500, 499, false, true, 499},
        {500, 0, false, true, 0},
        {500, -1, false, true, -1},
        // As a percentage of a given, positive capacity.
        {-1, 0, true, false, 7},
        {0, 0, true, false, 7},
        {0, 50, true, false, 7},
        {500, 0, true, true, 0},
        {500, 100, true, true, 500},
        {500, 50, true, true, 250},
        {3, 50, true, true, 1},
        {500, 101, true, false, 7},
        {500, -1, true, false, 7},
        {0x7FFFFFFF, 100, true, true, 0x7FFFFFFF},
        {0x7FFFFFFF, 99, true, true, 2126008810},
    };
    for (const Case& c : cases) {
        TypeParam holder;
        holder.SetCapacity(1000);
        ASSERT_TRUE(holder.SetLevel(7, false));
        holder.SetCapacity(c.capacity);
        EXPECT_EQ(holder.SetLevel(c.amount, c.percent), c.fits)
            << c.capacity << " " << c.amount << " " << c.percent;
        EXPECT_EQ(holder.GetLevel(), c.level) << c.capacity << " " << c.amount << " " << c.percent;
    }
}

TYPED_TEST(SheetHolder, StoresItsFieldsThenItsDisplayNameAsAGraph) {
    const auto sample = Holder<TypeParam>::Sample();
    const std::string expected = flaggedPart(*sample) + le32(2) + this->Fields(*sample) +
                                 displayGraph(sample->GetDisplayString());
    EXPECT_EQ(fieldsOnFile(*sample), expected);
    // The display name's class tag counts too.
    expectCountsMatchSaves(*sample);
    EXPECT_EQ(sample->storedByteCount(), 20 + 4 + this->Fields(*sample).size() + 2 +
                                             sample->GetDisplayString().storedByteCount());

    expectRoundTrips(*sample);
}

// Version 1 had no display name: the restore takes every other field and keeps the display
// name it had. A later version is left unread after its version word.
TYPED_TEST(SheetHolder, RestoresVersionOneAndLeavesLaterVersionsUnread) {
    const auto sample = Holder<TypeParam>::Sample();
    const GDisplayString kept(5, "kept", nullptr);

    TypeParam fromVersionOne;
    fromVersionOne.SetDisplayString(kept);
    const std::string versionOne = flaggedPart(*sample) + le32(1) + this->Fields(*sample);
    withFile(versionOne, [&](KvBinaryFile& file) { fromVersionOne.readFieldsFromFile(file); });
    auto expected = Holder<TypeParam>::Sample();
    expected->SetDisplayString(kept);
    EXPECT_TRUE(fromVersionOne.IsSameContents(expected.get()));

    TypeParam fromVersionThree(nullptr, 3, 4);
    fromVersionThree.SetCapacity(9);
    const std::string versionThree = flaggedPart(*sample) + le32(3) + this->Fields(*sample) +
                                     displayGraph(sample->GetDisplayString());
    withFile(versionThree, [&](KvBinaryFile& file) { fromVersionThree.readFieldsFromFile(file); });
    TypeParam untouched(nullptr, 3, sample->Key());
    untouched.SetCapacity(9);
    EXPECT_TRUE(fromVersionThree.IsSameContents(&untouched));
    EXPECT_EQ(fromVersionThree.SerialNumber(), sample->SerialNumber()) << "the base is read";
}

} // namespace
