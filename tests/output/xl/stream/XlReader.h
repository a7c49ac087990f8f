// A reader of XL job streams for tests, written from the format and not from the library that
// writes it: the header line, then tagged values, attribute ids and operator bytes, each
// operator's attribute list checked against the forms the operators have (those of the
// operator functions and those the driver writes itself), the embedded data of the operators
// that take data, and the brackets (session, data source, page, image, pattern, scan, font
// header, characters, stream). It hands each operator with its attributes and data to the
// test, or says where and why the stream is not well formed. A stream of any size (the host's
// dump of a job file) is read in little memory when its data are not held and each operator
// goes to the reader's caller as it is read.
#pragma once

#include "tests/output/JobBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A tagged value.
struct XlValue {
    uint8_t tag = 0;
    // Arrays: the tag of the element count (0xC1, or 0xC0 in the padding comment).
    uint8_t countTag = 0;
    // Each element (one for a scalar, two for a pair, four for a box, the count for an
    // array): unsigned types zero-extended, signed types sign-extended, reals as their bit
    // patterns.
    std::vector<int64_t> numbers;
    // The elements of a real type as reals.
    std::vector<float> reals;
    // The payload after the tag (after the count for an array), as written.
    std::vector<uint8_t> bytes;

    int64_t number(size_t index = 0) const { return index < numbers.size() ? numbers[index] : 0; }
    float real(size_t index = 0) const { return index < reals.size() ? reals[index] : 0.0f; }
    std::string text() const { return {bytes.begin(), bytes.end()}; }
};

struct XlAttribute {
    uint8_t id = 0;
    XlValue value;
};

struct XlOperator {
    // 0xBA for a pass-through block.
    uint8_t code = 0;
    // Where the operator byte stands in the stream.
    size_t offset = 0;
    std::vector<XlAttribute> attributes;
    // Values without an attribute id (only operator 0x7E has them).
    std::vector<XlValue> bareValues;
    // Embedded data after a data length, the raw data of vendor extension 0x74711003, or the
    // bytes of a pass-through block: their length, and the bytes when they are held.
    bool hasData = false;
    size_t dataLength = 0;
    std::vector<uint8_t> data;

    const XlAttribute* find(uint8_t id) const {
        for (const XlAttribute& attribute : attributes)
            if (attribute.id == id)
                return &attribute;
        return nullptr;
    }
    // The value of attribute `id`, or an empty value (tag 0) when the operator has none.
    const XlValue& value(uint8_t id) const {
        static const XlValue none;
        const XlAttribute* attribute = find(id);
        return attribute ? attribute->value : none;
    }
    std::vector<uint8_t> ids() const {
        std::vector<uint8_t> result;
        for (const XlAttribute& attribute : attributes)
            result.push_back(attribute.id);
        return result;
    }
};

// One line of a scan-line block (operator 0xB9).
struct XlScanLine {
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t pairType = 0;
    std::vector<uint16_t> values;
};

struct XlStreamContents;

struct XlReadOptions {
    explicit XlReadOptions(bool whole = true) : wholeJob(whole) {}

    // A whole job: the header line comes first and every bracket is closed at the end. A
    // fragment has no header; an end may close a bracket opened before the fragment, and
    // brackets may stay open.
    bool wholeJob = true;
    // Whether an operator's data are held (XlOperator::data) or only measured; unheld, the
    // header's comment is held up to kHeldComment bytes too.
    bool holdData = true;
    // The contents once the header line is read (its numbers and comment), before any
    // operator.
    std::function<void(const XlStreamContents&)> afterHeader;
    // Each operator as it is read; operators given to it are not kept in the contents.
    std::function<void(const XlOperator&)> each;
    // A stream whose end is not known (a job cut short) ends at an escape byte (0x1B, no XL
    // byte) where an operator or a value would stand: the job-control footer after it.
    bool endAtEscape = false;
};

struct XlStreamContents {
    static constexpr size_t kHeldComment = 4096;

    bool ok = false;
    std::string error; // what is wrong, with its offset
    uint16_t major = 0;
    uint16_t minor = 0;
    std::string comment;
    size_t commentLength = 0; // held or not
    std::vector<XlOperator> operators;
    // Where the stream ended: its last byte's end, or the escape byte (endAtEscape).
    size_t end = 0;
    bool endedAtEscape = false;

    // The codes of the operators in order.
    std::vector<uint8_t> codes() const {
        std::vector<uint8_t> result;
        for (const XlOperator& op : operators)
            result.push_back(op.code);
        return result;
    }
};

