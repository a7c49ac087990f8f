// Measuring the system's own code beside the peers a user would pick instead, in the same
// run and on the same data. Each iteration of a benchmark runs its own work and then each
// peer's; the benchmark's time is its own work (manual time), and for each peer the
// counter "x_<peer>" is the ratio of the medians: own time / peer time (below 1: ours is
// faster). heapBytes and ioCalls measure what a piece of work leaves in memory and how many
// read and write system calls it makes.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <utility>
#include <vector>

class PeerTimer {
public:
    explicit PeerTimer(benchmark::State& state) : state_(state) {}

    // Times the benchmark's own work; its time is the iteration's time.
    template <typename Work>
    void ours(Work&& work) {
        double seconds = timed(std::forward<Work>(work));
        own_.push_back(seconds);
        state_.SetIterationTime(seconds);
    }

    // Times the same work done by a peer.
    template <typename Work>
    void peer(const std::string& name, Work&& work) {
        double seconds = timed(std::forward<Work>(work));
        for (auto& [peerName, times] : peers_) {
            if (peerName == name) {
                times.push_back(seconds);
                return;
            }
        }
        peers_.push_back({name, {seconds}});
    }

    // Sets the ratio counters; call after the loop.
    void report() {
        double own = median(own_);
        for (auto& [name, times] : peers_) {
            double theirs = median(times);
            if (theirs > 0)
                state_.counters["x_" + name] = own / theirs;
        }
    }

private:
    template <typename Work>
    static double timed(Work&& work) {
        if (threadClock()) {
            const double start = threadSeconds();
            work();
            return threadSeconds() - start;
        }
        auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // TARN_BENCH_CLOCK=thread: the time the running thread spent on the processor (in the
    // program and in the system on its behalf) instead of the time that passed, so that
    // other programs on a busy machine do not count.
    static bool threadClock() {
        static const bool chosen = [] {
            const char* clock = std::getenv("TARN_BENCH_CLOCK");
            return clock && std::string(clock) == "thread";
        }();
        return chosen;
    }
    static double threadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
    static double median(std::vector<double> values) {
        if (values.empty())
            return 0;
        auto middle = values.begin() + values.size() / 2;
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }

    benchmark::State& state_;
    std::vector<double> own_;
    std::vector<std::pair<std::string, std::vector<double>>> peers_;
};

// Bytes the heap has handed out and not taken back.
inline int64_t heapBytes() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The read and write system calls this process has made so far.
inline int64_t ioCalls() {
    std::ifstream io("/proc/self/io");
    std::string name;
    int64_t value = 0, calls = 0;
    while (io >> name >> value) {
        if (name == "syscr:" || name == "syscw:")
            calls += value;
    }
    return calls;
}

// Per element, as a counter that is not divided by time.
inline benchmark::Counter perItem(double total, int64_t items) {
    return benchmark::Counter(items > 0 ? total / static_cast<double>(items) : 0);
}
