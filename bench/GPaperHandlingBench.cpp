// The paper-handling roads of a printer's model: the capability answers and the device
// query walk the trays of every installed input device through its selected model, and
// loading a printer restores its devices with their models, trays and media.
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GTray.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A capabilities composite of `devices` input devices (the first built in, the others
// optional and installed), each in three models of two to four trays; the first tray of
// every model holds media.
GCountedPtr makeDevices(uint32_t devices) {
    GCountedPtr root(new GAttributeComposite(90));
    for (uint32_t d = 0; d < devices; ++d) {
        auto* device = new GPaperHandlingDevice(WORD(7300 + d), "Feeder", 0, d == 0 ? 0 : 1, 1,
                                                GPaperHandlingDevice::kDetectByModel, 1, "Feeder",
                                                nullptr, 90);
        for (WORD model = 1; model <= 3; ++model) {
            auto* trays = new GAttributeComposite(0);
            for (WORD t = 0; t <= model; ++t) {
                GMedia* media = t == 0 ? new GMedia("A4", {4961, 7016}, {4761, 6816}, {100, 100}, 0,
                                                    9, 600, 600, 190, 0, "", "Plain")
                                       : nullptr;
                trays->AddChild(new GTray(WORD(7001 + t), "Tray", WORD(28 + t), 0, 0, 500, 250,
                                          media, "Tray", nullptr, 82));
            }
            if (!device->AddModel(model, trays))
                std::abort(); // no devices to measure
        }
        root->AddChild(device);
    }
    return root;
}

// The sum of the capacities of the trays of every installed input device.
void BM_PaperHandlingTrayWalk(benchmark::State& state) {
    const GCountedPtr root = makeDevices(uint32_t(state.range(0)));
    for (auto _ : state) {
        int64_t sheets = 0;
        std::unique_ptr<MChildIterator> devices(root->NewChildIterator());
        while (devices->Advance()) {
            auto* device = dynamic_cast<GPaperHandlingDevice*>(devices->Current());
            if (!device || !device->IsInstalled() || device->GetKind() != 0)
                continue;
            std::unique_ptr<MChildIterator> trays(device->NewChildIterator());
            while (trays->Advance())
                sheets += static_cast<GTray*>(trays->Current())->GetCapacity();
        }
        benchmark::DoNotOptimize(sheets);
    }
}
BENCHMARK(BM_PaperHandlingTrayWalk)->Arg(1)->Arg(8);

// The devices saved as one graph on a binary stream, restored again.
void BM_PaperHandlingRestore(benchmark::State& state) {
    const GCountedPtr root = makeDevices(uint32_t(state.range(0)));
    std::stringstream saved;
    {
        KvBinaryOutputStream out(saved);
        KvSaveObjectToStream(out, root.Get());
    }
    const std::string bytes = saved.str();
    for (auto _ : state) {
        std::istringstream source(bytes);
        KvBinaryInputStream in(source);
        KvCollectable* restored = nullptr;
        if (!KvRestoreObjectFromStream(in, restored))
            state.SkipWithError("the devices did not come back");
        delete restored;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PaperHandlingRestore)->Arg(1)->Arg(8);

} // namespace
