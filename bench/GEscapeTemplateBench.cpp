// The escape templates the VQL driver writes most (a DVL/2 move with two decimals, two
// polyline-encoded numbers) and the output record, each beside the code a programmer would
// write instead in the same run: snprintf into the same record, the numbers encoded by hand,
// and memcpy of the same bytes in pieces of the buffer's size.
#include "bench/PeerTimer.h"
#include "output/vql/escape/GEscapeTemplate.h"
#include "output/vql/escape/GOutputRecord.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Both the record and the memcpy peer's buffer have this size, so each side empties once per 8192
// bytes.
constexpr int32_t kBufferSize = 8192;
constexpr int64_t kRuns = 1'000'000;
// 100 << 20 = 104,857,600 bytes: 102,400 pieces of 1,024 bytes, or 12,800 full buffers.
constexpr int64_t kDataSize = int64_t(100) << 20;

// Receives each flushed buffer. It keeps the call count, the byte total and a checksum of each
// flush's last byte, so the written output stays observable.
class CountingSink final : public GOutputRecordSink {
public:
    void Flush(GOutputRecord*, uint32_t, const uint8_t* bytes, int32_t count) override {
        ++calls;
        total += count;
        // A zero-length flush adds nothing, which keeps bytes[count - 1] from reading before the
        // buffer.
        checksum += count > 0 ? bytes[count - 1] : 0;
    }
    int64_t calls = 0;
    int64_t total = 0;
    uint64_t checksum = 0;
};

// Runs of a template with changing arguments; `peer` writes the same bytes its own way.
template <class Peer>
void RunTemplate(benchmark::State& state, const char* text, Peer peer) {
    PeerTimer timer(state);
    CountingSink sink;
    int64_t heapGrowth = 0;
    for (auto _ : state) {
        // A fresh record each iteration, made outside both timers, so neither side pays for
        // creating it.
        GOutputRecord* record = OutputRecordCreate(kBufferSize, &sink, 0);
        GEscapeTemplate escape(record);
        escape.SetTemplate(text);
        const int64_t heapBefore = heapBytes();
        timer.ours([&] {
            for (int64_t i = 0; i < kRuns; ++i) {
                // The first argument runs from -2000 to 1999 and the second from 0 to 6999; for
                // example i = 4500 gives 500 and 4500.
                escape.SetArguments(int32_t(i % 4000) - 2000, int32_t(i % 7000));
                escape.Run();
            }
        });
        // Heap growth covers only the template runs and keeps the last iteration's value.
        heapGrowth = heapBytes() - heapBefore;
        // Flushing between the sides, untimed, lets the peer start on an empty buffer.
        OutputRecordFlush(record);
        timer.peer("hand", [&] {
            for (int64_t i = 0; i < kRuns; ++i)
                peer(record, int32_t(i % 4000) - 2000, int32_t(i % 7000));
        });
        OutputRecordFlush(record);
        OutputRecordDestroy(record);
    }
    timer.report();
    benchmark::DoNotOptimize(sink.checksum);
    // With kIsRate and kInvert, total time divided by every run of every iteration gives the time
    // of one run.
    state.counters["ns_per_run"] =
        benchmark::Counter(double(kRuns) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes_per_run"] = perItem(double(heapGrowth), kRuns);
}

void BM_EscapeTemplateDecimalPair(benchmark::State& state) {
    RunTemplate(state, "PU%fA%A0,%fB%A0", [](GOutputRecord* record, int32_t a, int32_t b) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "PU%d,%d", a, b);
        OutputRecordWrite(record, text, uint32_t(length));
    });
}
BENCHMARK(BM_EscapeTemplateDecimalPair)->UseManualTime()->Unit(benchmark::kMillisecond);

void PutPolyline(GOutputRecord* record, int32_t value) {
    // Non-negative values double and negative ones become 2|v|+1, so -3 gives 7. Negating as
    // unsigned keeps the most negative int32 from overflowing.
    uint64_t code = value >= 0 ? uint64_t(value) * 2 : (0 - uint64_t(value)) * 2 + 1;
    // Low 6-bit groups come first as bytes 63 to 126, and the last group as 191 to 254. For
    // example 100 gives code 200, bytes 71 then 194.
    while (code >= 64) {
        OutputRecordPutByte(record, uint8_t(code % 64 + 63));
        code >>= 6;
    }
    OutputRecordPutByte(record, uint8_t(code + 191));
}

void BM_EscapeTemplatePolylinePair(benchmark::State& state) {
    RunTemplate(state, "%fA%G0%fB%G0", [](GOutputRecord* record, int32_t a, int32_t b) {
        PutPolyline(record, a);
        PutPolyline(record, b);
    });
}
BENCHMARK(BM_EscapeTemplatePolylinePair)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 MB through the record in writes of 1,024 bytes: one sink call per full buffer.
void BM_OutputRecordBulk(benchmark::State& state) {
    PeerTimer timer(state);
    std::vector<uint8_t> piece(1024);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = uint8_t(i);
    std::vector<uint8_t> buffer(kBufferSize);
    CountingSink sink;
    uint64_t peerChecksum = 0;
    for (auto _ : state) {
        // The sink restarts each iteration, so the sink-call counter reflects the last iteration
        // only.
        sink = CountingSink();
        timer.ours([&] {
            // Creating and destroying the record fall inside our timed side.
            GOutputRecord* record = OutputRecordCreate(kBufferSize, &sink, 0);
            for (int64_t done = 0; done < kDataSize; done += int64_t(piece.size()))
                OutputRecordWrite(record, piece.data(), uint32_t(piece.size()));
            OutputRecordFlush(record);
            OutputRecordDestroy(record);
        });
        timer.peer("memcpy", [&] {
            size_t used = 0;
            for (int64_t done = 0; done < kDataSize; done += int64_t(piece.size())) {
                size_t from = 0;
                while (from < piece.size()) {
                    // A full buffer is emptied only when more bytes arrive, as a record flushes
                    // when it is full.
                    if (used == buffer.size()) {
                        peerChecksum += buffer[used - 1];
                        used = 0;
                    }
                    const size_t part = std::min(piece.size() - from, buffer.size() - used);
                    std::memcpy(buffer.data() + used, piece.data() + from, part);
                    used += part;
                    from += part;
                }
            }
            // The data is a multiple of 8192, so the last buffer ends full and only its size is
            // added.
            peerChecksum += used;
        });
    }
    timer.report();
    benchmark::DoNotOptimize(peerChecksum);
    benchmark::DoNotOptimize(sink.checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDataSize);
    // 12,800 full buffers: 1.0 when each is one sink call.
    state.counters["sink_calls_per_8192"] = double(sink.calls) / double(kDataSize / kBufferSize);
}
BENCHMARK(BM_OutputRecordBulk)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
