/*
 * Checks the buffered XL output stream through its free functions: which sizes creation accepts,
 * when a write goes straight into the buffer and when the buffer is handed to the sink first, and
 * what flush and destroy deliver. It also checks that the first undefined operator or attribute
 * code stops all later output while errors are still counted. Most tests build the stream through
 * XlTestStream and compare what its recording sink received with bytes given through XlHex. The
 * rest check the fixed error texts, the header line, and the string length helper's limits.
 */
#include "output/xl/stream/GXLStream.h"
#include "output/xl/stream/XLWriters.h"
#include "tests/output/xl/stream/XlTestStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(GXLStreamTest, CreateRefusesNoSinkAndBuffersTooSmallForAnItem) {
    RecordingSink sink;
    // Four bytes is the smallest size accepted, so every smaller size, zero and negatives
    // included, yields no stream at all.
    for (int32_t size : {0, 1, 2, 3, -1, -8192})
        EXPECT_EQ(XLStreamCreate(size, &sink, 0), nullptr) << size;
    EXPECT_EQ(XLStreamCreate(8192, nullptr, 0), nullptr);

    GXLStream* stream = XLStreamCreate(4, &sink, 77);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, 4);
    EXPECT_EQ(stream->bytesFree, 4);
    EXPECT_EQ(stream->writePosition, stream->buffer);
    EXPECT_EQ(stream->end, stream->buffer + 4);
    EXPECT_EQ(stream->errorCode, 0);
    EXPECT_EQ(stream->errorCount, 0);
    EXPECT_EQ(stream->userWord, 77u);
    // The largest item fits the smallest buffer.
    XLWriteRawU32LE(stream, 0x01020304);
    // The second four-byte item does not fit beside the first, so the first goes to the sink
    // before the second is stored; the flush then sends the second, giving eight bytes in order,
    // each value little-endian.
    XLWriteRawU32LE(stream, 0x05060708);
    XLStreamFlush(stream);
    EXPECT_EQ(sink.bytes, XlHex("04 03 02 01 08 07 06 05"));
    // Destroy returns the count of bytes written over the stream's life, here 4 + 4.
    EXPECT_EQ(XLStreamDestroy(stream), 8u);
}

// Each row: what is in the buffer before, the item written, whether the sink is called first.
TEST(GXLStreamTest, AnItemThatFitsTheFreeBytesIsStoredWithoutCallingTheSink) {
    struct Case {
        int32_t used;
        bool flushFirst;
    };
    // With an 8-byte buffer and a 4-byte item, 4 bytes used leave exactly 4 free, so the item is
    // stored with no sink call and bytesFree ends at 0. With 5 or 6 used there is too little room,
    // so those bytes are sent first and the item alone fills the buffer, leaving 4 free. With 0
    // used, 4 remain free.
    for (Case c : {Case{4, false}, Case{5, true}, Case{6, true}, Case{0, false}}) {
        XlTestStream test(8);
        for (int32_t i = 0; i < c.used; ++i)
            XLWriteRawByte(test.stream, static_cast<uint8_t>(i));
        XLWriteRawU32LE(test.stream, 0xAABBCCDD);
        if (c.flushFirst) {
            ASSERT_EQ(test.sink.calls.size(), 1u) << c.used;
            EXPECT_EQ(test.sink.calls[0].bytes.size(), static_cast<size_t>(c.used));
            EXPECT_EQ(test.stream->bytesFree, 4);
        } else {
            EXPECT_TRUE(test.sink.calls.empty()) << c.used;
            EXPECT_EQ(test.stream->bytesFree, 8 - c.used - 4);
        }
        // In every case the write position sits size - bytesFree past the buffer start.
        EXPECT_EQ(test.stream->writePosition,
                  test.stream->buffer + (test.stream->size - test.stream->bytesFree));
        // totalWritten also counts bytes already handed to the sink, so it is the filler plus the
        // item either way.
        EXPECT_EQ(test.stream->totalWritten, static_cast<uint32_t>(c.used + 4));
    }
}

