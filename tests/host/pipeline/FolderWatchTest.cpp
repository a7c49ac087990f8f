// The watch of a folder that the pipeline command lists after every page: what a look tells as
// made and removed since the look before, while it follows the kernel's notices and once it
// has fallen back to listing the folder whole (notices lost, a folder moved, a watch refused).
#include "host/pipeline/FolderWatch.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::string>;

// What a step does to the folder between two looks, and what the look after it tells.
struct Step {
    std::function<void(const fs::path&)> change;
    Files made;
    Files removed;
    bool followsNotices; // after the look
};

void Make(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// The kernel's queue of notices holds this many; more are lost.
long QueuedNoticesAtMost() {
    long most = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> most;
    return most;
}

TEST(FolderWatchTest, ALookTellsWhatWasMadeAndRemovedSinceTheLookBefore) {
    const long queue = QueuedNoticesAtMost();
    ASSERT_GT(queue, 0);
    // A notice for each file made, a few more than the queue holds (in the order a look sorts).
    Files many;
    for (long i = 0; i < queue + 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%09ld", i);
        many.emplace_back(name);
    }
    const struct {
        const char* what;
        std::function<void(const fs::path&)> before; // before the watch begins
        std::vector<Step> steps;
    } kCases[] = {
        {"a file made, and removed",
         [](const fs::path&) {},
         {{[](const fs::path& f) { Make(f / "a"); }, {"a"}, {}, true},
          {[](const fs::path& f) { fs::remove(f / "a"); }, {}, {"a"}, true}}},
        {"a file there before, removed and made again between two looks",
         [](const fs::path& f) { Make(f / "a"); },
         {{[](const fs::path& f) {
               fs::remove(f / "a");
               Make(f / "a");
           },
           {},
           {},
           true}}},
        {"a file made, removed, made and removed between two looks",
         [](const fs::path&) {},
         {{[](const fs::path& f) {
               Make(f / "b");
               fs::remove(f / "b");
               Make(f / "b");
               fs::remove(f / "b");
           },
           {},
           {},
           true}}},
        {"a nested folder made, then a file removed deep in it",
         [](const fs::path&) {},
         {{[](const fs::path& f) {
               Make(f / "d" / "x");
               Make(f / "d" / "e" / "f" / "y");
           },
           {"d/e/f/y", "d/x"},
           {},
           true},
          {[](const fs::path& f) {
               fs::remove(f / "d" / "e" / "f" / "y");
               Make(f / "d" / "e" / "z");
           },
           {"d/e/z"},
           {"d/e/f/y"},
           true}}},
        {"a folder there before, and removed with its files",
         [](const fs::path& f) { Make(f / "d" / "x"); },
         {{[](const fs::path& f) { Make(f / "d" / "y"); }, {"d/y"}, {}, true},
          {[](const fs::path& f) { fs::remove_all(f / "d"); }, {}, {"d/x", "d/y"}, true}}},
        // Renamed, its files would keep their old paths in the notices: the look walks.
        {"a folder moved",
         [](const fs::path& f) { Make(f / "d" / "x"); },
         {{[](const fs::path& f) { fs::rename(f / "d", f / "m"); }, {"m/x"}, {"d/x"}, false},
          {[](const fs::path& f) { Make(f / "m" / "z"); }, {"m/z"}, {}, false}}},
        {"more notices than the kernel's queue holds",
         [](const fs::path&) {},
         {{[&many](const fs::path& f) {
               for (const std::string& name : many)
                   ::close(::open((f / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
           },
           many,
           {},
           false},
          {[](const fs::path& f) { fs::remove(f / "p000000000"); }, {}, {"p000000000"}, false}}},
        // The folder made is a file by the time the look follows it: the watch is refused.
        {"a watch refused",
         [](const fs::path&) {},
         {{[](const fs::path& f) {
               fs::create_directory(f / "s");
               fs::remove(f / "s");
               Make(f / "s");
           },
           {"s"},
           {},
           false},
          {[](const fs::path& f) { Make(f / "t"); }, {"t"}, {}, false}}},
        {"no folder to follow when the watch began",
         [](const fs::path& f) { fs::remove(f); },
         {{[](const fs::path& f) { Make(f / "a"); }, {"a"}, {}, false}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = fs::path(dir.path()) / "spool";
        fs::create_directory(folder);
        c.before(folder);
        hostjob::FolderWatch watch(folder.string());
        int look = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("look " + std::to_string(++look));
            step.change(folder);
            const hostjob::FolderWatch::Changes changes = watch.Look();
            EXPECT_EQ(changes.made, step.made);
            EXPECT_EQ(changes.removed, step.removed);
            EXPECT_EQ(watch.FollowsNotices(), step.followsNotices);
        }
        EXPECT_EQ(watch.Look().made, Files()) << "a look with nothing changed tells nothing";
    }
}

} // namespace
