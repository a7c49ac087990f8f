#include "bench/PeerTimer.h"
#include "kv/KvCString.h"

#include <benchmark/benchmark.h>

#include <string>

// Copying a string shares its body: one atomic increment and, on destruction, one
// atomic decrement, whatever the length. std::string copies the characters (short ones
// inside the object itself).
namespace {

const char kShort[] = "Card Stock";
const char kLong[] = "A media type name long enough to leave the small-string buffer";

template <typename String>
void copyAndDestroy(benchmark::State& state, const char* text) {
    String original(text);
    for (auto _ : state) {
        String copy(original);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_KvCStringCopyShort(benchmark::State& state) { copyAndDestroy<KvCString>(state, kShort); }
void BM_StdStringCopyShort(benchmark::State& state) { copyAndDestroy<std::string>(state, kShort); }
void BM_KvCStringCopyLong(benchmark::State& state) { copyAndDestroy<KvCString>(state, kLong); }
void BM_StdStringCopyLong(benchmark::State& state) { copyAndDestroy<std::string>(state, kLong); }

// Building a text one piece at a time: the rounded capacity keeps most appends in place.
void BM_KvCStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        KvCString s;
        for (int i = 0; i < 64; ++i)
            s.appendText("abc");
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_StdStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s.append("abc");
        benchmark::DoNotOptimize(s.data());
    }
}

} // namespace

BENCHMARK(BM_KvCStringCopyShort);
BENCHMARK(BM_StdStringCopyShort);
BENCHMARK(BM_KvCStringCopyLong);
BENCHMARK(BM_StdStringCopyLong);
BENCHMARK(BM_KvCStringAppend);
BENCHMARK(BM_StdStringAppend);

// Building a long text in 8-character pieces: the cost must grow with the length alone,
// as std::string's does.
static void BM_KvCStringAppendPieces(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const char piece[] = "abcdefgh";
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            KvCString s;
            for (size_t i = 0; i < n; i += 8)
                s.append(piece, 8);
            benchmark::DoNotOptimize(s.data());
        });
        timer.peer("std_string", [&] {
            std::string s;
            for (size_t i = 0; i < n; i += 8)
                s.append(piece, 8);
            benchmark::DoNotOptimize(s.data());
        });
    }
    timer.report();
    KvCString s;
    for (size_t i = 0; i < n; i += 8)
        s.append(piece, 8);
    state.counters["bytes_per_char"] = perItem(s.capacity() + 13.0, s.length());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_KvCStringAppendPieces)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();
