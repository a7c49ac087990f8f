/*
 * Tests the uncompressed, run-length, delta-row and adaptive row compressors as stages reading
 * from a TestRowSource, and tests run length and delta row also through their static Encode.
 * Output is compared with hand-worked bytes, with reference encoders written here a byte at a
 * time, and with what the test decoders and Ghostscript read back. A stage is given SetSource,
 * then Open, then ReadRow until a read gives no bytes; delta-row and adaptive stages keep the row
 * before as a seed across reads. Static encodes go into buffers of exactly EncodedBound bytes, so
 * that an overrun shows under a sanitizer.
 */
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GUncompressedRowFilter.h"
#include "tests/output/raster/RowDecoders.h"
#include "tests/output/raster/TestRowSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using raster_test::Bytes;
using raster_test::RowsOf;
using raster_test::TestRowSource;

// Holds the bytes of one ReadRow with its status, its repeat flag and the count of rows it stands
// for.
struct Encoded {
    Bytes bytes;
    DWORD status = 0;
    BYTE repeat = 0;
    BYTE rowsCovered = 0;
};

// A source of 8-bit rows of the width of the first row.
std::unique_ptr<TestRowSource> SourceOf(const std::vector<Bytes>& rows, BYTE bits = 8) {
    // The width in pixels is the first row's bytes × 8 / bits, so for 8-bit rows it equals the
    // byte count. An empty list gives width 0, and later rows are taken to be as long as the
    // first.
    const SHORT width = SHORT(rows.empty() ? 0 : rows[0].size() * 8 / bits);
    return std::make_unique<TestRowSource>(GShortRect{0, 0, width, SHORT(rows.size())}, bits,
                                           RowsOf(rows));
}

// Opens the compressor on the source and reads every row it gives.
std::vector<Encoded> EncodeAll(GScanlineSource& compressor, GScanlineSource& source) {
    compressor.SetSource(&source);
    EXPECT_TRUE(compressor.Open());
    std::vector<Encoded> rows;
    // The buffer has 64 bytes beyond RowBufferSize, filled with 0xEE, and every read is checked to
    // stay within RowBufferSize.
    std::vector<BYTE> buffer(compressor.RowBufferSize() + 64, 0xEE);
    for (;;) {
        WORD index = 0;
        DWORD count = 0;
        BYTE repeat = 0, covered = 0;
        const DWORD status = compressor.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
        // A successful read of no bytes ends the rows. A refused read is kept with its empty bytes
        // and then ends the loop, so a refusal appears as the last Encoded. A delta row without a
        // length header that changes nothing also reads as no bytes, so it ends the loop too.
        if (count == 0 && status == GScanlineSource::kRowRead)
            break;
        EXPECT_LE(count, compressor.RowBufferSize());
        rows.push_back({Bytes(buffer.begin(), buffer.begin() + count), status, repeat, covered});
        if (count == 0)
            break;
    }
    return rows;
}

Bytes EncodeOne(GScanlineSource& compressor, const Bytes& row) {
    auto source = SourceOf({row});
    const std::vector<Encoded> rows = EncodeAll(compressor, *source);
    // When the only row encodes to nothing, no Encoded is kept and the result is empty.
    return rows.empty() ? Bytes{} : rows[0].bytes;
}

Bytes Repeat(size_t count, BYTE value) { return Bytes(count, value); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(GRunLengthCompressionFilterTest, EncodesByTheStateMachine) {
    const BYTE a = 0x11, b = 0x22, c = 0x33;
    // The byte before each block is its control: 0 to 127 for a literal of control + 1 bytes, and
    // 129 to 255 for 257 − control repeats of the next byte. For example, 300 equal bytes become
    // 0x81 (128), 0x81 (128) and 0xD5 (257 − 213 = 44). The input {a, b, b, b} becomes a one-byte
    // literal followed by 0xFE, three b's. 130 distinct bytes become 0x7F with 128 bytes, then
    // 0x01 with 2.
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    } cases[] = {
        {"300 equal bytes: 128, 128 and 44 repeats", Repeat(300, b), {0x81, b, 0x81, b, 0xD5, b}},
        {"a b b stays literal", {a, b, b}, {0x02, a, b, b}},
        {"a b b b: a third equal byte takes the pair out", {a, b, b, b}, {0x00, a, 0xFE, b}},
        {"two equal bytes at a block start repeat", {b, b, a}, {0xFF, b, 0x00, a}},
        {"a single byte", {a}, {0x00, a}},
        {"a pair inside a literal followed by another byte", {a, b, b, c}, {0x03, a, b, b, c}},
        {"a literal ends at 128 bytes",
         [] {
             Bytes in;
             for (int i = 0; i < 130; ++i)
                 in.push_back(BYTE(i));
             return in;
         }(),
         [] {
             Bytes out{0x7F};
             for (int i = 0; i < 128; ++i)
                 out.push_back(BYTE(i));
             out.push_back(0x01);
             out.push_back(128);
             out.push_back(129);
             return out;
         }()},
    };
    for (const Case& test : cases) {
        // The output is sized to EncodedBound for the input length and then cut to the count
        // Encode returns.
        Bytes out(GRunLengthCompressionFilter::EncodedBound(DWORD(test.input.size()), 0));
        const DWORD count = GRunLengthCompressionFilter::Encode(
            test.input.data(), DWORD(test.input.size()), out.data());
        out.resize(count);
        EXPECT_EQ(out, test.expected) << test.name;
    }
}

TEST(GRunLengthCompressionFilterTest, PadsWithZerosThatAreNeverComplemented) {
    const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The 10-byte row is padded to 12 under alignment 4. Under inversion the ten row bytes are
    // complemented (1 becomes 0xFE), while the two padding bytes stay zero.
    GRunLengthCompressionFilter plain(4, 0);
    Bytes decoded;
    const Bytes encoded = EncodeOne(plain, row);
    ASSERT_TRUE(raster_test::DecodeRunLength(encoded.data(), encoded.size(), decoded, nullptr));
    EXPECT_EQ(decoded, Cat({row, {0, 0}})) << "a 10-byte row encodes 12 bytes under alignment 4";

    GRunLengthCompressionFilter inverted(4, 1);
    const Bytes encodedInverted = EncodeOne(inverted, row);
    ASSERT_TRUE(raster_test::DecodeRunLength(encodedInverted.data(), encodedInverted.size(),
                                             decoded, nullptr));
    EXPECT_EQ(decoded, Bytes({0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0, 0}));
}

TEST(GUncompressedRowFilterTest, PadsToTheAlignmentAndComplementsOnlyTheRow) {
    const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    GUncompressedRowFilter plain(4, 0);
    EXPECT_EQ(EncodeOne(plain, row), Cat({row, {0, 0}}));
    GUncompressedRowFilter inverted(4, 1);
    EXPECT_EQ(EncodeOne(inverted, row),
              Bytes({0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0, 0}));
    // With alignment 5, the 10 bytes already fill two whole units.
    GUncompressedRowFilter whole(5, 0);
    EXPECT_EQ(EncodeOne(whole, row), row) << "a row of whole units gets no padding";
}

