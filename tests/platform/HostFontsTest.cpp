// The host program's view of a printer's font storage locations and of font data files.
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
// The entries come from the TARN_REFERENCE_DRIVERS build definition, and the test uses only the
// first one.
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

class HostFontsTest : public ::testing::Test {
protected:
    struct Run {
        int exitCode;
        std::string output;
    };

    // tarnhost on a store of the test's own.
    Run host(const std::string& arguments) {
        // The store, the data directory and HOME all point into the test's own folder, so the
        // command never touches the caller's store; 2>&1 puts error text into the captured output.
        std::string command = "TARN_STORE='" + dir_.file("machine.db") + "' XDG_DATA_HOME='" +
                              dir_.file("data") + "' HOME='" + dir_.file("home") + "' " +
                              testBinaryDir() + "/tarnhost " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        // If popen fails, the output stays empty and the exit code is -1.
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        int status = pipe ? pclose(pipe) : -1;
        // A command killed by a signal, rather than exiting, also gives -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }
    // Turns the slashes into backslashes, the form the host prints paths in.
    std::string windows(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    TempDir dir_;
};

// Writes values little-endian, lowest byte first.
void put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A font data file of one font: 36-byte header, "Cart" and "Me", a record of one code with
// its name and selection text, and "TND".
std::vector<uint8_t> oneFont() {
    // This covers the 36-byte header plus "Cart\0" (5 bytes) and "Me\0" (3 bytes). The single font
    // record starts at offset 44.
    std::vector<uint8_t> b(36 + 5 + 3, 0);
    // This 44 is printed by the dump as "directory length: 44".
    put32(b, 4, 44);
    put32(b, 8, 3);
    // The title is 5 bytes (with its zero) at offset 36. The creator is 3 bytes at 41, right after
    // it (36 + 5).
    put16(b, 12, 5);
    put32(b, 14, 36);
    put16(b, 18, 3);
    put32(b, 20, 41);
    put32(b, 24, 0x10000);
    put32(b, 28, 1);
    // The record's offset appears in the output as "font 0 at 44".
    put32(b, 32, 44);
    // The 8 bytes include the zero that ends each string.
    std::copy_n("Cart\0Me", 8, b.begin() + 36);
    std::vector<uint8_t> record(28, 0);
    // The record's offsets count from its own start: the name (6 bytes, "Serif\0") is at 28, right
    // after the 28-byte record. The selection text (5 bytes) is at 34 (28 + 6).
    put32(record, 0, 28);
    put16(record, 4, 6);
    put32(record, 6, 28);
    put16(record, 10, 5);
    put32(record, 12, 34);
    put16(record, 16, 700);
    record[20] = 0x11;
    record[21] = 0x82;
    put16(record, 24, 1);
    put16(record, 26, 101);
    b.insert(b.end(), record.begin(), record.end());
    // The length 14 is given explicitly so the embedded zeros are kept: 6 + 5 bytes of strings,
    // then the 3-byte "TND" trailer.
    for (char c : std::string("Serif\0\x1B(3T\0TND", 14))
        b.push_back(uint8_t(c));
    return b;
}

TEST_F(HostFontsTest, APrintersLocationsAndAFileDecoded) {
    const std::vector<uint8_t> bytes = oneFont();
    std::ofstream(dir_.file("tqdim001.tnd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The reference printer's data file, which the module sets the printer up from, in the
    // driver's folder: the font files the printer's data names relative to it lie there.
    std::filesystem::copy_file(testBinaryDir() + "/" + kReferenceDrivers[0].dataFile,
                               dir_.file("model.dat"));
    // Each setup step must succeed before the fonts listing is checked.
    ASSERT_EQ(host("printer add Office --driver 'Tarn Colour' --port LPT1: --data-file '" +
                   dir_.file("model.dat") + "' --config-file '" + windows(dir_.file("TARNUI.DLL")) +
                   "'")
                  .exitCode,
              0);
    ASSERT_EQ(host("printer set-data Office DIMMFonts1 sz tqdim001.tnd").exitCode, 0);
    ASSERT_EQ(host("printer set-data Office DiskFonts2 sz 'C:\\missing.tnd'").exitCode, 0);
    ASSERT_EQ(host("printer set-data Office DisabledMSDs dword 0x2000").exitCode, 0);

    Run run = host("fonts Office");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& out = run.output;
    EXPECT_NE(out.find("MassStorageFonts: (missing)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("location 0 ROMAddOnFonts1 (ROM add-on, key 0x1A0): no file\n"
                       "  path: (none)\n"),
              std::string::npos)
        << out;
    // A path that cannot be read is still listed, with a note, and the command still exits 0.
    EXPECT_NE(out.find("location 3 DiskFonts2 (disk, key 0x1A5): no file\n"
                       "  path: C:\\missing.tnd\n  (the file cannot be read)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("location 6 DIMMFonts1 (DIMM, key 0x1A6): switched off\n  path: " +
                       windows(dir_.file("tqdim001.tnd")) +
                       "\n  revision: 3\n  title: \"Cart\"\n  creator: \"Me\"\n  fonts: 1\n"
                       "    font 0 at 44: \"Serif\" off weight 700 italic 0 attribute 0x11 kind 2 "
                       "height 0 codes 101 selection \"\\x1B(3T\"\n"),
              std::string::npos)
        << out;

    run = host("fonts dump '" + dir_.file("tqdim001.tnd") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("reserved: 0x00000000\ndirectory length: 44\nrevision: 3\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("format: 0x00010000\nfonts: 1\n"), std::string::npos);
    EXPECT_NE(run.output.find("trailer: TND\n"), std::string::npos);

    // A damaged directory is told, not read, and the command fails.
    std::vector<uint8_t> damaged = bytes;
    // With 1000 fonts, the directory no longer fits in the file, so the dump must refuse it.
    put32(damaged, 28, 1000);
    std::ofstream(dir_.file("bad.tnd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    run = host("fonts dump '" + dir_.file("bad.tnd") + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("is damaged: its directory of 44 bytes for 1000 fonts does not fit "
                              "the file"),
              std::string::npos)
        << run.output;

    // A missing argument is a usage error (2). An unknown printer or an absent file fails with 1.
    EXPECT_EQ(host("fonts").exitCode, 2);
    EXPECT_EQ(host("fonts Nobody").exitCode, 1);
    EXPECT_EQ(host("fonts dump '" + dir_.file("none.tnd") + "'").exitCode, 1);
}

} // namespace
