/*
 * Reads, checks, shows and edits a printer settings record: a DEVMODEW public part of dmSize bytes
 * followed by dmDriverExtra bytes of private part. checkRecord's size rules guard every reader
 * here: readRecordFile trims a file's bytes to the size the record claims, and describeRecord
 * shows the public fields, then the private header at fixed offsets, then the zlib-compressed
 * settings. After inflating, it hands the settings to TreeText, which walks the tagged tree
 * recursively and writes one indented line per item, with a line in parentheses wherever it meets
 * damage. The kPublicFields table is the one list of field names, offsets and widths behind
 * describing, setting, naming and comparing fields, so the names match in all of them.
 */
#include "host/RecordText.h"
#include "host/HostText.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/OutsideFile.h"
#include "platform/store/Spooler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <zlib.h>

namespace {

// The private header: the offsets of its fields from the record's start.
constexpr size_t kRecordSizeAt = 220;
constexpr size_t kHeaderSizeAt = 222;
constexpr size_t kDriverTagAt = 224;
constexpr size_t kDriverTagSize = 32;
constexpr size_t kDocumentStampAt = 256;
constexpr size_t kTimeZoneStampAt = 260;
constexpr size_t kFormatAt = 262;
constexpr size_t kVersionAt = 264;
constexpr size_t kDataLengthAt = 266;
constexpr size_t kCapacityAt = 268;
// The header runs from kRecordSizeAt to kDataAt, 50 bytes, and describeRecord reads it only when
// the private part holds at least that many.
constexpr size_t kDataAt = 270;
// No settings tree inflates to more than this.
constexpr uLong kMostInflated = uLong{64} * 1024;

// Little-endian whatever the host's order: the bytes 0x34 0x12 read as 0x1234.
uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Two little-endian words, low one first: the bytes 01 00 02 00 read as 0x00020001.
uint32_t dword(const uint8_t* p) { return uint32_t(word(p)) | uint32_t(word(p + 2)) << 16; }

// Fills a printf pattern with one value; snprintf cuts anything past 63 characters.
std::string format(const char* pattern, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// A wide text of a fixed-size field, up to its terminator.
std::string fieldText(const WCHAR* field, size_t count) {
    // Stops at count when the field has no terminator, so a name that fills the whole field still
    // reads.
    size_t n = 0;
    while (n < count && field[n])
        ++n;
    return toUtf8(std::u16string(field, n));
}

// A narrow text as a person reads it: in the machine's code page, as the driver wrote it,
// with control characters escaped; bytes the code page does not read are escaped too.
std::string quoted(const uint8_t* text, size_t n) {
    // The conversion API takes an int length, so longer texts are capped at 0x7FFFFFFF bytes.
    const int length = int(std::min<size_t>(n, 0x7FFFFFFF));
    const auto* bytes = reinterpret_cast<const char*>(text);
    // The first call only counts UTF-16 units. MB_ERR_INVALID_CHARS makes it answer 0 for a byte
    // the code page does not map, and an empty text also gives 0: both take the byte-wise form
    // below, which shows an empty text as a pair of quotes.
    const int units =
        length ? MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0) : 0;
    if (units > 0) {
        std::u16string wide(size_t(units), u'\0');
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, wide.data(), units);
        std::string out = "\"";
        for (char16_t c : wide) {
            if (c == u'"' || c == u'\\')
                out += std::string("\\") + char(c);
            else if (c < 0x20 || c == 0x7F)
                out += format("\\x%02x", c);
            else
                out += toUtf8(std::u16string(1, c));
        }
        return out + "\"";
    }
    // Byte by byte, printable ASCII as it is and anything else as an escape: 0xE9 becomes \xe9.
    std::string out = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = text[i];
        if (c == '"' || c == '\\')
            out += std::string("\\") + char(c);
        else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += format("\\x%02x", c);
    }
    return out + "\"";
}

// The public fields with their names; the numbers a person may set.
struct PublicField {
    const char* name;
    size_t offset;
    unsigned width; // 2 or 4 bytes
    bool isSigned;
    DWORD flag; // the dmFields bit, 0 for none
};