TEST(GDeltaRowCompressionFilterTest, EncodesChangedRunsBehindTheirOffsets) {
    // Each changed byte at place p becomes 0xA0 + p % 16, so it differs from the zero seed and its
    // value shows its place.
    const auto changedAt = [](std::initializer_list<size_t> positions, size_t size) {
        Bytes row(size, 0);
        for (size_t p : positions)
            row[p] = BYTE(0xA0 + p % 16);
        return row;
    };
    // Each run is a command byte, (run length − 1) × 32 + offset with the offset capped at 31. An
    // offset of 31 or more is followed by 255s and a last byte below 255 that together add up to
    // offset − 31. Bytes 40 and 41 give 32 + 31 = 0x3F, then 40 − 31 = 9. An offset of 286 gives
    // 0x1F, 255, 0. Nine changed bytes split into a run of 8 (0xE0) and a run of 1 (0x00, offset
    // 0).
    struct Case {
        const char* name;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"bytes 40 and 41 changed", changedAt({40, 41}, 60), {0x3F, 0x09, 0xA8, 0xA9}},
        {"an offset of exactly 31", changedAt({31}, 40), {0x1F, 0x00, 0xAF}},
        {"an offset of 30 fits the command", changedAt({30}, 40), {0x1E, 0xAE}},
        {"an offset of 285", changedAt({285}, 300), {0x1F, 0xFE, 0xAD}},
        {"an offset of 286 takes a byte of 255", changedAt({286}, 300), {0x1F, 0xFF, 0x00, 0xAE}},
        {"an offset of 541", changedAt({541}, 560), {0x1F, 0xFF, 0xFF, 0x00, 0xAD}},
        {"runs end at 8 bytes",
         changedAt({0, 1, 2, 3, 4, 5, 6, 7, 8}, 12),
         {0xE0, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x00, 0xA8}},
        {"the offset counts from the end of the run before",
         changedAt({2, 5}, 8),
         {0x02, 0xA2, 0x02, 0xA5}},
        {"unchanged bytes after the last run give nothing", changedAt({}, 16), {}},
    };
    for (const Case& test : cases) {
        // With a third argument of 0, no length header comes before the runs.
        GDeltaRowCompressionFilter filter(1, 0, 0);
        EXPECT_EQ(EncodeOne(filter, test.row), test.expected) << test.name;
    }
}

TEST(GDeltaRowCompressionFilterTest, EncodesAgainstTheRowBeforeAndCountsItsLengthHeader) {
    const Bytes first = {1, 2, 3, 4};
    const Bytes second = {1, 9, 3, 4};
    // A third argument of 1 puts a two-byte little-endian length before each row's runs. The first
    // row, compared with the zero seed, is one run of four, 0x60 = 3 × 32, making 5 bytes in all.
    // The second row changes byte 1 after one unchanged byte, giving 0x01 and then 9.
    GDeltaRowCompressionFilter filter(1, 0, 1);
    auto source = SourceOf({first, second, second});
    const std::vector<Encoded> rows = EncodeAll(filter, *source);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bytes, Bytes({5, 0, 0x60, 1, 2, 3, 4}));
    EXPECT_EQ(rows[1].bytes, Bytes({2, 0, 0x01, 9}));
    EXPECT_EQ(rows[2].bytes, Bytes({0, 0})) << "an unchanged row is its header alone";
    // The size is four row bytes, one command for their single run of up to 8, and the 2-byte
    // header.
    EXPECT_EQ(filter.RowBufferSize(), 4u + 1 + 2);
}

// Rows of n changed bytes followed by unchanged ones encode to n + n / 8 rounded up bytes.
TEST(GDeltaRowCompressionFilterTest, RefusesARowWhoseLengthHeaderWouldOverflow) {
    // Changed bytes in back-to-back runs of 8 with no offsets take n + ceil(n / 8) bytes. So
    // 58,253 + 7,282 = 65,535 fits the 16-bit header, but 58,254 + 7,282 = 65,536 does not. The
    // source row is 19,418 pixels of 3 bytes, which is 58,254 bytes, and its unchanged tail adds
    // nothing.
    for (const auto& [changed, fits] : {std::pair<size_t, bool>{58253, true}, {58254, false}}) {
        Bytes row(58254 + 2, 0);
        std::fill(row.begin(), row.begin() + ptrdiff_t(changed), BYTE(7));
        GDeltaRowCompressionFilter filter(1, 0, 1);
        auto source =
            std::make_unique<TestRowSource>(GShortRect{0, 0, 19418, 1}, 24, RowsOf({row}));
        const std::vector<Encoded> rows = EncodeAll(filter, *source);
        ASSERT_EQ(rows.size(), 1u);
        if (fits) {
            EXPECT_EQ(rows[0].status, GScanlineSource::kRowRead);
            ASSERT_EQ(rows[0].bytes.size(), 65535u + 2);
            // The header 0xFF 0xFF is 65,535 read little-endian.
            EXPECT_EQ(rows[0].bytes[0], 0xFF);
            EXPECT_EQ(rows[0].bytes[1], 0xFF);
        } else {
            EXPECT_EQ(rows[0].status, GScanlineSource::kRowRefused);
            EXPECT_TRUE(rows[0].bytes.empty());
        }
    }
}

// With 12 bytes the threshold is 12 / 3 = 4. noisy has no runs and, as the first row, no same
// bytes, so it goes unencoded with method 0 and a big-endian length of 12. nearlyNoisy has 11
// bytes equal to the seed and no runs, so it is a delta row. The first flat row has 11 runs
// against 1 same byte (the 5 at place 8), so it is run length: 0xF5 for twelve 5s. The second flat
// row has 12 same bytes against 11 runs, so it is a delta row of length 0.
TEST(GAdaptiveCompressionFilterTest, ChoosesTheMethodByItsCounts) {
    // 12 bytes: threshold 4.
    const Bytes noisy = {1, 7, 3, 9, 2, 8, 4, 6, 5, 11, 10, 12};
    const Bytes flat = Repeat(12, 5);
    Bytes nearlyNoisy = noisy;
    nearlyNoisy[0] = 99;
    GAdaptiveCompressionFilter filter(1, 0);
    auto source = SourceOf({noisy, nearlyNoisy, flat, flat});
    const std::vector<Encoded> rows = EncodeAll(filter, *source);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].bytes, Cat({{0, 0, 12}, noisy})) << "few runs and no seed: unencoded";
    EXPECT_EQ(rows[1].bytes, Bytes({3, 0, 2, 0x00, 99})) << "mostly the seed: delta row";
    EXPECT_EQ(rows[2].bytes, Bytes({2, 0, 2, 0xF5, 5})) << "more runs than same bytes";
    EXPECT_EQ(rows[3].bytes, Bytes({3, 0, 0})) << "ties go to delta row";
}

