/*
 * Checks the locale record that holds eleven numbers and twelve texts, starting with US English
 * defaults. Its stored form is the object base followed by version 1, the numbers as 4-byte values
 * and each text prefixed by its 4-byte length, and the byte count must match it. The tests cover
 * class registration, field-by-field equality, copies that share their text buffers, round trips
 * over files and every stream kind, a store of another version that leaves the values alone, and a
 * cut-off store that changes only the fields read whole.
 */
#include "model/GLocaleInfo.h"
#include "kv/KvFactory.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The whole stored form of a default object after its object-base part.
std::string defaultFields() {
    // Version 1, then the eleven default numbers in stored order.
    std::string bytes = le32(1);
    for (uint32_t n : {1u, 2u, 0u, 0u, 2u, 1u, 1u, 1u, 0u, 0u, 409u})
        bytes += le32(n);
    // Each default text with its length in front.
    for (std::string text : {"AM", "PM", "United States", "$", "/", ".", "ENU", ",",
                             "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"})
        bytes += le32(uint32_t(text.size())) + text;
    return bytes;
}

// The object-base part: a leading 1, the key and the serial number, 12 bytes.
std::string baseFields(const MPersistentObject& object) {
    return le32(1) + le32(object.Key()) + le32(object.SerialNumber());
}

TEST(GLocaleInfo, StartsWithTheUsEnglishDefaults) {
    const GLocaleInfo info;
    EXPECT_EQ(info.GetText(GLocaleInfo::kShortDate), "M/d/yy");
    EXPECT_EQ(info.GetText(GLocaleInfo::kLongDate), "dddd, MMMM dd, yyyy");
    EXPECT_EQ(info.GetText(GLocaleInfo::kCountryName), "United States");
    EXPECT_EQ(info.GetNumber(GLocaleInfo::kLocale), 409);
    EXPECT_EQ(info.GetNumber(GLocaleInfo::kCountry), 1);
    EXPECT_EQ(info.Key(), 0u);
    // The key constructor still applies the defaults.
    EXPECT_EQ(GLocaleInfo(77).GetText(GLocaleInfo::kDecimalSeparator), ".");

    // Every default, in the stored order, and its size: 12 + 4 + 44 + 12 x 4 + 51 bytes.
    EXPECT_EQ(fieldsOnFile(info), baseFields(info) + defaultFields());
    EXPECT_EQ(info.storedByteCount(), 159u);
    expectCountsMatchSaves(info);
}

TEST(GLocaleInfo, IsRegisteredAndAnswersItsClass) {
    // Class id 3 must build a GLocaleInfo with defaults, such as the text "ENU".
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(3));
    auto* info = dynamic_cast<GLocaleInfo*>(made.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetText(GLocaleInfo::kLanguage), "ENU");
    EXPECT_EQ(KvClassIdForStringID("GLocaleInfo"), 3);
    EXPECT_TRUE(info->IsClassId(3));
    EXPECT_TRUE(info->IsClassId(751));
    // Unlike the form-to-tray classes, the locale record does not answer class id 753.
    EXPECT_FALSE(info->IsClassId(753));
    // createSameKind gives an object with the defaults.
    EXPECT_EQ(std::unique_ptr<GLocaleInfo>(info->createSameKind())->GetNumber(GLocaleInfo::kLocale),
              409);
}

