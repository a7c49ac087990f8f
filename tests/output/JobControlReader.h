// A reader of the job-control part of a job for tests, written from the language and not from
// the writer: the header (the universal exit sequence, the JOB line first, then comment,
// SET, JOBATTR, ready-message and operator-message lines, free text, and the ENTER LANGUAGE
// line that ends it), the page-description data after it, and the footer (the exit sequence,
// extra lines, the EOJ line and the exit sequence again). It hands each line over classified,
// or says where and why the job-control text is not well formed.
//
// Free text is what the job-control language lets through untouched: a line that is no
// command, or what stands before the command of a line (free text glued to the next line).
// A quoted text holds no double quote and no control byte but tab. SET lines name the
// variables the language knows, and the further names a test expects (time-stamped
// assignments, media-type variables of a configuration).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace jobcontrol {

inline constexpr std::string_view kUel{"\x1B%-12345X"};
inline constexpr std::string_view kCrLf{"\r\n"};
inline constexpr std::string_view kPrefix{"@ZKM "};

// The SET variables of the language.
inline const std::set<std::string, std::less<>>& KnownSetNames() {
    static const std::set<std::string, std::less<>> names = {"QTY",
                                                             "RET",
                                                             "DUPLEX",
                                                             "BINDING",
                                                             "PRINTONBACKSIDE",
                                                             "CLEANING",
                                                             "SKIMTONE",
                                                             "PROCESSING",
                                                             "PROCESSINGTYPE",
                                                             "PROCESSINGOPTION",
                                                             "OUTBIN",
                                                             "FINISH",
                                                             "STAPLEOPTION",
                                                             "FINISHERTYPE",
                                                             "FINISHEROPTION",
                                                             "PAPER",
                                                             "TRAY1TEMP",
                                                             "HOLD",
                                                             "HOLDTYPE",
                                                             "HOLDKEY",
                                                             "USERNAME",
                                                             "JOBNAME",
                                                             "RESOLUTION",
                                                             "BITSPERPIXEL",
                                                             "EDGETOEDGE",
                                                             "PAGEPROTECT",
                                                             "PROCESSINGBOUNDARY"};
    return names;
}

// SET variables whose value is quoted.
inline bool IsQuotedSetName(std::string_view name) {
    return name == "HOLDKEY" || name == "USERNAME" || name == "JOBNAME";
}

enum class LineKind {
    kJob,             // JOB NAME="..."              value: the name
    kComment,         // COMMENT "..."               value: the text
    kSet,             // SET NAME=value              name, value (unquoted)
    kJobAttribute,    // SET JOBATTR="NameN=value"   name: NameN, value
    kReadyMessage,    // RDYMSG DISPLAY = "..."      value
    kOperatorMessage, // OPMSG DISPLAY = "..."       value
    kEnterLanguage,   // ENTER LANGUAGE=name         name
    kEndOfJob,        // EOJ NAME="..."              value
    kFreeText,        // anything else               value: the bytes, CR LF included if any
};

struct Line {
    LineKind kind = LineKind::kFreeText;
    std::string name;
    std::string value;
};

struct ReaderOptions {
    // SET names beyond the language's own that the test expects.
    std::set<std::string, std::less<>> extraSetNames;
    // Every SET name counts as known (a reader that shows a job rather than judging it).
    bool anySetName = false;
};

struct Header {
    std::vector<Line> lines;
    // The language entered, when the ENTER LANGUAGE line is there.
    std::optional<std::string> language;
    // The bytes the header takes.
    size_t length = 0;
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
    // "NAME=value" of each SET line, in order.
    std::vector<std::string> Sets() const {
        std::vector<std::string> sets;
        for (const Line& line : lines)
            if (line.kind == LineKind::kSet)
                sets.push_back(line.name + "=" + line.value);
        return sets;
    }
    // The lines of a kind, in order.
    std::vector<Line> Of(LineKind kind) const {
        std::vector<Line> found;
        for (const Line& line : lines)
            if (line.kind == kind)
                found.push_back(line);
        return found;
    }
};

