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

// Counts into its own bytes, or into a count that outlives it (a job deletes its channel).
class CountingChannel : public GOutputChannel {
public:
    CountingChannel() : GOutputChannel("LPT1:"), count_(bytes) {}
    explicit CountingChannel(size_t& count) : GOutputChannel("LPT1:"), count_(count) {}
    BOOL IsUsable() override { return 1; }
    size_t bytes = 0;

protected:
    WORD Deliver(const BYTE* data, DWORD count, DWORD& written) override {
        benchmark::DoNotOptimize(data);
        count_ += count;
        written = count;
        return 0;
    }

private:
    size_t& count_;
};

inline void Send(GFilter& element, GCommand* command) {
    const GCountedPtr held(command);
    (void)element.Process(command);
}

} // namespace bench
