// The host program as a driver engineer's console: each command runs tarnhost on a store of
// the test's own, with the module installed beside it as a person installs it (the module,
// its resource library and the reference printer's data files, and none of the test
// libraries that other suites put beside the module).
#include "tests/host/HostProgram.h"
#include "tests/support/FontDataFile.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the person sees of a run, on either stream.
bool Has(const HostRun& run, const std::string& text) {
    return ::Has(run.output, text) || ::Has(run.errors, text);
}

std::vector<uint8_t> Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ConsoleTest : public HostProgramTest {
protected:
    // The VQL 5 reference printer as "Office".
    void AddOffice() { Add("Office", DriverNamed("VQL")); }
};

TEST_F(ConsoleTest, PrinterAddRunsTheSetupEventAndShowDecodesWhatTheDriverStored) {
    for (const std::string& driver : ReferenceDrivers()) {
        SCOPED_TRACE(driver);
        const std::string name = "Colour " + driver.substr(driver.rfind(' ') + 1);
        HostRun run = host("printer add '" + name + "' --driver '" + driver + "' --port LPT1:");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Has(run, "printer '" + name + "' added and set up by its driver"))
            << run.output;
        // The setup stored the document settings (365) and the watermarks (366) as settings
        // trees in chunks of printer data.
        run = host("printer show '" + name + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Has(run, "stored settings 365 (")) << run.output;
        EXPECT_TRUE(Has(run, "  composite 365\n")) << run.output;
        EXPECT_TRUE(Has(run, "    value 308 = 1\n")) << run.output;
        EXPECT_TRUE(Has(run, "stored settings 366 (")) << run.output;
        EXPECT_TRUE(Has(run, "string 386 = \"Arial\"")) << run.output;
        EXPECT_FALSE(Has(run, "damaged")) << run.output;
    }
    const HostRun listed = host("printer list");
    EXPECT_TRUE(Has(listed, "Colour PS\tLPT1:\tTarn ColorLaser 5600 PS\n")) << listed.output;

    // A data file the driver cannot read: the printer, its driver and its set-up are kept
    // together or not at all, and the person learns why.
    std::ofstream(dir_.file("model.dat")) << "model";
    HostRun run =
        host("printer add Broken --driver 'Tarn Colour' --port LPT2: --data-file model.dat");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errors.ends_with(
        "\ntarnhost printer add: cannot add printer 'Broken': its driver could not set it up: "
        "its driver data file '" +
        File("model.dat") +
        "' is damaged: it holds no whole model of a printer (cut short, or overwritten)\n"))
        << run.errors;
    EXPECT_FALSE(Has(host("printer list"), "Broken"));
    EXPECT_EQ(host("registry list 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\"
                   "Environments\\Windows NT x86\\Drivers\\Version-3\\Tarn Colour'")
                  .exitCode,
              1)
        << "nor its driver";

    // A printer of another server is that server's to set up: printer add says what it did,
    // and leaves the printer of that name here alone.
    run = host("printer add 'Colour PS' --driver '" + DriverNamed("PS") +
               "' --port LPT1: --server '\\\\host'");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "printer '\\\\host\\Colour PS' added as a printer of server "
                          "'\\\\host': the server's spooler sets it up, not the driver here, "
                          "and it has no printer data yet\n");
    EXPECT_TRUE(Has(host("printer list"), "\\\\host\\Colour PS\tLPT1:\t")) << "added";
    // It has no default record of its own: it prints with what its driver makes of its model.
    run = host("printer show '\\\\host\\Colour PS'");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run, "\ndefault record: none stored; the driver's defaults apply\n"))
        << run.output;
    // The data file of another model for a driver that has printers moves them to it: they are
    // named.
    run = host("printer add Other --driver '" + DriverNamed("PS") + "' --port LPT1: --data-file '" +
               install_->file("TCL5600X.DAT") + "'");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.rfind("driver '" + DriverNamed("PS") + "' now reads '" +
                                   install_->file("TCL5600X.DAT") + "' in place of '" +
                                   install_->file("TCL5600P.DAT") +
                                   "', which changes the model of printers '",
                               0),
              0u)
        << run.output;
    EXPECT_TRUE(::Has(run.output, "'Colour PS'")) << run.output;
    EXPECT_TRUE(::Has(run.output, "'\\\\host\\Colour PS'")) << run.output;
    EXPECT_TRUE(run.output.ends_with("'\nprinter 'Other' added and set up by its driver\n"))
        << run.output;
}

// The host program of the build tree (bin/, above the tests' own folder), where no test
// library lies beside the module: it does what the installed one does, and a record the
// driver writes there keeps its private part.
TEST_F(ConsoleTest, TheBuildTreesHostProgramRunsWithoutTheTestLibraries) {
    const std::string tree = fs::path(testBinaryDir()).parent_path().string();
    const auto run = [&](const std::string& arguments) {
        std::string output;
        const int exitCode = Shell("cd '" + dir_.path() + "' && TARN_STORE='" + File("tree.db") +
                                       "' " + TarnhostIn(tree) + " " + arguments + " </dev/null",
                                   output);
        EXPECT_EQ(exitCode, 0) << arguments << ": " << output;
        EXPECT_FALSE(::Has(output, "[message box]")) << arguments << ": " << output;
        return output;
    };
    run("printer add Tree --driver '" + DriverNamed("VQL") + "' --port LPT1:");
    EXPECT_TRUE(::Has(run("record Tree"), "\nprivate part ("));
    run("sheet Tree --document --do ok --out sheet.rec");
    EXPECT_TRUE(::Has(run("record Tree --in sheet.rec"), "\nprivate part ("));
}

