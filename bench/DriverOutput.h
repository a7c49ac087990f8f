// What the output drivers' benchmarks share: a channel that takes every byte and only
// counts it, so that a run measures the driver and not a device, and the hand-over of one
// command to a pipeline element, held for the call.
#pragma once

#include "filters/GFilter.h"
#include "graphics/GCommand.h"
#include "graphics/GOutputChannel.h"
#include "persist/GCountedPtr.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace bench {

class CountingChannel : public GOutputChannel {
public:
    CountingChannel() : GOutputChannel("LPT1:") {}
    BOOL IsUsable() override { return 1; }
    size_t bytes = 0;

protected:
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override {
        benchmark::DoNotOptimize(data);
        bytes += count;
        written = count;
        return 0;
    }
};

inline void Send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

} // namespace bench
