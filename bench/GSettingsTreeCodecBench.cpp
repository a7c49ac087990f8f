// The settings tree on its way into and out of a settings record: the tagged stream written
// and deflated, then inflated and read against the printer's template, each against zlib
// alone on the same bytes, which is the floor the codec adds its work to; the tree read
// beside cereal reading the same nodes from its own binary archive. And the large
// trees an application may hand in, read beside a plain parse of the same records into a
// hash map: 64K resource mappings, 64K associations, 1e6 texts under composite 701.
#include "model/GDisplayString.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/MChildIterator.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GStreamHolder.h"
#include "tests/persist/model/SettingsTreeSamples.h"

#include "bench/PeerTimer.h"
#include "model/ModelKeys.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// The peer's node: what a reader of the same tree into plain structures keeps of each node.
struct PeerNode {
    uint32_t classId = 0;
    uint32_t key = 0;
    // A value, or a range's value, minimum, maximum and step, or a display string's id.
    std::array<int32_t, 4> numbers{};
    std::string text;
    std::vector<PeerNode> children;

    template <class Archive>
    void serialize(Archive& archive) {
        archive(classId, key, numbers, text, children);
    }
};

PeerNode PeerTree(MPersistentObject& object) {
    PeerNode node;
    node.classId = object.ClassIdOf();
    node.key = object.Key();
    if (const auto* value = dynamic_cast<const GValueAttribute*>(&object)) {
        node.numbers[0] = value->GetValue();
    } else if (const auto* range = dynamic_cast<const GRangeAttribute*>(&object)) {
        node.numbers = {range->GetValue(), range->GetMinimum(), range->GetMaximum(),
                        range->GetStep()};
    } else if (const auto* string = dynamic_cast<const GStringAttribute*>(&object)) {
        node.text = string->GetValue().data();
    } else if (const auto* display = dynamic_cast<const GDisplayStringAttribute*>(&object)) {
        node.numbers[0] = display->GetDisplayString().GetStringId();
        node.text = display->GetDisplayString().GetDefaultText().data();
    }
    std::unique_ptr<MChildIterator> children(object.NewChildIterator());
    while (children && children->Advance()) {
        if (MPersistentObject* child = children->Current())
            node.children.push_back(PeerTree(*child));
    }
    return node;
}

std::string PeerBytes(const PeerNode& tree) {
    std::ostringstream data;
    {
        cereal::BinaryOutputArchive archive(data);
        archive(tree);
    }
    return data.str();
}

// The tree of n groups read from its stream against its template, as the settings record
// reads it once inflated, beside cereal reading the same nodes: the nodes read per second
// should not fall as the tree grows.
void BM_SettingsTreeReadGroups(benchmark::State& state) {
    const std::unique_ptr<GState> tree = SampleSettings(int(state.range(0)));
    GSettingsTreeCodec writer;
    const std::string bytes = WriteSettingsTree(writer, tree.get(), 0, size_t{1} << 22).bytes;
    const std::string peerBytes = PeerBytes(PeerTree(*tree));
    SampleDriver driver(std::unique_ptr<MPersistentObject>(tree->CloneTree()),
                        SampleConfiguration());
    GSettingsTreeCodec codec;
    ReadSettingsTree(codec, bytes, driver, 0);
    PeerTimer timer(state);
    for (auto _ : state) {
        std::unique_ptr<MPersistentObject> read;
        timer.ours([&] { read = ReadSettingsTree(codec, bytes, driver, 0); });
        if (!read)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read.get());
        timer.peer("cereal", [&] {
            std::istringstream data(peerBytes);
            cereal::BinaryInputArchive archive(data);
            PeerNode peer;
            archive(peer);
            benchmark::DoNotOptimize(peer.children.data());
        });
    }
    timer.report();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree->TreeSize()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SettingsTreeReadGroups)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->UseManualTime();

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

// --- Large trees -----------------------------------------------------------------------------

