// The media-type table: stored English names against type ids, both ways, with the user's
// own names of key 701.
#include "ui/pages/MediaTypes.h"

#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MPersistentComposite.h"

#include <gtest/gtest.h>

namespace {

// A stored name and the type id the table gives it; each entry is checked in both directions.
struct NamedId {
    const char* name;
    WORD id;
};

// The ids run from 11101 to 11112 and from 11119 to 11123. The gap between them, and every id
// outside both ranges, is checked separately to give no name.
constexpr NamedId kTable[] = {
    {"", 11101},           {"Plain", 11102},        {"Preprinted", 11103},
    {"Letterhead", 11104}, {"Transparency", 11105}, {"Prepunched", 11106},
    {"Labels", 11107},     {"Bond", 11108},         {"Recycled", 11109},
    {"Color", 11110},      {"Card Stock", 11111},   {"Rough", 11112},
    {"Heavy", 11119},      {"Gloss", 11120},        {"28lb Type1", 11121},
    {"28lb Type2", 11122}, {"Envelope", 11123},
};

// SCOPED_TRACE adds the entry's id to any failure, so a failing row can be found among the
// seventeen.
TEST(MediaTypesTest, EveryStoredNameMapsToItsIdAndBack) {
    for (const NamedId& entry : kTable) {
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(MediaTypeNameToId(KvCString(entry.name)), entry.id);
        EXPECT_TRUE(MediaTypeIdToName(entry.id) == KvCString(entry.name));
    }
}

// Any difference in case, spacing or a trailing character makes the name unknown. An unknown name,
// like "x", falls back to 11139.
TEST(MediaTypesTest, NamesAreComparedByteForByte) {
    for (const char* name : {"plain", "Plain ", "CardStock", "Card stock", "Gloss\n", "x"})
        EXPECT_EQ(MediaTypeNameToId(KvCString(name)), 11139) << name;
}

// 11139 and 11143 are in the list: without user names, even the ids the user's names would take
// give an empty name.
TEST(MediaTypesTest, IdsWithoutAStoredNameGiveTheAutomaticName) {
    for (int id : {0, 11100, 11113, 11118, 11124, 11138, 11139, 11143, 65535})
        EXPECT_EQ(MediaTypeIdToName(WORD(id)).length(), 0u) << id;
}

// Only string attributes of composite 701 count as names, in the order they were added. MyPaper,
// Thick, Plain, Fourth and Fifth take 11139 to 11143, one each.
TEST(MediaTypesTest, UserNamesTakeTheIdsFrom11139InTheirOrder) {
    MPersistentComposite stored(701);
    stored.AddChild(new GStringAttribute("MyPaper", 1));
    stored.AddChild(new GValueAttribute(2, 7)); // not a name: passed over
    for (const char* name : {"Thick", "Plain", "Fourth", "Fifth", "Sixth"})
        stored.AddChild(new GStringAttribute(name, 3));
    const std::vector<KvCString> names = UserMediaNames(&stored);
    // Five names at most are kept, so Sixth is dropped even though it is a string attribute.
    ASSERT_EQ(names.size(), 5u); // the sixth is not offered

    EXPECT_EQ(MediaTypeNameToId(KvCString("MyPaper"), names), 11139);
    EXPECT_EQ(MediaTypeNameToId(KvCString("Thick"), names), 11140);
    EXPECT_EQ(MediaTypeNameToId(KvCString("Fifth"), names), 11143);
    // Sixth is not in the list, so it falls back to 11139 like any unknown name, the same id
    // MyPaper has.
    EXPECT_EQ(MediaTypeNameToId(KvCString("Sixth"), names), 11139);
    // The table's own names keep their ids even when the user repeats one.
    EXPECT_EQ(MediaTypeNameToId(KvCString("Plain"), names), 11102);
    EXPECT_EQ(MediaTypeNameToId(KvCString(""), names), 11101);

    EXPECT_TRUE(MediaTypeIdToName(11139, names) == KvCString("MyPaper"));
    EXPECT_TRUE(MediaTypeIdToName(11143, names) == KvCString("Fifth"));
    EXPECT_TRUE(MediaTypeIdToName(11112, names) == KvCString("Rough"));
    // 11144 lies past the fifth user id, so it has no name.
    EXPECT_EQ(MediaTypeIdToName(11144, names).length(), 0u);

    // With only MyPaper kept, 11140 is past the list's end and gives an empty name.
    const std::vector<KvCString> one(names.begin(), names.begin() + 1);
    EXPECT_EQ(MediaTypeIdToName(11140, one).length(), 0u);
    EXPECT_TRUE(UserMediaNames(nullptr).empty());
}

} // namespace
