// A settings record is outside data: a person hands it to the commands that take one for a
// document or as a printer's default, and the machine's store keeps a printer's default for
// every application that asks the driver for it. Every command acts on the driver's one
// verdict on a record and says it in the same words: damage the driver would read past is
// refused everywhere, a private part it does not read (or none at all) is said where a
// document takes the public fields, and no printer's default lacks the driver's settings. One
// that is in the store
// all the same is not handed out: the driver gives the printer's defaults instead and says why
// on standard error. Either way no command answers with exit 0 and settings other than those
// the record holds without saying so.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Bytes as zlib's data in one stored block, which inflates to them.
std::string Stored(const std::string& bytes) {
    std::string data = "\x78\x01\x01"; // zlib's head, then the last block, stored
    PutWord(data.append(4, '\0'), 3, uint16_t(bytes.size()));
    PutWord(data, 5, uint16_t(~bytes.size()));
    data += bytes;
    uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t check = b << 16 | a;
    for (int shift : {24, 16, 8, 0})
        data += char(check >> shift & 0xFF);
    return data;
}

// What the driver's one verdict on a record makes every command that takes one do.
enum class Verdict {
    // Taken as it is, without a word.
    kTaken,
    // The driver reads only its public fields (a private part of another driver's, settings it
    // cannot read, or no private part at all): a document takes them with the words on
    // standard error; no printer's default.
    kPublicOnly,
    // Damage the driver would read past: no command takes it.
    kDamaged,
};

// A sound record's copy with one thing wrong, the verdict on it, and the words that say why
// (a part of them where they count bytes of the settings). A conversion between this
// driver's records (record convert's --mode convert) takes only a record of the driver's
// layout, whoever's its private part is.
struct Damage {
    const char* what;
    std::function<void(std::string&)> change;
    Verdict verdict;
    const char* words;
    bool driversLayout = true;
};

