// The host's render and dump commands on the reference printers: the representative page
// through the job-control writer and each output driver into a file, read back by dump as
// the job readers read it; and the plain answers a person gets for a missing printer, a
// file that cannot be written or read, and a file that is no job.
#include "tests/host/HostProgram.h"
#include "tests/support/SheetPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <pty.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RenderTest : public HostProgramTest {
protected:
    // Runs tarnhost with its standard error on a terminal (standard output into a file):
    // what the terminal showed, in output.
    HostRun hostOnTerminal(const std::string& arguments) {
        const std::string command = "cd '" + dir_.path() + "' && TARN_STORE='" +
                                    File("machine.db") + "' " + TarnhostIn(install_->path()) + " " +
                                    arguments + " >'" + File("stdout.txt") + "'";
        int terminal = -1;
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string shown;
        char buffer[4096];
        for (ssize_t n = 0; child > 0 && (n = read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, size_t(n));
        int status = -1;
        if (child > 0)
            waitpid(child, &status, 0);
        if (terminal >= 0)
            close(terminal);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(File("stdout.txt")), shown};
    }
    // The record of an A4 job of the printer, as 'record' writes it from the public field an
    // application sets.
    std::string A4Record(const std::string& printer) {
        const HostRun made = host("record '" + printer + "' --set paper-size=9 --out a4.rec");
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        return "a4.rec";
    }
};

// Each reference printer renders two pages, and dump reads the job through to its footer:
// the header enters the driver's language, the body has the driver's two pages with the
// page's text, shapes and images as far as the driver draws them, and the footer closes the
// job.
TEST_F(RenderTest, EachReferencePrinterRendersThePageAndDumpReadsItBack) {
    struct Part {
        std::string prefix;
        // Lines a page, or 0: at least one in the job.
        long perPage;
        // Lines the job has besides: the rectangles of the pages' marks and numbers.
        long marks = 0;
    };
    // Each page's three corner marks and the white box of its number, and the segments of
    // the numbers 1 (two) and 2 (five).
    constexpr long kMarkRectangles = 2 * 4 + 2 + 5;
    struct Case {
        const char* suffix;
        const char* language;
        // The line that starts each page, and the lines the page's parts show as.
        const char* page;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        // XL: a page begins with 0x43. Both faces go once as bitmap fonts (font header 0x4F
        // with their names); a page has 50 texts (0xA8), 100 rectangles (0xA1) besides its
        // marks, 20 paths of one Bezier run each (0x95), 10 ellipses (0x99), 20 dashed pens
        // (0x70 with its dash array 0x4A) and two images (0xB0).
        {"XL",
         "XL",
         "op 43",
         {{"op 4F FontHeaderBegin font-name=\"0BMDejaVu Sans\"", 0},
          {"op 4F FontHeaderBegin font-name=\"1BMDejaVu Serif\"", 0},
          {"op A8", 50},
          {"op A1", 100, kMarkRectangles},
          {"op 95", 20},
          {"op 99", 10},
          {"op 70 LineDashSet dash-pattern=", 20},
          {"op B0", 2}}},
        // VQL 5: the page ends with copies and a form feed; DVL/2 draws the 100 rectangles
        // and the marks (RR) and the dashed lines in their line types (LT, a solid one between
        // pages too);
        // two raster images start (ESC*r..A).
        {"VQL",
         "VQL",
         "ESC&l1X",
         {{"ESC%B", 0},
          {"RR", 100, kMarkRectangles},
          {"LT", 0},
          {"ESC*r2000s400t", 1},
          {"ESC*r1200s800t", 1}}},
        {"PS", "POSTSCRIPT", "%%Page:", {{"%!PS", 0}, {"%%EOF", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const std::string driver = DriverNamed(c.suffix);
        ASSERT_FALSE(driver.empty()) << "no reference driver ending in " << c.suffix;
        const std::string printer = std::string("Render ") + c.suffix;
        Add(printer, driver);

        const HostRun render =
            host("render '" + printer + "' --in " + A4Record(printer) + " --pages 2 --out job.bin");
        ASSERT_EQ(render.exitCode, 0) << render.output << render.errors;
        EXPECT_TRUE(Has(render.output, printer + ": 2 pages at 600 dpi through ")) << render.output;
        EXPECT_TRUE(render.errors.empty()) << render.errors;
        const std::string job = Read(dir_.file("job.bin"));
        ASSERT_FALSE(job.empty());
        EXPECT_TRUE(Has(render.output, std::to_string(job.size()) + " bytes to job.bin (" +
                                           std::to_string(job.size() / 2) + " a page) in "))
            << render.output;
        // The time of the whole command, and of it the job's from its start to its end.
        double whole = 0, made = 0;
        const size_t in = render.output.rfind(" in ");
        ASSERT_NE(in, std::string::npos);
        ASSERT_EQ(
            std::sscanf(render.output.c_str() + in, " in %lf s (the job %lf s)", &whole, &made), 2)
            << render.output;
        EXPECT_GT(made, 0.0);
        EXPECT_GE(whole, made);
        // A device takes the job as a file does, and is told the same count.
        const HostRun device =
            host("render '" + printer + "' --in a4.rec --pages 2 --out /dev/null");
        ASSERT_EQ(device.exitCode, 0) << device.errors;
        EXPECT_TRUE(Has(device.output, " " + std::to_string(job.size()) + " bytes to /dev/null ("))
            << device.output;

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
                EXPECT_EQ(CountStarting(lines, part.prefix), 2 * part.perPage + part.marks)
                    << part.prefix;
            else
                EXPECT_GE(CountStarting(lines, part.prefix), 1) << part.prefix;
        }
        EXPECT_EQ(lines.back(), "ESC%-12345X");
        EXPECT_EQ(CountStarting(lines, "@ZKM EOJ NAME=\"render\""), 1);

        // The dump reads the job's bytes about once, whatever its items (a PostScript line too
        // long to hold twice): the bytes its process read, as the system counts them (a shell
        // takes in the counts of the children it waited for), stay under three times the job
        // and a window. Once, every short item of a VQL job read a whole window again.
        std::string io;
        ASSERT_EQ(Shell("cd '" + dir_.path() + "' && " + TarnhostIn(install_->path()) +
                            " dump job.bin >/dev/null && grep '^rchar:' /proc/$$/io",
                        io),
                  0)
            << io;
        const size_t counted = io.find("rchar:");
        long long read = -1;
        ASSERT_NE(counted, std::string::npos) << io;
        ASSERT_EQ(std::sscanf(io.c_str() + counted, "rchar: %lld", &read), 1) << io;
        EXPECT_LT(read, 3 * (long long)(job.size()) + (1 << 20))
            << read << " bytes read to dump a job of " << job.size();
    }
}

// The PostScript part of the job, as --postscript-only writes it, is the job's body between
// its job-control lines, and Ghostscript reads it as it is: no error, and each page's marks
// on the A4 sheet (595 x 842 points).
TEST_F(RenderTest, ThePostScriptPartRendersInGhostscriptAsItIs) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Preview", driver);
    ASSERT_EQ(host("render Preview --set paper=A4 --pages 2 --out job.bin").exitCode, 0);
    const HostRun part =
        host("render Preview --set paper=A4 --pages 2 --postscript-only --out job.ps");
    ASSERT_EQ(part.exitCode, 0) << part.errors;
    EXPECT_TRUE(Has(part.output, std::to_string(Read(File("job.ps")).size()) + " bytes to job.ps"))
        << part.output;
    EXPECT_FALSE(fs::exists(File("job.ps.job"))) << "the whole job is not left behind";
    const std::string job = Read(File("job.bin"));
    const size_t body = job.find("%!PS");
    const size_t footer = job.rfind("\x1B%-12345X@ZKM EOJ");
    ASSERT_NE(body, std::string::npos);
    ASSERT_NE(footer, std::string::npos);
    const std::string postScript = Read(File("job.ps"));
    EXPECT_EQ(postScript, job.substr(body, footer - body));
    EXPECT_EQ(postScript.rfind("%!PS-Adobe-3.0", 0), 0u);

    std::string output;
    EXPECT_EQ(Shell("cd '" + dir_.path() +
                        "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "
                        "job.ps",
                    output),
              0)
        << output;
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

// How the jobs of the table below stand: a page of the job, where its printable area's centre
// lies on the sheet (in fractions of the sheet's width and height), which way its top edge
// faces and whether it is mirrored.
struct Placed {
    int number;
    double across;
    double down;
    sheet::Up up = sheet::Up::kTop;
    bool mirrored = false;
};

struct SheetCase {
    const char* name;
    const char* options;
    // The page as the application sees it: A4 landscape, else portrait.
    bool landscapePage;
    // The sheets the PostScript job prints, wider than high or not, with their pages.
    bool landscapeSheet;
    std::vector<std::vector<Placed>> sheets;
    // What the XL and VQL jobs tell the printer on every sheet: the XL page's orientation
    // and media attributes, and the VQL orientation, paper and frame commands (the frame
    // in 1/720 inch of the sheet's printable area).
    const char* xlOrientation;
    const char* xlMedia;
    const char* vqlOrientation;
    const char* vqlPaper;
    const char* vqlFrame;
};

using sheet::Up;

// The A4 jobs that turn or impose their pages, and the plain one. The pages of n-up and
// booklet jobs are A4 portrait; the booklet's sheet is A4 too, as the sheet pairs a booklet
// with the paper.
const SheetCase kSheetCases[] = {
    {"portrait",
     "",
     false,
     false,
     {{{1, 0.5, 0.5}}},
     "orientation=0",
     "media-size=\"A4\"",
     "ESC&l0O",
     "ESC&l23A",
     "ESC*c5714x8180Y"},
    {"landscape",
     "--set 265=90",
     true,
     true,
     {{{1, 0.5, 0.5}}},
     "orientation=1",
     "media-size=\"A4\"",
     "ESC&l1O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    {"reversed landscape",
     "--set 265=270",
     true,
     true,
     {{{1, 0.5, 0.5, Up::kBottom}}},
     "orientation=3",
     "media-size=\"A4\"",
     "ESC&l3O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    {"upside down",
     "--set 265=180",
     false,
     false,
     {{{1, 0.5, 0.5, Up::kBottom}}},
     "orientation=2",
     "media-size=\"A4\"",
     "ESC&l2O",
     "ESC&l23A",
     "ESC*c5714x8180Y"},
    {"mirrored",
     "--set 575=1",
     false,
     false,
     {{{1, 0.5, 0.5, Up::kTop, true}}},
     "orientation=0",
     "media-size=\"A4\"",
     "ESC&l0O",
     "ESC&l23A",
     "ESC*c5714x8180Y"},
    {"mirrored landscape",
     "--set 575=1 --set 265=90",
     true,
     true,
     {{{1, 0.5, 0.5, Up::kTop, true}}},
     "orientation=1",
     "media-size=\"A4\"",
     "ESC&l1O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    {"2-up",
     "--pages 4 --filter n-up --set 266=2",
     false,
     true,
     {{{1, 0.25, 0.5}, {2, 0.75, 0.5}}, {{3, 0.25, 0.5}, {4, 0.75, 0.5}}},
     "orientation=1",
     "media-size=\"A4\"",
     "ESC&l1O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    {"6-up",
     "--pages 6 --filter n-up --set 266=6",
     false,
     true,
     {{{1, 1 / 6.0, 0.25},
       {2, 0.5, 0.25},
       {3, 5 / 6.0, 0.25},
       {4, 1 / 6.0, 0.75},
       {5, 0.5, 0.75},
       {6, 5 / 6.0, 0.75}}},
     "orientation=1",
     "media-size=\"A4\"",
     "ESC&l1O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    // Folded, the first sheet carries the last page and the first, the second the two
    // inside pages.
    {"booklet",
     "--pages 4 --filter booklet --set duplex=2 --set 279=1",
     false,
     true,
     {{{4, 0.25, 0.5}, {1, 0.75, 0.5}}, {{2, 0.25, 0.5}, {3, 0.75, 0.5}}},
     "orientation=1",
     "media-size=\"A4\"",
     "ESC&l1O",
     "ESC&l23A",
     "ESC*c8180x5714Y"},
    // Half size from the corner where the printable area starts.
    {"scaled",
     "--filter scale-page --set 269=50",
     false,
     false,
     {{{1, 0.26, 0.26}}},
     "orientation=0",
     "media-size=\"A4\"",
     "ESC&l0O",
     "ESC&l23A",
     "ESC*c5714x8180Y"},
};

// The printable area of the page as the application sees it, height over width: A4 less a
// sixth of an inch on every side.
double PageAspect(bool landscape) {
    constexpr double kWidth = 4761;
    constexpr double kHeight = 6816;
    return landscape ? kWidth / kHeight : kHeight / kWidth;
}

// Each sheet of the PostScript job in the file, as Ghostscript draws it at 72 dots an inch:
// the job's body, from "%!PS-Adobe" to its "%%EOF" line.
std::vector<sheet::Picture> GhostscriptSheets(const TempDir& dir, const std::string& jobFile,
                                              std::string& messages) {
    const std::string job = Read(dir.file(jobFile));
    const size_t body = job.find("%!PS-Adobe");
    const size_t end = job.rfind("%%EOF");
    if (body == std::string::npos || end == std::string::npos || end < body) {
        messages = "no PostScript body in " + jobFile;
        return {};
    }
    std::ofstream(dir.file("sheets.ps"), std::ios::binary) << job.substr(body, end + 5 - body);
    const std::string command = "cd '" + dir.path() +
                                "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 "
                                "-sOutputFile=sheet%d.ppm sheets.ps 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    messages.clear();
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        messages += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    std::vector<sheet::Picture> sheets;
    for (int n = 1; status == 0; ++n) {
        const std::string file = dir.file("sheet" + std::to_string(n) + ".ppm");
        if (!fs::exists(file))
            break;
        sheets.push_back(sheet::ReadPixelMap(Read(file)));
        fs::remove(file);
    }
    return sheets;
}

// The page found nearest to where the page is expected, or null.
const sheet::Page* Nearest(const std::vector<sheet::Page>& pages, const sheet::Picture& picture,
                           const Placed& placed, double aspect, double& distance) {
    const sheet::Page* nearest = nullptr;
    distance = 1e9;
    for (const sheet::Page& page : pages) {
        const auto [x, y] = page.At(0.5, aspect / 2);
        const double d =
            std::hypot(x / picture.width - placed.across, y / picture.height - placed.down);
        if (d < distance) {
            distance = d;
            nearest = &page;
        }
    }
    return nearest;
}

// A person renders each turned or imposed job of the PostScript printer and looks at the
// sheets Ghostscript draws: no ink runs off a sheet, and every page lies whole where the
// orientation and layout put it, its top edge where it must face, readable the right way
// round, with its own number.
TEST_F(RenderTest, TurnedAndImposedPostScriptSheetsShowEveryPageUprightAndWhole) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Sheets", driver);
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.name);
        const HostRun render =
            host(std::string("render Sheets --set paper=A4 ") + c.options + " --out job.bin");
        ASSERT_EQ(render.exitCode, 0) << render.output << render.errors;
        std::string messages;
        const std::vector<sheet::Picture> sheets = GhostscriptSheets(dir_, "job.bin", messages);
        EXPECT_FALSE(Has(messages, "Error")) << messages;
        ASSERT_EQ(sheets.size(), c.sheets.size()) << messages;
        const double aspect = PageAspect(c.landscapePage);
        for (size_t s = 0; s < sheets.size(); ++s) {
            SCOPED_TRACE("sheet " + std::to_string(s + 1));
            const sheet::Picture& picture = sheets[s];
            ASSERT_GT(picture.width, 0);
            EXPECT_EQ(picture.width > picture.height, c.landscapeSheet);
            // Every job asks for A4, and every sheet is A4 (297 by 210 mm), not Letter (11
            // by 8.5 inches, 1.29 to 1).
            EXPECT_NEAR(double(std::max(picture.width, picture.height)) /
                            std::min(picture.width, picture.height),
                        297.0 / 210, 0.02);
            EXPECT_TRUE(sheet::EdgesAreBlank(picture, 2)) << "ink runs off the sheet";
            const std::vector<sheet::Page> pages = sheet::FindPages(picture);
            EXPECT_EQ(pages.size(), c.sheets[s].size());
            for (const Placed& placed : c.sheets[s]) {
                SCOPED_TRACE("page " + std::to_string(placed.number));
                double distance = 0;
                const sheet::Page* page = Nearest(pages, picture, placed, aspect, distance);
                ASSERT_NE(page, nullptr);
                EXPECT_LT(distance, 0.06) << "the page lies elsewhere";
                EXPECT_EQ(std::string(sheet::Name(page->up)), sheet::Name(placed.up));
                EXPECT_EQ(page->mirrored, placed.mirrored);
                EXPECT_TRUE(sheet::HasBottomRightMark(picture, *page, aspect))
                    << "the page is not whole on the sheet";
                const int digits = int(std::to_string(placed.number).size());
                EXPECT_EQ(sheet::ReadNumber(picture, *page, aspect, digits), placed.number);
            }
        }
    }
}

