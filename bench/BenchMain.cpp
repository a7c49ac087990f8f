// The benchmark program's entry: Google Benchmark's own, except that the program fails (exit
// status 1) when a case reports an error, naming each such case at the end, so that a run of
// the whole list is a test of the benchmarks themselves. The display reporter is the console's
// or, with --benchmark_format=json, the JSON one (the library's CSV reporter is on its way out
// and not offered).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A reporter of the library's that also keeps the names of the cases that failed.
template <class Reporter>
class FailureNoting : public Reporter {
public:
    using Reporter::Reporter;

    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const benchmark::BenchmarkReporter::Run& run : runs)
            if (run.error_occurred)
                failed.push_back(run.benchmark_name() + ": " + run.error_message);
        Reporter::ReportRuns(runs);
    }

    std::vector<std::string> failed;
};

// The value of a flag given as --name=value, or fallback.
std::string FlagValue(int argc, char** argv, const char* name, const char* fallback) {
    const std::string prefix = std::string("--") + name + "=";
    std::string value = fallback;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = argv[i] + prefix.size();
    return value;
}

bool IsTrue(const std::string& value) {
    return value == "true" || value == "yes" || value == "1" || value == "on";
}

benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    const std::string color = FlagValue(argc, argv, "benchmark_color", "auto");
    const bool colored = color == "auto" ? isatty(STDOUT_FILENO) != 0 : IsTrue(color);
    const bool tabular = IsTrue(FlagValue(argc, argv, "benchmark_counters_tabular", "false"));
    int options = benchmark::ConsoleReporter::OO_None;
    if (colored)
        options |= benchmark::ConsoleReporter::OO_Color;
    if (tabular)
        options |= benchmark::ConsoleReporter::OO_Tabular;
    return benchmark::ConsoleReporter::OutputOptions(options);
}

template <class Reporter>
size_t RunAll(Reporter& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string& failure : reporter.failed)
        std::fprintf(stderr, "failed: %s\n", failure.c_str());
    return reporter.failed.size();
}

} // namespace

int main(int argc, char** argv) {
    // Read before the library takes its flags out of the arguments.
    const std::string format = FlagValue(argc, argv, "benchmark_format", "console");
    const benchmark::ConsoleReporter::OutputOptions console = ConsoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    size_t failed = 0;
    if (format == "json") {
        FailureNoting<benchmark::JSONReporter> reporter;
        failed = RunAll(reporter);
    } else {
        FailureNoting<benchmark::ConsoleReporter> reporter(console);
        failed = RunAll(reporter);
    }
    benchmark::Shutdown();
    if (failed)
        std::fprintf(stderr, "%zu benchmark runs failed\n", failed);
    return failed ? 1 : 0;
}