// A stored settings tree that cannot be read to its end: what comes before the damage is
// shown, the rest of the damaged composite is passed over by its length, and its siblings
// after it are shown again.
TEST_F(ConsoleTest, DamagedStoredSettingsShowAsFarAsTheyCanBeRead) {
    AddOffice();
    std::string leadIn;
    for (int i = 0; i < 20; ++i)
        leadIn += "73 ";
    // composite 5 { composite 6 { value 7 = 3, a list's record (tag 14), 0xFF }, value 8 = 2 }
    const std::string tree = leadIn + "01 01 00 05 00 14 00 01 01 00 06 00 09 00 71 07 00 0e ff "
                                      "00 70 08 00 00";
    ASSERT_EQ(host("printer set-data Office 999 dword 1").exitCode, 0);
    ASSERT_EQ(host("printer set-data Office 999:0 binary '" + tree + "'").exitCode, 0);
    const HostRun run = host("printer show Office");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "stored settings 999 (44 bytes, damaged):\n"
                         "  composite 5\n"
                         "    composite 6\n"
                         "      value 7 = 3\n"
                         "      (a record of tag 14, which only a list may hold)\n"
                         "      (the rest of this composite cannot be read)\n"
                         "    value 8 = 2\n"))
        << run.output;
}

// One bit of a watermark entry the driver stored: its end byte read as a form-to-tray
// database's tag (the bytes after it as that database's trays), or its tag as an
// enumeration's. A record of another class where the model keeps a watermark is damage: the
// driver takes none of what the damage left (every watermark after it would be gone, and
// written back as the printer's own), says why and keeps the printer's defaults, and printer
// show marks what the driver does not read.
TEST_F(ConsoleTest, AStoredWatermarkOfAnotherClassIsDamage) {
    AddOffice();
    const std::string shown = host("printer show Office").output;
    ASSERT_TRUE(::Has(shown, "  366\tREG_DWORD\t2 (0x00000002)\n")) << shown;
    std::vector<uint8_t> watermarks;
    for (const char* chunk : {"366:0", "366:1"}) {
        const std::string line = std::string("  ") + chunk + "\tREG_BINARY\t";
        const size_t at = shown.find(line);
        ASSERT_NE(at, std::string::npos) << shown;
        std::istringstream hex(
            shown.substr(at + line.size(), shown.find('\n', at) - at - line.size()));
        for (unsigned byte = 0; hex >> std::hex >> byte;)
            watermarks.push_back(uint8_t(byte));
    }
    ASSERT_EQ(watermarks.size(), 457u);
    // A watermark entry: a composite (tag 1, version 1) under key 380.
    const std::vector<uint8_t> entry = {1, 1, 0, 0x7C, 1};
    const auto first =
        std::search(watermarks.begin(), watermarks.end(), entry.begin(), entry.end());
    const auto second = std::search(first + 1, watermarks.end(), entry.begin(), entry.end());
    ASSERT_NE(second, watermarks.end());
    const size_t tag = size_t(first - watermarks.begin());
    const size_t end = size_t(second - watermarks.begin()) - 1;
    ASSERT_EQ(watermarks[end], 0);
    const struct {
        const char* what;
        size_t at;
        const char* driverSays;
        const char* showSays; // null: printer show decodes it as it is
    } kCases[] = {
        {"an entry's end byte", end,
         "a record of tag 8 in the composite under key 380 cannot be read, nor the rest of that "
         "composite",
         "        (a form-to-tray database record of version 257, which the driver does not "
         "read)\n"},
        {"an entry's tag", tag,
         "a GEnumAttribute under key 380 in the composite under key 378, where the model keeps "
         "a GAttributeComposite",
         nullptr},
    };
    const std::string sound = host("record Office").output;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = watermarks;
        damaged[c.at] = uint8_t(damaged[c.at] ^ 0x08);
        for (const auto& [chunk, from, to] :
             {std::tuple("366:0", 0, 248), std::tuple("366:1", 248, 457)}) {
            std::string hex;
            char pair[4];
            for (int i = from; i < to; ++i) {
                std::snprintf(pair, sizeof pair, "%02x ", damaged[size_t(i)]);
                hex += pair;
            }
            ASSERT_EQ(
                host(std::string("printer set-data Office ") + chunk + " binary '" + hex + "'")
                    .exitCode,
                0);
        }
        const HostRun run = host("record Office");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "[debug] printer 'Office': its stored settings 366 are damaged: " +
                                  std::string(c.driverSays) +
                                  "; the printer's defaults stand instead\n");
        EXPECT_EQ(run.output, sound) << "the driver's record is the printer's defaults";
        const HostRun show = host("printer show Office");
        if (c.showSays) {
            EXPECT_TRUE(::Has(show.output, "stored settings 366 (457 bytes, damaged):\n"))
                << show.output;
            EXPECT_TRUE(::Has(show.output, c.showSays)) << show.output;
            EXPECT_FALSE(::Has(show.output, "form-to-tray database 31744")) << show.output;
        }
    }
}

