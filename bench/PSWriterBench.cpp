// The PostScript writer: coordinates through the token writers, and 100 MB of image data
// through the hex, ASCII85 and binary-protocol encoders, each beside memcpy of the same bytes
// in pieces of the writer's buffer size, in the same run. x_memcpy is the ratio of the
// medians. The aims: at least 50 million coordinates a second through PutInt and PutReal, and
// 2 GB/s of input through hex, 500 MB/s through ASCII85 and 1 GB/s through the quoting.
#include "bench/PeerTimer.h"
#include "output/postscript/GPSWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kCoordinates = 10'000'000;
constexpr size_t kDataSize = 100 << 20;

class CountingSink final : public GPSWriterSink {
public:
    DWORD GetSinkStatus() override { return 0; }
    void WriteToChannel(const uint8_t* data, DWORD count) override {
        bytes += count;
        checksum += count ? data[count - 1] : 0;
    }
    int64_t bytes = 0;
    uint64_t checksum = 0;
};

// memcpy of `size` bytes in pieces of the writer's buffer, each handed to a sink.
void CopyInPieces(const uint8_t* source, size_t size, CountingSink& sink) {
    static std::vector<uint8_t> buffer(GPSWriter::kBufferSize);
    for (size_t at = 0; at < size; at += GPSWriter::kBufferSize) {
        const size_t piece = std::min<size_t>(size - at, GPSWriter::kBufferSize);
        std::memcpy(buffer.data(), source + at, piece);
        sink.WriteToChannel(buffer.data(), static_cast<DWORD>(piece));
    }
}

const std::vector<uint8_t>& Source() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kDataSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return bytes;
    }();
    return data;
}

// Coordinates of a page at 600 dpi, and their reals.
template <bool Real>
void BM_PSWriterCoordinates(benchmark::State& state) {
    Source(); // made before the first timing
    PeerTimer timer(state);
    CountingSink sink;
    CountingSink copySink;
    for (auto _ : state) {
        sink = CountingSink();
        timer.ours([&] {
            GPSWriter writer(&sink);
            for (int64_t i = 0; i < kCoordinates; ++i) {
                const int32_t value = static_cast<int32_t>((i * 7919) % 6600) - 100;
                if constexpr (Real)
                    writer.PutReal(static_cast<float>(value) * 0.37f);
                else
                    writer.PutInt(value);
            }
            writer.Flush();
        });
        // The same number of bytes copied.
        timer.peer("memcpy", [&] {
            size_t left = static_cast<size_t>(sink.bytes);
            while (left > 0) {
                const size_t piece = std::min(left, kDataSize);
                CopyInPieces(Source().data(), piece, copySink);
                left -= piece;
            }
        });
    }
    timer.report();
    benchmark::DoNotOptimize(sink.checksum);
    benchmark::DoNotOptimize(copySink.checksum);
    state.SetItemsProcessed(state.iterations() * kCoordinates);
}
BENCHMARK(BM_PSWriterCoordinates<false>)
    ->Name("BM_PSWriterPutInt")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSWriterCoordinates<true>)
    ->Name("BM_PSWriterPutReal")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

enum class Encoding { kHex, kAscii85, kBinary };

// 100 MB of data in calls of one 16 KB band each.
template <Encoding Kind>
void BM_PSWriterData(benchmark::State& state) {
    PeerTimer timer(state);
    const std::vector<uint8_t>& data = Source();
    CountingSink sink;
    CountingSink copySink;
    constexpr size_t kBand = 16384;
    for (auto _ : state) {
        sink = CountingSink();
        timer.ours([&] {
            GPSWriter writer(&sink);
            writer.SetAscii85(Kind == Encoding::kAscii85);
            writer.SetBinaryProtocol(Kind == Encoding::kBinary);
            writer.BeginData(0, 1);
            for (size_t at = 0; at < data.size(); at += kBand)
                writer.PutData(data.data() + at, std::min(kBand, data.size() - at));
            writer.EndData(1, 1);
            writer.Flush();
        });
        timer.peer("memcpy", [&] { CopyInPieces(data.data(), data.size(), copySink); });
    }
    timer.report();
    benchmark::DoNotOptimize(sink.checksum);
    benchmark::DoNotOptimize(copySink.checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataSize));
}
BENCHMARK(BM_PSWriterData<Encoding::kHex>)
    ->Name("BM_PSWriterHex")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSWriterData<Encoding::kAscii85>)
    ->Name("BM_PSWriterAscii85")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSWriterData<Encoding::kBinary>)
    ->Name("BM_PSWriterBinaryQuoting")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
