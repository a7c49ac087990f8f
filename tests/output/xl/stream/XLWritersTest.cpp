#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

struct Encoding {
    const char* what;
    std::function<void(GXLStream*)> write;
    const char* bytes;
};

TEST(XLWritersTest, Encodings) {
    static const uint8_t abc[] = {0x41, 0x42, 0x43};
    static const uint16_t words[] = {0x0102, 0x0304};
    static const uint16_t lowBytes[] = {0x1234, 0x00FF, 0xAB01};
    static const uint32_t longs[] = {0x01020304};
    static const int16_t shorts[] = {-1, 2};
    static const int32_t signedLongs[] = {-2};
    static const float reals[] = {1.0f, -2.0f};
    const Encoding encodings[] = {
        {"U8", [](GXLStream* s) { XLWriteU8(s, 0xAB); }, "C0 AB"},
        {"U16", [](GXLStream* s) { XLWriteU16(s, 0x1234); }, "C1 34 12"},
        {"S16", [](GXLStream* s) { XLWriteS16(s, -2); }, "C3 FE FF"},
        {"U32", [](GXLStream* s) { XLWriteU32(s, 1); }, "C2 01 00 00 00"},
        {"S32", [](GXLStream* s) { XLWriteS32(s, -2); }, "C4 FE FF FF FF"},
        {"R32", [](GXLStream* s) { XLWriteR32(s, 1.0f); }, "C5 00 00 80 3F"},
        {"U8Pair", [](GXLStream* s) { XLWriteU8Pair(s, 1, 255); }, "D0 01 FF"},
        {"U16Pair", [](GXLStream* s) { XLWriteU16Pair(s, 600, 1); }, "D1 58 02 01 00"},
        {"U32Pair", [](GXLStream* s) { XLWriteU32Pair(s, 1, 0x10000); },
         "D2 01 00 00 00 00 00 01 00"},
        {"S16Pair", [](GXLStream* s) { XLWriteS16Pair(s, -1, 2); }, "D3 FF FF 02 00"},
        {"S32Pair", [](GXLStream* s) { XLWriteS32Pair(s, 5, -1); }, "D4 05 00 00 00 FF FF FF FF"},
        {"R32Pair", [](GXLStream* s) { XLWriteR32Pair(s, 1.0f, -2.0f); },
         "D5 00 00 80 3F 00 00 00 C0"},
        {"U8Box", [](GXLStream* s) { XLWriteU8Box(s, 1, 2, 3, 4); }, "E0 01 02 03 04"},
        {"U16Box", [](GXLStream* s) { XLWriteU16Box(s, 1, 2, 3, 4); },
         "E1 01 00 02 00 03 00 04 00"},
        {"U32Box", [](GXLStream* s) { XLWriteU32Box(s, 1, 2, 3, 4); },
         "E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
        {"S16Box", [](GXLStream* s) { XLWriteS16Box(s, 0, 0, 100, -50); },
         "E3 00 00 00 00 64 00 CE FF"},
        {"S32Box", [](GXLStream* s) { XLWriteS32Box(s, -1, 0, 1, 2); },
         "E4 FF FF FF FF 00 00 00 00 01 00 00 00 02 00 00 00"},
        {"R32Box", [](GXLStream* s) { XLWriteR32Box(s, 1.0f, 1.0f, 1.0f, 1.0f); },
         "E5 00 00 80 3F 00 00 80 3F 00 00 80 3F 00 00 80 3F"},
        {"U8Array", [](GXLStream* s) { XLWriteU8Array(s, abc, 3); }, "C8 C1 03 00 41 42 43"},
        {"empty U8Array", [](GXLStream* s) { XLWriteU8Array(s, nullptr, 0); }, "C8 C1 00 00"},
        {"U16Array", [](GXLStream* s) { XLWriteU16Array(s, words, 2); }, "C9 C1 02 00 02 01 04 03"},
        {"U32Array", [](GXLStream* s) { XLWriteU32Array(s, longs, 1); }, "CA C1 01 00 04 03 02 01"},
        {"S16Array", [](GXLStream* s) { XLWriteS16Array(s, shorts, 2); },
         "CB C1 02 00 FF FF 02 00"},
        {"S32Array", [](GXLStream* s) { XLWriteS32Array(s, signedLongs, 1); },
         "CC C1 01 00 FE FF FF FF"},
        {"R32Array", [](GXLStream* s) { XLWriteR32Array(s, reals, 2); },
         "CD C1 02 00 00 00 80 3F 00 00 00 C0"},
        {"U8Array of low bytes", [](GXLStream* s) { XLWriteU8ArrayFromWords(s, lowBytes, 3); },
         "C8 C1 03 00 34 FF 01"},
        {"attribute id", [](GXLStream* s) { XLWriteAttributeId(s, 0x42); }, "F8 42"},
        {"attribute id 0x07", [](GXLStream* s) { XLWriteAttributeId(s, 0x07); }, "F8 07"},
        {"operator", [](GXLStream* s) { XLWriteOperator(s, 0x86); }, "86"},
        {"data length 0", [](GXLStream* s) { XLWriteDataLength(s, 0); }, "FB 00"},
        {"data length 255", [](GXLStream* s) { XLWriteDataLength(s, 255); }, "FB FF"},
        {"data length 256", [](GXLStream* s) { XLWriteDataLength(s, 256); }, "FA 00 01 00 00"},
        {"data length 32", [](GXLStream* s) { XLWriteDataLength32(s, 3); }, "FA 03 00 00 00"},
        {"embedded bytes", [](GXLStream* s) { XLWriteEmbeddedBytes(s, abc, 3); },
         "FA 03 00 00 00 41 42 43"},
        {"embedded U16 BE", [](GXLStream* s) { XLWriteEmbeddedU16BE(s, words, 2); },
         "FA 04 00 00 00 01 02 03 04"},
        {"embedded U16 LE", [](GXLStream* s) { XLWriteEmbeddedU16LE(s, words, 2); },
         "FA 04 00 00 00 02 01 04 03"},
        {"embedded U32 BE", [](GXLStream* s) { XLWriteEmbeddedU32BE(s, longs, 1); },
         "FA 04 00 00 00 01 02 03 04"},
        {"embedded U32 LE", [](GXLStream* s) { XLWriteEmbeddedU32LE(s, longs, 1); },
         "FA 04 00 00 00 04 03 02 01"},
        {"embedded R32 BE", [](GXLStream* s) { XLWriteEmbeddedR32BE(s, reals, 1); },
         "FA 04 00 00 00 3F 80 00 00"},
        {"embedded R32 LE", [](GXLStream* s) { XLWriteEmbeddedR32LE(s, reals, 1); },
         "FA 04 00 00 00 00 00 80 3F"},
        {"empty embedded", [](GXLStream* s) { XLWriteEmbeddedBytes(s, nullptr, 0); },
         "FA 00 00 00 00"},
        {"raw byte", [](GXLStream* s) { XLWriteRawByte(s, 3); }, "03"},
        {"raw U16", [](GXLStream* s) { XLWriteRawU16LE(s, 0x0102), XLWriteRawU16BE(s, 0x0102); },
         "02 01 01 02"},
        {"raw U32",
         [](GXLStream* s) { XLWriteRawU32LE(s, 0x01020304), XLWriteRawU32BE(s, 0x01020304); },
         "04 03 02 01 01 02 03 04"},
        {"raw R32", [](GXLStream* s) { XLWriteRawR32LE(s, -2.0f), XLWriteRawR32BE(s, -2.0f); },
         "00 00 00 C0 C0 00 00 00"},
        {"raw bytes", [](GXLStream* s) { XLWriteRawBytes(s, abc, 2); }, "41 42"},
        {"raw low bytes", [](GXLStream* s) { XLWriteRawLowBytes(s, lowBytes, 3); }, "34 FF 01"},
        {"raw U16 runs",
         [](GXLStream* s) { XLWriteRawU16ArrayLE(s, words, 2), XLWriteRawU16ArrayBE(s, words, 2); },
         "02 01 04 03 01 02 03 04"},
        {"raw U32 runs",
         [](GXLStream* s) { XLWriteRawU32ArrayLE(s, longs, 1), XLWriteRawU32ArrayBE(s, longs, 1); },
         "04 03 02 01 01 02 03 04"},
        {"raw R32 runs",
         [](GXLStream* s) { XLWriteRawR32ArrayLE(s, reals, 1), XLWriteRawR32ArrayBE(s, reals, 1); },
         "00 00 80 3F 3F 80 00 00"},
    };
    for (const Encoding& e : encodings)
        EXPECT_EQ(XlHexText(XlWritten(e.write)), e.bytes) << e.what;
}

TEST(XLWritersTest, FloatBitsAreThePatternUnchanged) {
    EXPECT_EQ(XLFloatBits(1.0f), 0x3F800000u);
    EXPECT_EQ(XLFloatBits(-0.0f), 0x80000000u);
    EXPECT_EQ(XLFloatBits(0.5f), 0x3F000000u);
}

// The defined codes and ids, one by one.
const std::set<int> kDefinedOperators = {
    0x41, 0x42, 0x43, 0x44, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4F, 0x50, 0x51, 0x52,
    0x53, 0x54, 0x55, 0x56, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74,
    0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x84,
    0x85, 0x86, 0x91, 0x93, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1,
    0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB8, 0xB9, 0xBF};

const std::set<int> kDefinedAttributes = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
    0x36, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6B, 0x6C,
    0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x81, 0x82, 0x86, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8F,
    0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0,
    0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAF, 0xB0, 0xB1};

