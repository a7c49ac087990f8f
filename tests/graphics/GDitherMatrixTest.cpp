/*
 * Tests GDitherMatrix, a grid of byte cells stored row by row, with an id, a second id, three
 * selectors, an extra value and a key. Reads outside the grid answer 0. A cursor walks the cells
 * and wraps within its row, and rows and blocks can be copied out. Copies get key 0, a new serial
 * number and their own cells, and IsSameContents compares every field including the key.
 * FindDitherMatrix searches a child list by ids and selectors. The stored form is versioned, and
 * reading input that cannot hold a matrix leaves the matrix unchanged.
 */
#include "graphics/GDitherMatrix.h"
#include "graphics/GColor.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MPersistentComposite.h"
#include "tests/model/StoredLeafChecks.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<BYTE>;

// 4 x 2: the rows (1, 2, 3, 4) and (5, 6, 7, 8).
const BYTE kCells[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The arguments are width 4, height 2, the cells, id 600, second id 300, selectors 2, 3 and 0x104,
// and key 7.
GDitherMatrix sample() { return GDitherMatrix(4, 2, kCells, 600, 300, 2, 3, 0x104, 7); }

TEST(GDitherMatrix, CellsOutsideTheMatrixAreZero) {
    const GDitherMatrix matrix = sample();
    // GetCell takes row then column: row 1, column 2 is cell 1*4+2 = 6, which holds 7.
    EXPECT_EQ(matrix.GetCell(1, 2), 7);
    EXPECT_EQ(matrix.GetCell(0, 3), 4);
    for (auto [row, column] : {std::pair<SHORT, SHORT>{2, 0}, {0, 4}, {-1, 0}, {0, -1}})
        EXPECT_EQ(matrix.GetCell(row, column), 0) << row << ", " << column;
    EXPECT_EQ(GDitherMatrix().GetCell(0, 0), 0);
}

// SetCursor takes column then row, the reverse of GetCell.
TEST(GDitherMatrix, TheCursorWrapsWithinItsRow) {
    GDitherMatrix matrix = sample();
    matrix.SetCursor(3, 0);
    Cells walked;
    for (int i = 0; i < 6; ++i)
        walked.push_back(matrix.NextCell());
    // Starting at column 3 of row 0, the walk reads 4 and then wraps to column 0, going round the
    // same row without moving on to row 1.
    EXPECT_EQ(walked, (Cells{4, 1, 2, 3, 4, 1}));
    matrix.SetCursor(1, 1);
    // Column 1 of row 1 is cell 5, which holds 6.
    EXPECT_EQ(matrix.NextCell(), 6);

    // No cursor, or one set outside the matrix: 0, and nothing read.
    for (auto [column, row] : {std::pair<SHORT, SHORT>{4, 0}, {0, 2}, {-1, 0}}) {
        matrix.SetCursor(column, row);
        EXPECT_EQ(matrix.NextCell(), 0) << column << ", " << row;
    }
    GDitherMatrix empty;
    EXPECT_EQ(empty.NextCell(), 0);
    empty.SetCursor(0, 0);
    EXPECT_EQ(empty.NextCell(), 0);
    // A copy comes without a cursor.
    matrix.SetCursor(0, 0);
    GDitherMatrix copy(matrix);
    // The source had a cursor, but the copy answers 0 until it gets one of its own.
    EXPECT_EQ(copy.NextCell(), 0);
}

TEST(GDitherMatrix, CopiesRowsRotatedAndCellsWhole) {
    const GDitherMatrix matrix = sample();
    Cells row(6, 0xEE);
    // CopyRow writes one row of width cells, starting at the given column and wrapping: start 1 on
    // row 0 gives 2, 3, 4, 1.
    matrix.CopyRow(row.data(), 1, 0);
    EXPECT_EQ(row, (Cells{2, 3, 4, 1, 0xEE, 0xEE}));
    matrix.CopyRow(row.data(), 0, 1);
    EXPECT_EQ(row, (Cells{5, 6, 7, 8, 0xEE, 0xEE}));
    matrix.CopyRow(row.data(), 3, 1);
    EXPECT_EQ(row, (Cells{8, 5, 6, 7, 0xEE, 0xEE}));
    Cells untouched(6, 0xEE);
    // A start column of 4 or a row of 2 lies outside the matrix and writes nothing.
    matrix.CopyRow(untouched.data(), 4, 0);
    matrix.CopyRow(untouched.data(), 0, 2);
    EXPECT_EQ(untouched, Cells(6, 0xEE));

    Cells all(10, 0xEE);
    // The block is copied row by row into consecutive bytes, 8 in all, and the rest of the buffer
    // is left alone.
    matrix.CopyCells(all.data(), 4, 2);
    EXPECT_EQ(all, (Cells{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));
    Cells bounded(10, 0xEE);
    // Asking for 5 columns still writes only the matrix's 8 cells, so the copy is bounded by the
    // matrix.
    matrix.CopyCells(bounded.data(), 5, 2);
    EXPECT_EQ(bounded, all);
}

TEST(GDitherMatrix, ShortConstructorTakesTheIdForBoth) {
    // With five arguments the id also becomes the second id, and the selectors and extra value
    // start at 0.
    const GDitherMatrix matrix(2, 1, kCells, 1200, 5);
    EXPECT_EQ(matrix.GetSecondId(), 1200);
    EXPECT_EQ(matrix.GetFirstSelector(), 0);
    EXPECT_EQ(matrix.GetThirdSelector(), 0);
    EXPECT_EQ(matrix.GetExtraValue(), 0u);
    EXPECT_EQ(matrix.Key(), 5u);
    // Selectors answer their low bytes.
    const GDitherMatrix selectors(1, 1, kCells, 1, 1, 0x1FF, 0x203, 0x304, 0);
    // The first two selectors answer only their low bytes, for example 0x1FF gives 0xFF, while the
    // third keeps all 16 bits.
    EXPECT_EQ(selectors.GetFirstSelector(), 0xFF);
    EXPECT_EQ(selectors.GetSecondSelector(), 0x03);
    EXPECT_EQ(selectors.GetThirdSelector(), 0x304);
}

TEST(GDitherMatrix, CopiesHaveKeyZeroAndANewSerialNumber) {
    GDitherMatrix matrix = sample();
    matrix.SetExtraValue(99);
    const GDitherMatrix copy(matrix);
    EXPECT_EQ(copy.Key(), 0u);
    EXPECT_NE(copy.SerialNumber(), matrix.SerialNumber());
    // The copy holds its own cell buffer, not the source's.
    EXPECT_NE(copy.GetCells(), matrix.GetCells());
    EXPECT_FALSE(copy.IsSameContents(&matrix)); // the keys differ
    GDitherMatrix keyed(copy);
    keyed.SetKey(7);
    // Once the keys agree the copy matches, including its copied extra value.
    EXPECT_TRUE(keyed.IsSameContents(&matrix));
    EXPECT_EQ(keyed.GetExtraValue(), 99u);

    GDitherMatrix assigned(1, 1, kCells, 5, 3);
    // Assignment takes the contents but keeps the target's key 3.
    assigned = matrix;
    EXPECT_EQ(assigned.Key(), 3u);
    assigned.SetKey(7);
    EXPECT_TRUE(assigned.IsSameContents(&matrix));

    // Every field takes part in the comparison.
    GDitherMatrix other = sample();
    other.SetKey(7);
    // Each line changes one field (third selector, second id, width and height swapped, or one
    // cell) and each breaks the match.
    EXPECT_FALSE(GDitherMatrix(4, 2, kCells, 600, 300, 2, 3, 0x105, 7).IsSameContents(&other));
    EXPECT_FALSE(GDitherMatrix(4, 2, kCells, 600, 301, 2, 3, 0x104, 7).IsSameContents(&other));
    EXPECT_FALSE(GDitherMatrix(2, 4, kCells, 600, 300, 2, 3, 0x104, 7).IsSameContents(&other));
    const BYTE changed[] = {1, 2, 3, 4, 5, 6, 7, 9};
    EXPECT_FALSE(GDitherMatrix(4, 2, changed, 600, 300, 2, 3, 0x104, 7).IsSameContents(&other));
    other.SetExtraValue(1);
    EXPECT_FALSE(sample().IsSameContents(&other));
}

struct SearchCase {
    const char* name;
    WORD id, secondId, s1, s2, s3;
    // The ids and selectors searched for, and the expected match as an index into the children.
    int expected; // index into the list, -1 for none
};

// The composite's own iterator over its children, as a driver gets it from its configuration.
MChildArrayIterator childrenOf(MPersistentObject& list) {
    std::unique_ptr<MChildIterator> iterator(list.NewChildIterator());
    // The iterator is copied out by value before the heap object is freed, so the test holds one
    // of its own.
    return *dynamic_cast<MChildArrayIterator*>(iterator.get());
}

TEST(FindDitherMatrix, MatchesIdsExactlyAndSelectorsWhereGiven) {
    MPersistentComposite list;
    std::vector<MPersistentObject*> children = {
        new GDitherMatrix(1, 1, kCells, 600, 600, 1, 2, 3, 0),
        new GRGBColor(1, 2, 3, 255), // no matrix
        new GDitherMatrix(1, 1, kCells, 600, 600, 1, 5, 0, 0),
        new GDitherMatrix(1, 1, kCells, 1200, 600, 0x101, 0, 9, 0),
        new GDitherMatrix(1, 1, kCells, 1200, 1200, 0, 0, 0, 0),
    };
    for (MPersistentObject* child : children)
        list.AddChild(child);
    // From these cases, ids must match exactly, and a selector of zero on either the query or the
    // matrix matches any value.
    const SearchCase cases[] = {
        {"all selectors", 600, 600, 1, 2, 3, 0},
        {"s2 = 0 matches any second selector", 600, 600, 1, 0, 3, 0},
        {"a third selector of 0 matches any s3", 600, 600, 1, 5, 77, 2},
        {"the first match wins", 600, 600, 0, 0, 0, 0},
        {"the second id must match", 1200, 600, 1, 0, 9, 3},
        {"selectors compare their low bytes", 1200, 600, 0x201, 4, 9, 3},
        {"s3 compares all 16 bits", 1200, 600, 1, 0, 0x109, -1},
        {"a matrix of zero selectors matches all", 1200, 1200, 5, 6, 7, 4},
        {"no id matches", 300, 300, 0, 0, 0, -1},
        {"a selector mismatch", 600, 600, 2, 0, 0, -1},
    };
    MChildArrayIterator iterator = childrenOf(list);
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GDitherMatrix* found = FindDitherMatrix(c.id, c.secondId, c.s1, c.s2, c.s3, iterator);
        // The same iterator serves every case, so a search must not move it.
        EXPECT_EQ(found, c.expected < 0 ? nullptr : children[size_t(c.expected)]);
    }
    // The caller's iterator has not moved; from a later position the search starts there.
    ASSERT_TRUE(iterator.Advance());
    // After one Advance the search skips the first child and finds the match at index 2.
    EXPECT_EQ(FindDitherMatrix(600, 600, 0, 0, 0, iterator), children[2]);
    MPersistentComposite empty;
    // An empty list gives null.
    EXPECT_EQ(FindDitherMatrix(0, 0, 0, 0, 0, childrenOf(empty)), nullptr);
}

TEST(GDitherMatrixStoredForm, HoldsTheCellsAndEveryField) {
    GDitherMatrix matrix = sample();
    matrix.SetExtraValue(0x01020304);
    // The first 12 bytes are the stored part that comes before the matrix's version word.
    const std::string base = fieldsOnFile(matrix).substr(0, 12);
    const std::string own = le16(4) + le16(2) + std::string(kCells, kCells + 8) + le16(600) +
                            le32(0x01020304) + le16(300) + le16(2) + le16(3) + le16(0x104);
    // Version 3 is followed by width, height, the cells, id, the 32-bit extra value, second id and
    // the three selectors.
    EXPECT_EQ(fieldsOnFile(matrix), base + le32(3) + own);
    // The 22 bytes are the version (4), width, height and id (2 each), the extra value (4), the
    // second id (2) and three selectors (6), and the 8 cells come on top.
    EXPECT_EQ(matrix.storedByteCount(), 12u + 22 + 8);
    expectCountsMatchSaves(matrix);
    expectRoundTrips(matrix);
    // A default matrix with no cells must also survive a round trip.
    expectRoundTrips(GDitherMatrix());
}

TEST(GDitherMatrixStoredForm, OlderVersionsRestoreWithTheirDefaults) {
    const std::string base = fieldsOnFile(GDitherMatrix(0, 0, nullptr, 0, 9)).substr(0, 12);
    const std::string cells = le16(2) + le16(1) + std::string("\x05\x06", 2) + le16(600);
    struct VersionCase {
        ULONG version;
        std::string fields;
        WORD secondId;
        DWORD extraValue;
        BYTE firstSelector;
    };
    const VersionCase cases[] = {
        {1, cells, 600, 0, 0},
        {2, cells + le32(44), 600, 44, 0},
        {3, cells + le32(44) + le16(300) + le16(1) + le16(2) + le16(3), 300, 44, 1},
        {4, cells + le32(44) + le16(300) + le16(1) + le16(2) + le16(3), 300, 44, 1},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        // The 5s in place beforehand must all be overwritten by the version defaults, not kept.
        GDitherMatrix restored(1, 1, kCells, 5, 5, 5, 5, 5, 0);
        restored.SetExtraValue(5);
        withFile(base + le32(c.version) + c.fields,
                 [&restored](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
        EXPECT_EQ(restored.GetId(), 600);
        EXPECT_EQ(restored.GetSecondId(), c.secondId);
        EXPECT_EQ(restored.GetExtraValue(), c.extraValue);
        EXPECT_EQ(restored.GetFirstSelector(), c.firstSelector);
        EXPECT_EQ(restored.GetWidth(), 2);
        EXPECT_EQ(restored.GetCell(0, 1), 6);
    }
}

TEST(GDitherMatrixStoredForm, InputThatCannotHoldTheMatrixChangesNothing) {
    const std::string base = fieldsOnFile(GDitherMatrix(0, 0, nullptr, 0, 9)).substr(0, 12);
    const std::string inputs[] = {
        base + le32(0) + le16(1) + le16(1) + "\x07" + le16(1),    // version 0
        base + le32(3) + le16(200) + le16(200) + "\x07\x07",      // cells cut short
        base + le32(3) + le16(0x7FFF) + le16(0x7FFF),             // a size beyond the input
        base + le32(3) + le16(0xFFFF) + le16(0xFFFF) + le16(600), // sizes running backwards
        base + le32(2) + le16(1) + le16(1) + "\x07" + le16(600) + le16(1), // extra value cut
    };
    for (const std::string& input : inputs) {
        GDitherMatrix restored = sample();
        withFile(input, [&restored](KvBinaryFile& file) { restored.readFieldsFromFile(file); });
        // The base part was saved from a matrix with key 9, so the key is set back to 7 before the
        // comparison. Every other field must still equal a fresh sample.
        restored.SetKey(7);
        GDitherMatrix expected = sample();
        EXPECT_TRUE(restored.IsSameContents(&expected));
    }
}

} // namespace