// The table's order is the order of describeRecord's lines and of recordFieldNames. Entries that
// lie before dmOrientation describe the layout; setRecordField and recordFieldNames leave them
// out.
const PublicField kPublicFields[] = {
    {"version", offsetof(DEVMODEW, dmSpecVersion), 2, false, 0},
    {"driver-version", offsetof(DEVMODEW, dmDriverVersion), 2, false, 0},
    {"size", offsetof(DEVMODEW, dmSize), 2, false, 0},
    {"driver-extra", offsetof(DEVMODEW, dmDriverExtra), 2, false, 0},
    {"fields", offsetof(DEVMODEW, dmFields), 4, false, 0},
    {"orientation", offsetof(DEVMODEW, dmOrientation), 2, true, DM_ORIENTATION},
    {"paper-size", offsetof(DEVMODEW, dmPaperSize), 2, true, DM_PAPERSIZE},
    {"paper-length", offsetof(DEVMODEW, dmPaperLength), 2, true, DM_PAPERLENGTH},
    {"paper-width", offsetof(DEVMODEW, dmPaperWidth), 2, true, DM_PAPERWIDTH},
    {"scale", offsetof(DEVMODEW, dmScale), 2, true, DM_SCALE},
    {"copies", offsetof(DEVMODEW, dmCopies), 2, true, DM_COPIES},
    {"default-source", offsetof(DEVMODEW, dmDefaultSource), 2, true, DM_DEFAULTSOURCE},
    {"print-quality", offsetof(DEVMODEW, dmPrintQuality), 2, true, DM_PRINTQUALITY},
    {"color", offsetof(DEVMODEW, dmColor), 2, true, DM_COLOR},
    {"duplex", offsetof(DEVMODEW, dmDuplex), 2, true, DM_DUPLEX},
    {"y-resolution", offsetof(DEVMODEW, dmYResolution), 2, true, DM_YRESOLUTION},
    {"tt-option", offsetof(DEVMODEW, dmTTOption), 2, true, DM_TTOPTION},
    {"collate", offsetof(DEVMODEW, dmCollate), 2, true, DM_COLLATE},
    {"icm-method", offsetof(DEVMODEW, dmICMMethod), 4, false, DM_ICMMETHOD},
    {"icm-intent", offsetof(DEVMODEW, dmICMIntent), 4, false, DM_ICMINTENT},
    {"media-type", offsetof(DEVMODEW, dmMediaType), 4, false, 0},
    {"dither-type", offsetof(DEVMODEW, dmDitherType), 4, false, 0},
};

// Four-byte fields read unsigned. A two-byte 0xFFFF reads as -1 when the field is signed and as
// 65535 when it is not.
long long fieldValue(const uint8_t* record, const PublicField& field) {
    if (field.width == 4)
        return dword(record + field.offset);
    const uint16_t raw = word(record + field.offset);
    return field.isSigned ? int16_t(raw) : raw;
}

// The tagged settings tree, walked as its writer lays it out.
class TreeText {
public:
    // The tree's bytes are not copied: they must outlive the walk.
    TreeText(const uint8_t* data, size_t size, SettingNamer names)
        : data_(data), size_(size), names_(names) {}

    // Describe is called once per TreeText: it reads from at_, which starts at 0, and returns
    // out_, which accumulates.
    std::string Describe() {
        for (size_t i = 0; i < 20; ++i) {
            uint8_t b = 0;
            // Each of the first 20 bytes must be 0x73. A short or different byte ends the walk
            // with a single damage line.
            if (!Byte(b) || b != 0x73) {
                Damage(1, "(not a settings tree: its 20 lead-in bytes are missing)");
                return out_;
            }
        }
        uint8_t tag = 0;
        if (!Byte(tag)) {
            Damage(1, "(empty settings tree)");
            return out_;
        }
        // The lists stand only as the root of a tree of their own (what the driver keeps in
        // the printer's data: the font lists, the tray and bin maps), as the driver reads them.
        bool whole = false;
        // Only the root may be one of the three list kinds. Inside a composite, Child refuses
        // their tags.
        switch (tag) {
        case kFontListsTag:
            whole = FontLists(1);
            break;
        case kAssociationListTag:
            whole = AssociationList(1);
            break;
        case kResourceMappingsTag:
            whole = ResourceMappings(1);
            break;
        default:
            whole = Composite(tag, 1);
        }
        // Whatever lines were written before the damage are kept, and the note goes after them.
        if (!whole)
            Damage(1, "(the tree is damaged here; the rest is not shown)");
        return out_;
    }
    // Whether the walk met damage (and said so in a line).
    bool Damaged() const { return damaged_; }

private:
    static constexpr uint8_t kEnd = 0;
    static constexpr uint8_t kFontListsTag = 12;
    static constexpr uint8_t kAssociationListTag = 15;
    static constexpr uint8_t kResourceMappingsTag = 16;
    // A font list's record: its version, then the list in the class library's object form.
    static constexpr uint16_t kFontListVersion = 3;