struct Footer {
    // The extra lines, without CR LF.
    std::vector<std::string> extraLines;
    std::string jobName;
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }
};

struct Job {
    Header header;
    std::string body;
    Footer footer;
    std::vector<std::string> errors;

    bool ok() const { return errors.empty() && header.ok() && footer.ok(); }
};

namespace detail {

inline bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

inline bool IsQuotable(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte == '"'))
            return false;
    }
    return true;
}

// The text between the quotes that make up all of quoted; nothing when it is not so.
inline std::optional<std::string> Unquote(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return std::nullopt;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (!IsQuotable(inner))
        return std::nullopt;
    return std::string(inner);
}

// One command (the text after "@ZKM "), or an error.
inline std::optional<Line> ReadCommand(std::string_view command, const ReaderOptions& options,
                                       std::string& error) {
    struct Quoted {
        std::string_view head;
        LineKind kind;
    };
    static constexpr Quoted kQuoted[] = {
        {"JOB NAME=", LineKind::kJob},
        {"COMMENT ", LineKind::kComment},
        {"RDYMSG DISPLAY = ", LineKind::kReadyMessage},
        {"OPMSG DISPLAY = ", LineKind::kOperatorMessage},
        {"EOJ NAME=", LineKind::kEndOfJob},
    };
    for (const Quoted& form : kQuoted) {
        if (!StartsWith(command, form.head))
            continue;
        const std::optional<std::string> text = Unquote(command.substr(form.head.size()));
        if (!text) {
            error = "badly quoted text";
            return std::nullopt;
        }
        return Line{form.kind, "", *text};
    }
    if (StartsWith(command, "SET JOBATTR=")) {
        const std::optional<std::string> text = Unquote(command.substr(12));
        const size_t equals = text ? text->find('=') : std::string::npos;
        if (equals == std::string::npos) {
            error = "badly quoted job attribute";
            return std::nullopt;
        }
        const std::string name = text->substr(0, equals);
        if (name != "JobAcct1" && name != "JobAcct2" && name != "JobAcct3" && name != "JobAcct4") {
            error = "unknown job attribute " + name;
            return std::nullopt;
        }
        return Line{LineKind::kJobAttribute, name, text->substr(equals + 1)};
    }
    if (StartsWith(command, "SET ")) {
        const std::string_view assignment = command.substr(4);
        const size_t equals = assignment.find('=');
        if (equals == std::string_view::npos) {
            error = "SET without '='";
            return std::nullopt;
        }
        const std::string name(assignment.substr(0, equals));
        std::string_view value = assignment.substr(equals + 1);
        if (!options.anySetName && !KnownSetNames().count(name) &&
            !options.extraSetNames.count(name)) {
            error = "unknown SET name " + name;
            return std::nullopt;
        }
        if (IsQuotedSetName(name)) {
            const std::optional<std::string> text = Unquote(value);
            if (!text) {
                error = "badly quoted value of " + name;
                return std::nullopt;
            }
            return Line{LineKind::kSet, name, *text};
        }
        if (!IsQuotable(value)) {
            error = "control byte or quote in the value of " + name;
            return std::nullopt;
        }
        return Line{LineKind::kSet, name, std::string(value)};
    }
    if (StartsWith(command, "ENTER LANGUAGE="))
        return Line{LineKind::kEnterLanguage, std::string(command.substr(15)), ""};
    error = "unknown command";
    return std::nullopt;
}

} // namespace detail

