// The host's render and dump commands on the reference printers: the representative page
// through the job-control writer and each output driver into a file, read back by dump as
// the job readers read it; and the plain answers a person gets for a missing printer, a
// file that cannot be written or read, and a file that is no job.
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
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
    std::string output; // standard output, then standard error
    std::string errors;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// How many lines start with the prefix.
long CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderTest : public ::testing::Test {
protected:
    // The installation: tarnhost with the module, its resources and the reference printer's
    // data files beside it.
    static void SetUpTestSuite() {
        install_ = new TempDir;
        std::vector<std::string> files = {"tarnhost", TARN_MODULE_FILE, "TARNRES.DLL"};
        for (const ReferenceDriver& driver : kReferenceDrivers)
            files.push_back(driver.dataFile);
        for (const std::string& file : files) {
            const fs::path from = fs::path(testBinaryDir()) / file;
            const fs::path to = fs::path(install_->path()) / file;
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

    // Runs tarnhost in the test's folder on the test's store.
    HostRun host(const std::string& arguments) {
        const std::string errors = dir_.file("stderr.txt");
        const std::string command = "cd '" + dir_.path() + "' && TARN_STORE='" +
                                    dir_.file("machine.db") + "' XDG_DATA_HOME='" +
                                    dir_.file("data") + "' '" + install_->path() + "/tarnhost' " +
                                    arguments + " 2>'" + errors + "'";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t n = 0;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, Read(errors)};
    }
    // The reference printer of the driver as NAME.
    void Add(const std::string& name, const std::string& driverName) {
        const HostRun added =
            host("printer add '" + name + "' --driver '" + driverName + "' --port LPT1:");
        ASSERT_EQ(added.exitCode, 0) << added.output << added.errors;
    }

    static TempDir* install_;
    TempDir dir_;
};

TempDir* RenderTest::install_ = nullptr;

std::string DriverNamed(const std::string& suffix) {
    for (const ReferenceDriver& driver : kReferenceDrivers)
        if (std::string(driver.driverName).size() >= suffix.size() &&
            std::string(driver.driverName)
                    .compare(std::string(driver.driverName).size() - suffix.size(), suffix.size(),
                             suffix) == 0)
            return driver.driverName;
    return {};
}

// Each reference printer renders two pages, and dump reads the job through to its footer:
// the header enters the driver's language, the body has the driver's two pages with the
// page's text, shapes and images as far as the driver draws them, and the footer closes the
// job.
TEST_F(RenderTest, EachReferencePrinterRendersThePageAndDumpReadsItBack) {
    struct Part {
        std::string prefix;
        // Lines a page, or 0: at least one in the job.
        long perPage;
    };
    struct Case {
        const char* suffix;
        const char* language;
        // The line that starts each page, and the lines the page's parts show as.
        const char* page;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        // XL: a page begins with 0x43. Both faces go once as bitmap fonts (font header 0x4F
        // with their names); a page has 50 texts (0xA8), 100 rectangles (0xA1), 20 paths of
        // one Bezier run each (0x95), 10 ellipses (0x99), 20 dashed pens (0x70 with its dash
        // array 0x4A) and two images (0xB0).
        {"XL",
         "XL",
         "op 43",
         {{"op 4F A8=\"0BMDejaVu Sans\"", 0},
          {"op 4F A8=\"1BMDejaVu Serif\"", 0},
          {"op A8", 50},
          {"op A1", 100},
          {"op 95", 20},
          {"op 99", 10},
          {"op 70 4A=", 20},
          {"op B0", 2}}},
        // VQL 5: the page ends with copies and a form feed; DVL/2 draws the 100 rectangles
        // (RR) and the dashed lines in their line types (LT, a solid one between pages too);
        // two raster images start (ESC*r..A).
        {"VQL",
         "VQL",
         "ESC&l1X",
         {{"ESC%B", 0}, {"RR", 100}, {"LT", 0}, {"ESC*r2000s400t", 1}, {"ESC*r1200s800t", 1}}},
        {"PS", "POSTSCRIPT", "%%Page:", {{"%!PS", 0}, {"%%EOF", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const std::string driver = DriverNamed(c.suffix);
        ASSERT_FALSE(driver.empty()) << "no reference driver ending in " << c.suffix;
        const std::string printer = std::string("Render ") + c.suffix;
        Add(printer, driver);

        const HostRun render = host("render '" + printer + "' --pages 2 --out job.bin");
        ASSERT_EQ(render.exitCode, 0) << render.output << render.errors;
        EXPECT_TRUE(Has(render.output, printer + ": 2 pages at 600 dpi through ")) << render.output;
        EXPECT_TRUE(render.errors.empty()) << render.errors;
        const std::string job = Read(dir_.file("job.bin"));
        ASSERT_FALSE(job.empty());
        EXPECT_TRUE(Has(render.output, std::to_string(job.size()) + " bytes to job.bin"))
            << render.output;

        const HostRun dump = host("dump job.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        const std::vector<std::string> lines = Lines(dump.output);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(), "ESC%-12345X");
        EXPECT_EQ(lines[1].rfind("@ZKM JOB NAME=\"render\"", 0), 0u) << lines[1];
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             std::string("@ZKM ENTER LANGUAGE=") + c.language),
                  1);
        EXPECT_TRUE(Has(dump.output, "@ZKM SET PAPER=A4\n")) << "the page is A4";
        EXPECT_EQ(CountStarting(lines, c.page), 2);
        for (const Part& part : c.parts) {
            if (part.perPage)
                EXPECT_EQ(CountStarting(lines, part.prefix), 2 * part.perPage) << part.prefix;
            else
                EXPECT_GE(CountStarting(lines, part.prefix), 1) << part.prefix;
        }
        EXPECT_EQ(lines.back(), "ESC%-12345X");
        EXPECT_EQ(CountStarting(lines, "@ZKM EOJ NAME=\"render\""), 1);
    }
}

// The PostScript job's body runs in Ghostscript without an error, and each page's marks lie
// on the A4 sheet (595 x 842 points).
TEST_F(RenderTest, ThePostScriptJobRendersInGhostscript) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Preview", driver);
    ASSERT_EQ(host("render Preview --pages 2 --out job.bin").exitCode, 0);
    const std::string job = Read(dir_.file("job.bin"));
    const size_t body = job.find("%!PS");
    const size_t footer = job.rfind("\x1B%-12345X@ZKM EOJ");
    ASSERT_NE(body, std::string::npos);
    ASSERT_NE(footer, std::string::npos);
    std::ofstream(dir_.file("job.ps"), std::ios::binary) << job.substr(body, footer - body);

    const std::string command =
        "cd '" + dir_.path() + "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox job.ps 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_FALSE(Has(output, "Error")) << output;
    EXPECT_TRUE(Has(output, "%%[Page: 2]%%")) << output;
    int boxes = 0;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        int left = -1, bottom = -1, right = -1, top = -1;
        if (std::sscanf(line.c_str(), "%%%%BoundingBox: %d %d %d %d", &left, &bottom, &right,
                        &top) != 4)
            continue;
        ++boxes;
        EXPECT_GE(left, 0) << line;
        EXPECT_GE(bottom, 0) << line;
        EXPECT_LE(right, 595) << line;
        EXPECT_LE(top, 842) << line;
        EXPECT_GT(right - left, 400) << "the page's marks span the sheet: " << line;
    }
    EXPECT_EQ(boxes, 2) << output;
}

// A grey picture of the first page of a PostScript job file, one pixel a point, as
// Ghostscript draws it; empty when it cannot.
struct Picture {
    int width = 0;
    int height = 0;
    std::string pixels; // one byte a pixel, row by row from the top
};

Picture DrawFirstPage(const std::string& folder, const std::string& jobFile) {
    const std::string job = Read(folder + "/" + jobFile);
    const size_t body = job.find("%!PS");
    const size_t footer = job.rfind("\x1B%-12345X@ZKM EOJ");
    if (body == std::string::npos || footer == std::string::npos || footer < body)
        return {};
    std::ofstream(folder + "/page.ps", std::ios::binary) << job.substr(body, footer - body);
    const std::string command = "cd '" + folder +
                                "' && gs -q -dSAFER -dBATCH -dNOPAUSE -dLastPage=1 -r72 "
                                "-dGraphicsAlphaBits=1 -dTextAlphaBits=1 -sDEVICE=pgmraw "
                                "-sOutputFile=page.pgm page.ps >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::istringstream in(Read(folder + "/page.pgm"));
    // The header's words, past the comment lines Ghostscript puts among them.
    const auto word = [&in] {
        std::string text;
        while (in >> text && text[0] == '#')
            in.ignore(1 << 16, '\n');
        return text;
    };
    Picture picture;
    const std::string magic = word(), width = word(), height = word(), most = word();
    if (magic != "P5" || most != "255")
        return {};
    picture.width = std::atoi(width.c_str());
    picture.height = std::atoi(height.c_str());
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    in.get();
    picture.pixels.assign(std::istreambuf_iterator<char>(in), {});
    if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        return {};
    return picture;
}

// The share of the pixels of a that differ from those of b turned over left to right.
double ShareUnlikeMirrored(const Picture& a, const Picture& b) {
    size_t unlike = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[size_t(y) * size_t(a.width) + size_t(x)] !=
                b.pixels[size_t(y) * size_t(b.width) + size_t(b.width - 1 - x)])
                ++unlike;
    return double(unlike) / double(a.pixels.size());
}