    bool Byte(uint8_t& value) {
        if (at_ >= size_)
            return false;
        value = data_[at_++];
        return true;
    }
    // Two bytes must be left. The at_ > size_ test keeps the unsigned subtraction from wrapping
    // into a large count.
    bool Word(uint16_t& value) {
        if (size_ - at_ < 2 || at_ > size_)
            return false;
        value = word(data_ + at_);
        at_ += 2;
        return true;
    }
    bool Dword(uint32_t& value) {
        if (size_ - at_ < 4 || at_ > size_)
            return false;
        value = dword(data_ + at_);
        at_ += 4;
        return true;
    }
    // A text as the class library stores it on a binary stream: its length, the count of the
    // bytes stored, then the bytes. The two are written alike: a text whose count differs
    // from its length is damage to the driver's reader.
    bool Text(std::string& text) {
        // The length and the count must agree and fit in what is left: a length of 5 with a count
        // of 5 takes 5 more bytes, and a count of 4 fails.
        uint32_t n = 0, count = 0;
        if (!Dword(n) || !Dword(count) || count != n || n > size_ - at_)
            return false;
        text = quoted(data_ + at_, n);
        at_ += n;
        return true;
    }
    // A key, with its name when it has one.
    std::string Key(uint16_t key) const {
        // names_ may be null, and a key without a name shows as its number alone.
        const std::string name = names_ ? names_(key) : std::string();
        return std::to_string(key) + (name.empty() ? "" : " (" + name + ")");
    }
    void Line(int depth, const std::string& text) {
        // Two spaces of indent per depth level.
        out_ += std::string(size_t(depth) * 2, ' ') + text + "\n";
    }
    void Damage(int depth, const std::string& text) {
        // damaged_ only ever turns on, so Damaged tells whether any line of the walk noted damage.
        damaged_ = true;
        Line(depth, text);
    }
    // The version and key of a record the driver reads only in its first version: another
    // version is damage, as the driver takes it (a changed tag reads the bytes of whatever
    // follows as such a record).
    bool VersionedHeader(const char* kind, int depth, uint16_t& key) {
        uint16_t version = 0;
        if (!Word(version))
            return false;
        if (version != 1) {
            // The article follows the kind's first letter: "an association" but "a range".
            const bool vowel = std::strchr("aeiou", kind[0]) != nullptr;
            Damage(depth, std::string(vowel ? "(an " : "(a ") + kind + " record of version " +
                              std::to_string(version) + ", which the driver does not read)");
            return false;
        }
        return Word(key);
    }

    bool Composite(uint8_t tag, int depth) {
        const char* kind = tag == 1   ? "composite"
                           : tag == 2 ? "state"
                           : tag == 9 ? "enumeration"
                                      : nullptr;
        if (!kind) {
            Damage(depth, format("(record of tag %lld where a composite should start)", tag));
            return false;
        }
        // The composite's version is read but not checked.
        uint16_t version = 0, key = 0, length = 0;
        if (!Word(version) || !Word(key))
            return false;
        // The position is taken before the length is read, because the length counts from its own
        // field.
        const size_t lengthAt = at_;
        if (!Word(length))
            return false;
        Line(depth, std::string(kind) + " " + std::to_string(key));
        for (;;) {
            uint8_t child = kEnd;
            // When the bytes run out, the damage is noted here and true is returned, so no
            // enclosing composite or Describe adds a second note.
            if (!Byte(child)) {
                Damage(depth + 1, "(cut short: the composite's end is missing)");
                return true;
            }
            if (child == kEnd)
                return true;
            if (!Child(child, depth + 1)) {
                // Its length counts from its own field to the byte after the end byte.
                const size_t end = lengthAt + length - 1;
                if (length < 2 || end > size_ || end < at_) {
                    Damage(depth + 1, "(damaged, and its length leads nowhere)");
                    return false;
                }
                Damage(depth + 1, "(the rest of this composite cannot be read)");
                at_ = end;
                return true;
            }
        }
    }

