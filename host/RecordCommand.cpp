// record: the settings record as an application gets it from the driver, without a user
// interface (DrvDocumentProperties), or converted (DrvConvertDevMode); shown decoded.
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "host/RecordText.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/OutsideFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: tarnhost record PRINTER [--in FILE] [--out FILE] [--set FIELD=VALUE...]\n"
    "       tarnhost record convert PRINTER [--in FILE] [--out FILE] [--mode MODE]\n"
    "                                       [--size BYTES]\n"
    "\n"
    "record: the settings record DrvDocumentProperties writes without a user interface: the\n"
    "printer's defaults, or the record of FILE as the driver takes it in (--in), with public\n"
    "fields changed first (--set). Shows it decoded (public fields, private header, settings\n"
    "tree) and writes it to a file (--out).\n"
    "\n"
    "--out FILE is written as a new file beside FILE that takes FILE's place once it is\n"
    "whole, so that a failure leaves FILE as it was; whether FILE can be written is checked\n"
    "before the driver is asked. '-' or /dev/stdout writes the record to standard output,\n"
    "and the decoded record goes to standard error. A record of FILE (--in) is judged as the\n"
    "driver judges it: a damaged one, whose damage the driver would read past, is refused;\n"
    "one without a private part, or whose private part is another driver's or whose\n"
    "settings cannot be read, is taken with a line on standard error that says so: the\n"
    "driver reads only its public fields. Each setting the driver stores otherwise than the\n"
    "record or --set asked is said on standard error, once, with why (a device that is not\n"
    "installed, a paper not printed on both sides, a field set that moved it).\n"
    "\n"
    "record convert: DrvConvertDevMode. MODE is convert (both records this driver's; the\n"
    "default with --in), convert351 (any input record, or none) or default (the printer's\n"
    "defaults, no --in; the default without --in). --size is the room the output is said to\n"
    "have (1172 unless given). The record of FILE is judged, and what the driver stores of\n"
    "it otherwise said, as for record; one the driver reads only the public fields of is\n"
    "refused by --mode convert, which converts only this driver's records, and converted\n"
    "from those fields by --mode convert351.\n"
    "\n"
    "FIELD is one of:\n"
    "%s"
    "\n"
    "examples:\n"
    "  tarnhost record Office --set orientation=2 --out landscape.rec\n"
    "  tarnhost record convert Office --in landscape.rec --mode convert351\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, an unreadable, malformed or damaged record file,\n"
    "or the driver refused the record, 2 bad usage\n";

// The field names, two spaces in and in lines of at most 88 characters.
std::string fieldList() {
    const std::string names = recordFieldNames() + ".";
    std::string out, line;
    for (size_t start = 0; start < names.size();) {
        const size_t end = std::min(names.find(' ', start), names.size());
        const std::string word = names.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > 88) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "  " : " ") + word;
        start = end + 1;
    }
    return out + line + "\n";
}

// The mode bits of DrvDocumentProperties.
constexpr DWORD kCopy = 2;
constexpr DWORD kModify = 8;

struct Options {
    std::string printer, in, out, mode;
    std::vector<std::string> sets;
    std::optional<long long> size;
};

// Reads the options after the printer's name; the exit code of bad usage, or kExitDone.
int readOptions(const std::string& command, const Arguments& a, size_t from, bool convert,
                Options& options) {
    for (size_t i = from; i < a.size(); ++i) {
        const std::string& option = a[i];
        const bool known = option == "--in" || option == "--out" ||
                           (!convert && option == "--set") ||
                           (convert && (option == "--mode" || option == "--size"));
        if (!known)
            return usageError(command, "unexpected argument '" + option + "'");
        if (i + 1 >= a.size())
            return usageError(command, "option '" + option + "' needs a value");
        const std::string& value = a[++i];
        if (option == "--in")
            options.in = value;
        else if (option == "--out")
            options.out = value;
        else if (option == "--mode")
            options.mode = value;
        else if (option == "--set")
            options.sets.push_back(value);
        else if (!(options.size = hostjob::ParseNumber(value)) || *options.size < 0 ||
                 *options.size > 0x7FFFFFFF)
            return usageError(command, "--size takes a number of bytes from 0 to 2147483647, "
                                       "not '" +
                                           value + "'");
    }
    return kExitDone;
}

// The index of DrvDeviceCapabilities that answers the most copies the printer makes.
constexpr WORD kMostCopiesIndex = 18;

