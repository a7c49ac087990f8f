// What every command of tarnhost answers a person, good arguments and bad: success exits 0
// with nothing on standard error; bad usage exits 2, a failure 1, each with one message on
// standard error that names the command ("tarnhost COMMAND: ...") and says what to do next
// where there is something to do; every command explains itself with --help.
#include "tests/host/HostProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CommandLineTest : public HostProgramTest {};

const char* const kCommands[] = {"module", "registry", "profile", "machine", "printer", "form",
                                 "fonts",  "ttf",      "dialog",  "caps",    "record",  "sheet",
                                 "job",    "pipeline", "render",  "dump"};

long Occurrences(const std::string& text, const std::string& part) {
    long count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The first word of the arguments: the command whose help a usage error points to.
std::string CommandOf(const std::string& arguments) {
    const std::string first = arguments.substr(0, arguments.find(' '));
    return first.rfind("--", 0) == 0 ? "" : first;
}

TEST_F(CommandLineTest, EveryCommandExplainsItselfAndTheProgramListsThemAll) {
    const HostRun help = host("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Has(help.output, "\n  " + std::string(command) + " ")) << help.output;
        // Help needs no store, and the word may stand anywhere among the arguments.
        for (const std::string& asked :
             {std::string(command) + " --help", std::string(command) + " Office -h"}) {
            const HostRun run = host(asked);
            EXPECT_EQ(run.exitCode, 0) << asked;
            EXPECT_EQ(run.output.rfind("usage: tarnhost " + std::string(command), 0), 0u)
                << run.output;
            EXPECT_TRUE(Has(run.output, "\nexample")) << run.output;
            EXPECT_TRUE(Has(run.output, "\nexit codes: 0 done")) << run.output;
            EXPECT_EQ(run.errors, "");
        }
    }
    EXPECT_FALSE(fs::exists(File("machine.db"))) << "help opened the store";
    // Nor does bad usage make the store, whatever the command: it is judged before anything is
    // made.
    for (const char* refused :
         {"registry frob", "registry set 'HKCU\\Software\\Tarn' Level dword many", "profile",
          "machine set colour 1", "machine set version 5.x", "machine set platform-id 9",
          "printer add Office", "form add '' 0 0", "fonts", "caps", "caps Office frob",
          "record Office --frob", "record convert Office --mode frob", "sheet Office",
          "sheet Office --document --do spin=1022:2000", "job Office --dpi 0",
          "pipeline Office --pages 0", "render Office --out job.bin --pages 0",
          "render Office --out job.bin --frob"}) {
        const HostRun run = host(refused);
        EXPECT_EQ(run.exitCode, 2) << refused << ": " << run.errors;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
            << refused << " made something beside its standard error";
    }
    // The names --set takes are listed with their keys.
    const HostRun render = host("render --help");
    for (const char* name :
         {"orientation (265)", "paper (260)", "copies (291)", "pages-per-sheet (266)",
          "scale (269)", "booklet (279)", "reverse-order (710)", "watermark (383)"})
        EXPECT_TRUE(Has(render.output, name)) << name;
    // Which edge of the page each value of duplex binds, in portrait and in landscape (the
    // meaning in lines of its own, taken here as one).
    std::string flat = render.output;
    for (size_t at = 0; (at = flat.find("\n ", at)) != std::string::npos;)
        flat.replace(at, flat.find_first_not_of(' ', at + 1) - at, " ");
    EXPECT_TRUE(Has(flat, " 0 one-sided; 1 binds the paper's short edge, the top of a portrait "
                          "page and the side of a landscape one; 2 binds its long edge, the side "
                          "of a portrait page and the top of a landscape one (with the duplex "
                          "unit)"))
        << render.output;
}

// An example as a person reads it: the command line as printed (a line that continues it on a
// line of its own) and where it stands.
struct Example {
    std::string where;
    std::string command;
};

// The examples of a help text: the lines under "example:" or "examples:" up to a blank line,
// each starting at "  tarnhost " and continued by the lines indented further.
std::vector<Example> HelpExamples(const std::string& help, const std::string& where) {
    std::vector<Example> examples;
    bool among = false;
    for (const std::string& line : Lines(help)) {
        if (line == "example:" || line == "examples:") {
            among = true;
        } else if (line.empty()) {
            among = false;
        } else if (among && line.rfind("  tarnhost ", 0) == 0) {
            examples.push_back({where, line.substr(2)});
        } else if (among && line.rfind("    ", 0) == 0 && !examples.empty()) {
            examples.back().command += "\n" + line.substr(4);
        } else if (among) {
            ADD_FAILURE() << where << ": a line among the examples that is none: " << line;
        }
    }
    return examples;
}

// The examples of the README: its code blocks (lines indented four spaces after a blank line)
// that show the host program. In a transcript each line after the prompt "$ " is one, the
// output between them is not; a block that starts with a tarnhost command is commands alone,
// each line one (a line ending in '\' continued by the next). The other blocks (installing,
// the tools' scripts, what a command printed) are not the host program's examples.
std::vector<Example> ReadmeExamples(const std::string& readme) {
    std::vector<std::vector<std::pair<size_t, std::string>>> blocks;
    bool afterBlank = true, inBlock = false;
    const std::vector<std::string> lines = Lines(readme);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            afterBlank = true;
            continue;
        }
        if (line.rfind("    ", 0) == 0 && (inBlock || afterBlank)) {
            if (!inBlock)
                blocks.emplace_back();
            inBlock = true;
            blocks.back().emplace_back(i + 1, line.substr(4));
        } else {
            inBlock = false;
        }
        afterBlank = false;
    }
    std::vector<Example> examples;
    for (const auto& block : blocks) {
        const bool transcript = std::any_of(block.begin(), block.end(), [](const auto& line) {
            return line.second.rfind("$ ", 0) == 0;
        });
        if (!transcript && block.front().second.rfind("tarnhost ", 0) != 0)
            continue;
        bool continued = false;
        for (const auto& [number, line] : block) {
            if (continued)
                examples.back().command += "\n" + line;
            else if (!transcript)
                examples.push_back({"README.md line " + std::to_string(number), line});
            else if (line.rfind("$ ", 0) == 0)
                examples.push_back({"README.md line " + std::to_string(number), line.substr(2)});
            continued =
                (!transcript || line.rfind("$ ", 0) == 0 || continued) && line.ends_with("\\");
        }
    }
    return examples;
}

