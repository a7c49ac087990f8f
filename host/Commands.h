// The host program's subcommands. Each takes the arguments after its name and answers
// the program's exit code: 0 done, 1 failed (the reason on standard error), 2 bad usage.
// Each explains itself when its arguments hold --help (or -h): its usage, options, an
// example and its exit codes, on standard output. Every error goes to standard error as
// "tarnhost COMMAND: what went wrong", with what to do next where there is something to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Reports bad usage ("tarnhost COMMAND: MESSAGE (see 'tarnhost NAME --help')", NAME the
// command's first word) and answers kExitUsage.
int usageError(const std::string& command, const std::string& message);
// Reports a failure ("tarnhost COMMAND: MESSAGE") and answers kExitFailed.
int commandFailed(const std::string& command, const std::string& message);
// Whether the arguments ask for help ("--help" or "-h" anywhere).
bool asksForHelp(const Arguments& arguments);
// Says what the command stores in the machine's store, in words ("printer 'Office', added and
// set up by its driver"): a command that fails once the store kept a change after it said so
// says, after its failure, that the change stays, naming it (the last one said), since a retry
// would make the change again.
void noteStoredChange(const std::string& what);
const std::string& storedChange();

// module [PATH]: loads the module (TARNUI.DLL beside the host unless a path is given),
// lists its exports and unloads it.
int moduleCommand(const Arguments& arguments);

// registry list KEY | query KEY [NAME] | set KEY NAME TYPE VALUE... | delete KEY [NAME]
int registryCommand(const Arguments& arguments);
// profile get SECTION KEY | set SECTION KEY VALUE | delete SECTION [KEY] | list [SECTION]
int profileCommand(const Arguments& arguments);
// machine show | set SETTING VALUE
int machineCommand(const Arguments& arguments);
// printer list | show NAME | add NAME --driver D --port P [...] | remove NAME |
// set-data PRINTER NAME TYPE VALUE...
int printerCommand(const Arguments& arguments);
// form list | add NAME WIDTH HEIGHT [--printer] | remove NAME
int formCommand(const Arguments& arguments);
// fonts PRINTER | dump FILE: the printer's font storage locations (path, state and fonts),
// or a font data file decoded.
int fontsCommand(const Arguments& arguments);
// ttf FILE [--glyph N] [--char U+XXXX] [--kind K]: a TrueType font file's tables, counts,
// preferred subtable, and a glyph or the glyph of a character.
int ttfCommand(const Arguments& arguments);
// dialog TEMPLATE [--module FILE] [--png FILE]: makes a dialog of the module's (or another
// library's) resources, prints its controls as text and, with --png, renders a picture.
int dialogCommand(const Arguments& arguments);

// caps PRINTER [INDEX...]: what DrvDeviceCapabilities answers, in words and numbers.
int capsCommand(const Arguments& arguments);
// record PRINTER [--in FILE] [--out FILE] [--set FIELD=VALUE...] | record convert ...: the
// settings record DrvDocumentProperties writes without a user interface, decoded; or
// DrvConvertDevMode's conversion.
int recordCommand(const Arguments& arguments);
// sheet PRINTER --document|--device [--do ACTION...] [--png DIR]: the property sheet,
// opened headlessly and driven as a person would.
int sheetCommand(const Arguments& arguments);
// job PRINTER [--png FILE]: a document's events on a printer's device context with a test page.
int jobCommand(const Arguments& arguments);
// The commands that run a job in the host's own process (the host's pipeline layer holds
// them, and the names of the settings).
//
// pipeline PRINTER [--in RECORD] [--filter NAME]... [--pages N] [--copies N] [--set
// NAME=VALUE]...: a job of the settings the printer's driver reads from its default record
// (or RECORD) through the job's page filters into a recorder; prints the commands that reach
// it and the files made and removed on the way.
int pipelineCommand(const Arguments& arguments);
// render PRINTER --out FILE [--in RECORD] [--pages N] [--filter NAME]... [--set
// NAME=VALUE]... [--postscript-only]: the representative page through the job's page filters
// and the printer's job-control writer and output driver into a file.
int renderCommand(const Arguments& arguments);
// The name of a settings key (as --set takes it), or an empty text for a key without one.
std::string settingName(uint32_t key);
// dump FILE: a job file as the job readers see it, one item a line.
int dumpCommand(const Arguments& arguments);
// The names of an XL operator code and attribute id in the XL stream library's tables (the
// host's pipeline layer holds them), or null for a code without one.
const char* xlOperatorName(uint8_t code);
const char* xlAttributeName(uint8_t id);