// The most copies the printer makes, or 0 when the driver does not tell.
LONG mostCopies(const DriverModule& module, OpenedPrinter& printer) {
    auto call = module.find<DeviceCapabilitiesCall>("DrvDeviceCapabilities");
    return call ? LONG(call(printer.handle(), printer.name().data(), kMostCopiesIndex, nullptr,
                            nullptr))
                : 0;
}

// The printer's range of copies, in words.
std::string copiesRange(LONG most, const std::string& printer) {
    return "printer '" + printer + "' makes 1 to " + std::to_string(most) + " copies";
}

// A change of copies that is no number, or one no record holds: refused with the printer's
// range, not the field's. A number the field holds outside the range goes to the driver, which
// keeps a record's copies within it.
bool copiesInRange(const std::string& set, LONG most, const std::string& printer,
                   std::string& problem) {
    if (most <= 0 || set.rfind("copies=", 0) != 0)
        return true;
    const std::string value = set.substr(7);
    const std::optional<long long> number = hostjob::ParseNumber(value);
    if (number && *number >= -32768 && *number <= 32767)
        return true;
    problem = "'copies' takes a number (" + copiesRange(most, printer) + "), not '" + value + "'";
    if (number)
        problem += std::string(": a record holds ") +
                   (*number > 0 ? "at most 32767" : "no fewer than -32768");
    return false;
}

// Says on standard error, once each, every field that the driver stored otherwise than the
// record or a field set asked, with its cause: the rule that changed the setting, as the driver
// tells it (recordFits: a device the printer no longer has, a paper it does not turn over, a
// booklet something blocks), with the fields set that moved it, where one did; the printer's
// range of copies. A field whose change has no such cause is said without one, not laid on the
// fields set; settings of the tree, which no public field carries, by the names caps and --set
// use.
void noteChangedFields(const std::string& command, const std::string& printer,
                       const std::vector<std::string>& sets, const std::vector<uint8_t>& asked,
                       const std::vector<uint8_t>& stored, LONG most, std::vector<RecordFit> fits) {
    // The fields set among those a cause rests on.
    const auto joined = [&sets](const std::vector<std::string>& only) {
        std::string text;
        for (const std::string& set : sets)
            if (std::find(only.begin(), only.end(), set.substr(0, set.find('='))) != only.end())
                text += (text.empty() ? "" : ", ") + set;
        return text;
    };
    const std::string prefix = "tarnhost " + command + ": ";
    // A record of another layout holds other bytes where this driver's public fields are: its
    // fields are not compared, and what the rules changed is said by the settings' names.
    DEVMODEW dm{};
    const bool ownLayout = asked.size() >= kRecordPublicSize && stored.size() >= kRecordPublicSize;
    if (ownLayout)
        std::memcpy(&dm, asked.data(), sizeof dm);
    const std::string names = recordFieldNames();
    for (size_t start = 0; ownLayout && dm.dmSize == kRecordPublicSize && start < names.size();) {
        const size_t end = std::min(names.find(", ", start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 2;
        std::string set;
        for (const std::string& each : sets)
            if (each.substr(0, each.find('=')) == name)
                set = each;
        // A number field as its number; the form's and the device's names as their texts,
        // when asked for: the driver names the form after the paper and the record after the
        // printer, whatever the record it was handed said.
        const auto valueOf = [&](const std::vector<uint8_t>& record) {
            if (const std::optional<long long> number = recordFieldValue(record, name))
                return std::optional<std::string>(std::to_string(*number));
            return set.empty() ? std::nullopt : recordFieldText(record, name);
        };
        const std::optional<std::string> wanted = valueOf(asked);
        const std::optional<std::string> kept = valueOf(stored);
        if (!wanted || !kept || *wanted == *kept)
            continue;
        const uint32_t flag = recordFieldFlag(name);
        const auto fit = std::find_if(fits.begin(), fits.end(), [flag](const RecordFit& each) {
            return flag != 0 && each.field == flag;
        });
        std::string cause, with;
        if (fit != fits.end()) {
            cause = ": " + fit->cause;
            with = joined(fit->reads);
            fits.erase(fit);
        } else if (name == "copies" && most > 0) {
            cause = " (" + copiesRange(most, printer) + ")";
        } else if (set.empty() && sets.empty() && !(dm.dmFields & flag)) {
            // Neither asked for by the record nor near a field set.
            continue;
        }
        const std::string storedText = name + "=" + *kept;
        const std::string note = set.empty() ? "the driver stored " + storedText +
                                                   " where the record asked " + name + "=" +
                                                   *wanted + (with.empty() ? "" : ", with " + with)
                                             : set + ": the driver stored " + storedText;
        std::fprintf(stderr, "%s%s%s\n", prefix.c_str(), note.c_str(), cause.c_str());
    }
    for (const RecordFit& fit : fits) {
        const std::string with = joined(fit.reads);
        const std::string note = "the driver stored " + fit.name + "=" + std::to_string(fit.now) +
                                 " where the record asked " + fit.name + "=" +
                                 std::to_string(fit.asked) +
                                 (with.empty() ? "" : ", with " + with) + ": " + fit.cause;
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), note.c_str());
    }
}