// Every example of the help (the program's and each command's) and of the README runs as
// printed, in the order shown: as a person runs them one after the other in an empty folder,
// with tarnhost on the PATH and a fresh machine store of their own (the default one). The
// help's examples and the README's each start afresh, as each is read on its own.
TEST_F(CommandLineTest, EveryExampleOfTheHelpAndOfTheReadmeRunsAsPrinted) {
    const HostRun help = host("--help");
    ASSERT_EQ(help.exitCode, 0) << help.errors;
    std::vector<Example> fromHelp = HelpExamples(help.output, "tarnhost --help");
    bool among = false;
    for (const std::string& line : Lines(help.output)) {
        if (line == "commands:") {
            among = true;
        } else if (line.empty()) {
            among = false;
        } else if (among) {
            const std::string command = line.substr(2, line.find(' ', 2) - 2);
            const HostRun own = host(command + " --help");
            ASSERT_EQ(own.exitCode, 0) << command << ": " << own.errors;
            const std::vector<Example> its =
                HelpExamples(own.output, "tarnhost " + command + " --help");
            EXPECT_FALSE(its.empty()) << command << " shows no example";
            fromHelp.insert(fromHelp.end(), its.begin(), its.end());
        }
    }
    EXPECT_GE(fromHelp.size(), std::size(kCommands)) << "every command shows an example";
    const std::vector<Example> fromReadme = ReadmeExamples(Read(TARN_README));
    EXPECT_FALSE(fromReadme.empty()) << "the README shows the host program's commands";
    for (const std::vector<Example>* examples : {&std::as_const(fromHelp), &fromReadme}) {
        const TempDir folder, home;
        for (const Example& example : *examples) {
            std::string quoted = example.command;
            for (size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 4)
                quoted.replace(at, 1, "'\\''");
            std::string output;
            const int code =
                Shell("cd '" + folder.path() + "' && env -u TARN_STORE XDG_DATA_HOME='" +
                          home.path() + "' PATH='" + install_->path() +
                          "':\"$PATH\" timeout -k 10 600 sh -c '" + quoted + "'",
                      output);
            EXPECT_EQ(code, 0) << "the example of " << example.where << " failed:\n"
                               << example.command << "\n"
                               << output;
        }
    }
}