// The same jobs through the XL and VQL printers tell the printer on every sheet how the
// sheet stands and what paper it is; the XL page names its paper as an XL printer knows it.
// The page is drawn for the page the application gets: its rectangles (the corner marks
// among them) span exactly the printable area of that page, landscape or not.
TEST_F(RenderTest, TurnedAndImposedSheetsTellTheXLAndVQLPrinterHowTheyStand) {
    const std::string xl = DriverNamed("XL");
    const std::string vql = DriverNamed("VQL");
    ASSERT_FALSE(xl.empty());
    ASSERT_FALSE(vql.empty());
    Add("Sheets XL", xl);
    Add("Sheets VQL", vql);
    for (const SheetCase& c : kSheetCases) {
        // Mirroring is an option of the PostScript printer alone; the others hold no such
        // setting and refuse it.
        if (std::string(c.options).find("575=") != std::string::npos)
            continue;
        SCOPED_TRACE(c.name);
        const long sheets = long(c.sheets.size());

        HostRun render =
            host(std::string("render 'Sheets XL' --set paper=A4 ") + c.options + " --out xl.bin");
        ASSERT_EQ(render.exitCode, 0) << render.errors;
        HostRun dump = host("dump xl.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        std::vector<std::string> lines = Lines(dump.output);
        EXPECT_EQ(CountStarting(lines, "op 43 "), sheets);
        for (const std::string& line : lines) {
            if (line.rfind("op 43 ", 0) != 0)
                continue;
            EXPECT_TRUE(Has(line + " ", std::string(" ") + c.xlOrientation + " ")) << line;
            EXPECT_TRUE(Has(line + " ", std::string(" ") + c.xlMedia + " ")) << line;
        }
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        for (const std::string& line : lines) {
            int l = 0, t = 0, r = 0, b = 0;
            if (std::sscanf(line.c_str(), "op A1 RectangleToPath bounding-box=(%d,%d,%d,%d)", &l,
                            &t, &r, &b) != 4)
                continue;
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(right, c.landscapePage ? 6816 : 4761);
        EXPECT_EQ(bottom, c.landscapePage ? 4761 : 6816);

        render =
            host(std::string("render 'Sheets VQL' --set paper=A4 ") + c.options + " --out vql.bin");
        ASSERT_EQ(render.exitCode, 0) << render.errors;
        dump = host("dump vql.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        lines = Lines(dump.output);
        auto count = [&lines](const char* line) {
            return std::count(lines.begin(), lines.end(), std::string(line));
        };
        EXPECT_EQ(count(c.vqlOrientation), sheets);
        EXPECT_EQ(count(c.vqlFrame), sheets);
        EXPECT_EQ(count(c.vqlPaper), 1) << "the paper is selected once";
    }
}

// A booklet prints on both sides, folded on the short edge of its sheet whatever the
// application's pages say, and on the paper's own size; an n-up sheet turned against the
// document binds on the other edge. The VQL printer takes duplex from each page as well as
// from the job control: every page says what the header says (binding on the short edge is
// duplex 1 on the page, the long edge 2), or the booklet comes out one-sided and the turned
// sheets' backs upside down.
TEST_F(RenderTest, EveryVQLPageSaysTheDuplexTheJobControlSays) {
    Add("Duplex VQL", DriverNamed("VQL"));
    const struct {
        const char* options;
        const char* binding; // what the header says
        const char* paper;
    } kCases[] = {
        {"--set booklet=1 --set paper=A4 --set duplex=2", "SHORTEDGE", "A4"},
        {"--pages 4 --set booklet=1 --set duplex=2", "SHORTEDGE", "LETTER"},
        {"--set duplex=1 --set booklet=2 --set 'paper=legal'", "SHORTEDGE", "LEGAL"},
        {"--set duplex=2 --set pages-per-sheet=2", "SHORTEDGE", "LETTER"},
        {"--set duplex=1 --set pages-per-sheet=2", "LONGEDGE", "LETTER"},
        {"--set duplex=1 --set pages-per-sheet=4", "SHORTEDGE", "LETTER"},
        {"--set duplex=2", "LONGEDGE", "LETTER"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        const HostRun render =
            host(std::string("render 'Duplex VQL' --pages 3 ") + c.options + " --out duplex.bin");
        ASSERT_EQ(render.exitCode, 0) << render.errors;
        const HostRun dump = host("dump duplex.bin");
        ASSERT_EQ(dump.exitCode, 0) << dump.errors;
        const std::vector<std::string> lines = Lines(dump.output);
        ASSERT_EQ(std::count(lines.begin(), lines.end(), "@ZKM SET DUPLEX=ON"), 1);
        ASSERT_EQ(
            std::count(lines.begin(), lines.end(), std::string("@ZKM SET BINDING=") + c.binding),
            1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("@ZKM SET PAPER=") + c.paper),
                  1);
        const std::string page = c.binding == std::string("SHORTEDGE") ? "ESC&l1S" : "ESC&l2S";
        for (const std::string& line : lines) {
            if (line.size() == 7 && line.rfind("ESC&l", 0) == 0 && line[6] == 'S') {
                EXPECT_EQ(line, page);
            }
        }
    }
}

// A grey picture of the first page of a PostScript job file, one pixel a point, as
// Ghostscript draws it; empty when it cannot.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::string pixels; // one byte a pixel, row by row from the top
};

GreyPicture DrawFirstPage(const std::string& folder, const std::string& jobFile) {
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
    GreyPicture picture;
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
double ShareUnlikeMirrored(const GreyPicture& a, const GreyPicture& b) {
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
    const GreyPicture plain = DrawFirstPage(dir_.path(), "plain.bin");
    const GreyPicture turned = DrawFirstPage(dir_.path(), "mirrored.bin");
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
    const GreyPicture chosen = DrawFirstPage(dir_.path(), "chosen.bin");
    ASSERT_EQ(chosen.width, plain.width);
    EXPECT_LT(ShareUnlikeMirrored(chosen, plain), 0.01);
}

// What a person chooses on the PostScript page and in its advanced dialog is kept in the
// record the sheet writes, reaches the job printed from it, and comes back when the sheet is
// opened again on it: how TrueType fonts go (570), the font substitution (571) and the
// PostScript error information (581, whose error handler the job then carries).
TEST_F(RenderTest, ThePostScriptPagesChoicesGoWithTheRecordAndComeBack) {
    Add("Fonts", DriverNamed("PS"));
    HostRun run = host("sheet Fonts --document --do page=5 --do choose=6514:2 --do choose=6515:1 "
                       "--do click=6530 --do click=6702 --do ok --do ok --out chosen.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    run = host("record Fonts --in chosen.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const char* value : {"value 570 = 1", "value 571 = 2", "value 581 = 1"})
        EXPECT_TRUE(Has(run.output, value)) << value << "\n" << run.output;

    run = host("sheet Fonts --document --in chosen.rec --do page=5 --do click=6530 --do show");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Has(run.output, "|*Растровые (Type 3)]")) << run.output;
    EXPECT_TRUE(Has(run.output, "|*PS, уровень 2 (35 шрифтов)|")) << run.output;
    EXPECT_TRUE(Has(run.output, "\"Печать сведений об ошибках PS\" (11,102 279x17) [x]"))
        << run.output;

    ASSERT_EQ(host("render Fonts --in chosen.rec --postscript-only --out chosen.ps").exitCode, 0);
    ASSERT_EQ(host("render Fonts --postscript-only --out plain.ps").exitCode, 0);
    EXPECT_TRUE(Has(Read(File("chosen.ps")), "errordict"));
    EXPECT_FALSE(Has(Read(File("plain.ps")), "errordict"));
}

// A custom size typed, saved and chosen in its dialog (control 8) is the paper of the record
// the sheet writes and of the job printed from it: the paper list, filled when the page
// opened, takes the new size in instead of giving the paper up for Letter.
TEST_F(RenderTest, ACustomSizeSavedAndChosenInItsDialogIsThePaperOfTheRecordAndTheJob) {
    Add("Custom", DriverNamed("XL"));
    HostRun run = host("sheet Custom --document --do page=3 --do choose=2015:17 --do click=2016 "
                       "--do type=2050:Tiny --do type=11411:3.00 --do type=11421:5.00 "
                       "--do click=2051 --do click=8 --do show --do ok --out tiny.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Has(run.output, "|*Tiny|")) << run.output;
    run = host("record Custom --in tiny.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(Has(run.output, "  paper-size: 1\n")) << run.output;
    ASSERT_EQ(host("render Custom --in tiny.rec --out tiny.bin").exitCode, 0);
    const std::string job = host("dump tiny.bin").output;
    EXPECT_TRUE(Has(job, "@ZKM SET PAPER=CUSTOM")) << job.substr(0, 1500);
    EXPECT_TRUE(Has(job, "custom-media-size=(3,5)")) << "a sheet of 3 x 5 inches";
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
        {300, "op 41 SessionBegin units-per-measure=(300,300)",
         "op A1 RectangleToPath bounding-box=(177,236,354,319)"},
        {1200, "op 41 SessionBegin units-per-measure=(1200,1200)",
         "op A1 RectangleToPath bounding-box=(709,945,1417,1276)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string dpi = std::to_string(c.dpi);
        const HostRun render = host("render Fine --set paper=A4 --set 323=" + dpi +
                                    " --set 324=" + dpi + " --out job.bin");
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
    HostRun spooled = host("render Spooled --pages 3 --set reverse-order=1 --out spooled.bin");
    ASSERT_EQ(spooled.exitCode, 0) << spooled.errors;
    EXPECT_TRUE(Has(spooled.output, "Spooled: 3 pages at 600 dpi through GQuillet"))
        << spooled.output;

    direct = host("dump direct.bin");
    spooled = host("dump spooled.bin");
    ASSERT_EQ(direct.exitCode, 0) << direct.errors;
    ASSERT_EQ(spooled.exitCode, 0) << spooled.errors;
    std::vector<std::string> lines = Lines(spooled.output);
    EXPECT_EQ(CountStarting(lines, "op 43"), 3);
    EXPECT_GE(CountStarting(lines, "op 4F FontHeaderBegin font-name=\"0BMDejaVu Sans\""), 1)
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
    Add("Office", DriverNamed("VQL"));
    std::ofstream(dir_.file("garbage.bin")) << "this is no job";
    std::ofstream empty(dir_.file("empty.bin"));
    empty.close();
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
        {"render Office --out x.bin --set 710", 2, "--set takes NAME=VALUE or KEY=VALUE"},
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

// What an XL vendor operator of raw data stands as before its bytes (extension 0x74711003,
// one plane of the given byte count).
std::string VendorOperator(uint32_t bytes) {
    std::string op = "\xC2\x03\x10\x71\x74\xF8\x91\xC0\x01\xF8\x94\xC1\x01";
    op += std::string("\x00", 1) + "\xF8\x93\xC2";
    for (int i = 0; i < 4; ++i)
        op += char(bytes >> (8 * i));
    return op + "\xF8\x92\x46";
}

// Dump reads a job of any size, and one cut short or damaged as far as it can be read, then
// says where it stopped. A job cut before its footer shows its job control and its body as
// far as the body reads (as many lines as the same bytes without the header), whatever its
// language; one cut inside its job control the lines before the cut. A job of some 300 MB
// (more than any file the host reads whole), most of it one block of data (a raster
// transfer in the VQL job, a vendor operator's raw data in the XL one; a hole in the file,
// which takes no disk), reads through to its footer while the dump holds a small part of it.
TEST_F(RenderTest, DumpReadsAJobOfAnySizeAndSaysWhereADamagedOneStops) {
    constexpr uint32_t kBlock = 300000000;
    const struct {
        const char* suffix;
        const char* bodyLine; // a line of the body before the cut
        const char* says;     // where and why it stopped
        std::string block;    // what stands before a block of data; its line ends in data
        size_t blockAfter;    // the lines of the body before the block's
        std::string blockLine;
    } kRows[] = {
        {"VQL", "ESCE", "VQL: escape data shorter than its count at byte ", "\x1B*b300000000W", 0,
         "ESC*b300000000W[300000000]"},
        {"XL", "stream 2.0 \"Tarn XL Driver Version 4.2.1.8\"", "XL: at ", VendorOperator(kBlock),
         1, " raw-data-length=300000000 data[300000000]"},
        {"PS", "%!PS-Adobe-3.0",
         "PostScript: the body is cut short before its %%EOF (it ends at byte ", "", 0, ""},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.suffix);
        const std::string driver = DriverNamed(row.suffix);
        ASSERT_FALSE(driver.empty());
        Add(std::string("Cut") + row.suffix, driver);
        ASSERT_EQ(host(std::string("render Cut") + row.suffix + " --out job.bin").exitCode, 0);
        const std::string job = Read(dir_.file("job.bin"));
        ASSERT_GT(job.size(), 2000000u);
        const std::vector<std::string> whole = Lines(host("dump job.bin").output);
        ASSERT_GT(whole.size(), 10u);
        const std::string enter = std::string("@ZKM ENTER LANGUAGE=") +
                                  (std::string(row.suffix) == "PS" ? "POSTSCRIPT" : row.suffix) +
                                  "\r\n";
        const size_t body = job.find(enter);
        ASSERT_NE(body, std::string::npos);
        const size_t headerLines =
            size_t(std::find(whole.begin(), whole.end(), enter.substr(0, enter.size() - 2)) -
                   whole.begin()) +
            1;

        const size_t cut = job.size() / 3;
        std::ofstream(dir_.file("cut.bin"), std::ios::binary) << job.substr(0, cut);
        const HostRun run = host("dump cut.bin");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Has(run.errors, "cut.bin: " + std::string(row.says))) << run.errors;
        const std::vector<std::string> lines = Lines(run.output);
        EXPECT_TRUE(Has(run.output, std::string("\n") + row.bodyLine + "\n")) << run.output;

        // Cut inside its job control, or where its footer begins: the lines before the cut,
        // then where it stopped. The header's first lines end before byte 300; the footer is
        // the last three lines (exit, EOJ, exit), its first exit sequence starts 42 bytes
        // before the end. A body read whole (a VQL body has no end of its own) is no job
        // without its footer.
        const struct {
            size_t cut;
            size_t shown; // the whole job's first lines that are shown
            std::string says;
        } kCuts[] = {
            {300,
             size_t(std::find(whole.begin(), whole.end(), "@ZKM SET PAGEPROTECT=AUTO") -
                    whole.begin()) +
                 1,
             "the header is cut short: the file ends at byte 300, before the line that enters "
             "a language"},
            {job.size() - 1, whole.size() - 1,
             "the footer is cut short (the file ends at byte " + std::to_string(job.size() - 1) +
                 ")"},
            {job.size() - 42 + 5, whole.size() - 3,
             "the footer is cut short (the file ends at byte " +
                 std::to_string(job.size() - 42 + 5) + ")"},
            {job.size() - 42, whole.size() - 3,
             "no footer after the header (the file ends at byte " +
                 std::to_string(job.size() - 42) + ")"},
        };
        for (const auto& cutAt : kCuts) {
            SCOPED_TRACE(cutAt.cut);
            std::ofstream(dir_.file("cut.bin"), std::ios::binary | std::ios::trunc)
                << job.substr(0, cutAt.cut);
            const HostRun stopped = host("dump cut.bin");
            EXPECT_EQ(stopped.exitCode, 1);
            EXPECT_EQ(stopped.errors, "tarnhost dump: cut.bin: job control: " + cutAt.says + "\n");
            const std::vector<std::string> first(whole.begin(), whole.begin() + long(cutAt.shown));
            EXPECT_TRUE(Lines(stopped.output) == first)
                << Lines(stopped.output).size() << " lines, not " << first.size();
        }

        if (!row.block.empty()) {
            // The block goes in after the header (and the XL stream's header line).
            const size_t at =
                row.blockAfter > 0 ? job.find('\n', body + enter.size()) + 1 : body + enter.size();
            {
                std::ofstream big(File("big.bin"), std::ios::binary | std::ios::trunc);
                big << job.substr(0, at) << row.block;
                big.seekp(kBlock, std::ios::cur);
                big << job.substr(at);
            }
            // The dump's own process, measured: the most memory it held at once. A process
            // the test program starts would count the test program's memory with its own, so
            // one of its own starts the dump.
            const std::string command = "cd '" + dir_.path() + "' && " +
                                        TarnhostIn(install_->path()) +
                                        " dump big.bin >big.txt 2>big.err";
            std::string held;
            const int code = Shell("python3 -c 'import resource, subprocess, sys; "
                                   "code = subprocess.call(sys.argv[1], shell=True); "
                                   "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); "
                                   "sys.exit(code)' \"" +
                                       command + "\"",
                                   held);
            EXPECT_EQ(code, 0) << held << Read(File("big.err"));
            std::vector<std::string> read = Lines(Read(File("big.txt")));
            const size_t block = headerLines + row.blockAfter;
            ASSERT_GT(read.size(), block);
            EXPECT_TRUE(Has(read[block], row.blockLine)) << read[block];
            read.erase(read.begin() + long(block));
            EXPECT_TRUE(read == whole) << "the rest of the job reads as it did";
            EXPECT_LT(std::atol(held.c_str()), long(kBlock / 2 / 1024))
                << held << " kB held by the dump of a job of " << kBlock << " bytes";
        }

        if (std::string(row.suffix) == "VQL")
            continue; // its reader reads the job control with the body
        EXPECT_TRUE(Has(run.errors, "no footer after the header (the file ends at byte " +
                                        std::to_string(cut) + ")"))
            << run.errors;
        // The same bytes without the job control before them.
        std::ofstream(dir_.file("body.bin"), std::ios::binary)
            << job.substr(body + enter.size(), cut - body - enter.size());
        const HostRun alone = host("dump body.bin");
        EXPECT_EQ(lines.size(), headerLines + Lines(alone.output).size());
        if (std::string(row.suffix) != "XL")
            continue;
        // The XL body alone, cut inside: the operators before the cut are shown, and where
        // it stopped counts from the start of the file.
        std::ofstream(dir_.file("body.bin"), std::ios::binary)
            << job.substr(body + enter.size(), 1500);
        const HostRun start = host("dump body.bin");
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_TRUE(Has(start.errors, "body.bin: XL: at ")) << start.errors;
        const std::vector<std::string> first = Lines(start.output);
        ASSERT_GE(first.size(), 2u);
        EXPECT_EQ(first[0], row.bodyLine);
        EXPECT_EQ(first[1].rfind("op 41 ", 0), 0u) << "the session begins";
        long at = -1;
        ASSERT_EQ(std::sscanf(run.errors.c_str(), "tarnhost dump: cut.bin: XL: at %ld", &at), 1)
            << run.errors;
        EXPECT_GT(size_t(at), body) << "an offset in the file, past the job control";
        EXPECT_LE(size_t(at), cut);
    }
}

// A PostScript body ends with its %%EOF line: one that does not reach it is cut, whether the
// file ends inside a line or at a line's end, with job control around the body or without it
// (the part --postscript-only writes for Ghostscript, a job whose Ctrl-D and binary protocol
// come first). The dump shows the lines it read, then says where the body ends; a job whose
// footer stands whole after a body cut short is cut too.
TEST_F(RenderTest, DumpSaysThatAPostScriptBodyWithoutItsEndIsCut) {
    Add("Proofs", DriverNamed("PS"));
    const char* const kMade[][2] = {
        {"part.ps", "--pages 2 --postscript-only"},
        {"job.bin", ""},
        {"bare.bin", "--set 574=0 --set 577=1 --set 578=1 --set 579=0"},
    };
    std::map<std::string, std::vector<std::string>> whole;
    for (const auto& [file, options] : kMade) {
        const HostRun made = host(std::string("render Proofs ") + options + " --out " + file);
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        const HostRun read = host(std::string("dump ") + file);
        EXPECT_EQ(read.exitCode, 0) << file << ": " << read.errors;
        whole[file] = Lines(read.output);
    }
    const std::string part = Read(File("part.ps"));
    const std::string job = Read(File("job.bin"));
    const std::string bare = Read(File("bare.bin"));
    const std::string uel = "\x1B%-12345X";
    const size_t footer = job.rfind(uel, job.size() - uel.size() - 1);
    ASSERT_NE(footer, std::string::npos);
    // Where the line that starts with the text starts.
    const auto lineOf = [](const std::string& bytes, const std::string& text) {
        const size_t at = bytes.find("\n" + text);
        return at == std::string::npos ? at : at + 1;
    };
    const size_t middle = part.find("\r\n", part.size() / 2) + 2;
    const size_t eof = lineOf(part, "%%EOF");
    const size_t bareTrailer = lineOf(bare, "%%Trailer");
    const size_t jobTrailer = lineOf(job, "%%Trailer");
    ASSERT_NE(eof, std::string::npos);
    ASSERT_NE(bareTrailer, std::string::npos);
    ASSERT_NE(jobTrailer, std::string::npos);
    const struct {
        const char* what;
        const char* of; // the file it is cut from
        std::string bytes;
        size_t end;       // where the body ends
        const char* next; // the whole job's line the cut stands before; null: inside a line
    } kCuts[] = {
        {"inside a line", "part.ps", part.substr(0, 5000), 5000, nullptr},
        {"at a line's end", "part.ps", part.substr(0, middle), middle, ""},
        {"before the end", "part.ps", part.substr(0, eof), eof, "%%EOF"},
        {"binary protocol", "bare.bin", bare.substr(0, bareTrailer), bareTrailer, "%%Trailer"},
        {"job control", "job.bin", job.substr(0, jobTrailer) + job.substr(footer), jobTrailer,
         "%%Trailer"},
    };
    for (const auto& c : kCuts) {
        SCOPED_TRACE(c.what);
        std::ofstream(File("cut.ps"), std::ios::binary | std::ios::trunc) << c.bytes;
        const HostRun run = host("dump cut.ps");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "tarnhost dump: cut.ps: PostScript: the body is cut short before "
                              "its %%EOF (it ends at byte " +
                                  std::to_string(c.end) + ")\n");
        const std::vector<std::string>& all = whole[c.of];
        const std::vector<std::string> lines = Lines(run.output);
        ASSERT_FALSE(lines.empty());
        ASSERT_LT(lines.size(), all.size());
        // The lines read before the cut are the whole job's; one cut inside a line shows
        // what it read of it.
        const size_t read = c.next ? lines.size() : lines.size() - 1;
        EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + long(read), all.begin()));
        if (!c.next) {
            EXPECT_EQ(all[read].rfind(lines.back(), 0), 0u) << lines.back();
        } else if (*c.next) {
            EXPECT_EQ(all[read], c.next);
        }
    }
}

// A job file's name may be as long as a folder takes (here 250 characters): the file beside
// it that the job grows in, and the file of the command's own that the whole job goes to
// before its PostScript part is taken out, are named within that bound.
TEST_F(RenderTest, AJobFileMayHaveANameAsLongAsAFolderTakes) {
    Add("Proofs", DriverNamed("PS"));
    const std::string name(250, 'j');
    const HostRun run = host("render Proofs --postscript-only --out " + name);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Read(File(name)).rfind("%!PS-Adobe-3.0", 0), 0u);
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".j", 0), 0u)
            << "left beside it: " << entry.path().filename();
}