// A stored setting whose chunks do not hold up is listed with what is wrong, never left out;
// the sound ones beside it are shown as before, and chunks left past a count are only named.
TEST_F(ConsoleTest, PrinterShowListsDamagedStoredSettingsAsDamaged) {
    AddOffice();
    std::string leadIn;
    for (int i = 0; i < 20; ++i)
        leadIn += "73 ";
    const struct {
        const char* setting;
        std::vector<std::string> data; // set-data arguments after the printer's name
        const char* says;
    } kCases[] = {
        {"901",
         {"901 dword 2", "901:0 binary 73", "901:1 binary 73"},
         "stored settings 901: damaged: its chunk 901:0 holds 1 bytes, not 248\n"},
        {"902",
         {"902 dword 2", "902:1 binary 73"},
         "stored settings 902: damaged: its chunk 902:0 of 2 is missing\n"},
        {"903",
         {"903 dword 1", "903:0 sz text"},
         "stored settings 903: damaged: its chunk 903:0 is REG_SZ, not REG_BINARY\n"},
        // The driver writes a shorter value over a longer one and leaves the chunks past the
        // new count, which nothing reads: they are no damage.
        {"904",
         {"904 dword 1", "904:0 binary '01 02 03'", "904:1 binary 73", "904:2 binary 73"},
         "stored settings 904 (3 bytes, damaged; 2 chunks past its count left from a longer "
         "value):\n  (not a settings tree: its 20 lead-in bytes are missing)\n"},
        {"905",
         {"905 dword 0", "905:0 binary 73"},
         "stored settings 905: damaged: its count of chunks is 0, yet 905:0 is there\n"},
        {"906",
         {"906 dword 1", "906:0 binary '01 02 03'"},
         "stored settings 906 (3 bytes, damaged):\n  (not a settings tree: its 20 lead-in bytes "
         "are missing)\n"},
        // A bin map (a list, the root of its tree) cut short inside its first bin's name.
        {"907",
         {"907 dword 1", "907:0 binary '" + leadIn +
                             "0f 01 00 5d 00 0a 00 11 01 00 00 00 1f 00 02 00 05 00 00 00'"},
         "stored settings 907 (40 bytes, damaged):\n  association list 93\n  (the tree is "
         "damaged here; the rest is not shown)\n"},
    };
    for (const auto& c : kCases)
        for (const std::string& data : c.data)
            ASSERT_EQ(host("printer set-data Office " + data).exitCode, 0) << data;
    const HostRun run = host("printer show Office");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setting);
        EXPECT_TRUE(::Has(run.output, c.says)) << run.output;
    }
    EXPECT_TRUE(::Has(run.output, "stored settings 365 (112 bytes):\n  composite 365\n"))
        << run.output;
    EXPECT_FALSE(::Has(run.output, "stored settings 365 (112 bytes, damaged)")) << run.output;
}

TEST_F(ConsoleTest, CapsAnswersInWordsAndNumbers) {
    AddOffice();
    HostRun run = host("caps Office");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* const kLines[] = {
        // The built-in forms the printer takes, the forms its set-up adds, the custom size.
        "papers: 18\n",
        "      9  A4                                2100 x 2970\n",
        "    256  ", // the custom size, named by the resource library
        // The trays of the standard input by their Russian names (the feeder with tray 2 is
        // not installed), then the automatic source.
        "bins: 3\n      4  Многоцелевой лоток\n      1  Лоток 1\n      7  Автовыбор\n",
        "resolutions (13): 3\n  600 x 600 dpi\n  1200 x 1200 dpi\n  300 x 300 dpi\n",
        "size (8): 220\n",
        "extra (9): 952\n",
        "duplex (7): 1 (yes)\n",
        "copies (18): 999\n",
        "color (32): 1 (yes)\n",
        ("graphics-family (0x5154): 1538 bytes, signature 0x5049, family \"QUOGDI6\", help "
         "\"syshnts.hlp\", section \"hints_system\"\n"),
    };
    for (const char* line : kLines)
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;

    // Indexes by number or name, in the order asked; one the driver does not answer.
    run = host("caps Office 8 copies 19");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "size (8): 220\ncopies (18): 999\nindex (19): -1 (not answered)\n");
    run = host("caps Office paper-ids");
    EXPECT_TRUE(Has(run, "paper-ids (2): 18\n  1\n  5\n")) << run.output;
    run = host("caps Office sideways");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Has(run, "no capability 'sideways'")) << run.output;
}

TEST_F(ConsoleTest, RecordShowsWritesAndTakesInSettingsRecords) {
    AddOffice();
    HostRun run = host("record Office --out default.rec");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "  device-name: Office\n")) << run.output;
    EXPECT_TRUE(Has(run, "  print-quality: 600\n")) << run.output;
    EXPECT_TRUE(Has(run, "private part (952 bytes):\n  record size: 1172\n  header size: 46\n"
                         "  driver: Tarn ColorLaser 5600 VQL\n"))
        << run.output;
    EXPECT_TRUE(Has(run, "settings tree (")) << run.output;
    EXPECT_TRUE(Has(run, "  state ")) << run.output;
    EXPECT_FALSE(Has(run, "damaged")) << run.output;
    EXPECT_EQ(Bytes(dir_.file("default.rec")).size(), 1172u);

    // The record taken in, with public fields changed first, comes back with them.
    run = host("record Office --in default.rec --set orientation=2 --set copies=3 --out two.rec");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "  orientation: 2\n")) << run.output;
    EXPECT_TRUE(Has(run, "  copies: 3\n")) << run.output;
    run = host("record Office --set copies=4");
    EXPECT_TRUE(Has(run, "  copies: 4\n")) << run.output;
    EXPECT_EQ(run.errors, "");
    // More copies than the printer makes: the driver keeps its most, and the person learns it.
    run = host("record Office --set copies=5000");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(::Has(run.output, "  copies: 999\n")) << run.output;
    EXPECT_EQ(run.errors, "tarnhost record: copies=5000: the driver stored copies=999 (printer "
                          "'Office' makes 1 to 999 copies)\n");
    // The form's name too: the driver names the form after the paper the record asks for.
    run = host("record Office --set form-name=A4");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(::Has(run.output, "  form-name: Letter (not set)\n")) << run.output;
    EXPECT_EQ(run.errors, "tarnhost record: form-name=A4: the driver stored form-name=Letter\n");
    run = host("record Office --set paper-size=9 --set form-name=A4");
    EXPECT_EQ(run.errors, "");

    // Conversion: a record of this driver, the defaults, and too little room.
    run = host("record convert Office --in two.rec --out converted.rec");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "converted (convert): 1172 bytes\n")) << run.output;
    EXPECT_TRUE(Has(run, "  orientation: 2\n")) << run.output;
    EXPECT_EQ(Bytes(dir_.file("converted.rec")).size(), 1172u);
    run = host("record convert Office");
    EXPECT_TRUE(Has(run, "converted (default): 1172 bytes\n")) << run.output;
    run = host("record convert Office --mode default --size 100");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run, "the output needs 1172 bytes (error 122)")) << run.output;
}

