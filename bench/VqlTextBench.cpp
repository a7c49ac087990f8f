// The VQL 5 driver's text beside what a user would compare it with: the TrueType header of a
// face (its "GT" segment copies the font's tables and sums their checksums) against copying
// and summing the same table bytes by hand, which is what memory bandwidth allows; and
// finding a realised font among 1,000 against a hash map keyed by the face name.
//
// The header is timed on a printer with label capability, whose segment sizes have 32 bits:
// without it a large face (IPA Gothic's metrics alone pass 65,535 bytes) gets no header and
// goes as a bitmap font, and timing that refusal would measure nothing. A refused header or
// one shorter than the tables it carries stops the case with an error.
#include "bench/DriverOutput.h"
#include "bench/PeerTimer.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTextFontSource.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "output/vql/GVql5e.h"
#include "output/vql/GVqlDownloadedFontList.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kFonts[] = {TARN_FONT_DEJAVUSANS, TARN_FONT_IPAG};

using bench::CountingChannel;

using bench::Send;

uint32_t U16(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) << 16 | U16(b, at + 2); }

// The TrueType header of a face, sent into a channel that only counts.
void BM_VqlTrueTypeHeader(benchmark::State& state) {
    const std::string path = kFonts[state.range(0)];
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tables the "GT" segment carries, as the peer copies them.
    std::vector<std::pair<size_t, size_t>> tables;
    for (uint32_t i = 0; file.size() >= 12 && i < U16(file, 4); ++i) {
        const size_t at = 12 + 16 * i;
        const std::string tag = file.substr(at, 4);
        if (tag == "cvt " || tag == "fpgm" || tag == "head" || tag == "hhea" || tag == "hmtx" ||
            tag == "maxp" || tag == "prep" || tag == "vhea" || tag == "vmtx")
            tables.push_back({U32(file, at + 8), U32(file, at + 12)});
    }

    size_t tableBytes = 0;
    for (const auto& [offset, length] : tables)
        tableBytes += length;

    CountingChannel channel;
    channel.Open(KvWString("Bench"));
    GVql5e driver(101);
    // Label capability (bit 0) with the driver's usual bits 1 and 2.
    const DWORD bits[] = {0, 1, 2};
    auto* capabilitySets = new GConfiguration(112);
    capabilitySets->AddChild(new GCapabilities(136, 12, bits, 3));
    auto* configuration = new GConfiguration(keys::kConfiguration);
    configuration->AddChild(capabilitySets);
    driver.SetConfiguration(configuration);
    driver.ReadCapabilities();
    auto* document = new GState(246);
    auto* resolutions = new GAttributeComposite(249);
    resolutions->AddChild(new GValueAttribute(600, 323));
    resolutions->AddChild(new GValueAttribute(600, 324));
    document->AddChild(resolutions);
    auto* start = new GDocumentStart(KvWString("Bench"), KvWString("LPT1:"), nullptr, document, 0);
    start->SetOutputChannel(&channel);
    Send(driver, start);
    Send(driver, new GPageStart(new GState(256), 0));

    GTTFontFile fontFile(nullptr, new GTTMappedFontBody(1, KvWString(path.c_str())));
    GVql5e::TextFont font;
    font.file = &fontFile;
    font.name = "Bench";
    font.face.technology = GTextFontFace::kOutlineData;
    font.face.height = 100;
    // One header outside the clock: it must be sent whole.
    {
        const size_t before = channel.bytes;
        GVqlDownloadedFont record(nullptr, nullptr);
        const BOOL sent = driver.DownloadTrueTypeHeader(font, record);
        driver.FlushRecord();
        if (!sent || channel.bytes - before < tableBytes) {
            state.SkipWithError("the driver sent no TrueType header for the face");
            return;
        }
    }
    PeerTimer timer(state);
    std::vector<uint8_t> copy;
    size_t bytes = 0;
    BOOL allSent = 1;
    size_t sentBytes = 0;
    for (auto _ : state) {
        timer.ours([&] {
            const size_t before = channel.bytes;
            GVqlDownloadedFont record(nullptr, nullptr);
            allSent &= driver.DownloadTrueTypeHeader(font, record);
            driver.FlushRecord();
            sentBytes = channel.bytes - before;
        });
        timer.peer("copy_and_sum", [&] {
            copy.clear();
            uint32_t sum = 0;
            for (const auto& [offset, length] : tables) {
                copy.insert(copy.end(), file.begin() + long(offset),
                            file.begin() + long(offset + length));
                for (size_t i = 0; i + 4 <= length; i += 4)
                    sum += U32(file, offset + i);
            }
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(copy.data());
        });
        bytes = copy.size();
    }
    if (!allSent) {
        state.SkipWithError("a TrueType header was refused");
        return;
    }
    timer.report();
    state.counters["header_bytes"] = double(sentBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_VqlTrueTypeHeader)->Arg(0)->Arg(1)->UseManualTime();

// Finding a realised font among 1,000 by the fields of its text font.
void BM_VqlFindMatching(benchmark::State& state) {
    const int count = int(state.range(0));
    GVqlDownloadedFontList list;
    absl::flat_hash_map<std::string, int> peer;
    std::vector<GVqlFontQuery> queries;
    for (int i = 0; i < count; ++i) {
        GVqlFontQuery query;
        query.technology = GVqlFontQuery::kOutlineTechnology;
        const std::string name = "Face " + std::to_string(i);
        query.name = name.c_str();
        query.weight = 400;
        query.charKind = 4;
        auto ref = GVqlDownloadedFontRef::Create(nullptr, nullptr);
        ref->SetKind(GVqlDownloadedFont::kTrueType);
        list.Add(query, std::move(ref));
        peer[name] = i;
        queries.push_back(query);
    }
    std::mt19937 random(7);
    std::vector<int> order(1000);
    for (int& index : order)
        index = int(random() % uint32_t(count));
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([&] {
            for (int index : order)
                benchmark::DoNotOptimize(list.FindMatching(queries[size_t(index)]));
        });
        timer.peer("flat_hash_map", [&] {
            for (int index : order) {
                const GVqlFontQuery& query = queries[size_t(index)];
                benchmark::DoNotOptimize(
                    peer.find(std::string(query.name.data(), query.name.length())));
            }
        });
    }
    timer.report();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}
BENCHMARK(BM_VqlFindMatching)->Arg(1000)->UseManualTime();

} // namespace
