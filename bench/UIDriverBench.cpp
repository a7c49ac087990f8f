// The per-printer driver object behind the exported calls, on the reference printer (its
// driver data file beside the benchmark program): a stream of DrvDeviceCapabilities calls
// that the parked object answers from its caches, against the first call, which makes the
// object and restores the driver data file; and a settings record's round trip (the model
// stored into the record, the record written out and loaded again) against zlib alone on the
// bytes of the model's settings tree, which is the floor of that work.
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
    PeerTimer timer(state);
    for (auto _ : state) {
        bool done = false;
        timer.ours([&] {
            done = written.StoreModel(settings.get()) && written.WriteRecord(out) &&
                   read.LoadFromRecord(out);
        });
        timer.peer("zlib", [&] {
            uLongf packedSize = uLongf(packed.size());
            uLongf unpackedSize = uLongf(unpacked.size());
            done =
                done &&
                compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                         reinterpret_cast<const Bytef*>(tree.data()), uLong(tree.size())) == Z_OK &&
                uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedSize,
                           reinterpret_cast<const Bytef*>(packed.data()), packedSize) == Z_OK;
        });
        if (!done)
            state.SkipWithError("the round trip failed");
    }
    timer.report();
    state.counters["tree_bytes"] = double(tree.size());
    state.counters["record_data_bytes"] = written.GetPrivateWord(GDevModeBase::kLengthOffset);
}
BENCHMARK(BM_SettingsRecordRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
