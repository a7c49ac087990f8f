/*
 * Exercises GPMDVersionInfo, a keyed record holding two packed version words, a number, two values
 * and a growable vector of text lines. The tests check construction defaults and factory
 * registration, the word-half helpers, and the bumps that raise one half of a version word. They
 * also check line storage growth and text search, content comparison and copying, and the byte
 * layout that writeFieldsToFile writes and readFieldsFromFile reads back. withLines gives every
 * test the same base record, so two records differ only in what a test changes.
 */
#include "model/GPMDVersionInfo.h"
#include "kv/KvFactory.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Copies each line into a std::string by its data and length, so comparisons see the line text
// rather than KvCString objects.
std::vector<std::string> linesOf(const GPMDVersionInfo& record) {
    std::vector<std::string> lines;
    for (const KvCString& line : record.GetLines())
        lines.emplace_back(line.data(), line.length());
    return lines;
}

// Builds the shared base record: first version 0x00010002, second 0x00030004, number 5 and key 77,
// then the given lines in order; every AddLine must succeed.
GPMDVersionInfo withLines(std::initializer_list<const char*> lines) {
    GPMDVersionInfo record(0x00010002, 0x00030004, 5, 77);
    for (const char* line : lines)
        EXPECT_TRUE(record.AddLine(line));
    return record;
}

TEST(GPMDVersionInfo, StartsAsTheConstructorsSay) {
    const GPMDVersionInfo empty;
    EXPECT_EQ(empty.Key(), 0u);
    EXPECT_EQ(empty.GetFirstVersion(), 0u);
    EXPECT_EQ(empty.GetSecondVersion(), 0u);
    // A default record starts with number 1, not 0.
    EXPECT_EQ(empty.GetNumber(), 1);
    EXPECT_EQ(empty.GetValueA(), 0u);
    EXPECT_EQ(empty.GetValueB(), 0u);
    EXPECT_EQ(empty.GetLines().Count(), 0u);
    // Count and capacity differ: a new record reserves 64 slots before any line is added.
    EXPECT_EQ(empty.GetLines().Capacity(), 64u);

    const GPMDVersionInfo given(0x00010002, 0x00030004, 5, 77);
    EXPECT_EQ(given.Key(), 77u);
    EXPECT_EQ(given.GetFirstVersion(), 0x00010002u);
    EXPECT_EQ(given.GetSecondVersion(), 0x00030004u);
    EXPECT_EQ(given.GetNumber(), 5);

    // 751 is accepted as well as the record's own id 1051, while 753 is not, so IsClassId answers
    // for more than one id.
    EXPECT_TRUE(given.IsClassId(1051));
    EXPECT_TRUE(given.IsClassId(751));
    EXPECT_FALSE(given.IsClassId(753));
    // The factory must map 1051 to a GPMDVersionInfo, which the dynamic_cast checks.
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(1051));
    EXPECT_NE(dynamic_cast<GPMDVersionInfo*>(made.get()), nullptr);
    EXPECT_STREQ(KvStringIDForClassId(1051).data(), "GPMDVersionInfo");
}

TEST(GPMDVersionInfo, VersionWordHalves) {
    // The helpers take and put the upper and lower 16 bits of a DWORD; the setters take the value
    // first and the word second, and change only their own half.
    DWORD word = 0x12345678;
    EXPECT_EQ(HighWord(word), 0x1234);
    EXPECT_EQ(LowWord(word), 0x5678);
    SetHighWord(0xABCD, word);
    EXPECT_EQ(word, 0xABCD5678u);
    SetLowWord(0x0001, word);
    EXPECT_EQ(word, 0xABCD0001u);
}

