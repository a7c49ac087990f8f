/*
 * Sets up one install folder for the suite by linking or copying tarnhost, its module, the
 * resource library and each reference driver's data file into it. host then runs that tarnhost
 * through the shell in the test's own folder, on the test's own store. It reads standard output
 * through a pipe and standard error from a file. SetUpTestSuite must run before host, since host
 * builds its command from install_'s path. The free helpers pick reference drivers by name and
 * split, search and read text.
 */
#include "tests/host/HostProgram.h"
#include "tests/support/TestBinaryDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Pairs a driver's name with the data file that is installed beside it; the list is taken from the
// build's TARN_REFERENCE_DRIVERS.
struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

} // namespace

TempDir* HostProgramTest::install_ = nullptr;

void HostProgramTest::SetUpTestSuite() {
    install_ = new TempDir;
    std::vector<std::string> files = {"tarnhost", TARN_MODULE_FILE, "TARNRES.DLL"};
    for (const ReferenceDriver& driver : kReferenceDrivers)
        files.push_back(driver.dataFile);
    // Links to the built files (copies where links cannot be made).
    for (const std::string& file : files) {
        const fs::path from = fs::path(testBinaryDir()) / file;
        const fs::path to = fs::path(install_->path()) / file;
        std::error_code error;
        // A hard link cannot be made across file systems, so the error code falls back to a copy,
        // and only a failed copy stops the suite's set-up.
        fs::create_hard_link(from, to, error);
        if (error)
            fs::copy_file(from, to, error);
        ASSERT_FALSE(error) << file << ": " << error.message();
    }
}

void HostProgramTest::TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
}

HostRun HostProgramTest::host(const std::string& arguments, const std::string& environment) {
    const std::string errors = dir_.file("stderr.txt");
    // TARN_STORE and XDG_DATA_HOME point into the test's folder so that no run sees another test's
    // printers. Standard error goes to a file so it stays apart from the output read through the
    // pipe.
    const std::string command = "cd '" + dir_.path() + "' && TARN_STORE='" +
                                dir_.file("machine.db") + "' XDG_DATA_HOME='" + dir_.file("data") +
                                "' " + TarnhostIn(install_->path(), environment) + " " + arguments +
                                " 2>'" + errors + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    // A failed popen (status -1) or a run ended by a signal gives -1, while timeout's own exit
    // code 124 passes through as kHostHung.
    HostRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, Read(errors)};
    run.errors = WithHangNote(run, arguments);
    return run;
}

// timeout sends TERM after 600 seconds and KILL 10 seconds later; the words after env apply to
// tarnhost alone.
std::string TarnhostIn(const std::string& folder, const std::string& environment) {
    // Ten minutes: the longest command of the tests takes seconds, even sanitized on a
    // loaded machine.
    return "timeout -k 10 600 env " + environment + " '" + folder + "/tarnhost'";
}

std::string WithHangNote(const HostRun& run, const std::string& arguments) {
    if (run.exitCode != kHostHung)
        return run.errors;
    return run.errors + "\n[test] tarnhost " + arguments + " did not end and was stopped\n";
}

void HostProgramTest::Add(const std::string& name, const std::string& driverName,
                          const std::string& options) {
    const HostRun added =
        host("printer add '" + name + "' --driver '" + driverName + "' --port LPT1: " + options);
    ASSERT_EQ(added.exitCode, 0) << added.output << added.errors;
}

std::string DriverNamed(const std::string& suffix) {
    for (const ReferenceDriver& driver : kReferenceDrivers) {
        const std::string name = driver.driverName;
        // A suffix of "VQL" matches a name ending in "VQL", and the first such driver in the list
        // wins; an empty suffix matches the first driver.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name;
    }
    return {};
}

std::vector<std::string> ReferenceDrivers() {
    std::vector<std::string> names;
    for (const ReferenceDriver& driver : kReferenceDrivers)
        names.emplace_back(driver.driverName);
    return names;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

long CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind from position 0 matches only at the line's start, so this is a prefix test.
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n', and a last line with no line end is still kept.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Shell(const std::string& command, std::string& output) {
    // Unlike host, this merges standard error into the output.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    output.clear();
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
