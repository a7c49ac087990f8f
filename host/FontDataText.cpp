/*
 * Turns the bytes of a font data file into readable lines. describeFontDataFile builds a Decoder
 * over the bytes and the indent. Its file method checks the header and directory against the file
 * size, prints the header fields, then calls record for each directory entry. The Decoder holds
 * references to both inputs and gathers every line in one string, which file moves out as it
 * returns, so each Decoder serves one call of file. Every read goes through u16 and u32, which
 * check nothing themselves, so each caller proves the range with inside first.
 */
#include "host/FontDataText.h"
#include "host/HostText.h"
#include "platform/kernel/CodePage.h"

#include <cstdarg>
#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian reads with no bounds check: the caller must know that at + 1 (or at + 3 for u32)
// lies within b.
uint32_t u16(const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Whether n bytes from at fit in b. It is written as a subtraction so that a huge at or n cannot
// wrap around: with 100 bytes, at 90 and n 10 fit, but n 11 does not.
bool inside(const Bytes& b, uint64_t at, uint64_t n) {
    return at <= b.size() && n <= b.size() - at;
}

// Appends printf-style text, of any length (a name may run to 65,535 bytes).
[[gnu::format(printf, 2, 3)]] void add(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // The first call only measures and consumes the arguments, so the copy made above feeds the
    // second call. A zero or negative count (empty text or a formatting error) appends nothing.
    const int n = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (n > 0) {
        const size_t at = out.size();
        // One byte more for the zero that vsnprintf writes after the text, trimmed off again
        // below.
        out.resize(at + size_t(n) + 1);
        std::vsnprintf(out.data() + at, size_t(n) + 1, format, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
}

// A narrow text of the file (ANSI code page) as UTF-8 between quotes, control characters and
// quotes escaped (so the text ends at the next quote), up to its first zero within n bytes.
std::string text(const Bytes& b, size_t at, size_t n) {
    std::string narrow;
    // Stops at the first zero byte or after n bytes; the caller has checked that those n bytes lie
    // inside b.
    for (size_t i = 0; i < n && b[at + i]; ++i)
        narrow += char(b[at + i]);
    std::u16string wide;
    if (!narrow.empty()) {
        const int count =
            MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), nullptr, 0);
        wide.resize(size_t(count > 0 ? count : 0));
        if (count > 0)
            MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), wide.data(), count);
    }
    // The code page cannot be converted (the system has no converter for it): the bytes as
    // they are, escaped past ASCII, rather than no text.
    const bool asBytes = !narrow.empty() && wide.empty();
    if (asBytes)
        for (char c : narrow)
            wide += char16_t(static_cast<unsigned char>(c));
    std::u16string shown;
    for (char16_t c : wide) {
        // Example: the bytes A and 0x09 show as "A\x09", and a quote inside shows as \x22, so the
        // closing quote is always the last character.
        if (c < 0x20 || c == u'"' || (asBytes && c >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            shown += fromUtf8(escape);
        } else {
            shown += c;
        }
    }
    // Built by appending: GCC 12 at -O3 takes the inlined insert of a prefix for an overlapping
    // copy (-Wrestrict).
    std::string quoted = "\"";
    quoted += toUtf8(shown);
    quoted += '"';
    return quoted;
}

class Decoder {
public:
    Decoder(const Bytes& b, const std::string& indent) : b_(b), indent_(indent) {}

    std::string file(bool header);

private:
    void record(uint32_t index, uint32_t at);

    // References to the caller's bytes and indent, which must outlive the Decoder; out_ gathers
    // the lines.
    const Bytes& b_;
    const std::string& indent_;
    std::string out_;
};

