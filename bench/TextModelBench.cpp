// The text model's bookkeeping beside what a user would write instead: the used-character
// set against std::set, the download code map against std::unordered_map, and escapements
// against a plain loop of the same arithmetic. Each runs at three sizes, so that its time
// shows itself linear in the count.
#include "bench/PeerTimer.h"
#include "fonts/GCharCodeMap.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GUsedCharSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// count codes spread over the first 160 blocks of the CJK ideographs.
std::vector<uint32_t> CjkCodes(int64_t count) {
    // The fixed seed gives every run, and both sides of each benchmark, the same codes.
    std::mt19937 random(7);
    // 160 blocks of 128 codes make 20,480 values, from 0x4E00 to 0x9DFF; at 100,000 draws most
    // codes repeat, while at 1,000 few do.
    std::uniform_int_distribution<uint32_t> code(0x4E00, 0x4E00 + 160 * 128 - 1);
    std::vector<uint32_t> codes(static_cast<size_t>(count));
    for (uint32_t& c : codes)
        c = code(random);
    return codes;
}

class CountingMap final : public GCharCodeMap {
public:
    // Advance raises the next code by one and returns the new value; the uint16_t cast wraps 65535
    // round to 0.
    uint16_t Advance() override {
        SetNextCode(uint16_t(NextCode() + 1));
        return NextCode();
    }
};

} // namespace

static void BM_UsedCharSetAddAndWalk(benchmark::State& state) {
    const std::vector<uint32_t> codes = CjkCodes(state.range(0));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            GUsedCharSet set;
            for (uint32_t c : codes)
                set.Add(c);
            uint64_t sum = 0;
            // The walk adds each code the set yields into sum through the datum pointer, so both
            // sides produce a sum from their walk.
            set.ForEach(
                [](uint32_t c, void* datum) {
                    *static_cast<uint64_t*>(datum) += c;
                    return 1;
                },
                &sum);
            // DoNotOptimize on the sum keeps the compiler from dropping the walk.
            benchmark::DoNotOptimize(sum);
        });
        timer.peer("std_set", [&] {
            std::set<uint32_t> set;
            for (uint32_t c : codes)
                set.insert(c);
            uint64_t sum = 0;
            for (uint32_t c : set)
                sum += c;
            benchmark::DoNotOptimize(sum);
        });
    }
    timer.report();
    // Items are the codes added per round, so the rate reads as codes per second at each size.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UsedCharSetAddAndWalk)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();

static void BM_CharCodeMapMap(benchmark::State& state) {
    const std::vector<uint32_t> codes = CjkCodes(state.range(0));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            CountingMap map;
            uint64_t sum = 0;
            for (uint32_t c : codes)
                sum += map.Map(uint16_t(c));
            benchmark::DoNotOptimize(sum);
        });
        timer.peer("unordered_map", [&] {
            std::unordered_map<uint16_t, uint16_t> map;
            // The peer numbers new keys from 256 upwards; a repeated key gets its first number
            // back, because try_emplace leaves an existing entry as it is.
            uint16_t next = 256;
            uint64_t sum = 0;
            for (uint32_t c : codes) {
                auto [at, added] = map.try_emplace(uint16_t(c), next);
                if (added)
                    ++next;
                sum += at->second;
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    timer.report();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CharCodeMapMap)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();

static void BM_EscapementsAt33Degrees(benchmark::State& state) {
    const auto count = ULONG(state.range(0));
    std::vector<SHORT> widths(count);
    // Widths cycle from 20 to 36.
    for (ULONG i = 0; i < count; ++i)
        widths[i] = SHORT(20 + i % 17);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            // A new table is built in every round, so building it is timed along with the
            // escapements.
            auto* table = new GShortTable(widths.data(), count);
            const GTextEscapements escapements(GAngle(33), table);
            benchmark::DoNotOptimize(escapements.XAdvances());
        });
        timer.peer("plain_loop", [&] {
            const float s = float(std::sin(33 * GAngle::kRadiansPerDegree));
            const float c = float(std::cos(33 * GAngle::kRadiansPerDegree));
            std::vector<SHORT> x(widths);
            std::vector<SHORT> y(count);
            int64_t sum = 0;
            int64_t px = 0;
            int64_t py = 0;
            // A glyph's position along the baseline is the running sum of widths; it is turned by
            // 33 degrees and rounded, and the advance is the difference from the previous rounded
            // point, so rounding errors never add up. Widths 20 then 21 give positions 20 and 41,
            // x 17 and 34, y -11 and -22, so both advances are (17, -11).
            for (ULONG i = 0; i < count; ++i) {
                sum += x[i];
                const auto position = float(sum);
                const auto nx = int64_t(std::trunc(c * position + 0.5f));
                // Adding 0.5 before negating means the y value is truncated from the negative
                // side, towards zero.
                const auto ny = int64_t(std::trunc(-(s * position + 0.5f)));
                x[i] = SHORT(nx - px);
                y[i] = SHORT(ny - py);
                px = nx;
                py = ny;
            }
            benchmark::DoNotOptimize(x.data());
            benchmark::DoNotOptimize(y.data());
        });
    }
    timer.report();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EscapementsAt33Degrees)->Arg(1000)->Arg(10000)->Arg(60000)->UseManualTime();
