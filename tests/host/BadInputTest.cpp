// Files, stores and names that are not what a command expects, handed to the host as a person
// may hand them. Every command that reads a file refuses a folder, a device that never ends,
// an empty file, a file cut short and a damaged one: exit 1 and a sentence on standard error
// that names the command, the file and why, while a sound file still passes. A store file
// that is no store, or a damaged one, is refused and left as it is; names that are not UTF-8
// are refused before they reach the machine.
#include "platform/kernel/OutsideFile.h"
#include "tests/support/FileMarks.h"
#include "tests/support/FontDataFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
const ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

struct HostRun {
    int exitCode;
    std::string output;
    std::string errors;
};

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs a shell command: its exit code, with its standard output and error in output.
int Shell(const std::string& command, std::string& output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    output.clear();
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a person hands a command in place of its file, and what the command answers.
struct Given {
    std::string file; // as written on the command line, in the test's folder
    int exitCode;
    std::string says; // on standard error (empty: anything, for a sound file)
};

class BadInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = new TempDir;
        Install(*install_);
    }
    // The host program as a person installs it, in the folder.
    static void Install(const TempDir& folder) {
        std::vector<std::string> files = {"tarnhost", TARN_MODULE_FILE, "TARNRES.DLL"};
        for (const ReferenceDriver& driver : kReferenceDrivers)
            files.push_back(driver.dataFile);
        for (const std::string& file : files) {
            const fs::path from = fs::path(testBinaryDir()) / file;
            const fs::path to = fs::path(folder.path()) / file;
            std::error_code error;
            fs::create_hard_link(from, to, error);
            if (error)
                fs::copy_file(from, to, error);
            ASSERT_FALSE(error) << file << ": " << error.message();
        }
    }
    static void TearDownTestSuite() {
        delete install_;
        install_ = nullptr;
    }

    void SetUp() override { fs::create_directory(dir_.file("folder")); }

    // The shell words that run tarnhost (of the folder given, else the suite's) on the test's
    // store.
    std::string hostLine(const std::string& arguments, const std::string& folder = "") const {
        return "TARN_STORE='" + dir_.file("machine.db") + "' XDG_DATA_HOME='" + dir_.file("data") +
               "' '" + (folder.empty() ? install_->path() : folder) + "/tarnhost' " + arguments;
    }
    // Runs tarnhost in the test's folder on the test's store (shell words), after the shell
    // commands of the prefix (limits the shell sets for it, say).
    HostRun host(const std::string& arguments, const std::string& prefix = "",
                 const std::string& folder = "") {
        const std::string errors = dir_.file("stderr.txt");
        const std::string command = "cd '" + dir_.path() + "' && " + prefix +
                                    hostLine(arguments, folder) + " 2>'" + errors + "'";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t n = 0;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, Read(errors)};
    }
    // The words that run a command where it may mount a disk of its own that only it sees
    // ("unshare -m" as root, else in a user namespace); empty where neither is allowed, with
    // why in shown.
    std::string MountingRun(std::string& shown) {
        for (const char* how : {"unshare -m", "unshare -rm"})
            if (Shell(std::string(how) + " sh -c 'mount -t tmpfs -o size=64k tmpfs \"" +
                          dir_.path() + "/folder\" && umount \"" + dir_.path() + "/folder\"'",
                      shown) == 0)
                return how;
        return {};
    }
    void AddOffice() {
        const HostRun added = host(std::string("printer add Office --driver '") +
                                   kReferenceDrivers[0].driverName + "' --port LPT1:");
        ASSERT_EQ(added.exitCode, 0) << added.errors;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    // The path as a Windows path names it.
    static std::string Windows(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    // The names in the test's folder (the store's among them), or in the folder given.
    std::vector<std::string> Names(const std::string& folder = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_.path() : folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder, /dev/zero, a pipe and an empty file, which every command that reads a file
    // refuses alike, in the same words; then the cases given.
    void Expect(const std::string& command, const std::string& prefix, std::vector<Given> cases) {
        Write(path("empty"), "");
        if (!fs::is_fifo(path("pipe"))) {
            ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
        }
        cases.insert(
            cases.begin(),
            {{"folder", 1, prefix + "cannot read 'folder': it is a folder"},
             {"/dev/zero", 1, prefix + "cannot read '/dev/zero': it is no regular file (a device)"},
             {"pipe", 1, prefix + "cannot read 'pipe': it is no regular file (a pipe)"}});
        for (const Given& given : cases) {
            std::string arguments = command;
            arguments.replace(arguments.find("FILE"), 4, "'" + given.file + "'");
            SCOPED_TRACE(arguments);
            const HostRun run = host(arguments);
            EXPECT_EQ(run.exitCode, given.exitCode) << run.errors;
            EXPECT_NE(run.errors.find(given.says), std::string::npos) << run.errors;
            if (given.exitCode != 0) {
                EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << "the command names itself first";
            }
        }
    }

    static TempDir* install_;
    TempDir dir_;
};

TempDir* BadInputTest::install_ = nullptr;

TEST_F(BadInputTest, DumpReadsAJobFileAndRefusesAnythingElse) {
    AddOffice();
    ASSERT_EQ(host("render Office --out job.prn").exitCode, 0);
    const std::string job = Read(path("job.prn"));
    ASSERT_GT(job.size(), 1000u);
    Write(path("cut.prn"), job.substr(0, job.size() / 2));
    Write(path("damaged.prn"), std::string(20, 'X') + job.substr(20));
    Expect("dump FILE", "tarnhost dump: ",
           {{"empty", 1, "the file is empty"},
            {"cut.prn", 1, "shorter than its count"},
            {"damaged.prn", 1, "neither job control nor a VQL, XL or PostScript job"},
            {"job.prn", 0, ""}});
}

// A font data file of one font ("Cart" and "Me", one record with its name and selection
// text), as the driver writes one.
std::string OneFontFile() { return fontdatafile::Build("Cart", "Me", {{"Serif"}}, 3); }

// The font data file of two fonts, "Serif" and "Sans", whose second record lies far behind
// the first (the bytes between belong to no font), at the offset answered in second.
std::string FarFontsFile(uint32_t& second) {
    second = 256 * 1024;
    return fontdatafile::Build("Cart", "Me", {{"Serif"}, {"Sans", "\x1B(3T", second}}, 3);
}

TEST_F(BadInputTest, FontsDumpNamesADamagedFontDataFileAndFails) {
    const std::string sound = OneFontFile();
    Write(path("sound.tnd"), sound);
    Write(path("cut.tnd"), sound.substr(0, 50)); // the record begins at 44
    std::string damaged = sound;
    damaged[28] = char(0xE8); // 1,000 fonts
    damaged[29] = 3;
    Write(path("damaged.tnd"), damaged);
    // The title inside the file but past the directory, where the driver never reads it.
    std::string title = sound;
    title[14] = 44;
    Write(path("title.tnd"), title);
    // Larger than the program reads of a font data file, read no further than its size.
    Write(path("huge.tnd"), "");
    fs::resize_file(path("huge.tnd"), (uint64_t{16} << 20) + 1);
    Expect("fonts dump FILE", "tarnhost fonts: ",
           {{"huge.tnd", 1,
             "cannot read 'huge.tnd': it holds 16777217 bytes, more than this program reads of a "
             "font data file (at most 16777216 bytes, 16 MiB: a bound of the program's own, not "
             "of the format)"},
            {"empty", 1, "'empty' is damaged: it holds 0 bytes, fewer than the 36"},
            {"cut.tnd", 1, "'cut.tnd' is damaged: font 0 lies outside the file"},
            {"damaged.tnd", 1, "its directory of 44 bytes for 1000 fonts does not fit the file"},
            {"title.tnd", 1, "'title.tnd' is damaged: its title lies outside its directory"},
            {"sound.tnd", 0, ""}});
    // What the file holds is still shown, on standard output.
    const HostRun run = host("fonts dump cut.tnd");
    EXPECT_NE(run.output.find("title: \"Cart\"\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("font 0 at 44: outside the file\ntrailer: missing\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("does not end with \"TND\""), std::string::npos) << run.errors;
}

// A title in the machine's code page (1251) reads as its letters; when the system has no
// converter for that code page it shows as its bytes, not as no title.
TEST_F(BadInputTest, FontsDumpShowsTextItCannotConvertAsItsBytes) {
    std::string file = OneFontFile();
    file.replace(36, 4, "\xCA\xE0\xF0\xF2"); // "Карт"
    Write(path("cyrillic.tnd"), file);
    HostRun run = host("fonts dump cyrillic.tnd");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("title: \"Карт\"\n"), std::string::npos) << run.output;

    fs::create_directory(path("gconv"));
    std::ofstream(path("gconv/gconv-modules")) << "module\tCP1251//\tINTERNAL\tNOSUCH\t1\n"
                                                  "module\tINTERNAL\tCP1251//\tNOSUCH\t1\n";
    run = host("fonts dump cyrillic.tnd", "GCONV_PATH='" + path("gconv") + "' ");
    EXPECT_NE(run.output.find("title: \"\\xCA\\xE0\\xF0\\xF2\"\n"), std::string::npos)
        << run.output;
}

// The offset of a table in a TrueType font's directory.
uint32_t TableOffset(const std::string& font, const std::string& tag) {
    const auto byte = [&font](size_t at) { return uint32_t(uint8_t(font[at])); };
    const uint32_t count = byte(4) << 8 | byte(5);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 12 + 16 * size_t(i);
        if (font.compare(at, 4, tag) == 0)
            return byte(at + 8) << 24 | byte(at + 9) << 16 | byte(at + 10) << 8 | byte(at + 11);
    }
    return 0;
}

TEST_F(BadInputTest, TtfNamesADamagedFontAndFails) {
    const std::string sound = Read(TARN_FONT_DEJAVUSANS);
    ASSERT_GT(sound.size(), 100000u) << TARN_FONT_DEJAVUSANS;
    Write(path("sound.ttf"), sound);
    Write(path("cut.ttf"), sound.substr(0, 3000));
    std::string damaged = sound;
    const uint32_t glyf = TableOffset(sound, "glyf");
    ASSERT_NE(glyf, 0u);
    damaged[glyf + 100] = char(damaged[glyf + 100] ^ 0x10); // one bit of one glyph
    Write(path("damaged.ttf"), damaged);
    // The format would let a font grow to 4 GiB; the bound is the program's.
    Write(path("huge.ttf"), "");
    fs::resize_file(path("huge.ttf"), (uint64_t{256} << 20) + 1);
    Expect(
        "ttf FILE --char U+00C4", "tarnhost ttf: ",
        {{"huge.ttf", 1,
          "cannot read 'huge.ttf': it holds 268435457 bytes, more than this program reads of a "
          "TrueType font (at most 268435456 bytes, 256 MiB: a bound of the program's own, not of "
          "the format)"},
         {"empty", 1, "'empty' is damaged: it holds 0 bytes, fewer than the 12"},
         {"cut.ttf", 1, "'cut.ttf' is damaged: tables 'GPOS', 'GSUB'"},
         {"damaged.ttf", 1, "'damaged.ttf' is damaged: table 'glyf' does not match its checksum"},
         {"sound.ttf", 0, ""}});
    // The sound font as the driver reads it.
    HostRun run = host("ttf sound.ttf --char U+00C4");
    EXPECT_NE(run.output.find("char U+00C4: glyph 134\nglyph 134: advance 1401, side bearing 16\n"
                              "  description at 21352, 48 bytes, composite\n"),
              std::string::npos)
        << run.output;
    // The glyph a person writes with a leading zero is the decimal one.
    run = host("ttf sound.ttf --glyph 0134");
    EXPECT_NE(run.output.find("glyph 134: advance 1401, side bearing 16\n"), std::string::npos)
        << run.output << run.errors;
    // A glyph past the font is no damage, but still no answer.
    run = host("ttf sound.ttf --glyph 9999");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("glyph 9999 is past the font's 6253 glyphs"), std::string::npos)
        << run.errors;
    // A bare name that names no file here is the machine's font of that name, as the system
    // finds a font file; the listing names the file read. A file here comes first.
    fs::create_directory(path("fonts"));
    Write(path("fonts/machine.ttf"), sound);
    const std::string fonts = "TARN_FONT_PATH='" + path("fonts") + "' ";
    run = host("ttf machine.ttf --char U+00C4", fonts);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.rfind("file: " + path("fonts/machine.ttf") + " (" +
                                   std::to_string(sound.size()) + " bytes)\n",
                               0),
              0u)
        << run.output;
    Write(path("machine.ttf"), sound.substr(0, 3000));
    run = host("ttf machine.ttf --char U+00C4", fonts);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.errors, "'machine.ttf' is damaged: ")) << run.errors;
    run = host("ttf nowhere.ttf", fonts);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.errors, "tarnhost ttf: cannot read 'nowhere.ttf'")) << run.errors;
}

