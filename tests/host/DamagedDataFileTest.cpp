// A driver data file is outside data: a person installs a driver from any file. Damaged
// copies of the reference printer's file are refused by printer add and, once a printer's file
// is damaged, by every command that needs the printer (exit 1, with the file and the damage),
// never answered as a printer with nothing, or with other papers:
// a file that cannot be read, and one whose model says by its own structure that it was
// changed (a part missing, a value outside its own bounds), which the driver also says on the
// debug channel; and the forms a printer's set-up adds leave the machine with the printer.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Where a text is stored in the file's string form: its length, the length again, the bytes.
size_t StoredText(const std::string& file, const std::string& text) {
    std::string stored(8, '\0');
    stored[0] = stored[4] = char(text.size());
    return file.find(stored + text);
}

// Where 16-bit numbers are stored one after the other, in the file's byte order.
size_t StoredShorts(const std::string& file, std::initializer_list<uint16_t> numbers) {
    std::string stored;
    for (uint16_t n : numbers)
        stored += {char(n & 0xFF), char(n >> 8)};
    return file.find(stored);
}

// What the driver says of a file whose object graph does not read whole.
constexpr const char* kNoWholeModel =
    "it holds no whole model of a printer (cut short, or overwritten)";

class DamagedDataFileTest : public HostProgramTest {
protected:
    std::string Forms() { return host("form list").output; }
};