TEST(XLWritersTest, OperatorTableHoldsTheNinetyDefinedCodes) {
    ASSERT_EQ(kDefinedOperators.size(), 90u);
    for (int code = 0; code < 300; ++code) {
        const bool defined = kDefinedOperators.count(code) != 0;
        EXPECT_EQ(XLOperatorDefined(static_cast<uint16_t>(code)), defined) << code;
        XlTestStream test;
        XLWriteOperator(test.stream, static_cast<uint16_t>(code));
        if (defined) {
            EXPECT_EQ(test.delivered(), XlBytes{static_cast<uint8_t>(code)});
            EXPECT_EQ(test.stream->errorCode, 0);
        } else {
            EXPECT_TRUE(test.delivered().empty()) << code;
            EXPECT_EQ(test.stream->errorCode, kXLErrorOperatorUndefined) << code;
            EXPECT_EQ(test.stream->errorCount, 1);
        }
    }
    // The low byte of a code of 256 or more must not pass for a defined one.
    EXPECT_FALSE(XLOperatorDefined(0x141));
    EXPECT_FALSE(XLOperatorDefined(0xFFFF));
}

TEST(XLWritersTest, AttributeTableHoldsTheDefinedIds) {
    ASSERT_EQ(kDefinedAttributes.size(), 128u);
    for (int id = 0; id < 300; ++id) {
        const bool defined = kDefinedAttributes.count(id) != 0;
        EXPECT_EQ(XLAttributeDefined(static_cast<uint16_t>(id)), defined) << id;
        XlTestStream test;
        XLWriteAttributeId(test.stream, static_cast<uint16_t>(id));
        if (defined) {
            EXPECT_EQ(test.delivered(), (XlBytes{0xF8, static_cast<uint8_t>(id)}));
        } else {
            EXPECT_TRUE(test.delivered().empty()) << id;
            EXPECT_EQ(test.stream->errorCode, kXLErrorAttributeUndefined) << id;
        }
    }
    EXPECT_FALSE(XLAttributeDefined(0x142));
}

