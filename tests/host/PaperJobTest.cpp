// A paper's whole road as a person drives it with the host program: chosen in the document
// sheet of a reference printer, it is the paper of the record the sheet writes, of a job of a
// printer whose default record that is, and of the page the job prints (the PostScript
// job's page size, as Ghostscript reads it); the pages' paper names are those the printer's
// capabilities list, and the number or name they list for the paper, given to render's
// --set, puts a job of another printer on that paper as well. A paper type takes the same
// road into the page the printer asks for.
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
    std::string output;
};

std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first match of the pattern's group in the text; empty when none.
std::string Find(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

class PaperJobTest : public ::testing::Test {
protected:
    // tarnhost with the module, its resources and the printers' data beside it (and no
    // test's sibling libraries), as a machine has them.
    void SetUp() override {
        std::vector<std::string> files = {"tarnhost", TARN_MODULE_FILE, "TARNRES.DLL",
                                          "libtarnplatform.so"};
        for (const ReferenceDriver& driver : kReferenceDrivers)
            files.push_back(driver.dataFile);
        for (const std::string& file : files) {
            const fs::path from = fs::path(testBinaryDir()) / file;
            if (!fs::exists(from))
                continue;
            std::error_code error;
            fs::create_hard_link(from, fs::path(install_.path()) / file, error);
            if (error)
                fs::copy_file(from, fs::path(install_.path()) / file, error);
            ASSERT_FALSE(error) << file << ": " << error.message();
        }
        ASSERT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    }
    HostRun host(const std::string& arguments) {
        const std::string command = "cd '" + dir_.path() + "' && TARN_STORE='" +
                                    dir_.file("machine.db") + "' timeout -k 10 600 '" +
                                    install_.path() + "/tarnhost' " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t n = 0;
        while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int status = pipe ? pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // The reference driver whose name ends so (" PS", " XL").
    static std::string DriverEnding(const std::string& suffix) {
        for (const ReferenceDriver& reference : kReferenceDrivers)
            if (std::string(reference.driverName).ends_with(suffix))
                return reference.driverName;
        return {};
    }
    static std::string PostScriptDriver() { return DriverEnding(" PS"); }
    // What Ghostscript prints of each page the PostScript part of the job file ends, with the
    // procedure that reads the page device first.
    std::string Ghostscript(const std::string& jobFile, const std::string& onEachPage) {
        const std::string bytes = Read(dir_.file(jobFile));
        const size_t body = bytes.find("%!PS"), footer = bytes.rfind("\x1B%-12345X@ZKM EOJ");
        if (body == std::string::npos || footer == std::string::npos)
            return "no PostScript part";
        std::ofstream(dir_.file("job.ps"), std::ios::binary) << bytes.substr(body, footer - body);
        const std::string command =
            "cd '" + dir_.path() +
            "' && gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE -c '<</EndPage {exch pop 2 ne {" +
            onEachPage + "} if true}>> setpagedevice' -f job.ps 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string shown;
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            shown += buffer;
        if (pipe)
            pclose(pipe);
        return shown;
    }

    TempDir install_;
    TempDir dir_;
};

TEST_F(PaperJobTest, APaperChosenInTheSheetIsThePaperOfTheJobAndOfThePrintedPage) {
    std::string driver;
    for (const ReferenceDriver& reference : kReferenceDrivers)
        if (std::string(reference.driverName).ends_with(" PS"))
            driver = reference.driverName;
    ASSERT_FALSE(driver.empty());
    ASSERT_EQ(host("printer add Office --driver '" + driver + "' --port LPT1:").exitCode, 0);
    const HostRun caps = host("caps Office");
    const HostRun listing = host("sheet Office --document");
    const std::string items = Find(listing.output, "#2015 [^\n]*items=\\[([^\\]]*)\\]");
    ASSERT_FALSE(items.empty()) << listing.output;

    // A size the spooler numbers, and one the printer's set-up added as a form.
    for (const std::string name : {"A5", "B5 (ISO)"}) {
        SCOPED_TRACE(name);
        // Its place in the combo, and what the capabilities say of it.
        std::vector<std::string> entries;
        std::istringstream in(items);
        for (std::string entry; std::getline(in, entry, '|');)
            entries.push_back(entry[0] == '*' ? entry.substr(1) : entry);
        const auto at = std::find(entries.begin(), entries.end(), name);
        ASSERT_NE(at, entries.end()) << items;
        const std::string escaped = std::regex_replace(name, std::regex("[()]"), "\\$&");
        const std::string line = Find(caps.output, "(\\d+ +" + escaped + " +\\d+ x \\d+)");
        ASSERT_FALSE(line.empty()) << caps.output;
        int number = 0, width = 0, height = 0;
        ASSERT_EQ(std::sscanf(Find(caps.output, "(\\d+) +" + escaped + " ").c_str(), "%d", &number),
                  1);
        ASSERT_EQ(std::sscanf(line.c_str() + line.rfind("  ") + 2, "%d x %d", &width, &height), 2)
            << line;

        const std::string choose = std::to_string(at - entries.begin());
        HostRun run = host("sheet Office --document --do page=3 --do choose=2015:" + choose +
                           " --do ok --out paper.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const HostRun record = host("record Office --in paper.rec");
        EXPECT_EQ(Find(record.output, "paper-size: (\\d+)\n"), std::to_string(number))
            << record.output;
        const std::string media = Find(record.output, "value 260 \\(paper\\) = (\\d+)");
        ASSERT_FALSE(media.empty()) << record.output;

        // The job of a printer whose default record it is runs on that paper (600 dpi dots).
        const std::string job = "Job " + choose;
        ASSERT_EQ(host("printer add '" + job + "' --driver '" + driver +
                       "' --port LPT1: --devmode paper.rec")
                      .exitCode,
                  0);
        const HostRun pipeline = host("pipeline '" + job + "'");
        const std::string dots = Find(pipeline.output, "GMedia 259 id \\d+ paper (\\d+x\\d+)");
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(dots.c_str(), "%dx%d", &x, &y), 2) << pipeline.output;
        EXPECT_NEAR(x, width * 600 / 254.0, 2);
        EXPECT_NEAR(y, height * 600 / 254.0, 2);

        // The page it prints is that paper, in points: the job of the printer whose default
        // record it is, and a job of the first printer, on Letter, given the paper's number
        // or name as the capabilities list them.
        for (const std::string& asked :
             {"'" + job + "'", "Office --set paper=" + std::to_string(number),
              "Office --set 'paper=" + name + "'"}) {
            SCOPED_TRACE(asked);
            run = host("render " + asked + " --out job.bin");
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::string bytes = Read(dir_.file("job.bin"));
            const size_t body = bytes.find("%!PS"), footer = bytes.rfind("\x1B%-12345X@ZKM EOJ");
            ASSERT_NE(body, std::string::npos);
            ASSERT_NE(footer, std::string::npos);
            std::ofstream(dir_.file("job.ps"), std::ios::binary)
                << bytes.substr(body, footer - body);
            const std::string command =
                "cd '" + dir_.path() +
                "' && gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE -c '<</EndPage {exch pop 2 ne "
                "{currentpagedevice /PageSize get ==} if true}>> setpagedevice' -f job.ps 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string shown;
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe))
                shown += buffer;
            pclose(pipe);
            double pageWidth = 0, pageHeight = 0;
            ASSERT_EQ(std::sscanf(Find(shown, "(\\[[^\\]]*\\])").c_str(), "[%lf %lf]", &pageWidth,
                                  &pageHeight),
                      2)
                << shown;
            EXPECT_NEAR(pageWidth, width * 72 / 254.0, 1.5) << shown;
            EXPECT_NEAR(pageHeight, height * 72 / 254.0, 1.5) << shown;
        }
    }
}