// pipeline shows the files a spooling filter makes as each page ends and removes at the
// document's end: its own, not those of another job that spools into the same folder at the
// same time. (What a look at the folder costs is the benchmark's to measure.)
TEST_F(RenderTest, PipelineShowsTheSpoolsFilesAsTheirPagesEndAndTheirGoingAtTheEnd) {
    Add("Office", DriverNamed("VQL"));
    fs::create_directory(File("spool"));
    const std::string spool = "TMP='" + File("spool") + "' ";
    const struct {
        const char* settings;
        const char* page;
        const char* font;
    } kSpools[] = {
        {"--set reverse-order=1", ".rpg", ".rft"},
        {"--set booklet=1 --set duplex=1", ".pg", ".fnt"},
    };
    for (const auto& kind : kSpools) {
        SCOPED_TRACE(kind.settings);
        // The other job runs until this one has ended, making and removing its spool's files.
        std::string shown;
        const int spooling = Shell(
            "cd '" + dir_.path() + "' && rm -f other.pid; TARN_STORE='" + File("machine.db") +
                "' XDG_DATA_HOME='" + File("data") + "' " + TarnhostIn(install_->path(), spool) +
                " pipeline Office --pages 3000 --set reverse-order=1 >/dev/null 2>&1 & echo $! "
                "> other.pid; for i in $(seq 1 600); do if [ \"$(ls spool/tarnspool-*/ "
                "2>/dev/null | wc -l)\" -ge 4 ]; then exit 0; fi; sleep 0.05; done; exit 1",
            shown);
        const HostRun run =
            spooling == 0 ? host(std::string("pipeline Office --pages 3 ") + kind.settings, spool)
                          : HostRun{};
        std::string ended;
        Shell("cd '" + dir_.path() +
                  "' && kill $(cat other.pid); while kill -0 $(cat other.pid) "
                  "2>/dev/null; do sleep 0.05; done",
              ended);
        ASSERT_EQ(spooling, 0) << "the other job does not spool: " << shown;
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::vector<std::string> lines = Lines(run.output);
        const auto lineOf = [&lines](const std::string& line) {
            return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
        };
        const std::regex file(R"(  ([+-]) tarnspool-[0-9]+-[0-9]+-[A-Za-z0-9]+/[0-9a-f]+(\.\w+))");
        std::vector<std::string> made, removed;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::smatch parts;
            if (!std::regex_match(lines[i], parts, file))
                continue;
            (parts[1] == "+" ? made : removed).push_back(parts[2]);
            if (parts[1] == "+") {
                EXPECT_LT(i, lineOf("document end")) << lines[i];
                EXPECT_GT(i, lineOf("page " + std::to_string(made.size() / 2 + made.size() % 2)))
                    << lines[i] << ": made as its page ends";
            } else {
                EXPECT_GT(i, lineOf("document end")) << lines[i];
            }
        }
        const std::vector<std::string> each = {kind.font, kind.page, kind.font,
                                               kind.page, kind.font, kind.page};
        EXPECT_EQ(made, each);
        EXPECT_EQ(removed.size(), 6u);
    }
}