TEST(GXLStreamTest, FlushOfAnEmptyBufferStillCallsTheSink) {
    XlTestStream test(8192, 0x12345678);
    // Flushing with nothing buffered still makes one sink call, with zero bytes, passing the
    // stream and the user word given at creation.
    XLStreamFlush(test.stream);
    ASSERT_EQ(test.sink.calls.size(), 1u);
    EXPECT_EQ(test.sink.calls[0].stream, test.stream);
    EXPECT_EQ(test.sink.calls[0].userWord, 0x12345678u);
    EXPECT_TRUE(test.sink.calls[0].bytes.empty());

    XLWriteU8(test.stream, 5);
    XLStreamFlush(test.stream);
    XLStreamFlush(test.stream);
    ASSERT_EQ(test.sink.calls.size(), 3u);
    // XLWriteU8 puts the U8 type tag before the value; the flush straight after finds the buffer
    // empty and again delivers nothing.
    EXPECT_EQ(test.sink.calls[1].bytes, XlHex("C0 05"));
    EXPECT_TRUE(test.sink.calls[2].bytes.empty());
    EXPECT_FALSE(test.sink.overrun);
}

TEST(GXLStreamTest, DestroyCountsBufferedBytesButDeliversNoneOfThem) {
    RecordingSink sink;
    GXLStream* stream = XLStreamCreate(8, &sink, 0);
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < 3; ++i)
        XLWriteU32(stream, 1); // a tag and a 4-byte value: the second and third flush first
    // Tag and value are stored as separate items. 1 + 4 bytes fill 5. The second tag makes 6, and
    // its value forces those 6 out. The third tag makes 5, and its value forces those 5 out. So 11
    // bytes have reached the sink and 4 wait in the buffer.
    EXPECT_EQ(sink.bytes.size(), 11u);
    EXPECT_EQ(stream->totalWritten, 15u);
    // The returned 15 includes the 4 bytes still buffered, yet destroy never hands them to the
    // sink.
    EXPECT_EQ(XLStreamDestroy(stream), 15u);
    EXPECT_EQ(sink.bytes.size(), 11u);
    EXPECT_EQ(XLStreamDestroy(nullptr), 0u);
}

TEST(GXLStreamTest, AfterAnUndefinedOperatorEverythingIsDroppedButFlushDelivers) {
    XlTestStream test;
    XLWriteU8(test.stream, 1);
    XLWriteAttributeId(test.stream, 0x28);
    // 0x45 is not a defined operator, so the stream fails here with one error recorded; the four
    // bytes written before it remain.
    XLWriteOperator(test.stream, 0x45);
    EXPECT_EQ(test.stream->errorCode, kXLErrorOperatorUndefined);
    EXPECT_EQ(test.stream->errorCount, 1);

    // These codes are all defined, so none of them adds an error, but none is written either:
    // totalWritten stays at the 4 bytes from before the failure.
    XLWriteU16(test.stream, 2);
    XLWriteS16Pair(test.stream, 1, 2);
    XLWriteAttributeId(test.stream, 0x45);
    XLWriteOperator(test.stream, 0x9B);
    XLWriteRawBytes(test.stream, reinterpret_cast<const uint8_t*>("abc"), 3);
    XLWriteEmbeddedBytes(test.stream, reinterpret_cast<const uint8_t*>("abc"), 3);
    XLWriteStreamHeader(test.stream, 2, 0, "", 0);
    EXPECT_EQ(test.stream->totalWritten, 4u);

    // Undefined codes are still counted on a failed stream; the last one is kept.
    XLWriteOperator(test.stream, 0xB7);
    XLWriteAttributeId(test.stream, 0x1D);
    EXPECT_EQ(test.stream->errorCode, kXLErrorAttributeUndefined);
    EXPECT_EQ(test.stream->errorCount, 3);

    EXPECT_EQ(test.delivered(), XlHex("C0 01 F8 28"));
    XLStreamFlush(test.stream);
    EXPECT_EQ(test.sink.calls.size(), 2u);
}

