// The on-disk command composite beside the plain on-disk store it keeps its members in: n
// commands appended and iterated back, through the spool and through an
// MPersistentCompositeOnDisk holding the same objects.
#include "bench/PeerTimer.h"
#include "fonts/GCommandCompositeOnDisk.h"
#include "graphics/GPageCommand.h"
#include "kv/KvWString.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Appends the commands to the store and iterates them back; the number read.
size_t Spool(MPersistentObject& store, const std::vector<GCountedPtr>& commands) {
    for (const GCountedPtr& command : commands)
        store.AddChildRef(command);
    size_t read = 0;
    std::unique_ptr<MChildIterator> members(store.NewChildIterator());
    while (members->Advance())
        read += members->Current() ? 1 : 0;
    return read;
}

} // namespace

static void BM_CommandSpoolAppendIterate(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<GCountedPtr> commands;
    for (size_t i = 0; i < n; ++i)
        commands.emplace_back(new GPageStart(uint32_t(i)));
    PeerTimer timer(state);
    for (auto _ : state) {
        TempDir dir;
        timer.ours([&] {
            GCommandCompositeOnDisk spool(KvWString(dir.file("page.cpg").c_str()), 0, 0);
            if (Spool(spool, commands) != n)
                state.SkipWithError("the spool lost commands");
        });
        timer.peer("store", [&] {
            MPersistentCompositeOnDisk store(KvWString(dir.file("page.spl").c_str()), 0, 0);
            if (Spool(store, commands) != n)
                state.SkipWithError("the store lost commands");
        });
    }
    timer.report();
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_CommandSpoolAppendIterate)->Arg(10000)->UseManualTime();