    bool Child(uint8_t tag, int depth) {
        // Tags 110 to 130 carry their value in the tag itself, 0 to 20.
        if (tag >= 110 && tag <= 130)
            return SmallValue(tag, depth);
        switch (tag) {
        case 1:
        case 2:
        case 9:
            return Composite(tag, depth);
        case 3:
            return Value(depth);
        case 4:
            return Tintara(depth);
        case 5:
            return Range(depth);
        case 6:
            return DisplayString(depth);
        case 7:
            return NarrowString(depth);
        case 8:
            return FormToTray(depth);
        case 11:
            return CustomSize(depth);
        // The list tags (12, 15, 16) and every unknown tag end up here.
        default:
            Damage(depth, format("(a record of tag %lld, which only a list may hold)", tag));
            return false;
        }
    }

    // A value the tag itself holds (tag - 110).
    bool SmallValue(uint8_t tag, int depth) {
        uint16_t key = 0;
        if (!Word(key))
            return false;
        // Tag 113, for example, shows as the value 3.
        Line(depth, "value " + Key(key) + " = " + std::to_string(tag - 110));
        return true;
    }
    bool Value(int depth) {
        uint16_t key = 0, a = 0;
        if (!Word(key) || !Word(a))
            return false;
        // The word reads signed: 0xFFFE shows as -2.
        Line(depth, "value " + Key(key) + " = " + std::to_string(int16_t(a)));
        return true;
    }
    bool Tintara(int depth) {
        uint16_t key = 0;
        uint8_t b6[6] = {};
        if (!VersionedHeader("tintara", depth, key))
            return false;
        for (uint8_t& x : b6)
            if (!Byte(x))
                return false;
        std::string line = "tintara " + std::to_string(key) + " =";
        for (uint8_t x : b6)
            line += " " + std::to_string(x);
        Line(depth, line);
        return true;
    }
    bool Range(int depth) {
        uint16_t key = 0, a = 0, b = 0, c = 0, d = 0;
        // The four words are read in this order and shown as the value (fourth), from the second
        // to the first, with the third as the step.
        if (!VersionedHeader("range", depth, key) || !Word(a) || !Word(b) || !Word(c) || !Word(d))
            return false;
        Line(depth, "range " + std::to_string(key) + " = " + std::to_string(int16_t(d)) + " (" +
                        std::to_string(int16_t(b)) + " to " + std::to_string(int16_t(a)) +
                        ", step " + std::to_string(c) + ")");
        return true;
    }
    bool DisplayString(int depth) {
        uint16_t key = 0, a = 0;
        std::string text, text2;
        if (!VersionedHeader("display string", depth, key) || !Text(text) || !Word(a) ||
            !Text(text2))
            return false;
        Line(depth, "display string " + std::to_string(key) + " = " + text + " (string " +
                        std::to_string(a) + " of " + text2 + ")");
        return true;
    }
    bool NarrowString(int depth) {
        uint16_t key = 0, a = 0;
        if (!Word(key) || !Word(a))
            return false;
        // The count covers the text and its terminator.
        const size_t n = a > 0 ? a - 1u : 0;
        if (n > size_ - at_)
            return false;
        const std::string text = quoted(data_ + at_, n);
        at_ += n;
        uint8_t terminator = 0;
        // The terminator is consumed, but its value is not checked.
        if (a > 0 && !Byte(terminator))
            return false;
        Line(depth, "string " + Key(key) + " = " + text);
        return true;
    }
    bool FormToTray(int depth) {
        uint16_t version = 0, key = 0, a = 0, b = 0, c = 0;
        // After the header comes the default pair. Each entry then starts with a tag byte and
        // holds five words: version, key, tray, media type and paper, of which the version and key
        // are not shown. A missing end byte returns false with no note of its own, which leaves
        // the enclosing composite to try to skip by its length.
        if (!VersionedHeader("form-to-tray database", depth, key) || !Word(a) || !Word(b))
            return false;
        // The stream names the fields of an association form, second value and tray; the
        // forms page keeps a tray in the first, its paper in the last and its media type
        // in the second, and the default pair is a paper and a media type.
        Line(depth, "form-to-tray database " + std::to_string(key) +
                        " (a tray without an assignment: paper " + std::to_string(a) +
                        ", media type " + std::to_string(b) + ")");
        for (;;) {
            uint8_t inner = kEnd;
            if (!Byte(inner))
                return false;
            if (inner == kEnd)
                return true;
            if (!Word(version) || !Word(key) || !Word(a) || !Word(b) || !Word(c))
                return false;
            Line(depth + 1, "tray " + std::to_string(a) + ": paper " + std::to_string(c) +
                                ", media type " + std::to_string(b));
        }
    }
    // The header of a list (version, key and a length the driver does not look at), with a
    // line that names it.
    bool ListHeader(const char* kind, int depth) {
        uint16_t key = 0, length = 0;
        // The list's length is read only to pass over it: the walk relies on end bytes alone.
        if (!VersionedHeader(kind, depth, key) || !Word(length))
            return false;
        Line(depth, std::string(kind) + " " + std::to_string(key));
        return true;
    }
    // The next element's tag byte, which the driver does not look at; false at the end byte.
    // A list cut short before its end byte is damage.
    bool NextElement(int depth, bool& more) {
        uint8_t tag = kEnd;
        if (!Byte(tag)) {
            Damage(depth, "(cut short: the list's end is missing)");
            return false;
        }
        // The tag's value is compared only with the end byte.
        more = tag != kEnd;
        return true;
    }
    // An element the class library saved as an object graph: its end is known only to the
    // class library's reader, so neither it nor what follows it is shown.
    void ObjectNotShown(int depth, const std::string& what) {
        Line(depth, "(" + what +
                        " in the class library's object form, not shown, nor what "
                        "follows it)");
    }

