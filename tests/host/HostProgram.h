// The host program as a person installs and runs it: tarnhost with the module, its resource
// library and the reference printer's data files in a folder of the suite's own (and none of
// the test libraries that other suites put beside the module), run with shell words in the
// test's folder on a store of the test's own, its standard output and error kept apart.
#pragma once

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct HostRun {
    int exitCode;
    std::string output; // standard output
    std::string errors; // standard error
};

class HostProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Runs tarnhost with the arguments (shell words) in the test's folder on the test's store,
    // with the environment's words (VARIABLE=value) for tarnhost alone.
    HostRun host(const std::string& arguments, const std::string& environment = "");
    // Adds the reference printer of the driver as NAME (its spooler's name), with the
    // options after it (a default record, say).
    void Add(const std::string& name, const std::string& driverName,
             const std::string& options = "");
    // A file of the test's folder.
    std::string File(const std::string& name) const { return dir_.file(name); }

    static TempDir* install_;
    TempDir dir_;
};

// The shell words that start the tarnhost of the folder, with the environment's words (a
// library to preload, say: for tarnhost alone, not the program that times it). A run that
// outlasts any command of the tests is ended by force with the exit code kHostHung, so that
// a hang fails its test, named, instead of stalling the whole run.
std::string TarnhostIn(const std::string& folder, const std::string& environment = "");
constexpr int kHostHung = 124;
// The run's errors, with a note when it was ended as hung.
std::string WithHangNote(const HostRun& run, const std::string& arguments);

// The reference printer's driver whose name ends in the suffix ("VQL", "PS", "XL").
std::string DriverNamed(const std::string& suffix);
// The name of every reference driver.
std::vector<std::string> ReferenceDrivers();

bool Has(const std::string& text, const std::string& part);
// How many of the lines start with the prefix.
long CountStarting(const std::vector<std::string>& lines, const std::string& prefix);
// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// A file's bytes as a text; empty when it cannot be read.
std::string Read(const std::string& file);
// Runs a shell command and answers its exit code, its standard output and error together in
// output.
int Shell(const std::string& command, std::string& output);