TEST(GAdaptiveCompressionFilterTest, ShortRowsNeverGoUnencoded) {
    // Below 3 bytes the threshold is 0. The first row counts no same bytes, so it takes delta
    // row only when it has no runs either.
    struct Case {
        Bytes row;
        BYTE method;
    } cases[] = {
        {{1}, 3},
        {{1, 2}, 3},
        {{0, 0}, 2},
        {{4, 4}, 2},
    };
    // {1} and {1, 2} have no runs and no same bytes. Neither count is below a threshold of 0, and
    // 0 runs are not more than 0 same bytes, so they take method 3. {0, 0} and {4, 4} have one
    // run, more than their 0 same bytes, so they take method 2.
    for (const Case& test : cases) {
        GAdaptiveCompressionFilter filter(1, 0);
        const Bytes encoded = EncodeOne(filter, test.row);
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(encoded[0], test.method) << test.row.size() << " bytes";
    }
    // Three bytes have a threshold of 1: a row without runs goes unencoded.
    GAdaptiveCompressionFilter three(1, 0);
    // Both counts are 0, below the threshold of 3 / 3 = 1, so the row goes unencoded: method 0, a
    // big-endian length of 3, then the bytes.
    EXPECT_EQ(EncodeOne(three, {1, 2, 3}), Bytes({0, 0, 3, 1, 2, 3}));
}

TEST(GAdaptiveCompressionFilterTest, EncodesARepeatAndTellsTheCaller) {
    GAdaptiveCompressionFilter filter(1, 0);
    // One source row {1, 2} stands for 4 rows. Its encoding ends with a method-5 block whose two
    // bytes hold 3, one less than the rows covered, and the read reports repeat 1 with 4 rows
    // covered.
    TestRowSource source({0, 0, 2, 4}, 8, {{{1, 2}, 4}});
    const std::vector<Encoded> rows = EncodeAll(filter, source);
    ASSERT_EQ(rows.size(), 1u);
    const Bytes& bytes = rows[0].bytes;
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), Bytes({5, 0, 3}));
    EXPECT_EQ(rows[0].repeat, 1);
    EXPECT_EQ(rows[0].rowsCovered, 4);
}

TEST(GAdaptiveCompressionFilterTest, ResetSeedMakesTheNextRowEncodeAgainstZeros) {
    const Bytes row = Repeat(8, 0);
    Bytes changed = row;
    changed[3] = 6;
    GAdaptiveCompressionFilter filter(1, 0);
    auto source = SourceOf({changed, changed, changed});
    filter.SetSource(source.get());
    ASSERT_TRUE(filter.Open());
    Bytes buffer(filter.RowBufferSize());
    WORD index;
    DWORD count;
    BYTE repeat, covered;
    // The first read, a first row, is not checked. The second read matches its seed and comes out
    // as a delta row with no data.
    filter.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
    filter.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), Bytes({3, 0, 0}));
    filter.ResetSeed();
    filter.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
    // After ResetSeed the row counts no same bytes again, so it is run length: 0xFE 0 for three
    // zeros, 0x00 6 for a literal 6, and 0xFD 0 for four zeros.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count),
              Bytes({2, 0, 6, 0xFE, 0, 0x00, 6, 0xFD, 0}))
        << "the first row again: five runs against no same bytes";
}

// A first row of 24-bit pixels without runs goes unencoded: its data is the row and padding.
TEST(GAdaptiveCompressionFilterTest, RefusesARowWhoseBlockLengthWouldOverflow) {
    // 21,845 pixels of 3 bytes are 65,535 bytes. i % 251 never repeats a neighbour, and a first
    // row counts no same bytes, so the row goes unencoded. Alignment 1 gives a 65,535-byte block
    // with length 0xFFFF; alignment 2 adds one padding byte, and 65,536 no longer fits.
    for (const auto& [alignment, fits] : {std::pair<WORD, bool>{1, true}, {2, false}}) {
        Bytes row(65535);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = BYTE(i % 251);
        GAdaptiveCompressionFilter filter(alignment, 0);
        TestRowSource source({0, 0, 21845, 1}, 24, RowsOf({row}));
        const std::vector<Encoded> rows = EncodeAll(filter, source);
        ASSERT_EQ(rows.size(), 1u);
        if (fits) {
            ASSERT_EQ(rows[0].bytes.size(), 65535u + 3);
            EXPECT_EQ(Bytes(rows[0].bytes.begin(), rows[0].bytes.begin() + 3),
                      Bytes({0, 0xFF, 0xFF}));
        } else {
            EXPECT_EQ(rows[0].status, GScanlineSource::kRowRefused);
            EXPECT_TRUE(rows[0].bytes.empty());
        }
    }
}

// Each case opens a stage on one zero row of rowBytes 8-bit bytes and reads RowBufferSize. Delta
// row adds one command per 8 bytes, rounded up (8 gives 1, 9 gives 2), plus 2 with a header.
// Adaptive at alignment 1 adds 6 plus the same rounding (127 gives 16, 1270 gives 159). Run length
// adds 1 for 127 bytes and 2 from 128.
TEST(GRowCompressorsTest, RowBufferSizesAtTheirEdges) {
    struct Case {
        const char* kind;
        DWORD rowBytes;
        WORD alignment;
        DWORD expected;
    } cases[] = {
        {"uncompressed", 10, 4, 10 + 4},
        {"run length", 127, 1, 127 + 1},
        {"run length", 128, 1, 128 + 2},
        {"run length", 254, 1, 254 + 2},
        {"run length", 10, 4, 10 + 1 + 2},
        {"run length", 12, 4, 12 + 1},
        // 127 bytes and 2 zeros of padding: the literal closes on the first zero and the second
        // opens a block; the padded row's own bound covers it.
        {"run length", 127, 3, 129 + 2},
        {"delta row", 8, 1, 8 + 1},
        {"delta row", 9, 1, 9 + 2},
        {"delta row with header", 9, 1, 9 + 2 + 2},
        {"adaptive", 8, 1, 8 + 6 + 1},
        {"adaptive", 10, 4, 10 + 6 + 3},
        {"adaptive", 127, 1, 127 + 6 + 16},
        {"adaptive", 1270, 1, 1270 + 6 + 159},
    };
    for (const Case& test : cases) {
        std::unique_ptr<GScanlineSource> filter;
        const std::string kind = test.kind;
        if (kind == "uncompressed")
            filter = std::make_unique<GUncompressedRowFilter>(test.alignment, 0);
        else if (kind == "run length")
            filter = std::make_unique<GRunLengthCompressionFilter>(test.alignment, 0);
        else if (kind == "delta row")
            filter = std::make_unique<GDeltaRowCompressionFilter>(test.alignment, 0, 0);
        else if (kind == "delta row with header")
            filter = std::make_unique<GDeltaRowCompressionFilter>(test.alignment, 0, 1);
        else
            filter = std::make_unique<GAdaptiveCompressionFilter>(test.alignment, 0);
        auto source = SourceOf({Bytes(test.rowBytes, 0)});
        filter->SetSource(source.get());
        ASSERT_TRUE(filter->Open());
        EXPECT_EQ(filter->RowBufferSize(), test.expected) << kind << " " << test.rowBytes;
    }
}