TEST(XLWritersTest, AnItemIsNeverSplitAcrossSinkCalls) {
    XlTestStream test(8);
    for (int i = 0; i < 7; ++i)
        XLWriteRawByte(test.stream, 0xEE);
    XLWriteU16(test.stream, 0x1234); // the tag takes the last byte, the value flushes first
    ASSERT_EQ(test.sink.calls.size(), 1u);
    EXPECT_EQ(XlHexText(test.sink.calls[0].bytes), "EE EE EE EE EE EE EE C1");
    EXPECT_EQ(test.stream->bytesFree, 6);
    EXPECT_EQ(XlHexText(test.delivered()), "EE EE EE EE EE EE EE C1 34 12");
    EXPECT_EQ(XlHexText(test.sink.calls[1].bytes), "34 12");
}

TEST(XLWritersTest, LongRunsReachTheSinkInPiecesThatFitTheBuffer) {
    std::vector<uint16_t> values(10000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i * 7);
    for (int32_t size : {8192, 5, 4}) {
        XlTestStream test(size);
        XLWriteRawByte(test.stream, 1); // leaves the run an odd start
        XLWriteRawU16ArrayLE(test.stream, values.data(), 10000);
        const XlBytes& bytes = test.delivered();
        EXPECT_FALSE(test.sink.overrun) << size;
        ASSERT_EQ(bytes.size(), 20001u) << size;
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(bytes[1 + 2 * i] | bytes[2 + 2 * i] << 8, values[i]) << size << " " << i;
        size_t at = 0;
        for (const auto& call : test.sink.calls) {
            EXPECT_LE(call.bytes.size(), static_cast<size_t>(size));
            at += call.bytes.size();
            EXPECT_EQ(at % 2, 1u); // an element is never split
        }
        EXPECT_EQ(test.stream->totalWritten, 20001u);
    }
    // 8,192 bytes: after one byte 4,095 elements fit, and the byte left over is not used for
    // half an element.
    XlTestStream test(8192);
    XLWriteRawByte(test.stream, 1);
    XLWriteRawU16ArrayLE(test.stream, values.data(), 10000);
    test.delivered();
    ASSERT_EQ(test.sink.calls.size(), 3u);
    EXPECT_EQ(test.sink.calls[0].bytes.size(), 8191u);
    EXPECT_EQ(test.sink.calls[1].bytes.size(), 8192u);
    EXPECT_EQ(test.sink.calls[2].bytes.size(), 3618u);
}

