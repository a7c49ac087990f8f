#include "output/xl/stream/XLVendorOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlReader.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

XlBytes byTable(uint8_t index) {
    return XlWritten(
        [index](GXLStream* s) { XLOpVendorByTable(s, index, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); });
}

TEST(XLVendorOperatorsTest, ExactBytes) {
    static const uint8_t data[] = {0xDE, 0xAD, 0x01};
    EXPECT_EQ(XlHexText(byTable(0)), "C2 1B 30 71 74 F8 91 46");
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLOpVendor1003(s, 1, 2, 3, data); })),
              "C2 03 10 71 74 F8 91 C0 01 F8 94 C1 02 00 F8 93 C2 03 00 00 00 F8 92 46 DE AD 01");
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLOpVendor2002(s, 7); })),
              "C2 02 20 71 74 F8 91 C0 07 F8 93 46");
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLOpVendor2001(s, 1, 2); })),
              "C2 01 20 71 74 F8 91 C0 01 F8 93 C0 02 F8 94 46");
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLOpVendor1001(s, 1, 0x0302); })),
              "C2 01 10 71 74 F8 91 C0 01 F8 93 C1 02 03 F8 94 46");
    EXPECT_EQ(XlHexText(XlWritten([](GXLStream* s) { XLOpVendor1002(s, 1, 0x0302); })),
              "C2 02 10 71 74 F8 91 C0 01 F8 93 C1 02 03 F8 94 46");
}

// The attribute ids each form writes after 0x91, and the values they carry.
TEST(XLVendorOperatorsTest, TableEntriesWriteTheValuesOfTheirForm) {
    const std::vector<uint8_t> forms[] = {
        {},
        {0x91, 0x97, 0x96, 0x95, 0x94, 0x93, 0x98, 0x9A, 0x99},
        {0x91, 0x97, 0x96, 0x95, 0x94, 0x93, 0x98, 0x9B},
        {0x91, 0x97, 0x96, 0x95, 0x94, 0x93},
        {0x91, 0x97},
        {0x91},
    };
    for (uint8_t index = 0; index < kXLVendorExtensionCount; ++index) {
        const XLVendorExtension& entry = XLVendorExtensionTable[index];
        const XlStreamContents read = ReadXlFragment(byTable(index));
        ASSERT_TRUE(read.ok) << int(index) << ": " << read.error;
        ASSERT_EQ(read.operators.size(), 1u);
        const XlOperator& op = read.operators[0];
        EXPECT_EQ(op.code, 0x46);
        EXPECT_EQ(op.ids(), forms[entry.form]) << int(index);
        EXPECT_EQ(op.value(0x91).tag, 0xC2);
        EXPECT_EQ(op.value(0x91).number(), entry.code);
        if (op.find(0x97)) {
            EXPECT_EQ(op.value(0x97).tag, 0xC2);
            EXPECT_EQ(op.value(0x97).number(), 5);
        }
        if (op.find(0x93)) {
            for (uint8_t id = 0x93; id <= 0x96; ++id)
                EXPECT_EQ(op.value(id).tag, 0xC1);
            EXPECT_EQ(op.value(0x93).number(), 1);
            EXPECT_EQ(op.value(0x96).number(), 4);
        }
        if (op.find(0x98)) {
            EXPECT_EQ(op.value(0x98).number(), 6);
        }
        if (op.find(0x99)) {
            EXPECT_EQ(op.value(0x99).real(), 7.0f);
            EXPECT_EQ(op.value(0x9A).real(), 8.0f);
        }
        if (op.find(0x9B)) {
            EXPECT_EQ(op.value(0x9B).tag, 0xC1);
            EXPECT_EQ(op.value(0x9B).number(), 9);
        }
    }
    // The entries named by their place in the table.
    EXPECT_EQ(XLVendorExtensionTable[15].code, 0x7471300Cu);
    EXPECT_EQ(XLVendorExtensionTable[15].form, 1);
    EXPECT_EQ(XLVendorExtensionTable[13].form, 2);
    EXPECT_EQ(XLVendorExtensionTable[29].code, 0x7471301Au);
    EXPECT_EQ(XLVendorExtensionTable[29].form, 5);
    const XlBytes form2 = byTable(13);
    EXPECT_EQ(XlHexText(XlBytes(form2.end() - 6, form2.end())), "C1 09 00 F8 9B 46");
}

TEST(XLVendorOperatorsTest, AnIndexPastTheTableWritesNothing) {
    XlTestStream test;
    XLOpVendorByTable(test.stream, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(test.stream->errorCode, kXLErrorOperatorUndefined);
    EXPECT_TRUE(test.delivered().empty());
}

TEST(XLVendorOperatorsTest, DataOfExtension1003FollowTheOperatorUntagged) {
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    XlTestStream test(64);
    XLOpVendor1003(test.stream, 1, 2, 20000, data.data());
    XLOpVendor2002(test.stream, 3);
    const XlStreamContents read = ReadXlFragment(test.delivered());
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.operators.size(), 2u);
    EXPECT_EQ(read.operators[0].data, data);
    EXPECT_EQ(read.operators[1].value(0x93).number(), 3);
    EXPECT_FALSE(test.sink.overrun);
}

TEST(XLVendorOperatorsTest, RunLengthEstimates) {
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        uint32_t size;
    };
    const Case cases[] = {
        {"eight equal bytes", std::vector<uint8_t>(8, 7), 2},
        {"four different bytes", {1, 2, 3, 4}, 5},
        {"A A B B", {'A', 'A', 'B', 'B'}, 4},
        {"A B B", {'A', 'B', 'B'}, 6},
        {"one byte", {9}, 4},
        {"300 equal bytes", std::vector<uint8_t>(300, 0), 6},
        {"empty", {}, 2},
        // A literal gives up its last byte to a pair that follows it.
        {"A B C C C D", {'A', 'B', 'C', 'C', 'C', 'D'}, 3 + 2 + 2 + 2},
        // Runs of 127 end there: 127 equal and one more.
        {"128 equal bytes", std::vector<uint8_t>(128, 1), 2 + 2},
        {"127 equal bytes", std::vector<uint8_t>(127, 1), 2 + 2},
    };
    for (const Case& c : cases) {
        uint32_t size = 12345;
        XLRunLengthEstimate(c.row.data(), static_cast<int32_t>(c.row.size()), &size);
        EXPECT_EQ(size, c.size) << c.what;
    }
    // A literal of 127 bytes ends, and the next one starts.
    std::vector<uint8_t> distinct(200);
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<uint8_t>(i);
    uint32_t size = 0;
    XLRunLengthEstimate(distinct.data(), 200, &size);
    EXPECT_EQ(size, 128u + 74u);
    XLRunLengthEstimate(distinct.data(), -5, &size);
    EXPECT_EQ(size, 2u);
}

} // namespace