// Reads the header at the start of bytes, up to and with its ENTER LANGUAGE line; without
// one, every whole line up to the end.
inline Header ReadHeader(std::string_view bytes, const ReaderOptions& options = {}) {
    Header header;
    if (!detail::StartsWith(bytes, kUel)) {
        header.errors.push_back("the header does not start with the exit sequence");
        return header;
    }
    size_t at = kUel.size();
    while (at < bytes.size() && !header.language) {
        const size_t end = bytes.find(kCrLf, at);
        if (end == std::string_view::npos) {
            header.errors.push_back("a line without CR LF at byte " + std::to_string(at));
            break;
        }
        std::string_view line = bytes.substr(at, end - at);
        const size_t lineNumber = header.lines.size();
        at = end + kCrLf.size();
        const size_t command = line.find(kPrefix);
        if (command == std::string_view::npos) {
            header.lines.push_back(
                {LineKind::kFreeText, "", std::string(line) + std::string(kCrLf)});
            continue;
        }
        if (command > 0)
            header.lines.push_back({LineKind::kFreeText, "", std::string(line.substr(0, command))});
        std::string error;
        std::optional<Line> read =
            detail::ReadCommand(line.substr(command + kPrefix.size()), options, error);
        if (!read) {
            header.errors.push_back("line " + std::to_string(lineNumber) + ": " + error);
            continue;
        }
        if ((read->kind == LineKind::kJob) != (lineNumber == 0))
            header.errors.push_back("line " + std::to_string(lineNumber) +
                                    ": the JOB line must be the first and the only one");
        if (read->kind == LineKind::kEndOfJob)
            header.errors.push_back("line " + std::to_string(lineNumber) + ": EOJ in a header");
        if (read->kind == LineKind::kEnterLanguage)
            header.language = read->name;
        header.lines.push_back(std::move(*read));
    }
    if (header.lines.empty())
        header.errors.push_back("no JOB line");
    header.length = at;
    return header;
}

// Reads a footer that is all of bytes.
inline Footer ReadFooter(std::string_view bytes) {
    Footer footer;
    if (!detail::StartsWith(bytes, kUel) || bytes.size() < 2 * kUel.size() ||
        bytes.substr(bytes.size() - kUel.size()) != kUel) {
        footer.errors.push_back("the footer is not framed by exit sequences");
        return footer;
    }
    std::string_view inner = bytes.substr(kUel.size(), bytes.size() - 2 * kUel.size());
    std::vector<std::string_view> lines;
    while (!inner.empty()) {
        const size_t end = inner.find(kCrLf);
        if (end == std::string_view::npos) {
            footer.errors.push_back("a footer line without CR LF");
            return footer;
        }
        lines.push_back(inner.substr(0, end));
        inner.remove_prefix(end + kCrLf.size());
    }
    if (lines.empty()) {
        footer.errors.push_back("no EOJ line");
        return footer;
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        footer.extraLines.emplace_back(lines[i]);
    std::string error;
    const std::string_view last = lines.back();
    std::optional<Line> eoj =
        detail::StartsWith(last, kPrefix)
            ? detail::ReadCommand(last.substr(kPrefix.size()), ReaderOptions{}, error)
            : std::nullopt;
    if (!eoj || eoj->kind != LineKind::kEndOfJob)
        footer.errors.push_back("the footer's last line is no EOJ line");
    else
        footer.jobName = eoj->value;
    return footer;
}

// Reads a whole job: the header, the data after it and the footer at its end.
inline Job ReadJob(std::string_view bytes, const ReaderOptions& options = {}) {
    Job job;
    job.header = ReadHeader(bytes, options);
    if (!job.header.language)
        job.errors.push_back("the header enters no language");
    const size_t lastUel = bytes.size() >= kUel.size() ? bytes.size() - kUel.size() : 0;
    const size_t footerStart = lastUel > 0 && bytes.substr(lastUel) == kUel
                                   ? bytes.rfind(kUel, lastUel - 1)
                                   : std::string_view::npos;
    if (footerStart == std::string_view::npos || footerStart < job.header.length) {
        job.errors.push_back("no footer after the header");
        return job;
    }
    job.body = std::string(bytes.substr(job.header.length, footerStart - job.header.length));
    job.footer = ReadFooter(bytes.substr(footerStart));
    return job;
}

} // namespace jobcontrol
