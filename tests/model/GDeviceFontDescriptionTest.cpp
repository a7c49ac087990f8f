/*
 * Tests GFontCodeList, a growable list of signed codes that starts with room for 64 and grows in
 * steps of 64. It also tests GDeviceFontDescription, which holds a name, a select string, a code
 * list and a set of numeric fields. A description compares every field, its key and the order of
 * its codes. Its stored form is a version word followed by the fields, with the extra code and
 * font kind only from version 2. Version 0 reads nothing, later versions are read as version 2,
 * and a stored code count reads only as many codes as the input holds.
 */
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/description/GFontCodeList.h"
#include "kv/KvFactory.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each Append is expected to succeed, so a failure shows up in the test that built the list.
GFontCodeList codesOf(std::initializer_list<LONG> values) {
    GFontCodeList codes;
    for (LONG value : values)
        EXPECT_TRUE(codes.Append(value));
    return codes;
}

// Copies the codes, in order, through the list's iterators.
std::vector<LONG> valuesOf(const GFontCodeList& codes) {
    return std::vector<LONG>(codes.begin(), codes.end());
}

// After the code list come, in order: match code 700, match value 1, style 0x20, record flag 1,
// scalable 0, height 120, extra code 5 and font kind 4, as the getters checked below confirm.
GDeviceFontDescription courier(std::initializer_list<LONG> codes = {277, 14, 21}) {
    return GDeviceFontDescription("Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf(codes), 700, 1,
                                  0x20, 1, 0, 120, 5, 4);
}

// The description's own fields, after its version word, as courier() stores them.
std::string courierFields(uint32_t version = 2) {
    // Each 32-bit length comes before the 11-byte name and the 11-byte select string, and the code
    // count 3 comes before the codes. Match code, height and extra code take 16 bits; every other
    // field takes 32.
    std::string fields = le32(11) + "Courier -Bd" + le32(11) + "\x1B(s#HEIGHTV" + le32(277) +
                         le32(3) + le32(277) + le32(14) + le32(21) + le16(700) + le32(1) +
                         le32(0x20) + le32(1) + le32(0) + le16(120);
    if (version >= 2)
        fields += le16(5) + le32(4);
    return fields;
}

// --- GFontCodeList --------------------------------------------------------------------------

TEST(GFontCodeList, FindsCountsAndRemovesCodes) {
    // IndexOf answers the first position of a code, and Occurrences the number of entries equal to
    // it.
    GFontCodeList codes = codesOf({7, 3, 7, 9, 7});
    EXPECT_EQ(codes.IndexOf(9), 3u);
    EXPECT_EQ(codes.IndexOf(8), GFontCodeList::kNoIndex);
    EXPECT_EQ(codes.Occurrences(7), 3u);

    EXPECT_FALSE(codes.Remove(8)) << "absent";
    EXPECT_EQ(valuesOf(codes), (std::vector<LONG>{7, 3, 7, 9, 7}));
    // Remove takes out only the first 7, the one at index 0.
    EXPECT_TRUE(codes.Remove(7));
    EXPECT_EQ(valuesOf(codes), (std::vector<LONG>{3, 7, 9, 7}));

    EXPECT_TRUE(codes.Append(7));
    // The list is then {3, 7, 9, 7, 7}, so three entries go.
    EXPECT_EQ(codes.RemoveAll(7), 3u);
    EXPECT_EQ(valuesOf(codes), (std::vector<LONG>{3, 9}));
    EXPECT_EQ(codes.RemoveAll(7), 0u);
    EXPECT_EQ(codes.IndexOf(7), GFontCodeList::kNoIndex) << "freed slots hold no stale code";
}

TEST(GFontCodeList, GrowsBy64AndCopiesIntoFreshRoom) {
    GFontCodeList codes;
    EXPECT_EQ(codes.Capacity(), 64u);
    for (LONG i = 0; i < 64; ++i)
        EXPECT_TRUE(codes.Append(i));
    EXPECT_EQ(codes.Capacity(), 64u);
    // The 65th code exceeds the room of 64 and grows it by one step, to 128.
    EXPECT_TRUE(codes.Append(64));
    EXPECT_EQ(codes.Capacity(), 128u) << "the 65th code";
    EXPECT_EQ(codes.At(64), 64);

    const GFontCodeList copy(codes);
    EXPECT_EQ(valuesOf(copy), valuesOf(codes));
    EXPECT_EQ(copy.Capacity(), 128u) << "64, grown once by the 65th code appended";

    GFontCodeList small = codesOf({1});
    // After Clear with 3 and then assignment, the test expects room for 64, which is also the room
    // of the list assigned from.
    small.Clear(3);
    small = codesOf({5, 6});
    EXPECT_EQ(small.Capacity(), 64u);
    EXPECT_EQ(valuesOf(small), (std::vector<LONG>{5, 6}));
    assignToItself(small);
    EXPECT_EQ(valuesOf(small), (std::vector<LONG>{5, 6})) << "self-assignment keeps the codes";
}

