// A reader of VQL 5 jobs for tests, written from the job's published forms and not from the
// driver that writes them. It splits a job into job-control lines, escapes, DVL/2 commands
// and runs of plain bytes, and refuses what no part of the driver writes: an escape family
// and letter pair or a DVL/2 command and parameter count that the tables below do not hold,
// or escape data that the job does not carry in full.
//
// - The job-control part (the universal exit ESC "%-12345X" and the lines after it) is read by
//   the reader of job-control text (tests/output/JobControlReader.h): a header, whose JOB line
//   follows the exit, up to and with the line that enters a language; or a footer, up to the
//   next exit, which closes it. Each line (CR LF taken off) is an item of its own.
// - An escape is ESC "E", or ESC, a family and groups of an optional signed decimal value and
//   a letter (lower case continues, upper case ends); a "W" group is followed by as many data
//   bytes as its value says.
// - DVL/2 runs from ESC "%B" to ESC "%0A": two-letter commands with comma-separated numbers,
//   ended by ";" or by the next command; "PE" holds the flags "=" and "<" and polyline-encoded
//   numbers (8-bit form) up to ";"; "LB" text ends at byte 3.
//
// Each handler of the driver that writes an escape or a command adds it to the tables.
//
// A job of any size (the host's dump of a job file) is read in little memory when the data
// are not held and each item goes to the reader's caller as it is read.
#pragma once

#include "tests/output/JobBytes.h"
#include "tests/output/JobControlReader.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vqlreader {

// Escape families, longest first where one begins another.
inline const std::vector<std::string>& Families() {
    static const std::vector<std::string> families = {"&l", "*p", "*t", "*r", "*b", "*c", "*v",
                                                      "*o", "*l", "&a", "&u", "&b", "&p", "&f",
                                                      "&n", "&t", "&c", "(s", ")s", "(",  "%"};
    return families;
}

// The family and (upper-case) letter pairs the driver writes.
inline const std::set<std::pair<std::string, char>>& EscapeLetters() {
    static const std::set<std::pair<std::string, char>> letters = {
        // Job start, print mode and finish, page end, orientation, print model.
        {"*l", 'R'},
        {"&u", 'D'},
        {"*t", 'R'},
        {"*o", 'M'},
        {"&b", 'F'},
        {"&l", 'X'},
        {"&l", 'O'},
        {"&p", 'S'},
        // Cursor, the raster state that waits for the printer's own level.
        {"*p", 'X'},
        {"*p", 'Y'},
        {"*l", 'O'},
        {"*v", 'N'},
        {"*v", 'O'},
        // Page set-up: duplex, source, media type (by number or by name), paper and the
        // custom paper's size, registration, side margins and command, the page's top
        // margin, the frame, the text origin, the edge-to-edge block; the transform's
        // rotation.
        {"&l", 'S'},
        {"&l", 'H'},
        {"&l", 'M'},
        {"&n", 'W'},
        {"&a", 'P'},
        {"&l", 'A'},
        {"&f", 'I'},
        {"&f", 'J'},
        {"&f", 'F'},
        {"&f", 'G'},
        {"&l", 'U'},
        {"&l", 'Z'},
        {"&a", 'W'},
        {"&l", 'E'},
        {"*p", 'R'},
        {"*c", 'X'},
        {"*c", 'Y'},
        {"*c", 'T'},
        {"&l", 'C'},
        {"&a", 'L'},
        // Raster graphics: presentation, source size and start, destination size in
        // decipoints, compression and transfers, end; palettes (entries, definitions,
        // rendering); user patterns and the fills that select them.
        {"*r", 'F'},
        {"*r", 'S'},
        {"*r", 'T'},
        {"*r", 'A'},
        {"*r", 'C'},
        {"*t", 'H'},
        {"*t", 'V'},
        {"*t", 'J'},
        {"*b", 'M'},
        {"*b", 'W'},
        {"*v", 'A'},
        {"*v", 'B'},
        {"*v", 'C'},
        {"*v", 'I'},
        {"*v", 'S'},
        {"*v", 'T'},
        {"*v", 'W'},
        {"&p", 'I'},
        {"&p", 'C'},
        {"*o", 'W'},
        {"&b", 'M'},
        {"*c", 'G'},
        {"*c", 'W'},
        // Soft fonts: a font's id and its deletion, headers and characters, the soft font's
        // selection (symbol set, spacing, pitch, height, style, stroke weight, id), the text
        // path and parsing, and transparent print data.
        {"*c", 'D'},
        {"*c", 'F'},
        {"*c", 'E'},
        {")s", 'W'},
        {"(s", 'W'},
        {"(s", 'V'},
        {"(s", 'P'},
        {"(s", 'H'},
        {"(s", 'T'},
        {"(s", 'S'},
        {"(s", 'B'},
        {"&c", 'T'},
        {"&t", 'P'},
        {"&p", 'X'},
        // DVL/2 in and out, and the universal exit of the job-control writer.
        {"%", 'B'},
        {"%", 'A'},
        {"%", 'X'}};
    return letters;
}

