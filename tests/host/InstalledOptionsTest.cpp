// What a reference printer prints is what its device sheet says is installed: a record made
// for the duplex unit (two-sided, or a booklet) and handed back after the unit was taken off
// on the configuration page prints one-sided, in the record the driver writes, the document
// sheet and the job; the printer collates copies only with the hard disk, and the capability
// an application reads says so; and the record's form name is the paper chosen.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

// The first match of the pattern's group in the text; "?" when none.
std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "?";
}

// A public field as 'record' and 'sheet' list it ("2", "0 (not set)").
std::string Field(const std::string& listing, const std::string& name) {
    return Match(listing, "\n  " + name + ": ([^\n]*)\n");
}

// A value of the settings tree the listing decodes.
std::string Setting(const std::string& listing, int key) {
    return Match(listing, "value " + std::to_string(key) + " [^=\n]*= (-?\\d+)\n");
}

long Count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// A line each page of a single copy has once, and the copies line of a page printed n times.
struct Driver {
    const char* suffix;
    const char* page;
    std::string (*copies)(int n);
};
const Driver kDrivers[] = {
    {"VQL", "ESC&l1X", [](int n) { return "ESC&l" + std::to_string(n) + "X"; }},
    {"PS", "%%Page:", [](int n) { return "/NumCopies " + std::to_string(n); }},
    {"XL", "op 43", [](int n) { return "op 44 PageEnd page-copies=" + std::to_string(n); }},
};

class InstalledOptionsTest : public HostProgramTest {
protected:
    // The job the printer prints from the record, as dump reads it, one line an item.
    std::vector<std::string> Job(const std::string& printer, const std::string& record, int pages) {
        const HostRun render = host("render '" + printer + "' --in " + record + " --pages " +
                                    std::to_string(pages) + " --out job.bin");
        EXPECT_EQ(render.exitCode, 0) << render.errors;
        const HostRun dump = host("dump job.bin");
        EXPECT_EQ(dump.exitCode, 0) << dump.errors;
        return Lines(dump.output);
    }
    // The pages a job's PostScript part puts on paper, as Ghostscript counts them (from the
    // printer's own settings without a record).
    int PagesDrawn(const std::string& printer, const std::string& record, int pages) {
        const HostRun render =
            host("render '" + printer + "'" + (record.empty() ? "" : " --in " + record) +
                 " --pages " + std::to_string(pages) + " --postscript-only --out job.ps");
        EXPECT_EQ(render.exitCode, 0) << render.errors;
        std::string output;
        EXPECT_EQ(Shell("cd '" + dir_.path() +
                            "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox job.ps",
                        output),
                  0)
            << output;
        int drawn = 0;
        for (const std::string& line : Lines(output))
            drawn += line.rfind("%%BoundingBox:", 0) == 0;
        return drawn;
    }
};