// The sound record's public part cut to size bytes, with a private part of bytes that are no
// driver's settings after it (none for 0).
std::function<void(std::string&)> Shortened(uint16_t size, uint16_t foreign) {
    return [size, foreign](std::string& r) {
        r.resize(size);
        r.append(foreign, 'F');
        PutWord(r, 68, size);
        PutWord(r, 70, foreign);
    };
}

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"a bit of the compressed settings", [](std::string& r) { r[300] = char(r[300] ^ 0x04); },
         Verdict::kPublicOnly, "the record's private part is damaged (its settings ("},
        {"the last byte of the settings",
         [](std::string& r) {
             const size_t length = uint8_t(r[266]) | uint8_t(r[267]) << 8;
             r[270 + length - 1] = char(r[270 + length - 1] ^ 0x01);
         },
         Verdict::kPublicOnly, "bytes) cannot be read: "},
        // zlib's head broken: neither zlib's data nor the older form.
        {"the settings' head", [](std::string& r) { r[271] = char(r[271] ^ 0x01); },
         Verdict::kPublicOnly, "bytes) cannot be read: "},
        // Settings that inflate, but into nothing the driver reads as settings.
        {"settings that are none",
         [](std::string& r) {
             const std::string data = Stored("these bytes hold no settings");
             r.replace(270, data.size(), data);
             PutWord(r, 266, uint16_t(data.size()));
         },
         Verdict::kPublicOnly,
         "the record's private part is damaged (its settings (39 bytes) cannot be read: they "
         "inflate, but into no settings the driver reads)"},
        {"the settings' length", [](std::string& r) { PutWord(r, 266, 903); }, Verdict::kPublicOnly,
         "the record's private part is damaged (its settings would be 903 bytes, more than the "
         "902 they have room for)"},
        // A private part whose tag names another driver: the driver reads the public fields.
        {"the driver tag", [](std::string& r) { r[230] = char(r[230] ^ 0x20); },
         Verdict::kPublicOnly,
         "the record's private part is not this driver's (its driver tag is 'Tarn COlorLaser "
         "5600 VQL')"},
        // The private header's sizes and format, which the driver reading a settings tree
        // does not look at: it would read the settings as if nothing were wrong.
        {"the record size", [](std::string& r) { PutWord(r, 220, 0x0494 ^ 0x5a); },
         Verdict::kDamaged, "its record size is 1230, not 1172"},
        {"the private header's size", [](std::string& r) { r[222] = char(r[222] ^ 0x5a); },
         Verdict::kDamaged, "its private header size is 116, not 46"},
        {"the format", [](std::string& r) { r[262] = char(r[262] ^ 0x5a); }, Verdict::kDamaged,
         "its format is 94, not 4"},
        {"the settings' capacity", [](std::string& r) { r[268] = char(r[268] ^ 0x5a); },
         Verdict::kDamaged, "its settings capacity is 988, not 902"},
        {"the version", [](std::string& r) { r[64] = char(r[64] ^ 0x5a); }, Verdict::kDamaged,
         "its version is 1115, not 1025"},
        // Public fields marked with values the driver would take for others.
        {"the orientation", [](std::string& r) { PutWord(r, 76, 3); }, Verdict::kDamaged,
         "its orientation is 3, out of its range 1 to 2"},
        {"the copies", [](std::string& r) { PutWord(r, 86, 0xBC8F); }, Verdict::kDamaged,
         "its copies is -17265, out of its range 1 to 32767"},
        {"the colour", [](std::string& r) { PutWord(r, 92, 6); }, Verdict::kDamaged,
         "its colour is 6, out of its range 1 to 2"},
        {"the duplex", [](std::string& r) { PutWord(r, 94, 0); }, Verdict::kDamaged,
         "its duplex is 0, out of its range 1 to 3"},
        {"the form name's end",
         [](std::string& r) {
             r[74] = char(r[74] | 0x01); // DM_FORMNAME
             for (size_t unit = 0; unit < 32; ++unit)
                 PutWord(r, 102 + 2 * unit, 'X');
         },
         Verdict::kDamaged, "its form name has no end within 32 characters"},
        // No private part: all a document has is its public fields, and the driver reads
        // them, as it reads those of a private part that is not its own.
        {"the private part cut off", Shortened(220, 0), Verdict::kPublicOnly,
         "the record has no private part with settings: it is not a record of this driver "
         "(version 1025, 220 + 0 bytes; this driver's are 1025, 220 + 952 and format 4)",
         false},
        {"an older record of 156 bytes",
         [](std::string& r) {
             Shortened(156, 0)(r);
             PutWord(r, 64, 0x0400);
         },
         Verdict::kPublicOnly,
         "the record has no private part with settings: it is not a record of this driver "
         "(version 1024, 156 + 0 bytes; this driver's are 1025, 220 + 952 and format 4)",
         false},
        {"another driver's private part after 156 bytes", Shortened(156, 64), Verdict::kPublicOnly,
         "the record's private part is not this driver's (it follows a public part of 156 "
         "bytes, not 220)",
         false},
        {"another driver's private part after 219 bytes", Shortened(219, 64), Verdict::kPublicOnly,
         "the record's private part is not this driver's (it follows a public part of 219 "
         "bytes, not 220)",
         false},
        // The compressed length against the settings after it: past their end the driver
        // would read past what lies there, short of it the settings cannot be read.
        {"a compressed length past the settings' end",
         [](std::string& r) {
             PutWord(r, 266, uint16_t((uint8_t(r[266]) | uint8_t(r[267]) << 8) + 5));
         },
         Verdict::kDamaged, "its compressed length is "},
        {"a compressed length that cuts the settings short",
         [](std::string& r) {
             PutWord(r, 266, uint16_t((uint8_t(r[266]) | uint8_t(r[267]) << 8) - 5));
         },
         Verdict::kPublicOnly, "cuts its settings short: they end after "},
        {"a compressed length of 0", [](std::string& r) { PutWord(r, 266, 0); },
         Verdict::kPublicOnly,
         "the record's private part is damaged (its compressed length of 0 cuts its settings "
         "short: they end after "},
        {"no settings",
         [](std::string& r) {
             PutWord(r, 266, 0);
             std::fill(r.begin() + 270, r.end(), '\0');
         },
         Verdict::kPublicOnly,
         "the record has no private part with settings: its settings are empty (their "
         "compressed length is 0)"},
        // A print quality that is neither a resolution nor one of the four presets.
        {"a print quality of -5",
         [](std::string& r) {
             r[73] = char(r[73] | 0x04); // DM_PRINTQUALITY
             PutWord(r, 90, uint16_t(-5));
         },
         Verdict::kDamaged,
         "its print quality is -5, neither a resolution nor a quality preset (-4 to -1)"},
        // Not damage: the stamps, and the version of the settings, which a settings tree of
        // another version reads past as the model's own.
        {"the document stamp", [](std::string& r) { r[257] = char(r[257] ^ 0x10); },
         Verdict::kTaken, ""},
        {"the settings' version", [](std::string& r) { PutWord(r, 264, 51); }, Verdict::kTaken, ""},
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