// ESC "(" with a symbol set (its number and letter) or a soft font's id ("X").
inline bool IsSymbolSetLetter(const std::string& family, char letter) {
    return family == "(" && letter >= 'A' && letter <= 'Z';
}

// Escapes whose value counts the data bytes that follow: "W" groups, and transparent print
// data (ESC "&p" n "X").
inline bool CarriesData(const std::string& family, char letter) {
    return letter == 'W' || (family == "&p" && letter == 'X');
}

// The parameter counts a DVL/2 command is written with: any of a set, any positive multiple
// of a step, or any count from a least one.
struct VectorArity {
    std::set<size_t> counts;
    size_t step = 0;
    size_t from = SIZE_MAX;

    bool Accepts(size_t n) const {
        return counts.count(n) || (step && n && n % step == 0) || n >= from;
    }
};

// The DVL/2 commands and the parameter counts they are written with.
inline const std::map<std::string, VectorArity>& VectorCommands() {
    static const std::map<std::string, VectorArity> commands = {
        // The set-up of a page and the pending vector state.
        {"SC", {{5}}},
        {"RO", {{0, 1}}},
        {"IR", {{4}}},
        {"WU", {{0}}},
        {"AC", {{2}}},
        {"SP", {{1}}},
        {"PP", {{1}}},
        {"PW", {{1}}},
        {"TD", {{1}}},
        {"IW", {{0, 4}}},
        // Text: symbol set and font, direction, label origin and mode, the current font,
        // the scalable size.
        {"SB", {{0, 1}}},
        {"DI", {{0, 2}}},
        {"LO", {{1}}},
        {"LM", {{0, 1}}},
        {"FI", {{1}}},
        {"SD", {{2}}},
        {"SS", {{0}}},
        {"MC", {{2}}},
        {"TR", {{1}}},
        // Line ends and joins; dashes (a kind and the lengths) and the line type.
        {"LA", {{2, 4}}},
        {"UL", {{}, 0, 1}},
        {"LT", {{0, 3}}},
        // Figures: pen up and down, rectangles, arcs, Bezier curves (three points each),
        // polygon mode, fill and edge.
        {"PU", {{2}}},
        {"PD", {{0, 2}}},
        {"RR", {{2}}},
        {"RQ", {{2}}},
        {"AA", {{3}}},
        {"BZ", {{}, 6}},
        {"PM", {{1}}},
        {"FP", {{1}}},
        {"EP", {{0}}},
        // Colours: screened vectors, pen colour, fill type (a pattern's number after it)
        // and the current fill.
        {"SV", {{2}}},
        {"PC", {{4}}},
        {"FT", {{1, 2}}},
        {"CF", {{1}}}};
    return commands;
}

} // namespace vqlreader

struct VqlGroup {
    std::string value; // as written, possibly empty
    char letter = 0;   // as written
};

struct VqlItem {
    enum Kind { kJobControl, kEscape, kVector, kBytes };
    Kind kind = kBytes;
    size_t offset = 0;
    // Escape: the family ("E" for the reset); DVL/2: the command.
    std::string name;
    std::vector<VqlGroup> groups;
    // DVL/2 parameters as written; for "PE" the flags and the decoded numbers in order.
    std::vector<std::string> params;
    // Escape data, "LB" text, a job-control line (without CR LF), or plain bytes; their
    // length, held whole or not (VqlReadOptions::holdData).
    std::string data;
    size_t dataLength = 0;