TEST(GLocaleInfo, SameContentsWantsEveryFieldExactly) {
    GLocaleInfo info(5);
    info.SetMeasure(0);
    info.SetDecimalSeparator(",");
    EXPECT_TRUE(info.IsSameContents(&info));

    std::unique_ptr<GLocaleInfo> copy(info.duplicate());
    EXPECT_EQ(copy->Key(), 5u);
    EXPECT_EQ(copy->SerialNumber(), info.SerialNumber());
    // Equal data pointers show that the copy shares the text buffer with the original.
    EXPECT_EQ(copy->GetText(GLocaleInfo::kDecimalSeparator).data(),
              info.GetText(GLocaleInfo::kDecimalSeparator).data())
        << "texts are shared";
    EXPECT_TRUE(copy->IsSameContents(&info));
    EXPECT_TRUE(copy->equals(&info));

    struct Case {
        const char* what;
        void (*change)(GLocaleInfo&);
    };
    // Each case changes exactly one field, among them a change only of letter case, a longer text,
    // the first and last numbers, and the key.
    const Case cases[] = {
        {"list separator", [](GLocaleInfo& i) { i.SetListSeparator(";"); }},
        {"country name in another case", [](GLocaleInfo& i) { i.SetCountryName("united states"); }},
        {"a longer text", [](GLocaleInfo& i) { i.SetTimeSeparator(":."); }},
        {"the last number", [](GLocaleInfo& i) { i.SetLocale(407); }},
        {"the first number", [](GLocaleInfo& i) { i.SetCountry(49); }},
        {"the key", [](GLocaleInfo& i) { i.SetKey(6); }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy so that only its own change differs.
        GLocaleInfo other(info);
        c.change(other);
        EXPECT_FALSE(other.IsSameContents(&info)) << c.what;
        // Inequality is checked in both directions.
        EXPECT_FALSE(info.IsSameContents(&other)) << c.what;
    }

    GLocaleInfo assigned;
    assigned = info;
    EXPECT_TRUE(assigned.IsSameContents(&info));
    EXPECT_EQ(assigned.SerialNumber(), info.SerialNumber());
    // Assigning an object to itself must keep its contents.
    assignToItself(assigned);
    EXPECT_TRUE(assigned.IsSameContents(&info));
}

TEST(GLocaleInfo, RoundTripsOnFilesAndEveryStreamKind) {
    GLocaleInfo info(42);
    // Edge values: a 127-character text, a one-byte text outside ASCII, a negative number and an
    // empty text.
    info.SetLongDate(std::string(127, 'd').c_str());
    info.SetCurrencySymbol("\xA4");
    info.SetNegativeCurrency(-8);
    info.SetAm("");

    std::unique_ptr<GLocaleInfo> restored = roundTrip(info);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&info));
    EXPECT_EQ(restored->GetText(GLocaleInfo::kLongDate).length(), 127u);
    EXPECT_EQ(restored->SerialNumber(), info.SerialNumber());
    expectCountsMatchSaves(info);

    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&info)));
        auto* typed = dynamic_cast<GLocaleInfo*>(back.get());
        ASSERT_NE(typed, nullptr) << kind.name;
        EXPECT_TRUE(typed->IsSameContents(&info)) << kind.name;
        // The negative number must survive each stream kind.
        EXPECT_EQ(typed->GetNumber(GLocaleInfo::kNegativeCurrency), -8) << kind.name;
    }
}

TEST(GLocaleInfo, AnotherVersionKeepsTheCurrentValues) {
    GLocaleInfo info;
    info.SetCountry(7);
    // Object base (key 9, serial 1234), then version 2 and what would be its fields.
    const std::string bytes = le32(1) + le32(9) + le32(1234) + le32(2) + le32(44);
    // The key comes from the object base, but the fields of version 2 are not read, so country 7
    // and the default texts stay.
    withFile(bytes, [&info](KvBinaryFile& file) { info.readFieldsFromFile(file); });
    EXPECT_EQ(info.Key(), 9u);
    EXPECT_EQ(info.GetNumber(GLocaleInfo::kCountry), 7);
    EXPECT_EQ(info.GetText(GLocaleInfo::kShortDate), "M/d/yy");
}

TEST(GLocaleInfo, ATruncatedStoreChangesOnlyWhatWasReadWhole) {
    GLocaleInfo info;
    GLocaleInfo stored;
    stored.SetCountry(31);
    stored.SetAm("vm");
    stored.SetPm("nm");
    std::string bytes = fieldsOnFile(stored);
    // Cut inside the second text ("PM" length, then one of its two bytes).
    bytes.resize(12 + 4 + 44 + 4 + 2 + 4 + 1);
    // The country and AM are read whole and changed, PM is cut and keeps "PM", and the time
    // separator after it is never reached.
    withFile(bytes, [&info](KvBinaryFile& file) { info.readFieldsFromFile(file); });
    EXPECT_EQ(info.GetNumber(GLocaleInfo::kCountry), 31);
    EXPECT_EQ(info.GetText(GLocaleInfo::kAm), "vm");
    EXPECT_EQ(info.GetText(GLocaleInfo::kPm), "PM");
    EXPECT_EQ(info.GetText(GLocaleInfo::kTimeSeparator), ":");
}

} // namespace