// A duplex record (an application's dmDuplex) and a booklet (chosen on the document sheet)
// made while the duplex unit was there. Once the configuration page took the unit off, the
// capability said 0 and the sheet hid the duplex box, yet the record came back two-sided, the
// sheet's OK wrote it again and every driver's job asked the printer to turn the sheets. Now
// the record, the sheet's record and the job are one-sided without a booklet: three pages of
// a booklet are three pages again, not two sides of a folded sheet.
TEST_F(InstalledOptionsTest, ARecordForTheDuplexUnitPrintsOneSidedOnceTheUnitIsTakenOff) {
    for (const Driver& driver : kDrivers) {
        SCOPED_TRACE(driver.suffix);
        const std::string printer = std::string("Duplex ") + driver.suffix;
        Add(printer, DriverNamed(driver.suffix));
        HostRun run = host("record '" + printer + "' --set duplex=2 --out duplex.rec");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(Field(run.output, "duplex"), "2");
        run = host("sheet '" + printer +
                   "' --document --do click=3011 --do click=3024 --do ok --out booklet.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        ASSERT_EQ(Setting(run.output, 279), "1") << "a booklet";
        std::vector<std::string> job = Job(printer, "booklet.rec", 3);
        ASSERT_EQ(Count(job, "@ZKM SET DUPLEX=ON"), 1) << "with the unit";
        ASSERT_EQ(CountStarting(job, driver.page), 2) << "three pages on the two sides";
        if (std::string(driver.suffix) == "PS") {
            ASSERT_EQ(PagesDrawn(printer, "booklet.rec", 3), 2);
        }

        run =
            host("sheet '" + printer + "' --device --do page=2 --do click=7023 --do show --do ok");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        ASSERT_TRUE(Has(run.output.substr(run.output.rfind("action show")),
                        "\"Модуль двусторонней печати\" (11,81 216x17) focus [ ]"))
            << run.output;
        EXPECT_TRUE(Has(host("caps '" + printer + "'").output, "duplex (7): 0 (no)"));

        // Each record as it was made, and the booklet as an application might change it (the
        // record the driver hands back for it).
        struct Case {
            const char* record;
            const char* set;
        };
        for (const Case& c : {Case{"duplex.rec", ""}, Case{"booklet.rec", ""},
                              Case{"booklet.rec", " --set duplex=1"}}) {
            SCOPED_TRACE(std::string(c.record) + c.set);
            run = host("record '" + printer + "' --in " + c.record + c.set + " --out back.rec");
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(Field(run.output, "duplex"), "1");
            EXPECT_EQ(Setting(run.output, 253), "0");
            EXPECT_EQ(Setting(run.output, 279), "0");
            const std::string record = *c.set ? "back.rec" : c.record;

            run = host("sheet '" + printer + "' --document --in " + record + " --do ok");
            ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
            EXPECT_TRUE(Has(run.output, "\"Печать на обеих сторонах\" (21,94 195x17) hidden [ ]"))
                << run.output;
            const std::string written = run.output.substr(run.output.rfind("sheet closed"));
            EXPECT_EQ(Field(written, "duplex"), "1") << written;
            EXPECT_EQ(Setting(written, 253), "0");
            EXPECT_EQ(Setting(written, 279), "0");

            job = Job(printer, record, 3);
            EXPECT_EQ(Count(job, "@ZKM SET DUPLEX=OFF"), 1);
            EXPECT_EQ(Count(job, "@ZKM SET DUPLEX=ON"), 0);
            EXPECT_EQ(CountStarting(job, driver.page), 3);
            if (std::string(driver.suffix) == "PS") {
                EXPECT_EQ(Count(job, "/Duplex false"), 1);
            }
        }
        if (std::string(driver.suffix) == "PS") {
            EXPECT_EQ(PagesDrawn(printer, "booklet.rec", 3), 3);
        }
    }
}

// A record made while the printer had everything installed (two-sided printing, the
// stacker's third bin, tray 2 of the feeder for every page, a stored job on the hard disk),
// handed back once the device sheet took the devices off. Only the duplex unit was let go of:
// the record asked the printer for "OUTBIN=STACKERBIN3", "HOLD=STORE" and tray 2, the
// document sheet selected no bin, showed the job-storage group a fresh sheet hides and kept
// the bad values on OK. Now the record, the sheet and the job take the standard bin, the
// source by type and a printed job, as the device sheet leaves a printer without them.
TEST_F(InstalledOptionsTest, ARecordAsksOnlyForTheDevicesThePrinterStillHas) {
    struct Language {
        const char* suffix;
        const char* trayTwo;   // the job's line for tray 2
        const char* automatic; // and for the source by type (none of its own in PostScript)
    };
    const Language languages[] = {{"VQL", "ESC&l3H", "ESC&l7H"},
                                  {"PS", "/MediaPosition 2", ""},
                                  {"XL", "media-source=3", "media-source=7"}};
    // The installable option, the setting it governs, what the record asked and what the
    // printer without the option prints, and what record says of it: the field that carries
    // the setting (the public field, else the setting by the name caps and --set give it) as
    // stored and as asked, and the device gone, as the device sheet names it.
    const std::string feeder = ": the paper feeder (Лоток Tarn на 500 листов) is not installed";
    const std::string disk = ": the hard disk is not installed";
    const struct {
        const char* option;
        int key;
        const char* asked;
        const char* now;
        std::string said;
    } rows[] = {
        {"duplex unit", 253, "2", "0",
         "duplex=1 where the record asked duplex=2: the duplex unit is not installed"},
        {"stacker", 248, "32", "1",
         "output-bin=1 where the record asked output-bin=32: the output accessory (Stackmere 44 "
         "(4 по 500 листов)) is not installed"},
        {"feeder", 258, "2", "19",
         "default-source=7 where the record asked default-source=2" + feeder},
        {"feeder", 263, "2", "19", "263=19 where the record asked 263=2" + feeder},
        {"feeder", 921, "2", "19", "921=19 where the record asked 921=2" + feeder},
        {"hard disk", 287, "3", "0", "287=0 where the record asked 287=3" + disk},
        {"hard disk", 520, "1", "0", "520=0 where the record asked 520=1" + disk},
        // The source combo's picks: its last (923) and the first page's (931), which chooses
        // the job's fuser variables ("TRAY2TEMP=").
        {"feeder", 923, "2", "19", "923=19 where the record asked 923=2" + feeder},
        {"feeder", 931, "2", "19", "931=19 where the record asked 931=2" + feeder},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.suffix);
        const std::string printer = std::string("Options ") + language.suffix;
        Add(printer, DriverNamed(language.suffix));
        HostRun run = host("sheet '" + printer +
                           "' --device --do page=2 --do choose=7013:2 --do choose=7033:1 --do ok");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        run = host("sheet '" + printer +
                   "' --document --do click=3011 --do page=3 --do choose=2019:2 --do page=4 "
                   "--do choose=4022:3 --do click=4019 --do click=11006 --do ok "
                   "--do type=1011:Everything --do click=1012 --do ok --out options.rec");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        const std::string made = run.output.substr(run.output.rfind("sheet closed"));
        for (const auto& row : rows)
            ASSERT_EQ(Setting(made, row.key), row.asked) << row.option << " " << row.key;

        run = host("sheet '" + printer +
                   "' --device --do page=2 --do choose=7013:0 --do choose=7033:0 --do click=7023 "
                   "--do ok");
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        const HostRun record = host("record '" + printer + "' --in options.rec");
        ASSERT_EQ(record.exitCode, 0) << record.errors;
        EXPECT_EQ(Field(record.output, "default-source"), "7");
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.option) + " " + std::to_string(row.key));
            EXPECT_EQ(Setting(record.output, row.key), row.now);
        }
        // Each setting stored otherwise is said once, with the device that is gone: record
        // said nothing, and with a field set laid every change on that field; record convert
        // said nothing either.
        for (const char* command : {"record", "record convert"})
            for (const char* set : {"", " --set copies=2", " --set default-source=7"}) {
                if (std::string(command) == "record convert" && *set)
                    continue;
                SCOPED_TRACE(std::string(command) + set);
                const HostRun said =
                    host(std::string(command) + " '" + printer + "' --in options.rec" + set);
                ASSERT_EQ(said.exitCode, 0) << said.errors;
                const std::vector<std::string> lines = Lines(said.errors);
                // A source set that the printer has is taken as set: nothing to say of it.
                EXPECT_EQ(lines.size(), std::size(rows) - (Has(set, "source") ? 1 : 0))
                    << said.errors;
                for (const auto& row : rows) {
                    const std::string line =
                        "tarnhost " + std::string(command) + ": the driver stored " + row.said;
                    EXPECT_EQ(Count(lines, line), row.key == 258 && Has(set, "source") ? 0 : 1)
                        << line << "\n"
                        << said.errors;
                }
            }
        // The document sheet shows what the printer prints, from the record or from the quick
        // set saved with it, picked again: the quick set chose no bin and was shown untitled.
        for (const char* opened : {"--in options.rec --do page=4 --do show --do page=3",
                                   "--do page=4 --do choose=1011:0 --do show --do page=3"}) {
            SCOPED_TRACE(opened);
            const HostRun sheet =
                host("sheet '" + printer + "' --document " + opened + " --do show --do ok");
            ASSERT_EQ(sheet.exitCode, 0) << sheet.output << sheet.errors;
            const std::string shown = sheet.output.substr(sheet.output.find("action show"));
            const std::string written = sheet.output.substr(sheet.output.rfind("sheet closed"));
            for (const auto& row : rows)
                EXPECT_EQ(Setting(written, row.key), row.now) << row.option << " " << row.key;
            for (const char* control :
                 {"ComboBox(list) #4022 \"\" (21,138 180x21) items=[*Верхний выходной лоток]",
                  "ComboBox(list) #2019 \"\" (84,193 105x21) items=[Многоцелевой лоток|Лоток "
                  "1|*Автовыбор]",
                  "Button(group) #4017 \"Функции приемников\" (11,11 237x82) hidden",
                  "Edit #1001 \"Everything\""})
                EXPECT_TRUE(Has(shown, control)) << control << "\n" << shown;
        }

        const std::vector<std::string> job = Job(printer, "options.rec", 1);
        EXPECT_EQ(Count(job, "@ZKM SET OUTBIN=UPPER"), 1);
        EXPECT_EQ(Count(job, "@ZKM SET HOLD=OFF"), 1);
        EXPECT_EQ(Count(job, "@ZKM SET DUPLEX=OFF"), 1);
        const auto anyLineHas = [&job](const std::string& part) {
            return std::any_of(job.begin(), job.end(),
                               [&part](const std::string& line) { return Has(line, part); });
        };
        EXPECT_FALSE(anyLineHas(language.trayTwo));
        EXPECT_TRUE(anyLineHas(language.automatic));
        EXPECT_FALSE(anyLineHas("TRAY2TEMP"));
    }
    // A printer that takes that record as its default reads it as any other: as it leaves the
    // factory, with the duplex unit alone.
    Add("Options copy", DriverNamed("XL"), "--devmode options.rec");
    const HostRun copy = host("record 'Options copy'");
    ASSERT_EQ(copy.exitCode, 0) << copy.errors;
    EXPECT_EQ(Field(copy.output, "default-source"), "7");
    for (const auto& row : rows)
        EXPECT_EQ(Setting(copy.output, row.key), row.key == 253 ? row.asked : row.now)
            << row.option << " " << row.key;
    // Its own job, from that default record, sets no variable of tray 2 either.
    ASSERT_EQ(host("render 'Options copy' --out copy.bin").exitCode, 0);
    const std::vector<std::string> job = Lines(host("dump copy.bin").output);
    EXPECT_EQ(std::count_if(job.begin(), job.end(),
                            [](const std::string& line) { return Has(line, "TRAY2TEMP"); }),
              0);
    EXPECT_EQ(Count(job, "@ZKM SET TRAY1TEMP=NORMAL"), 1);
}

