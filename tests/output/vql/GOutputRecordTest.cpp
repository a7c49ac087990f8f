#include "output/vql/escape/GOutputRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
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

// Hands over whatever it is given, wherever the bytes are.
class AnySink final : public GOutputRecordSink {
public:
    void Flush(GOutputRecord*, uint32_t, const uint8_t* bytes, int32_t count) override {
        flushes.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
    }
    std::vector<std::string> flushes;
};

TEST(GOutputRecord, WritingThroughHandsOverWhatAPlainWriteWould) {
    // Bytes already held, then one large write: around the buffer's size and its multiples.
    const struct {
        uint32_t held;
        uint32_t count;
    } cases[] = {{0, 0}, {0, 7},  {0, 8},  {0, 9},  {0, 16}, {0, 17}, {0, 40}, {3, 5},
                 {3, 6}, {3, 13}, {3, 14}, {3, 29}, {8, 1},  {8, 8},  {8, 24}, {7, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << ", count " << c.count);
        std::string data;
        for (uint32_t i = 0; i < c.held + c.count; ++i)
            data += char('a' + i % 26);
        AnySink plainSink;
        AnySink throughSink;
        GOutputRecord* plain = OutputRecordCreate(8, &plainSink, 0);
        GOutputRecord* through = OutputRecordCreate(8, &throughSink, 0);
        OutputRecordWrite(plain, data.data(), c.held);
        OutputRecordWrite(through, data.data(), c.held);
        OutputRecordWrite(plain, data.data() + c.held, c.count);
        OutputRecordWriteThrough(through, data.data() + c.held, c.count);
        EXPECT_EQ(throughSink.flushes, plainSink.flushes);
        EXPECT_EQ(through->totalWritten, plain->totalWritten);
        EXPECT_EQ(through->bytesFree, plain->bytesFree);
        OutputRecordFlush(plain);
        OutputRecordFlush(through);
        EXPECT_EQ(throughSink.flushes, plainSink.flushes);
        OutputRecordDestroy(plain);
        OutputRecordDestroy(through);
    }

    AnySink sink;
    GOutputRecord* failed = OutputRecordCreate(0, &sink, 0);
    OutputRecordWriteThrough(failed, "0123456789abcdefghij", 20);
    OutputRecordWriteThrough(nullptr, "0123456789", 10);
    EXPECT_TRUE(sink.flushes.empty());
    EXPECT_EQ(failed->totalWritten, 0u);
    OutputRecordDestroy(failed);
}

// Notes each hand-over with the record as the sink finds it, and fails the record at the
// hand-over numbered failAt (counting from 1; never when 0).
class WatchingSink final : public GOutputRecordSink {
public:
    explicit WatchingSink(size_t failAt = 0) : failAt_(failAt) {}
    void Flush(GOutputRecord* record, uint32_t, const uint8_t* bytes, int32_t count) override {
        flushes.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
        states.push_back({record->totalWritten, record->bytesFree});
        if (flushes.size() == failAt_)
            record->errorCode = -7;
    }
    std::vector<std::string> flushes;
    std::vector<std::pair<uint32_t, int32_t>> states;

private:
    size_t failAt_;
};

namespace {

// The bytes a record holds and has not handed over yet.
std::string Held(const GOutputRecord* record) {
    return std::string(reinterpret_cast<const char*>(record->buffer),
                       size_t(record->size - record->bytesFree));
}

// A record and its sink as a plain write of the same bytes leaves them: the hand-overs with
// the record as the sink found it, the counts, the failure and the bytes still held.
void ExpectAsPlain(const GOutputRecord* record, const WatchingSink& sink,
                   const GOutputRecord* plain, const WatchingSink& plainSink) {
    EXPECT_EQ(sink.flushes, plainSink.flushes);
    EXPECT_EQ(sink.states, plainSink.states);
    EXPECT_EQ(record->totalWritten, plain->totalWritten);
    EXPECT_EQ(record->bytesFree, plain->bytesFree);
    EXPECT_EQ(record->errorCode, plain->errorCode);
    EXPECT_EQ(Held(record), Held(plain));
}

} // namespace