// Every command that takes a record acts on the driver's one verdict, and says it in the same
// words: a document's record (record, record convert, render, sheet, job and pipeline --in)
// is refused when damaged in a way the driver would read past, and taken with the words when
// the driver reads only its public fields; a printer's default (printer add --devmode) is
// taken only when whole, since the printer hands it to every application. A conversion
// between this driver's records (record convert's default mode) refuses one of another
// layout, as the driver does, with the same words and what the driver did; --mode convert351
// converts any.
TEST_F(DamagedRecordTest, EveryRoadActsOnTheOneVerdict) {
    Add("Wide", DriverNamed("XL"));
    ASSERT_EQ(host("record Wide --set orientation=2 --out wide.rec").exitCode, 0);
    std::vector<Damage> damages = Damages();
    const std::string wide = Read(File("wide.rec"));
    damages.push_back({"another driver's record", [&wide](std::string& r) { r = wide; },
                       Verdict::kPublicOnly,
                       "the record's private part is not this driver's (its driver tag is 'Tarn "
                       "ColorLaser 5600 XL')"});
    const std::string publicOnly =
        "; the driver reads only its public fields, and the other settings are the printer's\n";
    const std::string notConverted =
        "; the driver refused the record: --mode convert converts only records of this driver "
        "(error 87), --mode convert351 reads their public fields\n";
    int n = 0;
    std::vector<std::string> refused;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string record = sound_;
        damage.change(record);
        Write(File("damaged.rec"), record);
        for (const std::string road : {"record", "record convert", "record convert351", "render",
                                       "sheet", "job", "pipeline", "printer add"}) {
            // Damage stops every document's command before the driver is loaded, by the one
            // check the others show: the job commands go through the records they read.
            if ((road == "job" || road == "pipeline") && damage.verdict == Verdict::kDamaged)
                continue;
            SCOPED_TRACE(road);
            const bool asDefault = road == "printer add";
            const bool betweenOwn = road == "record convert";
            const std::string name = "P" + std::to_string(n++);
            const std::string arguments =
                road == "render"              ? "render Office --in damaged.rec --out page.pcl"
                : road == "sheet"             ? "sheet Office --document --in damaged.rec --do ok"
                : road == "record convert351" ? "record convert Office --in damaged.rec "
                                                "--mode convert351"
                : asDefault ? "printer add " + name + " --driver '" + DriverNamed("VQL") +
                                  "' --port LPT1: --devmode damaged.rec"
                            : road + " Office --in damaged.rec";
            const HostRun run = host(arguments);
            const std::string command = road == "record convert351" ? "record convert" : road;
            const std::string said = "tarnhost " + command + ": 'damaged.rec'";
            const bool taken = damage.verdict == Verdict::kTaken ||
                               (damage.verdict == Verdict::kPublicOnly && !asDefault &&
                                (!betweenOwn || damage.driversLayout));
            EXPECT_EQ(run.exitCode, taken ? 0 : 1) << run.errors;
            if (damage.verdict == Verdict::kTaken) {
                EXPECT_EQ(run.errors, "");
            } else {
                // One line, the verdict's.
                EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
                EXPECT_TRUE(Has(run.errors, damage.words)) << run.errors;
                const std::string lead = damage.verdict == Verdict::kDamaged ? " is damaged: "
                                         : asDefault ? " cannot be the printer's default: "
                                                     : ": ";
                EXPECT_EQ(run.errors.rfind(said + lead, 0), 0u) << run.errors;
                if (taken) {
                    EXPECT_TRUE(run.errors.ends_with(publicOnly)) << run.errors;
                } else if (damage.verdict == Verdict::kPublicOnly && betweenOwn) {
                    EXPECT_TRUE(run.errors.ends_with(notConverted)) << run.errors;
                }
            }
            if (asDefault && !taken)
                refused.push_back(name);
        }
    }
    // No printer is left behind by a record refused.
    const HostRun list = host("printer list");
    for (const std::string& name : refused)
        EXPECT_FALSE(Has("\n" + list.output, "\n" + name + "\t")) << list.output;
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
        if (damage.verdict == Verdict::kTaken)
            continue;
        SCOPED_TRACE(damage.what);
        std::string record = sound_;
        damage.change(record);
        Store("Stored", record);
        // record with a field set, and record convert with a record, read the record the
        // driver will change in the host's process too: the person is told once all the same.
        for (const char* command :
             {"record Stored", "record convert Stored", "record Stored --set copies=1",
              "record convert Stored --in landscape.rec"}) {
            SCOPED_TRACE(command);
            const HostRun run = host(std::string(command) + " --out out.rec");
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors.rfind("[debug] printer 'Stored': its default settings record "
                                       "is not taken: ",
                                       0),
                      0u)
                << run.errors;
            EXPECT_TRUE(Has(run.errors, damage.words)) << run.errors;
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
    // A record whose sizes say it is longer than what is stored is not read past its end.
    std::string longer = sound_;
    PutWord(longer, 68, 1500);
    PutWord(longer, 70, 10);
    Store("Stored", longer);
    EXPECT_TRUE(Has(host("record Stored").errors,
                    "its default settings record is not taken: it says it has 1510 bytes, more "
                    "than the "));
    // Another driver's record is not taken either, where its settings would be read as this
    // printer's own, and the person sees why.
    Add("Wide", DriverNamed("XL"));
    ASSERT_EQ(host("record Wide --set orientation=2 --out wide.rec").exitCode, 0);
    Store("Stored", Read(File("wide.rec")));
    const HostRun run = host("record Stored");
    EXPECT_EQ(run.errors, "[debug] printer 'Stored': its default settings record is not taken: "
                          "the record's private part is not this driver's (its driver tag is "
                          "'Tarn ColorLaser 5600 XL'); the printer's defaults stand instead\n");
    EXPECT_EQ(Defaults("Stored"), defaults);
}