// A font whose Unicode subtable is marked as one of the Japanese code page (encoding 2), its
// checksum kept: a character is looked up there through code page 932. When the system has
// no converter for 932 the lookup cannot be made, and says so rather than showing the
// character as one without a glyph.
TEST_F(BadInputTest, TtfSaysWhenTheCodePageOfASubtableCannotBeConverted) {
    std::string font = Read(TARN_FONT_DEJAVUSANS);
    const auto word = [&font](size_t at) {
        return uint32_t(uint8_t(font[at])) << 24 | uint32_t(uint8_t(font[at + 1])) << 16 |
               uint32_t(uint8_t(font[at + 2])) << 8 | uint32_t(uint8_t(font[at + 3]));
    };
    const uint32_t cmap = TableOffset(font, "cmap");
    ASSERT_NE(cmap, 0u);
    uint32_t record = 0;
    for (uint32_t i = 0; i < (word(cmap) & 0xFFFF) && !record; ++i)
        if (word(cmap + 4 + 8 * i) == 0x00030001) // platform 3, encoding 1
            record = cmap + 4 + 8 * i;
    ASSERT_NE(record, 0u);
    font[record + 3] = 2;
    // The sum of the words of a text, its last one padded with zeros.
    const auto sum = [](std::string words) {
        words.resize((words.size() + 3) / 4 * 4, '\0');
        uint32_t total = 0;
        for (size_t at = 0; at < words.size(); at += 4)
            total += uint32_t(uint8_t(words[at])) << 24 | uint32_t(uint8_t(words[at + 1])) << 16 |
                     uint32_t(uint8_t(words[at + 2])) << 8 | uint8_t(words[at + 3]);
        return total;
    };
    const auto put = [&font](size_t at, uint32_t value) {
        for (int b = 0; b < 4; ++b)
            font[at + size_t(b)] = char(value >> (24 - 8 * b));
    };
    const uint32_t tables = uint32_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * size_t(i);
        if (font.compare(entry, 4, "cmap") == 0)
            put(entry + 4, sum(font.substr(cmap, word(entry + 12))));
    }
    const uint32_t head = TableOffset(font, "head");
    put(head + 8, 0);
    put(head + 8, 0xB1B0AFBA - sum(font));
    Write(path("japanese.ttf"), font);

    HostRun run = host("ttf japanese.ttf --char U+0041");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("platform 3 encoding 2 format 4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("char U+0041: glyph 36\n"), std::string::npos) << run.output;

    fs::create_directory(path("gconv"));
    std::ofstream(path("gconv/gconv-modules")) << "module\tCP932//\tINTERNAL\tNOSUCH\t1\n"
                                                  "module\tINTERNAL\tCP932//\tNOSUCH\t1\n";
    run = host("ttf japanese.ttf --char U+0041", "GCONV_PATH='" + path("gconv") + "' ");
    EXPECT_NE(run.output.find("char U+0041: not looked up: the code page 932 of the subtable "
                              "cannot be converted (the system has no converter for it)\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("char U+0041: glyph"), std::string::npos) << run.output;
}

TEST_F(BadInputTest, EveryCommandTakingASettingsRecordReadsItAlike) {
    AddOffice();
    ASSERT_EQ(host("record Office --out sound.rec").exitCode, 0);
    const std::string sound = Read(path("sound.rec"));
    ASSERT_EQ(sound.size(), 1172u);
    Write(path("cut.rec"), sound.substr(0, 600));
    std::string damaged = sound;
    damaged[68] = char(0xFF); // dmSize 0x7FFF: no public part is that long
    damaged[69] = 0x7F;
    Write(path("damaged.rec"), damaged);
    Write(path("large.rec"), sound + std::string(65755 - sound.size() + 1, '\0'));
    const std::string vql = kReferenceDrivers[0].driverName;
    const struct {
        std::string command;
        std::string prefix;
    } kCommands[] = {
        {"record Office --in FILE", "tarnhost record: "},
        {"record convert Office --in FILE", "tarnhost record convert: "},
        {"job Office --in FILE", "tarnhost job: "},
        {"sheet Office --document --in FILE", "tarnhost sheet: "},
        {"pipeline Office --in FILE", "tarnhost pipeline: "},
        {"render Office --in FILE --out page.pcl", "tarnhost render: "},
        {"printer add Other --driver '" + vql + "' --port LPT2: --devmode FILE",
         "tarnhost printer add: "},
    };
    for (const auto& c : kCommands) {
        Expect(c.command, c.prefix,
               {{"empty", 1, "'empty' holds 0 bytes, too few for a settings record"},
                {"cut.rec", 1, "'cut.rec' is cut short: the record says it has 1172 bytes"},
                {"damaged.rec", 1, "its public part would be 32767 bytes long"},
                {"large.rec", 1, "more than a settings record can (at most 65755 bytes)"},
                {"sound.rec", 0, ""}});
    }
}

// A record whose private part has the driver's form but whose settings cannot be read loses
// them all: the driver reads only the public fields. Every command that takes a record for a
// document says so on standard error, and goes on as the driver does; a printer's default
// record is refused instead, since the printer would hand it to every application; a sound
// record draws no word.
TEST_F(BadInputTest, EveryCommandTakingARecordSaysWhenItsSettingsAreDamaged) {
    AddOffice();
    ASSERT_EQ(host("record Office --out sound.rec").exitCode, 0);
    const std::string sound = Read(path("sound.rec"));
    ASSERT_EQ(sound.size(), 1172u);
    std::string flipped = sound;
    flipped[280] = char(flipped[280] ^ 0xFF); // inside the compressed settings
    Write(path("flipped.rec"), flipped);
    std::string runsPast = sound;
    runsPast[266] = char(0xD0); // a length of 2000 bytes, past the record's end
    runsPast[267] = 0x07;
    Write(path("long.rec"), runsPast);
    std::string headless = sound;
    headless[271] = char(headless[271] ^ 0x01); // zlib's head broken: no form the driver reads
    Write(path("head.rec"), headless);
    const std::string unread = "its settings (" +
                               std::to_string(uint8_t(sound[266]) | uint8_t(sound[267]) << 8) +
                               " bytes) cannot be read: they do not inflate";
    const std::string vql = kReferenceDrivers[0].driverName;
    const struct {
        std::string command; // FILE stands for the record, NAME for a printer of the file's
        std::string name;
    } kCommands[] = {
        {"record Office --in FILE", "record"},
        {"record convert Office --in FILE", "record convert"},
        {"job Office --in FILE", "job"},
        {"sheet Office --document --in FILE --do ok", "sheet"},
        {"pipeline Office --in FILE", "pipeline"},
        {"render Office --in FILE --out page.pcl", "render"},
        {"printer add NAME --driver '" + vql + "' --port LPT2: --devmode FILE", "printer add"},
    };
    const struct {
        const char* file;
        const char* damage;
    } kRecords[] = {
        {"flipped.rec", unread.c_str()},
        {"head.rec", unread.c_str()},
        {"long.rec", "its settings would be 2000 bytes, more than the 902 they have room for"},
        {"sound.rec", nullptr},
    };
    for (const auto& c : kCommands) {
        for (const auto& record : kRecords) {
            std::string arguments = c.command;
            arguments.replace(arguments.find("FILE"), 4, record.file);
            if (const size_t name = arguments.find("NAME"); name != std::string::npos)
                arguments.replace(name, 4, std::string("'From ") + record.file + "'");
            SCOPED_TRACE(arguments);
            const HostRun run = host(arguments);
            if (c.name == "printer add" && record.damage) {
                EXPECT_EQ(run.exitCode, 1) << run.errors;
                EXPECT_EQ(run.errors, "tarnhost printer add: '" + std::string(record.file) +
                                          "' cannot be the printer's default: the record's "
                                          "private part is damaged (" +
                                          record.damage + ")\n");
                continue;
            }
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors,
                      record.damage
                          ? "tarnhost " + c.name + ": '" + record.file +
                                "': the record's private part is damaged (" + record.damage +
                                "); the driver reads only its public fields, and the other "
                                "settings are the printer's\n"
                          : "");
        }
    }
}

TEST_F(BadInputTest, AStoreFileThatIsNoSoundStoreIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(host("--store sound.db machine show").exitCode, 0);
    const std::string sound = Read(path("sound.db"));
    ASSERT_GT(sound.size(), 8192u);
    Write(path("byte.db"), "X");
    Write(path("cut.db"), sound.substr(0, sound.size() / 2));
    std::string damaged = sound;
    damaged.replace(4096, 16, std::string(16, '\xFF')); // the head of the second page
    Write(path("damaged.db"), damaged);
    Write(path("empty.db"), "");
    // A folder where the database keeps its journal or its log beside a store, there or new.
    Write(path("journal.db"), sound);
    fs::create_directory(path("journal.db-journal"));
    Write(path("log.db"), sound);
    fs::create_directory(path("log.db-wal"));
    fs::create_directory(path("new.db-journal"));
    const Given cases[] = {
        {"folder", 2, "is a directory; the store is a file in it"},
        {"/dev/zero", 1,
         "/dev/zero is not a store of this machine: it is no regular file (a device)"},
        {"byte.db", 1, "byte.db is not a store of this machine: it is no database (1 byte)"},
        {"cut.db", 1, "cut.db is damaged or cut short"},
        {"damaged.db", 1, "damaged.db is damaged or cut short"},
        {"empty.db", 0, ""}, // an empty file is where a new store is made
        {"journal.db", 1,
         "journal.db-journal is no file the database keeps (it is a folder); remove it, or move "
         "it away"},
        {"log.db", 1,
         "log.db-wal is no file the database keeps (it is a folder); remove it, or move it away"},
        {"new.db", 1,
         "new.db-journal is no file the database keeps (it is a folder); remove it, or move it "
         "away"},
    };
    for (const Given& given : cases) {
        SCOPED_TRACE(given.file);
        const bool file = fs::is_regular_file(path(given.file));
        const std::string before = file ? Read(path(given.file)) : "";
        const HostRun run = host("--store '" + given.file + "' machine show");
        EXPECT_EQ(run.exitCode, given.exitCode) << run.errors;
        EXPECT_NE(run.errors.find(given.says), std::string::npos) << run.errors;
        if (file && given.exitCode == 1) {
            EXPECT_EQ(Read(path(given.file)), before) << "the file is left as it was";
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
                << "one line: " << run.errors;
        }
    }
    EXPECT_FALSE(fs::exists(path("new.db"))) << "no store is made beside such a journal";
    EXPECT_EQ(host("--store journal.db machine show")
                  .errors.rfind("tarnhost machine: cannot read journal.db: its journal ", 0),
              0u);
    EXPECT_NE(
        host("--store damaged.db machine show")
            .errors.find(
                "restore it from a copy, or remove it and a fresh machine is made in its place"),
        std::string::npos);
}

// A disk that fails to read a file (EIO, here from a preloaded library, whatever reads it:
// the standard streams, positioned reads, the database library, FreeType) ends each command
// that reads the file with exit 1 and a sentence that names the file and the system's reason,
// never with an abort: the driver's data file through the module's calls and in the host's
// own jobs, also when the failure comes far into the file, a settings record, a font data
// file, a TrueType font, a job file, a face the page's text is drawn in, and the store. A
// data file on the road a person can take (/proc/self/mem, whose reads fail) is told alike.
// A command that fails so leaves every file it was to replace as it was, pictures included.
TEST_F(BadInputTest, AReadErrorEndsEveryCommandWithTheFileAndTheReason) {
    AddOffice();
    ASSERT_EQ(host("record Office --out sound.rec").exitCode, 0);
    ASSERT_EQ(host("render Office --out job.prn").exitCode, 0);
    Write(path("sound.tnd"), OneFontFile());
    fs::copy_file(TARN_FONT_DEJAVUSANS, path("sound.ttf"));
    const auto windows = [](std::string file) {
        std::replace(file.begin(), file.end(), '/', '\\');
        return file;
    };
    ASSERT_EQ(
        host("printer set-data Office DIMMFonts1 sz '" + windows(path("sound.tnd")) + "'").exitCode,
        0);
    // A second DIMM, whose second font lies past a spot the disk may fail to read; both DIMMs
    // in use.
    uint32_t secondFont = 0;
    Write(path("far.tnd"), FarFontsFile(secondFont));
    const std::string farFrom = std::to_string(secondFont);
    ASSERT_EQ(
        host("printer set-data Office DIMMFonts2 sz '" + windows(path("far.tnd")) + "'").exitCode,
        0);
    ASSERT_EQ(host("printer set-data Office DisabledMSDs dword 20480").exitCode, 0);
    // DIMM fonts switched on, which opens the DIMM configuration at once, and lets it be
    // opened again.
    const std::string memory = "sheet Office --device --do page=2 --do click=7049";
    ASSERT_EQ(host(memory + " --do click=7047 --do ok --do ok --do ok").exitCode, 0);
    const std::string dimms = memory + " --do click=7048";
    // Files a person picks in the font DIMM's add dialog: large enough to be read.
    for (const char* picked : {"pick.tnd", "pick.pfm", "pick.pcm"})
        Write(path(picked), std::string(4096, 'x'));
    const std::string picking = dimms + " --do click=7110 --do pick=";
    // The host program as a person installs it once more, in another folder: its driver data
    // file is another file with the same bytes.
    TempDir other;
    Install(other);
    const std::string otherDataFile = other.file(kReferenceDrivers[0].dataFile);
    ASSERT_TRUE(fs::remove(otherDataFile));
    fs::copy_file(fs::path(testBinaryDir()) / kReferenceDrivers[0].dataFile, otherDataFile);
    const std::string dataFile = install_->path() + "/" + kReferenceDrivers[0].dataFile;
    const std::string unreadable =
        "its driver data file '" + dataFile + "' cannot be read: Input/output error";
    const std::string vql = kReferenceDrivers[0].driverName;
    // The faces of the machine's font folders that the job's page and the dialogs are drawn in.
    const std::string dejaVuBold =
        fs::path(TARN_FONT_DEJAVUSANS).replace_filename("DejaVuSans-Bold.ttf").string();
    const std::string dialogFont = "/usr/share/wine/fonts/ms_sans_serif.ttf";
    // The same faces cut short, in a folder searched before the machine's.
    fs::create_directory(path("cut-faces"));
    for (const std::string& face : {dialogFont, std::string(TARN_FONT_DEJAVUSANS), dejaVuBold})
        Write(path("cut-faces/") + fs::path(face).filename().string(), Read(face).substr(0, 1000));
    const auto cut = [this](const char* face) { return path("cut-faces/") + face; };
    Write(path("keep.png"), "a picture drawn before");
    fs::create_directory(path("pictures"));
    for (const char* picture : {"page-1.png", "step-2.png"})
        Write(path("pictures/") + picture, "a picture drawn before");
    // A sound PFM file to import into a new DIMM.
    fs::copy_file(TARN_SOUND_PFM, path("sound.pfm"));
    const std::string copied = install_->path() + "/sound.tnd";
    // What fails of the file: its reads, its opening, (a face cut short, found in the folder
    // of such faces) its font, its writes, as on a full disk, or its taking its place.
    enum class Fault { kReads, kOpening, kDamagedFace, kWrites, kRenames };
    const struct {
        std::string failing; // a part of the path of the file whose reads fail
        std::string arguments;
        std::string says;           // on standard error
        const char* from = nullptr; // the first byte whose read fails (null: every byte)
        std::string folder = {};    // of the tarnhost run (empty: the suite's)
        Fault fault = Fault::kReads;
    } kCases[] = {
        {dataFile, "caps Office",
         "tarnhost caps: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "record Office",
         "tarnhost record: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "record convert Office",
         "tarnhost record convert: the driver cannot serve "
         "printer 'Office': " +
             unreadable},
        {dataFile, "sheet Office --document --do ok",
         "tarnhost sheet: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "sheet Office --device --do ok",
         "tarnhost sheet: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "job Office",
         "tarnhost job: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "render Office --out new.prn",
         "tarnhost render: the driver cannot serve printer 'Office': " + unreadable},
        {dataFile, "render Office --out new.prn",
         "tarnhost render: the driver cannot serve printer 'Office': " + unreadable, "20000"},
        {dataFile, "pipeline Office",
         "tarnhost pipeline: the driver cannot serve printer "
         "'Office': " +
             unreadable},
        {dataFile, "caps Office",
         "tarnhost caps: the driver cannot serve printer 'Office': " + unreadable, "40000"},
        {dataFile, "printer add Other --driver '" + vql + "' --port LPT2:",
         "tarnhost printer add: cannot add printer 'Other': its driver could not set it up: " +
             unreadable},
        // The data file of the other folder would serve Office too: whether it is another
        // model cannot be told without the bytes of the one Office reads.
        {dataFile, "printer add Other --driver '" + vql + "' --port LPT2:",
         "tarnhost printer add: cannot add printer 'Other': cannot read '" + dataFile +
             "', the data file printer 'Office' reads: Input/output error",
         nullptr, other.path()},
        // The DIMM configuration lists a DIMM whose file it cannot read (or not whole), and
        // the file is read of the dialogs that add DIMMs.
        {"sound.tnd", dimms + " --do ok --do ok --do ok",
         "tarnhost sheet: cannot read '" + path("sound.tnd") + "': Input/output error"},
        {"far.tnd", dimms + " --do ok --do ok --do ok",
         "tarnhost sheet: cannot read '" + path("far.tnd") + "': Input/output error",
         farFrom.c_str()},
        {"pick.tnd", picking + "pick.tnd --do click=7201 --do ok --do ok --do ok --do ok",
         "tarnhost sheet: cannot read '" + path("pick.tnd") + "': Input/output error"},
        {"pick.pfm", picking + "pick.pfm --do click=7201 --do ok --do ok --do ok --do ok --do ok",
         "tarnhost sheet: cannot read '" + path("pick.pfm") + "': Input/output error"},
        {"pick.pcm", picking + "pick.pcm --do click=7201 --do ok --do ok --do ok --do ok",
         "tarnhost sheet: cannot read '" + path("pick.pcm") + "': Input/output error"},
        {"sound.rec", "record Office --in sound.rec",
         "tarnhost record: cannot read 'sound.rec': Input/output error"},
        {"sound.rec", "render Office --in sound.rec --out new.prn",
         "tarnhost render: cannot read 'sound.rec': Input/output error"},
        {"sound.rec", "printer add Other --driver '" + vql + "' --port LPT2: --devmode sound.rec",
         "tarnhost printer add: cannot read 'sound.rec': Input/output error"},
        {"sound.tnd", "fonts dump sound.tnd",
         "tarnhost fonts: cannot read 'sound.tnd': Input/output error"},
        {"sound.tnd", "fonts Office",
         "tarnhost fonts: cannot read '" + path("sound.tnd") + "': Input/output error"},
        {"sound.ttf", "ttf sound.ttf", "tarnhost ttf: cannot read 'sound.ttf': Input/output error"},
        {"job.prn", "dump job.prn", "tarnhost dump: cannot read 'job.prn': Input/output error"},
        {"DejaVuSans.ttf", "render Office --out new.prn",
         "tarnhost render: cannot read '" + std::string(TARN_FONT_DEJAVUSANS) +
             "': Input/output error; the page's text cannot be drawn"},
        {"machine.db", "printer list",
         "tarnhost printer: cannot read " + path("machine.db") + ": Input/output error"},
        {"machine.db", "caps Office",
         "tarnhost caps: cannot read " + path("machine.db") + ": Input/output error", "4096"},
        // What a command drew without the text of a face it could not read replaces no
        // picture: the job's page, a dialog, the sheet's pages.
        {"DejaVuSans-Bold.ttf", "job Office --png keep.png",
         "tarnhost job: cannot read '" + dejaVuBold + "': Input/output error"},
        {"ms_sans_serif.ttf", "dialog 1000 --png keep.png",
         "tarnhost dialog: cannot read '" + dialogFont + "': Input/output error"},
        {"ms_sans_serif.ttf", "sheet Office --document --png pictures --do ok",
         "tarnhost sheet: cannot read '" + dialogFont + "': Input/output error"},
        {"ms_sans_serif.ttf", "sheet Office --document --do page=2 --do png=pictures --do ok",
         "tarnhost sheet: cannot read '" + dialogFont + "': Input/output error"},
        // Nor leaves the folder it made for them.
        {"ms_sans_serif.ttf", "sheet Office --document --png new-pictures --do ok",
         "tarnhost sheet: cannot read '" + dialogFont + "': Input/output error"},
        {"ms_sans_serif.ttf", "sheet Office --document --do page=2 --do png=new-pictures --do ok",
         "tarnhost sheet: cannot read '" + dialogFont + "': Input/output error"},
        // A face that the system refuses to open (its owner's alone) is no face missing, and
        // one cut short no face at all: every road that draws in the machine's faces fails
        // naming it, where they drew without its text and exit 0.
        {"ms_sans_serif.ttf", "dialog 1000 --png keep.png",
         "tarnhost dialog: cannot read '" + dialogFont + "': Permission denied", nullptr, "",
         Fault::kOpening},
        {"ms_sans_serif.ttf", "sheet Office --document --png pictures --do ok",
         "tarnhost sheet: cannot read '" + dialogFont + "': Permission denied", nullptr, "",
         Fault::kOpening},
        {"DejaVuSans-Bold.ttf", "job Office --png keep.png",
         "tarnhost job: cannot read '" + dejaVuBold + "': Permission denied", nullptr, "",
         Fault::kOpening},
        {"DejaVuSans.ttf", "render Office --out new.prn",
         "tarnhost render: cannot read '" + std::string(TARN_FONT_DEJAVUSANS) +
             "': Permission denied; the page's text cannot be drawn",
         nullptr, "", Fault::kOpening},
        {"cut-faces", "dialog 1000 --png keep.png",
         "tarnhost dialog: cannot read '" + cut("ms_sans_serif.ttf") +
             "': it is damaged or cut short, no font is in it",
         nullptr, "", Fault::kDamagedFace},
        {"cut-faces", "sheet Office --device --do page=2 --do png=pictures --do ok",
         "tarnhost sheet: cannot read '" + cut("ms_sans_serif.ttf") +
             "': it is damaged or cut short, no font is in it",
         nullptr, "", Fault::kDamagedFace},
        {"cut-faces", "job Office --png keep.png",
         "tarnhost job: cannot read '" + cut("DejaVuSans-Bold.ttf") +
             "': it is damaged or cut short, no font is in it",
         nullptr, "", Fault::kDamagedFace},
        {"cut-faces", "render Office --out new.prn",
         "tarnhost render: cannot read '" + cut("DejaVuSans.ttf") +
             "': it is damaged or cut short, no font is in it; the page's text cannot be drawn",
         nullptr, "", Fault::kDamagedFace},
        // A DIMM's file that the system does not write, as on a full disk, is told as that
        // in a message box and fails the sheet naming it: the copy of a data file added
        // (which was called a file with errors in format), the new file of an import and a
        // DIMM whose font was switched (which were dropped without a word, exit 0).
        {copied, picking + "sound.tnd --do click=7201 --do ok --do ok --do ok --do ok",
         "tarnhost sheet: cannot write '" + copied + "': No space left on device", nullptr, "",
         Fault::kWrites},
        {"~tnd", picking + "sound.pfm --do click=7201 --do ok --do ok --do ok --do ok --do ok",
         "': No space left on device", nullptr, "", Fault::kWrites}, // a name of its own
        {"~tnd",
         dimms + " --do choose=7105:1 --do choose=7109:0 --do click=7106 --do ok --do ok --do ok",
         "tarnhost sheet: cannot write '" + path("far.tnd") + "': No space left on device", nullptr,
         "", Fault::kWrites},
        // A picture that cannot take its place, after two others took theirs: those go back,
        // the old one as it was, the new one with the folder made for it.
        {"pictures/page-3.png", "sheet Office --document --png pictures --do ok",
         "tarnhost sheet: cannot write 'pictures/page-3.png': Input/output error", nullptr, "",
         Fault::kRenames},
        {"new-pictures/page-3.png", "sheet Office --document --png new-pictures --do ok",
         "tarnhost sheet: cannot write 'new-pictures/page-3.png': Input/output error", nullptr, "",
         Fault::kRenames},
    };
    const auto failing = [this](const std::string& file, const char* from = nullptr,
                                Fault fault = Fault::kReads) {
        if (fault == Fault::kOpening)
            return "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' TARN_TEST_OPEN_ERROR='" + file + "' ";
        if (fault == Fault::kDamagedFace)
            return "TARN_FONT_PATH='" + path(file) + "' ";
        if (fault == Fault::kWrites)
            return "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' TARN_TEST_WRITE_ERROR='" + file + "' ";
        if (fault == Fault::kRenames)
            return "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' TARN_TEST_RENAME_ERROR='" + file +
                   "' ";
        return "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' TARN_TEST_READ_ERROR='" + file +
               "' TARN_TEST_READ_ERROR_FROM='" + (from ? from : "") + "' ";
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments + " (" +
                     (c.fault == Fault::kOpening       ? "openings of "
                      : c.fault == Fault::kDamagedFace ? "faces of "
                      : c.fault == Fault::kWrites      ? "writes of "
                      : c.fault == Fault::kRenames     ? "renamings to "
                                                       : "reads of ") +
                     c.failing + " failing" +
                     (c.from ? std::string(" from byte ") + c.from : std::string()) + ")");
        const HostRun run = host(c.arguments, failing(c.failing, c.from, c.fault), c.folder);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_TRUE(Has(run.errors, c.says + "\n")) << run.errors;
        EXPECT_FALSE(Has(run.errors, "terminate called")) << run.errors;
        EXPECT_FALSE(fs::exists(path("new.prn"))) << "no job without what could not be read";
        // A file that could not be read is not known to be damaged.
        EXPECT_FALSE(Has(run.output, "(повреждён)")) << run.output;
        for (const char* picture : {"keep.png", "pictures/page-1.png", "pictures/step-2.png"})
            EXPECT_EQ(Read(path(picture)), "a picture drawn before") << picture;
        EXPECT_EQ(Names(path("pictures")), (std::vector<std::string>{"page-1.png", "step-2.png"}))
            << "no picture without what could not be read";
        EXPECT_FALSE(fs::exists(path("new-pictures"))) << "no folder made for no picture";
        // A file not written is no file with errors in format, and leaves nothing.
        EXPECT_FALSE(Has(run.output, "items=[sound.tnd]")) << run.output;
        EXPECT_FALSE(fs::exists(copied));
        if (c.fault == Fault::kWrites) {
            EXPECT_TRUE(
                Has(run.errors, "tarnhost sheet: cannot write '" + install_->path() + "/") ||
                Has(run.errors, "tarnhost sheet: cannot write '" + path("far.tnd")))
                << run.errors;
        }
    }
    // The DIMM configuration shows the fonts it could read of a file the disk failed to read
    // whole, unmarked, yet a font switched there is not written into the file: written anew
    // from what was read, it would lose the fonts the disk did not give.
    const std::string far = Read(path("far.tnd"));
    HostRun switched = host(dimms + " --do choose=7105:1 --do choose=7109:0 --do click=7106 "
                                    "--do ok --do ok --do ok",
                            failing("far.tnd", farFrom.c_str()));
    EXPECT_EQ(switched.exitCode, 1) << switched.errors;
    EXPECT_TRUE(Has(switched.output, "items=[Cart|Cart]\n")) << switched.output;
    EXPECT_FALSE(Has(switched.output, "(повреждён)")) << switched.output;
    EXPECT_TRUE(Has(switched.errors,
                    "tarnhost sheet: cannot read '" + path("far.tnd") + "': Input/output error\n"))
        << switched.errors;
    EXPECT_TRUE(Read(path("far.tnd")) == far) << "the font data file is as it was";

    // The PostScript part is read back from the command's own file of the whole job, named
    // after the target.
    const HostRun added = host(std::string("printer add Proofs --driver '") +
                               kReferenceDrivers[1].driverName + "' --port LPT1:");
    ASSERT_EQ(added.exitCode, 0) << added.errors;
    HostRun run = host("render Proofs --postscript-only --out new.ps", failing("new.ps"));
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(run.errors.rfind("tarnhost render: cannot read the job back from '", 0), 0u)
        << run.errors;
    EXPECT_TRUE(Has(run.errors, "new.ps")) << "the file of the job is named: " << run.errors;
    EXPECT_TRUE(run.errors.ends_with("': Input/output error\n")) << run.errors;
    EXPECT_FALSE(fs::exists(path("new.ps")));
    // It is read back through the descriptor that wrote it, and only while it holds what the
    // job wrote: changed by its name before it is read (as another process can), cut or
    // emptied, it fails the command naming that file, and nothing of it reaches the output.
    const struct {
        const char* change;
        const char* says;
    } kChanged[] = {
        {"garbage", "': it does not hold the bytes the job wrote into it; it was changed while "
                    "the command ran\n"},
        {"cut", " bytes the job wrote into it; it was cut while the command ran\n"},
        {"empty", "': it ends at byte 0, not after the "},
    };
    for (const auto& changed : kChanged) {
        SCOPED_TRACE(changed.change);
        run = host("render Proofs --postscript-only --out new.ps",
                   "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' TARN_TEST_CHANGE=" +
                       std::string(changed.change) + " TARN_TEST_CHANGE_FILE=.new.ps. ");
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(run.errors.rfind("tarnhost render: cannot read the job back from '", 0), 0u)
            << run.errors;
        EXPECT_TRUE(Has(run.errors, "/.new.ps.")) << "the file of the job is named: " << run.errors;
        EXPECT_TRUE(Has(run.errors, changed.says)) << run.errors;
        EXPECT_FALSE(fs::exists(path("new.ps")));
    }

    // The data file of the driver moved to a file whose every read fails, as a person can
    // register it.
    const std::string driverKey = "'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\"
                                  "Environments\\Windows NT x86\\Drivers\\Version-3\\" +
                                  vql + "'";
    ASSERT_EQ(host("registry set " + driverKey + " 'Data File' sz /proc/self/mem").exitCode, 0);
    for (const char* command : {"render Office --out new.prn", "caps Office"}) {
        SCOPED_TRACE(command);
        run = host(command);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_TRUE(Has(run.errors, "the driver cannot serve printer 'Office': its driver data "
                                    "file '/proc/self/mem' cannot be read: Input/output error\n"))
            << run.errors;
    }
}