// Every paper type the document sheet offers goes into the record by its stored name; the
// page of a job on that record asks the printer for the type (shown for the types the trays
// and the document came to share).
TEST_F(PaperJobTest, APaperTypeChosenInTheSheetIsTheMediaTypeOfThePrintedPage) {
    const std::string driver = PostScriptDriver();
    ASSERT_FALSE(driver.empty());
    ASSERT_EQ(host("printer add Office --driver '" + driver + "' --port LPT1:").exitCode, 0);
    const HostRun listing = host("sheet Office --document");
    const std::string items = Find(listing.output, "#2018 [^\n]*items=\\[([^\\]]*)\\]");
    ASSERT_FALSE(items.empty()) << listing.output;
    std::vector<std::string> entries;
    std::istringstream in(items);
    for (std::string entry; std::getline(in, entry, '|');)
        entries.push_back(entry[0] == '*' ? entry.substr(1) : entry);

    const struct {
        const char* shown;
        const char* stored;
        bool printed;
    } types[] = {
        {"Обычная", "Plain", false},
        {"С печатным бланком", "Preprinted", false},
        {"Фирменный бланк", "Letterhead", false},
        {"Прозрачная плёнка", "Transparency", false},
        {"Перфорированная", "Prepunched", false},
        {"Наклейки", "Labels", false},
        {"Высокосортная", "Bond", false},
        {"Вторичная", "Recycled", false},
        {"Цветная", "Color", false},
        {"Картон", "Card Stock", false},
        {"Грубая", "Rough", true},
        {"Плотная", "Heavy", true},
        {"Глянцевая", "Gloss", true},
    };
    EXPECT_EQ(entries.size(), std::size(types) + 1) << items << " (and the automatic choice)";
    for (const auto& type : types) {
        SCOPED_TRACE(type.stored);
        const auto at = std::find(entries.begin(), entries.end(), type.shown);
        ASSERT_NE(at, entries.end()) << items;
        const std::string choose = std::to_string(at - entries.begin());
        HostRun run = host("sheet Office --document --do page=3 --do choose=2018:" + choose +
                           " --do ok --out type.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const HostRun record = host("record Office --in type.rec");
        EXPECT_EQ(Find(record.output, "string 261[^=\n]*= \"([^\"]*)\""), type.stored)
            << record.output;
        if (!type.printed)
            continue;

        const std::string job = std::string("Job ") + type.stored;
        ASSERT_EQ(host("printer add '" + job + "' --driver '" + driver +
                       "' --port LPT1: --devmode type.rec")
                      .exitCode,
                  0);
        run = host("render '" + job + "' --out job.bin");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string shown = Ghostscript("job.bin", "currentpagedevice /MediaType get ==");
        EXPECT_EQ(Find(shown, "\\(([^)]*)\\)"), type.stored) << shown;
    }
}

// Two-sided printing as the document sheet allows it: on the sizes it turns over that the
// printer's duplex unit takes, and never on transparencies, card stock or labels. The sheet
// greys duplex on Executive, yet a job's --set printed "DUPLEX=ON" on it, and on Envelope DL
// the job went one-sided without a word (the manual-duplex filter's own rule). A job is now
// refused, naming the paper or type and what takes two-sided printing; a record is read as
// the sheet reads it, one-sided; and a form that stands for a paper the unit takes (Executive
// (JIS)) is printed on both sides, as the sheet lets it.
TEST_F(PaperJobTest, TwoSidedPrintingOnlyOnThePapersAndTypesThePrinterTurnsOver) {
    const std::string driver = DriverEnding(" XL");
    ASSERT_FALSE(driver.empty());
    ASSERT_EQ(host("printer add XL --driver '" + driver + "' --port LPT1:").exitCode, 0);
    ASSERT_EQ(host("record XL --set duplex=2 --out duplex.rec").exitCode, 0);
    const std::string takes = "two-sided printing takes Letter, Legal, A4, A5, B5 (JIS), "
                              "Executive (JIS), 16K (or duplex=0)";
    const struct {
        const char* arguments;
        std::string says;
    } refused[] = {
        {"render XL --set paper=7 --set duplex=1",
         "paper=7, duplex=1: the printer prints Executive on one side only; " + takes},
        {"render XL --set 'paper=Envelope DL' --set duplex=1",
         "the printer prints Envelope DL on one side only; " + takes},
        {"pipeline XL --set 253=2 --set paper=69", "the printer prints B5 (ISO) on one side only"},
        {"render XL --set duplex=1 --set fit-to-paper=1 --set fit-paper=27",
         "duplex=1, fit-to-paper=1, fit-paper=27: the printer prints Envelope DL on one side "
         "only"},
        {"render XL --in duplex.rec --set paper=7",
         "paper=7 with duplex=2 as the settings hold it: the printer prints Executive on one "
         "side only"},
        {"render XL --set duplex=2 --set 261=Labels",
         "duplex=2, 261=Labels: the printer prints paper of type 'Labels' on one side only; "
         "two-sided printing takes any type but Transparency, Labels and Card Stock (or "
         "duplex=0)"},
        {"pipeline XL --in duplex.rec --set '261=Card Stock'", "type 'Card Stock'"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.arguments);
        const std::string arguments = row.arguments;
        const HostRun run =
            host(arguments + (arguments.starts_with("render") ? " --out job.bin" : ""));
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fs::exists(dir_.file("job.bin"))) << "no job of a refused request";

    // What the job's document start asks of the printer, after the manual-duplex filter.
    const struct {
        const char* arguments;
        const char* duplex;
    } taken[] = {
        {"--set paper=9 --set duplex=2", "2"},
        {"--set paper=70 --set duplex=1", "1"},
        {"--in duplex.rec --set paper=7 --set duplex=0", "0"},
        {"--set paper=27 --set fit-to-paper=1 --set fit-paper=9 --set duplex=1", "1"},
    };
    for (const auto& row : taken) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(std::string("pipeline XL ") + row.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Find(run.output, "GValueAttribute 253 \\(duplex\\) = (\\d+)\n"), row.duplex)
            << run.output;
    }

    // A record an application asks for two sides on Executive is read one-sided, as the sheet
    // shows it, and so is its job.
    HostRun run = host("record XL --set paper-size=7 --set duplex=2 --out executive.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Find(run.output, "\n  duplex: ([^\n]*)\n"), "1") << run.output;
    EXPECT_EQ(Find(run.output, "value 253 \\(duplex\\) = (\\d+)"), "0") << run.output;
    // Another paper set on a two-sided record makes the driver store it one-sided: said on
    // standard error, as a setting stored other than asked is, with why.
    run = host("record XL --in duplex.rec --set paper-size=7");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tarnhost record: the driver stored duplex=1 where the record "
                              "asked duplex=2, with paper-size=7: the printer does not print "
                              "Executive on both sides\n"),
              std::string::npos)
        << run.output;

    run = host("render XL --in executive.rec --out job.bin");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string job = Read(dir_.file("job.bin"));
    EXPECT_NE(job.find("@ZKM SET DUPLEX=OFF"), std::string::npos);
    EXPECT_NE(job.find("@ZKM SET PAPER=EXECUTIVE"), std::string::npos);

    // The sheet greys duplex on Executive and keeps it on Executive (JIS), a form, whose job
    // prints on both sides.
    run = host("sheet XL --document --do click=3011 --do page=3 --do choose=2015:13 --do ok "
               "--out form.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string written = run.output.substr(run.output.rfind("sheet closed"));
    EXPECT_EQ(Find(written, "value 253 \\(duplex\\) = (\\d+)"), "2") << written;
    run = host("render XL --in form.rec --out job.bin");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(Read(dir_.file("job.bin")).find("@ZKM SET DUPLEX=ON"), std::string::npos);
    run = host("sheet XL --document --do click=3011 --do page=3 --do choose=2015:2 --do page=1 "
               "--do show");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.substr(run.output.rfind("action show"))
                  .find("\"Печать на обеих сторонах\" (21,94 195x17) disabled [ ]"),
              std::string::npos)
        << run.output;
}

