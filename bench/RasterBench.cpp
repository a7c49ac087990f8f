// The raster stages at page sizes, each beside memcpy of the same bytes in the same run:
// - the row compressors (run length, delta row, adaptive; the adaptive stage also beside the two
//   single methods as stages reading the same rows) on rows of 21,048 bytes (7,016 pixels
//   of 24 bits: A4 landscape at 600 dpi) that are uniform, random or from a page as a scanner
//   gives it (paper with a little noise, lines of dark strokes), beside zlib's compress2 at
//   level 1 on the same rows; bytes_per_second is the system's own rate, heap_per_row what the
//   run left allocated per row (none is made per row);
// - the pipeline: an 8-bit grey image enlarged 1.5 times to fill a page, clipped, dithered and
//   run-length encoded, at A5, A4 and A3 and at 300, 600 and 1,200 dpi (ns_per_pixel shows the
//   cost following the pixel count); the dithering stage alone on an A4 page at 600 dpi
//   (Mpx_per_s); a 24-bit A4 page at 600 dpi through pass-through and delta row;
// - JPEG: a 2,480 x 3,508 photograph through the stage beside libjpeg-turbo called directly with
//   the same settings (quality 95, baseline, the library's default sampling).
#include "bench/PeerTimer.h"
#include "graphics/GBitmap.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GDitherMatrix.h"
#include "output/raster/GAdaptiveCompressionFilter.h"
#include "output/raster/GDeltaRowCompressionFilter.h"
#include "output/raster/GJpegCompressionFilter.h"
#include "output/raster/GRunLengthCompressionFilter.h"
#include "output/raster/GScanlinePipeline.h"
#include "output/raster/GUncompressedRowFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

// Every row buffer, bound and peer below is sized by this value, and PoolSource reports a width of
// kRowBytes / 3 = 7,016 pixels.
constexpr size_t kRowBytes = 21048;
constexpr size_t kPool = 64; // distinct rows, cycled

// This is xorshift32. The three shift-and-xor steps update the caller's state in place and return
// it, so the caller's variable carries the sequence. A state of zero would stay zero, and every
// seed in this file is nonzero. A fixed seed gives the same rows on every call and run.
uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

enum Kind { Uniform, Random, Scanned };

// kPool rows of the kind, consecutive rows alike as on a page of that kind.
std::vector<std::vector<BYTE>> RowPool(Kind kind) {
    std::vector<std::vector<BYTE>> rows(kPool, std::vector<BYTE>(kRowBytes));
    // One generator serves the whole pool, so the 64 rows differ from each other but are identical
    // from run to run.
    uint32_t state = 2463534242u;
    for (size_t r = 0; r < kPool; ++r) {
        std::vector<BYTE>& row = rows[r];
        switch (kind) {
        case Uniform:
            // Every byte is the same, so the row is a single run from start to end.
            std::fill(row.begin(), row.end(), BYTE(0xF0));
            break;
        case Random:
            // Each byte takes a fresh step of the generator, so rows have no runs and never repeat
            // one another.
            for (BYTE& b : row)
                b = BYTE(Next(state));
            break;
        case Scanned:
            // White paper, a little noise in one byte of eight; dark strokes of letters on
            // rows of text.
            for (size_t i = 0; i < kRowBytes; ++i)
                row[i] = (Next(state) & 7) == 0 ? BYTE(250 + (state >> 8) % 6) : BYTE(255);
            // Rows 0 to 9 of each 16 carry strokes and rows 10 to 15 are bare paper, so the pool
            // of 64 holds four bands of text with gaps between them.
            if (r % 16 < 10) {
                // Strokes start 300 bytes in and stop before the last 340. Each gap is 24 to 53
                // bytes, giving about 530 strokes a row. A stroke is 3 to 14 bytes of 20 to 49,
                // always shorter than the 40 bytes the loop test keeps free, so x + k stays inside
                // the row.
                for (size_t x = 300; x + 40 < kRowBytes - 300; x += 24 + Next(state) % 30) {
                    const size_t stroke = 3 + Next(state) % 12;
                    for (size_t k = 0; k < stroke; ++k)
                        row[x + k] = BYTE(20 + Next(state) % 30);
                }
            }
            break;
        }
    }
    return rows;
}