// A record handed in whose private part names another driver (one bit of its driver tag) gives
// the driver only its public fields: a watermark or pages per sheet it carries are gone. Every
// command that hands the driver the record says so once, on the command's own line; the sound
// record draws no word.
TEST_F(DamagedRecordTest, ARecordWhosePrivatePartIsAnotherDriversIsSaidSo) {
    std::string tagged = sound_;
    tagged[230] = char(tagged[230] ^ 0x20);
    Write(File("tagged.rec"), tagged);
    const std::string note = ": 'tagged.rec': the record's private part is not this driver's "
                             "(its driver tag is 'Tarn COlorLaser 5600 VQL'); the driver reads "
                             "only its public fields, and the other settings are the printer's\n";
    for (const char* command :
         {"record Office --in FILE", "record convert Office --in FILE", "job Office --in FILE",
          "sheet Office --document --in FILE --do ok"}) {
        for (const char* file : {"tagged.rec", "landscape.rec"}) {
            std::string arguments = command;
            arguments.replace(arguments.find("FILE"), 4, file);
            SCOPED_TRACE(arguments);
            const HostRun run = host(arguments);
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            const std::string name = arguments.substr(0, arguments.find(" Office"));
            EXPECT_EQ(run.errors,
                      std::string(file) == "tagged.rec" ? "tarnhost " + name + note : "");
        }
    }
}

} // namespace