// The PostScript printer holds its document options in its settings, so that a job and
// the sheet can turn them on: with the mirror option the printed page is the page turned
// over left to right.
TEST_F(RenderTest, AMirroredPostScriptPageIsThePageTurnedOver) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Mirror", driver);
    ASSERT_EQ(host("render Mirror --out plain.bin").exitCode, 0);
    const HostRun mirrored = host("render Mirror --set 575=1 --out mirrored.bin");
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.errors;
    const Picture plain = DrawFirstPage(dir_.path(), "plain.bin");
    const Picture turned = DrawFirstPage(dir_.path(), "mirrored.bin");
    ASSERT_GT(plain.width, 0) << "Ghostscript draws the plain page";
    ASSERT_EQ(turned.width, plain.width);
    ASSERT_EQ(turned.height, plain.height);
    EXPECT_GT(ShareUnlikeMirrored(plain, plain), 0.2) << "the page is not its own mirror image";
    // Edges and glyphs that fall between pixels round the other way: a few pixels in a
    // thousand (about half of them against the page's own mirror image).
    EXPECT_LT(ShareUnlikeMirrored(turned, plain), 0.01);

    // The same from the sheet: the mirror box of the PostScript page (page 5), a printer
    // whose default record the sheet wrote, and that printer's job.
    const HostRun sheet =
        host("sheet Mirror --document --do page=5 --do click=6041 --do ok --out mirror.rec");
    ASSERT_EQ(sheet.exitCode, 0) << sheet.output;
    ASSERT_TRUE(Has(sheet.output, "page 5 \"  PS\"")) << sheet.output;
    const HostRun added =
        host("printer add Mirrored --driver '" + driver + "' --port LPT1: --devmode mirror.rec");
    ASSERT_EQ(added.exitCode, 0) << added.output;
    ASSERT_EQ(host("render Mirrored --out chosen.bin").exitCode, 0);
    const Picture chosen = DrawFirstPage(dir_.path(), "chosen.bin");
    ASSERT_EQ(chosen.width, plain.width);
    EXPECT_LT(ShareUnlikeMirrored(chosen, plain), 0.01);
}

