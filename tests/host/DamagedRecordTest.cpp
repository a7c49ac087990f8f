// A printer's default settings record is outside data twice over: a person hands it to
// `printer add`, and the machine's store keeps it for every application that asks the driver
// for the printer's defaults. Damaged copies of a sound record are refused where they come in,
// with the reason; one that is in the store all the same is not handed out: the driver gives
// the printer's defaults instead and says why on standard error. Either way no command answers
// with exit 0 and settings other than those the record holds.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kPrinterKey = "'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void PutWord(std::string& record, size_t at, uint16_t value) {
    record[at] = char(value & 0xFF);
    record[at + 1] = char(value >> 8);
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

// A sound record's copy with one thing wrong, and what `printer add` says of it (empty: the
// record is taken).
struct Damage {
    const char* what;
    std::function<void(std::string&)> change;
    const char* refusal;
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"a bit of the compressed settings", [](std::string& r) { r[300] = char(r[300] ^ 0x04); },
         "bytes) cannot be read"},
        {"the last byte of the settings",
         [](std::string& r) {
             const size_t length = uint8_t(r[266]) | uint8_t(r[267]) << 8;
             r[270 + length - 1] = char(r[270 + length - 1] ^ 0x01);
         },
         "cannot be read"},
        {"the private header's size", [](std::string& r) { PutWord(r, 222, 47); },
         "its private header size is 47, not 46"},
        {"the record size", [](std::string& r) { PutWord(r, 220, 1164); },
         "its record size is 1164, not 1172"},
        {"the settings' capacity", [](std::string& r) { PutWord(r, 268, 0x0386 ^ 0x0100); },
         "its settings capacity is 646, not 902"},
        {"the settings' length", [](std::string& r) { PutWord(r, 266, 903); },
         "its settings would be 903 bytes, more than the 902 they have room for"},
        {"the orientation", [](std::string& r) { PutWord(r, 76, 3); },
         "its orientation is 3, out of its range 1 to 2"},
        {"the copies", [](std::string& r) { PutWord(r, 86, 0x8001); },
         "its copies is -32767, out of its range 1 to 32767"},
        {"the colour", [](std::string& r) { PutWord(r, 92, 6); },
         "its colour is 6, out of its range 1 to 2"},
        {"the duplex", [](std::string& r) { PutWord(r, 94, 0); },
         "its duplex is 0, out of its range 1 to 3"},
        {"the form name's end",
         [](std::string& r) {
             r[74] = char(r[74] | 0x01); // DM_FORMNAME
             for (size_t unit = 0; unit < 32; ++unit)
                 PutWord(r, 102 + 2 * unit, 'X');
         },
         "its form name has no end within 32 characters"},
        // zlib's head broken: neither zlib's data nor the older form.
        {"the settings' head", [](std::string& r) { r[271] = char(r[271] ^ 0x01); },
         "bytes) cannot be read: they do not inflate"},
        // Another version's layout: the driver takes no such record for a printer's default.
        {"the format (another version's layout)", [](std::string& r) { PutWord(r, 262, 5); },
         "it is not a record of this driver (spec version 1025, 220 + 952 bytes, format 5; this "
         "driver's are 1025, 220 + 952 and 4)"},
        // Not damage that the record can tell: another driver's record, whose public fields
        // the driver converts.
        {"the driver tag", [](std::string& r) { r[230] = char(r[230] ^ 0x20); }, ""},
        {"the document stamp", [](std::string& r) { r[257] = char(r[257] ^ 0x10); }, ""},
    };
    return damages;
}

class DamagedRecordTest : public HostProgramTest {
protected:
    void SetUp() override {
        Add("Office", DriverNamed("VQL"));
        ASSERT_EQ(host("record Office --set orientation=2 --out landscape.rec").exitCode, 0);
        sound_ = Read(File("landscape.rec"));
        ASSERT_EQ(sound_.size(), 1172u);
    }
    // What the driver hands an application for the printer (the device name left out).
    std::string Defaults(const std::string& printer) {
        const HostRun run = host("record '" + printer + "'");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return run.output.substr(run.output.find('\n', run.output.find("device-name")));
    }
    // Puts the bytes into the store as the printer's default record, past `printer add`.
    void Store(const std::string& printer, const std::string& record) {
        ASSERT_EQ(host("registry set " + kPrinterKey + printer + "' 'Default DevMode' binary " +
                       Hex(record))
                      .exitCode,
                  0);
    }
    std::string sound_;
};