// A description made from a list handed over holds what one made from a copy holds.
TEST(GFontCodeList, AMoveTakesCodesAndRoomAndLeavesNoRoom) {
    GFontCodeList codes;
    for (LONG i = 0; i < 65; ++i)
        EXPECT_TRUE(codes.Append(i));
    const std::vector<LONG> values = valuesOf(codes);

    // Made from a copy before the move, while codes still holds its 65 values.
    const GDeviceFontDescription copied("A", "", 0, codes, 0, 0, 0, 0, 0, 0, 0, 0);
    const GFontCodeList moved(std::move(codes));
    EXPECT_EQ(valuesOf(moved), values);
    EXPECT_EQ(moved.Capacity(), 128u);
    // A moved-from list has no codes and no room, yet Append still works on it.
    EXPECT_EQ(codes.Count(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(codes.Capacity(), 0u);
    EXPECT_TRUE(codes.Append(3));
    EXPECT_EQ(valuesOf(codes), (std::vector<LONG>{3})) << "the moved-from list grows again";

    GFontCodeList handed(moved);
    const GDeviceFontDescription taken("A", "", 0, std::move(handed), 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(valuesOf(taken.CodeList()), values);
    // The handed-over list keeps the room of 128 of the list it was copied from, matching the
    // description made from a copy.
    EXPECT_EQ(taken.CodeList().Capacity(), copied.CodeList().Capacity());
    EXPECT_TRUE(taken.IsSameContents(&copied));
}

TEST(GFontCodeList, RaisesTheIndexErrorBeyondTheCount) {
    const GFontCodeList codes = codesOf({42});
    KvErrorCapture errors;
    EXPECT_EQ(codes.At(0), 42);
    EXPECT_EQ(errors.count(), 0u);
    // Index 1 lies past the single code: At gives 0 and raises one error whose text holds
    // "[INDEX".
    EXPECT_EQ(codes.At(1), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("[INDEX"), std::string::npos) << errors.last();
}

// --- GDeviceFontDescription -----------------------------------------------------------------

TEST(GDeviceFontDescription, HoldsEveryFieldItIsMadeWith) {
    const GDeviceFontDescription empty;
    EXPECT_EQ(empty.Name(), "");
    EXPECT_EQ(empty.SelectString(), "");
    EXPECT_EQ(empty.CodeList().Count(), 0u);
    EXPECT_EQ(empty.CodeList().Capacity(), 64u);
    // ORing the fields checks in one expectation that every one of them is 0.
    EXPECT_EQ(empty.Tag() | empty.MatchValue() | empty.Style() | empty.RecordFlag() |
                  empty.IsScalable() | empty.FontKind(),
              0);
    EXPECT_EQ(empty.MatchCode() | empty.ExtraCode() | empty.Height(), 0);

    const GDeviceFontDescription font = courier();
    EXPECT_EQ(font.Name(), "Courier -Bd");
    EXPECT_EQ(font.SelectString(), "\x1B(s#HEIGHTV");
    EXPECT_EQ(font.Tag(), 277);
    EXPECT_EQ(valuesOf(font.CodeList()), (std::vector<LONG>{277, 14, 21}));
    EXPECT_EQ(font.MatchCode(), 700);
    EXPECT_EQ(font.MatchValue(), 1);
    EXPECT_EQ(font.Style(), 0x20);
    EXPECT_EQ(font.RecordFlag(), 1);
    EXPECT_EQ(font.IsScalable(), 0);
    EXPECT_EQ(font.Height(), 120);
    EXPECT_EQ(font.ExtraCode(), 5);
    EXPECT_EQ(font.FontKind(), 4);

    // Class ids 855 and 751 are claimed and 753 is not; 855 is also the id the factory creates the
    // class from.
    EXPECT_TRUE(font.IsClassId(855));
    EXPECT_TRUE(font.IsClassId(751));
    EXPECT_FALSE(font.IsClassId(753));
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(855));
    EXPECT_NE(dynamic_cast<GDeviceFontDescription*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(855).data(), "GDeviceFontDescription");
}

TEST(GDeviceFontDescription, CopiesCarryKeySerialNumberAndEveryField) {
    GDeviceFontDescription font = courier();
    font.SetKey(0x1A3);
    GDeviceFontDescription assigned;
    assigned = font;
    EXPECT_TRUE(assigned.IsSameContents(&font));
    EXPECT_EQ(assigned.Key(), 0x1A3u);
    EXPECT_EQ(assigned.SerialNumber(), font.SerialNumber());
    std::unique_ptr<GDeviceFontDescription> copy(font.duplicate());
    EXPECT_TRUE(copy->IsSameContents(&font));
    EXPECT_EQ(copy->SerialNumber(), font.SerialNumber());
}

TEST(GDeviceFontDescription, ComparesEveryFieldAndTheOrderOfItsCodes) {
    const GDeviceFontDescription font = courier();
    EXPECT_TRUE(courier().IsSameContents(&font));
    EXPECT_FALSE(courier({277, 21, 14}).IsSameContents(&font)) << "codes in another order";
    EXPECT_FALSE(courier({277, 14}).IsSameContents(&font));
    // Each entry differs from courier() in one field only: name, select string, tag, match code,
    // match value, style, record flag, scalable, height, extra code, then font kind.
    const GDeviceFontDescription differing[] = {
        {"Courier", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 120, 5, 4},
        {"Courier -Bd", "\x1B(s#HEIGHTv", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 278, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 400, 1, 0x20, 1, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 0, 0x20, 1, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x30, 1, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 0, 0, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 1, 120, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 100, 5,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 120, 6,
         4},
        {"Courier -Bd", "\x1B(s#HEIGHTV", 277, codesOf({277, 14, 21}), 700, 1, 0x20, 1, 0, 120, 5,
         2},
    };
    for (const GDeviceFontDescription& other : differing)
        EXPECT_FALSE(other.IsSameContents(&font)) << other.Name().data();
    GDeviceFontDescription keyed = courier();
    // The key takes part in the comparison too.
    keyed.SetKey(1);
    EXPECT_FALSE(keyed.IsSameContents(&font));
}

TEST(GDeviceFontDescription, StoresItsFieldsWithRawCodes) {
    GDeviceFontDescription font = courier();
    font.SetKey(0x1A2);
    EXPECT_EQ(fieldsOnFile(font), objectPart(font) + le32(2) + courierFields());
    // 12 bytes for the object part, 46 for the fixed-size fields including the version word, 11
    // each for name and select string, and 4 for each of the three codes.
    EXPECT_EQ(font.storedByteCount(), 12u + 46u + 11u + 11u + 4u * 3u);
    expectCountsMatchSaves(font);

    std::unique_ptr<GDeviceFontDescription> restored = roundTrip(font);
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->IsSameContents(&font));
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&font)));
        EXPECT_TRUE(font.equals(back.get())) << kind.name;
    }
}