TEST_F(ConsoleTest, MalformedRecordFilesAreRefusedBeforeTheDriverSeesThem) {
    AddOffice();
    ASSERT_EQ(host("record Office --out default.rec").exitCode, 0);
    const std::vector<uint8_t> whole = Bytes(dir_.file("default.rec"));
    ASSERT_EQ(whole.size(), 1172u);
    Write(dir_.file("short.rec"), std::vector<uint8_t>(whole.begin(), whole.begin() + 10));
    Write(dir_.file("cut.rec"), std::vector<uint8_t>(whole.begin(), whole.begin() + 600));
    std::vector<uint8_t> wrongSize = whole;
    wrongSize[68] = 0xFF; // dmSize 0x..FF: no public part is that long
    wrongSize[69] = 0x7F;
    Write(dir_.file("wrong.rec"), wrongSize);
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"record Office --in short.rec", 1, "'short.rec' holds 10 bytes, too few"},
        {"record Office --in cut.rec", 1, "is cut short: the record says it has 1172 bytes"},
        {"record Office --in wrong.rec", 1, "its public part would be 32767 bytes long"},
        {"record Office --in missing.rec", 1, "cannot read 'missing.rec'"},
        {"record convert Office --in cut.rec", 1, "is cut short"},
        {"sheet Office --document --in cut.rec", 1, "is cut short"},
        {"job Office --in short.rec", 1, "too few for a settings record"},
        {"record Office --set sideways=1", 2, "no field 'sideways'"},
        {"record Office --set copies=many", 2,
         "'copies' takes a number (printer 'Office' makes 1 to 999 copies), not 'many'"},
        {"record Office --set orientation=many", 2,
         "'orientation' takes a number from -32768 to 32767"},
        {"record Office --set size=10", 2, "no field 'size'"},
        {"record Office --set copies", 2, "is not FIELD=VALUE"},
        // The defaults are made without a look at a record.
        {"record convert Office --mode default --in short.rec", 2,
         "--mode default makes the printer's defaults and reads no record (--in)"},
    };
    for (const Case& c : cases) {
        const HostRun run = host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << ": " << run.output;
        EXPECT_TRUE(Has(run, c.message)) << c.arguments << ": " << run.output;
    }
    // A record of this driver whose private part has another format is damaged: the driver
    // would read it as if it had its own.
    std::vector<uint8_t> foreign = whole;
    foreign[262] = 0x77;
    foreign[263] = 0x77;
    Write(dir_.file("foreign.rec"), foreign);
    HostRun run = host("record convert Office --in foreign.rec");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run, "'foreign.rec' is damaged: its format is 30583, not 4")) << run.output;
    // A record without a private part is none the driver converts as its own.
    std::vector<uint8_t> publicPart(whole.begin(), whole.begin() + 220);
    publicPart[70] = publicPart[71] = 0;
    Write(dir_.file("public.rec"), publicPart);
    run = host("record convert Office --in public.rec");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run, "the driver refused the record")) << run.output;
}

TEST_F(ConsoleTest, JobRunsTheDocumentEventsAndWritesThePage) {
    AddOffice();
    HostRun run = host("job Office --png page.png --pages 2");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "event CREATEDCPRE   1\nevent CREATEDCPOST  1\nevent STARTDOC      1\n"
                         "event STARTDOCPOST  0\nevent STARTPAGE     1\nevent ENDPAGE       1\n"))
        << run.output;
    EXPECT_TRUE(Has(run, "event ENDDOC        0\nevent ENDDOCPOST    0\nevent DELETEDC      0\n"))
        << run.output;
    EXPECT_TRUE(Has(run, "escapes sent: 3\n  0x303EB8EF user name \"")) << run.output;
    EXPECT_TRUE(Has(run, "pages ended: 2\n")) << run.output;
    // Letter at 100 dots per inch.
    EXPECT_TRUE(Has(run, "page 1 (850 x 1100 dots) written to page.png")) << run.output;
    const std::vector<uint8_t> png = Bytes(dir_.file("page.png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(png[18] << 8 | png[19], 850);
    EXPECT_EQ(png[22] << 8 | png[23], 1100);

    // A picture that could go nowhere is found before the document starts.
    run = host("job Office --png missing/page.png");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "tarnhost job: cannot write 'missing/page.png': no folder 'missing'\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(host("job Office --dpi 0").exitCode, 2);
}

TEST_F(ConsoleTest, SheetListsItsPagesInOrderAndRefusesUnknownActions) {
    AddOffice();
    HostRun run = host("sheet Office --document --do ok");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, ": 6 pages\npage 1 \"Макет\":\nDialog #0 template #3000")) << run.output;
    const char* const order[] = {"template #3000",
                                 "template #6000",
                                 "template #2000",
                                 "template #4000",
                                 "template #1000",
                                 "template #14000",
                                 "action ok\nsheet closed with OK"};
    size_t at = 0;
    for (const char* step : order) {
        const size_t found = run.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after offset " << at << ": " << run.output;
        at = found;
    }
    run = host("sheet Office --device");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, ": 2 pages\npage 1 \"Лотки\":\nDialog #0 template #12000")) << run.output;
    EXPECT_TRUE(Has(run, "page 2 \"Конфигурация\":\nDialog #0 template #7000")) << run.output;

    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"sheet Office --document --do frobnicate", "unknown action 'frobnicate'"},
        {"sheet Office --document --do click=x",
         "action 'click=x': ID 'x' is no number; click=ID takes"},
        {"sheet Office --document --do choose=1012",
         "action 'choose=1012': its INDEX is missing; choose=ID:INDEX takes"},
        {"sheet Office --document --do type=1012",
         "action 'type=1012': its TEXT is missing; type=ID:TEXT takes"},
        {"sheet Office", "needs --document or --device"},
        {"sheet Office --document --device", "needs --document or --device"},
        {"sheet Office --device --out r.rec", "--in and --out go with --document"},
    };
    for (const Case& c : cases) {
        run = host(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << ": " << run.output;
        EXPECT_TRUE(Has(run, c.message)) << c.arguments << ": " << run.output;
    }
    // A folder for the pictures is made, not one for it.
    run = host("sheet Office --document --png missing/nowhere");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run, "cannot make the folder 'missing/nowhere' for the pictures: No such "
                         "file or directory"))
        << run.output;
    EXPECT_EQ(run.output, "") << "the sheet never opened";
}