TEST_F(DamagedRecordTest, PrinterAddRefusesADamagedRecordWithTheReason) {
    int n = 0;
    for (const Damage& damage : Damages()) {
        SCOPED_TRACE(damage.what);
        std::string record = sound_;
        damage.change(record);
        Write(File("damaged.rec"), record);
        const std::string name = "P" + std::to_string(n++);
        const HostRun run = host("printer add " + name + " --driver '" + DriverNamed("VQL") +
                                 "' --port LPT1: --devmode damaged.rec");
        if (*damage.refusal) {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            const bool foreign = Has(damage.refusal, "not a record of this driver");
            EXPECT_EQ(run.errors.rfind(
                          std::string("tarnhost printer add: 'damaged.rec' ") +
                              (foreign ? "cannot be the printer's default: " : "is damaged: "),
                          0),
                      0u)
                << run.errors;
            EXPECT_TRUE(Has(run.errors, damage.refusal)) << run.errors;
            EXPECT_EQ(host("printer show " + name).exitCode, 1) << "no printer is left behind";
        } else {
            // Taken: the driver reads it as it is, or says why it gives the defaults instead.
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            const HostRun answer = host("record " + name);
            EXPECT_TRUE(Has(answer.output, "  orientation: 2\n") ||
                        Has(answer.errors, "its default settings record is not taken"))
                << answer.output << answer.errors;
        }
    }
    // The sound record goes in and comes back out as it went in: landscape.
    Add("Landscape", DriverNamed("VQL"), "--devmode landscape.rec");
    const HostRun run = host("record Landscape");
    EXPECT_TRUE(Has(run.output, "  orientation: 2\n")) << run.output;
    EXPECT_EQ(run.errors, "");
}

// What is in the store already (written by an older host, or by any program that sets a
// printer's default) meets the same check where the driver hands it out.
TEST_F(DamagedRecordTest, AStoredRecordThatFailsTheCheckGivesTheDefaultsAndSaysWhy) {
    const std::string defaults = Defaults("Office");
    Add("Stored", DriverNamed("VQL"), "--devmode landscape.rec");
    ASSERT_TRUE(Has(host("record Stored").output, "  orientation: 2\n"));
    for (const Damage& damage : Damages()) {
        if (!*damage.refusal)
            continue;
        SCOPED_TRACE(damage.what);
        std::string record = sound_;
        damage.change(record);
        Store("Stored", record);
        for (const char* command : {"record Stored", "record convert Stored"}) {
            SCOPED_TRACE(command);
            const HostRun run = host(std::string(command) + " --out out.rec");
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors.rfind("[debug] printer 'Stored': its default settings record "
                                       "is not taken: ",
                                       0),
                      0u)
                << run.errors;
            EXPECT_TRUE(Has(run.errors, damage.refusal)) << run.errors;
            EXPECT_TRUE(Has(run.errors, "; the printer's defaults stand instead\n")) << run.errors;
            // record convert asks the driver twice (the output starts as its own record): the
            // person is told once.
            EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
            EXPECT_NE(Read(File("out.rec")), record) << "the damaged bytes go out";
            EXPECT_EQ(Defaults("Stored"), defaults);
        }
        const HostRun caps = host("caps Stored papers");
        EXPECT_EQ(caps.exitCode, 0) << caps.errors;
        EXPECT_TRUE(Has(caps.output, "papers: 18\n")) << caps.output;
    }
    // A record that is not this driver's layout is not taken either, and the person sees why.
    std::string other = sound_;
    PutWord(other, 262, 5);
    Store("Stored", other);
    const HostRun run = host("record Stored");
    EXPECT_TRUE(Has(run.errors, "it is not a record of this driver (spec version 1025, 220 + "
                                "952 bytes, format 5; this driver's are 1025, 220 + 952 and 4)"))
        << run.errors;
    EXPECT_EQ(Defaults("Stored"), defaults);
}

// A record handed in whose private part names another driver (one bit of its driver tag) gives
// the driver only its public fields: a watermark or pages per sheet it carries are gone. Every
// command that hands the driver the record says so once; the sound record draws no word.
TEST_F(DamagedRecordTest, ARecordWhosePrivatePartIsAnotherDriversIsSaidSo) {
    std::string tagged = sound_;
    tagged[230] = char(tagged[230] ^ 0x20);
    Write(File("tagged.rec"), tagged);
    const std::string note = "[debug] printer 'Office': the settings record handed in carries a "
                             "private part that is not this driver's (its driver tag is 'Tarn "
                             "COlorLaser 5600 VQL'); only its public fields are read, and the "
                             "other settings are the printer's\n";
    for (const char* command :
         {"record Office --in FILE", "record convert Office --in FILE", "job Office --in FILE",
          "sheet Office --document --in FILE --do ok"}) {
        for (const char* file : {"tagged.rec", "landscape.rec"}) {
            std::string arguments = command;
            arguments.replace(arguments.find("FILE"), 4, file);
            SCOPED_TRACE(arguments);
            const HostRun run = host(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors, std::string(file) == "tagged.rec" ? note : "");
        }
    }
}

} // namespace