// bytes is one iteration's input and is multiplied by the iteration count for bytes_per_second.
// heap is divided by one iteration's row count, so 21,048 bytes left over 10,000 rows shows as
// about 2.1 per row.
void ReportBytes(benchmark::State& state, PeerTimer& timer, size_t bytes, int64_t heap,
                 int64_t rows) {
    timer.report();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["heap_per_row"] = benchmark::Counter(double(heap) / double(rows));
}

// The peers of a compressor: memcpy of every row, zlib level 1 on every row (one stream,
// reset for each row, as a caller compressing many rows would keep it).
void Peers(PeerTimer& timer, const std::vector<std::vector<BYTE>>& pool, int64_t rows,
           std::vector<BYTE>& out) {
    // The memcpy peer reads the same pool rows in the same order as the stage, so it isolates the
    // cost of just moving the bytes.
    timer.peer("memcpy", [&] {
        for (int64_t i = 0; i < rows; ++i)
            std::memcpy(out.data(), pool[size_t(i) % kPool].data(), kRowBytes);
        benchmark::DoNotOptimize(out.data());
    });
    // The stream is value-initialised, so zalloc, zfree and opaque are null and zlib uses its
    // default allocator. It is set up at level 1 on each call of Peers, outside the timed peer.
    z_stream stream{};
    deflateInit(&stream, 1);
    timer.peer("zlib1", [&] {
        for (int64_t i = 0; i < rows; ++i) {
            // deflateReset keeps the allocated state but starts a new stream, so each row is
            // compressed on its own. Because out holds at least compressBound bytes, the Z_FINISH
            // call completes the row in one call.
            deflateReset(&stream);
            stream.next_in = const_cast<Bytef*>(pool[size_t(i) % kPool].data());
            stream.avail_in = uInt(kRowBytes);
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, Z_FINISH);
        }
        benchmark::DoNotOptimize(out.data());
    });
    // This frees what deflateInit allocated. Init and end run once per iteration, outside the
    // timed lambdas.
    deflateEnd(&stream);
}

void BM_RunLength(benchmark::State& state, Kind kind) {
    const auto pool = RowPool(kind);
    // range(0) is the row count per iteration, cycled through the pool of 64. With 1,000 rows,
    // each pool row is encoded 15 or 16 times.
    const int64_t rows = state.range(0);
    // One output buffer serves both the stage and zlib, so it takes the larger of zlib's bound and
    // the encoder's bound for one row.
    std::vector<BYTE> out(std::max<size_t>(
        compressBound(kRowBytes), GRunLengthCompressionFilter::EncodedBound(kRowBytes, 0)));
    PeerTimer timer(state);
    // This is read once before the loop, so the heap difference spans every iteration and every
    // peer, yet it is divided by one iteration's rows.
    const int64_t heapBefore = heapBytes();
    for (auto _ : state) {
        timer.ours([&] {
            // Encode is called statically, with no stage object. Only the encoding itself is
            // timed, and each row overwrites out.
            for (int64_t i = 0; i < rows; ++i)
                GRunLengthCompressionFilter::Encode(pool[size_t(i) % kPool].data(), kRowBytes,
                                                    out.data());
            benchmark::DoNotOptimize(out.data());
        });
        Peers(timer, pool, rows, out);
    }
    ReportBytes(state, timer, kRowBytes * size_t(rows), heapBytes() - heapBefore, rows);
}

void BM_DeltaRow(benchmark::State& state, Kind kind) {
    const auto pool = RowPool(kind);
    const int64_t rows = state.range(0);
    std::vector<BYTE> out(std::max<size_t>(compressBound(kRowBytes),
                                           GDeltaRowCompressionFilter::EncodedBound(kRowBytes)));
    // An all-zero row stands in as the previous row: every pool row is encoded against this same
    // seed, not the row before it. So Uniform rows (0xF0) and Scanned paper (mostly 255) differ
    // from it in nearly every byte.
    std::vector<BYTE> seed(kRowBytes, 0);
    PeerTimer timer(state);
    const int64_t heapBefore = heapBytes();
    for (auto _ : state) {
        timer.ours([&] {
            for (int64_t i = 0; i < rows; ++i)
                GDeltaRowCompressionFilter::Encode(pool[size_t(i) % kPool].data(), seed.data(),
                                                   kRowBytes, false, out.data());
            benchmark::DoNotOptimize(out.data());
        });
        Peers(timer, pool, rows, out);
        // This peer times only a memcmp of each row against the same seed. sum keeps the
        // comparisons from being optimised away.
        timer.peer("memcmp", [&] {
            int sum = 0;
            for (int64_t i = 0; i < rows; ++i)
                sum += std::memcmp(pool[size_t(i) % kPool].data(), seed.data(), kRowBytes);
            benchmark::DoNotOptimize(sum);
        });
    }
    ReportBytes(state, timer, kRowBytes * size_t(rows), heapBytes() - heapBefore, rows);
}

