// The XL stream: tagged values with attribute ids, and long embedded data through the run
// putter, each beside the plain code a programmer would write instead, in the same run and on
// the same data (bytes stored by hand into a buffer of the same size; memcpy in pieces of the
// buffer's size). x_hand and x_memcpy are the ratios of the medians; the aims are at least 200
// million pairs a second and the memcpy class for embedded data, with one sink call per full
// buffer of 8,192 bytes.
#include "bench/PeerTimer.h"
#include "output/xl/stream/GXLStream.h"
#include "output/xl/stream/XLWriters.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kBufferSize = 8192;
constexpr int64_t kPairs = 10'000'000;
constexpr int32_t kDataSize = 100 << 20;

class CountingSink final : public GXLStreamSink {
public:
    void Write(GXLStream*, uint32_t, const uint8_t* buffer, int32_t byteCount) override {
        ++calls;
        bytes += byteCount;
        checksum += byteCount > 0 ? buffer[byteCount - 1] : 0;
    }
    int64_t calls = 0;
    int64_t bytes = 0;
    uint64_t checksum = 0;
};

// Sink calls per full buffer of what the stream delivered: 1.0 when each buffer went whole.
// Where every buffer must go whole (a run of bytes fills each to the last byte), anything
// else fails the benchmark; an item is never split, so tagged values may leave a byte or two
// of a buffer unused.
void ReportSinkCalls(benchmark::State& state, const CountingSink& sink, bool whole) {
    const int64_t buffers = (sink.bytes + kBufferSize - 1) / kBufferSize;
    state.counters["sink_calls_per_8192"] = buffers ? double(sink.calls) / double(buffers) : 0.0;
    if (whole && sink.calls != buffers)
        state.SkipWithError("the sink was not called once per full buffer");
}

// One item is a tagged S16 pair with its attribute id (7 bytes).
void BM_XLStreamS16PairsWithIds(benchmark::State& state) {
    PeerTimer timer(state);
    CountingSink sink;
    CountingSink handSink;
    std::vector<uint8_t> buffer(kBufferSize);
    for (auto _ : state) {
        sink = CountingSink();
        timer.ours([&] {
            GXLStream* stream = XLStreamCreate(kBufferSize, &sink, 0);
            for (int64_t i = 0; i < kPairs; ++i) {
                XLWriteS16Pair(stream, static_cast<int16_t>(i), static_cast<int16_t>(i >> 16));
                XLWriteAttributeId(stream, 0x4C);
            }
            XLStreamFlush(stream);
            XLStreamDestroy(stream);
        });
        timer.peer("hand", [&] {
            int32_t used = 0;
            for (int64_t i = 0; i < kPairs; ++i) {
                if (kBufferSize - used < 7) {
                    handSink.Write(nullptr, 0, buffer.data(), used);
                    used = 0;
                }
                const auto x = static_cast<uint16_t>(i);
                const auto y = static_cast<uint16_t>(i >> 16);
                uint8_t* at = buffer.data() + used;
                at[0] = 0xD3;
                at[1] = static_cast<uint8_t>(x);
                at[2] = static_cast<uint8_t>(x >> 8);
                at[3] = static_cast<uint8_t>(y);
                at[4] = static_cast<uint8_t>(y >> 8);
                at[5] = 0xF8;
                at[6] = 0x4C;
                used += 7;
            }
            handSink.Write(nullptr, 0, buffer.data(), used);
        });
    }
    timer.report();
    benchmark::DoNotOptimize(sink.checksum);
    benchmark::DoNotOptimize(handSink.checksum);
    state.SetItemsProcessed(state.iterations() * kPairs);
    ReportSinkCalls(state, sink, false);
}
BENCHMARK(BM_XLStreamS16PairsWithIds)->UseManualTime()->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& sourceData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kDataSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return bytes;
    }();
    return data;
}

// 100 MB of embedded data; beside it memcpy into a buffer of the same size in pieces of its
// size, handing each to the sink.
void BM_XLStreamEmbeddedData(benchmark::State& state) {
    PeerTimer timer(state);
    const std::vector<uint8_t>& data = sourceData();
    CountingSink sink;
    CountingSink copySink;
    std::vector<uint8_t> buffer(kBufferSize);
    for (auto _ : state) {
        sink = CountingSink();
        timer.ours([&] {
            GXLStream* stream = XLStreamCreate(kBufferSize, &sink, 0);
            XLWriteEmbeddedBytes(stream, data.data(), kDataSize);
            XLStreamFlush(stream);
            XLStreamDestroy(stream);
        });
        timer.peer("memcpy", [&] {
            for (int32_t at = 0; at < kDataSize; at += kBufferSize) {
                const int32_t piece = kDataSize - at < kBufferSize ? kDataSize - at : kBufferSize;
                std::memcpy(buffer.data(), data.data() + at, static_cast<size_t>(piece));
                copySink.Write(nullptr, 0, buffer.data(), piece);
            }
        });
    }
    timer.report();
    benchmark::DoNotOptimize(sink.checksum);
    benchmark::DoNotOptimize(copySink.checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDataSize);
    ReportSinkCalls(state, sink, true);
}
BENCHMARK(BM_XLStreamEmbeddedData)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