TEST(GOutputRecord, WritingThroughAFullSizedRecordMatchesAPlainWrite) {
    // The driver's record size: bytes held from none to all but one, then blocks around its
    // multiples; and sinks that fail at the first, second or third hand-over.
    constexpr uint32_t kSize = 8192;
    const uint32_t helds[] = {0, 1, 9, 4096, kSize - 1, kSize};
    const uint32_t counts[] = {
        0, 1, kSize - 1, kSize, kSize + 1, 2 * kSize, 2 * kSize + 1, 3 * kSize - 1, 3 * kSize + 7};
    std::string data;
    for (uint32_t i = 0; i < 4 * kSize + 16; ++i)
        data += char(i * 131 % 251);
    for (size_t failAt = 0; failAt <= 3; ++failAt)
        for (const uint32_t held : helds)
            for (const uint32_t count : counts) {
                SCOPED_TRACE(testing::Message() << "held " << held << ", count " << count
                                                << ", failing at " << failAt);
                WatchingSink plainSink(failAt);
                WatchingSink throughSink(failAt);
                GOutputRecord* plain = OutputRecordCreate(kSize, &plainSink, 0);
                GOutputRecord* through = OutputRecordCreate(kSize, &throughSink, 0);
                OutputRecordWrite(plain, data.data(), held);
                OutputRecordWrite(through, data.data(), held);
                OutputRecordWrite(plain, data.data() + held, count);
                OutputRecordWriteThrough(through, data.data() + held, count);
                ExpectAsPlain(through, throughSink, plain, plainSink);
                // What is left goes out in the same last hand-over.
                OutputRecordFlush(plain);
                OutputRecordFlush(through);
                EXPECT_EQ(throughSink.flushes, plainSink.flushes);
                OutputRecordDestroy(plain);
                OutputRecordDestroy(through);
            }
}

TEST(GOutputRecord, BytesMadeInPlaceAreTakenAsWrittenUpToTheRoom) {
    // Made in the free room and committed, bytes go to the sink as the same bytes written
    // would, in the same hand-overs; a commit past the room takes only the room.
    AnySink plainSink;
    AnySink placedSink;
    GOutputRecord* plain = OutputRecordCreate(8, &plainSink, 0);
    GOutputRecord* placed = OutputRecordCreate(8, &placedSink, 0);
    OutputRecordWrite(plain, "abc", 3);
    OutputRecordWrite(placed, "abc", 3);
    OutputRecordWrite(plain, "defgh", 5);
    std::memcpy(placed->writePosition, "defgh", 5);
    OutputRecordCommit(placed, 9);
    EXPECT_EQ(placed->bytesFree, 0);
    EXPECT_EQ(placed->totalWritten, 8u);
    OutputRecordWrite(plain, "i", 1);
    OutputRecordWrite(placed, "i", 1);
    OutputRecordFlush(plain);
    OutputRecordFlush(placed);
    EXPECT_EQ(placedSink.flushes, plainSink.flushes);
    EXPECT_EQ(placedSink.flushes, (std::vector<std::string>{"abcdefgh", "i"}));
    OutputRecordDestroy(plain);
    OutputRecordDestroy(placed);

    AnySink sink;
    GOutputRecord* failed = OutputRecordCreate(0, &sink, 0);
    OutputRecordCommit(failed, 4);
    OutputRecordCommit(nullptr, 4);
    EXPECT_EQ(failed->totalWritten, 0u);
    EXPECT_EQ(failed->writePosition, nullptr);
    OutputRecordDestroy(failed);
}

TEST(GOutputRecord, BytesMadeInReservedRoomLeaveAsAPlainWriteOfThem) {
    // Bytes held, then a run made in reserved room and committed, around the buffer's size
    // and its multiples; the sink fails at no, the first or the second hand-over. A plain
    // write of the same bytes is the measure: hand-overs and the record as the sink finds
    // it, counts, failure, what is left, and what a later write and flush make of it.
    constexpr uint32_t kSize = 16;
    const uint32_t helds[] = {0, 1, 7, kSize - 1, kSize};
    const uint32_t counts[] = {0,         1,         kSize - 1,     kSize,
                               kSize + 1, 2 * kSize, 2 * kSize + 3, 5 * kSize - 1};
    std::string data;
    for (uint32_t i = 0; i < 8 * kSize; ++i)
        data += char('A' + i % 53);
    for (size_t failAt = 0; failAt <= 2; ++failAt)
        for (const uint32_t held : helds)
            for (const uint32_t count : counts) {
                SCOPED_TRACE(testing::Message() << "held " << held << ", count " << count
                                                << ", failing at " << failAt);
                WatchingSink plainSink(failAt);
                WatchingSink placedSink(failAt);
                GOutputRecord* plain = OutputRecordCreate(kSize, &plainSink, 0);
                GOutputRecord* placed = OutputRecordCreate(kSize, &placedSink, 0);
                OutputRecordWrite(plain, data.data(), held);
                OutputRecordWrite(placed, data.data(), held);
                OutputRecordWrite(plain, data.data() + held, count);
                uint8_t* room = OutputRecordReserve(placed, count);
                ASSERT_NE(room, nullptr);
                EXPECT_EQ(room, placed->writePosition);
                std::memcpy(room, data.data() + held, count);
                OutputRecordCommitThrough(placed, count);
                ExpectAsPlain(placed, placedSink, plain, plainSink);
                EXPECT_EQ(placed->end, placed->buffer + kSize);
                EXPECT_EQ(placed->writePosition, placed->buffer + (kSize - placed->bytesFree));
                OutputRecordWrite(plain, "0123456789abcdefghij", 20);
                OutputRecordWrite(placed, "0123456789abcdefghij", 20);
                OutputRecordFlush(plain);
                OutputRecordFlush(placed);
                EXPECT_EQ(placedSink.flushes, plainSink.flushes);
                EXPECT_EQ(placed->buffer, placed->store);
                EXPECT_EQ(OutputRecordDestroy(placed), OutputRecordDestroy(plain));
            }
}

