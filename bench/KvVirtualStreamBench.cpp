/*
 * Measures writing and reading one fixed mix of ints, shorts, doubles and a quoted name through
 * three stream kinds: binary, byte-order tagged and ASCII. writeMix and readMix walk the same
 * sequence through the virtual stream interfaces. Each read benchmark first builds its input once
 * with written() over the matching output stream, then replays it from a fresh istringstream in
 * every iteration. Rates are in bytes of the encoded stream, so text and binary figures differ in
 * size as well as in speed.
 */
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

// Saving and restoring an object graph is a long run of small values and short strings;
// these measure that mix per kind, in bytes of the stream per second.

namespace {

constexpr int kValues = 4096;
const std::string kName = "Letter {8.5 x 11 in} \"plain\"";

// Writes 4,096 groups of an int, a short and a double. The groups with i = 0, 16, 32 and so on
// also write the name, 256 names in all.
void writeMix(KvVirtualOutputStream& out) {
    for (int i = 0; i < kValues; ++i) {
        out.write(i).write(static_cast<short>(i)).write(i * 0.5);
        if (i % 16 == 0)
            out.putCString(kName.c_str());
    }
}

// Must mirror writeMix call for call. The 64-byte buffer holds kName's 28 characters and its
// terminator.
void readMix(KvVirtualInputStream& in) {
    char name[64];
    for (int i = 0; i < kValues; ++i) {
        int v;
        short s;
        double d;
        in.read(v).read(s).read(d);
        if (i % 16 == 0)
            in.getString(name, sizeof name);
    }
}

// out must already write into data; the contents are taken only after the whole mix is written.
template <typename Out>
std::string written(Out& out, std::stringstream& data) {
    writeMix(out);
    return data.str();
}

void BM_BinaryWrite(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::stringstream data;
        KvBinaryOutputStream out(data);
        writeMix(out);
        // Sums the bytes each iteration produced, so the rate counts encoded bytes.
        bytes += data.str().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_BinaryWrite);

void BM_BinaryRead(benchmark::State& state) {
    std::stringstream source;
    KvBinaryOutputStream out(source);
    const std::string data = written(out, source);
    for (auto _ : state) {
        // A fresh stream per iteration restarts reading at the first byte, which keeps the
        // encoding cost outside the loop.
        std::istringstream in(data);
        KvBinaryInputStream stream(in);
        readMix(stream);
        benchmark::DoNotOptimize(stream.good());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_BinaryRead);

// The other byte order, so that every value is reordered.
void BM_EndianReadReordered(benchmark::State& state) {
    std::stringstream source;
    // Picks whichever order is not the host's, so the writer swaps every value. The reader is
    // given no order, and every value it reads must be swapped back.
    KvEndianOutputStream out(source, kKvHostByteOrder == 0 ? 1 : 0);
    const std::string data = written(out, source);
    for (auto _ : state) {
        std::istringstream in(data);
        KvEndianInputStream stream(in);
        readMix(stream);
        benchmark::DoNotOptimize(stream.good());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_EndianReadReordered);

void BM_AsciiWrite(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::stringstream data;
        KvAsciiOutputStream out(data);
        writeMix(out);
        bytes += data.str().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AsciiWrite);

void BM_AsciiRead(benchmark::State& state) {
    std::stringstream source;
    KvAsciiOutputStream out(source);
    const std::string data = written(out, source);
    for (auto _ : state) {
        std::istringstream in(data);
        KvAsciiInputStream stream(in);
        readMix(stream);
        benchmark::DoNotOptimize(stream.good());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_AsciiRead);

} // namespace
