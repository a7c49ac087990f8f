#include "host/JobDump.h"

#include "tests/output/JobControlReader.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/output/xl/stream/XlReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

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

// The tag of an array of unsigned bytes.
constexpr uint8_t kByteArray = 0xC8;

// Bytes in quotes, each as it stands when it is printable ASCII, else as \xHH; a quote and a
// backslash are escaped.
std::string Quoted(const std::vector<uint8_t>& bytes) {
    std::string text = "\"";
    for (const uint8_t c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            text += "\\x" + Hex(c);
        }
    }
    return text + "\"";
}

// A tagged value: a number, a pair or box in parentheses, a real, an array of bytes in quotes
// (a name and colour components alike), or another array's length.
std::string ValueText(const XlValue& value) {
    const bool real = !value.reals.empty();
    if (value.countTag != 0) {
        if (value.tag == kByteArray)
            return Quoted(value.bytes);
        return "array[" + std::to_string(value.numbers.size()) + "]";
    }
    std::string shown;
    const size_t count = real ? value.reals.size() : value.numbers.size();
    for (size_t i = 0; i < count; ++i)
        shown += (i ? "," : "") + (real ? Real(value.reals[i]) : std::to_string(value.numbers[i]));
    return count > 1 ? "(" + shown + ")" : shown;
}

// "op 41 SessionBegin units-per-measure=(600,600) unit-of-measure=3", then "data[n]" when
// the operator carries data; a code without a name stands as its hex digits ("op 41 89=...").
std::string OperatorText(const XlOperator& op, const Names& names) {
    auto named = [](const char* (*table)(uint8_t), uint8_t code) -> const char* {
        return table ? table(code) : nullptr;
    };
    std::string line = op.code == 0xBA ? "passthrough" : "op " + Hex(op.code);
    if (op.code != 0xBA)
        if (const char* name = named(names.xlOperator, op.code))
            line += std::string(" ") + name;
    for (const XlValue& value : op.bareValues)
        line += " " + ValueText(value);
    for (const XlAttribute& attribute : op.attributes) {
        const char* name = named(names.xlAttribute, attribute.id);
        line +=
            " " + (name ? std::string(name) : Hex(attribute.id)) + "=" + ValueText(attribute.value);
    }
    if (op.hasData)
        line += " data[" + std::to_string(op.data.size()) + "]";
    return line;
}

// The reader's "at N: why" with N counted from the start of the file rather than of the
// body, which starts at base.
std::string InFile(const std::string& error, size_t base) {
    size_t at = 0;
    const char* const start = error.data() + 3;
    const auto [end, failed] = std::from_chars(start, error.data() + error.size(), at);
    if (error.rfind("at ", 0) != 0 || failed != std::errc() || end == start)
        return error;
    return "at " + std::to_string(base + at) + error.substr(size_t(end - error.data()));
}

// base: where the body starts in the file.
void DumpXl(std::string_view body, size_t base, const Names& names, Dump& dump) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    const XlStreamContents contents = ReadXlStream(bytes);
    if (contents.major || contents.minor || !contents.comment.empty())
        dump.lines.push_back("stream " + std::to_string(contents.major) + "." +
                             std::to_string(contents.minor) + " \"" + contents.comment + "\"");
    for (const XlOperator& op : contents.operators)
        dump.lines.push_back(OperatorText(op, names));
    if (!contents.ok)
        dump.error = "XL: " + InFile(contents.error, base);
}

// The printer's channel bytes around a PostScript job.
constexpr char kEndOfJob = 0x04;
constexpr std::string_view kBinaryProtocol = "\x01\x4D";

// The plain form of the binary protocol's quoted bytes: 0x01 and the byte after it are that
// byte with bit 6 flipped.
std::string Unquoted(std::string_view bytes) {
    std::string plain;
    plain.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x01 && i + 1 < bytes.size())
            plain.push_back(static_cast<char>(bytes[++i] ^ 0x40));
        else
            plain.push_back(bytes[i]);
    }
    return plain;
}

