/*
 * Tests GStreamCompressor against zlib called directly. Compress reads a whole input stream and
 * must write exactly what compress() produces. It must fail without writing anything when the
 * output lacks room, when the data does not shrink, or when the output cannot be measured or
 * written. Uncompress must accept and reject records as uncompress() does, under a 16000-byte
 * limit, and the byte-buffer forms must agree with the stream forms. Several tests repeat calls
 * and run them on a second thread, so results must not depend on what earlier calls left behind.
 */
#include "persist/GStreamCompressor.h"
#include "tests/persist/FixedOutput.h"
#include "tests/support/CodecSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

// The reference: zlib called directly.
std::string zlibCompress(const std::string& data) {
    // compressBound gives zlib's worst-case size, so compress() cannot run out of room; size then
    // comes back as the real length.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), data.size()),
              Z_OK);
    out.resize(size);
    return out;
}

// Returns Uncompress's verdict and hands back whatever it wrote, even when it failed, so partial
// output can be checked.
bool uncompressInto(const std::string& packed, std::string& result) {
    std::istringstream in(packed);
    std::ostringstream out;
    bool ok = GStreamCompressor::Uncompress(in, out);
    result = out.str();
    return ok;
}

TEST(GStreamCompressor, CompressesIntoAFixedBufferAndInflatesBack) {
    std::string tree = settingsLike(4000);
    std::istringstream in(tree);
    FixedOutput record(2000);
    ASSERT_TRUE(GStreamCompressor::Compress(in, record));
    EXPECT_EQ(record.written(), zlibCompress(tree)) << "zlib's default level, from position 0";

    std::string back;
    ASSERT_TRUE(uncompressInto(record.written(), back));
    EXPECT_EQ(back, tree);
}

// The compressor keeps its zlib stream and its last input between calls: every call, in
// any order and on any thread, still writes what zlib called afresh writes.
TEST(GStreamCompressor, RepeatedCompressionsWriteZlibsBytesEachTime) {
    const std::string a = settingsLike(4000);
    const std::string b = settingsLike(3999);
    const std::string c = settingsLike(20000);
    struct Step {
        const std::string* data;
        size_t room; // 0: all the room needed
        bool fits;
    };
    const size_t packedA = zlibCompress(a).size();
    // The order reuses the kept input for the same data and follows it with an input one byte
    // shorter. A failure for one byte too little room is followed by success with the exact room,
    // and a much larger input comes before b twice.
    const Step steps[] = {
        {&a, 0, true}, {&a, 0, true},       {&b, 0, true}, {&a, packedA - 1, false},
        {&a, 0, true}, {&a, packedA, true}, {&c, 0, true}, {&b, 0, true},
        {&b, 0, true}};
    const auto run = [&] {
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(i);
            const std::string expected = zlibCompress(*step.data);
            std::istringstream in(*step.data);
            // Room 0 means the packed size plus 10; the buffer starts as X's so a failure can be
            // seen to leave every byte untouched.
            FixedOutput record(step.room ? step.room : expected.size() + 10, 'X');
            ASSERT_EQ(GStreamCompressor::Compress(in, record), step.fits);
            if (step.fits) {
                EXPECT_EQ(record.written(), expected);
            } else {
                EXPECT_EQ(record.all(), std::string(step.room, 'X'));
            }
        }
    };
    run();
    // The same run on a fresh thread, then once more here, so whatever either thread kept from
    // earlier calls must not change the bytes.
    std::thread other(run);
    other.join();
    run();
}

TEST(GStreamCompressor, CompressFailsAndWritesNothingWhenTheOutputIsTooSmall) {
    std::string tree = settingsLike(4000);
    size_t packed = zlibCompress(tree).size();
    struct Case {
        size_t room;
        bool fits;
    };
    // One byte short of zlib's size fails, exactly its size fits, and no room fails.
    for (Case c : {Case{packed - 1, false}, Case{packed, true}, Case{0, false}}) {
        SCOPED_TRACE(c.room);
        std::istringstream in(tree);
        FixedOutput record(c.room, 'X');
        EXPECT_EQ(GStreamCompressor::Compress(in, record), c.fits);
        if (!c.fits) {
            EXPECT_EQ(record.all(), std::string(c.room, 'X')) << "the output is untouched";
        }
    }
}