// A fresh machine is a Russian one, as the module's texts are: its watermarks and quick
// sets work out of the box, a set is saved under a typed Cyrillic name and the chosen
// watermark goes with the job. On an English machine the same names are what its code page
// can hold of them ('?' for each letter), and a typed name it cannot hold is refused.
TEST_F(ConsoleTest, AFreshMachineSpeaksTheModulesLanguageAndAnEnglishOneKeepsWhatItCan) {
    struct Case {
        const char* store;
        const char* machineSet; // before the printer is added; null for the fresh machine
        const char* machine;    // what machine show says
        const char* watermarks; // the effects page's combo
        const char* sets;       // the quick-set combo of the first sheet
        const char* saved;      // and of the next, after the typed name was saved or not
        const char* refusal;    // the message box of the typed name, null when it is saved
        const char* selected;   // the watermark the record names
    } cases[] = {
        {"fresh.db", nullptr,
         "ansi-code-page: 1251\noem-code-page: 866\nsystem-language: 0x0419\n"
         "user-language: 0x0419\n",
         "items=[* (отсутствует)|Конфиденциально|ОБРАЗЕЦ|Черновoй вариант]",
         "items=[ По умолчанию]", "items=[Набор1| По умолчанию]", nullptr,
         "string 383 (watermark) = \"Конфиденциально\""},
        {"english.db", "machine set ansi-code-page 1252", "ansi-code-page: 1252\n",
         "items=[* (отсутствует)|???????????????|???????|??????o? ???????]",
         "items=[ ?? ?????????]", "items=[ ?? ?????????]",
         "\"Готовые наборы\": Это имя не может быть сохранено",
         "string 383 (watermark) = \"???????????????\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        const std::string store = std::string("--store ") + c.store + " ";
        if (c.machineSet) {
            ASSERT_EQ(host(store + c.machineSet).exitCode, 0);
        }
        HostRun run = host(store + "machine show");
        EXPECT_TRUE(Has(run, c.machine)) << run.output;
        run = host(store + "printer add Office --driver '" + ReferenceDrivers()[0] +
                   "' --port LPT1:");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = host(store + "record Office --out defaults.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output;

        // The effects page: a watermark chosen, a set saved under a typed name.
        run = host(store + "sheet Office --document --in defaults.rec --out chosen.rec "
                           "--do page=2 --do choose=6011:1 --do type=1011:Набор1 "
                           "--do click=1012 --do ok");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Has(run, c.watermarks)) << run.output;
        EXPECT_TRUE(Has(run, std::string("#1011 \"\" (111,296 126x21) ") + c.sets + "\n"))
            << run.output;
        EXPECT_TRUE(Has(run, "#1012 \"Удалить\" (243,296 75x23) disabled\n")) << run.output;
        EXPECT_EQ(Has(run, "message box 1: \"Готовые наборы\""), c.refusal != nullptr)
            << run.output;
        if (c.refusal) {
            EXPECT_TRUE(Has(run, c.refusal)) << run.output;
        }
        run = host(store + "sheet Office --document");
        EXPECT_TRUE(Has(run, c.saved)) << run.output;

        // The record names the watermark, and the job draws it.
        run = host(store + "record Office --in chosen.rec");
        EXPECT_TRUE(Has(run, c.selected)) << run.output;
        run = host(store + "job Office --in chosen.rec");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Has(run, "0x303EB8ED watermark bracket 0xCFC14712 0x00000001")) << run.output;
    }
}

