// The XL stream: tagged values with attribute ids, and long embedded data through the run
// putter, each against the plain code a programmer would write instead (bytes stored by hand
// into the same 8,192-byte buffer, memcpy in pieces of the buffer's size).
#include "output/xl/GXLStream.h"
#include "output/xl/XLWriters.h"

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

// What the sink receives, in the benchmark's counters.
void report(benchmark::State& state, const CountingSink& sink, int64_t items) {
    state.SetItemsProcessed(items);
    state.SetBytesProcessed(sink.bytes);
    state.counters["bytes_per_sink_call"] =
        sink.calls ? static_cast<double>(sink.bytes) / static_cast<double>(sink.calls) : 0.0;
}

// One item is a tagged S16 pair with its attribute id (7 bytes).
void BM_XLStreamS16PairsWithIds(benchmark::State& state) {
    CountingSink sink;
    for (auto _ : state) {
        GXLStream* stream = XLStreamCreate(kBufferSize, &sink, 0);
        for (int64_t i = 0; i < kPairs; ++i) {
            XLWriteS16Pair(stream, static_cast<int16_t>(i), static_cast<int16_t>(i >> 16));
            XLWriteAttributeId(stream, 0x4C);
        }
        XLStreamFlush(stream);
        XLStreamDestroy(stream);
    }
    benchmark::DoNotOptimize(sink.checksum);
    report(state, sink, state.iterations() * kPairs);
}
BENCHMARK(BM_XLStreamS16PairsWithIds)->Unit(benchmark::kMillisecond);

// The same bytes stored by hand into a buffer of the same size.
void BM_HandStoredS16PairsWithIds(benchmark::State& state) {
    CountingSink sink;
    std::vector<uint8_t> buffer(kBufferSize);
    for (auto _ : state) {
        int32_t used = 0;
        for (int64_t i = 0; i < kPairs; ++i) {
            if (kBufferSize - used < 7) {
                sink.Write(nullptr, 0, buffer.data(), used);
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
        sink.Write(nullptr, 0, buffer.data(), used);
    }
    benchmark::DoNotOptimize(sink.checksum);
    report(state, sink, state.iterations() * kPairs);
}
BENCHMARK(BM_HandStoredS16PairsWithIds)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& sourceData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kDataSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return bytes;
    }();
    return data;
}

// 100 MB of embedded data; the sink must be called once per full buffer.
void BM_XLStreamEmbeddedData(benchmark::State& state) {
    const std::vector<uint8_t>& data = sourceData();
    CountingSink sink;
    for (auto _ : state) {
        GXLStream* stream = XLStreamCreate(kBufferSize, &sink, 0);
        XLWriteEmbeddedBytes(stream, data.data(), kDataSize);
        XLStreamFlush(stream);
        XLStreamDestroy(stream);
    }
    const int64_t perRun = (kDataSize + 5 + kBufferSize - 1) / kBufferSize;
    if (sink.calls != perRun * state.iterations())
        state.SkipWithError("the sink was not called once per full buffer");
    benchmark::DoNotOptimize(sink.checksum);
    report(state, sink, state.iterations() * kDataSize);
}
BENCHMARK(BM_XLStreamEmbeddedData)->Unit(benchmark::kMillisecond);

// memcpy into the same buffer in pieces of its size, handing each to the sink.
void BM_MemcpyEmbeddedData(benchmark::State& state) {
    const std::vector<uint8_t>& data = sourceData();
    CountingSink sink;
    std::vector<uint8_t> buffer(kBufferSize);
    for (auto _ : state) {
        for (int32_t at = 0; at < kDataSize; at += kBufferSize) {
            const int32_t piece = kDataSize - at < kBufferSize ? kDataSize - at : kBufferSize;
            std::memcpy(buffer.data(), data.data() + at, static_cast<size_t>(piece));
            sink.Write(nullptr, 0, buffer.data(), piece);
        }
    }
    benchmark::DoNotOptimize(sink.checksum);
    report(state, sink, state.iterations() * kDataSize);
}
BENCHMARK(BM_MemcpyEmbeddedData)->Unit(benchmark::kMillisecond);

} // namespace