TEST(GStreamCompressor, CompressFailsOnInputThatDoesNotShrink) {
    // Empty input, 2000 random bytes and a single byte all come out of zlib no shorter than they
    // went in, so each fails despite 4096 bytes of room.
    for (const std::string& data : {std::string(), randomBytes(2000, 7), std::string("a")}) {
        std::istringstream in(data);
        FixedOutput record(4096);
        EXPECT_FALSE(GStreamCompressor::Compress(in, record)) << data.size() << " bytes";
    }
}

TEST(GStreamCompressor, CompressFailsWhenTheOutputCannotBeMeasuredOrWritten) {
    std::string tree = settingsLike(4000);
    {
        std::istringstream in(tree);
        RefusingOutput refusing(100000);
        EXPECT_FALSE(GStreamCompressor::Compress(in, refusing)) << "nothing was written";
    }
    {
        std::istringstream in(tree);
        // A stream built on a null buffer is in a bad state from the start.
        std::ostream detached(nullptr);
        EXPECT_FALSE(GStreamCompressor::Compress(in, detached));
    }
    {
        std::istringstream in(tree);
        std::ostringstream empty;
        EXPECT_FALSE(GStreamCompressor::Compress(in, empty)) << "an empty stream has no room";
    }
}

TEST(GStreamCompressor, UncompressInflatesUpToTheLimit) {
    // Uncompress refuses to inflate beyond 16000 bytes: exactly that many succeed, one more fails
    // after writing the first 16000.
    const size_t limit = GStreamCompressor::kMaxInflatedSize;
    ASSERT_EQ(limit, 16000u);
    std::string exact = settingsLike(limit);
    std::string back;
    EXPECT_TRUE(uncompressInto(zlibCompress(exact), back));
    EXPECT_EQ(back, exact);

    std::string over = settingsLike(limit + 1);
    EXPECT_FALSE(uncompressInto(zlibCompress(over), back));
    EXPECT_EQ(back, over.substr(0, limit)) << "the first bytes are written all the same";
}

TEST(GStreamCompressor, UncompressFailsOnDamagedData) {
    std::string packed = zlibCompress(settingsLike(3000));
    std::string flipped = packed;
    // Damage in the middle of the data, and a zeroed first byte that breaks zlib's header check;
    // with the empty and half-length records, each must fail without writing past the limit.
    flipped[packed.size() / 2] ^= 0x55;
    std::string badHeader = packed;
    badHeader[0] = 0x00;
    std::string back;
    for (const std::string& data :
         {std::string(), packed.substr(0, packed.size() / 2), flipped, badHeader}) {
        EXPECT_FALSE(uncompressInto(data, back)) << data.size() << " bytes";
        EXPECT_LE(back.size(), GStreamCompressor::kMaxInflatedSize);
    }
}

// The thread's inflate stream answers as zlib's uncompress() does, record after record, also
// after records that failed: every cut and damaged byte of a record, one with a preset
// dictionary, one that inflates past the limit, trailing bytes.
TEST(GStreamCompressor, UncompressAnswersAsZlibsUncompressRecordAfterRecord) {
    const std::string packed = zlibCompress(settingsLike(600));
    // Records: one inflating to 16001 bytes, one followed by trailing bytes, every prefix from
    // empty to whole, and every single-byte change of a 600-byte text's packed form.
    std::vector<std::string> records = {zlibCompress(settingsLike(16001)), packed + "tail"};
    for (size_t cut = 0; cut <= packed.size(); ++cut)
        records.push_back(packed.substr(0, cut));
    for (size_t at = 0; at < packed.size(); ++at) {
        std::string damaged = packed;
        damaged[at] = char(damaged[at] ^ 0x21);
        records.push_back(damaged);
    }
    {
        z_stream stream{};
        ASSERT_EQ(deflateInit(&stream, Z_DEFAULT_COMPRESSION), Z_OK);
        const Bytef dictionary[] = "settings";
        // sizeof counts the array's terminating zero, so it is part of the dictionary;
        // uncompress() does not return Z_OK for a record that needs a dictionary.
        ASSERT_EQ(deflateSetDictionary(&stream, dictionary, sizeof dictionary), Z_OK);
        std::string input = settingsLike(200);
        std::string out(512, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        // Once deflate reports the stream's end, total_out is the packed length.
        out.resize(stream.total_out);
        deflateEnd(&stream);
        records.push_back(out);
    }
    // A second round checks each record again after all the others, failures included, so state
    // left by one record cannot change the next answer.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string& record = records[i];
            std::string expected(GStreamCompressor::kMaxInflatedSize, '\0');
            uLongf size = uLongf(expected.size());
            const bool whole = uncompress(reinterpret_cast<Bytef*>(expected.data()), &size,
                                          reinterpret_cast<const Bytef*>(record.data()),
                                          uLong(record.size())) == Z_OK;
            // Cut to the length uncompress() reports, so on failure the partial output must match
            // as well.
            expected.resize(size);
            std::string back;
            EXPECT_EQ(uncompressInto(record, back), whole) << "record " << i;
            EXPECT_EQ(back, expected) << "record " << i;
        }
    }
}