// The system's converter for the machine's code page cannot be loaded (here: the converters'
// configuration sends 1251 to a module that is not there). Without it every narrow text the
// driver stores would come out as '?' (" По умолчанию" as " ?? ?????????"), so each command
// that needs it fails and says why in its error line (not only that the module refused to
// load), and writes nothing; with the converter back all is as before.
TEST_F(ConsoleTest, ACodePageTheSystemCannotConvertIsRefusedWithItsReasonAndNothingIsStored) {
    AddOffice();
    fs::create_directory(File("gconv"));
    std::ofstream(File("gconv/gconv-modules")) << "module\tCP1251//\tINTERNAL\tNOSUCH\t1\n"
                                                  "module\tINTERNAL\tCP1251//\tNOSUCH\t1\n";
    const std::string missing = "GCONV_PATH='" + File("gconv") + "'";
    const std::string reason = "the machine's ANSI code page 1251 cannot be converted";
    struct Case {
        const char* command;
        const char* written; // the file the command would write
    } cases[] = {
        {"sheet Office --document --out sheet.rec --do ok", "sheet.rec"},
        {"record convert Office --out converted.rec", "converted.rec"},
        {"caps Office", nullptr},
        {"render Office --out job.bin", "job.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const HostRun run = host(c.command, missing);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        const std::string command =
            std::string(c.command).substr(0, std::string(c.command).find(' '));
        const std::vector<std::string> lines = Lines(run.errors);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("tarnhost " + command, 0) == 0 && ::Has(line, reason);
        })) << run.errors;
        EXPECT_FALSE(::Has(run.errors, "refused the attach")) << run.errors;
        EXPECT_FALSE(Has(run, "?? ?????????")) << run.output;
        if (c.written) {
            EXPECT_FALSE(fs::exists(File(c.written)));
        }
    }
    const HostRun run = host("sheet Office --document --out sheet.rec --do ok");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const HostRun shown = host("record Office --in sheet.rec");
    EXPECT_TRUE(Has(shown, "\" По умолчанию\"")) << shown.output;
}

TEST_F(ConsoleTest, EveryCommandNamesAMissingPrinterAndExplainsItself) {
    std::ofstream(dir_.file("model.dat")) << "model";
    ASSERT_EQ(host("printer add Other --driver 'Other' --port LPT1: --data-file model.dat "
                   "--config-file OTHERUI.DLL")
                  .exitCode,
              0);
    const char* const kCommands[] = {"caps", "record", "record convert", "sheet", "job"};
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        const std::string extra = std::string(command) == "sheet" ? " --document" : "";
        HostRun run = host(std::string(command) + " Nowhere" + extra);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run, "no printer 'Nowhere'")) << run.output;
        run = host(std::string(command) + " Other" + extra);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run, "printer 'Other' has another driver than TARNUI.DLL")) << run.output;
        run = host(std::string(command));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_TRUE(Has(run, "needs a printer name")) << run.output;
        run = host(std::string(command) + " --help");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.rfind("usage: tarnhost " + std::string(command).substr(0, 4), 0), 0u)
            << run.output;
    }
    HostRun run = host("printer --help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run, "\"Tarn ColorLaser 5600 PS\"")) << run.output;
    run = host("form --help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("usage: tarnhost form list", 0), 0u) << run.output;
    run = host("record Office --frobnicate");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Has(run, "unexpected argument '--frobnicate'")) << run.output;
}

// What a person sees of both sheets of the reference printer: the pages in their order with
// their controls, a picture of each, and on page 1000 copies, orientation and the about box.
// A person adds a font DIMM on the device sheet: the memory dialog, the DIMM configuration,
// the add dialog and a picked font data file, which then is the first DIMM of the printer.
// Cancelled, the same steps leave neither the DIMM nor its file's copy beside the module.
TEST_F(ConsoleTest, SheetWalksThroughTheFontDimmDialogsWithAPickedDataFile) {
    AddOffice();
    {
        std::ofstream out(dir_.file("SHOP.TND"), std::ios::binary);
        out << fontdatafile::Build("Shop fonts", "Font Tools", {}, 1);
    }
    const auto beside = [] {
        std::vector<std::string> names;
        for (const auto& file : fs::directory_iterator(install_->path()))
            names.push_back(file.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> installed = beside();
    HostRun run = host("sheet Office --device --do page=2 --do click=7049 --do click=7047 "
                       "--do click=7110 --do pick=SHOP.TND --do click=7201 --do cancel "
                       "--do cancel --do cancel");
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Has(run, "items=[Shop fonts]")) << "added: " << run.output;
    EXPECT_TRUE(Has(run, "sheet closed with Cancel")) << run.output;
    EXPECT_EQ(beside(), installed);
    run = host("fonts Office");
    EXPECT_TRUE(Has(run, "DIMMFonts1 (DIMM, key 0x1A6): no file\n  path: (none)\n")) << run.output;
    EXPECT_FALSE(Has(run, "Shop fonts")) << run.output;

    fs::create_directory(dir_.file("pictures"));
    run = host("sheet Office --device --png pictures --do page=2 --do click=7049 "
               "--do click=7047 --do click=7110 --do pick=SHOP.TND --do click=7201 "
               "--do ok --do ok --do ok");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* step :
         {"dialog 1 \"Дополнительные параметры конфигурации\"",
          "dialog 2 \"Конфигурация DIMM шрифтов\"", "dialog 3 \"Добавление DIMM шрифтов\"",
          "open-file dialog \"Файлы DIMM шрифтов\"", "items=[Shop fonts]", "sheet closed with OK"})
        EXPECT_TRUE(Has(run, step)) << step << ": " << run.output;
    EXPECT_GE(Bytes(dir_.file("pictures/dialog-3.png")).size(), 24u);
    run = host("fonts Office");
    EXPECT_TRUE(Has(run, "title: \"Shop fonts\"")) << run.output;
}