// The rows as a stage delivers them, without a copy of its own beyond the stage's read.
class PoolSource : public GScanlineSource {
public:
    // The pool is held by reference and must outlive the source. rows is how many rows ReadRow
    // hands out before it signals the end.
    PoolSource(const std::vector<std::vector<BYTE>>& pool, int64_t rows)
        : pool_(pool), rows_(rows) {}
    // Each call delivers one row, never repeated. After rows_ reads, a byte count of zero marks
    // the end, while the return value is kRowRead either way. rowIndex is the count so far cut to
    // a WORD, which 10,000 rows fit.
    DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                  BYTE* rowsCovered) override {
        *repeat = 1;
        *rowsCovered = 1;
        *rowIndex = WORD(next_);
        if (next_ >= rows_) {
            *byteCount = 0;
            return kRowRead;
        }
        std::memcpy(buffer, pool_[size_t(next_++) % kPool].data(), kRowBytes);
        *byteCount = DWORD(kRowBytes);
        return kRowRead;
    }
    DWORD RowBufferSize() const override { return DWORD(kRowBytes); }
    GShortRect& GetBounds(GShortRect& bounds) const override {
        // The bounds are one row tall and 7,016 pixels wide, whatever the row count.
        bounds = {0, 0, SHORT(kRowBytes / 3), 1};
        return bounds;
    }
    BYTE BitsPerPixel() const override { return 24; }

private:
    const std::vector<std::vector<BYTE>>& pool_;
    int64_t rows_;
    int64_t next_ = 0;
};

void BM_Adaptive(benchmark::State& state, Kind kind) {
    const auto pool = RowPool(kind);
    const int64_t rows = state.range(0);
    std::vector<BYTE> out(std::max<size_t>(
        {compressBound(kRowBytes), GDeltaRowCompressionFilter::EncodedBound(kRowBytes),
         GRunLengthCompressionFilter::EncodedBound(kRowBytes, 0)}));
    PeerTimer timer(state);
    int64_t heap = 0;
    for (auto _ : state) {
        // The source and filter are rebuilt each iteration outside the timed part. Open and the
        // buffer allocation go untimed, and every iteration starts again from row 0.
        PoolSource source(pool, rows);
        GAdaptiveCompressionFilter filter(1, 0);
        filter.SetSource(&source);
        filter.Open();
        std::vector<BYTE> buffer(filter.RowBufferSize());
        timer.ours([&] {
            // Heap is measured only around the reads and overwritten on each iteration, so the
            // report carries the last iteration's figure.
            const int64_t before = heapBytes();
            WORD index;
            DWORD count;
            BYTE repeat, covered;
            for (int64_t i = 0; i < rows; ++i)
                filter.ReadRow(buffer.data(), &index, &count, &repeat, &covered);
            heap = heapBytes() - before;
            benchmark::DoNotOptimize(buffer.data());
        });
        Peers(timer, pool, rows, out);
        // The single methods as stages on the same source.
        const auto through = [&](GScanlineSource& stage) {
            PoolSource peerSource(pool, rows);
            stage.SetSource(&peerSource);
            if (!stage.Open())
                state.SkipWithError("the stage did not open");
            std::vector<BYTE> peerBuffer(stage.RowBufferSize());
            WORD index;
            DWORD count;
            BYTE repeat, covered;
            for (int64_t i = 0; i < rows; ++i)
                stage.ReadRow(peerBuffer.data(), &index, &count, &repeat, &covered);
            benchmark::DoNotOptimize(peerBuffer.data());
        };
        timer.peer("delta_row", [&] {
            GDeltaRowCompressionFilter deltaRow(1, 0, 0);
            through(deltaRow);
        });
        timer.peer("run_length", [&] {
            GRunLengthCompressionFilter runLength(1, 0);
            through(runLength);
        });
    }
    ReportBytes(state, timer, kRowBytes * size_t(rows), heap, rows);
}