namespace xlreader {

enum class DataRule {
    None,
    Embedded,      // a data length and that many bytes
    HalftoneCells, // optionally: a data length of width x height and the cells
    VendorData,    // as many raw bytes as attribute 0x92 says, with no length tag
};

struct FormAttribute {
    std::vector<uint8_t> tags; // the types allowed (more than one for the chosen advances)
    uint8_t id = 0;
    std::optional<int64_t> equals;   // a fixed value (a constant, or a vendor extension code)
    std::optional<int64_t> elements; // a fixed array length
};

struct Form {
    std::vector<FormAttribute> attributes;
    DataRule data = DataRule::None;
};

inline uint8_t tagOfName(const std::string& name) {
    static const std::map<std::string, uint8_t> tags = {
        {"U8", 0xC0},       {"U16", 0xC1},      {"U32", 0xC2},      {"S16", 0xC3},
        {"S32", 0xC4},      {"R32", 0xC5},      {"U8Array", 0xC8},  {"U16Array", 0xC9},
        {"U32Array", 0xCA}, {"S16Array", 0xCB}, {"S32Array", 0xCC}, {"R32Array", 0xCD},
        {"U8Pair", 0xD0},   {"U16Pair", 0xD1},  {"U32Pair", 0xD2},  {"S16Pair", 0xD3},
        {"S32Pair", 0xD4},  {"R32Pair", 0xD5},  {"U8Box", 0xE0},    {"U16Box", 0xE1},
        {"U32Box", 0xE2},   {"S16Box", 0xE3},   {"S32Box", 0xE4},   {"R32Box", 0xE5},
    };
    auto found = tags.find(name);
    return found == tags.end() ? 0 : found->second;
}

// A form written as "Type id [=value] [#elements], ...", ids and values in hexadecimal,
// alternative types joined by "|": "U16Pair 89, U8 86", "U8Array|S16Array AF",
// "U32 91 =74712002", "R32Array 0B #3".
inline Form form(const std::string& text, DataRule data = DataRule::None) {
    Form result;
    result.data = data;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> words;
        size_t w = 0;
        while (w < item.size()) {
            while (w < item.size() && item[w] == ' ')
                ++w;
            size_t stop = item.find(' ', w);
            if (stop == std::string::npos)
                stop = item.size();
            if (stop > w)
                words.push_back(item.substr(w, stop - w));
            w = stop;
        }
        if (words.size() < 2)
            continue;
        FormAttribute attribute;
        size_t t = 0;
        while (t <= words[0].size()) {
            size_t bar = words[0].find('|', t);
            if (bar == std::string::npos)
                bar = words[0].size();
            attribute.tags.push_back(tagOfName(words[0].substr(t, bar - t)));
            t = bar + 1;
        }
        attribute.id = static_cast<uint8_t>(std::stoul(words[1], nullptr, 16));
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i][0] == '=')
                attribute.equals =
                    static_cast<int64_t>(std::stoull(words[i].substr(1), nullptr, 16));
            else if (words[i][0] == '#')
                attribute.elements = std::stoll(words[i].substr(1));
        }
        result.attributes.push_back(attribute);
    }
    return result;
}

// The defined operator codes and attribute ids.
inline bool operatorDefined(uint8_t code) {
    static const std::vector<std::pair<int, int>> ranges = {
        {0x41, 0x44}, {0x46, 0x4C}, {0x4F, 0x56}, {0x5B, 0x82}, {0x84, 0x86},
        {0x91, 0x91}, {0x93, 0x93}, {0x95, 0x99}, {0x9B, 0x9B}, {0x9D, 0xA3},
        {0xA8, 0xAA}, {0xB0, 0xB6}, {0xB8, 0xB9}, {0xBF, 0xBF}};
    for (auto [first, last] : ranges)
        if (code >= first && code <= last)
            return true;
    return false;
}

inline bool attributeDefined(uint8_t id) {
    static const std::vector<std::pair<int, int>> ranges = {
        {0x01, 0x1C}, {0x21, 0x2D}, {0x2F, 0x36}, {0x41, 0x54}, {0x61, 0x69}, {0x6B, 0x73},
        {0x81, 0x82}, {0x86, 0x86}, {0x88, 0x8C}, {0x8F, 0x8F}, {0x91, 0xAD}, {0xAF, 0xB1}};
    for (auto [first, last] : ranges)
        if (id >= first && id <= last)
            return true;
    return false;
}