// An XL byte array has one form, whatever its bytes: in quotes, a quote and a backslash
// escaped and a byte that is no printable text as \xHH. Colour components are three bytes,
// a font's name reads as its text.
TEST_F(RenderTest, DumpShowsAnXLByteArrayInOneForm) {
    const std::string driver = DriverNamed("XL");
    ASSERT_FALSE(driver.empty());
    Add("Arrays", driver);
    ASSERT_EQ(host("render Arrays --out job.bin").exitCode, 0);
    const HostRun dump = host("dump job.bin");
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    // The bytes a quoted value stands for; none when it is not one in the form.
    const auto bytesOf = [](const std::string& value) -> std::optional<std::string> {
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        std::string bytes;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            const char c = value[i];
            if (c == '"')
                return std::nullopt; // a quote not escaped
            if (c != '\\') {
                bytes += c;
            } else if (value[i + 1] == '"' || value[i + 1] == '\\') {
                bytes += value[++i];
            } else if (value[i + 1] == 'x' && i + 3 < value.size() &&
                       std::isxdigit(static_cast<unsigned char>(value[i + 2])) &&
                       std::isxdigit(static_cast<unsigned char>(value[i + 3]))) {
                bytes += char(std::stoi(value.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                return std::nullopt;
            }
        }
        return bytes;
    };
    long colours = 0;
    const std::regex components("colour-components=(\"(?:[^\"\\\\]|\\\\.)*\"|\\S*)");
    for (const std::string& line : Lines(dump.output)) {
        for (std::sregex_iterator it(line.begin(), line.end(), components), end; it != end; ++it) {
            ++colours;
            const std::optional<std::string> bytes = bytesOf((*it)[1].str());
            ASSERT_TRUE(bytes) << line;
            EXPECT_EQ(bytes->size(), 3u) << line;
        }
    }
    EXPECT_GT(colours, 100) << "the page's colours";
    EXPECT_TRUE(Has(dump.output, "op 4F FontHeaderBegin font-name=\"0BMDejaVu Sans\""))
        << dump.output;
}

// A picture Ghostscript draws of a PostScript job's page: its size and its pixels (red,
// green, blue).
struct Picture {
    int width = 0;
    int height = 0;
    std::string pixels;

    bool Blank(int x, int y) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint8_t(pixels[at]) > 240 && uint8_t(pixels[at + 1]) > 240 &&
               uint8_t(pixels[at + 2]) > 240;
    }
    // The first row, from the top, with a mark on it; the height when there is none.
    int FirstMarkedRow() const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!Blank(x, y))
                    return y;
        return height;
    }
    double MarkedShare() const {
        long marked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                marked += !Blank(x, y);
        return width && height ? double(marked) / (double(width) * height) : 0.0;
    }
};

