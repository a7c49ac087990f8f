// The compression codecs: the zlib round trip of a settings tree as the settings record
// carries it, against zlib called directly, and the dictionary codec's throughput.
#include "bench/PeerTimer.h"
#include "persist/GLzwCodec.h"
#include "persist/GStreamCompressor.h"
#include "tests/support/CodecSamples.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Job-stream-like data: runs, repeats and some noise.
std::string mixed(size_t size) {
    std::string out;
    uint32_t state = 12345;
    // Each pass draws one step of a linear congruential generator and picks a piece by its top
    // three bits: values 0 and 1 append a run of 64 to 263 copies of one byte, 2 and 3 append the
    // fixed phrase, and 4 to 7 append one noise byte, so about half the pieces are single bytes.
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
    // The last piece can overshoot, so the string is cut back to exactly the requested size.
    out.resize(size);
    return out;
}

// One size serves as the tree's length, the buffer sizes and the expected round-trip length, so
// every check below compares against it.
constexpr size_t kTreeSize = 16000;

void BM_StreamCompressorRoundTrip(benchmark::State& state) {
    const std::string tree = settingsLike(kTreeSize);
    for (auto _ : state) {
        std::istringstream in(tree);
        // A string stream opened on a string writes from its start, overwriting, so any zero bytes
        // past what Compress writes stay in record.str() and are handed to Uncompress.
        std::stringstream record(std::string(kTreeSize, '\0'));
        bool ok = GStreamCompressor::Compress(in, record);
        std::ostringstream back;
        std::istringstream packed(record.str());
        // Uncompress runs even when Compress failed, and ok stays true only if both succeeded.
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
        // These are capacities going in and written lengths coming out, so they are reset every
        // iteration; the packed form must fit in kTreeSize bytes or compress does not return Z_OK
        // and the run is skipped.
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
    // compressBound gives zlib's worst-case output size, so the peer's compress always has room.
    std::string packed(compressBound(input.size()), '\0');
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            std::istringstream in(input);
            std::ostringstream out;
            if (!codec.Encode(in, out))
                state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(out);
        });
        timer.peer("zlib_deflate", [&] {
            uLongf size = packed.size();
            compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                     reinterpret_cast<const Bytef*>(input.data()), input.size());
            benchmark::DoNotOptimize(packed);
        });
    }
    timer.report();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_LzwEncode)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

// A plain table-driven decoder of the same format, the floor the codec is measured
// against: codes read from a byte buffer through a 24-bit window, strings expanded through
// prefix and suffix tables straight into the output string.
std::string plainDecode(const std::string& packed) {
    // Three zero bytes of padding let read() load a full 24-bit window even for a code in the last
    // byte.
    std::string bytes = packed + std::string(3, '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t bits = packed.size() * 8;
    std::vector<uint16_t> prefix(32768);
    std::vector<uint8_t> suffix(32768), stack(32768);
    std::string out;
    out.reserve(packed.size() * 4);
    size_t at = 0;
    // The codes are read most significant bit first. For example, at = 5 and width = 9 take bits 5
    // to 13 of the window: shift 24 - 5 - 9 = 10, mask 0x1FF.
    unsigned width = 9;
    auto read = [&](uint32_t& code) {
        if (at + width > bits)
            return false;
        const uint8_t* p = in + at / 8;
        uint32_t window = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        code = (window >> (24 - at % 8 - width)) & ((1u << width) - 1);
        at += width;
        return true;
    };
    // Each pass starts a fresh table: 9-bit codes, with new entries from 259. Code 256 ends the
    // stream, 257 widens the codes by one bit, and 258 breaks back here to reset.
    for (;;) {
        width = 9;
        uint32_t next = 259, code, previous;
        if (!read(code) || code == 256)
            return out;
        // The first code after a reset is a single byte and defines no entry.
        out.push_back(static_cast<char>(code));
        previous = code;
        uint8_t first = static_cast<uint8_t>(code);
        for (;;) {
            if (!read(code) || code == 256)
                return out;
            if (code == 258)
                break;
            if (code == 257) {
                ++width;
                continue;
            }
            size_t top = 0;
            uint32_t walk = code;
            // A code equal to the entry not yet defined is the previous string plus that string's
            // first byte, so that byte is pushed first and the walk starts from previous.
            if (code >= next) {
                stack[top++] = first;
                walk = previous;
            }
            // Walking the prefix chain pushes suffixes last byte first, ending at a root byte
            // below 256, which is the string's first byte.
            while (walk > 255) {
                stack[top++] = suffix[walk];
                walk = prefix[walk];
            }
            stack[top++] = static_cast<uint8_t>(walk);
            first = static_cast<uint8_t>(walk);
            size_t end = out.size();
            out.resize(end + top);
            char* to = out.data() + end;
            // Popping the stack reverses it, so the string is written forward, straight into the
            // output.
            while (top > 0)
                *to++ = static_cast<char>(stack[--top]);
            // The new entry is the previous string extended by the current string's first byte;
            // first was just set from the walk's root.
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            ++next;
            previous = code;
        }
    }
}

void BM_LzwDecode(benchmark::State& state) {
    const std::string input = mixed(static_cast<size_t>(state.range(0)));
    GLzwCodec codec;
    std::istringstream source(input);
    std::ostringstream packedStream;
    const bool encoded = codec.Encode(source, packedStream);
    const std::string packed = packedStream.str();
    // Both the codec's encoding and the plain decoder are checked against the input before timing,
    // so the peer times a decoder proven to give the same bytes.
    if (!encoded)
        state.SkipWithError("encode failed");
    else if (plainDecode(packed) != input)
        state.SkipWithError("the plain decoder disagrees");
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            std::istringstream in(packed);
            std::ostringstream out;
            if (!codec.Decode(in, out))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out);
        });
        timer.peer("plain_decoder", [&] { benchmark::DoNotOptimize(plainDecode(packed)); });
        timer.peer("zlib_inflate", [&] {
            // The same data deflated, inflated again: what a user of zlib would pay.
            static thread_local std::string deflated;
            // mixed() depends only on its size, so the deflated copy is rebuilt only when the size
            // argument changes, and the timing then covers inflation alone.
            static thread_local size_t forSize = 0;
            if (forSize != input.size()) {
                uLongf size = compressBound(input.size());
                deflated.assign(size, '\0');
                compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                         reinterpret_cast<const Bytef*>(input.data()), input.size());
                deflated.resize(size);
                forSize = input.size();
            }
            std::string back(input.size(), '\0');
            uLongf backSize = back.size();
            uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize,
                       reinterpret_cast<const Bytef*>(deflated.data()), deflated.size());
            benchmark::DoNotOptimize(back);
        });
    }
    timer.report();
    // Throughput in decoded bytes, comparable with the encoder's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
// Runs on inputs of 1,000, 10,000, 100,000 and 1,000,000 bytes, the same sizes as the encoder.
BENCHMARK(BM_LzwDecode)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime();

} // namespace