TEST(GDeviceFontDescription, RestoresVersionOneWithoutExtraCodeAndLocation) {
    GDeviceFontDescription target = courier();
    // A version 1 record ends after the height, so extra code and font kind come out 0 even though
    // target held 5 and 4 before.
    withFile(objectPart(target) + le32(1) + courierFields(1),
             [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.ExtraCode(), 0);
    EXPECT_EQ(target.FontKind(), 0);
    EXPECT_EQ(target.Height(), 120);
    EXPECT_EQ(valuesOf(target.CodeList()), (std::vector<LONG>{277, 14, 21}));
    // The list gets room for exactly the stored count, not the default 64.
    EXPECT_EQ(target.CodeList().Capacity(), 3u) << "room for the stored count";

    // Later versions are read as version 2.
    GDeviceFontDescription later;
    withFile(objectPart(later) + le32(3) + courierFields(),
             [&later](KvBinaryFile& file) { later.readFieldsFromFile(file); });
    // later holds font kind 4 from the version 2 layout, while target holds 0, so the two differ.
    EXPECT_TRUE(later.IsSameContents(&target) == false);
    EXPECT_EQ(later.FontKind(), 4);
}

TEST(GDeviceFontDescription, VersionZeroLeavesEveryField) {
    GDeviceFontDescription target = courier();
    const GDeviceFontDescription before = target;
    // With version 0, every field stays as it was, checked against a copy taken before the read.
    withFile(objectPart(target) + le32(0) + courierFields(),
             [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_TRUE(target.IsSameContents(&before));
}

// A stored code count is only believed as far as the codes are there: a count of four
// thousand million over two codes gives the two, not an array of 16 GB.
TEST(GDeviceFontDescription, BoundsTheStoredCodeCountByTheInput) {
    GDeviceFontDescription target;
    // Name "A", an empty select string, tag 9, then a code count of 0xFFFFFFFF followed by only
    // two codes before the input ends.
    const std::string fields =
        le32(1) + "A" + le32(0) + le32(9) + le32(0xFFFFFFFF) + le32(3) + le32(4);
    withFile(objectPart(target) + le32(2) + fields,
             [&target](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(target.Name(), "A");
    EXPECT_EQ(target.Tag(), 9);
    EXPECT_EQ(valuesOf(target.CodeList()), (std::vector<LONG>{3, 4}));
    // The room stays at the default 64 rather than being sized by the stored count.
    EXPECT_EQ(target.CodeList().Capacity(), 64u);
    EXPECT_EQ(target.MatchCode(), 0) << "nothing is read after the codes ran out";
}

} // namespace