// Each compressor is registered once per kind of row, each at 1,000 and 10,000 rows per iteration.
// With manual time, the reported time is what is set for each iteration, not the loop's wall time.
#define COMPRESSOR_BENCHMARKS(fn)                                                                  \
    BENCHMARK_CAPTURE(fn, uniform, Uniform)                                                        \
        ->Arg(1000)                                                                                \
        ->Arg(10000)                                                                               \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(fn, random, Random)                                                          \
        ->Arg(1000)                                                                                \
        ->Arg(10000)                                                                               \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(fn, scanned, Scanned)                                                        \
        ->Arg(1000)                                                                                \
        ->Arg(10000)                                                                               \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMillisecond)

COMPRESSOR_BENCHMARKS(BM_RunLength);
COMPRESSOR_BENCHMARKS(BM_DeltaRow);
COMPRESSOR_BENCHMARKS(BM_Adaptive);

// --- The pipeline on pages ------------------------------------------------------------------

// An 8-bit grey image: smooth shading with some texture.
std::vector<BYTE> GreyImage(int32_t width, int32_t height) {
    // Each pixel is the mean of a horizontal and a vertical ramp (each 0 to 254) plus 0 to 15 of
    // noise. At x = width / 2, y = 0 that is (127 + 0) / 2 = 63 plus noise.
    std::vector<BYTE> image(size_t(width) * size_t(height));
    uint32_t state = 99;
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = image.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            row[x] = BYTE((x * 255 / width + y * 255 / height) / 2 + (Next(state) & 15));
    }
    return image;
}

std::unique_ptr<GDitherMatrix> Matrix() {
    // Cells hold (i × 97) mod 255 + 1, which always lies between 1 and 255 and is never 0. For
    // example, cell 0 is 1, cell 1 is 98 and cell 3 is 37.
    std::vector<BYTE> cells(16 * 16);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = BYTE((i * 97) % 255 + 1);
    return std::make_unique<GDitherMatrix>(16, 16, cells.data(), 600, 0);
}

// Reads every row of the pipeline; answers the destination rows covered.
int64_t Drain(GScanlinePipeline& pipeline, int32_t height) {
    std::vector<BYTE> buffer(pipeline.RowBufferSize());
    int64_t covered = 0;
    // The loop ends when the covered rows reach height or a read returns zero bytes, the same end
    // signal PoolSource gives.
    while (covered < height) {
        WORD index;
        DWORD count;
        BYTE repeat, rowsCovered;
        pipeline.ReadRow(buffer.data(), &index, &count, &repeat, &rowsCovered);
        if (count == 0)
            break;
        // One read can stand for several destination rows: repeat 3 of a read covering 2 rows adds
        // 6.
        covered += int64_t(rowsCovered) * repeat;
    }
    benchmark::DoNotOptimize(buffer.data());
    return covered;
}

// Page sizes in millimetres.
struct Paper {
    double width, height;
};
constexpr Paper kPapers[] = {{148, 210}, {210, 297}, {297, 420}}; // A5, A4, A3

