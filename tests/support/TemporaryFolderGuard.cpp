// Every test program runs with a temporary folder of its own, made in the system's one as the
// program starts (TMPDIR, from which the system's temporary folder and GoogleTest's TempDir()
// are taken), and looked at once the program has ended its work, its own folders of a
// process's life gone: a file left there fails the program, named, and the folder goes. So two
// runs on one machine never meet in the temporary folder, and a test leaves nothing behind in
// it: what a person is to look at after the run goes beside the build
// (tests/support/TestPictures.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Set for the processes a guarded program starts (a death test's child runs the program
// again): the program that made the folder is the one to look at it.
constexpr const char* kGuarded = "TARN_TEST_TEMPORARY_FOLDER";

class TemporaryFolderGuard {
public:
    TemporaryFolderGuard() {
        if (std::getenv(kGuarded) != nullptr)
            return;
        const char* system = std::getenv("TMPDIR");
        std::string pattern =
            std::string(system && *system ? system : "/tmp") + "/tarn-tests-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return; // the tests run in the system's folder, unguarded
        // Open to all, as the system's folder is: a test runs a part of itself as another
        // user, who makes folders of its own there.
        ::chmod(pattern.c_str(), 01777);
        folder_ = pattern;
        owner_ = ::getpid();
        ::setenv("TMPDIR", folder_.c_str(), 1);
        ::setenv("TEST_TMPDIR", folder_.c_str(), 1);
        ::setenv(kGuarded, folder_.c_str(), 1);
    }
    TemporaryFolderGuard(const TemporaryFolderGuard&) = delete;
    TemporaryFolderGuard& operator=(const TemporaryFolderGuard&) = delete;

    // Made before any test ran, so gone after everything the tests made for the process's
    // life (the platform's system root in memory) has gone. A forked child that exits leaves
    // the folder to the program.
    ~TemporaryFolderGuard() {
        if (folder_.empty() || ::getpid() != owner_)
            return;
        std::error_code error;
        std::string left;
        int count = 0;
        for (auto entry = std::filesystem::recursive_directory_iterator(folder_, error);
             !error && entry != std::filesystem::recursive_directory_iterator();
             entry.increment(error)) {
            if (++count <= 10)
                left += "\n  " + entry->path().lexically_relative(folder_).string();
        }
        std::filesystem::remove_all(folder_, error);
        if (count == 0)
            return;
        std::fprintf(stderr,
                     "[test] the tests left %d file(s) in the temporary folder (a picture for a "
                     "person goes in test-pictures beside the build):%s\n",
                     count, left.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }

private:
    std::string folder_;
    pid_t owner_ = 0;
};

TemporaryFolderGuard guard;

} // namespace