// What the lines of the job have said of the image or pattern whose raw data follow an "l"
// under the binary protocol: its rows and their bytes, or the pattern's byte count.
class RawData {
public:
    // Takes in the words of one line of the job.
    void Line(std::string_view line) {
        if (line.rfind("%%BeginResource", 0) == 0)
            inResource_ = true;
        else if (line.rfind("%%EndResource", 0) == 0)
            inResource_ = false;
        if (inResource_)
            return;
        while (!line.empty()) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const size_t end = std::min(line.find_first_of(" \t"), line.size());
            Word(line.substr(0, end));
            line.remove_prefix(end);
        }
    }
    // Whether the line just taken in ended with the "l" that raw data follow.
    bool DataFollows() const { return dataFollows_; }
    bool IsPattern() const { return pattern_; }
    // The compression of the data: 0 none, 1 run-length.
    long Compression() const { return compression_; }
    // The bytes of uncompressed data; negative when the lines did not say enough to tell.
    long long Length() const {
        if (pattern_)
            return patternLength_;
        // No image of a page comes near these; larger numbers are no image the dump can
        // measure (nor would their product fit).
        constexpr long long kMostDots = 1 << 20;
        if (width_ <= 0 || height_ <= 0 || bits_ <= 0 || width_ > kMostDots ||
            height_ > kMostDots || bits_ > 32)
            return -1;
        return (width_ * bits_ * components_ + 7) / 8 * height_;
    }

private:
    void Word(std::string_view word) {
        long long number = 0;
        const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), number);
        if (failed == std::errc() && end == word.data() + word.size()) {
            numbers_.push_back(number);
            if (numbers_.size() > 8)
                numbers_.erase(numbers_.begin());
            return;
        }
        auto back = [this](size_t n) {
            return n <= numbers_.size() ? numbers_[numbers_.size() - n] : 0;
        };
        dataFollows_ = false;
        if (word == "j") {
            width_ = back(1);
        } else if (word == "k") {
            height_ = back(1);
        } else if (word == "i") {
            bits_ = back(1);
        } else if (word == "AK") {
            components_ = back(1) == 0 ? 1 : 3;
        } else if (word == "AL") {
            components_ = 1;
        } else if (word == "AQ") {
            pattern_ = false;
            compression_ = back(2);
            decoder_ = back(1);
        } else if (word == "AN") {
            pattern_ = true;
            patternLength_ = back(5);
            compression_ = back(2);
            decoder_ = back(1);
        } else if (word == "l") {
            dataFollows_ = decoder_ == 0;
        }
        numbers_.clear();
    }

    bool inResource_ = false;
    bool dataFollows_ = false;
    bool pattern_ = false;
    std::vector<long long> numbers_;
    long long width_ = 0, height_ = 0, bits_ = 0, components_ = 1;
    long long patternLength_ = 0;
    long compression_ = 0;
    long long decoder_ = -1;
};

// The end of run-length data at `at`: the byte after its end-of-data mark (128), or npos
// when the mark is not there.
size_t RunLengthEnd(std::string_view bytes, size_t at) {
    while (at < bytes.size()) {
        const auto length = static_cast<uint8_t>(bytes[at]);
        if (length == 128)
            return at + 1;
        at += length < 128 ? size_t(length) + 2 : 2;
    }
    return std::string_view::npos;
}