// What --set asks of a job is held to the devices installed, as a record is. Once the device
// sheet took the duplex unit off, render and pipeline still printed --set duplex=2 as given
// (the job control's "DUPLEX=ON", PostScript's "/Duplex true", 253 = 2 in the pipeline) where
// a record with the same request prints one-sided; stapling reached the job ("FINISH=STAPLE")
// on a printer with no stapling finisher; and a key of the installed options could claim the
// unit back for the job. So did a stored job (287, and the job-storage group 520) without the
// hard disk, and tray 2 for the other pages (263) or the back cover (921) without its feeder.
// Each is refused now, naming what must be installed, and what the printer has prints as
// before.
TEST_F(InstalledOptionsTest, SetAsksAJobOnlyForTheDevicesThePrinterHasInstalled) {
    Add("Simplex", DriverNamed("PS"));
    HostRun run = host("sheet Simplex --device --do page=2 --do click=7023 --do ok");
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    ASSERT_TRUE(Has(host("caps Simplex").output, "duplex (7): 0 (no)"));
    struct Row {
        const char* arguments;
        const char* says;
    };
    const Row rows[] = {
        {"render Simplex --out job.bin --set duplex=2",
         "tarnhost render: duplex=2 needs a duplex unit, which the printer has not installed: "
         "\"Модуль двусторонней печати\" on the page \"Конфигурация\" of its device sheet (or "
         "duplex=0)"},
        {"render Simplex --out job.bin --set duplex=1 --set orientation=90",
         "tarnhost render: duplex=1 needs a duplex unit"},
        {"pipeline Simplex --set 253=2", "tarnhost pipeline: 253=2 needs a duplex unit"},
        {"render Simplex --out job.bin --set booklet=1 --set duplex=2",
         "tarnhost render: duplex=2 needs a duplex unit"},
        {"render Simplex --out job.bin --set stapler=1",
         "tarnhost render: stapler=1 needs a stapling finisher, which the printer's device sheet "
         "does not offer among its output devices (\"Выходное устройство\"), so that none can "
         "be installed (or stapler=0)"},
        {"pipeline Simplex --set 278=1", "tarnhost pipeline: 278=1 needs a stapling finisher"},
        {"render Simplex --out job.bin --set 308=1 --set duplex=2",
         "tarnhost render: '308' (key 308) is one of the printer's installed options, which its "
         "device sheet sets ('tarnhost sheet PRINTER --device'), not a job"},
        {"render Simplex --out job.bin --set 316=Multifunction_Finish --set stapler=1",
         "tarnhost render: '316' (key 316) is one of the printer's installed options"},
        {"render Simplex --out job.bin --set 287=3",
         "tarnhost render: 287=3 needs the hard disk, which the printer has not installed: "
         "\"Жёсткий диск Multiloom\" in \"Память и диск...\" on the page \"Конфигурация\" of "
         "its device sheet (or 287=0)"},
        {"pipeline Simplex --set 520=1", "tarnhost pipeline: 520=1 needs the hard disk"},
        {"render Simplex --out job.bin --set 263=2",
         "tarnhost render: 263=2 needs the paper feeder of its tray, which the printer has not "
         "installed: \"Устройство подачи бумаги\" on the page \"Конфигурация\" of its device "
         "sheet (or 263=19)"},
        {"pipeline Simplex --set 921=2", "tarnhost pipeline: 921=2 needs the paper feeder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        run = host(row.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        EXPECT_FALSE(Has(run.output, "253 (duplex) = 2")) << run.output;
    }
    EXPECT_TRUE(Read(File("job.bin")).empty()) << "no job of a refused request";
    // Refused as bad usage, a job touches nothing: not even the store's spool folders.
    EXPECT_FALSE(std::filesystem::exists(File("machine.db.root"))) << "a refused job's spool";

    // One-sided and unstapled, the job prints; on the Office printer, which has the unit,
    // two-sided printing is what it was.
    run = host("render Simplex --out job.bin --pages 3 --set duplex=0 --set stapler=0");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> job = Lines(host("dump job.bin").output);
    EXPECT_EQ(Count(job, "@ZKM SET DUPLEX=OFF"), 1);
    EXPECT_EQ(Count(job, "@ZKM SET FINISH=STAPLE"), 0);
    EXPECT_EQ(Count(job, "/Duplex false"), 1);
    EXPECT_EQ(PagesDrawn("Simplex", "", 3), 3);
    Add("Duplex", DriverNamed("PS"));
    run = host("render Duplex --out job.bin --set duplex=2");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    job = Lines(host("dump job.bin").output);
    EXPECT_EQ(Count(job, "@ZKM SET DUPLEX=ON"), 1);
    EXPECT_EQ(CountStarting(job, "/Duplex true"), 1);
    EXPECT_EQ(host("render Duplex --out job.bin --set stapler=1").exitCode, 2)
        << "no reference printer staples";
}

// In the base configuration the printer has no hard disk and collates nothing: every driver
// printed the copies page by page (1, 1, 2, 2) while the capability promised collation, so an
// application left the collating to the printer. The capability and the record now say what
// the configuration page set: no collation without the disk, so that the application
// collates; with the disk (or its "printer collates" box) the job asks the printer for whole
// copies.
TEST_F(InstalledOptionsTest, CollationByThePrinterFollowsTheHardDisk) {
    for (const Driver& driver : kDrivers) {
        SCOPED_TRACE(driver.suffix);
        const std::string printer = std::string("Copies ") + driver.suffix;
        Add(printer, DriverNamed(driver.suffix));
        struct Step {
            const char* sheet; // the configuration page's actions, from the state before
            bool collates;
        };
        const Step steps[] = {
            {"", false},
            {"--do choose=7013:1", true},                  // with the hard disk
            {"--do choose=7013:0", false},                 // the base configuration again
            {"--do choose=7013:1 --do click=7024", false}, // the disk, its "printer collates" off
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.sheet);
            if (*step.sheet) {
                const HostRun sheet =
                    host("sheet '" + printer + "' --device --do page=2 " + step.sheet + " --do ok");
                ASSERT_EQ(sheet.exitCode, 0) << sheet.output << sheet.errors;
            }
            EXPECT_TRUE(Has(host("caps '" + printer + "'").output,
                            step.collates ? "collate (22): 1 (yes)" : "collate (22): 0 (no)"));
            const HostRun record =
                host("record '" + printer + "' --set copies=2 --set collate=1 --out copies.rec");
            ASSERT_EQ(record.exitCode, 0) << record.errors;
            EXPECT_EQ(Field(record.output, "collate"), step.collates ? "1" : "0 (not set)");
            EXPECT_EQ(Setting(record.output, 292), step.collates ? "1" : "0");

            const std::vector<std::string> job = Job(printer, "copies.rec", 2);
            EXPECT_EQ(Count(job, "@ZKM SET QTY=2"), step.collates ? 1 : 0);
            if (std::string(driver.suffix) == "PS") {
                EXPECT_EQ(Count(job, step.collates ? "/Collate true" : "/Collate false"), 1);
                EXPECT_EQ(Count(job, driver.copies(2)), 1);
            } else {
                EXPECT_EQ(Count(job, driver.copies(step.collates ? 1 : 2)), 2)
                    << "each of the two pages";
            }
        }
    }
}