// A command removes only what it made. A job that fails half way (here the disk takes no
// more than a part of it) leaves no job a person could send to the printer as if it were
// whole, and the file it was to replace stays as it was; a device it was written to stays
// a device. The failure says the system's reason and where the job stopped.
TEST_F(BadInputTest, AFailedRenderLeavesTheFileItWasToReplaceAndTheDeviceAsTheyWere) {
    AddOffice();
    ASSERT_EQ(host("render Office --out whole.prn").exitCode, 0);
    ASSERT_GT(Read(path("whole.prn")).size(), 2000000u);
    // The store (some 70 kB) fits under the limit, the job (some 2.8 MB) does not; the
    // shell's unit is 512 or 1024 bytes. The program meets the limit with the signal's
    // default disposition, as a shell starts it: the limit must not kill it.
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string limited = "ulimit -f 1000; ";
    Write(path("earlier.prn"), "an earlier job");
    const std::vector<std::string> before = Names();
    for (const std::string file : {"new.prn", "earlier.prn"}) {
        SCOPED_TRACE(file);
        const HostRun run = host("render Office --out " + file, limited);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errors, "tarnhost render: cannot write '" + file +
                                  "': File too large; the job stopped on page 1 (driver "
                                  "GVql5e)\n");
        EXPECT_EQ(Names(), before) << "nothing made is left";
    }
    EXPECT_TRUE(Read(path("earlier.prn")) == "an earlier job")
        << Read(path("earlier.prn")).size() << " bytes, not the earlier job";
    // The store's write that would grow its files past the limit fails alike, naming it, and
    // keeps nothing of the change.
    const HostRun store = host(std::string("printer add Second --driver '") +
                                   kReferenceDrivers[0].driverName + "' --port LPT1:",
                               "ulimit -f 20; ");
    EXPECT_EQ(store.exitCode, 1) << store.output;
    EXPECT_TRUE(Has(store.errors, "machine.db: File too large")) << store.errors;
    EXPECT_FALSE(Has(host("printer list").output, "Second"));

    // A device node of the test's own that takes no byte (as /dev/full), or else a pipe
    // whose reader goes at once.
    const std::string device = path("device");
    const bool node =
        ::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    if (node) {
        const HostRun run = host("render Office --out device");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "tarnhost render: cannot write 'device': No space left on device; "
                              "the job stopped on page 1 (driver GVql5e)\n");
        struct stat about {};
        ASSERT_EQ(::stat(device.c_str(), &about), 0) << "the device is gone";
        EXPECT_TRUE(S_ISCHR(about.st_mode));
        EXPECT_EQ(about.st_rdev, makedev(1, 7));
    } else {
        ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
        const HostRun run =
            host("render Office --out device", "(head -c 100 device >/dev/null &) ; ");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(fs::is_fifo(device)) << "the pipe is gone";
    }

    // A job that never starts leaves the file as it was.
    EXPECT_EQ(host("render Office --out earlier.prn --in empty.rec").exitCode, 1);
    EXPECT_EQ(host("render Nowhere --out earlier.prn").exitCode, 1);
    EXPECT_TRUE(Read(path("earlier.prn")) == "an earlier job")
        << Read(path("earlier.prn")).size() << " bytes, not the earlier job";
}

