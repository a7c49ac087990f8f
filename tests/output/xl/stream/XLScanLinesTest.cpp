#include "output/xl/stream/XLScanLines.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlReader.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(XLScanLinesTest, OneLine) {
    static const uint16_t pair[] = {10, 20};
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLScanLineWrite(s, 7, 5, pair, 1); })),
              "B9 FB 0A 03 05 00 07 00 01 00 00 0A 14");

    // One value above 255 makes every value of the line 16 bits wide.
    static const uint16_t wide[] = {10, 256, 1, 2};
    const XlBytes bytes = XlWritten([](GXLStream* s) { XLScanLineWrite(s, 7, 5, wide, 2); });
    EXPECT_EQ(XlHexText(bytes), "B9 FB 10 03 05 00 07 00 02 00 02 0A 00 00 01 01 00 02 00");
    const XlStreamContents read = ReadXlFragment(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    const std::vector<XlScanLine> lines = XlScanLinesOf(read.operators[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pairType, 2);
    EXPECT_EQ(lines[0].values, std::vector<uint16_t>(wide, wide + 4));

    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLScanLineWrite(s, 1, 2, nullptr, 0); })),
              "B9 FB 08 03 02 00 01 00 00 00 00");
}

TEST(XLScanLinesTest, LineHeaderLeavesTheValuesToTheCaller) {
    const XlBytes bytes = XlWritten([](GXLStream* s) {
        XLScanLineHeaderWrite(s, 0x0102, 0x0304, 2);
        for (uint16_t value : std::initializer_list<uint16_t>{0, 5, 10, 300})
            XLWriteRawU16LE(s, value);
    });
    EXPECT_EQ(XlHexText(XlBytes(bytes.begin(), bytes.begin() + 10)),
              "B9 FB 10 03 04 03 02 01 02 00");
    EXPECT_EQ(bytes[10], 2);
    const XlStreamContents read = ReadXlFragment(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    const std::vector<XlScanLine> lines = XlScanLinesOf(read.operators[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].values, (std::vector<uint16_t>{0, 5, 10, 300}));

    // 4n + 8 reaches the 4-byte length form from 62 pairs on.
    const XlBytes wide = XlWritten([](GXLStream* s) { XLScanLineHeaderWrite(s, 1, 2, 62); });
    EXPECT_EQ(XlHexText(XlBytes(wide.begin(), wide.begin() + 6)), "B9 FA 00 01 00 00");
}

TEST(XLScanLinesTest, ResetSetsTheHeaderWordsOrTurnsBatchingOff) {
    std::vector<uint16_t> batch(10, 0xEEEE);
    XLScanBatchReset(nullptr, batch.data(), 10);
    EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5),
              (std::vector<uint16_t>{10, 5, 5, 1, 0}));
    batch.assign(10, 0xEEEE);
    XLScanBatchReset(nullptr, batch.data(), 9);
    EXPECT_EQ(batch[0], 0);
    EXPECT_EQ(batch[1], 0xEEEE);
}

TEST(XLScanLinesTest, ABatchThatIsOffSendsEveryLineAlone) {
    static const uint16_t pair[] = {10, 20};
    std::vector<uint16_t> batch(32);
    XlTestStream test;
    XLScanBatchReset(test.stream, batch.data(), 9);
    XLScanBatchAdd(test.stream, 7, 5, pair, 1, batch.data());
    XLScanBatchAdd(test.stream, 8, 5, pair, 1, batch.data());
    XLScanBatchFlush(test.stream, batch.data());
    EXPECT_EQ(XlHexText(test.delivered()), "B6 B9 FB 0A 03 05 00 07 00 01 00 00 0A 14 B8 "
                                           "B6 B9 FB 0A 03 05 00 08 00 01 00 00 0A 14 B8");
}

// A batch turned off keeps its other words; the room left is not worked out from them, and
// nothing is stored in the caller's array (of five words here: the header alone).
TEST(XLScanLinesTest, ABatchThatIsOffNeverStoresARecord) {
    static const uint16_t pair[] = {1, 2};
    std::vector<uint16_t> batch = {0, 5, 5, 1, 0};
    XlTestStream test;
    XLScanBatchAdd(test.stream, 3, 4, pair, 1, batch.data());
    EXPECT_EQ(batch, (std::vector<uint16_t>{0, 5, 5, 1, 0}));
    const XlStreamContents read = ReadXlFragment(test.delivered());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0xB6, 0xB9, 0xB8}));
}