// A page of a PostScript file (the first unless given) at 20 dots per inch, or the
// resolution given.
// A picture Ghostscript wrote as a PPM file; empty when it cannot be read.
Picture ReadPicture(const std::string& file) {
    Picture picture;
    // P6, comments, width and height, the largest value, one white-space byte, the pixels.
    const std::string ppm = Read(file);
    std::istringstream in(ppm);
    std::string magic;
    in >> magic;
    int numbers[3] = {};
    for (int& number : numbers) {
        in >> std::ws;
        while (in.peek() == '#')
            in.ignore(1 << 16, '\n');
        in >> number;
    }
    in.get();
    if (magic != "P6" || numbers[2] != 255)
        return picture;
    picture.width = numbers[0];
    picture.height = numbers[1];
    picture.pixels = ppm.substr(size_t(in.tellg()));
    if (picture.pixels.size() < size_t(picture.width) * size_t(picture.height) * 3)
        picture.width = picture.height = 0;
    return picture;
}

Picture Draw(const std::string& folder, const std::string& file, int page = 1, int dpi = 20) {
    std::string output;
    const std::string pages =
        "-dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page);
    if (Shell("cd '" + folder + "' && gs -q -dSAFER -dBATCH -dNOPAUSE " + pages +
                  " -sDEVICE=ppmraw -r" + std::to_string(dpi) + " -sOutputFile=page.ppm '" + file +
                  "'",
              output) != 0)
        return {};
    return ReadPicture(folder + "/page.ppm");
}

// Every page of a PostScript file, Ghostscript reading it once from its start to its end;
// none when it reports an error.
std::vector<Picture> DrawAll(const std::string& folder, const std::string& file, int dpi) {
    std::string output;
    if (Shell("cd '" + folder + "' && rm -f all-*.ppm && gs -q -dSAFER -dBATCH -dNOPAUSE " +
                  "-sDEVICE=ppmraw -r" + std::to_string(dpi) + " -sOutputFile=all-%d.ppm '" + file +
                  "'",
              output) != 0 ||
        Has(output, "Error"))
        return {};
    std::vector<Picture> pictures;
    for (int page = 1; fs::exists(folder + "/all-" + std::to_string(page) + ".ppm"); ++page)
        pictures.push_back(ReadPicture(folder + "/all-" + std::to_string(page) + ".ppm"));
    return pictures;
}

// An application's record for A4 (its public paper field set, as record --set does it)
// becomes the printer's default record: it comes back as the printer's record, and the job
// of the printer, which starts from it, goes on A4: the job control names the paper, and
// the page Ghostscript draws is an A4 sheet (165 x 234 dots at 20 dpi) with the page upright
// on it, its marks from the top down. The printer added without the record prints on its
// own Letter (170 x 220).
TEST_F(RenderTest, AnA4RecordMadeThePrintersDefaultReachesTheJobAndThePrintedPage) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Letter", driver);
    HostRun run = host("record Letter --set paper-size=9 --out a4.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run.output, "  paper-size: 9\n")) << run.output;
    Add("Proofs", driver, "--devmode a4.rec");
    run = host("record Proofs");
    EXPECT_TRUE(Has(run.output, "  paper-size: 9\n")) << "the default record comes back";

    run = host("render Proofs --out job.bin");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(host("dump job.bin").output, "@ZKM SET PAPER=A4\n"));

    struct Case {
        const char* printer;
        int width;
        int height;
    };
    for (const Case& c : {Case{"Proofs", 165, 234}, Case{"Letter", 170, 220}}) {
        SCOPED_TRACE(c.printer);
        run = host(std::string("render ") + c.printer + " --postscript-only --out page.ps");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Picture page = Draw(dir_.path(), "page.ps");
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_LT(page.FirstMarkedRow(), page.height / 10) << "the text starts at the top";
        EXPECT_GT(page.MarkedShare(), 0.2);
        EXPECT_LT(page.MarkedShare(), 0.9);
    }
    // The record handed in serves the same way, and --set paper takes the paper's name.
    run = host("render Letter --in a4.rec --postscript-only --out in.ps");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Draw(dir_.path(), "in.ps").height, 234);
    run = host("render Letter --set paper=a4 --postscript-only --out set.ps");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Draw(dir_.path(), "set.ps").height, 234);
}

// A watermark chosen on the sheet (a machine whose code page writes the driver's Russian
// watermark names) goes with the record into a printer's default record, and the printer's
// job carries it: its document start names the watermark, each page ends with the
// watermark's text, and the VQL job draws it in the watermark's grey. --set watermark=
// chooses the same by its name; the listings show the name as the person reads it.
TEST_F(RenderTest, AWatermarkChosenOnTheSheetGoesWithTheRecordIntoTheJob) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    Add("Office", DriverNamed("VQL"));
    HostRun run = host("sheet Office --document --do page=2 --do choose=6011:2 --do ok "
                       "--out marked.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run.output, "string 383 (watermark) = \"ОБРАЗЕЦ\"")) << run.output;
    Add("Marked", DriverNamed("VQL"), "--devmode marked.rec");

    run = host("pipeline Marked");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run.output, "GStringAttribute 384 = \"ОБРАЗЕЦ\"")) << run.output;
    const size_t pageEnd = run.output.find("\n  GCommandComposite 0\n");
    ASSERT_NE(pageEnd, std::string::npos) << "the page end carries the watermark";
    EXPECT_NE(run.output.find("GTextStringGraphic", pageEnd), std::string::npos);

    // The watermark's grey (its shade 224 on every channel).
    const std::string grey = "ESC*v224a224b224c2I";
    ASSERT_EQ(host("render Marked --out marked.bin").exitCode, 0);
    ASSERT_EQ(host("render Office --out plain.bin").exitCode, 0);
    ASSERT_EQ(host("render Office --set watermark=ОБРАЗЕЦ --out chosen.bin").exitCode, 0);
    EXPECT_TRUE(Has(host("dump marked.bin").output, grey));
    EXPECT_TRUE(Has(host("dump chosen.bin").output, grey));
    EXPECT_FALSE(Has(host("dump plain.bin").output, grey));
}

// Where a watermark's ink lies on a page: the pixels of its colour that the same page
// without it does not have there.
struct Ink {
    long pixels = 0;
    // Their centre, as a share of the page's width and height.
    double x = 0, y = 0;
    // The direction they run along (their longest axis), in degrees counter-clockwise from
    // the page's horizontal, -90 to 90.
    double degrees = 0;
};