TEST(GRowCompressorsTest, RefuseToOpenWithoutSourceAlignmentOrRow) {
    auto source = SourceOf({Bytes(4, 0)});
    // The bounds span x from 5 to 5, so the rows have no bytes.
    TestRowSource empty({5, 0, 5, 1}, 8, {});
    std::vector<std::function<std::unique_ptr<GScanlineSource>(WORD)>> makers = {
        [](WORD a) { return std::make_unique<GUncompressedRowFilter>(a, 0); },
        [](WORD a) { return std::make_unique<GRunLengthCompressionFilter>(a, 0); },
        [](WORD a) { return std::make_unique<GDeltaRowCompressionFilter>(a, 0, 1); },
        [](WORD a) { return std::make_unique<GAdaptiveCompressionFilter>(a, 0); },
    };
    // Every stage must refuse to open without a source and with alignment 0. All but the
    // uncompressed stage must also refuse rows of no bytes.
    for (size_t i = 0; i < makers.size(); ++i) {
        EXPECT_FALSE(makers[i](1)->Open()) << i << " without a source";
        auto zero = makers[i](0);
        zero->SetSource(source.get());
        EXPECT_FALSE(zero->Open()) << i << " with alignment 0";
        if (i > 0) {
            auto none = makers[i](1);
            none->SetSource(&empty);
            EXPECT_FALSE(none->Open()) << i << " on rows of no bytes";
        }
    }
}

// --- Decoding what the compressors write ----------------------------------------------------

std::vector<std::pair<std::string, std::vector<Bytes>>> RowSets(size_t width) {
    // The generator is seeded from the width, so each width gets its own fixed rows on every run.
    std::mt19937 random(width * 7919 + 1);
    const auto noise = [&] {
        Bytes row(width);
        for (BYTE& b : row)
            b = BYTE(random());
        return row;
    };
    // Runs of random lengths: compressible, with every state of the run-length encoder.
    const auto runs = [&] {
        Bytes row;
        while (row.size() < width) {
            // One run in four is up to 200 bytes long and the others up to 4. With only the values
            // 0, 1 and 2, neighbouring runs often share a value and merge into longer ones.
            const size_t length = 1 + random() % (random() % 4 == 0 ? 200 : 4);
            row.insert(row.end(), length, BYTE(random() % 3));
        }
        row.resize(width);
        return row;
    };
    std::vector<std::pair<std::string, std::vector<Bytes>>> sets;
    std::vector<Bytes> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(noise());
    sets.push_back({"random", rows});
    rows.clear();
    for (int i = 0; i < 6; ++i)
        rows.push_back(runs());
    sets.push_back({"runs", rows});
    const Bytes one = noise();
    // The same noisy row three times, broken once by a different row, then once more.
    sets.push_back({"repeated", {one, one, one, runs(), one}});
    sets.push_back({"all equal", {Bytes(width, 0), Bytes(width, 0xFF), Bytes(width, 0xFF)}});
    Bytes base = noise();
    rows = {base};
    // Each row adds 1 to every byte of the row before, wrapping 255 to 0, so no byte matches its
    // seed.
    for (int i = 0; i < 4; ++i) {
        for (BYTE& b : base)
            b = BYTE(b + 1);
        rows.push_back(base);
    }
    sets.push_back({"every byte changes", rows});
    rows = {noise()};
    for (int i = 0; i < 5; ++i) {
        Bytes next = rows.back();
        for (int k = 0; k < 3; ++k)
            next[random() % width] ^= BYTE(1 + random() % 255);
        rows.push_back(next);
    }
    sets.push_back({"few changes", rows});
    return sets;
}

