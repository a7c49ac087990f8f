// The per-printer driver object behind the exported calls, on the reference printer (its
// driver data file beside the benchmark program): a stream of DrvDeviceCapabilities calls
// that the parked object answers from its caches, against the first call, which makes the
// object and restores the driver data file; and a settings record's round trip (the model
// stored into the record, the record written out and loaded again) against zlib alone on the
// bytes of the model's settings tree, which is the floor of that work. The peer keeps its two
// zlib streams across rounds, zlib at its best: compress() and uncompress() take and hand
// back a quarter of a megabyte each time, whose cost in one process depends on what else the
// heap holds (the system may take the top of the heap back on every round).
#include "bench/PeerTimer.h"
#include "bench/ReferenceSheet.h"

#include "model/GAttributeComposite.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GStreamHolder.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/nt40qddi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr WORD kDcPapers = 2;

// The reference printer, usable when its driver data file is beside the program.
bool Usable(bench::ReferenceMachine& reference) {
    return reference.ok && DrvDeviceCapabilities(reference.printer, reference.printerName.data(),
                                                 kDcPapers, nullptr, nullptr) > 1;
}

void BM_DeviceCapabilitiesCached(benchmark::State& state) {
    bench::ReferenceMachine reference;
    if (!Usable(reference)) {
        state.SkipWithError("the reference printer's driver data file is not there");
        return;
    }
    const auto calls = int(state.range(0));
    PeerTimer timer(state);
    DWORD answer = 0;
    for (auto _ : state) {
        // The first call after the parked object went: a new object, the file restored.
        GDriverServer::Instance()->FlushCaches();
        timer.peer("cold", [&] {
            answer = DrvDeviceCapabilities(reference.printer, reference.printerName.data(),
                                           kDcPapers, nullptr, nullptr);
        });
        timer.ours([&] {
            for (int i = 0; i < calls; ++i)
                answer = DrvDeviceCapabilities(reference.printer, reference.printerName.data(),
                                               kDcPapers, nullptr, nullptr);
        });
        benchmark::DoNotOptimize(answer);
    }
    timer.report();
    state.counters["calls"] = calls;
}
BENCHMARK(BM_DeviceCapabilitiesCached)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The tree deflated and inflated again through streams made once.
class ZlibRoundTrip {
public:
    ZlibRoundTrip() {
        ready_ = deflateInit(&deflater_, Z_DEFAULT_COMPRESSION) == Z_OK &&
                 inflateInit(&inflater_) == Z_OK;
    }
    ZlibRoundTrip(const ZlibRoundTrip&) = delete;
    ZlibRoundTrip& operator=(const ZlibRoundTrip&) = delete;
    ~ZlibRoundTrip() {
        deflateEnd(&deflater_);
        inflateEnd(&inflater_);
    }

    // Whether the tree came back whole.
    bool Run(const std::string& tree, std::string& packed, std::string& unpacked) {
        if (!ready_ || deflateReset(&deflater_) != Z_OK || inflateReset(&inflater_) != Z_OK)
            return false;
        deflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tree.data()));
        deflater_.avail_in = uInt(tree.size());
        deflater_.next_out = reinterpret_cast<Bytef*>(packed.data());
        deflater_.avail_out = uInt(packed.size());
        if (deflate(&deflater_, Z_FINISH) != Z_STREAM_END)
            return false;
        inflater_.next_in = reinterpret_cast<Bytef*>(packed.data());
        inflater_.avail_in = uInt(deflater_.total_out);
        inflater_.next_out = reinterpret_cast<Bytef*>(unpacked.data());
        inflater_.avail_out = uInt(unpacked.size());
        return inflate(&inflater_, Z_FINISH) == Z_STREAM_END && inflater_.total_out == tree.size();
    }

private:
    z_stream deflater_{};
    z_stream inflater_{};
    bool ready_ = false;
};

void BM_SettingsRecordRoundTrip(benchmark::State& state) {
    bench::ReferenceMachine reference;
    if (!Usable(reference)) {
        state.SkipWithError("the reference printer's driver data file is not there");
        return;
    }
    GUIDriver driver(reference.printer, KvWString(reference.printerName.c_str()),
                     KvWString(reference.driverName.c_str()), KvWString(u"LPT1:"));
    if (!GDriverServer::LoadObjectParts(driver) || !driver.LoadSettings(nullptr)) {
        state.SkipWithError("the reference printer's model cannot be loaded");
        return;
    }
    // The settings as a commit gives them to the record.
    std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
    for (uint32_t key : {283u, 365u, 366u, 368u})
        delete settings->RemoveChildByKey(key);
    settings->FindByKey(276)->RemoveAllChildren();
    settings->ClearSerialNumbers();

    // The peer's bytes: the settings tree as the record serialises it.
    std::string tree(GDevModeBase::kModelBufferSize, '\0');
    GSettingsTreeCodec codec;
    GOutputStreamHolder holder(tree.data(), DWORD(tree.size()), 1);
    if (codec.WriteTree(settings.get(), *holder.Stream(), holder, 0) != 1) {
        state.SkipWithError("the settings tree does not fit the record");
        return;
    }
    tree.resize(size_t(holder.Position()));
    std::string packed(compressBound(uLong(tree.size())), '\0');
    std::string unpacked(tree.size(), '\0');

    GDevMode written(&driver, nullptr);
    GDevMode read(&driver, nullptr);
    std::vector<BYTE> record(GDevModeBase::kRecordSize);
    auto* out = reinterpret_cast<DEVMODEW*>(record.data());
    ZlibRoundTrip zlib;
    PeerTimer timer(state);
    for (auto _ : state) {
        bool done = false;
        timer.ours([&] {
            done = written.StoreModel(settings.get()) && written.WriteRecord(out) &&
                   read.LoadFromRecord(out);
        });
        timer.peer("zlib", [&] { done = done && zlib.Run(tree, packed, unpacked); });
        if (!done)
            state.SkipWithError("the round trip failed");
    }
    timer.report();
    state.counters["tree_bytes"] = double(tree.size());
    state.counters["record_data_bytes"] = written.GetPrivateWord(GDevModeBase::kLengthOffset);
}
BENCHMARK(BM_SettingsRecordRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
