// A job, a record or a picture written to standard output ("-", /dev/stdout, /dev/fd/1, or
// the very file standard output is open on) is all that standard output carries: a file or
// a pipe's reader gets exactly the bytes the command writes to a file, and the listing and
// the summary go to standard error.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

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
// test's to try.) Every command that writes a file, a picture or a folder of pictures meets
// every file of the store: the database keeps them beside the file a link leads to, by that
// file's name, and a folder made where it looks for its journal takes the store as a file
// does.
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
    // The default store's folder is there, the store not yet: it is kept all the same.
    std::filesystem::create_directories(File("data/tarn"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const HostRun run = host(row.command, row.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run.errors, ": cannot write '")) << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_TRUE(Read(File("machine.db")) == before) << "the store changed";
    }

    // FILE stands for the name; a folder of pictures is refused as the folder it would make.
    const struct {
        const char* command;
        bool folder;
    } kWriters[] = {
        {"render Office --out FILE", false},
        {"record Office --set orientation=2 --out FILE", false},
        {"record convert Office --out FILE", false},
        {"sheet Office --document --do ok --out FILE", false},
        {"job Office --png FILE", false},
        {"dialog 1000 --module TARNRES.DLL --png FILE", false},
        {"sheet Office --document --png FILE --do ok", true},
        {"sheet Office --document --do png=FILE --do ok", true},
    };
    // The store named as it is, and through a link: the database keeps its files beside the
    // file the link leads to.
    ASSERT_EQ(::symlink("machine.db", File("link.db").c_str()), 0);
    const struct {
        const char* store;
        const char* file;
        const char* is;
    } kNames[] = {
        {"machine.db", "machine.db", "the machine's store 'machine.db'"},
        {"machine.db", "machine.db-wal", "the write-ahead log of the machine's store 'machine.db'"},
        {"machine.db", "machine.db-shm",
         "the shared-memory index of the machine's store 'machine.db'"},
        {"machine.db", "machine.db-journal", "the journal of the machine's store 'machine.db'"},
        {"link.db", "machine.db-wal", "the write-ahead log of the machine's store 'link.db'"},
        {"link.db", "machine.db-shm", "the shared-memory index of the machine's store 'link.db'"},
        {"link.db", "machine.db-journal", "the journal of the machine's store 'link.db'"},
    };
    for (const auto& writer : kWriters) {
        for (const auto& name : kNames) {
            std::string command = writer.command;
            command.replace(command.find("FILE"), 4, name.file);
            SCOPED_TRACE("--store " + std::string(name.store) + " " + command);
            const HostRun run = host("--store " + std::string(name.store) + " " + command);
            EXPECT_EQ(run.exitCode, 1) << run.output;
            const std::string refused =
                writer.folder ? "cannot make the folder '" + std::string(name.file) +
                                    "' for the pictures: it is " + name.is
                              : "cannot write '" + std::string(name.file) + "': it is " + name.is;
            EXPECT_TRUE(Has(run.errors, refused)) << run.errors;
            EXPECT_TRUE(Read(File("machine.db")) == before) << "the store changed";
            EXPECT_FALSE(std::filesystem::exists(File("machine.db-journal")))
                << "a file or folder was made where the database looks for its journal";
        }
    }
    EXPECT_TRUE(Has(host("printer list").output, "Office")) << "the printers are gone";
    EXPECT_FALSE(std::filesystem::exists(File("machine.db-journal"))) << "a job was written";
}

// No listing is written over the store either, whatever the shell opened standard output or
// standard error on ("1<>s.db", ">> s.db", a file the database keeps beside it, the store by
// the file a link leads to): every command, the help and the version too, is refused before
// it prints, on the other stream, and the store is left as it was. Every command meets the
// store itself; the other streams, which the same check judges, meet a listing that reads
// the store, one that does not, and the help.
TEST_F(StandardOutputTest, NoListingIsWrittenOverTheStore) {
    Add("Office", DriverNamed("VQL"));
    ASSERT_EQ(host("render Office --out job.prn").exitCode, 0);
    ASSERT_EQ(::symlink("machine.db", File("link.db").c_str()), 0);
    const std::string kListings[] = {
        "caps Office",
        "printer list",
        "--help",
        "module",
        "registry list 'HKLM\\Software'",
        "profile list Intl",
        "machine show",
        "form list",
        "fonts Office",
        std::string("ttf ") + TARN_FONT_DEJAVUSANS,
        "dialog 1000",
        "record Office",
        "sheet Office --document --do ok",
        "job Office",
        "pipeline Office",
        "render Office --out job.prn",
        "dump job.prn",
        "--version",
    };
    const struct {
        const char* stream; // the shell's redirection
        bool errors;        // whether it is standard error that is the store's
        const char* file;   // the store's file it opens, as the shell names it
        const char* is;
        size_t listings; // how many of the listings, from the first, meet it
    } kStreams[] = {
        {"1<>machine.db", false, "machine.db", "the machine's store", std::size(kListings)},
        {">>machine.db", false, "machine.db", "the machine's store", 3},
        {">>machine.db-journal", false, "machine.db-journal", "the journal of the machine's store",
         3},
        {"2>>machine.db", true, "machine.db", "the machine's store", 3},
        {"--store link.db ... >>machine.db-wal", false, "machine.db-wal",
         "the write-ahead log of the machine's store 'link.db'", 3},
    };
    const std::string before = Read(File("machine.db"));
    for (const auto& stream : kStreams) {
        for (size_t i = 0; i < stream.listings; ++i) {
            std::string line = std::string(stream.stream);
            std::string store;
            if (const size_t dots = line.find(" ... "); dots != std::string::npos) {
                store = line.substr(0, dots) + " ";
                line = line.substr(dots + 5);
            }
            const std::string command = store + kListings[i];
            SCOPED_TRACE(command + " " + line);
            std::string output;
            // The shell keeps the command's streams apart from the test's.
            Run("( ( TARNHOST " + command + " " + line + "; echo $? >code.txt ) >out.txt " +
                    "2>err.txt )",
                output);
            EXPECT_EQ(Read(File("code.txt")), "1\n");
            const std::string told = Read(File(stream.errors ? "out.txt" : "err.txt"));
            EXPECT_TRUE(Has(told, "cannot write '" +
                                      std::filesystem::canonical(File(stream.file)).string() +
                                      "' (standard " + (stream.errors ? "error" : "output") +
                                      "): it is " + stream.is))
                << told;
            EXPECT_TRUE(Read(File("machine.db")) == before) << "the store changed";
            // What the shell made beside the store holds nothing of the listing.
            if (std::string(stream.file) != "machine.db") {
                EXPECT_EQ(Read(File(stream.file)), "");
            }
        }
    }
    EXPECT_TRUE(Has(host("printer list").output, "Office")) << "the printers are gone";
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