// The page is laid out at the job's resolution: the session and the first rectangle (15 to
// 30 mm across, 20 to 27 mm down) in dots of 300 and 1,200 dpi.
TEST_F(RenderTest, ThePageFollowsTheJobsResolution) {
    const std::string driver = DriverNamed("XL");
    ASSERT_FALSE(driver.empty());
    Add("Fine", driver);
    struct Case {
        int dpi;
        const char* session;
        const char* firstRectangle;
    };
    const Case cases[] = {
        {300, "op 41 89=(300,300)", "op A1 42=(177,236,354,319)"},
        {1200, "op 41 89=(1200,1200)", "op A1 42=(709,945,1417,1276)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string dpi = std::to_string(c.dpi);
        const HostRun render =
            host("render Fine --set 323=" + dpi + " --set 324=" + dpi + " --out job.bin");
        ASSERT_EQ(render.exitCode, 0) << render.errors;
        EXPECT_TRUE(Has(render.output, "Fine: 1 page at " + dpi + " dpi")) << render.output;
        const HostRun dump = host("dump job.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        const std::vector<std::string> lines = Lines(dump.output);
        EXPECT_EQ(CountStarting(lines, c.session), 1);
        const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("op A1 ", 0) == 0;
        });
        ASSERT_NE(first, lines.end());
        EXPECT_EQ(*first, c.firstRectangle);
        EXPECT_TRUE(Has(dump.output, "@ZKM SET RESOLUTION=" + dpi + "\n"));
    }
}