Ink InkOf(const Picture& marked, const Picture& plain, const uint8_t (&colour)[3]) {
    Ink ink;
    if (marked.width != plain.width || marked.height != plain.height || marked.width == 0)
        return ink;
    auto near = [&colour](const std::string& pixels, size_t at) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(uint8_t(pixels[at + c])) - int(colour[c])) > 4)
                return false;
        return true;
    };
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < marked.height; ++y)
        for (int x = 0; x < marked.width; ++x) {
            const size_t at = (size_t(y) * size_t(marked.width) + size_t(x)) * 3;
            if (!near(marked.pixels, at) || near(plain.pixels, at))
                continue;
            ++ink.pixels;
            sx += x;
            sy += y;
            sxx += double(x) * x;
            syy += double(y) * y;
            sxy += double(x) * y;
        }
    if (ink.pixels == 0)
        return ink;
    const double n = double(ink.pixels);
    const double mx = sx / n, my = sy / n;
    const double vxx = sxx / n - mx * mx, vyy = syy / n - my * my, vxy = sxy / n - mx * my;
    ink.x = mx / marked.width;
    ink.y = my / marked.height;
    // The picture's y grows downwards: a rising run has x and y varying against each other.
    ink.degrees = -0.5 * std::atan2(2 * vxy, vxx - vyy) * 180 / std::acos(-1.0);
    return ink;
}

// The watermark chosen on the sheet, printed by the PostScript printer and drawn by
// Ghostscript: its text in its grey (shade 224) runs across the middle of every page along
// the rising diagonal (the Letter page's, 52 degrees), where the page without it has other
// ink or none; on the first page only when set so; in red when its red switch alone is on
// (255 for red, the shade for green and blue). Pages spooled to be printed last first keep
// their watermark's font.
TEST_F(RenderTest, APostScriptWatermarkRunsAcrossThePageInItsColour) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    const std::string driver = DriverNamed("PS");
    Add("Office", driver);
    HostRun run = host("sheet Office --document --do page=2 --do choose=6011:2 --do ok "
                       "--out marked.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Add("Marked", driver, "--devmode marked.rec");
    for (const char* job : {"Office --pages 2 --out plain.ps", "Marked --pages 2 --out marked.ps",
                            "Marked --pages 2 --set watermark-pages=1 --out first.ps",
                            "Marked --pages 2 --set reverse-order=1 --out reversed.ps",
                            "Marked --set 398=1 --set 399=0 --set 400=0 --out red.ps"}) {
        run = host(std::string("render ") + job + " --postscript-only");
        ASSERT_EQ(run.exitCode, 0) << job << ": " << run.errors;
    }
    const uint8_t grey[3] = {224, 224, 224};
    const uint8_t red[3] = {255, 224, 224};
    constexpr int kDpi = 30;
    const std::string folder = dir_.path();
    const double diagonal = std::atan(11.0 / 8.5) * 180 / std::acos(-1.0);
    struct Case {
        const char* file;
        int page;
        bool red;
        bool inked;
    };
    const Case cases[] = {{"marked.ps", 1, false, true},   {"marked.ps", 2, false, true},
                          {"first.ps", 1, false, true},    {"first.ps", 2, false, false},
                          {"reversed.ps", 1, false, true}, {"reversed.ps", 2, false, true},
                          {"red.ps", 1, true, true},       {"red.ps", 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page) +
                     (c.red ? " red" : " grey"));
        const Picture plain = Draw(folder, "plain.ps", c.page, kDpi);
        const Picture marked = Draw(folder, c.file, c.page, kDpi);
        ASSERT_GT(plain.width, 0);
        const Ink ink = InkOf(marked, plain, c.red ? red : grey);
        if (!c.inked) {
            EXPECT_EQ(ink.pixels, 0);
            continue;
        }
        // Seven letters 100 points high: thousands of pixels at 30 dpi.
        EXPECT_GT(ink.pixels, 2000);
        EXPECT_NEAR(ink.x, 0.5, 0.05);
        EXPECT_NEAR(ink.y, 0.5, 0.05);
        EXPECT_NEAR(ink.degrees, diagonal, 4.0);
    }
}

// A grey job prints each colour as the grey level the job's conversion makes of it. On the
// PostScript printer every pixel Ghostscript draws is grey, the coloured fields are greys
// between black and white, and so is the photograph, whose printer screens grey levels
// itself (it gives the driver no halftone matrix, and a dither without one is a threshold:
// black and white blots). The XL printer's brushes carry grey levels too, not black.
TEST_F(RenderTest, AGreyJobPrintsEachColourAsItsGreyLevel) {
    Add("Grey", DriverNamed("PS"));
    Add("GreyXL", DriverNamed("XL"));
    HostRun run = host("render Grey --set paper=A4 --set grey=1 --postscript-only --out grey.ps");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Picture page = Draw(dir_.path(), "grey.ps", 1, 20);
    ASSERT_GT(page.width, 0);
    const auto at = [&page](int x, int y) {
        const size_t i = (size_t(y) * size_t(page.width) + size_t(x)) * 3;
        return std::array<uint8_t, 3>{uint8_t(page.pixels[i]), uint8_t(page.pixels[i + 1]),
                                      uint8_t(page.pixels[i + 2])};
    };
    const auto midGrey = [](const std::array<uint8_t, 3>& p) { return p[0] >= 40 && p[0] <= 215; };
    long coloured = 0;
    long mid = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const auto p = at(x, y);
            coloured += p[0] != p[1] || p[1] != p[2];
            mid += midGrey(p);
        }
    EXPECT_EQ(coloured, 0);
    // About 0.3 of the page; none when every colour was black.
    EXPECT_GT(double(mid) / (double(page.width) * page.height), 0.15);
    // The photograph: 2,362 x 1,575 dots from (2,362, 3,024) at 600 dpi, inside its edges.
    long photoMid = 0;
    long photo = 0;
    for (int y = 3024 / 30 + 2; y < (3024 + 1575) / 30 - 2; ++y)
        for (int x = 2362 / 30 + 2; x < (2362 + 2362) / 30 - 2; ++x, ++photo)
            photoMid += midGrey(at(x, y));
    EXPECT_GT(double(photoMid) / double(photo), 0.5) << "the photograph in greys, not blots";

    // The same from the sheet: its grey box (page 7) goes into the record, and the job
    // printed from the record fills in grey levels.
    run = host("sheet Grey --document --do page=7 --do click=14116 --do ok --out grey.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    run = host("render Grey --in grey.rec --postscript-only --out chosen.ps");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string chosen = Read(File("chosen.ps"));
    // The grey levels the fills ask for ("<level> F"): one alone, 0, was every colour black.
    std::set<std::string> fills;
    std::istringstream words(chosen);
    for (std::string before, word; words >> word; before = word)
        if (word == "F" && !before.empty() &&
            before.find_first_not_of("0123456789") == std::string::npos)
            fills.insert(before);
    EXPECT_GT(fills.size(), 5u);

    run = host("render GreyXL --set paper=A4 --set grey=1 --out grey.bin");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string dump = host("dump grey.bin").output;
    std::set<std::string> levels;
    const std::string grey = "op 63 BrushSourceSet grey-level=";
    for (size_t from = 0; (from = dump.find(grey, from)) != std::string::npos; ++from)
        levels.insert(dump.substr(from + grey.size(), dump.find('\n', from) - from - grey.size()));
    EXPECT_GT(levels.size(), 5u) << "brushes of one grey: every colour black";
}

// The XL and VQL printers carry the watermark as a downloaded bitmap font of its face: the
// glyphs of its seven letters, large (100 points at 600 dpi, 833 dots), then the text
// placed letter by letter from the lower left of the page's middle up to the right; in the
// VQL job in its grey, each letter where the rising run puts it. With the watermark on the
// first page only, the second page has none of it.
TEST_F(RenderTest, TheXLAndVQLPrintersCarryTheWatermarksGlyphsAndText) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    // Each printer's default is a record of its own driver, whose sheet chose the watermark.
    for (const char* suffix : {"XL", "VQL"}) {
        Add(std::string("Office") + suffix, DriverNamed(suffix));
        const HostRun run =
            host(std::string("sheet Office") + suffix +
                 " --document --do page=2 --do choose=6011:2 --do ok --out " + suffix + ".rec");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Add(std::string("Marked") + suffix, DriverNamed(suffix),
            std::string("--devmode ") + suffix + ".rec");
    }
    const auto dumped = [this](const std::string& job) {
        const HostRun made = host("render " + job + " --out job.bin");
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        const HostRun read = host("dump job.bin");
        EXPECT_EQ(read.exitCode, 0) << read.errors;
        return Lines(read.output);
    };
    // The size of a data item at the end of a line ("data[N]"), or 0.
    const auto dataSize = [](const std::string& line) {
        const size_t at = line.rfind(" data[");
        return at == std::string::npos ? 0L : std::atol(line.c_str() + at + 6);
    };

    {
        SCOPED_TRACE("XL");
        const std::vector<std::string> lines = dumped("MarkedXL --pages 2");
        const auto header = std::find(lines.begin(), lines.end(),
                                      "op 4F FontHeaderBegin font-name=\"2BMArial\" font-format=0");
        ASSERT_NE(header, lines.end()) << "a bitmap font of the watermark's face";
        const auto glyphs =
            std::find(header, lines.end(), "op 52 CharsBegin font-name=\"2BMArial\"");
        ASSERT_NE(glyphs, lines.end());
        long letters = 0;
        for (auto line = glyphs + 1; line != lines.end() && line->rfind("op 53 ", 0) == 0; ++line) {
            ++letters;
            EXPECT_GT(dataSize(*line), 1000) << *line;
        }
        EXPECT_EQ(letters, 7);
        const auto selected = std::find_if(glyphs, lines.end(), [](const std::string& line) {
            return line.rfind("op 6F FontSet font-name=\"2BMArial\" character-size=833 ", 0) == 0;
        });
        ASSERT_NE(selected, lines.end()) << "the font at the character height";
        ASSERT_LT(selected + 2, lines.end());
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(selected[1].c_str(), "op 6B CursorSet point=(%d,%d)", &x, &y), 2)
            << selected[1];
        EXPECT_GT(x, 600);
        EXPECT_LT(x, 2550) << "left of the middle";
        EXPECT_GT(y, 3300) << "below the middle";
        EXPECT_EQ(selected[2],
                  "op A8 TextDraw text-data=array[7] x-advances=array[7] y-advances=array[7]")
            << "seven letters, each with its advance across and down";
        EXPECT_EQ(
            CountStarting(
                lines, "op A8 TextDraw text-data=array[7] x-advances=array[7] y-advances=array[7]"),
            2)
            << "on both pages";
        EXPECT_EQ(CountStarting(
                      dumped("MarkedXL --pages 2 --set watermark-pages=1"),
                      "op A8 TextDraw text-data=array[7] x-advances=array[7] y-advances=array[7]"),
                  1);
    }
    {
        SCOPED_TRACE("VQL");
        const std::vector<std::string> lines = dumped("MarkedVQL");
        const auto grey = std::find(lines.begin(), lines.end(), "ESC*v224a224b224c2I");
        ASSERT_NE(grey, lines.end());
        std::vector<std::pair<int, int>> placed;
        long glyphBytes = 0;
        for (auto line = grey; line + 1 < lines.end(); ++line) {
            if (line->rfind("ESC(s", 0) == 0)
                glyphBytes += dataSize("x data[" + line->substr(5));
            // A letter's place, then (after the font's selection, the first time) the letter.
            int x = 0, y = 0;
            if (std::sscanf(line->c_str(), "ESC*p%dx%dY", &x, &y) == 2 &&
                (line[1] == "ESC&p1X[1]" ||
                 (line + 2 < lines.end() && line[1].rfind("ESC(", 0) == 0 &&
                  line[2] == "ESC&p1X[1]")))
                placed.emplace_back(x, y);
        }
        EXPECT_GT(glyphBytes, 7 * 1000) << "the glyphs of the seven letters";
        ASSERT_EQ(placed.size(), 7u);
        for (size_t i = 1; i < placed.size(); ++i) {
            EXPECT_GT(placed[i].first, placed[i - 1].first) << i;
            EXPECT_LT(placed[i].second, placed[i - 1].second) << i;
        }
        EXPECT_LT(placed.front().first, 2550);
        EXPECT_GT(placed.front().second, 3300);
        EXPECT_GT(placed.back().first, 2550);
        EXPECT_LT(placed.back().second, 3300);
    }
}