// The vendor extension forms: code and which values follow it.
inline std::vector<Form> vendorForms() {
    std::vector<Form> forms;
    auto code = [](uint32_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "U32 91 =%X", value);
        return std::string(text);
    };
    forms.push_back(form(code(0x74712002) + ", U8 93"));
    forms.push_back(form(code(0x74712001) + ", U8 93, U8 94"));
    forms.push_back(form(code(0x74711001) + ", U8 93, U16 94"));
    forms.push_back(form(code(0x74711002) + ", U8 93, U16 94"));
    forms.push_back(form(code(0x74711003) + ", U8 94, U16 93, U32 92", DataRule::VendorData));
    // Written by the driver itself: the colour map and halftone with one byte, the halftone
    // extensions with the code alone.
    forms.push_back(form(code(0x74711001) + ", U8 93"));
    forms.push_back(form(code(0x74711002) + ", U8 93"));
    forms.push_back(form(code(0x74712008)));
    forms.push_back(form(code(0x74712009)));
    // The table of extensions by form: 5 the code alone; 4 adds 0x97; 3 adds 0x96 to 0x93;
    // 2 adds 0x98 and 0x9B; 1 adds 0x98, 0x9A and 0x99.
    const std::vector<std::pair<uint32_t, int>> table = {
        {0x7471301B, 5}, {0x7471301C, 5}, {0x7471301D, 5}, {0x7471301E, 5}, {0x74713001, 4},
        {0x74713002, 4}, {0x74713003, 4}, {0x74713004, 4}, {0x74713005, 4}, {0x74713006, 4},
        {0x74713007, 4}, {0x74713008, 4}, {0x74713009, 3}, {0x7471300A, 2}, {0x7471300B, 3},
        {0x7471300C, 1}, {0x7471300D, 2}, {0x7471300E, 1}, {0x7471300F, 1}, {0x74713010, 3},
        {0x74713011, 3}, {0x74713012, 3}, {0x74713013, 3}, {0x74713014, 3}, {0x74713015, 3},
        {0x74713016, 3}, {0x74713017, 3}, {0x74713018, 3}, {0x74713019, 3}, {0x7471301A, 5}};
    for (auto [value, kind] : table) {
        std::string text = code(value);
        if (kind < 5)
            text += ", U32 97";
        if (kind < 4)
            text += ", U16 96, U16 95, U16 94, U16 93";
        if (kind < 3)
            text += ", U8 98";
        if (kind < 2)
            text += ", R32 9A, R32 99";
        if (kind == 2)
            text += ", U16 9B";
        forms.push_back(form(text));
    }
    return forms;
}