// A booklet made on the document sheet whose record an application changes (another paper,
// one side) is printed as the sheet opened on the changed record shows it. The record kept the
// booklet's sheet paper of Letter on A4 and Legal, so that the job printed the booklet on
// Letter sheets while the sheet's booklet list chose no entry, and kept the booklet on
// Executive and A5, which no booklet is made of, and one-sided, where the job still turned the
// sheets. Now the sheet paper is the first the printer offers with the binding (as render's
// --set paper=A4 chooses it), and a booklet something blocks ends.
TEST_F(PaperJobTest, ABookletOnAChangedRecordIsPrintedAsTheSheetShowsIt) {
    const std::string driver = PostScriptDriver();
    ASSERT_FALSE(driver.empty());
    ASSERT_EQ(host("printer add PS --driver '" + driver + "' --port LPT1:").exitCode, 0);
    HostRun run = host("sheet PS --document --do page=1 --do click=3011 --do click=3024 --do ok "
                       "--out booklet.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string made = run.output.substr(run.output.rfind("sheet closed"));
    ASSERT_EQ(Find(made, "value 279 \\(booklet\\) = (\\d+)"), "1") << made;
    ASSERT_EQ(Find(made, "value 280 = (\\d+)"), "1") << made;

    const struct {
        const char* set;
        const char* booklet;
        const char* sheetPaper;
        const char* duplex;
        const char* entry;    // the booklet list's entry chosen on the sheet
        const char* pageSize; // of the PostScript job's first page
        const char* twoSided; // its /Duplex
        // What record says of each setting it stores otherwise, with the field set and why.
        std::vector<std::string> said;
    } rows[] = {
        {"paper-size=9",
         "1",
         "23",
         "2",
         "*A4, переплёт слева",
         "[842 595]",
         "true",
         {"280=23 where the record asked 280=1, with paper-size=9: the printer makes a booklet "
          "of A4 with that binding on other sheet paper"}},
        {"paper-size=5",
         "1",
         "6",
         "2",
         "*Legal, переплёт слева",
         "[1008 612]",
         "true",
         {"280=6 where the record asked 280=1, with paper-size=5: the printer makes a booklet "
          "of Legal with that binding on other sheet paper"}},
        {"paper-size=7",
         "0",
         "1",
         "0",
         "*Выкл.",
         "[522 756]",
         "false",
         {"duplex=1 where the record asked duplex=2, with paper-size=7: the printer does not "
          "print Executive on both sides",
          "booklet=0 where the record asked booklet=1, with paper-size=7: a booklet is printed "
          "on both sides"}},
        {"paper-size=11",
         "0",
         "1",
         "2",
         "*Выкл.",
         "[420 595]",
         "true",
         {"booklet=0 where the record asked booklet=1, with paper-size=11: no booklet is made "
          "of A5"}},
        {"duplex=1",
         "0",
         "1",
         "0",
         "*Выкл.",
         "[612 792]",
         "false",
         {"booklet=0 where the record asked booklet=1, with duplex=1: a booklet is printed on "
          "both sides"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.set);
        run =
            host(std::string("record PS --in booklet.rec --set ") + row.set + " --out changed.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Find(run.output, "value 279 \\(booklet\\) = (\\d+)"), row.booklet) << run.output;
        EXPECT_EQ(Find(run.output, "value 280 = (\\d+)"), row.sheetPaper) << run.output;
        EXPECT_EQ(Find(run.output, "value 253 \\(duplex\\) = (\\d+)"), row.duplex) << run.output;
        // Said once each, with why: the record's own booklet was moved without a word.
        size_t lines = 0;
        for (size_t at = 0; (at = run.output.find("tarnhost record: ", at)) != std::string::npos;
             ++at)
            ++lines;
        EXPECT_EQ(lines, row.said.size()) << run.output;
        for (const std::string& line : row.said)
            EXPECT_NE(run.output.find("tarnhost record: the driver stored " + line + "\n"),
                      std::string::npos)
                << line << "\n"
                << run.output;

        // The sheet opened on the record chooses the entry, and its OK keeps the booklet.
        run = host("sheet PS --document --in changed.rec --do ok");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Find(run.output, "#3025 [^\\n]*items=\\[[^\\n]*?(\\*[^|\\]]*)"), row.entry)
            << run.output;
        const std::string written = run.output.substr(run.output.rfind("sheet closed"));
        EXPECT_EQ(Find(written, "value 279 \\(booklet\\) = (\\d+)"), row.booklet) << written;
        EXPECT_EQ(Find(written, "value 280 = (\\d+)"), row.sheetPaper) << written;

        // The job and the pipeline print what the record holds.
        run = host("render PS --in changed.rec --pages 1 --postscript-only --out job.ps");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string job = Read(dir_.file("job.ps"));
        EXPECT_EQ(Find(job, "/PageSize (\\[\\d+ \\d+\\])"), row.pageSize);
        EXPECT_EQ(Find(job, "/Duplex (true|false)"), row.twoSided);
        run = host("pipeline PS --in changed.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Find(run.output, "GValueAttribute 279 \\(booklet\\) = (\\d+)"), row.booklet)
            << run.output;
    }

    // A printer whose default record is the booklet moved to A4 prints it on A4 sheets, as
    // render's --set paper=A4 moves the booklet; the job's events take the record too.
    run = host("record PS --in booklet.rec --set paper-size=9 --out a4.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = host("render PS --in booklet.rec --set paper=A4 --pages 1 --postscript-only "
               "--out set.ps");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Find(Read(dir_.file("set.ps")), "/PageSize (\\[\\d+ \\d+\\])"), "[842 595]");
    run = host("printer add Copy --driver '" + driver + "' --port LPT2: --devmode a4.rec");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = host("record Copy");
    EXPECT_EQ(Find(run.output, "value 279 \\(booklet\\) = (\\d+)"), "1") << run.output;
    EXPECT_EQ(Find(run.output, "value 280 = (\\d+)"), "23") << run.output;
    run = host("render Copy --pages 1 --postscript-only --out copy.ps");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Find(Read(dir_.file("copy.ps")), "/PageSize (\\[\\d+ \\d+\\])"), "[842 595]");
    EXPECT_EQ(host("job PS --in a4.rec").exitCode, 0);
}

} // namespace
