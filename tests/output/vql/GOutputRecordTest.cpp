#include "output/vql/GOutputRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Sink final : public GOutputRecordSink {
public:
    void Flush(GOutputRecord* record, uint32_t userWord, const uint8_t* bytes,
               int32_t count) override {
        EXPECT_EQ(userWord, 77u);
        // The bytes handed over are the buffer's own.
        EXPECT_EQ(bytes, record->buffer);
        flushes.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
    }
    std::vector<std::string> flushes;
};

TEST(GOutputRecord, RecordsThatCannotStoreAreFailedNotMissing) {
    Sink sink;
    GOutputRecord* zero = OutputRecordCreate(0, &sink, 77);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->errorCode, kOutputRecordZeroSize);
    OutputRecordWrite(zero, "abc", 3);
    OutputRecordPutByte(zero, 'd');
    OutputRecordFlush(zero);
    EXPECT_EQ(zero->totalWritten, 0u);
    ASSERT_EQ(sink.flushes.size(), 1u);
    EXPECT_EQ(sink.flushes[0], "");
    EXPECT_EQ(OutputRecordDestroy(zero), 0u);

    GOutputRecord* negative = OutputRecordCreate(-3, &sink, 77);
    EXPECT_EQ(negative->errorCode, kOutputRecordZeroSize);
    OutputRecordDestroy(negative);

    GOutputRecord* sinkless = OutputRecordCreate(16, nullptr, 0);
    ASSERT_NE(sinkless, nullptr);
    EXPECT_EQ(sinkless->errorCode, kOutputRecordNoSink);
    OutputRecordWrite(sinkless, "abc", 3);
    OutputRecordFlush(sinkless);
    EXPECT_EQ(OutputRecordDestroy(sinkless), 0u);

    // A record that is not there takes everything and does nothing.
    OutputRecordWrite(nullptr, "abc", 3);
    OutputRecordPutByte(nullptr, 1);
    OutputRecordFlush(nullptr);
    EXPECT_EQ(OutputRecordDestroy(nullptr), 0u);
}

TEST(GOutputRecord, AFullBufferGoesToTheSinkBeforeTheNextByte) {
    Sink sink;
    GOutputRecord* record = OutputRecordCreate(4, &sink, 77);
    OutputRecordWrite(record, "abcd", 4);
    EXPECT_TRUE(sink.flushes.empty());
    EXPECT_EQ(record->bytesFree, 0);
    OutputRecordPutByte(record, 'e');
    ASSERT_EQ(sink.flushes.size(), 1u);
    EXPECT_EQ(sink.flushes[0], "abcd");
    OutputRecordWrite(record, "fghijklmn", 9);
    ASSERT_EQ(sink.flushes.size(), 3u);
    EXPECT_EQ(sink.flushes[1], "efgh");
    EXPECT_EQ(sink.flushes[2], "ijkl");
    OutputRecordFlush(record);
    EXPECT_EQ(sink.flushes.back(), "mn");
    EXPECT_EQ(record->bytesFree, 4);
    EXPECT_EQ(record->writePosition, record->buffer);
    OutputRecordWrite(record, "", 0);
    EXPECT_EQ(OutputRecordDestroy(record), 14u);
}

TEST(GOutputRecord, AFailedRecordDropsButStillFlushes) {
    Sink sink;
    GOutputRecord* record = OutputRecordCreate(8, &sink, 77);
    OutputRecordWrite(record, "ab", 2);
    record->errorCode = -7;
    OutputRecordWrite(record, "cd", 2);
    OutputRecordPutByte(record, 'e');
    OutputRecordFlush(record);
    ASSERT_EQ(sink.flushes.size(), 1u);
    EXPECT_EQ(sink.flushes[0], "ab");
    EXPECT_EQ(OutputRecordDestroy(record), 2u);
}

} // namespace