// Every form of every operator. 0x7E (two bare S16 values) and the pass-through block 0xBA
// are read apart.
inline const std::map<uint8_t, std::vector<Form>>& forms() {
    static const std::map<uint8_t, std::vector<Form>> table = [] {
        std::map<uint8_t, std::vector<Form>> t;
        const char* types[] = {"S16", "U16", "S32", "R32"};
        auto each = [&](uint8_t code, const std::string& pattern, DataRule data = DataRule::None) {
            // "$" stands for the suffix type.
            for (const char* type : types) {
                std::string text = pattern;
                for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$'))
                    text.replace(at, 1, type);
                t[code].push_back(form(text, data));
            }
        };
        t[0x41] = {form("U16Pair 89, U8 86"), form("U16Pair 89, U8 86, U8 8F")};
        for (uint8_t code :
             std::initializer_list<uint8_t>{0x42, 0x49, 0x51, 0x54, 0x5D, 0x60, 0x61, 0x69, 0x74,
                                            0x80, 0x84, 0x85, 0x86, 0xB2, 0xB5, 0xB6, 0xB8})
            t[code] = {form("")};
        t[0x43] = {form("U8 28, U8 25"),
                   form("U8 28, U16Pair 2F, U8 30"),
                   form("U8 28, U8 25, U8 26"),
                   form("U8 28, U16Pair 2F, U8 30, U8 26"),
                   form("U8 28, U8 25, U8Array 27, U8 26"),
                   form("U8 28, U16Pair 2F, U8 30, U8Array 27, U8 26")};
        // The driver's page begin: orientation, the media source when it changed, the media
        // type when it changed, then the size by name or as a custom size in inches.
        for (const char* source : {"", ", U8 26"})
            for (const char* type : {"", ", U8Array 27"})
                for (const char* size : {"", ", U8Array 25", ", R32Pair 2F, U8 30"})
                    t[0x43].push_back(form(std::string("U8 28") + source + type + size));
        t[0x44] = {form(""), form("U16 31"), form("U16 31, U8 26"), form("U8 26")};
        t[0x47] = {form("U8Array 81")};
        t[0x4A] = {form("U8Array 81")};
        t[0x48] = {form("U8 88"), form("U8 88, U8 82")};
        t[0x4B] = {form("U8Array 8A")};
        t[0x4F] = {form("U8Array A8, U8 A9")};
        t[0x50] = {form("U16 A7", DataRule::Embedded)};
        t[0x52] = {form("U8Array A8")};
        t[0x55] = {form("U8Array A8")};
        t[0x53] = {form("U16 A2, U32 A3", DataRule::Embedded)};
        t[0x56] = {form("U8 AD")};
        t[0x5B] = {form("U8Array 8B")};
        t[0x5C] = {form("U32 8C", DataRule::Embedded)};
        t[0x5E] = {form("U32 8C")};
        t[0x5F] = {form("U32 8C")};
        t[0x62] = {form("U8 53")};
        t[0x67] = {form("U8 53")};
        for (uint8_t code : std::initializer_list<uint8_t>{0x63, 0x79}) {
            t[code] = {form("R32 09"),           form("U8 09"),
                       form("S16 08"),           form("U16Pair 0D, S16 08"),
                       form("R32Array 0B #3"),   form("U8Array 0B #3"),
                       form("U8 0F, U8Array 0E")};
        }
        t[0x63].push_back(form("U8 04 =0"));
        t[0x79].push_back(form("U8 05 =0"));
        t[0x64] = {form("S16 A1"), form("R32 A1")};
        t[0x65] = {form("R32Pair A4")};
        t[0x66] = {form("S16Pair A5"), form("R32Pair A5")};
        each(0x68, "$Box 42, U8 53");
        t[0x6A] = {form("U8 03"), form("U8 03, U8 02, U8Array 06"),
                   form("U8 11, R32Array 12 #6, R32Array 13 #2, R32Array 14 #6, R32Array 15 #6"),
                   form("U8 16, R32 17, R32 18, R32 19, R32 1A, R32 1B, R32 1C")};
        t[0x6B] = {form("U8 86, R32Pair 89")};
        each(0x6B, "$Pair 4C");
        each(0x6C, "$Pair 4C");
        t[0x6D] = {form("U8 21"), form("U16Pair 32, U8 33, U8 22", DataRule::HalftoneCells),
                   form("U16Pair 32, U8 33, U8 22, U16Pair 23")};
        t[0x6E] = {form("U8 46")};
        t[0x6F] = {form("U8Array A8, R32 A6, U16 AA")};
        t[0x70] = {form("U16Array 4A"), form("U16Array 4A, U16 43"), form("U8 4E =0")};
        t[0x71] = {form("U8 47")};
        t[0x72] = {form("U8 48")};
        t[0x73] = {form("U16 49"), form("R32 49")};
        each(0x75, "$Pair 2A");
        t[0x76] = {form("S16 29"), form("R32 29")};
        t[0x77] = {form("R32Pair 2B")};
        t[0x78] = {form("U8 2D")};
        t[0x7C] = {form("U8 2D")};
        t[0x7A] = {form("U16 4B"), form("R32 4B")};
        t[0x7B] = {form("U8 2C")};
        t[0x7D] = {form("R32 B1")};
        t[0x7F] = {form("U8 54")};
        t[0x81] = {form("U8Array AC")};
        each(0x91, "$Box 42, $Pair 4F, $Pair 45, U8 41");
        for (uint8_t code : std::initializer_list<uint8_t>{0x93, 0x95}) {
            t[code] = {form("U16 4D, U8 50", DataRule::Embedded)};
            each(code, "$Pair 51, $Pair 52, $Pair 45");
        }
        for (uint8_t code : std::initializer_list<uint8_t>{0x96, 0x97, 0x9E, 0x9F})
            each(code, "$Box 42, $Pair 4F, $Pair 45");
        for (uint8_t code : std::initializer_list<uint8_t>{0x98, 0x99, 0xA0, 0xA1})
            each(code, "$Box 42");
        for (uint8_t code : std::initializer_list<uint8_t>{0x9B, 0x9D}) {
            t[code] = {form("U16 4D, U8 50", DataRule::Embedded)};
            each(code, "$Pair 45");
        }
        t[0xA2] = {form("S16Box 42, U16Pair 44"), form("U16Box 42, U16Pair 44"),
                   form("S32Box 42, U32Pair 44"), form("R32Box 42, R32Pair 44")};
        t[0xA3] = {form("S16Box 42, U16Pair 44"), form("U16Box 42, U16Pair 44"),
                   form("S32Box 42, S32Pair 44"), form("R32Box 42, R32Pair 44")};
        for (uint8_t code : std::initializer_list<uint8_t>{0xA8, 0xA9}) {
            for (const char* text : {"U8Array AB", "U16Array AB"}) {
                const std::string codes(text);
                t[code].push_back(form(codes + ", U8Array|S16Array AF"));
                t[code].push_back(form(codes + ", U8Array|S16Array B0"));
                t[code].push_back(form(codes + ", S16Array AF, S16Array B0"));
                t[code].push_back(form(codes));
            }
        }
        t[0xB0] = {form("U8 64, U8 62, U16 6C, U16 6B, U16Pair 67"),
                   form("U8 64, U8 62, U32 6C, U32 6B, U16Pair 67")};
        t[0xB1] = {form("U16 6D, U16 63, U8 65", DataRule::Embedded),
                   form("U32 6D, U32 63, U8 65", DataRule::Embedded),
                   form("U32 6D, U32 63, U8 65, U8 6E", DataRule::Embedded)};
        t[0xB3] = {form("U8 64, U8 62, U16 6C, U16 6B, U16Pair 67, S16 69, U8 68"),
                   form("U8 64, U8 62, U32 6C, U32 6B, U32Pair 67, S16 69")};
        t[0xB4] = {form("U16 6D, U16 63, U8 65", DataRule::Embedded),
                   form("U32 6D, U32 63, U8 65", DataRule::Embedded)};
        t[0xB9] = {form("", DataRule::Embedded), form("U16 73", DataRule::Embedded)};
        t[0x46] = vendorForms();
        return t;
    }();
    return table;
}