// A render stopped half way leaves the file it was to replace byte for byte: the job grows
// in a file of its own beside it. A signal that stops it (Ctrl-C, SIGTERM, SIGHUP) takes that
// file along and ends the command with the signal's status; what a kill -9 left goes with
// the next command that writes a file in that folder. The PostScript part's road keeps the whole
// job in a file of its own too. A job that spools its pages (reverse order, a booklet; render or
// pipeline) takes its spool folder along the same way, and what a kill -9 left of a spool
// goes with the next job of any printer of the store. Only what the program made goes so: a
// person's file of such a name, and another user's, stay.
TEST_F(BadInputTest, AStoppedRenderLeavesTheFileItWasToReplaceAndNothingBesideIt) {
    AddOffice();
    const auto postScript =
        std::find_if(std::begin(kReferenceDrivers), std::end(kReferenceDrivers),
                     [](const ReferenceDriver& driver) {
                         const std::string name = driver.driverName;
                         return name.size() > 3 && name.compare(name.size() - 3, 3, " PS") == 0;
                     });
    ASSERT_NE(postScript, std::end(kReferenceDrivers));
    const HostRun proofs = host(std::string("printer add Proofs --driver '") +
                                postScript->driverName + "' --port LPT1:");
    ASSERT_EQ(proofs.exitCode, 0) << proofs.errors;
    fs::create_directory(path("spool"));
    // Shell tests of when to stop: the new file holds a megabyte of the job, or the spool
    // holds three pages and their fonts.
    const std::string grown =
        "[ \"$(cat .earlier.prn.*~ 2>/dev/null | head -c 1000000 | wc -c)\" -ge 1000000 ]";
    const std::string spooled = "[ \"$(ls spool/tarnspool-*/ 2>/dev/null | wc -l)\" -ge 6 ]";
    const struct {
        const char* signal;
        int ended; // the shell's status of the stopped command
        std::string command;
        const std::string& stopWhen;
        std::string next; // after a kill: the command that clears up (empty: the same, short)
    } rows[] = {
        {"KILL", 137, "render Office --pages 300 --out earlier.prn", grown, ""},
        // The next write of any file into the folder clears up.
        {"KILL", 137, "render Office --pages 300 --out earlier.prn", grown,
         "record Office --out other.rec"},
        {"INT", 130, "render Office --pages 300 --out earlier.prn", grown, ""},
        {"TERM", 143, "render Office --pages 300 --out earlier.prn", grown, ""},
        {"HUP", 129, "render Office --pages 300 --out earlier.prn", grown, ""},
        {"INT", 130, "render Proofs --pages 300 --postscript-only --out earlier.prn", grown, ""},
        {"KILL", 137, "render Proofs --pages 300 --postscript-only --out earlier.prn", grown, ""},
        {"INT", 130, "render Office --pages 300 --set reverse-order=1 --out earlier.prn", spooled,
         ""},
        {"TERM", 143, "render Proofs --pages 300 --set booklet=1 --set duplex=1 --out earlier.prn",
         spooled, ""},
        {"HUP", 129, "pipeline Office --pages 3000 --set reverse-order=1", spooled, ""},
        {"KILL", 137, "pipeline Office --pages 3000 --set reverse-order=1", spooled,
         "pipeline Proofs"},
    };
    // A person's dated copy of notes, and another user's file of a process that lives.
    Write(path(".notes.txt.2024-12~"), "the user's own notes");
    Write(path(".budget.1-1~"), "another user's budget");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path(".budget.1-1~").c_str(), 4242, 4242), 0);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.signal) + ": " + row.command);
        const bool writes = Has(row.command, "--out earlier.prn");
        Write(path("earlier.prn"), "an earlier job");
        std::string shown;
        // A shell starts a command in the background with SIGINT ignored, as no terminal's
        // Ctrl-C reaches it; env gives it the default that a command in the foreground has.
        const int code = Shell(
            "cd '" + dir_.path() + "' && (TMP='" + path("spool") + "' env --default-signal " +
                hostLine(row.command) + " >/dev/null 2>&1 & pid=$!; for i in $(seq 1 600); do if " +
                row.stopWhen + "; then break; fi; sleep 0.05; done; ls -a . spool; kill -" +
                row.signal + " $pid; wait $pid; echo \"ended $?\")",
            shown);
        EXPECT_EQ(code, 0) << shown;
        EXPECT_TRUE(Has(shown, "ended " + std::to_string(row.ended))) << shown;
        if (writes) {
            EXPECT_TRUE(Has(shown, ".earlier.prn.")) << "the job grew beside the file: " << shown;
        }
        EXPECT_TRUE(Read(path("earlier.prn")) == "an earlier job")
            << Read(path("earlier.prn")).size() << " bytes, not the earlier job";
        if (std::string(row.signal) == "KILL") {
            const std::vector<std::string> left = writes ? Names() : Names(path("spool"));
            const std::string leftover = writes ? ".earlier.prn." : "tarnspool-";
            ASSERT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
                return name.rfind(leftover, 0) == 0;
            })) << "nothing to clear up after a kill";
            std::string next = row.next;
            if (next.empty()) {
                next = row.command;
                next.erase(next.find(" --pages 300"), 12);
            }
            const HostRun again = host(next, "TMP='" + path("spool") + "' ");
            ASSERT_EQ(again.exitCode, 0) << again.errors;
            if (Has(next, "--out earlier.prn")) {
                EXPECT_NE(Read(path("earlier.prn")), "an earlier job");
            }
        }
        for (const std::string& name : Names())
            EXPECT_NE(name.rfind(".earlier.prn.", 0), 0u) << name << " is left";
        EXPECT_EQ(Names(path("spool")), std::vector<std::string>{}) << "the spool is left";
    }
    EXPECT_EQ(Read(path(".notes.txt.2024-12~")), "the user's own notes");
    EXPECT_EQ(Read(path(".budget.1-1~")), "another user's budget");
}