// The blocks as a byte-at-a-time encoder chooses them: two equal bytes at a block start
// repeat (at most 128 times); a literal takes at most 128 bytes and ends before three equal
// bytes that begin within its first 127.
Bytes EncodeByteByByte(const Bytes& in) {
    Bytes out;
    const size_t n = in.size();
    for (size_t i = 0; i < n;) {
        // Two equal bytes start a run whose control is 257 − run, so 2 repeats give 255 and 128
        // give 129.
        if (i + 1 < n && in[i + 1] == in[i]) {
            size_t run = 2;
            while (run < 128 && i + run < n && in[i + run] == in[i])
                ++run;
            out.push_back(BYTE(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t end = i + 1;
        // The literal grows until the row ends, until it holds 128 bytes, or until three equal
        // bytes begin within its first 127 places (end ≤ i + 126). Its control is its length − 1.
        while (end < n && end - i < 128 &&
               !(end <= i + 126 && end + 2 < n && in[end] == in[end + 1] && in[end] == in[end + 2]))
            ++end;
        out.push_back(BYTE(end - i - 1));
        out.insert(out.end(), in.begin() + long(i), in.begin() + long(end));
        i = end;
    }
    return out;
}

// Long rows cross the encoder's word and stretch boundaries; each is encoded into a buffer of
// exactly EncodedBound bytes, so that a copy reaching past the room shows under the sanitizer.
TEST(GRunLengthCompressionFilterTest, LongRowsGiveTheBlocksOfAByteByByteEncoder) {
    std::mt19937 random(7);
    auto byte = [&] { return BYTE(random()); };
    struct Kind {
        const char* name;
        std::function<BYTE(size_t)> at;
    } kinds[] = {
        {"scanned paper: white with one noisy byte in eight",
         [&](size_t) { return random() % 8 == 0 ? BYTE(250 + random() % 6) : BYTE(255); }},
        {"pairs and triples", [&](size_t i) { return BYTE((i / (1 + random() % 3)) & 1); }},
        {"random", [&](size_t) { return byte(); }},
        {"runs of any length",
         [&, value = BYTE(0), left = size_t(0)](size_t) mutable {
             // The last kind keeps a value and a length of 1 to 300 in the lambda's own state
             // across calls, giving runs of any length.
             if (left == 0) {
                 value = byte();
                 left = 1 + random() % 300;
             }
             --left;
             return value;
         }},
    };
    for (const Kind& kind : kinds) {
        // Lengths just below, at and above 64 and 4,096, plus longer rows.
        for (size_t length : {63, 64, 65, 4095, 4096, 4097, 4350, 9000, 21048}) {
            Bytes row(length);
            for (size_t i = 0; i < length; ++i)
                row[i] = kind.at(i);
            std::vector<BYTE> out(GRunLengthCompressionFilter::EncodedBound(DWORD(length), 0));
            const DWORD count =
                GRunLengthCompressionFilter::Encode(row.data(), DWORD(length), out.data());
            out.resize(count);
            EXPECT_EQ(out, EncodeByteByByte(row)) << kind.name << ", " << length << " bytes";
        }
    }
}

// The delta-row encoding as a byte-at-a-time encoder gives it: runs of at most 8 changed
// bytes, each behind its command and the offset of unchanged bytes before it.
Bytes DeltaRowByteByByte(const Bytes& row, const Bytes& seed, bool invert) {
    Bytes out;
    size_t offset = 0;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == seed[i]) {
            ++offset;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < row.size() && end - i < 8 && row[end] != seed[end])
            ++end;
        // The command holds run length − 1 in its top three bits and the offset, capped at 31, in
        // its low five. For example, a run of 2 after 40 unchanged bytes gives 32 + 31 = 0x3F.
        out.push_back(BYTE((end - i - 1) * 32 + std::min<size_t>(offset, 31)));
        // An offset of 31 or more continues in bytes of 255 while at least 255 remain, then one
        // byte for the rest, which may be 0. So 286 gives 0x1F, 255, 0, and 285 gives 0x1F, 254.
        if (offset >= 31) {
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                out.push_back(255);
            out.push_back(BYTE(rest));
        }
        for (; i < end; ++i)
            out.push_back(invert ? BYTE(~row[i]) : row[i]);
        offset = 0;
    }
    return out;
}

// Long rows cross the encoder's word and stretch boundaries, with changes that are sparse,
// dense, and far apart; each is encoded into exactly EncodedBound bytes, so that a word
// written past the room shows under the sanitizer, and the seed becomes the row.
TEST(GDeltaRowCompressionFilterTest, LongRowsGiveTheBytesOfAByteByByteEncoder) {
    std::mt19937 random(11);
    struct Kind {
        const char* name;
        std::function<bool(size_t)> changes;
    } kinds[] = {
        {"scanned: one byte in eight changes", [&](size_t) { return random() % 8 == 0; }},
        {"one byte in two", [&](size_t) { return random() % 2 == 0; }},
        {"every byte", [](size_t) { return true; }},
        {"runs of 7 to 9 changes", [](size_t i) { return i % 23 < 7 + (i / 23) % 3; }},
        {"a change every 300 bytes", [](size_t i) { return i % 300 == 299; }},
        {"the last byte only", [](size_t) { return false; }},
    };
    for (const Kind& kind : kinds) {
        for (size_t length : {1, 7, 8, 9, 63, 64, 65, 4095, 4096, 4097, 4100, 4224, 4225, 9000}) {
            Bytes seed(length);
            for (BYTE& b : seed)
                b = BYTE(random());
            Bytes row = seed;
            for (size_t i = 0; i < length; ++i)
                if (kind.changes(i))
                    row[i] = BYTE(row[i] ^ (1 + random() % 255));
            // The last byte is always complemented, so every row ends in a change and even "the
            // last byte only" has a run.
            row.back() = BYTE(~seed.back());
            for (const bool invert : {false, true}) {
                // Encode brings the seed up to the row, so each pass starts from a fresh copy, and
                // that copy must equal the row afterwards.
                Bytes working = seed;
                std::vector<BYTE> out(GDeltaRowCompressionFilter::EncodedBound(DWORD(length)));
                const DWORD count = GDeltaRowCompressionFilter::Encode(
                    row.data(), working.data(), DWORD(length), invert, out.data());
                out.resize(count);
                EXPECT_EQ(out, DeltaRowByteByByte(row, seed, invert))
                    << kind.name << ", " << length << " bytes" << (invert ? ", inverted" : "");
                EXPECT_EQ(working, row) << kind.name << ", " << length << " bytes";
            }
        }
    }
}

// Rows whose stretches of changed bytes sit at the encoder's edges: across words of 64
// positions and parts of 4,096, a stretch that covers a whole part, as many stretches as a part
// can hold, short runs of 15 to 17 bytes behind offsets of 30 to 32 and near the row's end,
// offsets that need one or two more bytes, and stretches that reach the end of a row whose
// length is a multiple of a word or a part. Each is encoded into exactly EncodedBound bytes.
TEST(GDeltaRowCompressionFilterTest, StretchesAtWordAndPartEdgesGiveTheBytesOfAByteByByteEncoder) {
    struct Stretch {
        size_t at;
        size_t length;
    };
    // One changed byte at every second place from `from`: runs of one, each behind one unchanged
    // byte.
    const auto alternating = [](size_t from, size_t to) {
        std::vector<Stretch> stretches;
        for (size_t at = from; at < to; at += 2)
            stretches.push_back({at, 1});
        return stretches;
    };
    const auto shortRuns = [](size_t from, size_t n) {
        std::vector<Stretch> stretches;
        // Runs of 15, 16 and 17 bytes in turn, separated by 30 to 33 unchanged bytes, while a run
        // of 17 still fits before n.
        for (size_t at = from, k = 0; at + 17 < n; ++k) {
            const size_t length = 15 + k % 3;
            stretches.push_back({at, length});
            at += length + 30 + k % 4;
        }
        return stretches;
    };
    // In the offsets case, each stretch starts the named distance after the end of the one before:
    // 31 after 0, 317 − 32 = 285, 605 − 319 = 286, 1148 − 608 = 540, and 1693 − 1152 = 541.
    struct Case {
        const char* name;
        size_t n;
        std::vector<Stretch> stretches;
    } cases[] = {
        {"across words",
         300,
         {{0, 1}, {62, 2}, {63, 3}, {127, 1}, {128, 16}, {190, 17}, {255, 45}}},
        {"across parts", 9000, {{4090, 6}, {4096, 4}, {8191, 2}, {8193, 1}, {8960, 40}}},
        {"a part inside one stretch", 12288, {{4000, 4300}, {12000, 288}}},
        {"a stretch ending at a part's end", 8192, {{4095, 1}, {8100, 92}}},
        {"every other byte over two parts", 9000, alternating(0, 9000)},
        {"every other byte from the second", 8192, alternating(1, 8192)},
        {"runs of 15 to 17 behind offsets 30 to 33", 4200, shortRuns(0, 4200)},
        {"the same near the end of the row", 131, shortRuns(30, 131)},
        {"offsets of 31, 285, 286, 540 and 541",
         2000,
         {{31, 1}, {317, 2}, {605, 3}, {1148, 4}, {1693, 5}}},
        {"to the end of a row of whole words", 128, {{120, 8}}},
        {"to the end of a row of one part", 4096, {{4080, 16}}},
        {"a long stretch to the end", 4160, {{1, 4159}}},
    };
    // The seed is random and each stretch's bytes are XORed with 1 to 255, so exactly the
    // stretches' bytes differ from the seed.
    std::mt19937 random(13);
    for (const Case& c : cases) {
        Bytes seed(c.n);
        for (BYTE& b : seed)
            b = BYTE(random());
        Bytes row = seed;
        for (const Stretch& s : c.stretches)
            for (size_t k = s.at; k < s.at + s.length; ++k)
                row[k] = BYTE(row[k] ^ (1 + random() % 255));
        for (const bool invert : {false, true}) {
            Bytes working = seed;
            std::vector<BYTE> out(GDeltaRowCompressionFilter::EncodedBound(DWORD(c.n)));
            out.resize(GDeltaRowCompressionFilter::Encode(row.data(), working.data(), DWORD(c.n),
                                                          invert, out.data()));
            EXPECT_EQ(out, DeltaRowByteByByte(row, seed, invert))
                << c.name << (invert ? ", inverted" : "");
            EXPECT_EQ(working, row) << c.name;
        }
    }
}

// Gives the bytes a stage should produce for a row before encoding: the row, complemented under
// invert, followed by padding zeros that are never complemented.
Bytes Expected(const Bytes& row, bool invert, size_t padding) {
    Bytes out = row;
    if (invert)
        for (BYTE& b : out)
            b = BYTE(~b);
    out.insert(out.end(), padding, 0);
    return out;
}

TEST(GRowCompressorsTest, DecodersGiveBackTheRows) {
    for (size_t width : {1, 2, 3, 7, 64, 300, 1001}) {
        for (const auto& [name, rows] : RowSets(width)) {
            for (WORD alignment : {WORD(1), WORD(4), WORD(3)}) {
                for (DWORD invert : {0u, 1u}) {
                    // The padding reaches the next multiple of the alignment: width 7 at alignment
                    // 4 takes 1, width 64 at alignment 3 takes 2, and an exact multiple takes 0.
                    const size_t padding = (alignment - width % alignment) % alignment;
                    const std::string label = name + " width " + std::to_string(width) +
                                              " alignment " + std::to_string(alignment) +
                                              (invert ? " inverted" : "");
                    std::string why;
                    {
                        GUncompressedRowFilter filter(alignment, invert);
                        auto source = SourceOf(rows);
                        const auto encoded = EncodeAll(filter, *source);
                        ASSERT_EQ(encoded.size(), rows.size()) << label;
                        for (size_t i = 0; i < rows.size(); ++i)
                            EXPECT_EQ(encoded[i].bytes, Expected(rows[i], invert, padding))
                                << "method 0 " << label;
                    }
                    {
                        GRunLengthCompressionFilter filter(alignment, invert);
                        auto source = SourceOf(rows);
                        const auto encoded = EncodeAll(filter, *source);
                        ASSERT_EQ(encoded.size(), rows.size()) << label;
                        for (size_t i = 0; i < rows.size(); ++i) {
                            Bytes decoded;
                            ASSERT_TRUE(raster_test::DecodeRunLength(
                                encoded[i].bytes.data(), encoded[i].bytes.size(), decoded, &why))
                                << why << " method 2 " << label;
                            EXPECT_EQ(decoded, Expected(rows[i], invert, padding))
                                << "method 2 " << label;
                        }
                    }
                    {
                        GDeltaRowCompressionFilter filter(alignment, invert, 1);
                        auto source = SourceOf(rows);
                        const auto encoded = EncodeAll(filter, *source);
                        ASSERT_EQ(encoded.size(), rows.size()) << label;
                        // The decoder's seed starts as zeros and holds the written bytes, so it is
                        // compared with the row as written: complemented under invert and
                        // unpadded.
                        Bytes seed(width, 0);
                        for (size_t i = 0; i < rows.size(); ++i) {
                            const Bytes& bytes = encoded[i].bytes;
                            ASSERT_GE(bytes.size(), 2u);
                            // The first two bytes are the little-endian length of the rest.
                            ASSERT_EQ(size_t(bytes[0] | bytes[1] << 8), bytes.size() - 2);
                            ASSERT_TRUE(raster_test::DecodeDeltaRow(bytes.data() + 2,
                                                                    bytes.size() - 2, seed, &why))
                                << why << " method 3 " << label;
                            EXPECT_EQ(seed, Expected(rows[i], invert, 0)) << "method 3 " << label;
                        }
                    }
                    {
                        GAdaptiveCompressionFilter filter(alignment, invert);
                        auto source = SourceOf(rows);
                        const auto encoded = EncodeAll(filter, *source);
                        ASSERT_EQ(encoded.size(), rows.size()) << label;
                        // The decoder keeps its own seed across rows, so the rows must be decoded
                        // in order.
                        raster_test::AdaptiveDecoder decoder(width);
                        std::vector<Bytes> decoded;
                        for (const Encoded& row : encoded)
                            ASSERT_TRUE(
                                decoder.Decode(row.bytes.data(), row.bytes.size(), decoded, &why))
                                << why << " adaptive " << label;
                        ASSERT_EQ(decoded.size(), rows.size()) << label;
                        for (size_t i = 0; i < rows.size(); ++i)
                            EXPECT_EQ(decoded[i], Expected(rows[i], invert, 0))
                                << "adaptive " << label;
                    }
                }
            }
        }
    }
}

// The PostScript driver sends method-2 rows to a RunLengthDecode filter: Ghostscript's filter
// must read every row as the test decoder does.
TEST(GRunLengthCompressionFilterTest, GhostscriptRunLengthDecodeReadsTheRows) {
    if (std::system("gs --version >/dev/null 2>&1") != 0)
        FAIL() << "Ghostscript (gs) is not installed; tools/deps.sh installs it";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarn_rle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bytes encodedAll;
    Bytes expectedAll;
    // The rows of every set and width are joined into one stream with alignment-4 padding, and
    // Ghostscript decodes it in one pass.
    for (size_t width : {1, 3, 130, 1001}) {
        for (const auto& [name, rows] : RowSets(width)) {
            GRunLengthCompressionFilter filter(4, 0);
            auto source = SourceOf(rows);
            for (const Encoded& row : EncodeAll(filter, *source))
                encodedAll.insert(encodedAll.end(), row.bytes.begin(), row.bytes.end());
            const size_t padding = (4 - width % 4) % 4;
            for (const Bytes& row : rows) {
                const Bytes padded = Expected(row, false, padding);
                expectedAll.insert(expectedAll.end(), padded.begin(), padded.end());
            }
        }
    }
    encodedAll.push_back(128); // the filter's end of data
    {
        std::ofstream in(dir / "rows.rle", std::ios::binary);
        in.write(reinterpret_cast<const char*>(encodedAll.data()),
                 std::streamsize(encodedAll.size()));
        std::ofstream program(dir / "decode.ps");
        // The program reads the file through RunLengthDecode in chunks of up to 4,096 bytes.
        // readstring leaves the bytes read and a flag that is false at end of data; the bytes are
        // written out, and the loop exits on the false flag.
        program << "/src (" << (dir / "rows.rle").string()
                << ") (r) file /RunLengthDecode filter def\n"
                << "/out (" << (dir / "rows.out").string() << ") (w) file def\n"
                << "/buf 4096 string def\n"
                << "{ src buf readstring exch out exch writestring not { exit } if } loop\n"
                << "out closefile\n";
    }
    // -dNOSAFER lets the program open files by path, which Ghostscript's SAFER mode restricts.
    const std::string command = "gs -q -dNODISPLAY -dNOPAUSE -dBATCH -dNOSAFER " +
                                (dir / "decode.ps").string() + " >" + (dir / "gs.log").string() +
                                " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir / "rows.out", std::ios::binary);
    const Bytes decoded((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(decoded.size(), expectedAll.size());
    EXPECT_TRUE(decoded == expectedAll);
    std::filesystem::remove_all(dir);
}

// --- Every compressor byte for byte beside an encoder written straight from its format -------

// The run-length encoder's bytes for a row, written into exactly the room its bound gives, so
// that a word written past it shows under the sanitizer.
Bytes RunLengthEncoded(const Bytes& row) {
    Bytes out(GRunLengthCompressionFilter::EncodedBound(DWORD(row.size()), 0));
    out.resize(GRunLengthCompressionFilter::Encode(row.data(), DWORD(row.size()), out.data()));
    return out;
}

// The run-length state machine, one byte at a time, as the format states it.
Bytes RunLengthByStates(const Bytes& in) {
    // Start means the next byte opens a block. One is a block of one byte. Literal is a literal of
    // two or more bytes whose last two differ. Pair is a literal whose last two bytes are equal.
    // Run is a run of repeats.
    enum { Start, One, Literal, Pair, Run } state = Start;
    Bytes out;
    size_t control = 0; // where the open block's control byte is
    BYTE last = 0;
    // Opens a one-byte literal (control 0) and records where its control byte is, so that later
    // bytes can change it.
    const auto open = [&](BYTE b) {
        control = out.size();
        out.push_back(0);
        out.push_back(b);
        state = One;
    };
    for (const BYTE b : in) {
        const bool equal = b == last;
        switch (state) {
        case Start:
            open(b);
            break;
        case One:
            if (equal) {
                // A second equal byte turns the block into a run of 2 (control 255).
                out[control] = 255;
                state = Run;
            } else {
                out.push_back(b);
                out[control] = 1;
                state = Literal;
            }
            break;
        case Literal:
            out.push_back(b);
            ++out[control];
            // A full literal, control 127 for 128 bytes, closes unless its last two bytes are
            // equal. In that case Pair decides whether a third equal byte pulls them out.
            if (equal)
                state = Pair;
            else if (out[control] == 127)
                state = Start;
            break;
        case Pair:
            if (equal) {
                // A third equal byte takes the pair out of the literal, which shrinks by two, and
                // opens a run of 3 (254) with it. For example, {a, b, b} followed by b turns
                // control 2 into 0, leaving {a}, then adds 254 and b.
                out[control] = BYTE(out[control] - 2);
                out.resize(out.size() - 2);
                control = out.size();
                out.push_back(254);
                out.push_back(b);
                state = Run;
            } else if (out[control] == 127) {
                open(b);
            } else {
                out.push_back(b);
                ++out[control];
                state = out[control] == 127 ? Start : Literal;
            }
            break;
        case Run:
            if (!equal)
                open(b);
            else if (--out[control] == 129)
                state = Start;
            break;
        }
        last = b;
    }
    return out;
}

// The adaptive blocks as the format chooses and writes them, row after row.
class AdaptiveReference {
public:
    // The padding is the zeros up to a multiple of the alignment. Under invert the seed starts as
    // 0xFF bytes, whose complements are the zeros a decoder's seed starts from.
    AdaptiveReference(size_t rowBytes, WORD alignment, bool invert)
        : rowBytes_(rowBytes), padding_((alignment - rowBytes % alignment) % alignment),
          invert_(invert), seed_(rowBytes, invert ? 0xFF : 0) {}

    // Counts same bytes (equal to the seed at the same place) and runs (equal to the byte before)
    // over the unpadded row. It then picks method 0, 2 or 3 and, whichever it picks, makes the row
    // the new seed.
    Bytes Encode(const Bytes& row, BYTE repeat) {
        size_t same = 0, runs = 0;
        for (size_t i = 0; i < rowBytes_; ++i) {
            same += row[i] == seed_[i];
            runs += i > 0 && row[i] == row[i - 1];
        }
        // A first row is never compared with the seed.
        if (first_)
            same = 0;
        first_ = false;
        const size_t threshold = rowBytes_ / 3;
        BYTE method = 3;
        Bytes data;
        // The row goes unencoded only when both counts are below a third of the row. Otherwise it
        // is run length when runs outnumber same bytes, and delta row when there is a tie or more
        // same bytes. For example, a 12-byte row has a threshold of 4.
        if (runs < threshold && same < threshold) {
            method = 0;
            data = Expected(row, invert_, padding_);
        } else if (runs > same) {
            method = 2;
            // Unencoded and run-length data are padded and complemented first. Delta-row data
            // compares raw bytes with the seed and complements only what it writes.
            data = RunLengthByStates(Expected(row, invert_, padding_));
        } else {
            data = DeltaRowByteByByte(row, seed_, invert_);
        }
        seed_ = row;
        // Each block is the method byte followed by the data length in two big-endian bytes.
        Bytes out = Cat({{method, BYTE(data.size() >> 8), BYTE(data.size())}, data});
        // A row that stands for 2 or more rows is followed by a method-5 block holding the repeat
        // count less one.
        if (repeat >= 2)
            out.insert(out.end(), {5, 0, BYTE(repeat - 1)});
        return out;
    }

private:
    size_t rowBytes_;
    size_t padding_;
    bool invert_;
    Bytes seed_;
    bool first_ = true;
};

// Rows that follow one another as on pages, each named for what it is beside the row before:
// scanned paper (white, a little noise, dark strokes), the same paper scanned again, a few
// bytes changed, the same row, every byte changed, all one byte, random, runs of any length.
std::vector<std::pair<std::string, Bytes>> PageRows(size_t width, std::mt19937& random) {
    // White 255 with one byte in eight between 250 and 255. When strokes is set, it adds dark
    // stretches of 3 to 14 bytes valued 20 to 49, spaced 24 to 53 bytes apart.
    const auto scanned = [&](bool strokes) {
        Bytes row(width);
        for (BYTE& b : row)
            b = random() % 8 == 0 ? BYTE(250 + random() % 6) : BYTE(255);
        // x + 14 < width keeps a stroke of up to 14 bytes inside the row.
        for (size_t x = random() % 16; strokes && x + 14 < width; x += 24 + random() % 30)
            std::fill_n(row.begin() + long(x), 3 + random() % 12, BYTE(20 + random() % 30));
        return row;
    };
    std::vector<std::pair<std::string, Bytes>> rows;
    rows.push_back({"scanned", scanned(true)});
    rows.push_back({"scanned again", scanned(true)});
    Bytes few = rows.back().second;
    // A zero width would make random() % width divide by zero, so no byte is changed then.
    for (int k = 0; k < 3 && width > 0; ++k)
        few[random() % width] ^= BYTE(1 + random() % 255);
    rows.push_back({"a few bytes changed", few});
    rows.push_back({"the same row", few});
    Bytes flipped = few;
    for (BYTE& b : flipped)
        b = BYTE(b ^ (1 + random() % 255));
    rows.push_back({"every byte changed", flipped});
    rows.push_back({"all zero", Bytes(width, 0)});
    rows.push_back({"all 255", Bytes(width, 0xFF)});
    rows.push_back({"paper without strokes", scanned(false)});
    Bytes noise(width);
    for (BYTE& b : noise)
        b = BYTE(random());
    rows.push_back({"random", noise});
    Bytes runs;
    while (runs.size() < width)
        runs.insert(runs.end(), 1 + random() % (random() % 3 == 0 ? 300 : 4), BYTE(random() % 3));
    runs.resize(width);
    rows.push_back({"runs of any length", runs});
    return rows;
}

std::vector<size_t> ReferenceLengths() {
    std::vector<size_t> lengths;
    // Every length from 0 to 300, then lengths around 512, 1,024 and 4,096, and two long rows.
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511, 512, 513, 1023, 4095, 4096, 4097, 4223, 4225, 21048, 21051})
        lengths.push_back(n);
    return lengths;
}

// The encoders alone, each into exactly the room its bound gives, so that a word written past
// it shows under the sanitizer; the delta-row seed becomes the row.
TEST(GRowCompressorsTest, EncodersGiveTheBytesOfTheFormatsEncoders) {
    std::mt19937 random(2027);
    for (const size_t n : ReferenceLengths()) {
        const auto rows = PageRows(n, random);
        // The delta row is encoded against the row before it in page order, starting from zeros.
        Bytes seed(n, 0);
        for (const auto& [name, row] : rows) {
            const std::string label = name + ", " + std::to_string(n) + " bytes";
            ASSERT_EQ(RunLengthEncoded(row), RunLengthByStates(row)) << "run length, " << label;
            for (const bool invert : {false, true}) {
                Bytes working = seed;
                Bytes delta(GDeltaRowCompressionFilter::EncodedBound(DWORD(n)));
                delta.resize(GDeltaRowCompressionFilter::Encode(row.data(), working.data(),
                                                                DWORD(n), invert, delta.data()));
                ASSERT_EQ(delta, DeltaRowByteByByte(row, seed, invert))
                    << "delta row, " << label << (invert ? ", inverted" : "");
                ASSERT_EQ(working, row) << "delta row seed, " << label;
            }
            seed = row;
        }
    }
}

// Rows made of stretches whose lengths sit at the encoder's edges: blocks found 64 positions
// at a time, literals copied sixteen bytes at a time, runs and literals at their limits of
// 128, pairs after runs and inside literals, rows that end within a block.
TEST(GRunLengthCompressionFilterTest, StretchesAtEveryEdgeGiveTheBytesOfTheFormatsEncoder) {
    // The shortest lengths appear three times each, so that pick chooses them more often.
    const size_t lengths[] = {1,  1,  1,  2,  2,  2,  3,   3,   4,   15,  16,  17,  31,  32,
                              33, 62, 63, 64, 65, 66, 125, 126, 127, 128, 129, 130, 200, 257};
    std::mt19937 random(2029);
    const auto pick = [&] { return lengths[random() % std::size(lengths)]; };
    for (int r = 0; r < 3000; ++r) {
        Bytes row;
        // One row in ten is up to 3,000 bytes wide, the others up to 600.
        const size_t width = 1 + random() % (r % 10 == 0 ? 3000 : 600);
        BYTE value = 0;
        while (row.size() < width) {
            if (random() % 3 == 0) {
                // A literal: bytes that never repeat their neighbour.
                for (size_t k = pick(); k > 0; --k) {
                    // Each new value is 1 to 200 above the last, modulo 256, so it never equals
                    // the byte before. Literal bytes therefore never repeat a neighbour, and a run
                    // never merges with what precedes it.
                    value = BYTE(value + 1 + random() % 200);
                    row.push_back(value);
                }
            } else {
                value = BYTE(value + 1 + random() % 200);
                row.insert(row.end(), pick(), value);
            }
        }
        row.resize(width);
        ASSERT_EQ(RunLengthEncoded(row), RunLengthByStates(row))
            << "row " << r << ", " << width << " bytes";
    }
}

// Rows of stretches of one to five equal bytes only, so that every block is short and the
// encoder takes hundreds of positions at once: pairs after runs and inside literals, runs and
// literals at every place of a word, which the carry and the shifts from word to word decide.
TEST(GRunLengthCompressionFilterTest, ShortBlocksAcrossWordsGiveTheBytesOfTheFormatsEncoder) {
    std::mt19937 random(2031);
    for (int r = 0; r < 400; ++r) {
        const size_t width = 256 + random() % 2000;
        Bytes row;
        BYTE value = 0;
        while (row.size() < width) {
            value = BYTE(value + 1 + random() % 200);
            // Odd rows take stretches of 1 to 5 equal bytes, even rows 1 to 3.
            row.insert(row.end(), 1 + random() % (r % 2 ? 5 : 3), value);
        }
        row.resize(width);
        ASSERT_EQ(RunLengthEncoded(row), RunLengthByStates(row))
            << "row " << r << ", " << width << " bytes";
    }
}

// The stages on pages of such rows, with padding, inversion, a length header and repeats.
TEST(GRowCompressorsTest, StagesGiveTheBytesOfTheFormatsEncoders) {
    std::mt19937 random(2028);
    for (const size_t n : ReferenceLengths()) {
        // These stages refuse to open on rows of no bytes, as the open test checks, so length 0 is
        // skipped.
        if (n == 0)
            continue;
        const auto named = PageRows(n, random);
        std::vector<TestRowSource::Row> page;
        for (size_t i = 0; i < named.size(); ++i)
            page.push_back({named[i].second, BYTE(i % 4 == 3 ? 3 : 1)});
        for (const WORD alignment : {WORD(1), WORD(3), WORD(4)}) {
            for (const DWORD invert : {0u, 1u}) {
                const size_t padding = (alignment - n % alignment) % alignment;
                const std::string label = std::to_string(n) + " bytes, alignment " +
                                          std::to_string(alignment) + (invert ? ", inverted" : "");
                const GShortRect bounds{0, 0, SHORT(n), SHORT(page.size())};
                GRunLengthCompressionFilter runLength(alignment, invert);
                TestRowSource runLengthSource(bounds, 8, page);
                const auto runLengthRows = EncodeAll(runLength, runLengthSource);
                GDeltaRowCompressionFilter deltaRow(alignment, invert, 1);
                TestRowSource deltaRowSource(bounds, 8, page);
                const auto deltaRowRows = EncodeAll(deltaRow, deltaRowSource);
                GAdaptiveCompressionFilter adaptive(alignment, invert);
                TestRowSource adaptiveSource(bounds, 8, page);
                const auto adaptiveRows = EncodeAll(adaptive, adaptiveSource);
                ASSERT_EQ(runLengthRows.size(), page.size()) << label;
                ASSERT_EQ(deltaRowRows.size(), page.size()) << label;
                ASSERT_EQ(adaptiveRows.size(), page.size()) << label;
                AdaptiveReference reference(n, alignment, invert != 0);
                // Under invert the delta-row seed starts as 0xFF bytes, as it does in
                // AdaptiveReference.
                Bytes seed(n, invert ? 0xFF : 0);
                for (size_t i = 0; i < page.size(); ++i) {
                    const Bytes& row = page[i].bytes;
                    const std::string at = named[i].first + ", " + label;
                    // The run-length stage writes padded, complemented rows with no header.
                    EXPECT_EQ(runLengthRows[i].bytes,
                              RunLengthByStates(Expected(row, invert, padding)))
                        << "run length, " << at;
                    const Bytes delta = DeltaRowByteByByte(row, seed, invert);
                    // The delta-row stage's header is the length in two little-endian bytes,
                    // unlike the adaptive stage's big-endian block length.
                    EXPECT_EQ(deltaRowRows[i].bytes,
                              Cat({{BYTE(delta.size()), BYTE(delta.size() >> 8)}, delta}))
                        << "delta row, " << at;
                    seed = row;
                    EXPECT_EQ(adaptiveRows[i].bytes, reference.Encode(row, page[i].repeat))
                        << "adaptive, " << at;
                }
            }
        }
    }
}

} // namespace