inline bool matches(const Form& form, const std::vector<XlAttribute>& attributes) {
    if (form.attributes.size() != attributes.size())
        return false;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const FormAttribute& wanted = form.attributes[i];
        const XlAttribute& got = attributes[i];
        if (wanted.id != got.id)
            return false;
        bool typeFits = false;
        for (uint8_t tag : wanted.tags)
            typeFits = typeFits || tag == got.value.tag;
        if (!typeFits)
            return false;
        if (wanted.equals && got.value.number() != *wanted.equals)
            return false;
        if (wanted.elements && static_cast<int64_t>(got.value.numbers.size()) != *wanted.elements)
            return false;
    }
    return true;
}

// The brackets: begin code, end code, and the data operators that stand inside them.
struct Bracket {
    uint8_t begin;
    uint8_t end;
    const char* name;
};

inline const std::vector<Bracket>& brackets() {
    static const std::vector<Bracket> list = {
        {0x41, 0x42, "session"},     {0x48, 0x49, "data source"}, {0x43, 0x44, "page"},
        {0xB0, 0xB2, "image"},       {0xB3, 0xB5, "pattern"},     {0xB6, 0xB8, "scan"},
        {0x4F, 0x51, "font header"}, {0x52, 0x54, "characters"},  {0x5B, 0x5D, "stream"}};
    return list;
}

// The bracket that an operator reading data belongs in, or 0.
inline uint8_t bracketOfRead(uint8_t code) {
    switch (code) {
    case 0xB1:
        return 0xB0;
    case 0xB4:
        return 0xB3;
    case 0xB9:
        return 0xB6;
    case 0x50:
        return 0x4F;
    case 0x53:
        return 0x52;
    case 0x5C:
        return 0x5B;
    default:
        return 0;
    }
}

class Reader {
public:
    // The stream from begin to end of the bytes; offsets count from the bytes' start.
    Reader(const JobBytes& bytes, size_t begin, size_t end, XlReadOptions options)
        : bytes_(bytes), size_(std::min(end, bytes.size())), options_(std::move(options)),
          at_(std::min(begin, size_)) {}

    XlStreamContents read() {
        XlStreamContents result;
        if (options_.wholeJob && !readHeader(result))
            return fail(result);
        if (options_.afterHeader)
            options_.afterHeader(result);
        if (!readBody(result) || !checkClosed())
            return fail(result);
        result.ok = true;
        result.end = at_;
        return result;
    }

private:
    XlStreamContents& fail(XlStreamContents& result) {
        result.ok = false;
        result.error = error_;
        result.end = at_;
        return result;
    }

    bool problem(size_t at, const std::string& what) {
        error_ = "at " + std::to_string(at) + ": " + what;
        return false;
    }

    static std::string hex(unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02X", value);
        return text;
    }

    bool has(size_t count) const { return count <= size_ - at_; }

    bool readDecimal(uint16_t& value) {
        const size_t start = at_;
        uint32_t number = 0;
        while (at_ < size_ && bytes_.byte(at_) >= '0' && bytes_.byte(at_) <= '9') {
            number = number * 10 + uint32_t(bytes_.byte(at_) - '0');
            if (number > 65535)
                return problem(start, "header number above 65535");
            ++at_;
        }
        if (at_ == start)
            return problem(start, "header number missing");
        if (at_ - start > 1 && bytes_.byte(start) == '0')
            return problem(start, "header number with a leading zero");
        value = static_cast<uint16_t>(number);
        return true;
    }

    bool literal(const char* text) {
        const size_t length = std::strlen(text);
        if (!has(length) || !bytes_.has(at_, std::string_view(text, length)))
            return problem(at_, std::string("expected \"") + text + "\"");
        at_ += length;
        return true;
    }

    bool readHeader(XlStreamContents& result) {
        if (!literal(") Tarn-VQL XL;") || !readDecimal(result.major) || !literal(";") ||
            !readDecimal(result.minor) || !literal(";Comment"))
            return false;
        const size_t end = bytes_.find('\x0A', at_);
        if (end == JobBytes::npos || end >= size_)
            return problem(at_, "header line without its line feed");
        result.commentLength = end - at_;
        result.comment =
            bytes_.substr(at_, options_.holdData ? result.commentLength
                                                 : std::min(result.commentLength,
                                                            XlStreamContents::kHeldComment));
        at_ = end + 1;
        return true;
    }

    static int elementSize(uint8_t tag) {
        switch (tag & 0x07) {
        case 0:
            return 1;
        case 1:
        case 3:
            return 2;
        default:
            return 4;
        }
    }

    static void decodeElement(XlValue& value, const uint8_t* at, int size) {
        uint32_t bits = 0;
        for (int i = size - 1; i >= 0; --i)
            bits = (bits << 8) | at[i];
        const uint8_t type = value.tag & 0x07;
        int64_t number = bits;
        if (type == 3)
            number = static_cast<int16_t>(bits);
        else if (type == 4)
            number = static_cast<int32_t>(bits);
        value.numbers.push_back(number);
        if (type == 5) {
            float real;
            std::memcpy(&real, &bits, sizeof real);
            value.reals.push_back(real);
        }
    }