    // One line: "ESC&l1X", "ESC*b3W[3]", "SC0,1.6934,0,-1.6934,2", "PE<,100,200", "LBtext",
    // "@ZKM ...", "bytes[200]".
    std::string Text() const {
        switch (kind) {
        case kJobControl:
            return data;
        case kEscape: {
            std::string text = "ESC" + name;
            for (const VqlGroup& group : groups)
                text += group.value + group.letter;
            if (!groups.empty() && vqlreader::CarriesData(name, groups.back().letter))
                text += "[" + std::to_string(dataLength) + "]";
            return text;
        }
        case kVector: {
            std::string text = name;
            if (name == "LB")
                return text + data;
            for (size_t i = 0; i < params.size(); ++i)
                text += (i ? "," : "") + params[i];
            return text;
        }
        default: {
            bool printable = true;
            for (unsigned char c : data)
                printable = printable && c >= 0x20 && c < 0x7F;
            return printable ? data : "bytes[" + std::to_string(data.size()) + "]";
        }
        }
    }
};

struct VqlReadOptions {
    // Plain bytes and "LB" text held beyond it only when data are held.
    static constexpr size_t kHeldText = size_t{64} << 10;

    // Whether the data of the items are held whole (VqlItem::data); unheld, escape data are
    // only measured, and plain bytes and "LB" text are held up to kHeldText bytes.
    bool holdData = true;
    // Each item as it is read; items given to it are not kept in the job.
    std::function<void(const VqlItem&)> each;
};

struct VqlJob {
    std::vector<VqlItem> items;
    std::string error;
    size_t errorOffset = 0;

    bool ok() const { return error.empty(); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const VqlItem& item : items)
            texts.push_back(item.Text());
        return texts;
    }
    // The items of DVL/2 or escapes only, as text.
    std::vector<std::string> TextsOf(VqlItem::Kind kind) const {
        std::vector<std::string> texts;
        for (const VqlItem& item : items)
            if (item.kind == kind)
                texts.push_back(item.Text());
        return texts;
    }
};

class VqlReader {
public:
    using EscapeLetters = std::set<std::pair<std::string, char>>;

    // `more` names family and letter pairs to accept beside the driver's own; `jobControl`
    // what the job-control reader is to accept beside the language's own.
    static VqlJob Read(const std::string& bytes, const EscapeLetters& more = {},
                       const jobcontrol::ReaderOptions& jobControl = {}) {
        const JobBytes in(bytes);
        return Read(in, more, jobControl, {});
    }
    static VqlJob Read(const JobBytes& bytes, const EscapeLetters& more,
                       const jobcontrol::ReaderOptions& jobControl, const VqlReadOptions& options) {
        VqlReader reader(bytes, more, jobControl, options);
        reader.ReadAll();
        return std::move(reader.job_);
    }

private:
    static constexpr char kEscape = 0x1B;
    // No number the driver writes comes near it.
    static constexpr size_t kLongestNumber = 32;
    enum Mode { kVql, kVector };

    VqlReader(const JobBytes& bytes, const EscapeLetters& more,
              const jobcontrol::ReaderOptions& jobControl, const VqlReadOptions& options)
        : in_(bytes), more_(more), jobControl_(jobControl), options_(options) {}

    void Hand(VqlItem&& item) {
        if (options_.each)
            options_.each(item);
        else
            job_.items.push_back(std::move(item));
    }

    // The text (plain bytes, "LB" text) of `length` bytes at `at`, as much as is held.
    std::string HeldText(size_t at, size_t length) const {
        return in_.substr(at,
                          options_.holdData ? length : std::min(length, VqlReadOptions::kHeldText));
    }

    // Takes a number's characters (a sign, digits and points) from at_ on; false when there
    // are more than any number the driver writes.
    bool SkipNumber(size_t start) {
        if (at_ < in_.size() && (in_[at_] == '-' || in_[at_] == '+'))
            ++at_;
        while (at_ < in_.size() &&
               (std::isdigit(static_cast<unsigned char>(in_[at_])) || in_[at_] == '.')) {
            if (at_ - start >= kLongestNumber)
                return Fail("a number of more than " + std::to_string(kLongestNumber) +
                                " characters",
                            start);
            ++at_;
        }
        return true;
    }