TEST_F(ConsoleTest, SheetShowsThePagesInOrderAndAPersonUsesPage1000) {
    AddOffice();
    fs::create_directory(dir_.file("pictures"));
    HostRun run = host("sheet Office --document --png pictures --do page=Основные "
                       "--do type=1021:3 --do click=1032 --do click=1050 --do ok --do ok");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* const kPages[] = {
        "page 1 \"Макет\":",      "page 2 \"Эффекты\":",  "page 3 \"Бумага\":",
        "page 4 \"Назначение\":", "page 5 \"Основные\":", "page 6 \"Цвет\":"};
    size_t at = 0;
    for (const char* page : kPages) {
        const size_t found = run.output.find(page, at);
        EXPECT_NE(found, std::string::npos) << page << " in its place: " << run.output;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_TRUE(Has(run, "sheet \"")) << run.output;
    EXPECT_TRUE(Has(run, ": 6 pages\n")) << run.output;
    // Each page lists its controls: copies, orientation and the About buttons on page 1000,
    // the tabs and paper combos on page 2000.
    for (const char* control :
         {"#1021 ", "#1022 ", "#1031 \"Книжная\"", "#1032 \"Альбомная\"", "#1050 ", "#11525 ",
          "#2010 ", "#2015 ", "#2018 ", "#6011 ", "#14002 \"&Автоматически\""})
        EXPECT_TRUE(Has(run, control)) << control << ": " << run.output;
    for (int page = 1; page <= 6; ++page) {
        const std::string file = dir_.file("pictures/page-" + std::to_string(page) + ".png");
        const std::vector<uint8_t> png = Bytes(file);
        ASSERT_GE(png.size(), 24u) << file;
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    }
    // The about box opened from page 1000 is listed and drawn too.
    EXPECT_TRUE(Has(run, "dialog 1 \"")) << run.output;
    EXPECT_TRUE(Has(run, "#11521 \"Версия 4.3.2.207")) << run.output;
    EXPECT_GE(Bytes(dir_.file("pictures/dialog-1.png")).size(), 24u);
    EXPECT_TRUE(Has(run, "sheet closed with OK")) << run.output;
    EXPECT_TRUE(Has(run, "  copies: 3\n")) << run.output;
    EXPECT_TRUE(Has(run, "  orientation: 2\n")) << run.output;

    run = host("sheet Office --device --png pictures");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, ": 2 pages\n")) << run.output;
    const size_t trays = run.output.find("page 1 \"Лотки\":");
    const size_t configuration = run.output.find("page 2 \"Конфигурация\":");
    EXPECT_NE(trays, std::string::npos) << run.output;
    EXPECT_NE(configuration, std::string::npos) << run.output;
    EXPECT_LT(trays, configuration);
    for (const char* control : {"#12003 ", "#12009 \"Очистить все\"", "#7013 ", "#7052 "})
        EXPECT_TRUE(Has(run, control)) << control << ": " << run.output;
    EXPECT_GE(Bytes(dir_.file("pictures/page-2.png")).size(), 24u);
}

// A paper and media type assigned to a tray on the trays page of the device sheet is shown
// by printer show as that tray's: tray 1 (Лоток 1) holds A5 (the printer's paper 27) of the
// plain type (11102), and a tray without an assignment takes any paper (0) of any type.
TEST_F(ConsoleTest, PrinterShowNamesTheTrayAndThePaperAssignedToIt) {
    AddOffice();
    HostRun run = host("sheet Office --device --do choose=12003:1 --do choose=12006:4 "
                       "--do choose=12008:1 --do show --do ok");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    ASSERT_TRUE(Has(run, "|*A5|")) << run.output;
    run = host("printer show Office");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run, "form-to-tray database 510 (a tray without an assignment: paper "
                         "0, media type 11913)\n      tray 1: paper 27, media type 11102\n"))
        << run.output;
}