    bool readValue(XlValue& value) {
        const size_t start = at_;
        value.tag = bytes_.byte(at_++);
        const uint8_t kind = value.tag & 0xF8;
        const uint8_t type = value.tag & 0x07;
        if (type > 5 || (kind != 0xC0 && kind != 0xC8 && kind != 0xD0 && kind != 0xE0))
            return problem(start, "unknown type tag " + hex(value.tag));
        const int size = elementSize(value.tag);
        size_t count = kind == 0xC0 ? 1 : kind == 0xD0 ? 2 : 4;
        if (kind == 0xC8) {
            if (!has(1))
                return problem(at_, "array without its count");
            value.countTag = bytes_.byte(at_++);
            const size_t countSize = value.countTag == 0xC1 ? 2 : value.countTag == 0xC0 ? 1 : 0;
            if (countSize == 0)
                return problem(at_ - 1, "array count tagged " + hex(value.countTag));
            if (!has(countSize))
                return problem(at_, "array count cut short");
            count = bytes_.byte(at_);
            if (countSize == 2)
                count |= static_cast<size_t>(bytes_.byte(at_ + 1)) << 8;
            at_ += countSize;
        }
        if (!has(count * size))
            return problem(start, "value " + hex(value.tag) + " cut short");
        const std::string payload = bytes_.substr(at_, count * size);
        value.bytes.assign(payload.begin(), payload.end());
        for (size_t i = 0; i < count; ++i)
            decodeElement(value, value.bytes.data() + i * size, size);
        at_ += count * size;
        return true;
    }

    bool readDataLength(uint32_t& length) {
        const uint8_t tag = bytes_.byte(at_);
        if (tag == 0xFB) {
            if (!has(2))
                return problem(at_, "data length cut short");
            length = bytes_.byte(at_ + 1);
            at_ += 2;
            return true;
        }
        if (!has(5))
            return problem(at_, "data length cut short");
        length = static_cast<uint32_t>(bytes_.byte(at_ + 1)) |
                 static_cast<uint32_t>(bytes_.byte(at_ + 2)) << 8 |
                 static_cast<uint32_t>(bytes_.byte(at_ + 3)) << 16 |
                 static_cast<uint32_t>(bytes_.byte(at_ + 4)) << 24;
        at_ += 5;
        return true;
    }

    bool takeData(XlOperator& op, uint32_t length) {
        if (!has(length))
            return problem(at_, "data of " + std::to_string(length) + " bytes cut short");
        op.hasData = true;
        op.dataLength = length;
        dataAt_ = at_;
        if (options_.holdData) {
            const std::string data = bytes_.substr(at_, length);
            op.data.assign(data.begin(), data.end());
        }
        at_ += length;
        return true;
    }

    bool nextIsDataLength() const {
        return at_ < size_ && (bytes_.byte(at_) == 0xFA || bytes_.byte(at_) == 0xFB);
    }

    // The data an operator's form says follow it, checked where the operator says how much.
    bool readData(XlOperator& op, const Form& form) {
        const size_t start = at_;
        uint32_t length = 0;
        switch (form.data) {
        case DataRule::None:
            if (nextIsDataLength())
                return problem(at_, "data after operator " + hex(op.code) + ", which takes none");
            return true;
        case DataRule::VendorData:
            return takeData(op, static_cast<uint32_t>(op.value(0x92).number()));
        case DataRule::HalftoneCells:
            if (!nextIsDataLength())
                return true;
            if (!readDataLength(length))
                return false;
            if (length != op.value(0x32).number(0) * op.value(0x32).number(1))
                return problem(start, "halftone cells of " + std::to_string(length) +
                                          " bytes for a matrix of another size");
            return takeData(op, length);
        case DataRule::Embedded:
            break;
        }
        if (!nextIsDataLength())
            return problem(at_, "operator " + hex(op.code) + " without its data length");
        if (!readDataLength(length) || !takeData(op, length))
            return false;
        return checkData(op, start);
    }

    // What the operator's attributes say of its data.
    bool checkData(const XlOperator& op, size_t start) {
        const size_t length = op.dataLength;
        if (op.code == 0x50 && length != static_cast<size_t>(op.value(0xA7).number()))
            return problem(start, "font header block of another length than attribute 0xA7");
        if (op.code == 0x53 && length != static_cast<size_t>(op.value(0xA3).number()))
            return problem(start, "character block of another length than attribute 0xA3");
        if ((op.code == 0x93 || op.code == 0x95 || op.code == 0x9B || op.code == 0x9D) &&
            op.find(0x4D)) {
            const int64_t pointType = op.value(0x50).number();
            const int64_t points = op.value(0x4D).number();
            if ((pointType == 1 && static_cast<int64_t>(length) != 2 * points) ||
                (pointType == 3 && static_cast<int64_t>(length) != 4 * points))
                return problem(start, "point list of " + std::to_string(length) + " bytes for " +
                                          std::to_string(points) + " points of type " +
                                          std::to_string(pointType));
        }
        if (op.code == 0xB9)
            return checkScanBlock(op, start);
        return true;
    }