// The form name stayed "Letter" whatever paper was chosen: it is now the name of the paper of
// the record, a form the printer's set-up added or one saved in the custom-size dialog, and
// empty for the custom size no form names. Only a record that takes its paper by form marks
// it in dmFields.
// The output bins a job may be sent to are those the document sheet lists for the output
// units installed: render's --set output-bin took any number, and -1 reached the job as
// "OUTBIN=OPTIONALOUTBIN-12", a bin no printer has.
TEST_F(InstalledOptionsTest, TheOutputBinsAJobTakesAreThoseTheSheetLists) {
    Add("Bins", DriverNamed("VQL"));
    const struct {
        const char* device;  // the configuration page's actions
        const char* listed;  // the document sheet's bins
        const char* numbers; // what --set output-bin takes
        int last;
        const char* outbin; // the job's bin for the last
    } kCases[] = {
        {"", "*Верхний выходной лоток]", "1", 1, "UPPER"},
        {"--do choose=7033:1",
         "*Верхний выходной лоток|Лоток укладчика 1|Лоток укладчика 2|Лоток укладчика 3|Лоток "
         "укладчика 4]",
         "1, 30, 31, 32, 33", 33, "STACKERBIN4"},
        {"--do choose=7033:0", "*Верхний выходной лоток]", "1", 1, "UPPER"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.device);
        ASSERT_EQ(
            host(std::string("sheet Bins --device --do page=2 ") + c.device + " --do ok").exitCode,
            0);
        EXPECT_TRUE(Has(host("sheet Bins --document").output, c.listed));
        const HostRun taken =
            host("render Bins --out bins.bin --set output-bin=" + std::to_string(c.last));
        ASSERT_EQ(taken.exitCode, 0) << taken.errors;
        EXPECT_EQ(
            Count(Lines(host("dump bins.bin").output), std::string("@ZKM SET OUTBIN=") + c.outbin),
            1);
        for (const int other : {-1, 0, 2, c.last + 1}) {
            const HostRun refused =
                host("render Bins --out bins.bin --set output-bin=" + std::to_string(other));
            EXPECT_EQ(refused.exitCode, 2) << other;
            EXPECT_TRUE(Has(refused.errors, "the printer has no output bin " +
                                                std::to_string(other) +
                                                " (output bins: " + c.numbers + ")"))
                << refused.errors;
        }
    }
}