// The next job takes what killed jobs left of their spools, and nothing else: a folder named
// exactly as a job names its spool, of this user's, with the mark of what the program made,
// whose lock nobody holds and whose maker cannot live (whoever has its process id now),
// holding only the files a spool makes. A folder of such a name that holds a file of the
// user's, or a name no spool writes, is left whole, and so is a folder of a name no job makes,
// one without the mark (a person's), another user's, and one whose maker lives.
TEST_F(BadInputTest, TheNextJobTakesWhatAKilledJobLeftOfASpoolAndNothingElse) {
    if (::kill(4000000, 0) == 0 || errno != ESRCH)
        GTEST_SKIP() << "a process has the id 4000000 here";
    AddOffice();
    fs::create_directory(path("spool"));
    if (!KeepsMarks(path("spool")))
        GTEST_SKIP() << "the file system here keeps no marks of a folder's own";
    // The marks of a spool a killed process left, and of one a live process keeps.
    fs::create_directory(path("marks"));
    const pid_t killed = ::fork();
    if (killed == 0) {
        OwnFolder spool;
        int error = 0;
        if (spool.make(path("marks"), "tarnspool", error))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    ::waitpid(killed, nullptr, 0);
    ASSERT_EQ(Names(path("marks")).size(), 1u);
    const std::string ofKilled = path("marks/" + Names(path("marks"))[0]);
    OwnFolder living;
    int error = 0;
    ASSERT_TRUE(living.make(path("marks"), "tarnspool", error)) << error;
    // This test's process lives on: a killed job's process id that another process has now.
    const std::string alive = std::to_string(::getpid());
    enum Made { kByKilled, kByLiving, kByPerson };
    const struct {
        std::string folder;
        std::vector<std::string> files;
        bool goes;
        Made made = kByKilled;
        uid_t owner = 0; // another user's when not 0 (the test runs as root)
    } rows[] = {
        {"tarnspool-4000000-0-Dead01", {"1.rpg", "1.rft", "2.rpg", "2.rft"}, true},
        {"tarnspool-4000000-1-Dead01", {"1.pg", "1.fnt", "ffffffff.cpg", "a-journal"}, false},
        {"tarnspool-4000000-2-Dead01", {"1.rpg", "thesis.txt"}, false},
        {"tarnspool-4000000-3-Dead01", {"1.rpg", "1.RPG"}, false},
        {"tarnspool-4000000-4-Dead01", {"1.rpg", "01.rpg"}, false},
        {"tarnspool-04000000-5-Dead01", {"1.rpg", "1.rft"}, false},
        {"tarnspool-4000000-6-Dead1", {"1.rpg", "1.rft"}, false},
        {"tarnspool-" + alive + "-7-Dead01", {"1.pg", "1.fnt", "2.dpg", "2.dft-journal"}, true},
        {"tarnspool-" + alive + "-8-Dead01", {"1.rpg", "1.rft"}, false, kByLiving},
        {"tarnspool-4000000-9-Dead01", {"1.rpg", "1.rft"}, false, kByPerson},
        {"tarnspool-4000000-10-Dead01", {"1.rpg", "1.rft"}, false, kByKilled, 4242},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& row : rows) {
        if (row.owner != 0 && !root)
            continue;
        fs::create_directory(path("spool/" + row.folder));
        for (const std::string& file : row.files)
            Write(path("spool/" + row.folder + "/" + file), "a page");
        if (row.made != kByPerson) {
            ASSERT_TRUE(CopyMarks(row.made == kByKilled ? ofKilled : living.path(),
                                  path("spool/" + row.folder)));
        }
        if (row.owner != 0) {
            ASSERT_EQ(::chown(path("spool/" + row.folder).c_str(), row.owner, row.owner), 0);
        }
    }
    const HostRun run =
        host("pipeline Office --pages 2 --set reverse-order=1", "TMP='" + path("spool") + "' ");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        if (row.owner != 0 && !root)
            continue;
        EXPECT_EQ(fs::exists(path("spool/" + row.folder)), !row.goes);
        for (const std::string& file : row.files)
            EXPECT_EQ(fs::exists(path("spool/" + row.folder + "/" + file)), !row.goes) << file;
    }
}

