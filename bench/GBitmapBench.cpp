// Bitmaps of a whole page, as an output driver reads them: rows of an A4 page at 600 dpi
// converted by GetScanLines beside memcpy of the same row bytes, and a page of 8-bit run-length
// data decoded beside zlib inflating the same image. Each runs on half a page and on a whole
// one; ns_per_pixel shows the cost per pixel of each. (A buffer of a whole 8-bit page is larger
// than the allocator keeps for reuse, so every decoding of one, and every inflation, starts on
// fresh pages, where half a page reuses the pages of the one before: faults_per_page and
// zlib_faults_per_page count the page faults of one decoding and one inflation, which on a
// machine where faults are dear make the whole page cost more per pixel than the half.)
#include "bench/PeerTimer.h"
#include "graphics/GBitmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr SHORT kPageWidth = 4960;
constexpr int64_t kPageRows = 7016;

// Pixel bytes that are neither all alike nor all different.
std::vector<BYTE> noise(size_t size) {
    std::vector<BYTE> bytes(size);
    uint32_t state = 2463534242u;
    for (BYTE& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = BYTE(state);
    }
    return bytes;
}

// The minor page faults of this process so far.
int64_t minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void reportPixels(benchmark::State& state, int64_t pixels, PeerTimer& timer) {
    timer.report();
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Every row of the page through GetScanLines (bits per sample, request), beside memcpy of the
// row's stored bytes.
void BM_ScanLines(benchmark::State& state, BYTE bits, LONG request) {
    const SHORT rows = SHORT(state.range(0));
    const size_t rowBytes = size_t(kPageWidth) * bits / 8;
    std::vector<BYTE> pixels = noise(rowBytes * size_t(rows));
    const GBitmap bitmap(0, pixels.data(), DWORD(pixels.size()), 1, {0, 0, kPageWidth, rows}, bits,
                         1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    std::vector<BYTE> out(std::max<size_t>(bitmap.GetRowBytes(0, kPageWidth), rowBytes));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            for (SHORT y = 0; y < rows; ++y)
                bitmap.GetScanLines(out.data(), 0, kPageWidth, y, request);
            benchmark::DoNotOptimize(out.data());
        });
        timer.peer("memcpy", [&] {
            for (SHORT y = 0; y < rows; ++y)
                std::memcpy(out.data(), pixels.data() + size_t(y) * rowBytes, rowBytes);
            benchmark::DoNotOptimize(out.data());
        });
    }
    reportPixels(state, int64_t(kPageWidth) * rows, timer);
}
BENCHMARK_CAPTURE(BM_ScanLines, 24bit_copied, 24, 2)
    ->Arg(kPageRows / 2)
    ->Arg(kPageRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanLines, 24bit_swapped, 24, 3)
    ->Arg(kPageRows / 2)
    ->Arg(kPageRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanLines, 16bit_masked, 16, 2)
    ->Arg(kPageRows / 2)
    ->Arg(kPageRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanLines, 32bit_masked, 32, 3)
    ->Arg(kPageRows / 2)
    ->Arg(kPageRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A page as a raster driver sees one: runs of one colour with stretches of detail between.
std::vector<BYTE> pageImage(SHORT rows) {
    std::vector<BYTE> image(size_t(kPageWidth) * size_t(rows));
    const std::vector<BYTE> detail = noise(4096);
    uint32_t state = 7;
    for (size_t at = 0; at < image.size();) {
        state = state * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(8 + (state >> 16) % 600, image.size() - at);
        if ((state >> 8) % 4 == 0)
            std::memcpy(image.data() + at, detail.data() + (state >> 4) % 2048,
                        std::min<size_t>(length, 2048));
        else
            std::memset(image.data() + at, BYTE(state >> 24), length);
        at += length;
    }
    return image;
}

// The image as 8-bit runs, row by row: repeats as counted runs, the rest as literal runs.
std::vector<BYTE> encodeRuns(const std::vector<BYTE>& image, SHORT rows) {
    std::vector<BYTE> stream;
    for (SHORT y = 0; y < rows; ++y) {
        const BYTE* row = image.data() + size_t(y) * kPageWidth;
        for (int x = 0; x < kPageWidth;) {
            int run = 1;
            while (x + run < kPageWidth && run < 255 && row[x + run] == row[x])
                ++run;
            if (run >= 3) {
                stream.insert(stream.end(), {BYTE(run), row[x]});
                x += run;
                continue;
            }
            int literal = 0;
            while (x + literal < kPageWidth && literal < 255 &&
                   !(x + literal + 2 < kPageWidth && row[x + literal] == row[x + literal + 1] &&
                     row[x + literal] == row[x + literal + 2]))
                ++literal;
            if (literal < 3) {
                for (int i = 0; i < literal; ++i)
                    stream.insert(stream.end(), {1, row[x + i]});
            } else {
                stream.insert(stream.end(), {0, BYTE(literal)});
                stream.insert(stream.end(), row + x, row + x + literal);
                if (literal % 2 != 0)
                    stream.push_back(0);
            }
            x += literal;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

void BM_RunLengthDecoding(benchmark::State& state) {
    const SHORT rows = SHORT(state.range(0));
    const std::vector<BYTE> image = pageImage(rows);
    std::vector<BYTE> runs = encodeRuns(image, rows);
    uLongf packedSize = compressBound(uLong(image.size()));
    std::vector<BYTE> packed(packedSize);
    if (compress2(packed.data(), &packedSize, image.data(), uLong(image.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        state.SkipWithError("zlib failed");
        return;
    }
    {
        const GBitmap check(0, runs.data(), DWORD(runs.size()), 1, {0, 0, kPageWidth, rows}, 8, 1,
                            0, 2, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
        if (check.IsEmpty() || std::memcmp(check.GetBits(), image.data(), image.size()) != 0) {
            state.SkipWithError("the runs do not decode to the image");
            return;
        }
    }
    PeerTimer timer(state);
    int64_t faults = 0;
    int64_t zlibFaults = 0;
    for (auto _ : state) {
        int64_t before = minorFaults();
        timer.ours([&] {
            const GBitmap bitmap(0, runs.data(), DWORD(runs.size()), 1, {0, 0, kPageWidth, rows}, 8,
                                 1, 0, 2, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
            benchmark::DoNotOptimize(bitmap.GetBits());
        });
        faults += minorFaults() - before;
        before = minorFaults();
        // Both make a new image: the store allocates its rows, zlib inflates into a new buffer.
        timer.peer("zlib", [&] {
            std::unique_ptr<BYTE[]> inflated(new BYTE[image.size()]);
            uLongf size = uLongf(image.size());
            uncompress(inflated.get(), &size, packed.data(), packedSize);
            benchmark::DoNotOptimize(inflated.get());
        });
        zlibFaults += minorFaults() - before;
    }
    state.counters["stream_bytes"] = double(runs.size());
    state.counters["zlib_bytes"] = double(packedSize);
    state.counters["faults_per_page"] = perItem(double(faults), state.iterations());
    state.counters["zlib_faults_per_page"] = perItem(double(zlibFaults), state.iterations());
    // Past the C library's largest reused block (32 MiB) each new image is fresh memory that
    // the kernel hands out page by page, to both sides alike (the faults counted above).
    state.SetLabel("grows with n past 32 MiB, as zlib");
    reportPixels(state, int64_t(kPageWidth) * rows, timer);
}
BENCHMARK(BM_RunLengthDecoding)
    ->Arg(kPageRows / 2)
    ->Arg(kPageRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