TEST_F(InstalledOptionsTest, TheFormNameIsThePaperChosen) {
    Add("Forms", DriverNamed("XL"));
    const HostRun listing = host("sheet Forms --document");
    const std::string items = Match(listing.output, "#2015 [^\n]*items=\\[([^\\]]*)\\]");
    std::vector<std::string> papers;
    std::regex separator("\\|");
    for (std::sregex_token_iterator it(items.begin(), items.end(), separator, -1), end; it != end;
         ++it)
        papers.push_back(it->str()[0] == '*' ? it->str().substr(1) : it->str());
    const auto at = [&](const std::string& paper) {
        const auto found = std::find(papers.begin(), papers.end(), paper);
        EXPECT_NE(found, papers.end()) << paper << " in " << items;
        return std::to_string(found - papers.begin());
    };

    struct Case {
        std::string actions;
        const char* name;
    };
    // The size saved last: it joins the list, whose places the cases before it take.
    const Case cases[] = {
        {"--do choose=2015:" + at("A4"), "A4 (not set)"},
        {"--do choose=2015:" + at("B5 (ISO)"), "B5 (ISO) (not set)"},
        {"--do choose=2015:" + at("Особый размер"), " (not set)"},
        {"--do choose=2015:" + at("Letter"), "Letter (not set)"},
        {"--do choose=2015:" + at("Особый размер") +
             " --do click=2016 --do type=2050:Tiny "
             "--do type=11411:3.00 --do type=11421:5.00 "
             "--do click=2051 --do click=8",
         "Tiny (not set)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        const HostRun sheet =
            host("sheet Forms --document --do page=3 " + c.actions + " --do ok --out paper.rec");
        ASSERT_EQ(sheet.exitCode, 0) << sheet.output << sheet.errors;
        EXPECT_EQ(Field(sheet.output.substr(sheet.output.rfind("sheet closed")), "form-name"),
                  c.name);
        // It comes back with the record, and an application's paper gets its name too.
        const HostRun back = host("record Forms --in paper.rec");
        EXPECT_EQ(Field(back.output, "form-name"), c.name);
    }
    const HostRun a4 = host("record Forms --set paper-size=9");
    EXPECT_EQ(Field(a4.output, "form-name"), "A4 (not set)");
}

} // namespace