// The spooled road: the reverse-order filter stores each page, text fonts and images with
// it, and replays them into the XL driver at the document's end. The job prints the same
// items as the job printed straight through: the pages are alike, and only what the first
// page of the document carries (the clip to the page the job starts with) comes last.
TEST_F(RenderTest, ASpooledXLJobPrintsWhatTheDirectJobPrints) {
    const std::string driver = DriverNamed("XL");
    ASSERT_FALSE(driver.empty());
    Add("Spooled", driver);
    HostRun direct = host("render Spooled --pages 3 --out direct.bin");
    ASSERT_EQ(direct.exitCode, 0) << direct.errors;
    HostRun spooled =
        host("render Spooled --pages 3 --filter reverse-order --set 710=1 --out spooled.bin");
    ASSERT_EQ(spooled.exitCode, 0) << spooled.errors;
    EXPECT_TRUE(Has(spooled.output, "Spooled: 3 pages at 600 dpi through GQuillet"))
        << spooled.output;

    direct = host("dump direct.bin");
    spooled = host("dump spooled.bin");
    ASSERT_EQ(direct.exitCode, 0) << direct.errors;
    ASSERT_EQ(spooled.exitCode, 0) << spooled.errors;
    std::vector<std::string> lines = Lines(spooled.output);
    EXPECT_EQ(CountStarting(lines, "op 43"), 3);
    EXPECT_GE(CountStarting(lines, "op 4F A8=\"0BMDejaVu Sans\""), 1)
        << "the spooled text kept its font";
    // The jobs' accounting time stamps may differ by a second.
    std::vector<std::string> directLines = Lines(direct.output);
    for (std::vector<std::string>* job : {&lines, &directLines})
        job->erase(std::remove_if(job->begin(), job->end(),
                                  [](const std::string& line) {
                                      return line.rfind("@ZKM SET JOBATTR=\"JobAcct", 0) == 0;
                                  }),
                   job->end());
    EXPECT_NE(lines, directLines) << "the first page, clip and all, should come last";
    std::sort(lines.begin(), lines.end());
    std::sort(directLines.begin(), directLines.end());
    EXPECT_EQ(lines, directLines);
}