// One font record, as a line (indented once more).
void Decoder::record(uint32_t index, uint32_t at) {
    std::string& out = out_;
    add(out, "%s  font %u at %u: ", indent_.c_str(), index, at);
    // The fixed part of a record ends with the code count at bytes 24 and 25, so 28 bytes must fit
    // before any field is read.
    if (!inside(b_, at, 28)) {
        add(out, "outside the file\n");
        return;
    }
    const uint32_t codes = u16(b_, at + 24);
    const uint32_t nameLength = u16(b_, at + 4), nameAt = u32(b_, at + 6);
    const uint32_t selectionLength = u16(b_, at + 10), selectionAt = u32(b_, at + 12);
    // Name and selection offsets count from the record's start, while the title and creator
    // offsets count from the file's start. The sum is taken in 64 bits so it cannot wrap.
    const bool nameInside = inside(b_, uint64_t(at) + nameAt, nameLength);
    const bool selectionInside = inside(b_, uint64_t(at) + selectionAt, selectionLength);
    // The codes follow the fixed part from byte 26, two bytes each: 3 codes need 32 bytes from the
    // record's start.
    const bool codesInside = inside(b_, at, 26 + 2 * uint64_t(codes));
    add(out, "%s",
        nameInside ? text(b_, at + nameAt, nameLength).c_str() : "(name outside the file)");
    // Byte 21 carries two things: a set top bit shows the font as off, and its low seven bits are
    // printed as the kind.
    add(out, " %s", b_[at + 21] & 0x80 ? "off" : "on");
    add(out, " weight %u italic %u attribute 0x%02X kind %u height %u codes", u16(b_, at + 16),
        u16(b_, at + 18), b_[at + 20], b_[at + 21] & 0x7Fu, u16(b_, at + 22));
    if (!codesInside)
        add(out, " (%u, outside the file)", codes);
    else if (codes == 0)
        add(out, " none (unusable)");
    else
        for (uint32_t c = 0; c < codes; ++c)
            add(out, " %u", u16(b_, at + 26 + 2 * c));
    add(out, " selection %s\n",
        selectionInside ? text(b_, at + selectionAt, selectionLength).c_str()
                        : "(outside the file)");
}

std::string Decoder::file(bool header) {
    std::string& out = out_;
    const char* in = indent_.c_str();
    // The header fields reach byte 31 and the directory starts at 32; a file under 36 bytes gets
    // only this one line.
    if (b_.size() < 36) {
        add(out, "%s%zu bytes: shorter than 36, no fonts\n", in, b_.size());
        return std::move(out_);
    }
    const uint32_t directory = u32(b_, 4), count = u32(b_, 28);
    if (header) {
        add(out, "%sreserved: 0x%08X\n", in, u32(b_, 0));
        add(out, "%sdirectory length: %u\n", in, directory);
    }
    // The directory of count four-byte offsets from byte 32 must fit within the stated directory
    // length, and that length within the file: 2 fonts need a directory length of at least 40.
    // Passing this check keeps every directory read in the loop below inside the file.
    if (32 + 4 * uint64_t(count) > directory || directory > b_.size()) {
        add(out, "%sdirectory of %u bytes for %u fonts does not fit the file (%zu bytes)\n", in,
            directory, count, b_.size());
        return std::move(out_);
    }
    add(out, "%srevision: %u\n", in, u32(b_, 8));
    const uint32_t titleLength = u16(b_, 12), titleAt = u32(b_, 14);
    const uint32_t creatorLength = u16(b_, 18), creatorAt = u32(b_, 20);
    const bool titleInside = inside(b_, titleAt, titleLength);
    const bool creatorInside = inside(b_, creatorAt, creatorLength);
    add(out, "%stitle: %s\n", in,
        titleInside ? text(b_, titleAt, titleLength).c_str() : "(outside the file)");
    add(out, "%screator: %s\n", in,
        creatorInside ? text(b_, creatorAt, creatorLength).c_str() : "(outside the file)");
    if (header)
        add(out, "%sformat: 0x%08X\n", in, u32(b_, 24));
    add(out, "%sfonts: %u\n", in, count);
    for (uint32_t i = 0; i < count; ++i)
        record(i, u32(b_, 32 + 4 * size_t(i)));
    if (header) {
        const size_t n = b_.size();
        // The file has at least 36 bytes here, so the last three bytes exist.
        const bool trailer = b_[n - 3] == 'T' && b_[n - 2] == 'N' && b_[n - 1] == 'D';
        add(out, "%strailer: %s\n", in, trailer ? "TND" : "missing");
    }
    return std::move(out_);
}

} // namespace

// A new Decoder for each call, so its gathered text starts empty.
std::string describeFontDataFile(const std::vector<uint8_t>& bytes, const std::string& indent,
                                 bool header) {
    return Decoder(bytes, indent).file(header);
}