void PutU16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void PutU32(std::string& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// A composite record of mode 0 around children; the 16-bit length is only read to skip a
// record that fails, so a larger record carries any.
std::string Record(int tag, uint32_t key, const std::string& children) {
    std::string out(1, char(tag));
    PutU16(out, 1);
    PutU16(out, key);
    PutU16(out, 0xFFFF);
    return out + children + '\0';
}

const std::string kLeadIn(20, 's');

// n mappings with distinct ids: each one is checked against all before it by a reader that
// looks up one by one.
std::string MappingTree(uint32_t n) {
    std::string children;
    for (uint32_t i = 0; i < n; ++i) {
        children += '\x12';
        PutU16(children, 1);
        PutU16(children, 0);
        PutU16(children, i);        // external id
        PutU16(children, i);        // internal id
        PutU32(children, 5000 + i); // string id
    }
    return kLeadIn + Record(16, 194, children);
}

// n associations of distinct keys, each a number.
std::string AssociationTree(uint32_t n) {
    std::string children;
    for (uint32_t i = 0; i < n; ++i) {
        children += '\x11';
        PutU16(children, 1);
        PutU16(children, 0);
        PutU16(children, i); // key value
        PutU16(children, 1); // a number
        PutU16(children, i * 7);
    }
    return kLeadIn + Record(15, 533, children);
}

// n texts under composite 701 of a settings state, which keeps every text it is given.
std::string TextTree(uint32_t n) {
    std::string texts;
    for (uint32_t i = 0; i < n; ++i) {
        texts += '\x07';
        PutU16(texts, 702 + (i & 0xFF));
        const std::string text = "Option " + std::to_string(i);
        PutU16(texts, uint32_t(text.size() + 1));
        texts += text;
        texts += '\0';
    }
    return kLeadIn + Record(2, keys::kElementState, Record(1, keys::kUserMediaNames, texts));
}

// The peer: the records parsed by hand into a hash map from each record's first id to its
// offset, the least a reader of these bytes does. Fixed records of recordSize bytes with
// the id at idAt; recordSize 0: the text records of TextTree, keyed by their place.
size_t PlainParse(const std::string& bytes, size_t first, size_t recordSize, size_t idAt) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    std::unordered_map<uint32_t, size_t> seen;
    for (size_t at = first; at < bytes.size() && b[at] != 0;) {
        if (recordSize == 0) {
            const size_t count = b[at + 3] | (b[at + 4] << 8);
            seen.emplace(uint32_t(seen.size()), at);
            at += 5 + count;
        } else {
            seen.emplace(uint32_t(b[at + idAt] | (b[at + idAt + 1] << 8)), at);
            at += recordSize;
        }
    }
    return seen.size();
}

// Reads bytes with the codec against the sample template and answers how many children the
// list (or composite 701) came back with, beside the plain parse.
void ReadLarge(benchmark::State& state, const std::string& bytes, uint32_t expected, size_t first,
               size_t recordSize, size_t idAt) {
    SampleDriver driver(SampleSettings(0));
    GSettingsTreeCodec codec;
    PeerTimer timer(state);
    for (auto _ : state) {
        uint32_t read = 0;
        timer.ours([&] {
            GInputStreamHolder holder(bytes.data(), DWORD(bytes.size()), 1);
            std::unique_ptr<MPersistentObject> tree(
                codec.ReadTree(*holder.Stream(), holder, driver, 0));
            MPersistentObject* node = tree.get();
            if (node && node->ClassIdOf() == GState::kClassId)
                node = node->FindByKey(keys::kUserMediaNames); // the texts are one level down
            read = node ? node->ChildCount() : 0;
        });
        if (read < expected)
            state.SkipWithError("the tree came back short");
        timer.peer("plain_parse",
                   [&] { benchmark::DoNotOptimize(PlainParse(bytes, first, recordSize, idAt)); });
    }
    timer.report();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(expected));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Where the first child record starts: after the lead-in and one (or two) record heads.
constexpr size_t kHead = 7;

void BM_SettingsTreeReadMappings(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    ReadLarge(state, MappingTree(n), n, kLeadIn.size() + kHead, 13, 7);
}
BENCHMARK(BM_SettingsTreeReadMappings)
    ->Arg(4096)
    ->Arg(65536)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SettingsTreeReadAssociations(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    ReadLarge(state, AssociationTree(n), n, kLeadIn.size() + kHead, 11, 5);
}
BENCHMARK(BM_SettingsTreeReadAssociations)
    ->Arg(4096)
    ->Arg(65536)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SettingsTreeReadTextsUnder701(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    ReadLarge(state, TextTree(n), n, kLeadIn.size() + 2 * kHead, 0, 0);
}
BENCHMARK(BM_SettingsTreeReadTextsUnder701)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