// A job whose spooling filter cannot write a page or the job's fonts (a disk that is full, a
// file that may grow no further) says which file and the system's reason, as a job file that
// cannot be written does, through every driver and both commands that run jobs; nothing of
// the spool is left. The spool lies where TMP says, or where the printer's data says. So does
// the file the whole job goes to before its PostScript part is taken out to standard output,
// in the folder TMPDIR names. A spool that cannot be made fails the job the same way, naming
// the folder it was to be made in, rather than print the pages in an order not asked for; and
// a page that cannot be read back (its file removed while the job ran) fails it naming the
// page and the file, rather than send the page empty.
TEST_F(BadInputTest, AJobWhoseSpoolCannotBeWrittenSaysWhichFileAndWhy) {
    const struct {
        const char* suffix;
        const char* driverClass;
    } kDrivers[] = {{"VQL", "GVql5e"}, {"PS", "GPostScript"}, {"XL", "GQuillet"}};
    for (const ReferenceDriver& driver : kReferenceDrivers)
        for (const auto& kind : kDrivers)
            if (Has(std::string(driver.driverName), std::string(" ") + kind.suffix)) {
                const HostRun added = host(std::string("printer add ") + kind.suffix +
                                           " --driver '" + driver.driverName + "' --port LPT1:");
                ASSERT_EQ(added.exitCode, 0) << added.errors;
            }
    fs::create_directory(path("spool"));
    // A page of the representative page takes more than this (the shell's unit is 512 or
    // 1024 bytes); the store is only read. The program meets the limit with the signal's
    // default disposition, as a shell starts it: the limit must not kill it.
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string limited =
        "ulimit -f 1000; TMP='" + path("spool") + "' TMPDIR='" + path("spool") + "' ";
    const struct {
        std::string arguments;
        std::string says; // after the spool folder's name
        std::string file = "/tarnspool-";
    } kLimited[] = {
        {"render VQL --pages 2 --set reverse-order=1 --out /dev/null",
         ".rpg': File too large; the job stopped on page 1 (driver GVql5e)\n"},
        {"render PS --pages 2 --set reverse-order=1 --out /dev/null",
         ".rpg': File too large; the job stopped on page 1 (driver GPostScript)\n"},
        {"render XL --pages 2 --set reverse-order=1 --out /dev/null",
         ".rpg': File too large; the job stopped on page 1 (driver GQuillet)\n"},
        {"render VQL --pages 2 --set booklet=1 --set duplex=1 --out /dev/null",
         ".pg': File too large; the job stopped on page 1 (driver GVql5e)\n"},
        {"render PS --pages 2 --postscript-only --out -",
         "~': File too large; the job stopped on page 1 (driver GPostScript)\n", "/.tarnhost-job."},
    };
    for (const auto& row : kLimited) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments, limited);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errors.rfind("tarnhost render: cannot write '" + path("spool") + row.file, 0),
                  0u)
            << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_TRUE(fs::is_empty(path("spool"))) << "the spool is left behind";
    }

    // Where no folder can be made for the spool. The machine's own spool folder (where
    // neither TMP, TEMP nor the printer's data names one) is its store's, whatever stands in
    // its place: here a file.
    Write(path("a-file"), "no folder");
    const std::string printerData =
        "registry set 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\VQL\\"
        "PrinterDriverData' TempDirectoryLocation sz ";
    const std::string machineSpool = path("machine.db.root/System32/Spool/Printers");
    fs::create_directories(machineSpool);
    fs::remove(machineSpool);
    Write(machineSpool, "no folder");
    const std::string tmpNowhere = "TMP='" + path("nowhere") + "' ";
    const std::string noTmp = "env -u TMP -u TEMP ";
    const struct {
        std::string where; // the printer's data (a Windows path), else none
        std::string environment;
        std::string arguments;
        std::string says;
    } kUnmade[] = {
        {"", tmpNowhere, "render XL --pages 4 --set duplex=1 --set booklet=1 --out b.bin",
         "tarnhost render: cannot make the job's spool folder in '" + path("nowhere") +
             "': No such file or directory; the job stopped before its first page (driver "
             "GQuillet)\n"},
        {"", tmpNowhere, "render PS --pages 2 --set reverse-order=1 --out b.bin",
         "tarnhost render: cannot make the job's spool folder in '" + path("nowhere") +
             "': No such file or directory; the job stopped before its first page (driver "
             "GPostScript)\n"},
        {"", noTmp, "render XL --pages 4 --set duplex=1 --set booklet=1 --out b.bin",
         "tarnhost render: cannot make the job's spool folder in '" + machineSpool +
             "': Not a directory; the job stopped before its first page (driver GQuillet)\n"},
        {"", noTmp, "pipeline PS --pages 3 --set reverse-order=1",
         "tarnhost pipeline: cannot make the job's spool folder in '" + machineSpool +
             "': Not a directory; the job stopped before its first page\n"},
        {Windows(path("a-file")), tmpNowhere, "pipeline VQL --pages 3 --set reverse-order=1",
         "tarnhost pipeline: cannot make the job's spool folder in '" + path("a-file") +
             "': Not a directory; the job stopped before its first page\n"},
        {Windows(path("nowhere")), tmpNowhere, "pipeline VQL --pages 3 --set reverse-order=1",
         "tarnhost pipeline: cannot make the job's spool folder in '" + path("nowhere") +
             "': No such file or directory; the job stopped before its first page\n"},
        {"\\SYSTEMROOT\\system32\\spool\\printers", tmpNowhere,
         "render VQL --pages 2 --set reverse-order=1 --out b.bin",
         "tarnhost render: cannot make the job's spool folder in '" + machineSpool +
             "': Not a directory; the job stopped before its first page (driver GVql5e)\n"},
    };
    for (const auto& row : kUnmade) {
        SCOPED_TRACE(row.where + ": " + row.environment + row.arguments);
        if (!row.where.empty()) {
            ASSERT_EQ(host(printerData + "'" + row.where + "'").exitCode, 0);
        }
        const HostRun run = host(row.arguments, row.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errors, row.says);
        EXPECT_FALSE(fs::exists(path("b.bin"))) << "a job not asked for";
        EXPECT_FALSE(Has(run.output, "GPageStart")) << "pages sent: " << run.output;
    }
    fs::remove(machineSpool);
    fs::create_directory(machineSpool);
    ASSERT_EQ(host("registry delete 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\"
                   "VQL\\PrinterDriverData' TempDirectoryLocation")
                  .exitCode,
              0);

    // Page files removed while the job runs (here those of the pages stored first): once its
    // last page is stored, the job fails at the first page it cannot read back.
    const struct {
        std::string arguments;
        std::string command;
        std::string ends; // after the file's name
    } kLost[] = {
        {"render VQL --pages 8 --set reverse-order=1 --out b.bin", "render",
         ".rpg': No such file or directory; the job stopped on page 8 (driver GVql5e)\n"},
        {"pipeline VQL --pages 400 --set reverse-order=1", "pipeline",
         ".rpg': No such file or directory; the job stopped on page 400\n"},
    };
    for (const auto& row : kLost) {
        SCOPED_TRACE(row.arguments);
        std::string shown;
        const int code = Shell(
            "cd '" + dir_.path() + "' && (TMP='" + path("spool") + "' " + hostLine(row.arguments) +
                " >/dev/null 2>errors.txt & pid=$!; for i in $(seq 1 600); do if [ \"$(ls "
                "spool/tarnspool-*/ 2>/dev/null | wc -l)\" -ge 4 ]; then break; fi; sleep 0.05; "
                "done; rm spool/tarnspool-*/*.rpg; wait $pid; echo \"ended $?\")",
            shown);
        EXPECT_EQ(code, 0) << shown;
        EXPECT_TRUE(Has(shown, "ended 1")) << shown;
        const std::string errors = Read(path("errors.txt"));
        const std::string starts = "tarnhost " + row.command + ": cannot read page ";
        EXPECT_EQ(errors.rfind(starts, 0), 0u) << errors;
        EXPECT_TRUE(Has(errors, " back from the job's spool, '" + path("spool") + "/tarnspool-"))
            << errors;
        EXPECT_TRUE(errors.size() > row.ends.size() &&
                    errors.compare(errors.size() - row.ends.size(), row.ends.size(), row.ends) == 0)
            << errors;
        EXPECT_FALSE(fs::exists(path("b.bin"))) << "a job with pages lost";
        EXPECT_TRUE(fs::is_empty(path("spool"))) << "the spool is left behind";
    }

    // A disk of the test's own, full before the job begins.
    std::string shown;
    const std::string unshare = MountingRun(shown);
    if (unshare.empty())
        GTEST_SKIP() << "no disk of the test's own can be mounted here: " << shown;
    Write(path("full-spool.sh"), "set -e\n"
                                 "mount -t tmpfs -o size=64k tmpfs disk\n"
                                 "dd if=/dev/zero of=disk/filler bs=4096 count=64 2>/dev/null || "
                                 "true\n"
                                 "set +e\n"
                                 "TMP=\"$PWD/disk\" env \"$@\"\n"
                                 "code=$?\n"
                                 "ls -a disk > held.txt\n"
                                 "exit $code\n");
    fs::create_directory(path("disk"));
    const struct {
        std::string arguments;
        std::string command;
        std::string says;
    } kFull[] = {
        {"render VQL --set reverse-order=1 --out /dev/null", "render",
         "': No space left on device; the job stopped on page 1 (driver GVql5e)\n"},
        {"pipeline VQL --pages 3 --set reverse-order=1", "pipeline",
         "': No space left on device; the job stopped on page 1\n"},
    };
    for (const auto& row : kFull) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments, unshare + " sh full-spool.sh ");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.errors.rfind("tarnhost " + row.command + ": cannot write '" + path("disk") +
                                       "/tarnspool-",
                                   0),
                  0u)
            << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_EQ(Read(path("held.txt")), ".\n..\nfiller\n") << "nothing made is left";
    }
}

// The spool of a job, damaged while the job runs by what may happen to the files of a folder
// outside the program: its first page file or font file removed, cut to half, emptied or
// overwritten in its middle, or its folder removed, or something else put at its names (a
// link to the store, another page of the job, another job's file: the job must fail naming
// the file, and the store stays a database) (by a library preloaded into the host
// program, once the spool makes its second such file: every run at the same moment), a disk
// failing the reads of its page files or font files. With every spooling setting and chain, on each
// reference printer: the job printed is the one asked for, or the job fails with a sentence
// that names the spool's file and why; never exit 0 with another job, never a crash, and
// nothing of the spool is left.
class SpoolDamageTest : public BadInputTest {
public:
    struct Row {
        std::string arguments; // PRINTER stands for the printer
        const char* fault;     // the preloaded library's fault; "read" for a failing disk
        const char* extension; // of the files it damages
        int at = 0;            // the making that the fault strikes at (0: the second)
        // The other job whose first file of the extension a "foreign" fault moves in.
        const char* other = nullptr;
    };
    // The faults of what stands at a spool's names: a link to the store, another page of the
    // job or another job's page. No job goes on with them: each fails naming the file.
    static bool AtTheNames(const std::string& fault) {
        return fault == "symlink" || fault == "hardlink" || fault == "swap" || fault == "foreign";
    }