TEST(XLWritersTest, ArraysLongerThanSixteenBitsCanCountAreRefusedWhole) {
    std::vector<uint8_t> bytes(65536, 0x11);
    std::vector<uint16_t> words(65536, 0x2222);
    {
        XlTestStream test;
        XLWriteU8Array(test.stream, bytes.data(), 65535);
        EXPECT_EQ(test.stream->errorCode, 0);
        const XlBytes& out = test.delivered();
        ASSERT_EQ(out.size(), 4u + 65535u);
        EXPECT_EQ(XlHexText(XlBytes(out.begin(), out.begin() + 4)), "C8 C1 FF FF");
    }
    const std::function<void(GXLStream*)> refused[] = {
        [&](GXLStream* s) { XLWriteU8Array(s, bytes.data(), 65536); },
        [&](GXLStream* s) { XLWriteU16Array(s, words.data(), 65536); },
        [&](GXLStream* s) { XLWriteU8ArrayFromWords(s, words.data(), 65536); },
        [&](GXLStream* s) { XLWriteU8Array(s, bytes.data(), -1); },
        [&](GXLStream* s) { XLWriteRawBytes(s, bytes.data(), -1); },
        [&](GXLStream* s) { XLWriteEmbeddedBytes(s, bytes.data(), -1); },
        // 2^30 elements of 4 bytes are more than a 32-bit length can say.
        [&](GXLStream* s) { XLWriteEmbeddedU32LE(s, nullptr, 0x40000000); },
    };
    for (const auto& write : refused) {
        XlTestStream test;
        XLWriteU8(test.stream, 9);
        write(test.stream);
        EXPECT_EQ(test.stream->errorCode, kXLErrorCountOutOfRange);
        EXPECT_EQ(test.stream->errorCount, 1);
        // Nothing of the value, and nothing after it: the stream has failed.
        XLWriteAttributeId(test.stream, 0x27);
        EXPECT_EQ(XlHexText(test.delivered()), "C0 09");
    }
}

TEST(XLWritersTest, OnAFailedStreamEveryWriterDropsItsItems) {
    static const uint8_t abc[] = {1, 2, 3};
    XlTestStream test;
    XLWriteOperator(test.stream, 0x45);
    XLWriteU8(test.stream, 1);
    XLWriteR32Box(test.stream, 1, 2, 3, 4);
    XLWriteU8Array(test.stream, abc, 3);
    XLWriteDataLength(test.stream, 300);
    XLWriteEmbeddedBytes(test.stream, abc, 3);
    XLWriteRawBytes(test.stream, abc, 3);
    XLWriteOperator(test.stream, 0x86);
    EXPECT_EQ(test.stream->totalWritten, 0u);
    EXPECT_TRUE(test.delivered().empty());
    EXPECT_EQ(test.stream->errorCount, 1);
}

} // namespace