// The record the printer's driver writes with its defaults.
bool defaultRecord(DocumentPropertiesCall call, OpenedPrinter& printer,
                   std::vector<uint8_t>& record) {
    const LONG size = call(nullptr, printer.handle(), printer.name().data(), nullptr, nullptr, 0);
    if (size <= 0)
        return false;
    record.assign(size_t(size), 0);
    return call(nullptr, printer.handle(), printer.name().data(),
                reinterpret_cast<DEVMODEW*>(record.data()), nullptr, kCopy) == IDOK;
}

int showAndWrite(const std::string& command, const std::vector<uint8_t>& record,
                 const std::string& out) {
    std::fputs(describeRecord(record, settingName).c_str(), stdout);
    std::string problem;
    if (!out.empty() && !writeOutsideFile(out, record.data(), record.size(), problem))
        return commandFailed(command, problem);
    return kExitDone;
}

int documentRecord(const Arguments& a) {
    Options options;
    options.printer = a[0];
    if (int bad = readOptions("record", a, 1, false, options))
        return bad;
    std::optional<std::vector<uint8_t>> input;
    std::string problem;
    if (!options.in.empty() && !(input = readRecordFile(options.in, problem)))
        return commandFailed("record", problem);
    if (!options.out.empty() && !prepareOutsideFile(options.out, problem))
        return commandFailed("record", problem);
    std::unique_ptr<OpenedPrinter> printer;
    if (int failed = openServedPrinter("record", options.printer, PRINTER_ACCESS_USE, printer))
        return failed;
    if (!takeDocumentRecord("record", options.in, input, options.printer))
        return kExitFailed;
    DriverModule module;
    if (!module.loaded())
        return commandFailed("record", module.error());
    auto call = module.find<DocumentPropertiesCall>("DrvDocumentProperties");
    if (!call)
        return commandFailed("record", "the module does not export DrvDocumentProperties");
    // The fields are set on the record handed in: on the defaults when none is given.
    if (!input && !options.sets.empty()) {
        input.emplace();
        if (!defaultRecord(call, *printer, *input))
            return unservedPrinter("record", *printer, options.printer,
                                   "the driver writes no default record for '" + options.printer +
                                       "'");
    }
    const LONG copies = mostCopies(module, *printer);
    for (const std::string& set : options.sets)
        if (!copiesInRange(set, copies, options.printer, problem) ||
            !setRecordField(*input, set, problem))
            return usageError("record", problem);

    // What the driver will change of the record, and why, asked of the driver in the host's
    // process before the module is asked to read it: the host ends soon after the module's last
    // call, as it always did.
    std::vector<RecordFit> fits;
    if (input)
        fits = recordFits(options.printer, *input);
    const LONG size = call(nullptr, printer->handle(), printer->name().data(), nullptr, nullptr, 0);
    if (size <= 0)
        return unservedPrinter("record", *printer, options.printer,
                               "the driver tells no record size (answer " + std::to_string(size) +
                                   ")");
    std::vector<uint8_t> record(size_t(size), 0);
    const DWORD mode = input ? (kCopy | kModify) : kCopy;
    const LONG answer = call(nullptr, printer->handle(), printer->name().data(),
                             reinterpret_cast<DEVMODEW*>(record.data()),
                             input ? reinterpret_cast<DEVMODEW*>(input->data()) : nullptr, mode);
    if (answer != IDOK)
        return commandFailed("record",
                             "the driver wrote no record (answer " + std::to_string(answer) + ")");
    if (input)
        noteChangedFields("record", options.printer, options.sets, *input, record, copies, fits);
    return showAndWrite("record", record, options.out);
}