    bool checkScanBlock(const XlOperator& op, size_t start) {
        size_t lines = 0;
        std::string why;
        if (!walkScanBlock(bytes_, dataAt_, op.dataLength, nullptr, lines, why))
            return problem(start, why);
        const XlAttribute* count = op.find(0x73);
        if (count == nullptr && lines != 1)
            return problem(start,
                           "scan block of " + std::to_string(lines) + " lines without their count");
        if (count != nullptr &&
            (count->value.number() < 2 || lines != static_cast<size_t>(count->value.number())))
            return problem(start, "scan block of " + std::to_string(lines) + " lines counted " +
                                      std::to_string(count->value.number()));
        return true;
    }

    // The scan records of the block of `length` bytes at `from`: counted, and each kept in
    // lines unless that is null.
    static bool walkScanBlock(const JobBytes& block, size_t from, size_t length,
                              std::vector<XlScanLine>* lines, size_t& count, std::string& why) {
        count = 0;
        if (length == 0 || block.byte(from) != 3) {
            why = "scan block without its leading byte 3";
            return false;
        }
        size_t at = 1;
        auto word = [&](size_t where) {
            return static_cast<uint16_t>(block.byte(from + where) | block.byte(from + where + 1)
                                                                        << 8);
        };
        while (at < length) {
            if (length - at < 7) {
                why = "scan record header cut short";
                return false;
            }
            XlScanLine line;
            line.x = word(at);
            line.y = word(at + 2);
            const size_t pairs = word(at + 4);
            line.pairType = block.byte(from + at + 6);
            at += 7;
            if (line.pairType != 0 && line.pairType != 2) {
                why = "scan record of pair type " + std::to_string(line.pairType);
                return false;
            }
            const size_t size = line.pairType == 0 ? 1 : 2;
            if (length - at < 2 * pairs * size) {
                why = "scan record values cut short";
                return false;
            }
            if (lines) {
                for (size_t i = 0; i < 2 * pairs; ++i)
                    line.values.push_back(size == 1 ? block.byte(from + at + i) : word(at + 2 * i));
                lines->push_back(line);
            }
            at += 2 * pairs * size;
            ++count;
        }
        return true;
    }

public:
    static bool decodeScanBlock(const std::vector<uint8_t>& block, std::vector<XlScanLine>& lines,
                                std::string& why) {
        const JobBytes bytes(block.data(), block.size());
        size_t count = 0;
        return walkScanBlock(bytes, 0, block.size(), &lines, count, why);
    }

private:
    bool enterOrLeave(const XlOperator& op) {
        for (const Bracket& bracket : brackets()) {
            if (op.code == bracket.begin) {
                for (uint8_t open : open_)
                    if (open == bracket.begin)
                        return problem(op.offset, std::string(bracket.name) + " begun twice");
                open_.push_back(bracket.begin);
                return true;
            }
            if (op.code == bracket.end) {
                if (open_.empty() && !options_.wholeJob)
                    return true;
                if (open_.empty() || open_.back() != bracket.begin)
                    return problem(op.offset, std::string(bracket.name) + " ended " +
                                                  (open_.empty() ? "without its begin"
                                                                 : "inside another bracket"));
                open_.pop_back();
                return true;
            }
        }
        const uint8_t inside = bracketOfRead(op.code);
        if (inside != 0 && (options_.wholeJob || !open_.empty()) &&
            (open_.empty() || open_.back() != inside))
            return problem(op.offset, "operator " + hex(op.code) + " outside its bracket");
        return true;
    }

    bool checkClosed() {
        if (!options_.wholeJob || open_.empty())
            return true;
        for (const Bracket& bracket : brackets())
            if (bracket.begin == open_.back())
                return problem(size_, std::string(bracket.name) + " not ended");
        return problem(size_, "bracket not ended");
    }

    static std::string describe(const std::vector<XlAttribute>& attributes) {
        std::string text;
        for (const XlAttribute& attribute : attributes)
            text += (text.empty() ? "" : ", ") + hex(attribute.value.tag) + " " + hex(attribute.id);
        return text.empty() ? "none" : text;
    }