// The memory forms answer as the stream forms do, byte for byte, sharing the thread's
// streams and kept inputs with them: data that fits, data one byte too long for the room,
// data that does not shrink, empty data.
TEST(GStreamCompressor, CompressBytesWritesWhatCompressWrites) {
    const std::string tree = settingsLike(4000);
    const size_t packed = zlibCompress(tree).size();
    struct Case {
        std::string data;
        size_t room;
    };
    // Rooms of 902, exactly the packed size and one byte short; then a smaller input, random bytes
    // that do not shrink, empty data, and the first case again after all of these.
    const Case cases[] = {{tree, 902},
                          {tree, packed},
                          {tree, packed - 1},
                          {settingsLike(600), 902},
                          {randomBytes(500, 3), 902},
                          {std::string(), 902},
                          {tree, 902}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::istringstream in(c.data);
        FixedOutput stream(c.room, 'X');
        const bool fits = GStreamCompressor::Compress(in, stream);
        // Starts as X's like the stream's buffer, so bytes past the result, and all of them on
        // failure, must match too.
        std::string bytes(c.room, 'X');
        const size_t length =
            GStreamCompressor::CompressBytes(c.data.data(), c.data.size(), bytes.data(), c.room);
        // A length of 0 is CompressBytes' failure answer.
        EXPECT_EQ(length != 0, fits);
        EXPECT_EQ(bytes, stream.all()) << "the same bytes, and nothing written on failure";
        if (fits) {
            EXPECT_EQ(bytes.substr(0, length), zlibCompress(c.data));
        }
    }
}

TEST(GStreamCompressor, UncompressBytesInflatesOnlyWhatFitsTheRoom) {
    const std::string tree = settingsLike(4000);
    const std::string packed = zlibCompress(tree);
    std::string damaged = packed;
    damaged[packed.size() / 2] ^= 0x55;
    struct Case {
        std::string data;
        size_t room;
        bool whole;
    };
    // 4000 is exactly the inflated size and fits; 3999 is one byte short; trailing bytes after a
    // complete record are accepted, as uncompress() accepts them.
    const Case cases[] = {{packed, 4096, true},
                          {packed, 4000, true},
                          {packed, 3999, false},
                          {damaged, 4096, false},
                          {packed.substr(0, 20), 4096, false},
                          {std::string(), 4096, false},
                          {packed + "tail", 4096, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::string out(c.room, '\0');
        size_t length = 99;
        EXPECT_EQ(GStreamCompressor::UncompressBytes(c.data.data(), c.data.size(), out.data(),
                                                     c.room, length),
                  c.whole);
        // Whatever the outcome, the reported length stays within the room.
        EXPECT_LE(length, c.room);
        if (c.whole) {
            EXPECT_EQ(out.substr(0, length), tree);
        }
    }
}

TEST(GStreamCompressor, UncompressWritesAtTheOutputsPosition) {
    std::string tree = settingsLike(500);
    std::istringstream in(zlibCompress(tree));
    std::ostringstream out;
    // Uncompress writes from the output's current position, after what is already there.
    out << "head:";
    ASSERT_TRUE(GStreamCompressor::Uncompress(in, out));
    EXPECT_EQ(out.str(), "head:" + tree);
}

} // namespace
