// The fonts command's view of a font data file (host/FontDataText.h declares what this layer
// gives the host program): the file decoded field by field where the font storage reads each
// (GFontStorageFile's directory, GDeviceFontFile's font record), and the font storage's own
// judgement of it.
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontDataDamage.h"
#include "fonts/storage/GDeviceFontFile.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Unicode.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using File = GDeviceFontFile;

uint32_t u16(const Bytes& b, size_t at) { return FontWordAt(b.data(), at); }
uint32_t u32(const Bytes& b, size_t at) { return FontDwordAt(b.data(), at); }
bool inside(const Bytes& b, uint64_t at, uint64_t n) {
    return at <= b.size() && n <= b.size() - at;
}

// Appends printf-style text, of any length (a name may run to 65,535 bytes).
[[gnu::format(printf, 2, 3)]] void add(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int n = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (n > 0) {
        const size_t at = out.size();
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
        if (c < 0x20 || c == u'"' || (asBytes && c >= 0x80)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            shown.append(escape, escape + std::char_traits<char>::length(escape));
        } else {
            shown += c;
        }
    }
    // Built by appending: GCC 12 at -O3 takes the inlined insert of a prefix for an overlapping
    // copy (-Wrestrict).
    std::string quoted = "\"";
    quoted += platform::Unicode::toUtf8(shown);
    quoted += '"';
    return quoted;
}

class Decoder {
public:
    Decoder(const Bytes& b, const std::string& indent) : b_(b), indent_(indent) {}

    std::string file(bool header);

private:
    void record(uint32_t index, uint32_t at);

    const Bytes& b_;
    const std::string& indent_;
    std::string out_;
};

// One font record, as a line (indented once more).
void Decoder::record(uint32_t index, uint32_t at) {
    std::string& out = out_;
    add(out, "%s  font %u at %u: ", indent_.c_str(), index, at);
    // As much as the readers take at once: the fixed part up to its first code.
    if (!inside(b_, at, File::RecordLength(1))) {
        add(out, "outside the file\n");
        return;
    }
    const uint32_t codes = u16(b_, at + File::kCodeCountAt);
    const uint32_t nameLength = u16(b_, at + File::kNameLengthAt);
    const uint32_t nameAt = u32(b_, at + File::kNameOffsetAt);
    const uint32_t selectionLength = u16(b_, at + File::kSelectionLengthAt);
    const uint32_t selectionAt = u32(b_, at + File::kSelectionOffsetAt);
    const bool nameInside = inside(b_, uint64_t(at) + nameAt, nameLength);
    const bool selectionInside = inside(b_, uint64_t(at) + selectionAt, selectionLength);
    const bool codesInside = inside(b_, at, File::RecordLength(codes));
    const uint8_t kind = b_[at + File::kKindAt];
    add(out, "%s",
        nameInside ? text(b_, at + nameAt, nameLength).c_str() : "(name outside the file)");
    add(out, " %s", kind & File::kSwitchedOff ? "off" : "on");
    add(out, " weight %u italic %u attribute 0x%02X kind %u height %u codes",
        u16(b_, at + File::kWeightAt), u16(b_, at + File::kItalicAt), b_[at + File::kAttributeAt],
        unsigned(kind & ~File::kSwitchedOff), u16(b_, at + File::kHeightAt));
    if (!codesInside)
        add(out, " (%u, outside the file)", codes);
    else if (codes == 0)
        add(out, " none (unusable)");
    else
        for (uint32_t c = 0; c < codes; ++c)
            add(out, " %u", u16(b_, at + File::kCodesAt + 2 * size_t(c)));
    add(out, " selection %s\n",
        selectionInside ? text(b_, at + selectionAt, selectionLength).c_str()
                        : "(outside the file)");
}

std::string Decoder::file(bool header) {
    std::string& out = out_;
    const char* in = indent_.c_str();
    if (b_.size() < File::kMinimumFileSize) {
        add(out, "%s%zu bytes: shorter than %u, no fonts\n", in, b_.size(),
            unsigned(File::kMinimumFileSize));
        return std::move(out_);
    }
    const uint32_t directory = u32(b_, File::kDirectoryLengthAt);
    const uint32_t count = u32(b_, File::kCountAt);
    if (header) {
        // The reserved word, which no reader uses, is the file's first.
        add(out, "%sreserved: 0x%08X\n", in, u32(b_, 0));
        add(out, "%sdirectory length: %u\n", in, directory);
    }
    if (File::kOffsetsAt + 4 * uint64_t(count) > directory || directory > b_.size()) {
        add(out, "%sdirectory of %u bytes for %u fonts does not fit the file (%zu bytes)\n", in,
            directory, count, b_.size());
        return std::move(out_);
    }
    add(out, "%srevision: %u\n", in, u32(b_, File::kRevisionAt));
    const uint32_t titleLength = u16(b_, File::kTitleLengthAt);
    const uint32_t titleAt = u32(b_, File::kTitleOffsetAt);
    const uint32_t creatorLength = u16(b_, File::kCreatorLengthAt);
    const uint32_t creatorAt = u32(b_, File::kCreatorOffsetAt);
    const bool titleInside = inside(b_, titleAt, titleLength);
    const bool creatorInside = inside(b_, creatorAt, creatorLength);
    add(out, "%stitle: %s\n", in,
        titleInside ? text(b_, titleAt, titleLength).c_str() : "(outside the file)");
    add(out, "%screator: %s\n", in,
        creatorInside ? text(b_, creatorAt, creatorLength).c_str() : "(outside the file)");
    if (header)
        add(out, "%sformat: 0x%08X\n", in, u32(b_, File::kFormatAt));
    add(out, "%sfonts: %u\n", in, count);
    for (uint32_t i = 0; i < count; ++i)
        record(i, u32(b_, File::kOffsetsAt + 4 * size_t(i)));
    if (header) {
        const size_t n = b_.size();
        const bool trailer = b_[n - 3] == 'T' && b_[n - 2] == 'N' && b_[n - 1] == 'D';
        add(out, "%strailer: %s\n", in, trailer ? "TND" : "missing");
    }
    return std::move(out_);
}

} // namespace

std::string describeFontDataFile(const std::vector<uint8_t>& bytes, const std::string& indent,
                                 bool header) {
    return Decoder(bytes, indent).file(header);
}

std::vector<std::string> fontDataDamage(const std::vector<uint8_t>& bytes) {
    return FontDataFileDamage(bytes.data(), bytes.size());
}
