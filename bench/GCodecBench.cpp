// The compression codecs: the zlib round trip of a settings tree as the settings record
// carries it, against zlib called directly, and the dictionary codec's throughput.
#include "persist/GLzwCodec.h"
#include "persist/GStreamCompressor.h"
#include "tests/support/CodecSamples.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <zlib.h>

namespace {

// Job-stream-like data: runs, repeats and some noise.
std::string mixed(size_t size) {
    std::string out;
    uint32_t state = 12345;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        switch (state >> 29) {
        case 0:
        case 1:
            out.append(64 + (state >> 8) % 200, static_cast<char>(state >> 16));
            break;
        case 2:
        case 3:
            out += "moveto 120 340 lineto 560 340 stroke ";
            break;
        default:
            out += static_cast<char>(state >> 12);
        }
    }
    out.resize(size);
    return out;
}

constexpr size_t kTreeSize = 16000;

void BM_StreamCompressorRoundTrip(benchmark::State& state) {
    const std::string tree = settingsLike(kTreeSize);
    for (auto _ : state) {
        std::istringstream in(tree);
        std::stringstream record(std::string(kTreeSize, '\0'));
        bool ok = GStreamCompressor::Compress(in, record);
        std::ostringstream back;
        std::istringstream packed(record.str());
        ok = GStreamCompressor::Uncompress(packed, back) && ok;
        if (!ok || back.str().size() != kTreeSize)
            state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTreeSize));
}
BENCHMARK(BM_StreamCompressorRoundTrip);

void BM_DirectZlibRoundTrip(benchmark::State& state) {
    const std::string tree = settingsLike(kTreeSize);
    std::string packed(kTreeSize, '\0');
    std::string back(kTreeSize, '\0');
    for (auto _ : state) {
        uLongf packedSize = kTreeSize;
        uLongf backSize = kTreeSize;
        int result = compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                              reinterpret_cast<const Bytef*>(tree.data()), kTreeSize);
        if (result == Z_OK)
            result = uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize,
                                reinterpret_cast<const Bytef*>(packed.data()), packedSize);
        if (result != Z_OK || backSize != kTreeSize)
            state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTreeSize));
}
BENCHMARK(BM_DirectZlibRoundTrip);

void BM_LzwEncode(benchmark::State& state) {
    const std::string input = mixed(static_cast<size_t>(state.range(0)));
    GLzwCodec codec;
    for (auto _ : state) {
        std::istringstream in(input);
        std::ostringstream out;
        if (!codec.Encode(in, out))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_LzwEncode)->Arg(16 << 10)->Arg(1 << 20);

void BM_LzwDecode(benchmark::State& state) {
    const std::string input = mixed(static_cast<size_t>(state.range(0)));
    GLzwCodec codec;
    std::istringstream source(input);
    std::ostringstream packedStream;
    codec.Encode(source, packedStream);
    const std::string packed = packedStream.str();
    for (auto _ : state) {
        std::istringstream in(packed);
        std::ostringstream out;
        if (!codec.Decode(in, out))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    // Throughput in decoded bytes, comparable with the encoder's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_LzwDecode)->Arg(16 << 10)->Arg(1 << 20);

} // namespace