void DumpPostScript(std::string_view body, Dump& dump) {
    if (!body.empty() && body[0] == kEndOfJob) {
        dump.lines.push_back("Ctrl-D");
        body.remove_prefix(1);
    }
    std::string plain;
    const bool binary = body.substr(0, kBinaryProtocol.size()) == kBinaryProtocol;
    if (binary) {
        dump.lines.push_back("binary protocol");
        plain = Unquoted(body.substr(kBinaryProtocol.size()));
        body = plain;
    }
    bool endOfJob = false;
    if (!body.empty() && body.back() == kEndOfJob) {
        endOfJob = true;
        body.remove_suffix(1);
    }
    if (!jobcontrol::detail::StartsWith(body, kPostScriptStart)) {
        dump.error = "PostScript: the body does not start with %!";
        return;
    }
    const size_t size = body.size();
    RawData data;
    while (!body.empty()) {
        size_t end = body.find_first_of("\r\n");
        const std::string_view line = body.substr(0, end);
        dump.lines.push_back(Shown(line));
        if (end == std::string_view::npos)
            break;
        if (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n')
            ++end;
        body.remove_prefix(end + 1);
        if (!binary)
            continue;
        data.Line(line);
        if (!data.DataFollows())
            continue;
        // Raw data, then the block's end byte (128) and a line end.
        const size_t at = size - body.size();
        size_t length = 0;
        if (data.Compression() == 1 && !data.IsPattern()) {
            const size_t stop = RunLengthEnd(body, 0);
            if (stop == std::string_view::npos) {
                dump.error =
                    "PostScript: run-length data at byte " + std::to_string(at) + " have no end";
                return;
            }
            length = stop - 1;
        } else if (data.Compression() != 0 || data.Length() < 0) {
            dump.error = "PostScript: raw data at byte " + std::to_string(at) +
                         " whose length the lines before them do not tell";
            return;
        } else {
            length = size_t(data.Length());
            if (length >= body.size() || static_cast<uint8_t>(body[length]) != 128) {
                dump.error = "PostScript: the " + std::to_string(length) +
                             " bytes of raw data at byte " + std::to_string(at) +
                             " are cut short or not ended by byte 128";
                return;
            }
        }
        dump.lines.push_back("data[" + std::to_string(length) + "]");
        body.remove_prefix(length + 1);
        if (body.substr(0, 2) == "\r\n")
            body.remove_prefix(2);
    }
    if (endOfJob)
        dump.lines.push_back("Ctrl-D");
}

void DumpVql(const std::string& bytes, const jobcontrol::ReaderOptions& options, Dump& dump) {
    const VqlJob job = VqlReader::Read(bytes, {}, options);
    for (const VqlItem& item : job.items)
        dump.lines.push_back(item.Text());
    if (!job.ok())
        dump.error = "VQL: " + job.error + " at byte " + std::to_string(job.errorOffset);
}

} // namespace

Dump DumpJob(const std::string& bytes, const Names& names) {
    Dump dump;
    const std::string_view all(bytes);
    if (!jobcontrol::detail::StartsWith(all, jobcontrol::kUel)) {
        // A body alone.
        if (jobcontrol::detail::StartsWith(all, kPostScriptStart) ||
            jobcontrol::detail::StartsWith(all, "\x04%!") ||
            jobcontrol::detail::StartsWith(all, "\x01\x4D%!") ||
            jobcontrol::detail::StartsWith(all, "\x04\x01\x4D%!")) {
            dump.language = "POSTSCRIPT";
            DumpPostScript(all, dump);
        } else if (!all.empty() && all[0] == kXlBinding) {
            dump.language = "XL";
            DumpXl(all, 0, names, dump);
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
    // A job cut short (a file copied in part, a port that stopped) has no footer: its body
    // is everything after the header, read as far as it goes.
    constexpr std::string_view kNoFooter = "no footer after the header";
    const bool cut = job.errors.size() == 1 && job.errors.front() == kNoFooter;
    if (!job.errors.empty() && !cut) {
        dump.error = "job control: " + job.errors.front();
        return dump;
    }
    const std::string_view body = cut ? all.substr(job.header.length) : std::string_view(job.body);
    if (dump.language == "XL")
        DumpXl(body, job.header.length, names, dump);
    else if (dump.language == "POSTSCRIPT")
        DumpPostScript(body, dump);
    else
        dump.error = "the header enters a language the readers do not know: " + dump.language;
    if (cut) {
        const std::string end = "job control: " + std::string(kNoFooter) +
                                " (the file ends at byte " + std::to_string(all.size()) + ")";
        dump.error = dump.ok() ? end : dump.error + "; " + end;
    }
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