    bool Fail(const std::string& why, size_t at) {
        if (job_.error.empty()) {
            job_.error = why;
            job_.errorOffset = at;
        }
        return false;
    }

    void ReadAll() {
        while (at_ < in_.size()) {
            bool read = false;
            if (in_[at_] == kEscape)
                read = ReadEscape();
            else if (mode_ == kVector)
                read = ReadVectorCommand();
            else
                read = ReadBytes();
            if (!read)
                return;
        }
        if (mode_ == kVector)
            Fail("the job ends inside DVL/2", at_);
    }

    bool ReadBytes() {
        VqlItem item;
        item.offset = at_;
        const size_t end = std::min(in_.find(kEscape, at_), in_.size());
        item.dataLength = end - at_;
        item.data = HeldText(at_, item.dataLength);
        at_ = end;
        Hand(std::move(item));
        return true;
    }

    // The job-control part after the exit at `uel` (already an item): the header or the
    // footer as the job-control reader reads it, each line an item.
    bool ReadJobControl(size_t uel) {
        const std::string_view rest = in_.view(uel, JobBytes::npos);
        const std::string_view uelText = jobcontrol::kUel;
        size_t end = 0;
        bool footer = false;
        if (jobcontrol::detail::StartsWith(rest.substr(uelText.size()), "@ZKM JOB ")) {
            const jobcontrol::Header header = jobcontrol::ReadHeader(rest, jobControl_);
            if (!header.ok())
                return Fail("job control: " + header.errors.front(), uel);
            if (!header.language)
                return Fail("a job-control header that enters no language", uel);
            end = uel + header.length;
        } else {
            const size_t closing = in_.find(uelText, at_);
            if (closing == std::string::npos)
                return Fail("a job-control footer without its closing exit", uel);
            const jobcontrol::Footer read =
                jobcontrol::ReadFooter(in_.view(uel, closing + uelText.size() - uel));
            if (!read.ok())
                return Fail("job control: " + read.errors.front(), uel);
            end = closing;
            footer = true;
        }
        while (at_ < end) {
            const size_t lineEnd = in_.find("\r\n", at_);
            VqlItem item;
            item.kind = VqlItem::kJobControl;
            item.offset = at_;
            item.data = in_.substr(at_, lineEnd - at_);
            item.dataLength = item.data.size();
            at_ = lineEnd + 2;
            Hand(std::move(item));
        }
        if (footer) {
            VqlItem closing;
            closing.kind = VqlItem::kEscape;
            closing.offset = at_;
            closing.name = "%";
            closing.groups.push_back({"-12345", 'X'});
            Hand(std::move(closing));
            at_ += uelText.size();
        }
        return true;
    }

    bool ReadEscape() {
        VqlItem item;
        item.kind = VqlItem::kEscape;
        item.offset = at_++;
        if (at_ < in_.size() && in_[at_] == 'E') {
            ++at_;
            item.name = "E";
            Hand(std::move(item));
            return true;
        }
        for (const std::string& family : vqlreader::Families()) {
            if (in_.has(at_, family)) {
                item.name = family;
                break;
            }
        }
        if (item.name.empty())
            return Fail("an escape of no known family", item.offset);
        at_ += item.name.size();
        for (;;) {
            VqlGroup group;
            const size_t start = at_;
            if (!SkipNumber(start))
                return false;
            group.value = in_.substr(start, at_ - start);
            if (at_ >= in_.size() || !std::isalpha(static_cast<unsigned char>(in_[at_])))
                return Fail("an escape group without its letter", start);
            group.letter = in_[at_++];
            const char upper = char(std::toupper(static_cast<unsigned char>(group.letter)));
            if (!vqlreader::EscapeLetters().count({item.name, upper}) &&
                !vqlreader::IsSymbolSetLetter(item.name, upper) && !more_.count({item.name, upper}))
                return Fail("no template writes ESC" + item.name + " with " + upper, start);
            item.groups.push_back(group);
            if (vqlreader::CarriesData(item.name, group.letter)) {
                const long count = std::strtol(group.value.c_str(), nullptr, 10);
                if (count < 0 || size_t(count) > in_.size() - at_)
                    return Fail("escape data shorter than its count", start);
                item.dataLength = size_t(count);
                if (options_.holdData)
                    item.data = in_.substr(at_, size_t(count));
                at_ += size_t(count);
            }
            if (std::isupper(static_cast<unsigned char>(group.letter)))
                break;
        }
        if (item.name == "%") {
            const char letter = item.groups.back().letter;
            if (letter == 'B')
                mode_ = kVector;
            else if (letter == 'A')
                mode_ = kVql;
            else if (letter != 'X' || item.groups.back().value != "-12345")
                return Fail("an unknown ESC% sequence", item.offset);
        } else if (mode_ == kVector) {
            return Fail("an escape inside DVL/2", item.offset);
        }
        const bool exit = item.name == "%" && item.groups.back().letter == 'X';
        const size_t offset = item.offset;
        Hand(std::move(item));
        return exit ? ReadJobControl(offset) : true;
    }