// --set takes a setting's name or its key alike, and sets it wherever the settings hold it:
// pages per sheet stands in the n-up layout of the document section, and nowhere else.
TEST_F(RenderTest, SetTakesANameOrAKeyAndSetsTheSettingWhereverItIsHeld) {
    Add("Office", DriverNamed("VQL"));
    const HostRun named = host("pipeline Office --set pages-per-sheet=4");
    const HostRun keyed = host("pipeline Office --set 266=4");
    ASSERT_EQ(named.exitCode, 0) << named.errors;
    ASSERT_EQ(keyed.exitCode, 0) << keyed.errors;
    EXPECT_EQ(named.output, keyed.output);
    const std::vector<std::string> lines = Lines(named.output);
    EXPECT_GE(
        std::count(lines.begin(), lines.end(), "        GValueAttribute 266 (pages-per-sheet) = 4"),
        1)
        << "the n-up layout's own";
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "      GValueAttribute 266 (pages-per-sheet) = 4"),
        0)
        << "no copy of the document section's own";
    EXPECT_FALSE(Has(named.output, "(pages-per-sheet) = 1")) << named.output;
}

// A long job shows on a terminal how far it is, a page at a time, and clears the line at its
// end; the summary (pages, bytes, bytes a page, time) goes to standard output. Standard
// error that is no terminal gets none of it.
TEST_F(RenderTest, RenderShowsItsProgressOnATerminal) {
    Add("Office", DriverNamed("XL"));
    const HostRun run = hostOnTerminal("render Office --pages 3 --out job.bin");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const char* shown : {"\rrender: page 1 of 3", "\rrender: page 3 of 3",
                              "\rrender: 3 pages done, ending the job\r\033[K"})
        EXPECT_TRUE(Has(run.errors, shown)) << shown << ": " << run.errors;
    const size_t bytes = Read(File("job.bin")).size();
    EXPECT_TRUE(Has(run.output, "Office: 3 pages at 600 dpi through GQuillet, " +
                                    std::to_string(bytes) + " bytes to job.bin (" +
                                    std::to_string(bytes / 3) + " a page) in "))
        << run.output;
    EXPECT_EQ(host("render Office --pages 3 --out job.bin").errors, "");
}

// The items of a combo box of the page the sheet's listing shows, without the mark of the
// selected one.
std::vector<std::string> ComboItems(const std::string& listing, int id) {
    std::smatch match;
    const std::regex items("#" + std::to_string(id) + " [^\n]*items=\\[([^\\]]*)\\]");
    std::vector<std::string> entries;
    if (!std::regex_search(listing, match, items))
        return entries;
    std::istringstream in(match[1].str());
    for (std::string entry; std::getline(in, entry, '|');)
        entries.push_back(!entry.empty() && entry[0] == '*' ? entry.substr(1) : entry);
    return entries;
}

