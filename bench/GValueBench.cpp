// Value classes through stream holders over memory, as stored model parts travel: a block
// of bytes of growing size (its restore reads in chunks, which must cost no more than one
// copy), and a locale snapshot in each stream kind.
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GLocaleInfo.h"
#include "persist/GBinaryData.h"
#include "persist/model/GStreamHolder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Saves the object into the buffer and restores it from there; false on any failure.
bool roundTrip(const KvCollectable& object, std::vector<char>& buffer, int kind) {
    int64_t written = 0;
    {
        GOutputStreamHolder out(buffer.data(), DWORD(buffer.size()), kind);
        KvSaveObjectToStream(*out.Stream(), &object);
        if (!out.Stream()->good())
            return false;
        written = out.Position();
    }
    GInputStreamHolder in(buffer.data(), DWORD(written), kind);
    KvCollectable* restored = nullptr;
    const bool read = KvRestoreObjectFromStream(*in.Stream(), restored);
    delete restored;
    return read;
}

void BM_BinaryDataRoundTrip(benchmark::State& state) {
    const auto size = DWORD(state.range(0));
    BYTE* block = new BYTE[size];
    for (DWORD i = 0; i < size; ++i)
        block[i] = BYTE(i * 31);
    const GBinaryData data(block, size, 1, 972);
    std::vector<char> buffer(size + 256);
    for (auto _ : state) {
        if (!roundTrip(data, buffer, 1))
            state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size * 2);
}
BENCHMARK(BM_BinaryDataRoundTrip)->Arg(1280)->Arg(64 << 10)->Arg(4 << 20);

void BM_LocaleInfoRoundTrip(benchmark::State& state) {
    const int kind = int(state.range(0));
    const GLocaleInfo info(7);
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        if (!roundTrip(info, buffer, kind))
            state.SkipWithError("round trip failed");
    }
}
BENCHMARK(BM_LocaleInfoRoundTrip)->DenseRange(0, 2);

} // namespace