TEST(GPMDVersionInfo, BumpsEachHalfUpToItsLimit) {
    struct Case {
        const char* name;
        DWORD before;
        // Pointer to the bump member under test; it returns the half's value from before the bump.
        WORD (GPMDVersionInfo::*bump)();
        WORD answer;
        DWORD after;
    } cases[] = {
        {"first minor", 0x00020003, &GPMDVersionInfo::BumpFirstMinor, 3, 0x00020004},
        {"first minor at its limit", 0x0002FFFF, &GPMDVersionInfo::BumpFirstMinor, 0xFFFF,
         0x0002FFFF},
        {"first major", 0x00010007, &GPMDVersionInfo::BumpFirstMajor, 1, 0x00020000},
        {"first major at its limit", 0xFFFF0003, &GPMDVersionInfo::BumpFirstMajor, 0xFFFF,
         0xFFFF0003},
        {"second minor", 0x0000FFFE, &GPMDVersionInfo::BumpSecondMinor, 0xFFFE, 0x0000FFFF},
        {"second minor at its limit", 0x0002FFFF, &GPMDVersionInfo::BumpSecondMinor, 0xFFFF,
         0x0002FFFF},
        {"second major", 0xFFFE0009, &GPMDVersionInfo::BumpSecondMajor, 0xFFFE, 0xFFFF0000},
        {"second major at its limit", 0xFFFF0003, &GPMDVersionInfo::BumpSecondMajor, 0xFFFF,
         0xFFFF0003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decides which version word c.before goes into; the other word gets 0x00050006 so the
        // last check can show the bump left it alone.
        const bool first = c.bump == &GPMDVersionInfo::BumpFirstMinor ||
                           c.bump == &GPMDVersionInfo::BumpFirstMajor;
        GPMDVersionInfo record(first ? c.before : 0x00050006, first ? 0x00050006 : c.before, 1, 0);
        // A minor bump of 0x00020003 answers 3 and leaves 0x00020004; a major bump of 0x00010007
        // answers 1 and leaves 0x00020000 with the minor reset; a half already at 0xFFFF answers
        // 0xFFFF and changes nothing.
        EXPECT_EQ((record.*c.bump)(), c.answer);
        EXPECT_EQ(first ? record.GetFirstVersion() : record.GetSecondVersion(), c.after);
        EXPECT_EQ(first ? record.GetSecondVersion() : record.GetFirstVersion(), 0x00050006u)
            << "the other word stays";
    }
}

// A new record has room for 64 lines; a copied or restored one starts again with room for
// one, so its second line grows it to 65.
TEST(GPMDVersionInfo, LinesGrowBy64FromTheirStartingRoom) {
    GPMDVersionInfo record;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(record.AddLine("line"));
    // 64 lines fill the initial room exactly; the 65th grows it by 64 to 128.
    EXPECT_EQ(record.GetLines().Capacity(), 64u);
    ASSERT_TRUE(record.AddLine("65th"));
    EXPECT_EQ(record.GetLines().Capacity(), 128u);

    const GPMDVersionInfo source = withLines({"one"});
    GPMDVersionInfo copy(source);
    // The copy's room matches the one line it received, so its next line grows it by 64 to 65.
    EXPECT_EQ(copy.GetLines().Capacity(), 1u);
    ASSERT_TRUE(copy.AddLine("two"));
    EXPECT_EQ(copy.GetLines().Capacity(), 65u);

    GPMDVersionInfo restored;
    // Writes the one-line base record to a file and restores a default record from it; the
    // restored vector also starts with room for one.
    withFile(savedToFile([](KvBinaryFile& file) { withLines({"one"}).writeFieldsToFile(file); }),
             [&](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
    EXPECT_EQ(restored.GetLines().Capacity(), 1u);
    ASSERT_TRUE(restored.AddLine("two"));
    EXPECT_EQ(restored.GetLines().Capacity(), 65u);
}

TEST(GPMDVersionInfo, LineVectorFindsAndRemovesByText) {
    GPMDVersionInfo record = withLines({"a", "b", "a", "c", "d"});
    GStringVector& lines = record.GetLines();
    // The duplicate a sits at 0 and 2, so c is at index 3.
    EXPECT_EQ(lines.IndexOf("c"), 3u);
    EXPECT_EQ(lines.IndexOf("e"), GStringVector::kNoIndex);
    // The empty string is not found although the vector still has free slots.
    EXPECT_EQ(lines.IndexOf(""), GStringVector::kNoIndex) << "free slots hold no line";
    EXPECT_EQ(lines.Occurrences("a"), 2u);

    // RemoveAll returns how many lines went, and the remaining lines keep their order.
    EXPECT_EQ(lines.RemoveAll("a"), 2u);
    EXPECT_EQ(linesOf(record), (std::vector<std::string>{"b", "c", "d"}));
    // Remove takes out one match and reports whether there was one.
    EXPECT_FALSE(lines.Remove("a"));
    EXPECT_TRUE(lines.Remove("c"));
    EXPECT_EQ(linesOf(record), (std::vector<std::string>{"b", "d"}));
    // Matching is on whole lines: ab is not found from separate a and b lines.
    EXPECT_EQ(lines.IndexOf("ab"), GStringVector::kNoIndex);
}

TEST(GPMDVersionInfo, ComparesEveryMemberAndTheOrderOfLines) {
    const GPMDVersionInfo record = withLines({"x", "y"});
    EXPECT_TRUE(withLines({"x", "y"}).IsSameContents(&record));
    // The same lines in another order count as different contents.
    EXPECT_FALSE(withLines({"y", "x"}).IsSameContents(&record)) << "lines in another order";
    EXPECT_FALSE(withLines({"x"}).IsSameContents(&record));
    GPMDVersionInfo other = withLines({"x", "y"});
    // Each change below starts from a fresh base record, so that one member alone differs.
    other.SetKey(78);
    EXPECT_FALSE(other.IsSameContents(&record)) << "another key";
    other = withLines({"x", "y"});
    other.SetValueB(1);
    EXPECT_FALSE(other.IsSameContents(&record));
    other = withLines({"x", "y"});
    other.BumpSecondMinor();
    EXPECT_FALSE(other.IsSameContents(&record));
}

TEST(GPMDVersionInfo, CopiesCarryKeySerialNumberAndLines) {
    GPMDVersionInfo record = withLines({"x", "y"});
    record.SetValueA(0xA);
    record.SetValueB(0xB);
    GPMDVersionInfo assigned = withLines({"1", "2", "3", "4"});
    // Assigning into a record with four lines leaves exactly the two source lines.
    assigned = record;
    EXPECT_TRUE(assigned.IsSameContents(&record));
    // The serial number goes along with assignment.
    EXPECT_EQ(assigned.SerialNumber(), record.SerialNumber());
    EXPECT_EQ(linesOf(assigned), (std::vector<std::string>{"x", "y"}));
    // Self-assignment must leave the lines intact.
    assignToItself(assigned);
    EXPECT_EQ(linesOf(assigned), (std::vector<std::string>{"x", "y"}));
    // duplicate returns a new heap record, owned here by the unique_ptr, that also keeps value A.
    std::unique_ptr<GPMDVersionInfo> copy(record.duplicate());
    EXPECT_TRUE(copy->IsSameContents(&record));
    EXPECT_EQ(copy->GetValueA(), 0xAu);
}

TEST(GPMDVersionInfo, StoresSecondVersionFirstThenTheLines) {
    GPMDVersionInfo record = withLines({"PMD", "v2"});
    record.SetValueA(0xAAAA);
    record.SetValueB(0xBBBB);
    // After the base object part: a 32-bit format version of 1, the second version word before the
    // first, the 16-bit number, value A, value B, the line count, then each line as a 32-bit
    // length and its bytes.
    EXPECT_EQ(fieldsOnFile(record), objectPart(record) + le32(1) + le32(0x00030004) +
                                        le32(0x00010002) + le16(5) + le32(0xAAAA) + le32(0xBBBB) +
                                        le32(2) + le32(3) + "PMD" + le32(2) + "v2");
    // 12 bytes of object part and 26 of fixed fields (six 32-bit words and one 16-bit number),
    // plus 4 + length per line: 12 + 26 + 7 + 6 = 51.
    EXPECT_EQ(record.storedByteCount(), 12u + 26u + (4u + 3u) + (4u + 2u));
    expectCountsMatchSaves(record);
    // Every stream kind must give back an equal record.
    for (const StreamKind& kind : allStreamKinds()) {
        std::unique_ptr<KvCollectable> back(kind.restore(kind.save(&record)));
        EXPECT_TRUE(record.equals(back.get())) << kind.name;
    }
}

TEST(GPMDVersionInfo, RestoreReplacesTheLinesOrKeepsEverythingOnAnotherVersion) {
    const GPMDVersionInfo three = withLines({"a", "b", "c"});
    const std::string bytes = fieldsOnFile(three);
    GPMDVersionInfo target;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(target.AddLine("old"));
    // The restore drops the ten old lines rather than appending to them.
    withFile(bytes, [&](KvBinaryFile& file) { target.readFieldsFromFile(file); });
    EXPECT_EQ(linesOf(target), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(target.IsSameContents(&three));

    GPMDVersionInfo kept = withLines({"keep"});
    std::string otherVersion = bytes;
    // Offset 12 is the format version just after the object part; with 2 there the record keeps
    // its own line, and its key is 77 as in the stored record.
    otherVersion.replace(12, 4, le32(2));
    withFile(otherVersion, [&](KvBinaryFile& file) { kept.readFieldsFromFile(file); });
    EXPECT_EQ(linesOf(kept), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(kept.Key(), three.Key());

    // A line count beyond the lines there gives the lines there.
    GPMDVersionInfo bounded;
    std::string huge = bytes;
    // 12 + 26 - 4 is the line count, the last fixed field; 0xFFFFFFFF there still yields just the
    // three stored lines.
    huge.replace(12 + 26 - 4, 4, le32(0xFFFFFFFF));
    withFile(huge, [&](KvBinaryFile& file) { bounded.readFieldsFromFile(file); });
    EXPECT_EQ(linesOf(bounded), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