// range(0): paper (0 A5, 1 A4, 2 A3); range(1): dots per inch.
void BM_GreyPageScaledDithered(benchmark::State& state) {
    // range(0) indexes kPapers directly, so only 0, 1 and 2 are valid.
    const Paper paper = kPapers[state.range(0)];
    const double dpi = double(state.range(1));
    // Millimetres become pixels here. A4 at 600 dpi is 210 / 25.4 × 600 ≈ 4,961 by 7,016. A3 at
    // 1,200 dpi is 14,031 by 19,843, still inside a SHORT.
    const int32_t width = int32_t(std::lround(paper.width / 25.4 * dpi));
    const int32_t height = int32_t(std::lround(paper.height / 25.4 * dpi));
    // The source is two thirds of the page each way, so the pipeline scales by 1.5. For A4 at 600
    // dpi that is 3,307 by 4,677.
    const int32_t sourceWidth = int32_t(width / 1.5), sourceHeight = int32_t(height / 1.5);
    std::vector<BYTE> image = GreyImage(sourceWidth, sourceHeight);
    const GBitmap bitmap(0, image.data(), DWORD(image.size()), 1,
                         {0, 0, SHORT(sourceWidth), SHORT(sourceHeight)}, 8, 1, 0, 0, nullptr, 0, 0,
                         0, 0, 0, 0, 0, 0);
    const auto matrix = Matrix();
    // The printable area: 4 mm in from each edge.
    const SHORT margin = SHORT(std::lround(4 / 25.4 * dpi));
    // At 600 dpi the margin is 4 / 25.4 × 600 ≈ 94 pixels, so on A4 the clip keeps x from 94 to
    // 4,867 and y from 94 to 6,922.
    const GClipToSingleRectangle clip(
        {margin, margin, SHORT(width - margin), SHORT(height - margin)}, 0, 1, 0);
    // The memcpy peer copies only the source image, which is 1 / 1.5² ≈ 44% of the page's pixels.
    std::vector<BYTE> copy(image.size());
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            // The pipeline is built inside the timed part, so construction is counted. dest is
            // passed by address, and its height is read only after construction.
            GShortRect dest{0, 0, SHORT(width), SHORT(height)};
            GScanlinePipeline pipeline(
                {0, 0, SHORT(sourceWidth), SHORT(sourceHeight)}, &dest, &clip, bitmap, 3, 1,
                matrix.get(), std::make_unique<GRunLengthCompressionFilter>(1, 0), 1, nullptr);
            Drain(pipeline, int32_t(dest.bottom) - dest.top);
        });
        timer.peer("memcpy", [&] {
            std::memcpy(copy.data(), image.data(), image.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    timer.report();
    // Pixels are counted on the destination page: 4,961 × 7,016 ≈ 34.8 Mpx for A4 at 600 dpi.
    // ns_per_pixel is the inverted rate of pixels × 1e-9, so 70 ms per page gives 0.07 / 0.0348 ≈
    // 2.0 ns per pixel.
    const double pixels = double(width) * height;
    state.counters["Mpx"] = pixels * 1e-6;
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GreyPageScaledDithered)
    ->ArgsProduct({{0, 1, 2}, {300, 600, 1200}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The dithering stage alone: an A4 page at 600 dpi of 8-bit rows, unscaled and unclipped.
void BM_Dither(benchmark::State& state) {
    // Source and destination are both 4,960 by 7,016, so nothing is scaled.
    const int32_t width = 4960, height = 7016;
    std::vector<BYTE> image = GreyImage(width, height);
    const GBitmap bitmap(0, image.data(), DWORD(image.size()), 1,
                         {0, 0, SHORT(width), SHORT(height)}, 8, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0,
                         0, 0);
    const auto matrix = Matrix();
    std::vector<BYTE> copy(image.size());
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GShortRect dest{0, 0, SHORT(width), SHORT(height)};
            GScanlinePipeline pipeline({0, 0, SHORT(width), SHORT(height)}, &dest, nullptr, bitmap,
                                       3, 1, matrix.get(),
                                       std::make_unique<GUncompressedRowFilter>(1, 0), 0, nullptr);
            Drain(pipeline, height);
        });
        timer.peer("memcpy", [&] {
            std::memcpy(copy.data(), image.data(), image.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    timer.report();
    // About 34.8 million pixels per iteration as a rate, so an iteration of 50 ms shows about 696
    // Mpx/s.
    state.counters["Mpx_per_s"] = benchmark::Counter(double(width) * height * 1e-6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Dither)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 24-bit A4 page at 600 dpi through pass-through and delta row.
void BM_ColourPageDeltaRow(benchmark::State& state) {
    const int32_t width = 4960, height = 7016;
    std::vector<BYTE> image(size_t(width) * 3 * size_t(height));
    uint32_t seed = 5;
    // The fill forms diagonal bands 300 bytes wide and 200 rows tall. Where x / 300 + y / 200 is a
    // multiple of 3, bytes are random and change every row. Elsewhere a byte depends on x alone
    // and repeats the row above. At y = 0, bytes 0 to 299 are random and bytes 300 to 599 hold 7
    // to 13.
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = image.data() + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width * 3; ++x)
            row[x] = (x / 300 + y / 200) % 3 == 0 ? BYTE(Next(seed)) : BYTE(x * 7 / 300);
    }
    const GBitmap bitmap(0, image.data(), DWORD(image.size()), 1,
                         {0, 0, SHORT(width), SHORT(height)}, 24, 1, 0, 0, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
    std::vector<BYTE> copy(image.size());
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GShortRect dest{0, 0, SHORT(width), SHORT(height)};
            GScanlinePipeline pipeline(
                {0, 0, SHORT(width), SHORT(height)}, &dest, nullptr, bitmap, 3, 0, nullptr,
                std::make_unique<GDeltaRowCompressionFilter>(1, 0, 0), 1, nullptr);
            Drain(pipeline, height);
        });
        timer.peer("memcpy", [&] {
            std::memcpy(copy.data(), image.data(), image.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    timer.report();
    // Bytes per second counts the source: 4,960 × 3 × 7,016 = 104,398,080 bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ColourPageDeltaRow)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- JPEG -------------------------------------------------------------------------------------

std::vector<BYTE> Photograph(int32_t width, int32_t height) {
    // Red rises from 40 to 220 left to right, and green from 60 to 210 top to bottom. Blue swings
    // from 28 to 228 around 128 along a diagonal wave. One noise value of −4 to +4 per pixel is
    // added to all three channels, then clamped to 0..255.
    std::vector<BYTE> image(size_t(width) * 3 * size_t(height));
    uint32_t state = 7;
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = image.data() + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const int noise = int(Next(state) % 9) - 4;
            row[3 * x] = BYTE(std::clamp(int(40 + 180 * fx) + noise, 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(int(60 + 150 * fy) + noise, 0, 255));
            row[3 * x + 2] =
                BYTE(std::clamp(int(128 + 100 * std::sin(12.0 * fx + 8.0 * fy)) + noise, 0, 255));
        }
    }
    return image;
}

void BM_Jpeg(benchmark::State& state) {
    // These are A4 at 300 dpi: 210 / 25.4 × 300 ≈ 2,480 and 297 / 25.4 × 300 ≈ 3,508.
    const int32_t width = 2480, height = 3508;
    std::vector<BYTE> image = Photograph(width, height);
    const GBitmap bitmap(0, image.data(), DWORD(image.size()), 1,
                         {0, 0, SHORT(width), SHORT(height)}, 24, 1, 0, 0, nullptr, 0, 0, 0, 0, 0,
                         0, 0, 0);
    std::vector<BYTE> copy(image.size());
    DWORD ours = 0;
    unsigned long theirs = 0;
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GShortRect dest{0, 0, SHORT(width), SHORT(height)};
            GScanlinePipeline pipeline({0, 0, SHORT(width), SHORT(height)}, &dest, nullptr, bitmap,
                                       2, 0, nullptr,
                                       std::make_unique<GJpegCompressionFilter>(1, 0), 0, nullptr);
            BYTE unused;
            WORD index;
            BYTE repeat, covered;
            // A single ReadRow is the only read of the pipeline. Its byte count lands in ours and
            // is reported as bytes_ours, beside libjpeg's output size.
            pipeline.ReadRow(&unused, &index, &ours, &repeat, &covered);
        });
        timer.peer("libjpeg", [&] {
            jpeg_compress_struct info;
            jpeg_error_mgr errors;
            // With jpeg_std_error's handlers, a fatal error ends the program instead of returning.
            info.err = jpeg_std_error(&errors);
            jpeg_create_compress(&info);
            unsigned char* out = nullptr;
            theirs = 0;
            // jpeg_mem_dest makes libjpeg allocate the output and set out and theirs when
            // compression finishes. The buffer is released with free after the compressor is
            // destroyed.
            jpeg_mem_dest(&info, &out, &theirs);
            info.image_width = JDIMENSION(width);
            info.image_height = JDIMENSION(height);
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            // in_color_space must be set before jpeg_set_defaults, which derives its choices from
            // it. Quality 95 with force_baseline TRUE is applied on top.
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 95, TRUE);
            jpeg_start_compress(&info, TRUE);
            while (info.next_scanline < info.image_height) {
                // Source rows are passed in place, one per call. next_scanline advances by the
                // rows libjpeg accepts.
                JSAMPROW row = image.data() + size_t(info.next_scanline) * size_t(width) * 3;
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            std::free(out);
        });
        timer.peer("memcpy", [&] {
            std::memcpy(copy.data(), image.data(), image.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    timer.report();
    // Both sizes come from the last iteration and compare output sizes, not times.
    state.counters["bytes_ours"] = double(ours);
    state.counters["bytes_libjpeg"] = double(theirs);
}
BENCHMARK(BM_Jpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