TEST_F(CommandLineTest, EachCommandAnswersWithItsExitCodeAndNamesItselfOnStandardError) {
    Add("Office", DriverNamed("VQL"));
    std::ofstream(File("notes.txt")) << "a list of things to do\n";
    fs::create_directory(File("folder"));
    struct Row {
        const char* arguments;
        int exitCode;
        // Standard error's start (nothing for a success), and a part of it (of standard
        // output for a success).
        const char* prefix;
        const char* says;
    };
    const Row rows[] = {
        {"module", 0, "", "exports ("},
        {"module TARNUI.DLL extra", 2, "tarnhost module: ", "unexpected argument 'extra'"},
        {"module notes.txt", 1, "tarnhost module: ", "'notes.txt' is not a module"},
        {"module nosuch", 1, "tarnhost module: ", "no module 'nosuch'"},

        {"registry set 'HKCU\\Software\\Tarn' Level dword 3", 0, "", ""},
        {"registry query 'HKCU\\Software\\Tarn' Level", 0, "", "3 (0x00000003)"},
        {"registry frob", 2, "tarnhost registry: ", "unknown action 'frob'"},
        {"registry set 'HKCU\\Software\\Tarn' Level dword many", 2,
         "tarnhost registry set: ", "malformed REG_DWORD value"},
        // A value that does not fit is told with the bound, and what the type takes.
        {"registry set 'HKCU\\Software\\Tarn' Level dword 99999999999", 2,
         "tarnhost registry set: ",
         "REG_DWORD value '99999999999' exceeds 32 bits: a REG_DWORD takes a number from 0 to "
         "4294967295 (0xFFFFFFFF), decimal or 0x hex"},
        {"registry set 'HKCU\\Software\\Tarn' Level dword 4294967296", 2,
         "tarnhost registry set: ", "exceeds 32 bits"},
        {"registry set 'HKCU\\Software\\Tarn' Level dword -1", 2, "tarnhost registry set: ",
         "REG_DWORD value '-1' is below 0: a REG_DWORD takes a number from 0 to 4294967295"},
        {"registry set 'HKCU\\Software\\Tarn' Data binary 0a,1", 2, "tarnhost registry set: ",
         "malformed REG_BINARY value '0a,1': its last byte has one digit only; a REG_BINARY "
         "value is bytes of two hexadecimal digits each"},
        {"registry set 'HKCU\\Software\\Tarn' Data binary 0a,zz", 2,
         "tarnhost registry set: ", "'zz' is no hexadecimal byte"},
        {"printer set-data Office Level dword 99999999999", 2,
         "tarnhost printer set-data: ", "REG_DWORD value '99999999999' exceeds 32 bits"},
        // A leading zero is no octal prefix.
        {"registry set 'HKCU\\Software\\Tarn' Level dword 010", 0, "", ""},
        {"registry query 'HKCU\\Software\\Tarn' Level", 0, "", "10 (0x0000000a)"},
        {"registry query 'HKLM\\Nowhere'", 1, "tarnhost registry query: ", "no key HKLM\\Nowhere"},
        {"registry delete 'HKCU\\Nowhere'", 1, "tarnhost registry delete: ", "no key"},

        {"profile set Tests Colour blue", 0, "", ""},
        {"profile get Tests Colour", 0, "", "blue"},
        {"profile get Tests", 2, "tarnhost profile: ", "expects get SECTION KEY"},
        {"profile get Tests Size", 1,
         "tarnhost profile get: ", "no key 'Size' in [Tests] (see 'tarnhost profile list Tests')"},
        // Deleting what is not there fails, as registry delete does.
        {"profile delete Tests Size", 1, "tarnhost profile delete: ", "no key 'Size' in [Tests]"},
        {"profile delete Nowhere", 1, "tarnhost profile delete: ", "no section [Nowhere]"},
        {"profile list Nowhere", 1, "tarnhost profile list: ", "no section [Nowhere]"},
        {"profile delete Tests", 0, "", ""},

        {"machine show", 0, "", "ansi-code-page: 1251"},
        {"machine set ansi-code-page 99999", 2, "tarnhost machine set: ", "is not a code page"},
        {"machine set colour blue", 2, "tarnhost machine set: ", "unknown setting 'colour'"},

        {"printer list", 0, "", "Office\tLPT1:\t"},
        {"printer add '' --driver D --port P", 2,
         "tarnhost printer add: ", "a printer needs a name"},
        {"printer add 'A\\B' --driver D --port P", 2,
         "tarnhost printer add: ", "'A\\B' cannot name a printer"},
        {"printer add Office --driver 'Tarn ColorLaser 5600 VQL' --port LPT1:", 1,
         "tarnhost printer add: ", "printer 'Office' exists already"},
        {"printer show Nowhere", 1,
         "tarnhost printer show: ", "no printer 'Nowhere' (see 'tarnhost printer list')"},
        {"printer remove Nowhere", 1, "tarnhost printer remove: ", "no printer 'Nowhere'"},

        {"form list", 0, "", "\tA4\t"},
        {"form add Card 0 1", 2, "tarnhost form add: ", "two positive numbers"},
        {"form add Huge 99999999999 1", 2, "tarnhost form add: ",
         "cannot add form 'Huge': the width '99999999999' exceeds 2147483647: a form has a name "
         "of 1 character or more, and its size is two positive numbers of micrometres, each up "
         "to 2147483647"},
        // Every reason at once.
        {"form add '' 100000 100000", 2, "tarnhost form add: ",
         "cannot add form '': its name is empty: a form has a name of 1 character or more"},
        {"form add '' 0 99999999999", 2, "tarnhost form add: ",
         "cannot add form '': its name is empty, the width '0' is not positive and the height "
         "'99999999999' exceeds 2147483647: "},
        {"form add Card 100000 tall", 2, "tarnhost form add: ", "the height 'tall' is no number"},
        {"form remove Nowhere", 1,
         "tarnhost form remove: ", "no form 'Nowhere' (see 'tarnhost form list')"},

        {"fonts Office", 0, "", "location 0 "},
        {"fonts", 2, "tarnhost fonts: ", "expects PRINTER"},
        {"fonts Nowhere", 1, "tarnhost fonts: ", "no printer 'Nowhere'"},

        {"ttf", 2, "tarnhost ttf: ", "expects FILE"},
        {"ttf font.ttf --size 3", 2, "tarnhost ttf: ", "unknown option '--size'"},

        // A property page's template is made in a frame of its own.
        {"dialog 1000 --module TARNRES.DLL", 0, "", "#1021 "},
        {"dialog", 2, "tarnhost dialog: ", "needs a template"},
        {"dialog 1000 --png", 2, "tarnhost dialog: ", "option '--png' needs a value"},
        {"dialog 70000", 2,
         "tarnhost dialog: ", "a template's number is 1 to 65535, not '70000' (or give its name)"},
        {"dialog 999 --module TARNRES.DLL", 1,
         "tarnhost dialog: ", "TARNRES.DLL has no dialog template 999"},
        // The property pages' templates are in the module's resource library.
        {"dialog 1000", 0, "", "#1021 "},
        {"dialog 999", 1,
         "tarnhost dialog: ", "neither TARNUI.DLL nor TARNRES.DLL has a dialog template 999"},

        {"caps Office copies", 0, "", "copies (18): 999"},
        {"caps Office sideways", 2, "tarnhost caps: ", "no capability 'sideways'"},
        {"caps Office 70000", 2,
         "tarnhost caps: ", "no capability '70000': an index is a number from 0 to 65535"},
        {"caps Nowhere", 1,
         "tarnhost caps: ", "no printer 'Nowhere' (see 'tarnhost printer list')"},

        {"record Office --out office.rec", 0, "", "record size: 1172"},
        // Where a record cannot go is found before the driver is asked.
        {"record Office --out missing/x.rec", 1,
         "tarnhost record: ", "cannot write 'missing/x.rec': no folder 'missing'"},
        {"record convert Office --out folder", 1,
         "tarnhost record convert: ", "cannot write 'folder': it is a folder"},
        {"record Office --set copies", 2, "tarnhost record: ", "is not FIELD=VALUE"},
        // Copies no record holds are told the printer's range, as copies it does not make.
        {"record Office --set copies=32768", 2, "tarnhost record: ",
         "'copies' takes a number (printer 'Office' makes 1 to 999 copies), not '32768': a "
         "record holds at most 32767"},
        {"record Office --set copies=-40000", 2, "tarnhost record: ",
         "(printer 'Office' makes 1 to 999 copies), not '-40000': a record holds no fewer than "
         "-32768"},
        {"record Office --in notes.txt", 1,
         "tarnhost record: ", "'notes.txt' holds 23 bytes, too few for a settings record"},

        {"sheet Office --document --do ok", 0, "", "sheet closed with OK"},
        {"sheet Office --document --do frobnicate", 2,
         "tarnhost sheet: ", "unknown action 'frobnicate'"},
        {"sheet Office --document --do page=3 --do choose=2015:99 --do ok", 1,
         "tarnhost sheet: ", "control 2015 has 18 items (0 to 17), no item 99"},
        // ... and before the sheet runs.
        {"sheet Office --document --out missing/x.rec --do ok", 1,
         "tarnhost sheet: ", "cannot write 'missing/x.rec': no folder 'missing'"},
        // A folder for the pictures is made.
        {"sheet Office --document --png pictures --do ok", 0, "", "  picture: pictures/page-1.png"},
        // The record is no picture the sheet drew, by any name: one of them would be lost.
        {"sheet Office --document --png pictures --out pictures/page-1.png --do ok", 1,
         "tarnhost sheet: ",
         "cannot write 'pictures/page-1.png': it is the picture 'pictures/page-1.png' the sheet "
         "drew"},
        {"sheet Office --document --do png=pictures --out ./pictures/../pictures/step-1.png "
         "--do ok",
         1, "tarnhost sheet: ",
         "cannot write './pictures/../pictures/step-1.png': it is the picture "
         "'pictures/step-1.png' the sheet drew"},
        // Without ok or cancel the sheet is cancelled once, said after its listing.
        {"sheet Office --document --do page=2", 0, "",
         "\nnothing left to do: the dialog in front was closed with Cancel\nsheet closed with "
         "Cancel\n"},
        {"sheet Office --document --do tab --do shift-tab --do ok", 0, "", "sheet closed with OK"},
        // A malformed action is quoted, with the part of it that is wrong and the form.
        {"sheet Office --document --do spin=3016:0", 2,
         "tarnhost sheet: ", "action 'spin=3016:0': STEPS '0' is 0, which does nothing; "},
        {"sheet Office --document --do spin=1022:2000", 2, "tarnhost sheet: ",
         "action 'spin=1022:2000': STEPS '2000' is above 1000; spin=ID:STEPS takes ID a "
         "control's number from 1 to 65535 as the listing shows it (#ID) and STEPS from -1000 to "
         "1000, not 0"},
        {"sheet Office --document --do spin=1022:abc", 2,
         "tarnhost sheet: ", "action 'spin=1022:abc': STEPS 'abc' is no number; "},
        {"sheet Office --document --do spin=1022:-2000", 2,
         "tarnhost sheet: ", "action 'spin=1022:-2000': STEPS '-2000' is below -1000; "},
        {"sheet Office --document --do spin=99999:1", 2,
         "tarnhost sheet: ", "action 'spin=99999:1': ID '99999' is above 65535; "},
        {"sheet Office --document --do spin=1022", 2,
         "tarnhost sheet: ", "action 'spin=1022': its STEPS is missing; "},
        {"sheet Office --document --do click=1050:2", 2,
         "tarnhost sheet: ", "action 'click=1050:2': click takes no value after its ID, not '2'"},
        {"sheet Office --document --do page=", 2,
         "tarnhost sheet: ", "action 'page=': it names no page: page=N or page=TITLE"},
        {"sheet Office --document --do pick=", 2,
         "tarnhost sheet: ", "action 'pick=': it names no file: pick=FILE[,FILE...]"},
        {"sheet Office --document --do ok=1", 2,
         "tarnhost sheet: ", "action 'ok=1': ok takes no value"},
        {"sheet Office --document --do answer=", 2, "tarnhost sheet: ",
         "action 'answer=': it names no button: answer=BUTTON takes yes, no, ok, cancel, abort, "
         "retry or ignore"},
        // Files to pick that no open-file dialog took are refused, as an unused answer is.
        {"sheet Office --document --do pick=notes.txt --do ok", 1, "tarnhost sheet: ",
         "the pick 'notes.txt' was not used: no open-file dialog came after it"},
        {"sheet Office --document --do pick=notes.txt --do pick=notes.txt --do ok", 1,
         "tarnhost sheet: ",
         "the pick 'notes.txt' was not used: no open-file dialog came before pick=notes.txt"},
        {"sheet Office --document --do page=1 --do spin=3015:1", 1,
         "tarnhost sheet: ", "control 3015 is no up-down control"},
        {"dialog 1000 --module TARNRES.DLL --png missing/p.png", 1,
         "tarnhost dialog: ", "cannot write 'missing/p.png': no folder 'missing'"},
        {"sheet Office --document --do ok --do cancel", 1, "tarnhost sheet: ",
         "1 action was not run, from 'cancel' on: the sheet closed before them"},
        // Only what a person can reach: a hidden control is refused as a disabled one is,
        // whatever the action.
        {"sheet Office --device --do page=2 --do click=7049 --do click=7061", 1, "tarnhost sheet: ",
         "check box 7061 \"Хранение заданий\" is hidden: a person cannot click it until the "
         "dialog shows it"},
        {"sheet Office --device --do page=2 --do click=7049 --do click=7048", 1, "tarnhost sheet: ",
         "button 7048 \"Конфигурация...\" is disabled: a person cannot click it until the "
         "dialog enables it"},
        {"sheet Office --document --do page=4 --do choose=4018:0", 1, "tarnhost sheet: ",
         "combo box 4018 \"Отложенное задание\" is hidden: a person cannot "
         "choose from it"},
        {"sheet Office --document --do click=11525 --do cancel", 1,
         "tarnhost sheet: ", "dialog \"О драйвере\" has no cancel button to press (it has ok)"},
        // What the listing shows and the action cannot take is named with what applies.
        {"sheet Office --document --do page=4 --do type=1001:Mine", 1, "tarnhost sheet: ",
         "no control 1001 on the dialog in front (page 4 \"Назначение\"): 1001 is the edit "
         "field inside combo box 1011"},
        {"sheet Office --document --do page=4 --do type=1001:Mine", 1,
         "tarnhost sheet: ", "; act on that: type=1011:Mine"},
        {"sheet Office --document --do choose=4022:0", 1, "tarnhost sheet: ",
         "no control 4022 on the dialog in front (page 1 \"Макет\"): it is on page 4 "
         "\"Назначение\", which page=4 shows"},
        {"sheet Office --document --do page=9", 1, "tarnhost sheet: ",
         "no page '9' (the sheet has 6): page=N takes N from 1 to 6, or a page's title"},
        {"sheet Office --document --do click=70000", 2, "tarnhost sheet: ",
         "action 'click=70000': ID '70000' is above 65535; click=ID takes ID a control's number "
         "from 1 to 65535"},
        {"sheet Office --document --do choose=2015:-1", 2, "tarnhost sheet: ",
         "action 'choose=2015:-1': INDEX '-1' is below 0; choose=ID:INDEX takes ID a control's "
         "number from 1 to 65535 as the listing shows it (#ID) and INDEX an item's place from "
         "0"},

        {"job Office", 0, "", "pages ended: 1"},
        {"job Office --dpi 0", 2, "tarnhost job: ", "--dpi takes a number from 1 to 600"},
        {"job Nowhere", 1, "tarnhost job: ", "no printer 'Nowhere'"},

        {"pipeline Office --set copies=2", 0, "", "GValueAttribute 291 (copies) = 2"},
        {"pipeline Office --set sideways=1", 2, "tarnhost pipeline: ", "no setting 'sideways'"},
        {"pipeline Office --set 4242=1", 2,
         "tarnhost pipeline: ", "the printer's settings hold no '4242' (key 4242)"},
        // A value that is no number is told the range that applies, as 0 is; a key the
        // table does not name takes what the printer's settings hold under it (the quick
        // set's name and the stored job's name are texts).
        // A leading zero is no octal prefix here either: ten copies of ten pages.
        {"pipeline Office --set copies=010", 0, "", "GValueAttribute 291 (copies) = 10"},
        {"render Office --out ten.bin --pages 010", 0, "", "Office: 10 pages at 600 dpi"},
        {"pipeline Office --set copies=0x0a", 0, "", "GValueAttribute 291 (copies) = 10"},
        {"pipeline Office --set copies=many", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not 'many'"},
        {"render Office --out x.bin --set scale=big", 2,
         "tarnhost render: ", "'scale' takes 25 to 400, not 'big'"},
        {"render Office --out x.bin --set x-resolution=fine", 2, "tarnhost render: ",
         "'x-resolution' takes the dots per inch of a resolution the printer has (resolutions: "
         "600 x 600, 1200 x 1200, 300 x 300), not 'fine'"},
        {"pipeline Office --set 266=many", 2,
         "tarnhost pipeline: ", "'266' takes 1, 2, 4, 6, 9 or 16, not 'many'"},
        {"pipeline Office --set 710=abc", 2,
         "tarnhost pipeline: ", "'710' takes 0 or 1, not 'abc'"},
        {"pipeline Office --set 376=abc", 0, "", "document start"},
        {"pipeline Office --set 282=Quarterly", 0, "", "GStringAttribute 282 = \"Quarterly\""},
        {"pipeline Office --set 282=5", 0, "", "GStringAttribute 282 = \"5\""},
        // A key given by number takes what its readers read, as a named setting does
        // (page protection's job-control names, edge to edge's on and off, the media-type
        // values the printer names, the trays and media types of the source combo's picks),
        // and only where the printer offers it: the Office printer prints to no paper edge.
        {"pipeline Office --set 251=abc", 2,
         "tarnhost pipeline: ", "'251' takes 0 to 5, not 'abc'"},
        {"pipeline Office --set 251=6", 2, "tarnhost pipeline: ", "'251' takes 0 to 5, not '6'"},
        {"pipeline Office --set 251=5", 0, "", "document start"},
        // A device is named as the device sheet shows it, where one installs it.
        {"pipeline Office --set 442=1", 2, "tarnhost pipeline: ",
         "442=1 needs edge-to-edge printing, which the printer does not offer: no device sheet "
         "installs it (or 442=0)"},
        {"render Office --out x.bin --set 442=7", 2,
         "tarnhost render: ", "'442' takes 0 or 1, not '7'"},
        {"render Office --out x.bin --set 442=-1", 2,
         "tarnhost render: ", "'442' takes 0 or 1, not '-1'"},
        {"pipeline Office --set 442=0", 0, "", "document start"},
        {"pipeline Office --set 907=99", 2,
         "tarnhost pipeline: ", "'907' takes a number the printer lists for it (1, 2, 3, 4, "},
        {"pipeline Office --set 923=40", 2, "tarnhost pipeline: ",
         "'923' takes a tray of the printer (1, 2, 6, 19 taking the paper by its type) or a "
         "media type by its string id, 11101 to 11138, not '40'"},
        {"pipeline Office --set 923=11107", 0, "", "document start"},
        {"pipeline Office --set 923=2", 2, "tarnhost pipeline: ",
         "923=2 needs the paper feeder of its tray, which the printer has not installed: "
         "\"Устройство подачи бумаги\" on the page \"Конфигурация\" of its device sheet (or "
         "923=19)"},
        // The copies the printer takes, for --copies as for --set copies.
        {"pipeline Office --copies 32768", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '32768'"},
        {"pipeline Office --copies 0", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '0'"},
        // A source or bin of a device the printer has but has not installed names the device,
        // as the same number set by its key does.
        {"render Office --out x.bin --set paper-source=2", 2, "tarnhost render: ",
         "paper-source=2 needs the paper feeder of its tray, which the printer has not installed: "
         "\"Устройство подачи бумаги\" on the page \"Конфигурация\" of its device sheet (or "
         "paper-source=7)"},
        {"render Office --out x.bin --set output-bin=31", 2, "tarnhost render: ",
         "output-bin=31 needs the output accessory of its bin, which the printer has not "
         "installed: \"Выходное устройство\" on the page \"Конфигурация\" of its device sheet "
         "(or output-bin=1)"},
        // The custom paper (256) takes the sizes the capabilities give as the least and the
        // largest, as a record's does: a 10 mm square, or sizes that printed as Letter, are
        // refused with the range.
        {"pipeline Office --set paper=256 --set 1260=1000 --set 1261=1500", 0, "",
         "GMedia 259 id 16384 paper 2362x3543 "},
        {"render Office --out x.bin --set paper=256 --set 1260=100 --set 1261=100", 2,
         "tarnhost render: ",
         "'1260' (the custom paper's width) takes 762 to 2159 tenths of a millimetre, not '100'"},
        {"render Office --out x.bin --set paper=256 --set 1260=30000", 2,
         "tarnhost render: ", "'1260' (the custom paper's width) takes 762 to 2159"},
        {"render Office --out x.bin --set paper=256 --set 1260=-5", 2,
         "tarnhost render: ", "tenths of a millimetre, not '-5'"},
        {"pipeline Office --set paper=256 --set 1261=long", 2, "tarnhost pipeline: ",
         "'1261' (the custom paper's length) takes 1270 to 3556 tenths of a millimetre, not "
         "'long'"},
        {"pipeline Office --in notes.txt", 1,
         "tarnhost pipeline: ", "'notes.txt' holds 23 bytes, too few for a settings record"},
        {"pipeline Nowhere", 1, "tarnhost pipeline: ", "no printer 'Nowhere'"},

        {"render Office --out job.bin", 0, "", " bytes to job.bin ("},
        {"render Office --out job.bin --set paper=Foolscap", 2, "tarnhost render: ",
         "the printer has no paper 'Foolscap' (papers: 1 Letter, 5 Legal, 7 Executive, 9 A4,"},
        {"render Office --out job.bin --set watermark=Nowhere", 2,
         "tarnhost render: ", "the printer has no watermark 'Nowhere'"},
        {"render Office --out job.bin --set paper=", 2,
         "tarnhost render: ", "'paper' takes a paper's number or name, not nothing"},
        {"render Office --out job.bin --set orientation=2", 2,
         "tarnhost render: ", "'orientation' takes 0, 90, 180 or 270, not '2'"},
        {"pipeline Office --set 266=3", 2,
         "tarnhost pipeline: ", "'266' takes 1, 2, 4, 6, 9 or 16, not '3'"},
        // The papers and sources are those the capabilities list, by number or name; the
        // job gets the media the driver makes of them (A4, and the 100 x 148 mm postcard,
        // in 600 dpi dots).
        {"pipeline Office --set paper=9", 0, "", "GMedia 259 id 23 paper 4961x7016 "},
        {"pipeline Office --set paper=43", 0, "", "GMedia 259 id 55 paper 2362x3496 "},
        {"pipeline Office --set 'paper=Japanese Postcard'", 0, "",
         "GMedia 259 id 55 paper 2362x3496 "},
        {"pipeline Office --set 260=9", 0, "", "GMedia 259 id 23 paper 4961x7016 "},
        {"pipeline Office --set paper=2", 2,
         "tarnhost pipeline: ", "the printer has no paper '2' (papers: 1 Letter, 5 Legal,"},
        {"pipeline Office --set fit-paper=A4", 0, "", "GValueAttribute 272 (fit-paper) = 23"},
        {"pipeline Office --set paper-source=4", 0, "", "GValueAttribute 258 (paper-source) = 6"},
        {"pipeline Office --set 'paper-source=Лоток 1'", 0, "",
         "GValueAttribute 258 (paper-source) = 1"},
        {"pipeline Office --set paper-source=9", 2, "tarnhost pipeline: ",
         "the printer has no paper source '9' (bins: 4 Многоцелевой лоток, 1 Лоток 1, 7 "
         "Автовыбор)"},
        // What the driver would not hold in a record is refused with what it takes.
        {"pipeline Office --set copies=0", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '0'"},
        {"pipeline Office --set copies=-1", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '-1'"},
        {"pipeline Office --set copies=1000", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '1000'"},
        {"pipeline Office --copies 0", 2,
         "tarnhost pipeline: ", "'copies' takes 1 to 999, not '0'"},
        {"pipeline Office --set x-resolution=123", 2, "tarnhost pipeline: ",
         "the printer has no resolution of 123 x 600 dpi (resolutions: 600 x 600, 1200 x 1200, "
         "300 x 300; set x-resolution and y-resolution to one of them)"},
        {"pipeline Office --set x-resolution=1", 2,
         "tarnhost pipeline: ", "no resolution of 1 x 600 dpi"},
        {"pipeline Office --set x-resolution=1200 --set y-resolution=1200", 0, "",
         "GValueAttribute 324 (y-resolution) = 1200"},
        {"render Office --out x.bin --set scale=0", 2,
         "tarnhost render: ", "'scale' takes 25 to 400, not '0'"},
        {"render Office --out x.bin --set scale=1000", 2,
         "tarnhost render: ", "'scale' takes 25 to 400, not '1000'"},
        {"render Office --out x.bin --set grey=2", 2,
         "tarnhost render: ", "'grey' takes 0 or 1, not '2'"},
        // A booklet goes with what the sheet sets along with it, or is refused naming it.
        {"render Office --out x.bin --set booklet=1", 2, "tarnhost render: ",
         "booklet=1 needs printing on both sides: set duplex=1 or duplex=2 as well (or "
         "booklet=0)"},
        {"render Office --out x.bin --set booklet=1 --set duplex=2 --set pages-per-sheet=2", 2,
         "tarnhost render: ", "booklet=1 needs pages-per-sheet=1, not 2 (or booklet=0)"},
        {"render Office --out x.bin --set booklet=2 --set duplex=1 --set paper=Executive", 2,
         "tarnhost render: ",
         "the printer makes no booklet=2 on Executive (booklets: Letter (booklet=1, booklet=2), "
         "Legal (booklet=1, booklet=2), A4 (booklet=1, booklet=2))"},
        {"render Office --out x.bin --postscript-only", 1,
         "tarnhost render: ", "printer 'Office' does not print PostScript"},

        {"dump job.bin", 0, "", "@ZKM JOB NAME=\"render\""},
        {"dump", 2, "tarnhost dump: ", "needs a job file"},
        {"dump nothing.bin", 1, "tarnhost dump: ", "cannot read 'nothing.bin'"},

        // What standard output could not take fails the command, with the system's reason.
        {"record Office > /dev/full", 1,
         "tarnhost record: ", "cannot write standard output: No space left on device"},
        {"caps Office > /dev/full", 1,
         "tarnhost caps: ", "cannot write standard output: No space left on device"},
        {"printer list > /dev/full", 1,
         "tarnhost printer: ", "cannot write standard output: No space left on device"},
        {"sheet Office --document --do ok > /dev/full", 1,
         "tarnhost sheet: ", "cannot write standard output: No space left on device"},
        {"printer list >&-", 1,
         "tarnhost printer: ", "cannot write standard output: Bad file descriptor"},
        {"--help > /dev/full", 1,
         "tarnhost: ", "cannot write standard output: No space left on device"},
        {"render Office --out - > /dev/full", 1, "tarnhost render: ",
         "cannot write '-': No space left on device; the job stopped on page 1 (driver GVql5e)"},

        // The program's own options.
        {"", 2, "usage: tarnhost [--store FILE] COMMAND", ""},
        {"frobnicate", 2, "tarnhost: ", "unknown command 'frobnicate' (see 'tarnhost --help')"},
        {"--store", 2, "tarnhost: ", "--store needs a file"},
        {"printer list --store other.db", 2, "tarnhost printer: ",
         "options go before the command, as in 'tarnhost --store FILE printer ...'"},
        {"--store=other.db printer list", 0, "", "no printers"},
        {"--store other.db form list", 0, "", "\tLetter\t"},
        // A folder that is not there is not made for a store the person named.
        {"--store missing/machine.db printer list", 1, "tarnhost printer: ",
         "no folder 'missing' for the store 'missing/machine.db': make it first"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const HostRun run = host(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output << run.errors;
        if (row.exitCode == 0) {
            EXPECT_EQ(run.errors, "");
            EXPECT_TRUE(Has(run.output, row.says)) << run.output;
            continue;
        }
        EXPECT_EQ(run.errors.rfind(row.prefix, 0), 0u) << run.errors;
        EXPECT_TRUE(Has(run.errors, row.says)) << run.errors;
        const std::string command = CommandOf(row.arguments);
        if (row.exitCode == 2 && !command.empty() && command != "frobnicate") {
            EXPECT_TRUE(Has(run.errors, "(see 'tarnhost " + command + " --help')")) << run.errors;
            EXPECT_EQ(Occurrences(run.errors, "--help"), 1) << "the hint once: " << run.errors;
        }
        // One message, on one line.
        if (std::string(row.prefix).rfind("tarnhost ", 0) == 0) {
            EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(File("pictures/page-6.png")));
    EXPECT_TRUE(fs::is_regular_file(File("other.db")));
    EXPECT_FALSE(fs::exists(File("missing")));
    EXPECT_FALSE(fs::exists(File("x.bin"))) << "a job that cannot be made writes no file";
    // A text file is named as given, not with the ".DLL" the loader adds to a bare name.
    EXPECT_FALSE(Has(host("module notes.txt").errors, ".DLL"));
}

// Every setting a job takes by its key alone, as the printer's record lists its settings (a
// key added to the printers' settings is in the table as soon as it is there): a value that is
// no number is refused with what the key takes, never the 16-bit range that held any number,
// never as a key nothing reads; and the value each printer's own record holds is one it takes,
// all of them at once. Edge to edge (442) printed "EDGETOEDGE=YES" for 7 on a plain page, and
// was printed at all on printers that do not offer it.
TEST_F(CommandLineTest, EveryKeyAJobTakesByNumberIsHeldToWhatItsReadersRead) {
    for (const char* suffix : {"VQL", "PS", "XL"}) {
        SCOPED_TRACE(suffix);
        const std::string printer = std::string("Keys ") + suffix;
        Add(printer, DriverNamed(suffix));
        const HostRun record = host("record '" + printer + "'");
        ASSERT_EQ(record.exitCode, 0) << record.errors;
        // "value 920 = 0", a key without a name; the named ones have rows of their own.
        std::map<std::string, std::string> held;
        const std::regex value(R"(value (\d+) = (-?\d+)$)");
        for (const std::string& line : Lines(record.output)) {
            std::smatch match;
            if (std::regex_search(line, match, value))
                held.emplace(match[1].str(), match[2].str());
        }
        ASSERT_GT(held.size(), 40u) << record.output;
        std::string all;
        for (const auto& [key, number] : held)
            all += " --set " + key + "=" + number;
        const HostRun kept = host("pipeline '" + printer + "'" + all);
        EXPECT_EQ(kept.exitCode, 0) << kept.errors;
        if (std::string(suffix) != "VQL")
            continue;
        for (const auto& [key, number] : held) {
            SCOPED_TRACE(key);
            const HostRun run = host("pipeline '" + printer + "' --set " + key + "=none");
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(Has(run.errors, "tarnhost pipeline: '" + key + "' ")) << run.errors;
            EXPECT_TRUE(Has(run.errors, " takes ")) << run.errors;
            EXPECT_TRUE(Has(run.errors, ", not 'none'")) << run.errors;
            EXPECT_FALSE(Has(run.errors, "-32768 to 32767")) << run.errors;
        }
    }
}

} // namespace