// A value typed into a field counts once the focus leaves it, as a person's Tab makes it
// leave: the controls that depend on the pages per sheet wake only then, and the record
// takes the value. An up-down's arrow steps its field at once.
TEST_F(ConsoleTest, SheetTabCommitsATypedValueAndSpinStepsAnUpDown) {
    AddOffice();
    // The line of a control in the listing of the page after the actions.
    const auto control = [](const HostRun& run, const std::string& id) {
        const size_t shown = run.output.find("action show\n");
        const size_t at = run.output.find(" #" + id + " ", shown);
        if (shown == std::string::npos || at == std::string::npos)
            return std::string();
        return run.output.substr(at, run.output.find('\n', at) - at);
    };
    HostRun run = host("sheet Office --document --do page=1 --do type=3015:4 --do show --do ok "
                       "--out typed.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(::Has(control(run, "3019"), " disabled ")) << control(run, "3019");

    run = host("sheet Office --document --do page=1 --do type=3015:4 --do tab --do show --do ok "
               "--out four.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(::Has(control(run, "3019"), " disabled ")) << control(run, "3019");
    EXPECT_FALSE(::Has(control(run, "3040"), " disabled ")) << control(run, "3040");
    EXPECT_TRUE(::Has(run.output, "value 266 (pages-per-sheet) = 4\n")) << run.output;

    run = host("sheet Office --document --do page=1 --do spin=3016:1 --do show --do ok "
               "--out two.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(::Has(control(run, "3015"), "#3015 \"2\" ")) << control(run, "3015");
    // The up-down is listed with the value it steps, which its field shows.
    EXPECT_TRUE(::Has(control(run, "3016"), " buddy=#3015 \"2\" range=1..16"))
        << control(run, "3016");
    EXPECT_FALSE(::Has(control(run, "3019"), " disabled ")) << control(run, "3019");
    EXPECT_TRUE(::Has(run.output, "value 266 (pages-per-sheet) = 2\n")) << run.output;

    // The arrows step from what the edit shows, typed and not yet committed (clicking an
    // up-down leaves the focus in its edit), not from the value before it was typed.
    const struct {
        const char* typed;
        int steps;
        const char* shown;
    } kTypedThenSpun[] = {{"4", 1, "6"}, {"9", -1, "6"}, {"3", 1, "6"}};
    for (const auto& row : kTypedThenSpun) {
        SCOPED_TRACE(std::string(row.typed) + " then " + std::to_string(row.steps));
        run = host(std::string("sheet Office --document --do page=1 --do type=3015:") + row.typed +
                   " --do spin=3016:" + std::to_string(row.steps) +
                   " --do show --do ok --out spun.rec");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(::Has(control(run, "3015"), std::string("#3015 \"") + row.shown + "\" "))
            << control(run, "3015");
        EXPECT_TRUE(
            ::Has(run.output, std::string("value 266 (pages-per-sheet) = ") + row.shown + "\n"))
            << run.output;
    }
}

// OK on a sheet nobody changed: a record without a quick set's name, whose settings are
// the printer's defaults, comes back named for the Default quick set (the sheet finds the
// selection to match it as the page opens, and names it so), and from then on the sheet
// gives back the very bytes it was given.
TEST_F(ConsoleTest, AnUnchangedSheetGivesBackTheRecordItWrote) {
    AddOffice();
    ASSERT_EQ(host("record Office --out a.rec").exitCode, 0);
    EXPECT_TRUE(::Has(host("record Office --in a.rec").output, "string 376 = \"\"\n"));
    ASSERT_EQ(host("sheet Office --document --in a.rec --do ok --out b.rec").exitCode, 0);
    EXPECT_TRUE(::Has(host("record Office --in b.rec").output,
                      "string 376 = \" По умолчанию\"\n    value 377 = 0\n"));
    ASSERT_EQ(host("sheet Office --document --in b.rec --do ok --out c.rec").exitCode, 0);
    EXPECT_TRUE(Bytes(dir_.file("c.rec")) == Bytes(dir_.file("b.rec")));
}

// The dialog in front, listed and drawn at any point of a run as it is then: the paper page
// before and after A4 is chosen.
TEST_F(ConsoleTest, SheetShowsAndDrawsTheDialogInFrontAsItIsThen) {
    AddOffice();
    fs::create_directory(dir_.file("pictures"));
    const HostRun run = host("sheet Office --document --do page=3 --do png=pictures --do show "
                             "--do choose=2015:3 --do show --do png=pictures --do ok");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string shown = "action show\npage 3 \"Бумага\":\nDialog #0 template #2000";
    const size_t before = run.output.find(shown);
    ASSERT_NE(before, std::string::npos) << run.output;
    const size_t after = run.output.find(shown, before + 1);
    ASSERT_NE(after, std::string::npos) << run.output;
    const size_t choice = run.output.find("#2015 ", before);
    const size_t chosen = run.output.find("#2015 ", after);
    ASSERT_LT(choice, after);
    ASSERT_NE(chosen, std::string::npos);
    EXPECT_EQ(run.output.compare(run.output.find("items=[", choice), 16, "items=[*Letter|L"), 0);
    EXPECT_EQ(run.output.compare(run.output.find("items=[", chosen), 31,
                                 "items=[Letter|Legal|Executive|*"),
              0)
        << run.output.substr(chosen, 200);
    EXPECT_TRUE(Has(run, "  picture: pictures/step-2.png\n"));
    EXPECT_TRUE(Has(run, "  picture: pictures/step-6.png\n"));
    const std::vector<uint8_t> first = Bytes(dir_.file("pictures/step-2.png"));
    const std::vector<uint8_t> last = Bytes(dir_.file("pictures/step-6.png"));
    ASSERT_GE(first.size(), 24u);
    EXPECT_EQ(std::string(first.begin() + 1, first.begin() + 4), "PNG");
    EXPECT_NE(first, last) << "the picture shows the paper chosen";

    const HostRun nowhere = host("sheet Office --document --do png=missing/nowhere --do ok");
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_TRUE(Has(nowhere, "cannot make the folder 'missing/nowhere' for the pictures: No "
                             "such file or directory (of 'png=missing/nowhere')"))
        << nowhere.errors;
}

// A message box is answered as the person asks (answer= before the action that raises it),
// else with its default button; an answer the box has no button for, or one no box took,
// fails the run. Saving a quick set under a name it has already asks whether to replace it.
TEST_F(ConsoleTest, SheetAnswersMessageBoxesAsAsked) {
    AddOffice();
    ASSERT_EQ(host("sheet Office --document --do type=1011:Mine --do click=1012 --do ok").exitCode,
              0);
    const std::string save = "sheet Office --document --do type=1011:Mine ";
    struct Case {
        const char* actions;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"--do answer=no --do click=1012 --do ok", 0, "?: answered no\n"},
        {"--do click=1012 --do ok", 0, "?: answered yes\n"},
        {"--do answer=yes --do click=1012 --do ok", 0, "?: answered yes\n"},
        {"--do answer=ignore --do click=1012 --do ok", 1,
         "message box 1 has no ignore button (it has yes, no)"},
        {"--do answer=no --do ok", 1, "the answer no was not used: no message box came after it"},
        {"--do answer=maybe --do ok", 2,
         "action 'answer=maybe': BUTTON 'maybe' is no button a message box has: answer=BUTTON "
         "takes yes, no, ok, cancel, abort, retry or ignore"},
        // An answer that the next one replaces before a box came is not dropped unsaid.
        {"--do answer=yes --do answer=no --do click=1012 --do ok", 1,
         "the answer yes was not used: no message box came before answer=no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        const HostRun run = host(save + c.actions);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_TRUE(Has(run, c.says)) << run.output << run.errors;
        if (c.exitCode == 0) {
            EXPECT_TRUE(::Has(run.output, "message box 1: \"Готовые наборы\": ")) << run.output;
            EXPECT_EQ(run.errors, "") << "the box is listed, not echoed as an error";
        }
    }
}

} // namespace