    bool finishOperator(XlOperator& op, XlStreamContents& result) {
        if (op.code == 0x7E) {
            // Two bare S16 values and nothing else.
            if (!op.attributes.empty() || op.bareValues.size() != 2 ||
                op.bareValues[0].tag != 0xC3 || op.bareValues[1].tag != 0xC3)
                return problem(op.offset, "operator 0x7E takes two bare S16 values");
            if (nextIsDataLength())
                return problem(at_, "data after operator 0x7E, which takes none");
        } else {
            if (!op.bareValues.empty())
                return problem(op.offset,
                               "value without an attribute id before operator " + hex(op.code));
            auto known = forms().find(op.code);
            if (known == forms().end())
                return problem(op.offset, "operator " + hex(op.code) + " has no form");
            const Form* matched = nullptr;
            for (const Form& candidate : known->second)
                if (matches(candidate, op.attributes)) {
                    matched = &candidate;
                    break;
                }
            if (matched == nullptr)
                return problem(op.offset, "attributes (" + describe(op.attributes) +
                                              ") match no form of operator " + hex(op.code));
            if (!readData(op, *matched))
                return false;
        }
        if (!enterOrLeave(op))
            return false;
        hand(std::move(op), result);
        return true;
    }

    void hand(XlOperator&& op, XlStreamContents& result) {
        if (options_.each)
            options_.each(op);
        else
            result.operators.push_back(std::move(op));
    }

    bool readBody(XlStreamContents& result) {
        XlOperator op;
        std::optional<XlValue> pending;
        while (at_ < size_) {
            const uint8_t byte = bytes_.byte(at_);
            if (byte == 0x1B && options_.endAtEscape && !pending && op.attributes.empty() &&
                op.bareValues.empty()) {
                result.endedAtEscape = true;
                size_ = at_;
                break;
            }
            if (byte >= 0xC0 && byte <= 0xEF) {
                if (pending)
                    op.bareValues.push_back(std::move(*pending));
                pending.emplace();
                if (!readValue(*pending))
                    return false;
            } else if (byte == 0xF8) {
                if (!pending)
                    return problem(at_, "attribute id without a value");
                if (!has(2))
                    return problem(at_, "attribute id cut short");
                const uint8_t id = bytes_.byte(at_ + 1);
                if (!attributeDefined(id))
                    return problem(at_, "undefined attribute id " + hex(id));
                if (pending->countTag == 0xC0 && id != 0x81)
                    return problem(at_, "array count tagged U8 outside the comment data");
                op.attributes.push_back({id, std::move(*pending)});
                pending.reset();
                at_ += 2;
            } else if (byte == 0xFA || byte == 0xFB) {
                return problem(at_, "data length without an operator that takes data");
            } else if (byte == 0xBA) {
                if (pending || !op.attributes.empty() || !op.bareValues.empty())
                    return problem(at_, "pass-through block inside an operator's attributes");
                XlOperator block;
                block.code = 0xBA;
                block.offset = at_;
                if (!has(3))
                    return problem(at_, "pass-through block cut short");
                const uint32_t length = bytes_.byte(at_ + 1) | bytes_.byte(at_ + 2) << 8;
                at_ += 3;
                if (!takeData(block, length))
                    return false;
                hand(std::move(block), result);
            } else if (operatorDefined(byte)) {
                if (pending)
                    op.bareValues.push_back(std::move(*pending));
                pending.reset();
                op.code = byte;
                op.offset = at_++;
                if (!finishOperator(op, result))
                    return false;
                op = XlOperator();
            } else {
                return problem(at_, "undefined operator " + hex(byte));
            }
        }
        if (pending || !op.attributes.empty() || !op.bareValues.empty())
            return problem(size_, "attributes without their operator at the end");
        return true;
    }

    const JobBytes& bytes_;
    size_t size_;
    XlReadOptions options_;
    size_t at_ = 0;
    // Where the data of the operator last read start.
    size_t dataAt_ = 0;
    std::vector<uint8_t> open_;
    std::string error_;
};

} // namespace xlreader

// The stream from begin to end of the bytes (a job file's body); offsets count from the
// bytes' start.
inline XlStreamContents ReadXlStream(const JobBytes& bytes, size_t begin, size_t end,
                                     XlReadOptions options = XlReadOptions()) {
    return xlreader::Reader(bytes, begin, end, std::move(options)).read();
}

inline XlStreamContents ReadXlStream(const uint8_t* data, size_t size,
                                     XlReadOptions options = XlReadOptions()) {
    const JobBytes bytes(data, size);
    return ReadXlStream(bytes, 0, size, std::move(options));
}

inline XlStreamContents ReadXlStream(const std::vector<uint8_t>& bytes,
                                     XlReadOptions options = XlReadOptions()) {
    return ReadXlStream(bytes.data(), bytes.size(), options);
}

// A fragment: no header, brackets open before it or left open after it.
inline XlStreamContents ReadXlFragment(const std::vector<uint8_t>& bytes) {
    return ReadXlStream(bytes.data(), bytes.size(), XlReadOptions{false});
}

// The lines of a scan-line block; empty when the block is not well formed.
inline std::vector<XlScanLine> XlScanLinesOf(const XlOperator& op) {
    std::vector<XlScanLine> lines;
    std::string why;
    if (!xlreader::Reader::decodeScanBlock(op.data, lines, why))
        lines.clear();
    return lines;
}