// A page drawn smaller (two or four pages to a sheet) keeps its images: the XL
// driver cuts an image to the printable area in the page's own coordinates, which a scale
// below 1 makes larger, not smaller.
TEST_F(RenderTest, XLImagesSurviveAPageDrawnSmaller) {
    const std::string driver = DriverNamed("XL");
    ASSERT_FALSE(driver.empty());
    Add("Small", driver);
    struct Case {
        const char* options;
        long images;
    };
    const Case cases[] = {{"--pages 4 --filter n-up --set 266=4", 8},
                          {"--pages 2 --filter n-up --set 266=2", 4}};
    for (const Case& c : cases) {
        const HostRun render = host(std::string("render Small ") + c.options + " --out job.bin");
        ASSERT_EQ(render.exitCode, 0) << c.options << ": " << render.errors;
        const HostRun dump = host("dump job.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        EXPECT_EQ(CountStarting(Lines(dump.output), "op B0"), c.images) << c.options;
    }
}

// What a person gets wrong, and what the commands answer: the exit code and the reason.
TEST_F(RenderTest, MissingPrintersAndFilesAreNamed) {
    Add("Office", kReferenceDrivers[0].driverName);
    std::ofstream(dir_.file("garbage.bin")) << "this is no job";
    std::ofstream(dir_.file("empty.bin"));
    fs::create_directory(dir_.file("folder"));
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"render", 2, "render: needs a printer"},
        {"render Office", 2, "needs --out FILE"},
        {"render Office --out", 2, "--out needs a value"},
        {"render Office --out x.bin --pages 0", 2, "--pages takes a number from 1 to 10000"},
        {"render Office --out x.bin --filter nope", 2, "no filter 'nope' (filters: copy-page"},
        {"render Office --out x.bin --set 710", 2, "--set takes KEY=VALUE"},
        {"render Office --out x.bin --colour red", 2, "unknown option '--colour'"},
        {"render Nowhere --out x.bin", 1, "no printer 'Nowhere'"},
        {"render Office --out missing/x.bin", 1, "cannot write 'missing/x.bin': no folder"},
        {"render Office --out folder", 1, "cannot write 'folder': it is a folder"},
        {"dump", 2, "dump: needs a job file"},
        {"dump a.bin b.bin", 2, "unexpected argument 'b.bin'"},
        {"dump nothing.bin", 1, "cannot read 'nothing.bin'"},
        {"dump folder", 1, "cannot read 'folder': it is a folder"},
        {"dump empty.bin", 1, "empty.bin: the file is empty"},
        {"dump garbage.bin", 1, "neither job control nor a VQL, XL or PostScript job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_TRUE(Has(run.errors, c.says)) << run.errors;
    }
    EXPECT_FALSE(fs::exists(dir_.file("x.bin"))) << "nothing is written on bad usage";
}

// A job cut short or damaged: dump prints what it could read, then says where it stopped.
TEST_F(RenderTest, DumpSaysWhereADamagedJobStops) {
    const std::string driver = DriverNamed("XL");
    ASSERT_FALSE(driver.empty());
    Add("Cut", driver);
    ASSERT_EQ(host("render Cut --out job.bin").exitCode, 0);
    const std::string job = Read(dir_.file("job.bin"));
    ASSERT_GT(job.size(), 2000u);

    // Without its footer the job has no end.
    std::ofstream(dir_.file("cut.bin"), std::ios::binary) << job.substr(0, job.size() / 2);
    HostRun run = host("dump cut.bin");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.errors, "cut.bin: job control: no footer after the header")) << run.errors;
    EXPECT_TRUE(Has(run.output, "@ZKM ENTER LANGUAGE=XL")) << "the header is still shown";

    // The XL body alone, cut inside: the operators before the cut are shown.
    const size_t body = job.find(") Tarn-VQL XL;");
    ASSERT_NE(body, std::string::npos);
    std::ofstream(dir_.file("body.bin"), std::ios::binary) << job.substr(body, 1500);
    run = host("dump body.bin");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.errors, "body.bin: XL: at ")) << run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "stream 2.0 \"Tarn XL Driver Version 4.2.1.8\"");
    EXPECT_EQ(lines[1].rfind("op 41 ", 0), 0u) << "the session begins";
}

} // namespace