    bool ReadVectorCommand() {
        VqlItem item;
        item.kind = VqlItem::kVector;
        item.offset = at_;
        if (in_[at_] == ';') {
            ++at_;
            return true;
        }
        if (in_.size() - at_ < 2 || !std::isupper(static_cast<unsigned char>(in_[at_])) ||
            !std::isupper(static_cast<unsigned char>(in_[at_ + 1])))
            return Fail("DVL/2 that is no command", at_);
        item.name = in_.substr(at_, 2);
        at_ += 2;
        if (item.name == "LB") {
            const size_t end = in_.find('\x03', at_);
            if (end == std::string::npos)
                return Fail("a label without its end", item.offset);
            item.dataLength = end - at_;
            item.data = HeldText(at_, item.dataLength);
            at_ = end + 1;
            Hand(std::move(item));
            return true;
        }
        if (item.name == "PE")
            return ReadPolylineEncoded(std::move(item));
        const auto command = vqlreader::VectorCommands().find(item.name);
        if (command == vqlreader::VectorCommands().end())
            return Fail("no template writes DVL/2 " + item.name, item.offset);
        while (at_ < in_.size() && in_[at_] != ';' && in_[at_] != kEscape &&
               !std::isupper(static_cast<unsigned char>(in_[at_]))) {
            const size_t start = at_;
            if (!SkipNumber(start))
                return false;
            if (at_ == start)
                return Fail("a DVL/2 parameter that is no number", start);
            item.params.push_back(in_.substr(start, at_ - start));
            if (at_ < in_.size() && in_[at_] == ',')
                ++at_;
        }
        if (at_ < in_.size() && in_[at_] == ';')
            ++at_;
        if (!command->second.Accepts(item.params.size()))
            return Fail("DVL/2 " + item.name + " with " + std::to_string(item.params.size()) +
                            " parameters",
                        item.offset);
        Hand(std::move(item));
        return true;
    }

    bool ReadPolylineEncoded(VqlItem item) {
        uint64_t code = 0;
        unsigned shift = 0;
        bool inNumber = false;
        while (at_ < in_.size() && in_[at_] != ';') {
            const auto byte = static_cast<unsigned char>(in_[at_]);
            if (!inNumber && (byte == '=' || byte == '<')) {
                item.params.emplace_back(1, char(byte));
            } else if (byte >= 63 && byte <= 126 && shift < 60) {
                code |= uint64_t(byte - 63) << shift;
                shift += 6;
                inNumber = true;
            } else if (byte >= 191 && byte <= 254 && shift < 60) {
                code |= uint64_t(byte - 191) << shift;
                const int64_t magnitude = int64_t(code >> 1);
                item.params.push_back(std::to_string(code & 1 ? -magnitude : magnitude));
                code = 0;
                shift = 0;
                inNumber = false;
            } else {
                return Fail("a byte outside a polyline-encoded number", at_);
            }
            ++at_;
        }
        if (at_ >= in_.size() || inNumber)
            return Fail("a PE command without its end", item.offset);
        ++at_;
        Hand(std::move(item));
        return true;
    }

    const JobBytes& in_;
    const EscapeLetters& more_;
    const jobcontrol::ReaderOptions& jobControl_;
    const VqlReadOptions& options_;
    size_t at_ = 0;
    Mode mode_ = kVql;
    VqlJob job_;
};