    // What a job made, without what differs from one run to the next: the job-control's
    // accounting stamp of the render command's job; in pipeline's listing the spool's files
    // coming and going, and the name of its folder.
    static std::string Printed(const HostRun& run, const std::string& job) {
        if (job.empty()) {
            const std::regex folder("tarnspool-[0-9]+-[0-9]+-[A-Za-z0-9]+");
            std::string kept;
            for (const std::string& line : Lines(run.output))
                if (line.rfind("  + ", 0) != 0 && line.rfind("  - ", 0) != 0)
                    kept += std::regex_replace(line, folder, "tarnspool") + "\n";
            return kept;
        }
        std::string bytes = Read(job);
        for (size_t at = bytes.find("JobAcct4="); at != std::string::npos;
             at = bytes.find("JobAcct4=", at + 1))
            bytes.replace(at + 9, 14, std::string(14, '0'));
        return bytes;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

protected:
    void RunTable(const std::string& printer, const std::vector<Row>& rows) {
        const struct {
            const char* suffix;
            const char* name;
        } kPrinters[] = {{" VQL", "VQL"}, {" PS", "PS"}, {" XL", "XL"}};
        for (const ReferenceDriver& driver : kReferenceDrivers)
            for (const auto& kind : kPrinters)
                if (printer == kind.name && std::string(driver.driverName).ends_with(kind.suffix)) {
                    const HostRun added = host("printer add " + printer + " --driver '" +
                                               driver.driverName + "' --port LPT1:");
                    ASSERT_EQ(added.exitCode, 0) << added.errors;
                }
        fs::create_directory(path("spool"));
        const std::string spool = "TMP='" + path("spool") + "' ";
        std::map<std::string, std::string> sound;
        for (const Row& row : rows) {
            std::string arguments = row.arguments;
            arguments.replace(arguments.find("PRINTER"), 7, printer);
            const bool render = arguments.rfind("render ", 0) == 0;
            const std::string job = render ? path("job.bin") : std::string();
            if (render)
                arguments += " --out job.bin";
            SCOPED_TRACE(arguments + " (" + row.fault + " " + row.extension + ")");
            if (!sound.count(arguments)) {
                const HostRun made = host(arguments, spool);
                ASSERT_EQ(made.exitCode, 0) << made.errors;
                sound[arguments] = Printed(made, job);
                fs::remove(job);
            }
            const bool read = std::string(row.fault) == "read";
            const std::string note = path("struck.txt");
            fs::remove(note);
            // A link leads to the store; a "foreign" fault moves in the file another job made.
            const std::string kept = path("kept-spool-file");
            const bool foreign = std::string(row.fault) == "foreign";
            const std::string target = foreign ? kept : path("machine.db");
            if (foreign) {
                std::string other = row.other;
                other.replace(other.find("PRINTER"), 7, printer);
                const HostRun keeping = host(
                    other, spool +
                               "LD_PRELOAD='" TARN_SPOOL_FAULT_LIBRARY
                               "' TARN_TEST_SPOOL_FAULT=keep TARN_TEST_SPOOL_FAULT_FILE=" +
                               row.extension + " TARN_TEST_SPOOL_FAULT_TARGET='" + kept + "' ");
                ASSERT_EQ(keeping.exitCode, 0) << keeping.errors;
                ASSERT_TRUE(fs::exists(kept)) << "no file of the other job was kept";
            }
            const std::string preload =
                read ? std::string("LD_PRELOAD='" TARN_READ_ERROR_LIBRARY
                                   "' TARN_TEST_READ_ERROR='") +
                           row.extension + "' "
                     : std::string("LD_PRELOAD='" TARN_SPOOL_FAULT_LIBRARY
                                   "' TARN_TEST_SPOOL_FAULT=") +
                           row.fault + " TARN_TEST_SPOOL_FAULT_FILE=" + row.extension +
                           " TARN_TEST_SPOOL_FAULT_AT=" + std::to_string(row.at) +
                           " TARN_TEST_SPOOL_FAULT_TARGET='" + target +
                           "' TARN_TEST_SPOOL_FAULT_NOTE='" + note + "' ";
            const HostRun run = host(arguments, spool + preload);
            if (!read) {
                EXPECT_TRUE(fs::exists(note)) << "the spool was not damaged";
            }
            for (const char* crash : {"runtime error", "Sanitizer", "terminate called"})
                EXPECT_FALSE(Has(run.errors, crash)) << run.errors;
            if (AtTheNames(row.fault)) {
                // Nothing went through the link into the store, which stays a database.
                EXPECT_EQ(Read(path("machine.db")).rfind(std::string("SQLite format 3", 16), 0), 0u)
                    << "the store is no longer a database";
                EXPECT_EQ(host("printer list").exitCode, 0);
                EXPECT_NE(run.exitCode, 0) << "a job that is not the one asked for went on";
                EXPECT_TRUE(Has(run.errors, "not make stands at its name") ||
                            Has(run.errors, "it is not the file the job made there"))
                    << run.errors;
            }
            fs::remove(kept);
            if (run.exitCode == 0) {
                EXPECT_TRUE(Printed(run, job) == sound[arguments]) << "another job than the one "
                                                                      "asked for";
            } else {
                EXPECT_EQ(run.exitCode, 1) << run.errors;
                const std::string command = arguments.substr(0, arguments.find(' '));
                EXPECT_EQ(run.errors.rfind("tarnhost " + command + ": cannot ", 0), 0u)
                    << run.errors;
                const std::string file = "'" + path("spool") + "/tarnspool-";
                const size_t at = run.errors.find(file);
                ASSERT_NE(at, std::string::npos) << "the spool's file is not named: " << run.errors;
                const size_t end = run.errors.find("': ", at);
                ASSERT_NE(end, std::string::npos) << run.errors;
                const std::string named = run.errors.substr(at + 1, end - at - 1);
                const std::string extension = fs::path(named).extension().string();
                EXPECT_TRUE(extension == row.extension ||
                            extension == (std::string(row.extension) == ".rpg"   ? ".rft"
                                          : std::string(row.extension) == ".rft" ? ".rpg"
                                          : std::string(row.extension) == ".pg"  ? ".fnt"
                                                                                 : ".pg"))
                    << run.errors;
                EXPECT_TRUE(Has(run.errors, "; the job stopped ")) << run.errors;
                EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
                if (render) {
                    EXPECT_FALSE(fs::exists(job)) << "a job with what could not be read";
                }
            }
            fs::remove(job);
            EXPECT_TRUE(fs::is_empty(path("spool"))) << "the spool is left behind";
        }
    }
};

// The spooling settings on each printer: reverse order, the booklet of either binding (alone,
// and reversed after it), two pages a sheet reversed; each fault once on each printer, each
// setting meeting several. (The chains the person gives pipeline are VQL's rows below.)
std::vector<SpoolDamageTest::Row> RenderRows(int rotation) {
    const char* settings[] = {
        "render PRINTER --pages 2 --set reverse-order=1",
        "render PRINTER --pages 2 --set duplex=1 --set booklet=1",
        "render PRINTER --pages 2 --set duplex=2 --set booklet=2 --set reverse-order=1",
        "render PRINTER --pages 4 --set pages-per-sheet=2 --set reverse-order=1",
    };
    const struct {
        const char* fault;
        bool font;
    } faults[] = {{"remove", false}, {"cut", false},  {"empty", false}, {"garbage", false},
                  {"remove", true},  {"read", false}, {"read", true},   {"folder", false}};
    std::vector<SpoolDamageTest::Row> rows;
    int n = rotation;
    for (const auto& fault : faults) {
        const std::string arguments = settings[n++ % 4];
        const bool booklet = arguments.find("booklet") != std::string::npos;
        const char* extension =
            booklet ? (fault.font ? ".fnt" : ".pg") : (fault.font ? ".rft" : ".rpg");
        rows.push_back({arguments, fault.fault, extension});
    }
    return rows;
}

// What stands at a spool's names on each printer: a link to the store (symbolic and hard) at
// a later font name and a later page name, two pages of the job that change places, another
// job's page or font file in place of the job's own. Each fails the job naming the file.
std::vector<SpoolDamageTest::Row> NameRows(int rotation) {
    const char* reverse = "render PRINTER --pages 3 --set reverse-order=1";
    const char* booklet = "render PRINTER --pages 3 --set duplex=1 --set booklet=1";
    const char* otherReverse = "render PRINTER --pages 3 --set reverse-order=1 --set "
                               "orientation=90 --out other.bin";
    const char* otherBooklet = "render PRINTER --pages 3 --set duplex=1 --set booklet=1 --set "
                               "orientation=90 --out other.bin";
    std::vector<SpoolDamageTest::Row> rows = {
        {reverse, "symlink", ".rft"},
        {reverse, "hardlink", ".rpg"},
        {booklet, "hardlink", ".fnt"},
        {booklet, "symlink", ".pg"},
        {reverse, "swap", ".rpg", 3},
        {booklet, "swap", ".fnt", 3},
        {reverse, "foreign", ".rpg", 0, otherReverse},
        {booklet, "foreign", ".fnt", 0, otherBooklet},
    };
    // Each printer meets each fault, half of them with the other spool's files.
    if (rotation % 2 != 0)
        for (SpoolDamageTest::Row& row : rows) {
            const bool isBooklet = row.arguments == booklet;
            row.arguments = isBooklet ? reverse : booklet;
            const std::string extension = row.extension;
            row.extension = extension == ".rft"   ? ".fnt"
                            : extension == ".rpg" ? ".pg"
                            : extension == ".fnt" ? ".rft"
                                                  : ".rpg";
            if (row.other)
                row.other = isBooklet ? otherReverse : otherBooklet;
        }
    return rows;
}

TEST_F(SpoolDamageTest, OnTheVQLPrinterEveryRowPrintsTheJobAskedForOrFailsNamingTheFile) {
    std::vector<Row> rows = RenderRows(0);
    const std::vector<Row> names = NameRows(0);
    rows.insert(rows.end(), names.begin(), names.end());
    const std::vector<Row> chains = {
        {"pipeline PRINTER --pages 3 --filter reverse-order --filter booklet --set duplex=1 "
         "--set booklet=1 --set reverse-order=1",
         "remove", ".pg"},
        {"pipeline PRINTER --pages 3 --filter reverse-order --filter booklet --set duplex=1 "
         "--set booklet=1 --set reverse-order=1",
         "read", ".rft"},
        {"pipeline PRINTER --pages 3 --filter booklet --filter reverse-order --set duplex=1 "
         "--set booklet=2 --set reverse-order=1",
         "empty", ".pg"},
        {"pipeline PRINTER --pages 8 --set pages-per-sheet=4 --set reverse-order=1", "cut", ".rft"},
        {"pipeline PRINTER --pages 3 --set duplex=2 --set booklet=2 --set reverse-order=1",
         "remove", ".pg"},
        {"pipeline PRINTER --pages 3 --filter reverse-order --filter booklet --set duplex=1 "
         "--set booklet=1 --set reverse-order=1",
         "hardlink", ".rft"},
        {"pipeline PRINTER --pages 3 --set reverse-order=1", "symlink", ".rpg"},
        {"pipeline PRINTER --pages 3 --set duplex=1 --set booklet=1", "swap", ".pg", 3},
        {"pipeline PRINTER --pages 3 --set reverse-order=1", "foreign", ".rpg", 0,
         "pipeline PRINTER --pages 3 --set reverse-order=1 --set orientation=90"},
        {"pipeline PRINTER --pages 4 --set pages-per-sheet=2 --set reverse-order=1", "foreign",
         ".rft", 0,
         "pipeline PRINTER --pages 4 --set pages-per-sheet=2 --set reverse-order=1 "
         "--set orientation=90"},
    };
    rows.insert(rows.end(), chains.begin(), chains.end());
    RunTable("VQL", rows);
}

TEST_F(SpoolDamageTest, OnThePostScriptPrinterEveryRowPrintsTheJobAskedForOrFailsNamingTheFile) {
    std::vector<Row> rows = RenderRows(1);
    const std::vector<Row> names = NameRows(1);
    rows.insert(rows.end(), names.begin(), names.end());
    RunTable("PS", rows);
}

TEST_F(SpoolDamageTest, OnTheXLPrinterEveryRowPrintsTheJobAskedForOrFailsNamingTheFile) {
    std::vector<Row> rows = RenderRows(2);
    const std::vector<Row> names = NameRows(2);
    rows.insert(rows.end(), names.begin(), names.end());
    RunTable("XL", rows);
}

// record --out, sheet --out and job --png on a disk that is full: the record or the
// picture they were to replace is left byte for byte, and the reason is the system's. The
// disk is a small one of the test's own, mounted where only the run sees it.
TEST_F(BadInputTest, WritesOnAFullDiskLeaveTheOldFileWhole) {
    AddOffice();
    ASSERT_EQ(host("record Office --set orientation=2 --out old.rec").exitCode, 0);
    const std::string old = Read(path("old.rec"));
    ASSERT_EQ(old.size(), 1172u);
    Write(path("old.png"), "an old picture");
    std::string shown;
    const std::string unshare = MountingRun(shown);
    if (unshare.empty())
        GTEST_SKIP() << "no disk of the test's own can be mounted here: " << shown;
    // The disk holds the old files and a filler that takes the rest of it; after the run
    // its files are copied out, and what it held is listed.
    Write(path("full-disk.sh"),
          "set -e\n"
          "mount -t tmpfs -o size=64k tmpfs disk\n"
          "cp old.rec old.png disk/\n"
          "dd if=/dev/zero of=disk/filler bs=4096 count=64 2>/dev/null || true\n"
          "set +e\n"
          "env \"$@\"\n"
          "code=$?\n"
          "cp disk/old.rec after.rec; cp disk/old.png after.png; ls -a disk > held.txt\n"
          "exit $code\n");
    fs::create_directory(path("disk"));
    const struct {
        std::string arguments;
        std::string file;
        std::string says;
    } rows[] = {
        {"record Office --out disk/old.rec", "after.rec",
         "tarnhost record: cannot write 'disk/old.rec': No space left on device"},
        {"record convert Office --out disk/old.rec", "after.rec",
         "tarnhost record convert: cannot write 'disk/old.rec': No space left on device"},
        {"sheet Office --document --do ok --out disk/old.rec", "after.rec",
         "tarnhost sheet: cannot write 'disk/old.rec': No space left on device"},
        {"job Office --png disk/old.png", "after.png",
         "tarnhost job: cannot write 'disk/old.png': No space left on device"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments, unshare + " sh full-disk.sh ");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_EQ(Read(path("after.rec")), old);
        EXPECT_EQ(Read(path("after.png")), "an old picture");
        EXPECT_EQ(Read(path("held.txt")), ".\n..\nfiller\nold.png\nold.rec\n")
            << "nothing made is left";
    }
}

// The files a command writes are new files put in the old ones' place: a second name of the
// old file still reads the old bytes, which no write ever touched.
TEST_F(BadInputTest, ACommandNeverWritesIntoTheFileItReplaces) {
    AddOffice();
    ASSERT_EQ(host("record Office --out old.rec").exitCode, 0);
    ASSERT_EQ(host("job Office --png old.png").exitCode, 0);
    const std::string record = Read(path("old.rec"));
    const std::string picture = Read(path("old.png"));
    ASSERT_EQ(::link(path("old.rec").c_str(), path("kept.rec").c_str()), 0);
    ASSERT_EQ(::link(path("old.png").c_str(), path("kept.png").c_str()), 0);
    const struct {
        std::string arguments;
        std::string file;
    } rows[] = {
        {"record Office --set orientation=2 --out old.rec", "old.rec"},
        {"record convert Office --in kept.rec --out old.rec", "old.rec"},
        {"sheet Office --document --do page=5 --do click=1032 --do ok --out old.rec", "old.rec"},
        {"job Office --dpi 50 --png old.png", "old.png"},
        {"dialog 1000 --module TARNRES.DLL --png old.png", "old.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(Read(path("kept.rec")), record);
        EXPECT_TRUE(Read(path("kept.png")) == picture) << "the old picture changed";
    }
    EXPECT_NE(Read(path("old.rec")), record) << "the new record took the old one's place";
    EXPECT_NE(Read(path("old.png")), picture);
}

// Numbers a command cannot hold are refused, not wrapped round or read as none.
TEST_F(BadInputTest, NumbersOutOfRangeAreRefusedNotWrapped) {
    ASSERT_EQ(host("machine set version 5.1.2600").exitCode, 0);
    const struct {
        std::string arguments;
        std::string says;
    } kRows[] = {
        {"machine set version 5.0.99999999999", "a version is MAJOR.MINOR.BUILD"},
        {"machine set version 5.0.4294967296", "a version is MAJOR.MINOR.BUILD"},
        {"machine set version -1.0.2195", "a version is MAJOR.MINOR.BUILD"},
        {"machine set version 5.+0.2195", "a version is MAJOR.MINOR.BUILD"},
        {"machine set version '5. 0.2195'", "a version is MAJOR.MINOR.BUILD"},
        // Each says which part was wrong and the range that applies.
        {"machine set version 5.0.4294967296",
         "'5.0.4294967296': its build 4294967296 exceeds 4294967295; a version is "
         "MAJOR.MINOR.BUILD, each a number from 0 to 4294967295"},
        {"machine set version 5.x.2195", "its minor 'x' is no number"},
        {"machine set version 5.0", "'5.0': a part is missing"},
        {"machine set system-language 0x10000",
         "'0x10000' is not a language id: a language id is a number from 0 to 0xFFFF"},
        {"machine set ansi-code-page 99999",
         "'99999' is not a code page of this machine: a code page is one the machine converts, "
         "by its number from 1 to 65535"},
        {"machine set platform-id 4", "'4' is no platform id: a platform id is 0 to 3"},
        {"record convert Nowhere --size 2147483648",
         "--size takes a number of bytes from 0 to 2147483647, not '2147483648'"},
        {"ttf font.ttf --glyph -5", "--glyph takes a glyph number from 0 to 65535, not '-5'"},
        {"ttf font.ttf --glyph ''", "--glyph takes a glyph number from 0 to 65535, not ''"},
        {"ttf font.ttf --glyph 999999",
         "--glyph takes a glyph number from 0 to 65535, not '999999'"},
        {"ttf font.ttf --char U+", "--char takes a character from U+0000 to U+FFFF, not 'U+'"},
        {"ttf font.ttf --char -41", "--char takes a character from U+0000 to U+FFFF, not '-41'"},
        {"ttf font.ttf --char U+-41",
         "--char takes a character from U+0000 to U+FFFF, not 'U+-41'"},
        {"ttf font.ttf --char U+110000",
         "--char takes a character from U+0000 to U+FFFF, not 'U+110000'"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.errors.find(row.says), std::string::npos) << run.errors;
    }
    const HostRun shown = host("machine show");
    EXPECT_NE(shown.output.find("\nversion: 5.1.2600\n"), std::string::npos) << shown.output;
    // The largest numbers that fit still go.
    EXPECT_EQ(host("machine set version 4294967295.0.4294967295").exitCode, 0);
    EXPECT_NE(host("machine show").output.find("\nversion: 4294967295.0.4294967295\n"),
              std::string::npos);
}

// A name as long as the machine stores is shown whole, not as an empty line.
TEST_F(BadInputTest, LongMachineNamesAreShownWhole) {
    const std::string user(300, 'u');
    const std::string computer = std::string(299, 'c') + "\xc3\xa9"; // ends past 256 units
    ASSERT_EQ(host("machine set user-name " + user).exitCode, 0);
    ASSERT_EQ(host("machine set computer-name " + computer).exitCode, 0);
    const HostRun shown = host("machine show");
    ASSERT_EQ(shown.exitCode, 0) << shown.errors;
    EXPECT_NE(shown.output.find("\nuser-name: " + user + "\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("\ncomputer-name: " + computer + "\n"), std::string::npos)
        << shown.output;
}

// Bytes that are no UTF-8 would become U+FFFD on their way to the machine's UTF-16, so two
// distinct names would meet in one entry; they are refused instead, as names of values and
// of keys, and nothing is written. UTF-8 names of any script go and come back whole.
TEST_F(BadInputTest, NamesThatAreNoUtf8AreRefusedAndNeverMeet) {
    const char* const kNotUtf8[] = {
        "\\377\\376",           // bytes no UTF-8 text holds
        "\\300\\257",           // an overlong "/"
        "\\355\\240\\200",      // a surrogate
        "\\364\\220\\200\\200", // past U+10FFFF
        "ab\\303",              // cut inside a character
        "\\200",                // a continuation byte alone
    };
    for (const char* bytes : kNotUtf8) {
        SCOPED_TRACE(bytes);
        const std::string name = "\"$(printf '" + std::string(bytes) + "')\"";
        HostRun run = host("registry set 'HKCU\\NV' " + name + " dword 1");
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_NE(run.errors.find("tarnhost registry: '"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("' is not UTF-8 text"), std::string::npos) << run.errors;
        run = host("registry set \"HKCU\\\\N$(printf '" + std::string(bytes) + "')\" a dword 1");
        EXPECT_EQ(run.exitCode, 2) << run.errors;
    }
    // The two names, which met in one entry.
    EXPECT_EQ(host("registry set 'HKCU\\NV' \"$(printf '\\377\\376')\" dword 0").exitCode, 2);
    EXPECT_EQ(host("registry set 'HKCU\\NV' \"$(printf '\\300\\257')\" dword 2").exitCode, 2);
    HostRun run = host("registry list 'HKCU\\NV'");
    EXPECT_EQ(run.exitCode, 1) << "nothing was written: " << run.output;

    ASSERT_EQ(host("registry set 'HKCU\\NV' 'Größe ✓ 𝄞' sz 'Ünïcödé'").exitCode, 0);
    ASSERT_EQ(host("registry set 'HKCU\\NV' 'GRÖSSE' sz 'other'").exitCode, 0);
    run = host("registry query 'HKCU\\NV' 'Größe ✓ 𝄞'");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "Ünïcödé\n");
}

} // namespace
