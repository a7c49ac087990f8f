// The settings tree on its way into and out of a settings record: the tagged stream written
// and deflated, then inflated and read against the printer's template, each against zlib
// alone on the same bytes, which is the floor the codec adds its work to.
#include "persist/GSettingsTreeCodec.h"
#include "persist/GStreamHolder.h"
#include "tests/persist_model/SettingsTreeSamples.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <zlib.h>

namespace {

// Room of the inflated settings tree, as the settings record allows it.
constexpr size_t kTreeRoom = 16000;
// A tree of the size a printer's settings have: a few KiB in the stream.
constexpr int kGroups = 30;

std::string Deflated(const std::string& bytes) {
    std::string packed(compressBound(uLong(bytes.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()));
    packed.resize(packedSize);
    return packed;
}

// The stream bytes of the sample settings, in mode 0 as the settings record writes them.
std::string StreamBytes(MPersistentObject& tree) {
    GSettingsTreeCodec codec;
    return WriteSettingsTree(codec, &tree, 0, kTreeRoom).bytes;
}

void BM_SettingsTreeWriteDeflate(benchmark::State& state) {
    const std::unique_ptr<GState> tree = SampleSettings(kGroups);
    GSettingsTreeCodec codec;
    std::string room(kTreeRoom, '\0');
    std::string packed(compressBound(kTreeRoom), '\0');
    for (auto _ : state) {
        GOutputStreamHolder holder(room.data(), DWORD(room.size()), 1);
        const int32_t written = codec.WriteTree(tree.get(), *holder.Stream(), holder, 0);
        uLongf packedSize = uLongf(packed.size());
        const int result =
            compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                     reinterpret_cast<const Bytef*>(room.data()), uLong(holder.Position()));
        if (written != 1 || result != Z_OK)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StreamBytes(*tree).size()));
}
BENCHMARK(BM_SettingsTreeWriteDeflate);

void BM_SettingsTreeDeflateAlone(benchmark::State& state) {
    const std::string bytes = StreamBytes(*SampleSettings(kGroups));
    std::string packed(compressBound(uLong(bytes.size())), '\0');
    for (auto _ : state) {
        uLongf packedSize = uLongf(packed.size());
        if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                     reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size())) != Z_OK)
            state.SkipWithError("compress failed");
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SettingsTreeDeflateAlone);

void BM_SettingsTreeInflateRead(benchmark::State& state) {
    const std::unique_ptr<GState> tree = SampleSettings(kGroups);
    const std::string bytes = StreamBytes(*tree);
    const std::string packed = Deflated(bytes);
    SampleDriver driver(std::unique_ptr<MPersistentObject>(tree->CloneTree()),
                        SampleConfiguration());
    // The settings record keeps its codec, and with it the template, across reads.
    GSettingsTreeCodec codec;
    ReadSettingsTree(codec, bytes, driver, 0);
    std::string room(kTreeRoom, '\0');
    for (auto _ : state) {
        uLongf size = uLongf(room.size());
        const int result =
            uncompress(reinterpret_cast<Bytef*>(room.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size()));
        GInputStreamHolder holder(room.data(), DWORD(size), 1);
        std::unique_ptr<MPersistentObject> read(
            codec.ReadTree(*holder.Stream(), holder, driver, 0));
        if (result != Z_OK || !read)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SettingsTreeInflateRead);

void BM_SettingsTreeInflateAlone(benchmark::State& state) {
    const std::string bytes = StreamBytes(*SampleSettings(kGroups));
    const std::string packed = Deflated(bytes);
    std::string room(kTreeRoom, '\0');
    for (auto _ : state) {
        uLongf size = uLongf(room.size());
        if (uncompress(reinterpret_cast<Bytef*>(room.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(room.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SettingsTreeInflateAlone);

} // namespace
