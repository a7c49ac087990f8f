// A job, a record or a picture written to standard output ("-", /dev/stdout, /dev/fd/1, or
// the very file standard output is open on) is all that standard output carries: a file or
// a pipe's reader gets exactly the bytes the command writes to a file, and the listing and
// the summary go to standard error.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class StandardOutputTest : public HostProgramTest {
protected:
    // Runs a shell line in the test's folder, TARNHOST in it the tarnhost of the suite on the
    // test's store: its exit code, its standard output and error in output.
    int Run(std::string line, std::string& output) {
        line.replace(line.find("TARNHOST"), 8, TarnhostIn(install_->path()));
        return Shell("cd '" + dir_.path() + "' && export TARN_STORE='" + File("machine.db") +
                         "' XDG_DATA_HOME='" + File("data") + "' && " + line,
                     output);
    }
};

// A job's bytes with the time its job-control header tells blanked: two runs of one command
// differ in it alone.
std::string WithoutClock(std::string job) {
    const std::string stamp = "JobAcct4=";
    if (const size_t at = job.find(stamp); at != std::string::npos && at < 1000)
        job.replace(at + stamp.size(), 14, 14, '#');
    return job;
}

TEST_F(StandardOutputTest, EveryFileNamedAsStandardOutputGetsTheFilesBytesAlone) {
    Add("Office", DriverNamed("VQL"));
    const struct {
        std::string command; // FILE stands for the file's name
        std::string listed;  // a part of what the command prints besides, on standard error
    } rows[] = {
        {"render Office --out FILE", " bytes to "},
        {"record Office --set orientation=2 --out FILE", "record size: 1172"},
        {"record convert Office --out FILE", "converted (default): 1172 bytes"},
        {"sheet Office --document --do page=5 --do click=1032 --do ok --out FILE",
         "sheet closed with OK"},
        {"job Office --png FILE", "pages ended: 1"},
        {"dialog 1000 --module TARNRES.DLL --png FILE", "#1021 "},
    };
    const auto with = [](std::string command, const std::string& file) {
        return command.replace(command.find("FILE"), 4, file);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const HostRun made = host(with(row.command, "made.bin"));
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        const std::string bytes = WithoutClock(Read(File("made.bin")));
        ASSERT_GT(bytes.size(), 100u);
        ASSERT_TRUE(Has(made.output, row.listed)) << made.output;
        // The names of standard output, and a file that is standard output too.
        for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "out.bin"}) {
            SCOPED_TRACE(name);
            const HostRun run = host(with(row.command, name) + " > out.bin");
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_TRUE(WithoutClock(Read(File("out.bin"))) == bytes)
                << Read(File("out.bin")).size() << " bytes, not the " << bytes.size()
                << " of the file; starting " << Read(File("out.bin")).substr(0, 80);
            EXPECT_TRUE(Has(run.errors, row.listed)) << run.errors;
        }
    }
    // The record on standard output is one that record takes in.
    ASSERT_EQ(host("record Office --set orientation=2 --out /dev/stdout > r.rec").exitCode, 0);
    const HostRun taken = host("record Office --in r.rec");
    EXPECT_EQ(taken.exitCode, 0) << taken.errors;
    EXPECT_TRUE(Has(taken.output, "  orientation: 2\n")) << taken.output;
}

// No command writes its file over the machine's store or a file its database keeps beside
// it: the store chosen by --store, by TARN_STORE or by default, named as the person names it
// or standing for standard output. The command is refused before its work, naming what the
// file is, and every printer is still there. (The other names of a file are the writer's
// test's to try.)
TEST_F(StandardOutputTest, NoCommandWritesOverTheStore) {
    Add("Office", DriverNamed("VQL"));
    const std::string store = "it is the machine's store '" + File("machine.db") + "'";
    const struct {
        std::string command;
        std::string says;
        std::string environment = "";
    } rows[] = {
        {"render Office --out machine.db", store},
        {"render Office --out - >>machine.db", store},
        {"render Office --out machine.db-wal", "it is the write-ahead log of the machine's store"},
        {"render Office --out machine.db-journal", "it is the journal of the machine's store"},
        {"record Office --set orientation=2 --out machine.db", store},
        {"record convert Office --out machine.db", store},
        {"sheet Office --document --do ok --out machine.db-shm",
         "it is the shared-memory index of the machine's store"},
        {"job Office --png machine.db", store},
        {"dialog 1000 --module TARNRES.DLL --png machine.db", store},
        {"--store other.db render Office --out other.db", "it is the machine's store 'other.db'"},
        {"render Office --out data/tarn/machine.db",
         "it is the machine's store '" + File("data") + "/tarn/machine.db'", "-u TARN_STORE"},
    };
    const std::string before = Read(File("machine.db"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const HostRun run = host(row.command, row.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run.errors, ": cannot write '")) << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_TRUE(Read(File("machine.db")) == before) << "the store changed";
    }
    EXPECT_TRUE(Has(host("printer list").output, "Office")) << "the printers are gone";
    EXPECT_FALSE(std::filesystem::exists(File("machine.db-journal"))) << "a job was written";
}

// A pipe's reader gets the job as it comes: Ghostscript reads the PostScript job from its
// standard input and draws both pages, and a record piped on is the record.
TEST_F(StandardOutputTest, APipesReaderGetsTheJobAsItComes) {
    Add("Proofs", DriverNamed("PS"));
    Add("Office", DriverNamed("VQL"));
    ASSERT_EQ(host("render Proofs --pages 2 --postscript-only --out job.ps").exitCode, 0);
    std::string output;
    // The shell keeps tarnhost's exit code and standard error apart from the reader's.
    EXPECT_EQ(Run("{ TARNHOST render Proofs --pages 2 --postscript-only --out /dev/stdout "
                  "2>render.txt; echo $? >code.txt; } | "
                  "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox -",
                  output),
              0)
        << output;
    EXPECT_EQ(Read(File("code.txt")), "0\n") << Read(File("render.txt"));
    EXPECT_FALSE(Has(output, "Error")) << output;
    EXPECT_TRUE(Has(output, "%%[Page: 2]%%")) << output;
    EXPECT_TRUE(Has(Read(File("render.txt")), "Proofs: 2 pages at 600 dpi through GPostScript, " +
                                                  std::to_string(Read(File("job.ps")).size()) +
                                                  " bytes to /dev/stdout"))
        << Read(File("render.txt"));

    ASSERT_EQ(host("render Office --out job.bin").exitCode, 0);
    ASSERT_EQ(host("record Office --out office.rec").exitCode, 0);
    for (const char* line : {"TARNHOST render Office --out - 2>/dev/null | cat >piped.bin",
                             "TARNHOST record Office --out - 2>/dev/null | cat >piped.rec"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line, output), 0) << output;
    }
    EXPECT_TRUE(WithoutClock(Read(File("piped.bin"))) == WithoutClock(Read(File("job.bin"))))
        << Read(File("piped.bin")).size() << " bytes, not " << Read(File("job.bin")).size();
    EXPECT_EQ(Read(File("piped.rec")), Read(File("office.rec")));
}

} // namespace