TEST_F(DamagedDataFileTest, EveryCommandRefusesAPrinterWhoseDataFileCannotBeRead) {
    const std::string sound = Read(install_->file("TCL5600V.DAT"));
    ASSERT_GT(sound.size(), 10000u);
    const size_t letter = StoredText(sound, "Letter");
    ASSERT_NE(letter, std::string::npos);
    // The model root's key (353), after the version word of the object base.
    const size_t modelRoot = StoredShorts(sound, {1, 0, 353, 0});
    ASSERT_NE(modelRoot, std::string::npos);
    // The copies range (199): minimum 1, maximum 999, step 1 and value 999.
    const size_t copies = StoredShorts(sound, {1, 999, 1, 999});
    ASSERT_NE(copies, std::string::npos);
    // The largest custom size: its paper width (5102 dots) follows its name, and its media id
    // (17384) ends it.
    const size_t custom = StoredText(sound, "Custom (largest)");
    ASSERT_NE(custom, std::string::npos);
    // The XL printer's file, whose "Custom (smallest)" entry's width (1800 dots) has its high
    // byte here.
    const std::string xl = Read(install_->file("TCL5600X.DAT"));
    ASSERT_GT(xl.size(), 3155u);
    ASSERT_EQ(xl[3155], '\x07');
    ASSERT_EQ(xl.rfind("Custom (smallest)", 3155), 3155 - 18);
    // The first mapping (class 1004) of the paper-id map (class 1005, key 191): its internal
    // id, the media id of the paper it names (Letter, 1), sits 26 bytes into it.
    const size_t paperIds = sound.find(std::string(":\xED\x03{\x01\0\0\0\xBF\0\0\0", 12));
    ASSERT_NE(paperIds, std::string::npos);
    const size_t letterId = sound.find(":\xEC\x03{", paperIds) + 26;
    ASSERT_EQ(sound.substr(letterId, 2), std::string("\x01\0", 2));
    // Each change that the model's own structure tells is one bit, found by flipping the
    // bits of the file one by one: every one of them gave another printer before.
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        const char* damage; // what the driver says of it
    } kDamages[] = {
        {"cut in half", [](std::string& d) { d.resize(d.size() / 2); }, kNoWholeModel},
        {"its head overwritten", [](std::string& d) { d.replace(0, 16, std::string(16, 'X')); },
         kNoWholeModel},
        // One bit of a paper name's length: the name would be "Letter" and eight zeros.
        {"a text longer than the text stored",
         [letter](std::string& d) { d[letter] = char(d[letter] | 0x08); }, kNoWholeModel},
        // The model root under key 352: a printer with no papers, no bins and no copies.
        {"the model root's key changed",
         [modelRoot](std::string& d) { d[modelRoot + 4] = char(d[modelRoot + 4] ^ 0x01); },
         "it holds no model root (key 353)"},
        // 5095 copies offered by a printer that makes at most 999.
        {"a default outside its own range",
         [copies](std::string& d) { d[copies + 7] = char(d[copies + 7] ^ 0x10); },
         "the GRangeAttribute under key 199 (in 198, 198, 76, 353): its value 5095 is outside "
         "its range 1 to 999"},
        // A custom size at most 4974 dots wide, with an area printable up to 5002.
        {"a paper narrower than its printable area",
         [custom](std::string& d) { d[custom + 24] = char(d[custom + 24] ^ 0x80); },
         "the GMedia under key 190 (in 189, 198, 198, 101, 76, 353): its printable area of 4902 "
         "by 8200 at 100 by 100 is not on its paper of 4974 by 8400"},
        // Letter mapped to paper 0, which the printer does not have: Letter's form would name
        // no paper, and the printer's fields change.
        {"a paper id naming no paper",
         [letterId](std::string& d) { d[letterId] = char(d[letterId] ^ 0x01); },
         "its paper-id map names the paper 0, which the printer's media pool does not hold"},
        // The largest custom size under the id of the next one: its look-ups find the one
        // before it, and the printer's largest paper shrinks.
        {"two sizes under one id",
         [custom](std::string& d) { d[custom + 62] = char(d[custom + 62] ^ 0x01); },
         "the GMediaPool under key 189 (in 198, 198, 101, 76, 353): two of its media have the id "
         "17385 for 0 degrees and 600 by 600 dots per inch"},
        // The smallest custom size 7698 tenths of a millimetre wide, the largest 2160: the
        // paper lists would keep only the custom paper.
        {"the XL printer's smallest custom size wider than its largest",
         [xl](std::string& d) {
             d = xl;
             d[3155] = char(d[3155] ^ 0x40);
         },
         "the GMediaPool under key 189 (in 198, 198, 76, 353): its smallest custom size of 18184 "
         "by 3000 is wider or longer than its largest of 5102 by 8400, for 0 degrees and 600 by "
         "600 dots per inch"},
        // The largest custom size 16 dots shorter than Legal, which the paper lists would
        // leave out.
        {"a paper outside the custom sizes",
         [custom](std::string& d) { d[custom + 26] = char(d[custom + 26] ^ 0x10); },
         "the GMediaPool under key 189 (in 198, 198, 101, 76, 353): its paper 6 of 5100 by 8400 "
         "lies outside its custom sizes from 1800 by 3000 to 5102 by 8384, for 0 degrees and "
         "600 by 600 dots per inch"},
    };
    const std::string before = Forms();
    int n = 0;
    for (const auto& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        std::string damaged = sound;
        damage.change(damaged);
        const std::string file = "damaged" + std::to_string(n) + ".dat";
        Write(File(file), damaged);
        const std::string printer = "Damaged" + std::to_string(n);
        const std::string driver = "Damaged Driver " + std::to_string(n++);
        const std::string add = "printer add " + printer + " --driver '" + driver +
                                "' --port LPT1: --data-file " + file;
        // A printer its driver cannot set up is not added, nor its driver; the error says why.
        const std::string said =
            "its driver data file '" + File(file) + "' is damaged: " + damage.damage + "\n";
        HostRun run = host(add);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_TRUE(Has(run.errors, "tarnhost printer add: cannot add printer '" + printer +
                                        "': its driver could not set it up: " + said))
            << run.errors;
        EXPECT_EQ(Forms(), before) << "a set-up that failed adds no form";
        EXPECT_FALSE(Has(host("printer list").output, printer));
        EXPECT_EQ(
            host("printer add Other" + printer + " --driver '" + driver + "' --port LPT1:").errors,
            "tarnhost printer add: no driver '" + driver + "'; give --data-file to install it\n");

        // Its data file damaged once it was added, the printer is refused by every command.
        Write(File(file), sound);
        run = host(add);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Write(File(file), damaged);
        run = host("caps " + printer);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, "");
        const std::string refused =
            "tarnhost caps: the driver cannot serve printer '" + printer + "': " + said;
        EXPECT_TRUE(Has(run.errors, "[debug] printer '" + printer + "': its driver data file '"))
            << run.errors;
        EXPECT_TRUE(Has(run.errors, "' is damaged: " + std::string(damage.damage) +
                                        "; the driver cannot serve the printer\n"))
            << run.errors;
        EXPECT_TRUE(run.errors.ends_with(refused)) << run.errors;
        EXPECT_EQ(host("caps " + printer + " papers").exitCode, 1);
        EXPECT_EQ(host("record " + printer).exitCode, 1);
        // record convert asks the driver twice, and its failure is no buffer too small.
        run = host("record convert " + printer);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.ends_with(
            "tarnhost record convert: the driver cannot serve printer '" + printer + "': " + said))
            << run.errors;
        EXPECT_EQ(CountStarting(Lines(run.errors), "[debug] "), 1) << run.errors;
        Write(File(file), sound);
        ASSERT_EQ(host("printer remove " + printer).exitCode, 0);
        EXPECT_EQ(Forms(), before);
    }

    // The sound file gives the reference printer, whose forms go with it.
    Add("Sound", DriverNamed("VQL"));
    const HostRun caps = host("caps Sound papers");
    EXPECT_EQ(caps.exitCode, 0) << caps.errors;
    EXPECT_TRUE(Has(caps.output, "papers: 18\n      1  Letter ")) << caps.output;
    EXPECT_NE(Forms(), before);
    ASSERT_EQ(host("printer remove Sound").exitCode, 0);
    EXPECT_EQ(Forms(), before);
}