TEST(GXLStreamTest, ErrorTexts) {
    const std::pair<int16_t, const char*> texts[] = {
        {0, "XL Library: No Errors Detected"},
        {-1, "XL Library: Initialization Failed"},
        {-2, "XL Library: Operator Number Undefined"},
        {-3, "XL Library: Number of Error Reported is Undefined"},
        {-4, "XL Library: Out of Memory"},
        {-5, "XL Library: A Stream Buffer Size of Zero Was Requested"},
        {-6, "XL Library: Stream Output Buffer Overflowed"},
        {-7, "XL Library: Attempt to Flush Output Buffer Failed"},
        {-8, "XL Library: Number of Error Reported is Undefined"},
        {-9, "XL Library: Number of Error Reported is Undefined"},
        {1, "XL Library: Number of Error Reported is Undefined"},
        {-32768, "XL Library: Number of Error Reported is Undefined"},
    };
    // Only 0 through -7 have texts of their own, and -3's own text is the same one shared by -8,
    // -9, positive codes and the smallest int16.
    for (auto [code, text] : texts)
        EXPECT_STREQ(XLErrorText(code), text) << code;
}

TEST(GXLStreamTest, TheLibraryIdentificationIsNeverWritten) {
    EXPECT_STREQ(kXLLibraryIdentification, "VQL XL Stream Creator Library.  Revision: 4.0 ");
    // A fresh stream given a header and an operator must not carry the identification text; the
    // two words checked below appear nowhere in the output.
    const XlBytes bytes = XlWritten([](GXLStream* stream) {
        XLWriteStreamHeader(stream, 2, 0, "", 0);
        XLWriteOperator(stream, 0x86);
    });
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("Revision"), std::string::npos);
    EXPECT_EQ(text.find("Creator"), std::string::npos);
}

TEST(GXLStreamTest, HeaderLines) {
    EXPECT_EQ(
        XlWritten([](GXLStream* stream) { XLWriteStreamHeader(stream, 2, 0, "", 0); }),
        XlHex("29 20 54 61 72 6E 2D 56 51 4C 20 58 4C 3B 32 3B 30 3B 43 6F 6D 6D 65 6E 74 0A"));

    struct Case {
        uint16_t major;
        uint16_t minor;
        const char* comment;
        int32_t length;
        const char* line;
    };
    const Case cases[] = {
        {3, 1, "abc", 3, ") Tarn-VQL XL;3;1;Commentabc\n"},
        {2, 65535, "", 0, ") Tarn-VQL XL;2;65535;Comment\n"},
        {65535, 10, nullptr, 0, ") Tarn-VQL XL;65535;10;Comment\n"},
        // The comment is taken by its length, not to a terminator.
        {2, 1, "Notice Version 1.2.3.4 and more", 22,
         ") Tarn-VQL XL;2;1;CommentNotice Version 1.2.3.4\n"},
    };
    // The comment follows the fixed text with nothing between, and a null comment of length 0 adds
    // nothing; in the last case only the first 22 characters are written.
    for (const Case& c : cases) {
        const XlBytes bytes = XlWritten([&](GXLStream* stream) {
            XLWriteStreamHeader(stream, c.major, c.minor, c.comment, c.length);
        });
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.line);
    }
}

TEST(GXLStreamTest, HeaderThroughTheSmallestBufferArrivesWhole) {
    XlTestStream test(4);
    // The header line is far longer than the 4-byte buffer, so it leaves in several sink calls,
    // none larger than the buffer, which joined give the whole line.
    XLWriteStreamHeader(test.stream, 3, 1, "a comment longer than the buffer", 32);
    const XlBytes& bytes = test.delivered();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              ") Tarn-VQL XL;3;1;Commenta comment longer than the buffer\n");
    EXPECT_FALSE(test.sink.overrun);
    for (const auto& call : test.sink.calls)
        EXPECT_LE(call.bytes.size(), 4u);
}

TEST(GXLStreamTest, StringLength) {
    EXPECT_EQ(XLStringLength(""), 0);
    EXPECT_EQ(XLStringLength(";Comment"), 8);
    EXPECT_EQ(XLStringLength(nullptr), 0);
    const std::string longText(70000, 'x');
    // The length is capped at 65535, so the 70000-character string reports that limit rather than
    // its true size.
    EXPECT_EQ(XLStringLength(longText.c_str()), 65535);
}

TEST(GXLStreamTest, ErrorCountStopsAtItsLargestValue) {
    XlTestStream test;
    // After 32770 failing writes the count has stopped at 32767, while errorCode still holds the
    // undefined-operator code.
    for (int i = 0; i < 32770; ++i)
        XLWriteOperator(test.stream, 0x45);
    EXPECT_EQ(test.stream->errorCount, 32767);
    EXPECT_EQ(test.stream->errorCode, kXLErrorOperatorUndefined);
}

} // namespace
