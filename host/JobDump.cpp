#include "host/JobDump.h"

#include "tests/output/JobControlReader.h"
#include "tests/output/vql/VqlReader.h"
#include "tests/output/xl/stream/XlReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace jobdump {
namespace {

constexpr std::string_view kUel = jobcontrol::kUel;
constexpr std::string_view kPostScriptStart = "%!";
// What an XL stream's header line starts with: the binding byte of a little-endian stream.
constexpr char kXlBinding = ')';
// The job-control header and footer are a few lines: each is read within one window.
constexpr size_t kJobControlBytes = JobBytes::kWindow;
// A line longer than this is shown from the file again rather than held.
constexpr size_t kHeldLine = size_t{64} << 10;

bool IsText(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return IsText(uint8_t(c)); });
}

// A line of text as it stands, or its length when it holds bytes that are no text.
std::string Shown(std::string_view text) {
    return Printable(text) ? std::string(text) : "bytes[" + std::to_string(text.size()) + "]";
}

// The lines of job-control text (CR LF taken off); the exit sequence an item of its own. A
// piece the text ends in without its CR LF (a job cut inside its job control) is no line
// read when wholeOnly.
void AddJobControl(std::string_view text, LineSink& out, bool wholeOnly = false) {
    while (!text.empty()) {
        if (jobcontrol::detail::StartsWith(text, kUel)) {
            out.Line("ESC%-12345X");
            text.remove_prefix(kUel.size());
            continue;
        }
        const size_t end = text.find("\r\n");
        if (end == std::string_view::npos && wholeOnly)
            break;
        out.Line(Shown(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 2);
    }
}

// Whether the length bytes at `at` are all text.
bool PrintableAt(const JobBytes& bytes, size_t at, size_t length) {
    while (length > 0) {
        const std::string_view part = bytes.view(at, length);
        if (part.empty() || !Printable(part))
            return false;
        at += part.size();
        length -= part.size();
    }
    return true;
}

// Adds the length bytes at `at` to the line, as they stand.
void AddFrom(const JobBytes& bytes, size_t at, size_t length, LineSink& out) {
    while (length > 0) {
        const std::string_view part = bytes.view(at, length);
        if (part.empty())
            break;
        out.Add(part);
        at += part.size();
        length -= part.size();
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
        line += " data[" + std::to_string(op.dataLength) + "]";
    return line;
}

// Where a body read to the file's end (its job cut short) stopped.
struct BodyEnd {
    std::string error; // why the body could not be read, empty when it could
    size_t end = 0;    // where it ended
    bool atEscape = false;
};

// The XL stream from begin to end of the file; when it is cut (its end is not known), it
// ends at an escape byte where an operator would stand.
BodyEnd DumpXl(const JobBytes& bytes, size_t begin, size_t end, bool cut, const Names& names,
               LineSink& out) {
    bool headerShown = false;
    const auto showHeader = [&](const XlStreamContents& contents) {
        if (headerShown)
            return;
        headerShown = true;
        if (!contents.major && !contents.minor && contents.comment.empty())
            return;
        std::string line = "stream " + std::to_string(contents.major) + "." +
                           std::to_string(contents.minor) + " \"" + contents.comment;
        if (contents.commentLength > contents.comment.size())
            line += "...\" (" + std::to_string(contents.commentLength) + " bytes)";
        else
            line += "\"";
        out.Line(line);
    };
    XlReadOptions options;
    options.holdData = false;
    options.endAtEscape = cut;
    options.afterHeader = showHeader;
    options.each = [&](const XlOperator& op) { out.Line(OperatorText(op, names)); };
    const XlStreamContents contents = ReadXlStream(bytes, begin, end, std::move(options));
    showHeader(contents);
    BodyEnd body;
    if (!contents.ok)
        body.error = "XL: " + contents.error;
    body.end = contents.end;
    body.atEscape = contents.endedAtEscape;
    return body;
}

// The printer's channel bytes around a PostScript job.
constexpr char kEndOfJob = 0x04;
constexpr std::string_view kBinaryProtocol = "\x01\x4D";

// The plain bytes of a PostScript body, from its raw ones: under the binary protocol, 0x01
// and the byte after it are that byte with bit 6 flipped.
class PlainBytes {
public:
    PlainBytes(const JobBytes& raw, size_t at, size_t end, bool quoted)
        : raw_(&raw), at_(at), end_(end), quoted_(quoted) {}

    bool AtEnd() const { return at_ >= end_; }
    // Where the next byte stands in the file.
    size_t Raw() const { return at_; }
    bool Quoted() const { return quoted_; }
    // The raw bytes from here on that the window holds, up to the body's end (at least one);
    // not at the end.
    std::string_view Held() const { return raw_->held(at_, 1).substr(0, end_ - at_); }
    // The next plain byte; not at the end.
    char Next() {
        char c = (*raw_)[at_++];
        if (quoted_ && c == 0x01 && at_ < end_)
            c = static_cast<char>((*raw_)[at_++] ^ 0x40);
        return c;
    }
    // Whether the plain bytes go on with text; nothing is taken.
    bool Continues(std::string_view text) const {
        PlainBytes ahead = *this;
        for (const char c : text)
            if (ahead.AtEnd() || ahead.Next() != c)
                return false;
        return true;
    }
    // Takes count plain bytes; false when the body ends first.
    bool Skip(size_t count) {
        if (!quoted_) {
            const bool whole = count <= end_ - at_;
            at_ = whole ? at_ + count : end_;
            return whole;
        }
        for (; count > 0; --count) {
            if (AtEnd())
                return false;
            Next();
        }
        return true;
    }

private:
    const JobBytes* raw_;
    size_t at_;
    size_t end_;
    bool quoted_;
};

// What the lines of the job have said of the image or pattern whose raw data follow an "l"
// under the binary protocol: its rows and their bytes, or the pattern's byte count. It takes
// in a line's bytes one by one, so that a line of any length is read alike.
class RawData {
public:
    void StartLine() {
        head_.clear();
        decided_ = false;
        word_.clear();
    }
    void Take(char c) {
        if (decided_) {
            Char(c);
            return;
        }
        head_ += c;
        if (head_.size() == kHead)
            Decide();
    }
    void EndLine() {
        if (!decided_)
            Decide();
        if (!inResource_)
            FlushWord();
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
    // A line's first bytes tell whether it opens or closes a resource, whose lines say
    // nothing of raw data.
    static constexpr size_t kHead = 15;
    // A longer word is no number or operator of the job's.
    static constexpr size_t kLongestWord = 256;

    void Decide() {
        decided_ = true;
        const std::string_view head = head_;
        if (head.substr(0, 15) == "%%BeginResource")
            inResource_ = true;
        else if (head.substr(0, 13) == "%%EndResource")
            inResource_ = false;
        for (const char c : head)
            Char(c);
    }
    void Char(char c) {
        if (inResource_)
            return;
        if (c == ' ' || c == '\t')
            FlushWord();
        else if (word_.size() <= kLongestWord)
            word_ += c;
    }
    void FlushWord() {
        if (word_.empty())
            return;
        Word(word_.size() > kLongestWord ? std::string_view() : std::string_view(word_));
        word_.clear();
    }
    void Word(std::string_view word) {
        long long number = 0;
        const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), number);
        if (!word.empty() && failed == std::errc() && end == word.data() + word.size()) {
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

    std::string head_;
    bool decided_ = false;
    std::string word_;
    bool inResource_ = false;
    bool dataFollows_ = false;
    bool pattern_ = false;
    std::vector<long long> numbers_;
    long long width_ = 0, height_ = 0, bits_ = 0, components_ = 1;
    long long patternLength_ = 0;
    long compression_ = 0;
    long long decoder_ = -1;
};

// Takes run-length data (records of a length byte and one or length + 1 bytes) up to their
// end-of-data mark (128): the bytes before the mark, or false when the mark is not there.
bool SkipRunLength(PlainBytes& plain, size_t& length) {
    length = 0;
    while (!plain.AtEnd()) {
        const auto record = static_cast<uint8_t>(plain.Next());
        if (record == 128)
            return true;
        const size_t follow = record < 128 ? size_t(record) + 1 : 1;
        length += 1 + follow;
        if (!plain.Skip(follow))
            return false;
    }
    return false;
}

// Where the plain form of the raw bytes from `at` to `end` ends, short of a last byte that
// is the printer's end of job: under the binary protocol that byte may stand quoted, and a
// byte 0x01 is the second of a pair only when an odd run of 0x01 bytes stands before it.
size_t EndShortOfEndOfJob(const JobBytes& bytes, size_t at, size_t end, bool quoted) {
    if (end <= at)
        return end;
    if (!quoted)
        return bytes[end - 1] == kEndOfJob ? end - 1 : end;
    size_t run = 0;
    while (end >= at + 2 + run && bytes[end - 2 - run] == 0x01)
        ++run;
    if (run % 2 == 1)
        return (bytes[end - 1] ^ 0x40) == kEndOfJob ? end - 2 : end;
    return bytes[end - 1] == kEndOfJob ? end - 1 : end;
}

// The comment that ends a document: a body that does not reach it is cut.
constexpr std::string_view kEndOfDocument = "%%EOF";

// A line of the body as it is taken in.
struct LineRead {
    std::string held; // its first kHeldLine bytes
    size_t length = 0;
    bool printable = true;
    bool ended = false; // a line end follows it
    char end = 0;       // that line end
};

// Takes in a line under the binary protocol, a plain byte at a time, each given to the raw
// data reader too.
void TakeQuotedLine(PlainBytes& plain, RawData& data, LineRead& line) {
    data.StartLine();
    while (!plain.AtEnd()) {
        const char c = plain.Next();
        if (c == '\r' || c == '\n') {
            line.ended = true;
            line.end = c;
            return;
        }
        ++line.length;
        line.printable = line.printable && IsText(uint8_t(c));
        if (line.held.size() < kHeldLine)
            line.held += c;
        data.Take(c);
    }
}

// Takes in a line of a body without the binary protocol, whose plain bytes are its raw ones,
// as much of it at a time as the window holds.
void TakePlainLine(PlainBytes& plain, LineRead& line) {
    while (!plain.AtEnd()) {
        const std::string_view part = plain.Held();
        size_t stop = 0;
        for (; stop < part.size() && part[stop] != '\r' && part[stop] != '\n'; ++stop)
            line.printable = line.printable && IsText(uint8_t(part[stop]));
        line.length += stop;
        if (line.held.size() < kHeldLine)
            line.held.append(part.substr(0, std::min(stop, kHeldLine - line.held.size())));
        plain.Skip(stop);
        if (stop < part.size()) {
            line.ended = true;
            line.end = plain.Next();
            return;
        }
    }
}

// Shows the length plain bytes from `again` on, in parts: a line too long to hold, read from
// the file again.
void ShowAgain(PlainBytes again, size_t length, LineSink& out) {
    std::string part;
    while (length > 0) {
        if (!again.Quoted()) {
            const std::string_view held = again.Held().substr(0, length);
            out.Add(held);
            again.Skip(held.size());
            length -= held.size();
            continue;
        }
        part += again.Next();
        --length;
        if (part.size() == kHeldLine || length == 0) {
            out.Add(part);
            part.clear();
        }
    }
    out.End();
}

// Shows one line of the body, whose bytes the plain reader is at, and takes it with its line
// end; false when the body ends without one. The raw data reader takes in its bytes; ends
// tells whether the line is the document's end.
bool DumpLine(PlainBytes& plain, RawData* data, LineSink& out, bool& ends) {
    const PlainBytes start = plain;
    LineRead line;
    if (data)
        TakeQuotedLine(plain, *data, line);
    else
        TakePlainLine(plain, line);
    ends = line.printable && line.held == kEndOfDocument;
    if (!line.printable)
        out.Line("bytes[" + std::to_string(line.length) + "]");
    else if (line.length <= line.held.size())
        out.Line(line.held);
    else
        ShowAgain(start, line.length, out);
    if (!line.ended)
        return false;
    if (line.end == '\r' && plain.Continues("\n"))
        plain.Next();
    if (data)
        data->EndLine();
    return true;
}

// The PostScript body from begin to end of the file.
std::string DumpPostScript(const JobBytes& bytes, size_t begin, size_t end, LineSink& out) {
    size_t at = begin;
    if (at < end && bytes[at] == kEndOfJob) {
        out.Line("Ctrl-D");
        ++at;
    }
    const bool binary = end - at >= kBinaryProtocol.size() && bytes[at] == kBinaryProtocol[0] &&
                        bytes[at + 1] == kBinaryProtocol[1];
    if (binary) {
        out.Line("binary protocol");
        at += kBinaryProtocol.size();
    }
    const size_t stop = EndShortOfEndOfJob(bytes, at, end, binary);
    PlainBytes plain(bytes, at, stop, binary);
    if (!plain.Continues(kPostScriptStart))
        return "PostScript: the body does not start with %!";
    RawData data;
    bool ended = false;
    while (!plain.AtEnd()) {
        if (!DumpLine(plain, binary ? &data : nullptr, out, ended))
            break;
        if (!binary || !data.DataFollows())
            continue;
        ended = false;
        // Raw data, then the block's end byte (128) and a line end.
        const std::string where = std::to_string(plain.Raw());
        size_t length = 0;
        if (data.Compression() == 1 && !data.IsPattern()) {
            if (!SkipRunLength(plain, length))
                return "PostScript: run-length data at byte " + where + " have no end";
        } else if (data.Compression() != 0 || data.Length() < 0) {
            return "PostScript: raw data at byte " + where +
                   " whose length the lines before them do not tell";
        } else {
            length = size_t(data.Length());
            if (!plain.Skip(length) || plain.AtEnd() || uint8_t(plain.Next()) != 128)
                return "PostScript: the " + std::to_string(length) + " bytes of raw data at byte " +
                       where + " are cut short or not ended by byte 128";
        }
        out.Line("data[" + std::to_string(length) + "]");
        if (plain.Continues("\r\n"))
            plain.Skip(2);
    }
    if (stop != end)
        out.Line("Ctrl-D");
    // A file copied in part, or a port that stopped, ends the body anywhere: at the end of a
    // line as well as inside one.
    if (!ended)
        return "PostScript: the body is cut short before its " + std::string(kEndOfDocument) +
               " (it ends at byte " + std::to_string(stop) + ")";
    return {};
}

std::string FooterCut(size_t size) {
    return "job control: the footer is cut short (the file ends at byte " + std::to_string(size) +
           ")";
}

// Where the part of an exit sequence (not all of it) that the file ends in begins, at or
// after `from`; npos when the file ends otherwise.
size_t ExitPartAtEnd(const JobBytes& bytes, size_t from) {
    const size_t size = bytes.size();
    for (size_t part = std::min(kUel.size() - 1, size - std::min(from, size)); part > 0; --part)
        if (bytes.view(size - part, part) == kUel.substr(0, part))
            return size - part;
    return JobBytes::npos;
}

// A VQL job, job control and all (withJobControl: it begins with a header). A footer cut
// short shows the lines it read.
std::string DumpVql(const JobBytes& bytes, const jobcontrol::ReaderOptions& options,
                    bool withJobControl, LineSink& out) {
    // The body has no end of its own: a job cut between two items reads whole but for the
    // footer. Where the last footer read ends (0: none), and whether items follow it.
    size_t footerEnd = 0;
    bool afterFooter = false;
    bool afterJobControl = false;
    VqlReadOptions reading;
    reading.holdData = false;
    reading.each = [&](const VqlItem& item) {
        // A footer's lines end with the exit that closes it.
        const bool closes = afterJobControl && item.kind == VqlItem::kEscape && item.name == "%" &&
                            item.groups.back().letter == 'X';
        afterFooter = !closes && footerEnd != 0;
        if (closes)
            footerEnd = item.offset + kUel.size();
        afterJobControl = item.kind == VqlItem::kJobControl;
        const bool label = item.kind == VqlItem::kVector && item.name == "LB";
        if ((item.kind != VqlItem::kBytes && !label) || item.data.size() == item.dataLength) {
            out.Line(item.Text());
            return;
        }
        // Text too long to hold, shown from the file.
        const size_t at = item.offset + (label ? 2 : 0);
        if (label) {
            out.Add("LB");
        } else if (!PrintableAt(bytes, at, item.dataLength)) {
            out.Line("bytes[" + std::to_string(item.dataLength) + "]");
            return;
        }
        AddFrom(bytes, at, item.dataLength, out);
        out.End();
    };
    const VqlJob job = VqlReader::Read(bytes, {}, options, reading);
    if (job.ok() && withJobControl && footerEnd == 0)
        return "job control: no footer after the header (the file ends at byte " +
               std::to_string(bytes.size()) + ")";
    if (job.ok() && withJobControl && afterFooter)
        return "job control: the file goes on after the footer, from byte " +
               std::to_string(footerEnd) + " to byte " + std::to_string(bytes.size());
    if (job.ok())
        return {};
    if (job.error == "a job-control footer without its closing exit") {
        AddJobControl(bytes.view(job.errorOffset + kUel.size(), kJobControlBytes), out, true);
        return FooterCut(bytes.size());
    }
    // Cut inside the exit sequence that begins the footer: long enough a part of it to be
    // told from the escapes of the body.
    constexpr size_t kTold = 3;
    const size_t exit = ExitPartAtEnd(bytes, 0);
    if (exit != JobBytes::npos && bytes.size() - exit >= kTold && job.errorOffset >= exit)
        return FooterCut(bytes.size());
    return "VQL: " + job.error + " at byte " + std::to_string(job.errorOffset);
}

// Where the footer of a job cut short begins after `from`: the first exit sequence, or the
// part of one that the file ends in; npos when there is none.
size_t CutFooterStart(const JobBytes& bytes, size_t from) {
    const size_t found = bytes.find(kUel, from);
    return found != JobBytes::npos ? found : ExitPartAtEnd(bytes, from);
}

// The footer of a job that does not end as a whole one does, at `at`: what is wrong with
// it, and its lines as far as they read when shown; empty when no footer stands there.
std::string DumpCutFooter(const JobBytes& bytes, size_t at, bool shown, LineSink& out) {
    const std::string_view rest = bytes.view(at, kJobControlBytes);
    const size_t size = bytes.size();
    if (at + rest.size() == size && rest.size() < kUel.size() &&
        jobcontrol::detail::StartsWith(kUel, rest))
        return FooterCut(size);
    if (!jobcontrol::detail::StartsWith(rest, kUel))
        return {};
    const size_t closing = rest.find(kUel, kUel.size());
    if (closing == std::string_view::npos) {
        if (shown)
            AddJobControl(rest, out, true);
        return FooterCut(size);
    }
    const std::string_view footer = rest.substr(0, closing + kUel.size());
    const jobcontrol::Footer read = jobcontrol::ReadFooter(footer);
    if (!read.ok())
        return "job control: " + read.errors.front();
    if (shown)
        AddJobControl(footer, out);
    return "job control: the file goes on after the footer, from byte " +
           std::to_string(at + footer.size()) + " to byte " + std::to_string(size);
}

// Why the header stopped, with where: a header that the file ends in is cut short.
std::string HeaderStop(const jobcontrol::Header& header, bool wholeFile, size_t size) {
    std::vector<std::string> errors = header.errors;
    if (!header.language && wholeFile) {
        // The line the file ends in has no CR LF because the file ends there.
        if (!errors.empty() && errors.back().rfind("a line without CR LF", 0) == 0)
            errors.pop_back();
        const std::string cut = "the header is cut short: the file ends at byte " +
                                std::to_string(size) + ", before the line that enters a language";
        return "job control: " + (errors.empty() ? cut : errors.front() + "; " + cut);
    }
    return "job control: " +
           (errors.empty() ? std::string("the header enters no language") : errors.front());
}

// A file that starts with no job control: a body alone.
void DumpBody(const JobBytes& bytes, const Names& names, LineSink& out, Result& result) {
    const size_t size = bytes.size();
    if (bytes.has(0, kPostScriptStart) || bytes.has(0, "\x04%!") || bytes.has(0, "\x01\x4D%!") ||
        bytes.has(0, "\x04\x01\x4D%!")) {
        result.language = "POSTSCRIPT";
        result.error = DumpPostScript(bytes, 0, size, out);
    } else if (size > 0 && bytes[0] == kXlBinding) {
        result.language = "XL";
        result.error = DumpXl(bytes, 0, size, false, names, out).error;
    } else if (size > 0 && bytes[0] == '\x1B') {
        result.language = "VQL";
        result.error = DumpVql(bytes, {}, false, out);
    } else {
        result.error =
            size == 0 ? "the file is empty" : "neither job control nor a VQL, XL or PostScript job";
    }
}

// Collects the lines of a dump held whole.
class HeldLines : public LineSink {
public:
    explicit HeldLines(std::vector<std::string>& lines) : lines_(lines) {}
    void Add(std::string_view piece) override { line_.append(piece); }
    void End() override {
        lines_.push_back(std::move(line_));
        line_.clear();
    }

private:
    std::vector<std::string>& lines_;
    std::string line_;
};

} // namespace

Result DumpJob(const JobBytes& bytes, const Names& names, LineSink& out) {
    Result result;
    if (!bytes.has(0, kUel)) {
        DumpBody(bytes, names, out, result);
        return result;
    }
    const size_t size = bytes.size();
    // The dump shows a job rather than judging it: every SET name counts as known.
    jobcontrol::ReaderOptions options;
    options.anySetName = true;
    const jobcontrol::Header header =
        jobcontrol::ReadHeader(bytes.view(0, kJobControlBytes), options);
    if (!header.ok() || !header.language) {
        AddJobControl(bytes.view(0, header.length), out, true);
        result.error = HeaderStop(header, size <= kJobControlBytes, size);
        return result;
    }
    result.language = *header.language;
    if (result.language == "VQL") {
        // The VQL reader reads the job control around the body itself.
        result.error = DumpVql(bytes, options, true, out);
        return result;
    }
    AddJobControl(bytes.view(0, header.length), out);
    if (result.language != "XL" && result.language != "POSTSCRIPT") {
        result.error = "the header enters a language the readers do not know: " + result.language;
        return result;
    }
    const bool xl = result.language == "XL";
    // The footer: the last two exit sequences and what stands between them.
    const size_t lastExit = size >= kUel.size() && bytes.has(size - kUel.size(), kUel)
                                ? size - kUel.size()
                                : JobBytes::npos;
    size_t footer = lastExit != JobBytes::npos ? bytes.rfind(kUel, lastExit) : JobBytes::npos;
    if (footer != JobBytes::npos && footer < header.length)
        footer = JobBytes::npos;
    if (footer != JobBytes::npos) {
        result.error = xl ? DumpXl(bytes, header.length, footer, false, names, out).error
                          : DumpPostScript(bytes, header.length, footer, out);
        if (!result.ok())
            return result;
        const std::string_view text = bytes.view(footer, size - footer);
        const jobcontrol::Footer read = jobcontrol::ReadFooter(text);
        if (!read.ok()) {
            result.error = "job control: " + read.errors.front();
            return result;
        }
        AddJobControl(text, out);
        return result;
    }

    // A job cut short (a file copied in part, a port that stopped) has no footer whole: its
    // body is read as far as it goes, up to what is left of the footer.
    BodyEnd body;
    if (xl) {
        body = DumpXl(bytes, header.length, size, true, names, out);
    } else {
        body.end = CutFooterStart(bytes, header.length);
        body.atEscape = body.end != JobBytes::npos;
        body.error = DumpPostScript(bytes, header.length, body.atEscape ? body.end : size, out);
    }
    const auto joined = [](const std::string& first, const std::string& then) {
        return first.empty() ? then : first + "; " + then;
    };
    if (body.atEscape) {
        // The footer's lines follow a body that read whole.
        const std::string cut = DumpCutFooter(bytes, body.end, body.error.empty(), out);
        if (!cut.empty()) {
            result.error = joined(body.error, cut);
            return result;
        }
        // An escape byte where no footer begins: no XL byte.
        body.error = "XL: at " + std::to_string(body.end) + ": undefined operator 0x1B";
    }
    result.error = joined(body.error, "job control: no footer after the header (the file ends "
                                      "at byte " +
                                          std::to_string(size) + ")");
    return result;
}

Dump DumpJob(const std::string& bytes, const Names& names) {
    Dump dump;
    HeldLines lines(dump.lines);
    const JobBytes in(bytes);
    const Result result = DumpJob(in, names, lines);
    dump.language = result.language;
    dump.error = result.error;
    return dump;
}

} // namespace jobdump