// A person saves four pages per sheet on the layout page as a quick set, prints one per
// sheet in the next sheet, and picks the set again in a third: the record is the one the
// set was saved with, and the job of that record prints the four pages on one sheet, as
// Ghostscript draws it, where the record in between printed four sheets.
TEST_F(RenderTest, AQuickSetPickedAgainPrintsItsPagesPerSheet) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    Add("Office", DriverNamed("PS"));
    HostRun run = host("sheet Office --document --do page=1 --do type=3015:4 "
                       "--do 'type=1011:Мой набор' --do click=1012 --do ok --out saved.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    run = host("sheet Office --document --in saved.rec --do page=1 --do type=3015:1 --do ok "
               "--out other.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::vector<std::string> sets = ComboItems(run.output, 1011);
    const auto set = std::find(sets.begin(), sets.end(), "Мой набор");
    ASSERT_NE(set, sets.end()) << run.output;
    run = host("sheet Office --document --in other.rec --do page=1 --do choose=1011:" +
               std::to_string(set - sets.begin()) + " --do show --do ok --out applied.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("#3015 [^\n]*\"4\""))) << run.output;
    EXPECT_TRUE(Read(File("applied.rec")) == Read(File("saved.rec"))) << "the record saved";
    EXPECT_FALSE(Read(File("other.rec")) == Read(File("saved.rec")));

    for (const auto& [record, sheets] : {std::pair<std::string, size_t>{"applied.rec", 1},
                                         std::pair<std::string, size_t>{"other.rec", 4}}) {
        SCOPED_TRACE(record);
        run = host("render Office --in " + record + " --pages 4 --out job.bin");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::string messages;
        const std::vector<sheet::Picture> drawn = GhostscriptSheets(dir_, "job.bin", messages);
        ASSERT_EQ(drawn.size(), sheets) << messages;
        EXPECT_EQ(sheet::FindPages(drawn.front()).size(), 4 / sheets);
    }
}

// Every setting the document pages write comes back with a quick set: chosen on its page
// and saved as a set, changed in a second sheet, and picked again in a third, the record is
// the one the set was saved with.
TEST_F(RenderTest, EverySettingOfThePagesComesBackWithItsQuickSet) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    Add("Office", DriverNamed("VQL"));
    const struct {
        const char* what;
        const char* page;
        const char* choose;
        const char* change;
    } cases[] = {
        {"pages per sheet", "1", "--do type=3015:4", "--do type=3015:1"},
        // The number is taken as the focus leaves the page.
        {"page borders", "1", "--do type=3015:2 --do page=2 --do page=1 --do click=3040",
         "--do click=3040"},
        {"page order", "1", "--do type=3015:4 --do page=2 --do page=1 --do choose=3019:2",
         "--do choose=3019:0"},
        {"two-sided", "1", "--do click=3011 --do click=3012", "--do click=3011"},
        {"booklet", "1", "--do click=3011 --do click=3024", "--do click=3024"},
        {"another paper", "2", "--do click=6024 --do choose=6033:3", "--do click=6024"},
        {"watermark", "2", "--do choose=6011:2 --do click=6012", "--do choose=6011:0"},
        {"paper size", "3", "--do choose=2015:3", "--do choose=2015:0"},
        {"paper source", "3", "--do choose=2019:1", "--do choose=2019:0"},
        {"paper type", "3", "--do choose=2018:2", "--do choose=2018:0"},
        {"orientation", "5", "--do click=1032", "--do click=1031"},
        {"copies", "5", "--do type=1021:3", "--do type=1021:1"},
        {"grey", "6", "--do click=14116", "--do click=14116"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = std::string(" --do page=") + c.page + " ";
        HostRun run = host("sheet Office --document" + page + c.choose +
                           " --do 'type=1011:Мой набор' --do click=1012 --do ok --out saved.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        run = host("sheet Office --document --in saved.rec" + page + c.change +
                   " --do ok --out other.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_FALSE(Read(File("other.rec")) == Read(File("saved.rec"))) << "the change is one";
        const std::vector<std::string> sets = ComboItems(run.output, 1011);
        const auto set = std::find(sets.begin(), sets.end(), "Мой набор");
        ASSERT_NE(set, sets.end()) << run.output;
        run = host("sheet Office --document --in other.rec" + page + "--do choose=1011:" +
                   std::to_string(set - sets.begin()) + " --do ok --out applied.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_TRUE(Read(File("applied.rec")) == Read(File("saved.rec"))) << "the record saved";
    }
}

// A person asks for four pages per sheet on the layout page, two-sided: the booklet, the
// scale and printing on another paper are locked at once, and the booklet's hint says why.
// The record holds the four pages in one place only, and its job prints four pages on one
// sheet, as Ghostscript draws it. Opened again on that record and turned to landscape, A6 (too
// wide for the printer that way) asks for one page per sheet: Cancel keeps Letter and the
// four pages; OK takes A6 with one page per sheet and prints the document on Letter.
TEST_F(RenderTest, PagesPerSheetOnTheLayoutPageLockTheBookletAndAskBeforeAnUnprintablePaper) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    Add("Office", DriverNamed("PS"));
    const auto shownLater = [](const std::string& output, const std::string& after,
                               const std::string& pattern) {
        const size_t at = output.find(after);
        return at != std::string::npos && std::regex_search(output.substr(at), std::regex(pattern));
    };
    HostRun run = host("sheet Office --document --do page=Макет --do click=3011 "
                       "--do type=3015:4 --do page=Эффекты --do show --do page=Макет --do show "
                       "--do click=3026 --do ok --out four.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::string effects = "action page=Эффекты\n", layout = "action page=Макет\n";
    EXPECT_TRUE(shownLater(run.output, layout, "#3024 [^\n]* disabled \\[ \\]")) << run.output;
    EXPECT_TRUE(shownLater(run.output, layout, "#3026 [^\n]*\\)\n")) << "the hint shown";
    EXPECT_TRUE(shownLater(run.output, effects, "#6024 [^\n]* disabled")) << run.output;
    EXPECT_TRUE(shownLater(run.output, effects, "#6021 [^\n]* disabled")) << run.output;
    EXPECT_TRUE(Has(run.output, "Эта функция недоступна при печати нескольких страниц на листе."))
        << run.output;
    EXPECT_TRUE(Has(run.output, "value 266 (pages-per-sheet) = 4")) << run.output;
    EXPECT_FALSE(Has(run.output, "(pages-per-sheet) = 1")) << "one value, the one chosen";

    run = host("render Office --in four.rec --pages 4 --out job.bin");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string messages;
    std::vector<sheet::Picture> drawn = GhostscriptSheets(dir_, "job.bin", messages);
    ASSERT_EQ(drawn.size(), 1u) << messages;
    EXPECT_EQ(sheet::FindPages(drawn.front()).size(), 4u);

    run = host("sheet Office --document --in four.rec --do page=Основные --do click=1032 "
               "--do page=Бумага --do answer=cancel --do choose=2015:15 --do show "
               "--do page=Макет --do show --do page=Бумага --do answer=ok --do choose=2015:15 "
               "--do page=Макет --do show --do ok --out a6.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::string asked = "Выбранный размер бумаги требует установки для параметра";
    EXPECT_TRUE(Has(run.output, "message box 1: \"Информация для пользователя\": " + asked))
        << run.output;
    EXPECT_TRUE(Has(run.output, "message box 2: \"Информация для пользователя\": " + asked))
        << run.output;
    const size_t cancelled = run.output.find("action choose=2015:15\n");
    const size_t accepted = run.output.find("action answer=ok\n");
    ASSERT_NE(cancelled, std::string::npos);
    ASSERT_NE(accepted, std::string::npos);
    const std::string between = run.output.substr(cancelled, accepted - cancelled);
    EXPECT_TRUE(std::regex_search(between, std::regex("#2015 [^\n]*items=\\[\\*Letter\\|")))
        << between;
    EXPECT_TRUE(std::regex_search(between, std::regex("#3015 [^\n]*\"4\""))) << between;
    const std::string after = run.output.substr(accepted);
    EXPECT_TRUE(std::regex_search(after, std::regex("#3015 [^\n]*\"1\""))) << after;
    for (const char* held : {"paper-size: 72", "orientation: 2", "value 266 (pages-per-sheet) = 1",
                             "value 270 (fit-to-paper) = 1", "value 272 (fit-paper) = 1"})
        EXPECT_TRUE(Has(after, held)) << held;
    EXPECT_FALSE(Has(after, "(pages-per-sheet) = 4"));

    run = host("render Office --in a6.rec --pages 4 --out job.bin");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    drawn = GhostscriptSheets(dir_, "job.bin", messages);
    ASSERT_EQ(drawn.size(), 4u) << messages;
    EXPECT_EQ(sheet::FindPages(drawn.front()).size(), 1u);
}

// A person makes a watermark and types "Аб×вг" as its text, on a machine whose code page
// lacks "×": the key is refused and the typing goes on after "Аб", so the watermark the
// record chooses, and the text the job prints, is "Абвг" as the dialog showed it.
TEST_F(RenderTest, AWatermarkTextTypedPastARefusedKeyPrintsAsTheDialogShowedIt) {
    ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    Add("Office", DriverNamed("VQL"));
    HostRun run = host("sheet Office --document --do page=2 --do click=6013 --do click=5003 "
                       "--do 'type=5006:Аб×вг' --do show --do ok --do ok --out marked.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Has(run.output, "#5006 ")) << run.output;
    EXPECT_TRUE(Has(run.output, "\"Абвг\"")) << "the dialog shows the text typed";
    EXPECT_TRUE(Has(run.output, "string 383 (watermark) = \"Абвг\"")) << run.output;

    run = host("pipeline Office --in marked.rec");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Has(run.output, "GStringAttribute 385 = \"Абвг\"")) << run.output;
    EXPECT_FALSE(Has(run.output, "вгАб"));
}

} // namespace

namespace {

// An application's record asking for copies the printer does not take (0, or -3 as a
// 16-bit field holds it) printed 65,533 copies of every page of an XL job, and the sheet
// opened on it showed "-3": the copies are now the nearest the printer takes, on the record
// the driver writes, in the sheet and on every page of the job.
TEST_F(RenderTest, CopiesTheApplicationCannotHaveBecomeOnesThePrinterTakes) {
    const struct {
        const char* asked;
        const char* kept;
    } kCases[] = {{"-3", "1"}, {"0", "1"}, {"1000", "999"}, {"5", "5"}};
    for (const char* suffix : {"XL", "VQL"}) {
        const std::string printer = std::string("Copies ") + suffix;
        Add(printer, DriverNamed(suffix));
        for (const auto& c : kCases) {
            SCOPED_TRACE(printer + ", copies " + c.asked);
            const HostRun record =
                host("record '" + printer + "' --set copies=" + c.asked + " --out copies.rec");
            ASSERT_EQ(record.exitCode, 0) << record.errors;
            EXPECT_TRUE(Has(record.output, std::string("\n  copies: ") + c.kept + "\n"))
                << record.output;
            const HostRun sheet =
                host("sheet '" + printer + "' --document --in copies.rec --do page=5 --do show");
            EXPECT_TRUE(Has(sheet.output, std::string("Edit #1021 \"") + c.kept + "\""))
                << sheet.output;
            const HostRun render =
                host("render '" + printer + "' --in copies.rec --pages 2 --out copies.bin");
            ASSERT_EQ(render.exitCode, 0) << render.errors;
            const HostRun dump = host("dump copies.bin");
            ASSERT_EQ(dump.exitCode, 0) << dump.errors;
            // Without collation every page carries the copies.
            const std::string page = std::string(suffix) == "XL"
                                         ? std::string("op 44 PageEnd page-copies=") + c.kept
                                         : std::string("ESC&l") + c.kept + "X";
            const std::vector<std::string> lines = Lines(dump.output);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), page), 2)
                << dump.output.substr(0, 2000);
        }
    }
}

// A job with the fast-printing option speaks the binary protocol (0x01 0x4D before its
// header, its control bytes quoted, its image data raw after each "l"), and the end-of-job
// options put a Ctrl-D before and after it. Dump reads it through: the channel's bytes are
// lines of their own and each image's data one item. Its PostScript part is what
// Ghostscript reads: the quoting undone, the channel's bytes left out, and the header saying
// the data are binary; drawn, its pages are the plain job's, pixel for pixel. A job without
// job control is PostScript from its first byte and gives the same part.
TEST_F(RenderTest, AFastPrintingJobIsReadByDumpAndItsPostScriptPartDrawsAsThePlainOne) {
    const std::string driver = DriverNamed("PS");
    ASSERT_FALSE(driver.empty());
    Add("Fast", driver);
    const std::string fast = "--set paper=A4 --pages 2 --set 574=0 --set 577=1 --set 578=1";
    ASSERT_EQ(host("render Fast " + fast + " --out fast.bin").exitCode, 0);
    const HostRun dump = host("dump fast.bin");
    ASSERT_EQ(dump.exitCode, 0) << dump.errors;
    const std::vector<std::string> lines = Lines(dump.output);
    const auto entered = std::find(lines.begin(), lines.end(), "@ZKM ENTER LANGUAGE=POSTSCRIPT");
    ASSERT_NE(entered, lines.end()) << dump.output.substr(0, 2000);
    ASSERT_LT(entered + 3, lines.end());
    EXPECT_EQ(entered[1], "Ctrl-D");
    EXPECT_EQ(entered[2], "binary protocol");
    EXPECT_EQ(entered[3], "%!PS-Adobe-3.0");
    // Each page's photograph (1200 x 800, three bytes a dot) and its scan.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "data[2880000]"), 2);
    EXPECT_EQ(CountStarting(lines, "data["), 4);
    EXPECT_EQ(CountStarting(lines, "bytes["), 0) << "no raw bytes shown as a line";
    const auto eof = std::find(lines.begin(), lines.end(), "%%EOF");
    ASSERT_NE(eof, lines.end());
    ASSERT_LT(eof + 2, lines.end());
    EXPECT_EQ(eof[1], "Ctrl-D");
    EXPECT_EQ(eof[2], "ESC%-12345X");

    ASSERT_EQ(host("render Fast " + fast + " --postscript-only --out fast.ps").exitCode, 0);
    ASSERT_EQ(
        host("render Fast --set paper=A4 --pages 2 --postscript-only --out plain.ps").exitCode, 0);
    ASSERT_EQ(host("render Fast " + fast + " --set 579=0 --out bare.bin").exitCode, 0);
    ASSERT_EQ(Read(File("bare.bin")).rfind("\x04\x01\x4D%!PS-Adobe-3.0", 0), 0u)
        << "a job without job control";
    ASSERT_EQ(host("render Fast " + fast + " --set 579=0 --postscript-only --out bare.ps").exitCode,
              0);
    const std::string part = Read(File("fast.ps"));
    EXPECT_EQ(part.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
    EXPECT_TRUE(Has(part, "\r\n%%DocumentData: Binary\r\n"));
    EXPECT_FALSE(Has(part, "Clean8Bit"));
    EXPECT_TRUE(Has(Read(File("plain.ps")), "\r\n%%DocumentData: Clean8Bit\r\n"))
        << "the plain job's hex data are clean";
    EXPECT_EQ(part.substr(part.size() - 7), "%%EOF\r\n");
    const std::vector<Picture> plain = DrawAll(dir_.path(), "plain.ps", 30);
    ASSERT_EQ(plain.size(), 2u);
    for (const char* file : {"fast.ps", "bare.ps"}) {
        SCOPED_TRACE(file);
        const std::vector<Picture> drawn = DrawAll(dir_.path(), file, 30);
        ASSERT_EQ(drawn.size(), plain.size());
        for (size_t page = 0; page < plain.size(); ++page) {
            SCOPED_TRACE(page + 1);
            EXPECT_GT(plain[page].MarkedShare(), 0.2) << "the page's photograph and text";
            EXPECT_EQ(drawn[page].width, plain[page].width);
            EXPECT_EQ(drawn[page].height, plain[page].height);
            EXPECT_TRUE(drawn[page].pixels == plain[page].pixels) << "drawn otherwise";
        }
    }
    std::string output;
    EXPECT_EQ(Shell("cd '" + dir_.path() +
                        "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage fast.ps",
                    output),
              0);
    EXPECT_FALSE(Has(output, "Error")) << output;
}

} // namespace