TEST(GOutputRecord, ReservedRunsKeepLeavingAsPlainWritesWhileTheBufferTravels) {
    // Runs of many sizes, made in place one after another with small writes between: the
    // buffer moves on through the store and its bytes go back to the start when the store
    // ends, and every hand-over stays that of plain writes.
    constexpr uint32_t kSize = 64;
    AnySink plainSink;
    AnySink placedSink;
    GOutputRecord* plain = OutputRecordCreate(kSize, &plainSink, 0);
    GOutputRecord* placed = OutputRecordCreate(kSize, &placedSink, 0);
    uint32_t state = 12345;
    std::string run;
    bool moved = false;
    for (int round = 0; round < 400; ++round) {
        state = state * 1103515245u + 12345u;
        const uint32_t count = (state >> 8) % (5 * kSize);
        run.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            run[i] = char(state >> (i % 24) ^ i);
        const uint8_t* buffer = placed->buffer;
        const uint8_t* store = placed->store;
        uint8_t* room = OutputRecordReserve(placed, count);
        ASSERT_NE(room, nullptr);
        // Moved back to the start of the same store, with bytes to take along.
        moved = moved || (placed->store == store && placed->buffer != buffer &&
                          placed->bytesFree < int32_t(kSize));
        std::memcpy(room, run.data(), count);
        OutputRecordCommitThrough(placed, count);
        OutputRecordWrite(plain, run.data(), count);
        const std::string small(size_t(round % 3), char('a' + round % 26));
        OutputRecordWrite(plain, small.data(), uint32_t(small.size()));
        OutputRecordWrite(placed, small.data(), uint32_t(small.size()));
        if (round % 97 == 0) {
            OutputRecordFlush(plain);
            OutputRecordFlush(placed);
        }
        ASSERT_EQ(placedSink.flushes, plainSink.flushes) << "round " << round;
        ASSERT_GE(placed->buffer, placed->store);
        ASSERT_LE(placed->end, placed->store + placed->storeSize);
    }
    EXPECT_TRUE(moved);
    OutputRecordFlush(plain);
    OutputRecordFlush(placed);
    EXPECT_EQ(placedSink.flushes, plainSink.flushes);
    EXPECT_EQ(OutputRecordDestroy(placed), OutputRecordDestroy(plain));
}

TEST(GOutputRecord, NoRoomIsReservedInARecordThatDropsItsBytes) {
    AnySink sink;
    EXPECT_EQ(OutputRecordReserve(nullptr, 8), nullptr);
    OutputRecordCommitThrough(nullptr, 8);
    GOutputRecord* zero = OutputRecordCreate(0, &sink, 0);
    EXPECT_EQ(OutputRecordReserve(zero, 8), nullptr);
    OutputRecordCommitThrough(zero, 8);
    EXPECT_EQ(zero->totalWritten, 0u);
    OutputRecordDestroy(zero);

    GOutputRecord* failed = OutputRecordCreate(8, &sink, 0);
    OutputRecordWrite(failed, "ab", 2);
    failed->errorCode = -7;
    EXPECT_EQ(OutputRecordReserve(failed, 8), nullptr);
    OutputRecordCommitThrough(failed, 8);
    EXPECT_EQ(failed->totalWritten, 2u);
    EXPECT_TRUE(sink.flushes.empty());
    OutputRecordDestroy(failed);
}
