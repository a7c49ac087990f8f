// The settings state's hot roads: a command body merged into a pipeline element's working
// state (every command that passes an element), a single attribute put into a state, and
// the look-ups the drivers make in capabilities and enumerations.
#include "model/GCapabilities.h"
#include "model/GEnumAttribute.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr uint32_t kStateSize = 200;

// A working state of 200 value attributes keyed 0 to 199.
void Fill(GState& state) {
    for (uint32_t key = 0; key < kStateSize; ++key)
        state.AddChild(new GValueAttribute(SHORT(key), key));
}

// Two bodies of n attributes spread over the state's keys, with values that differ from
// each other, merged in turn: every merge replaces n attributes.
void BM_StateMergeBody(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    GState working(keys::kElementState);
    Fill(working);
    GState bodies[2] = {GState(keys::kElementState), GState(keys::kElementState)};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t key = i * (kStateSize / n);
        bodies[0].AddChild(new GValueAttribute(SHORT(-1), key));
        bodies[1].AddChild(new GValueAttribute(SHORT(-2), key));
    }
    size_t turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(working.AssignIfChanged(&bodies[turn++ & 1]));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StateMergeBody)->Arg(10)->Arg(50);

// One attribute put into the state, alternately differing (a replacement) and equal (it is
// dropped), near the end of the state.
void BM_StateAddChild(benchmark::State& state) {
    GState working(keys::kElementState);
    Fill(working);
    SHORT value = 0;
    for (auto _ : state) {
        working.AddChild(new GValueAttribute(SHORT(value >> 1), kStateSize - 10));
        ++value;
    }
}
BENCHMARK(BM_StateAddChild);

void BM_CapabilitiesTestBit(benchmark::State& state) {
    const DWORD bits[] = {0, 8, 9, 10, 11};
    const GCapabilities capabilities(keys::kDeviceCapabilities, 64, bits, 5);
    DWORD n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(capabilities.TestBit(n++ & 127));
}
BENCHMARK(BM_CapabilitiesTestBit);

// Walking the selection through 50 options and back.
void BM_EnumSelectNext(benchmark::State& state) {
    GEnumAttribute enumeration(40);
    for (SHORT value = 0; value < 50; ++value)
        enumeration.AddChild(new GValueAttribute(value, 41));
    for (auto _ : state) {
        for (int i = 0; i < 49; ++i)
            enumeration.SelectNext();
        for (int i = 0; i < 49; ++i)
            enumeration.SelectPrevious();
        benchmark::DoNotOptimize(enumeration.GetSelected());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 98);
}
BENCHMARK(BM_EnumSelectNext);

} // namespace
