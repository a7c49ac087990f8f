#include "host/JobDump.h"

#include "tests/output/JobControlReader.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/output/xl/stream/XlReader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace jobdump {
namespace {

constexpr std::string_view kPostScriptStart = "%!";
// What an XL stream's header line starts with: the binding byte of a little-endian stream.
constexpr char kXlBinding = ')';

bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F)
            if (c != '\t')
                return false;
    return true;
}

// A line of text as it stands, or its length when it holds bytes that are no text.
std::string Shown(std::string_view text) {
    return Printable(text) ? std::string(text) : "bytes[" + std::to_string(text.size()) + "]";
}

// The job-control options a dump reads with: every SET name the job uses counts as known
// (the tests add the names of a configuration's media-type variables the same way).
jobcontrol::ReaderOptions OptionsFor(std::string_view bytes) {
    jobcontrol::ReaderOptions options;
    constexpr std::string_view kSet = "@ZKM SET ";
    for (size_t at = bytes.find(kSet); at != std::string_view::npos;
         at = bytes.find(kSet, at + kSet.size())) {
        const size_t from = at + kSet.size();
        const size_t equals = bytes.find('=', from);
        const size_t end = bytes.find('\r', from);
        if (equals != std::string_view::npos && equals < end && equals - from <= 64)
            options.extraSetNames.insert(std::string(bytes.substr(from, equals - from)));
    }
    return options;
}

// The lines of job-control text (CR LF taken off); the exit sequence an item of its own.
void AddJobControl(std::string_view text, std::vector<std::string>& lines) {
    while (!text.empty()) {
        if (jobcontrol::detail::StartsWith(text, jobcontrol::kUel)) {
            lines.push_back("ESC%-12345X");
            text.remove_prefix(jobcontrol::kUel.size());
            continue;
        }
        const size_t end = text.find("\r\n");
        lines.push_back(Shown(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 2);
    }
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Real(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// A tagged value: a number, a pair or box in parentheses, a real, a text array in quotes,
// or an array's length.
std::string ValueText(const XlValue& value) {
    const bool real = !value.reals.empty();
    if (value.countTag != 0) {
        const std::string text = value.text();
        if (value.tag == 0xC8 && !text.empty() && Printable(text))
            return "\"" + text + "\"";
        return "array[" + std::to_string(value.numbers.size()) + "]";
    }
    std::string shown;
    const size_t count = real ? value.reals.size() : value.numbers.size();
    for (size_t i = 0; i < count; ++i)
        shown += (i ? "," : "") + (real ? Real(value.reals[i]) : std::to_string(value.numbers[i]));
    return count > 1 ? "(" + shown + ")" : shown;
}

// "op 41 89=(600,600) 86=3", then "data[n]" when the operator carries data.
std::string OperatorText(const XlOperator& op) {
    std::string line = op.code == 0xBA ? "passthrough" : "op " + Hex(op.code);
    for (const XlValue& value : op.bareValues)
        line += " " + ValueText(value);
    for (const XlAttribute& attribute : op.attributes)
        line += " " + Hex(attribute.id) + "=" + ValueText(attribute.value);
    if (op.hasData)
        line += " data[" + std::to_string(op.data.size()) + "]";
    return line;
}

void DumpXl(std::string_view body, Dump& dump) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    const XlStreamContents contents = ReadXlStream(bytes);
    if (contents.major || contents.minor || !contents.comment.empty())
        dump.lines.push_back("stream " + std::to_string(contents.major) + "." +
                             std::to_string(contents.minor) + " \"" + contents.comment + "\"");
    for (const XlOperator& op : contents.operators)
        dump.lines.push_back(OperatorText(op));
    if (!contents.ok)
        dump.error = "XL: " + contents.error;
}

void DumpPostScript(std::string_view body, Dump& dump) {
    if (!jobcontrol::detail::StartsWith(body, kPostScriptStart)) {
        dump.error = "PostScript: the body does not start with %!";
        return;
    }
    while (!body.empty()) {
        size_t end = body.find_first_of("\r\n");
        dump.lines.push_back(Shown(body.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        if (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n')
            ++end;
        body.remove_prefix(end + 1);
    }
}

void DumpVql(const std::string& bytes, const jobcontrol::ReaderOptions& options, Dump& dump) {
    const VqlJob job = VqlReader::Read(bytes, {}, options);
    for (const VqlItem& item : job.items)
        dump.lines.push_back(item.Text());
    if (!job.ok())
        dump.error = "VQL: " + job.error + " at byte " + std::to_string(job.errorOffset);
}

} // namespace

Dump DumpJob(const std::string& bytes) {
    Dump dump;
    const std::string_view all(bytes);
    if (!jobcontrol::detail::StartsWith(all, jobcontrol::kUel)) {
        // A body alone.
        if (jobcontrol::detail::StartsWith(all, kPostScriptStart)) {
            dump.language = "POSTSCRIPT";
            DumpPostScript(all, dump);
        } else if (!all.empty() && all[0] == kXlBinding) {
            dump.language = "XL";
            DumpXl(all, dump);
        } else if (!all.empty() && all[0] == '\x1B') {
            dump.language = "VQL";
            DumpVql(bytes, {}, dump);
        } else {
            dump.error = all.empty() ? "the file is empty"
                                     : "neither job control nor a VQL, XL or PostScript job";
        }
        return dump;
    }

    const jobcontrol::ReaderOptions options = OptionsFor(all);
    const jobcontrol::Job job = jobcontrol::ReadJob(all, options);
    if (!job.header.ok()) {
        dump.error = "job control: " + job.header.errors.front();
        return dump;
    }
    dump.language = job.header.language.value_or("");
    if (dump.language == "VQL") {
        // The VQL reader reads the job control around the body itself.
        DumpVql(bytes, options, dump);
        return dump;
    }
    AddJobControl(all.substr(0, job.header.length), dump.lines);
    if (!job.errors.empty()) {
        dump.error = "job control: " + job.errors.front();
        return dump;
    }
    if (dump.language == "XL")
        DumpXl(job.body, dump);
    else if (dump.language == "POSTSCRIPT")
        DumpPostScript(job.body, dump);
    else
        dump.error = "the header enters a language the readers do not know: " + dump.language;
    if (!dump.ok())
        return dump;
    if (!job.footer.ok()) {
        dump.error = "job control: " + job.footer.errors.front();
        return dump;
    }
    AddJobControl(all.substr(job.header.length + job.body.size()), dump.lines);
    return dump;
}

} // namespace jobdump