int convertRecord(const Arguments& a) {
    if (a.empty() || a[0].rfind("--", 0) == 0)
        return usageError("record convert", "needs a printer name");
    Options options;
    options.printer = a[0];
    if (int bad = readOptions("record convert", a, 1, true, options))
        return bad;
    if (options.mode.empty())
        options.mode = options.in.empty() ? "default" : "convert";
    const DWORD mode = options.mode == "convert"      ? 1
                       : options.mode == "convert351" ? 2
                       : options.mode == "default"    ? 4
                                                      : 0;
    if (mode == 0)
        return usageError("record convert",
                          "--mode is convert, convert351 or default, not '" + options.mode + "'");
    if (mode == 1 && options.in.empty())
        return usageError("record convert", "--mode convert needs a record (--in FILE)");
    // The driver makes its defaults without a look at a record: none would be read.
    if (mode == 4 && !options.in.empty())
        return usageError("record convert",
                          "--mode default makes the printer's defaults and reads no record (--in)");
    std::optional<std::vector<uint8_t>> input;
    std::string problem;
    if (!options.in.empty() && !(input = readRecordFile(options.in, problem)))
        return commandFailed("record convert", problem);
    if (!options.out.empty() && !prepareOutsideFile(options.out, problem))
        return commandFailed("record convert", problem);
    std::unique_ptr<OpenedPrinter> printer;
    if (int failed =
            openServedPrinter("record convert", options.printer, PRINTER_ACCESS_USE, printer))
        return failed;
    // What the verdict says is said once the driver answers: a conversion between this
    // driver's records refuses one of another layout, where the other modes read its public
    // fields.
    std::string verdict, reason;
    if (!judgeDocumentRecord(options.in, input, options.printer, verdict, reason))
        return commandFailed("record convert", verdict);
    // What the driver will change of the record, and why, asked of the driver in the host's
    // process before the module is loaded.
    const std::vector<RecordFit> fits =
        input && mode != 4 ? recordFits(options.printer, *input) : std::vector<RecordFit>();
    DriverModule module;
    if (!module.loaded())
        return commandFailed("record convert", module.error());
    auto convert = module.find<ConvertDevModeCall>("DrvConvertDevMode");
    auto properties = module.find<DocumentPropertiesCall>("DrvDocumentProperties");
    if (!convert || !properties)
        return commandFailed("record convert", "the module lacks DrvConvertDevMode");

    // The output starts as the driver's own record, as an application hands it in to be
    // converted into; the room it is said to have may be less than it holds.
    std::vector<uint8_t> output;
    const bool answered = defaultRecord(properties, *printer, output);
    if (!answered)
        output.assign(kRecordWholeSize, 0);
    LONG room = LONG(options.size.value_or(LONG(output.size())));
    if (size_t(room) > output.size())
        output.resize(size_t(room), 0);
    SetLastError(0);
    const BOOL converted = convert(printer->name().data(),
                                   input ? reinterpret_cast<DEVMODEW*>(input->data()) : nullptr,
                                   reinterpret_cast<DEVMODEW*>(output.data()), &room, mode);
    const DWORD error = GetLastError();
    if (!converted) {
        if (error == ERROR_INSUFFICIENT_BUFFER)
            return commandFailed("record convert",
                                 "the output needs " + std::to_string(room) + " bytes (error 122)");
        if (error == ERROR_INVALID_PARAMETER && !reason.empty())
            return commandFailed("record convert",
                                 "'" + options.in + "': " + reason +
                                     "; the driver refused the record: --mode convert converts "
                                     "only records of this driver (error 87), --mode convert351 "
                                     "reads their public fields");
        if (error == ERROR_INVALID_PARAMETER)
            return commandFailed("record convert",
                                 "the driver refused the record: not one of this driver's, or "
                                 "unreadable (error 87)");
        const std::string otherwise =
            error == 0 && !answered
                ? "the driver answers nothing for printer '" + options.printer + "'"
                : "the driver did not convert (error " + std::to_string(error) + ")";
        return answered ? commandFailed("record convert", otherwise)
                        : unservedPrinter("record convert", *printer, options.printer, otherwise);
    }
    if (!verdict.empty())
        std::fprintf(stderr, "tarnhost record convert: %s\n", verdict.c_str());
    std::printf("converted (%s): %d bytes\n", options.mode.c_str(), int(room));
    output.resize(std::min(output.size(), size_t(room)));
    if (input)
        noteChangedFields("record convert", options.printer, {}, *input, output, 0, fits);
    return showAndWrite("record convert", output, options.out);
}

} // namespace

int recordCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::printf(kUsage, fieldList().c_str());
        return kExitDone;
    }
    if (a.empty() || a[0].rfind("--", 0) == 0)
        return usageError("record", "needs a printer name");
    if (a[0] == "convert")
        return convertRecord(Arguments(a.begin() + 1, a.end()));
    return documentRecord(a);
}