    bool FontLists(int depth) {
        bool more = false;
        uint16_t version = 0;
        // Only the first element's version is checked. After it, nothing more of the list is read,
        // and true is returned, so Describe adds no damage note.
        if (!ListHeader("font list composite", depth) || !NextElement(depth + 1, more))
            return false;
        if (!more)
            return true;
        if (!Word(version))
            return false;
        if (version != kFontListVersion) {
            Damage(depth + 1, "(a font list of version " + std::to_string(version) +
                                  ", which the driver does not read)");
            return false;
        }
        ObjectNotShown(depth + 1, "a font list");
        return true;
    }
    bool AssociationList(int depth) {
        if (!ListHeader("association list", depth))
            return false;
        for (bool more = false;;) {
            if (!NextElement(depth + 1, more))
                return false;
            if (!more)
                return true;
            uint16_t key = 0, keyValue = 0, kind = 0, number = 0;
            std::string text;
            // Kinds 0 and 2 hold a text, kind 1 a signed word, and kind 9 an object whose end
            // cannot be found, so the walk stops there with true.
            if (!VersionedHeader("association", depth + 1, key) || !Word(keyValue) || !Word(kind))
                return false;
            const std::string entry = std::to_string(keyValue) + " = ";
            switch (kind) {
            case 0:
                if (!Text(text))
                    return false;
                Line(depth + 1, entry + "string " + text);
                break;
            case 1:
                if (!Word(number))
                    return false;
                Line(depth + 1, entry + "value " + std::to_string(int16_t(number)));
                break;
            case 2:
                if (!Text(text))
                    return false;
                Line(depth + 1, entry + "selection " + text);
                break;
            case 9:
                ObjectNotShown(depth + 1, "a value");
                return true;
            default:
                Damage(depth + 1, "(an association of kind " + std::to_string(kind) +
                                      ", which the driver does not read)");
                return false;
            }
        }
    }
    bool ResourceMappings(int depth) {
        if (!ListHeader("resource mapping list", depth))
            return false;
        for (bool more = false;;) {
            if (!NextElement(depth + 1, more))
                return false;
            if (!more)
                return true;
            uint16_t version = 0, key = 0, external = 0, internal = 0;
            uint32_t stringId = 0;
            // Every mapping takes 12 bytes after its tag byte, whatever its version, so a mapping
            // of another version is passed over and the next one still lines up.
            if (!Word(version) || !Word(key) || !Word(external) || !Word(internal) ||
                !Dword(stringId))
                return false;
            // The driver passes a mapping of another version over, as it has the same size.
            Line(depth + 1, version != 1 ? "(a mapping of version " + std::to_string(version) +
                                               ", which the driver passes over)"
                                         : "mapping " + std::to_string(external) + " -> " +
                                               std::to_string(int16_t(internal)) + " (string " +
                                               std::to_string(stringId) + ")");
        }
    }