TEST(XLScanLinesTest, FlushSendsTheCollectedLines) {
    static const uint16_t pair[] = {10, 20};
    static const uint16_t wide[] = {1, 1000};
    std::vector<uint16_t> batch(64);
    XlTestStream test;
    XLScanBatchReset(test.stream, batch.data(), 64);
    XLScanBatchFlush(test.stream, batch.data());
    EXPECT_TRUE(test.delivered().empty()); // an empty batch writes nothing

    XLScanBatchAdd(test.stream, 7, 5, pair, 1, batch.data());
    EXPECT_TRUE(test.delivered().empty());
    XLScanBatchFlush(test.stream, batch.data());
    EXPECT_EQ(XlHexText(test.delivered()), "B6 B9 FB 0A 03 05 00 07 00 01 00 00 0A 14 B8");
    EXPECT_EQ(std::vector<uint16_t>(batch.begin(), batch.begin() + 5),
              (std::vector<uint16_t>{64, 5, 5, 1, 0}));

    test.sink.bytes.clear();
    XLScanBatchAdd(test.stream, 7, 5, pair, 1, batch.data());
    XLScanBatchAdd(test.stream, 8, 6, wide, 1, batch.data());
    EXPECT_EQ(batch[3], 1 + 9 + 11);
    EXPECT_EQ(batch[4], 2);
    XLScanBatchFlush(test.stream, batch.data());
    const XlBytes& bytes = test.delivered();
    EXPECT_EQ(XlHexText(bytes), "B6 C1 02 00 F8 73 B9 FB 15 03 05 00 07 00 01 00 00 0A 14 "
                                "06 00 08 00 01 00 02 01 00 E8 03 B8");
    const XlStreamContents read = ReadXlFragment(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    const std::vector<XlScanLine> lines = XlScanLinesOf(read.operators[1]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].x, 6);
    EXPECT_EQ(lines[1].y, 8);
    EXPECT_EQ(lines[1].values, (std::vector<uint16_t>{1, 1000}));
}

TEST(XLScanLinesTest, ALineThatNeedsExactlyTheFreeWordsFlushesFirst) {
    static const uint16_t values[] = {1, 2, 3, 4};
    std::vector<uint16_t> batch(17);
    {
        // One word more than the line needs: stored, and the last word stays unused.
        XlTestStream test;
        XLScanBatchReset(test.stream, batch.data(), 16);             // 11 words free
        XLScanBatchAdd(test.stream, 1, 0, values, 1, batch.data());  // 6 words
        XLScanBatchAdd(test.stream, 2, 0, nullptr, 0, batch.data()); // 4 words, 5 free
        EXPECT_EQ(batch[1], 15);
        EXPECT_EQ(batch[4], 2);
        EXPECT_TRUE(test.delivered().empty());
    }
    {
        XlTestStream test;
        XLScanBatchReset(test.stream, batch.data(), 17);             // 12 words free
        XLScanBatchAdd(test.stream, 1, 0, nullptr, 0, batch.data()); // 4 words
        XLScanBatchAdd(test.stream, 2, 0, values, 2, batch.data());  // 8 words, 8 free
        EXPECT_EQ(batch[4], 1);
        EXPECT_EQ(batch[1], 13);
        const XlStreamContents read = ReadXlFragment(test.delivered());
        ASSERT_TRUE(read.ok) << read.error;
        ASSERT_EQ(read.codes(), (std::vector<uint8_t>{0xB6, 0xB9, 0xB8}));
        EXPECT_EQ(XlScanLinesOf(read.operators[1])[0].y, 1);
    }
}

TEST(XLScanLinesTest, ALineLargerThanAnEmptyBatchGoesAlone) {
    std::vector<uint16_t> values(20, 1);
    std::vector<uint16_t> batch(16);
    XlTestStream test;
    XLScanBatchReset(test.stream, batch.data(), 16);
    XLScanBatchAdd(test.stream, 1, 0, values.data(), 1, batch.data());
    XLScanBatchAdd(test.stream, 2, 0, values.data(), 10, batch.data());
    const XlStreamContents read = ReadXlFragment(test.delivered());
    ASSERT_TRUE(read.ok) << read.error;
    // The collected line is flushed first, then the large one goes out alone.
    EXPECT_EQ(read.codes(), (std::vector<uint8_t>{0xB6, 0xB9, 0xB8, 0xB6, 0xB9, 0xB8}));
    EXPECT_EQ(XlScanLinesOf(read.operators[4]).size(), 1u);
    EXPECT_EQ(XlScanLinesOf(read.operators[4])[0].values.size(), 20u);
    EXPECT_EQ(batch[4], 0);
}

// However large the caller's array, a block never holds more than a 16-bit size can say.
TEST(XLScanLinesTest, ALargeBatchNeverCollectsMoreDataThanItsSizeWordHolds) {
    std::vector<uint16_t> values(200, 1000); // 100 wide pairs: 407 bytes, 204 words a line
    std::vector<uint16_t> batch(65535);
    XlTestStream test;
    XLScanBatchReset(test.stream, batch.data(), 65535);
    for (uint16_t y = 0; y < 400; ++y)
        XLScanBatchAdd(test.stream, y, 0, values.data(), 100, batch.data());
    XLScanBatchFlush(test.stream, batch.data());
    const XlStreamContents read = ReadXlFragment(test.delivered());
    ASSERT_TRUE(read.ok) << read.error;
    size_t lines = 0;
    uint16_t nextY = 0;
    for (const XlOperator& op : read.operators) {
        if (op.code != 0xB9)
            continue;
        EXPECT_LE(op.data.size(), 65535u);
        for (const XlScanLine& line : XlScanLinesOf(op)) {
            EXPECT_EQ(line.y, nextY++);
            ++lines;
        }
    }
    EXPECT_EQ(lines, 400u);
}

} // namespace