// A data file that is no regular file (a pipe nobody writes, a device, a folder) is refused
// at once by every command that opens it on the registry's word, never waited on, saying so
// with the file's path; printer add refuses such a file given to install a driver, and
// module such a file given to load.
TEST_F(DamagedDataFileTest, ADataFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string sound = Read(install_->file("TCL5600V.DAT"));
    ASSERT_GT(sound.size(), 10000u);
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
        const char* reason;
    } kCases[] = {
        {"a pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
         "it is no regular file (a pipe)"},
        {"an endless device",
         [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; },
         "it is no regular file (a device)"},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; },
         "it is a folder"},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string name = "odd" + std::to_string(n) + ".dat";
        const std::string file = File(name);
        const std::string printer = "Odd" + std::to_string(n);
        Write(file, sound);
        Add(printer, "Odd Driver " + std::to_string(n++), "--data-file '" + file + "'");
        ASSERT_EQ(::unlink(file.c_str()), 0);
        ASSERT_TRUE(c.make(file));
        for (const std::string command :
             {"caps", "record", "record convert", "job", "render --out new.prn"}) {
            SCOPED_TRACE(command);
            const std::string word = command.substr(0, command.find(" --"));
            const std::string options = command.substr(word.size());
            // A minute at most: a command that waited on the file would wait for ever.
            std::string output;
            const int exitCode =
                Shell("cd '" + dir_.path() + "' && TARN_STORE='" + File("machine.db") +
                          "' timeout -k 5 60 '" + install_->path() + "/tarnhost' " + word + " " +
                          printer + options + " </dev/null",
                      output);
            EXPECT_EQ(exitCode, 1) << output;
            EXPECT_TRUE(Has(output, "tarnhost " + word + ": the driver cannot serve printer '" +
                                        printer + "': its driver data file '" + file +
                                        "' cannot be read: " + c.reason + "\n"))
                << output;
        }
        HostRun run = host("printer add Other --driver Other --port LPT1: --data-file " + name);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(run.errors, "tarnhost printer add: cannot read the data file '" + name +
                                  "': " + c.reason + "\n");
        if (std::string(c.what) != "a folder") {
            run = host("module " + name);
            EXPECT_EQ(run.exitCode, 1) << run.errors;
            EXPECT_EQ(run.errors,
                      "tarnhost module: cannot load '" + name + "': " + c.reason + "\n");
        }
    }
}

// Two printers of one driver share the forms its set-up added: they leave with the second.
TEST_F(DamagedDataFileTest, ThePrintersFormsLeaveWithTheLastPrinterOfItsDriver) {
    const std::string before = Forms();
    Add("First", DriverNamed("PS"));
    const std::string added = Forms();
    ASSERT_NE(added, before);
    EXPECT_TRUE(Has(added, "\tprinter\n")) << added;
    ASSERT_EQ(host("form add 'Card 10x15' 100000 150000").exitCode, 0);
    Add("Second", DriverNamed("PS"));
    ASSERT_EQ(host("printer remove First").exitCode, 0);
    EXPECT_TRUE(Has(Forms(), added.substr(before.size()))) << Forms();
    ASSERT_EQ(host("printer remove Second").exitCode, 0);
    EXPECT_EQ(Forms(), before + "69\tCard 10x15\t100000 x 150000\tuser\n");
}

} // namespace