    bool CustomSize(int depth) {
        uint16_t key = 0, a = 0, b = 0;
        uint32_t width = 0, height = 0;
        std::string text;
        if (!VersionedHeader("custom size", depth, key) || !Word(a) || !Text(text) || !Word(b) ||
            !Dword(width) || !Dword(height))
            return false;
        // The unit word picks the suffix: 0 gives hundredths of an inch, 3 gives micrometres, and
        // any other value gives no unit.
        Line(depth, "custom size " + std::to_string(key) + " = " + text + " (id " +
                        std::to_string(a) + ", " + std::to_string(width) + " x " +
                        std::to_string(height) + (b == 0 ? " hundredths of an inch" : "") +
                        (b == 3 ? " micrometres" : "") + ")");
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    SettingNamer names_;
    // The read position only moves forward: Composite's recovery sets it only to an end at or past
    // it.
    size_t at_ = 0;
    std::string out_;
    bool damaged_ = false;
};

} // namespace

bool checkRecord(const std::vector<uint8_t>& bytes, std::string& problem) {
    // dmSize and dmDriverExtra both lie before dmFields, so the record must reach at least that
    // far for them to be read.
    constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmFields);
    if (bytes.size() < kSizeFieldsEnd) {
        problem = "holds " + std::to_string(bytes.size()) + " bytes, too few for a settings record";
        return false;
    }
    const size_t size = word(bytes.data() + offsetof(DEVMODEW, dmSize));
    const size_t extra = word(bytes.data() + offsetof(DEVMODEW, dmDriverExtra));
    // The public part must reach past the 4-byte dmFields mask and no further than this driver's
    // full public part, which also keeps describeRecord's copy within DEVMODEW.
    if (size < kSizeFieldsEnd + 4 || size > kRecordPublicSize) {
        problem = "is not a settings record: its public part would be " + std::to_string(size) +
                  " bytes long";
        return false;
    }
    // For example, a record that claims 320 bytes in a 300-byte file is cut short.
    if (size + extra > bytes.size()) {
        problem = "is cut short: the record says it has " + std::to_string(size + extra) +
                  " bytes, the file holds " + std::to_string(bytes.size());
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> readRecordFile(const std::string& file, std::string& problem) {
    std::optional<std::vector<uint8_t>> read =
        readOutsideFile(file, OutsideKind::kSettingsRecord, problem);
    if (!read)
        return std::nullopt;
    std::vector<uint8_t>& bytes = *read;
    if (!checkRecord(bytes, problem)) {
        problem = "'" + file + "' " + problem;
        return std::nullopt;
    }
    // Bytes past the claimed size are dropped: a 400-byte file whose record claims 320 keeps only
    // 320.
    bytes.resize(size_t(word(bytes.data() + offsetof(DEVMODEW, dmSize))) +
                 word(bytes.data() + offsetof(DEVMODEW, dmDriverExtra)));
    return bytes;
}

std::string describeRecord(const std::vector<uint8_t>& record, SettingNamer names) {
    std::string problem;
    if (!checkRecord(record, problem))
        return "(the bytes " + problem + ")\n";
    // The public part as the record has it; fields it does not reach read as 0.
    const size_t size = word(record.data() + offsetof(DEVMODEW, dmSize));
    const size_t extra = word(record.data() + offsetof(DEVMODEW, dmDriverExtra));
    // publicPart is zeroed and then overlaid with the record's own public part, so fields past a
    // short dmSize read as 0.
    std::vector<uint8_t> publicPart(sizeof(DEVMODEW), 0);
    std::memcpy(publicPart.data(), record.data(), size);
    DEVMODEW dm;
    std::memcpy(&dm, publicPart.data(), sizeof dm);

    std::string out = "public part (" + std::to_string(size) + " bytes):\n";
    out += "  device-name: " + fieldText(dm.dmDeviceName, CCHDEVICENAME) + "\n";
    for (const PublicField& field : kPublicFields) {
        // A field without a dmFields bit always counts as set, and one with a bit shows "(not
        // set)" when the mask lacks it.
        const bool marked = field.flag == 0 || (dm.dmFields & field.flag);
        const long long value = fieldValue(publicPart.data(), field);
        out += std::string("  ") + field.name + ": " +
               (field.offset == offsetof(DEVMODEW, dmFields) ? format("0x%08llx", value)
                                                             : std::to_string(value)) +
               (marked ? "" : " (not set)") + "\n";
    }
    out += "  form-name: " + fieldText(dm.dmFormName, CCHFORMNAME) +
           ((dm.dmFields & DM_FORMNAME) ? "" : " (not set)") + "\n";

    const uint8_t* priv = record.data() + size;
    if (extra == 0)
        return out + "private part: none\n";
    // The minimal head needs 6 bytes: its four letters and a length word.
    if (extra >= 6 && std::memcmp(priv, "QTQT", 4) == 0)
        return out + "private part (" + std::to_string(extra) +
               " bytes): the minimal head \"QTQT\" of length " + std::to_string(word(priv + 4)) +
               ", no settings\n";
    // The header offsets count from the record's start, so they hold only when the public part has
    // its full size and the private part covers the whole header.
    if (size != kRecordPublicSize || extra < kDataAt - kRecordSizeAt)
        return out + "private part (" + std::to_string(extra) + " bytes): not this driver's\n";
    const uint8_t* r = record.data();
    // The 32 tag bytes get an extra terminator. Unprintable bytes become '?', but zero bytes stay,
    // so the tag ends at its first zero.
    char tag[kDriverTagSize + 1] = {};
    std::memcpy(tag, r + kDriverTagAt, kDriverTagSize);
    for (char& c : tag)
        if (c && (c < 0x20 || c > 0x7E))
            c = '?';
    out += "private part (" + std::to_string(extra) + " bytes):\n";
    out += "  record size: " + std::to_string(word(r + kRecordSizeAt)) + "\n";
    out += "  header size: " + std::to_string(word(r + kHeaderSizeAt)) + "\n";
    out += std::string("  driver: ") + tag + "\n";
    out += "  document stamp: " + std::to_string(dword(r + kDocumentStampAt)) + "\n";
    out += "  time-zone stamp: " + std::to_string(int16_t(word(r + kTimeZoneStampAt))) + "\n";
    out += "  format: " + std::to_string(word(r + kFormatAt)) + "\n";
    out += "  version: " + std::to_string(word(r + kVersionAt)) + "\n";
    const size_t length = word(r + kDataLengthAt);
    out += "  settings: " + std::to_string(length) + " bytes compressed, capacity " +
           std::to_string(word(r + kCapacityAt)) + "\n";
    if (length == 0)
        return out + "settings tree: none\n";
    // The compressed bytes must lie inside the record before they are inflated.
    if (kDataAt + length > record.size())
        return out + "settings tree: (the record holds fewer bytes than its length says)\n";
    std::vector<uint8_t> inflated(kMostInflated);
    uLongf inflatedSize = kMostInflated;
    // uncompress fails on data that is not zlib, and also on a tree larger than 64 KiB; both are
    // reported as not inflatable.
    if (uncompress(inflated.data(), &inflatedSize, r + kDataAt, uLong(length)) != Z_OK)
        return out + "settings tree: (the compressed settings cannot be inflated)\n";
    // The tagged form starts with 0x73. An empty result goes on to TreeText, which reports the
    // missing lead-in bytes.
    if (inflatedSize > 0 && inflated[0] != 0x73)
        return out + "settings tree: (" + std::to_string(inflatedSize) +
               " bytes in the class library's object form, not shown)\n";
    return out + "settings tree (" + std::to_string(inflatedSize) + " bytes):\n" +
           describeSettingsTree(inflated.data(), inflatedSize, names);
}

std::string describeSettingsTree(const uint8_t* data, size_t size, SettingNamer names,
                                 bool* damaged) {
    TreeText tree(data, size, names);
    std::string text = tree.Describe();
    // damaged may be null when the caller wants only the text.
    if (damaged)
        *damaged = tree.Damaged();
    return text;
}

bool setRecordField(std::vector<uint8_t>& record, const std::string& assignment,
                    std::string& problem) {
    // The split is at the first '=', so the value itself may contain '='.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        problem = "'" + assignment + "' is not FIELD=VALUE";
        return false;
    }
    const std::string name = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    // Every setting is written at its DEVMODEW offset, so the record must hold the whole public
    // part.
    if (record.size() < kRecordPublicSize) {
        problem = "the record has no whole public part to set '" + name + "' in";
        return false;
    }
    DEVMODEW dm;
    std::memcpy(&dm, record.data(), sizeof dm);
    if (name == "form-name" || name == "device-name") {
        std::u16string text = fromUtf8(value);
        // The length is counted in UTF-16 units. With 32-character fields, 31 units is the most
        // that leaves room for the terminator. Both text fields are of that size.
        if (text.size() >= CCHFORMNAME) {
            problem = name + " has at most 31 characters";
            return false;
        }
        WCHAR* field = name == "form-name" ? dm.dmFormName : dm.dmDeviceName;
        std::memset(field, 0, CCHFORMNAME * sizeof(WCHAR));
        std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
        // Only form-name has a dmFields bit, so setting device-name leaves the mask as it was.
        if (name == "form-name")
            dm.dmFields |= DM_FORMNAME;
        std::memcpy(record.data(), &dm, sizeof dm);
        return true;
    }
    for (const PublicField& field : kPublicFields) {
        // The sizes and the field mask say how the record is laid out, not what it asks for.
        if (name != field.name || field.offset < offsetof(DEVMODEW, dmOrientation))
            continue;
        const std::optional<long long> number = hostjob::ParseNumber(value);
        // A two-byte field takes -32768 to 32767 when signed and 0 to 65535 when not. A four-byte
        // unsigned field takes 0 to UINT32_MAX.
        const long long low = field.isSigned ? (field.width == 2 ? -32768 : INT32_MIN) : 0;
        const long long high = field.width == 2 ? (field.isSigned ? 32767 : 65535) : UINT32_MAX;
        if (!number || *number < low || *number > high) {
            problem = "'" + name + "' takes a number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", not '" + value + "'";
            return false;
        }
        uint8_t* at = record.data() + field.offset;
        // The value is written little-endian in the field's width: -2 becomes 0xFFFFFFFE, and a
        // two-byte field gets FE FF.
        const auto v = static_cast<uint32_t>(*number);
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        if (field.width == 4) {
            at[2] = uint8_t(v >> 16);
            at[3] = uint8_t(v >> 24);
        }
        if (field.flag) {
            // The record is read again so that the value just written is kept when the mask goes
            // back.
            std::memcpy(&dm, record.data(), sizeof dm);
            dm.dmFields |= field.flag;
            std::memcpy(record.data(), &dm, sizeof dm);
        }
        return true;
    }
    problem = "no field '" + name + "' (fields: " + recordFieldNames() + ")";
    return false;
}

