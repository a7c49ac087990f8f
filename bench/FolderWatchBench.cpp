// The pipeline command's look at the printer's temporary folder after each page of a
// reverse-order job, whose spool keeps a page file and a font file a page in a folder of its
// own until the document ends: a job of n pages (the spool's folder made, two files a page,
// a look after each page, then every file and the folder removed and a last look), beside
// the peer a user would write instead in the same run: the folder walked whole
// (std::filesystem::recursive_directory_iterator) after each page and compared with the walk
// before. The file work is the same on both sides. Counters: x_walk (our time over the
// walk's), us_per_page (our time a page, in microseconds: flat in n, so that at 1,000 pages
// it stays within twice that at 100) and changes (the files the looks told of: 4 n, each made
// and removed).
#include "bench/PeerTimer.h"
#include "host/pipeline/FolderWatch.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

void MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static const char kBytes[256] = {};
    [[maybe_unused]] const ssize_t written = ::write(fd, kBytes, sizeof kBytes);
    ::close(fd);
}

// A job of pages through the spool, with a look after each step: the changes the looks told.
size_t Job(const std::string& folder, int pages, const std::function<size_t()>& look) {
    size_t changes = look();
    const std::string spool = folder + "/tarnspool-bench";
    std::filesystem::create_directory(spool);
    changes += look();
    for (int page = 1; page <= pages; ++page) {
        MakeFile(spool + "/" + std::to_string(page) + ".rpg");
        MakeFile(spool + "/" + std::to_string(page) + ".rft");
        changes += look();
    }
    std::filesystem::remove_all(spool);
    return changes + look();
}

// The peer: the regular files below the folder, walked whole.
std::set<std::string> Walk(const std::filesystem::path& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error))
            files.insert(it->path().lexically_relative(folder).string());
    return files;
}

void BM_PipelineFolderLooks(benchmark::State& state) {
    const int pages = int(state.range(0));
    PeerTimer timer(state);
    size_t told = 0;
    double seconds = 0;
    int64_t jobs = 0;
    for (auto _ : state) {
        TempDir temp;
        size_t ours = 0;
        timer.ours([&] {
            const auto started = std::chrono::steady_clock::now();
            {
                hostjob::FolderWatch watch(temp.path());
                ours = Job(temp.path(), pages, [&watch] {
                    const hostjob::FolderWatch::Changes changes = watch.Look();
                    return changes.made.size() + changes.removed.size();
                });
            }
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ++jobs;
        });
        size_t theirs = 0;
        timer.peer("walk", [&] {
            const std::filesystem::path folder(temp.path());
            std::set<std::string> seen = Walk(folder);
            theirs = Job(temp.path(), pages, [&] {
                std::set<std::string> now = Walk(folder);
                size_t changes = 0;
                for (const std::string& file : now)
                    changes += seen.count(file) ? 0 : 1;
                for (const std::string& file : seen)
                    changes += now.count(file) ? 0 : 1;
                seen = std::move(now);
                return changes;
            });
        });
        if (ours != size_t(4 * pages) || theirs != ours) {
            state.SkipWithError("the looks did not tell every file made and removed");
            return;
        }
        told = ours;
    }
    timer.report();
    state.counters["us_per_page"] = jobs > 0 ? seconds * 1e6 / double(jobs) / pages : 0;
    state.counters["changes"] = double(told);
}
BENCHMARK(BM_PipelineFolderLooks)->Arg(100)->Arg(1000)->UseManualTime();

} // namespace