std::string recordFieldNames() {
    // The names are joined by ", ", with device-name first and form-name last. noteChangedFields
    // splits on that separator, and fieldList splits on the spaces.
    std::string names = "device-name";
    for (const PublicField& field : kPublicFields)
        if (field.offset >= offsetof(DEVMODEW, dmOrientation))
            names += std::string(", ") + field.name;
    return names + ", form-name";
}

std::optional<long long> recordFieldValue(const std::vector<uint8_t>& record,
                                          const std::string& name) {
    // Only table fields answer, and only when the record reaches the field's last byte. The two
    // text fields give nothing here.
    for (const PublicField& field : kPublicFields)
        if (name == field.name && field.offset + field.width <= record.size())
            return fieldValue(record.data(), field);
    return std::nullopt;
}

uint32_t recordFieldFlag(const std::string& name) {
    if (name == "form-name")
        return DM_FORMNAME;
    for (const PublicField& field : kPublicFields)
        if (name == field.name)
            return field.flag;
    // 0 for a field without a dmFields bit, and for an unknown name.
    return 0;
}

std::optional<std::string> recordFieldText(const std::vector<uint8_t>& record,
                                           const std::string& name) {
    // Only the two text fields answer, and only from a record with a whole public part.
    if ((name != "form-name" && name != "device-name") || record.size() < kRecordPublicSize)
        return std::nullopt;
    DEVMODEW dm;
    std::memcpy(&dm, record.data(), sizeof dm);
    return name == "form-name" ? fieldText(dm.dmFormName, CCHFORMNAME)
                               : fieldText(dm.dmDeviceName, CCHDEVICENAME);
}
