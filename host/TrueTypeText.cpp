/*
 * Reads a TrueType font held in memory, checks it the way the driver's font reader would, and
 * writes a text listing plus two lists of sentences into a TrueTypeText: damage, for a file that
 * is broken, and problems, for a sound file the driver still cannot use or a glyph asked for that
 * the font lacks. describeTrueTypeFont builds a Reader, which parses the table directory first and
 * stops there if it fails. It then runs the checks and the description, and finally drops repeated
 * damage sentences. The checks store the glyph count, the metric count and the location format in
 * the Reader, and describe and describeGlyph read them, so checkTables must run before describe.
 * Every read of the file goes through View, a bounds-checked big-endian window that reports
 * failure instead of reading past its range.
 */
#include "host/TrueTypeText.h"
#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends printf-style text (the lines are short: tags and numbers).
[[gnu::format(printf, 2, 3)]] void add(std::string& out, const char* format, ...) {
    // vsnprintf returns the length the whole text would need, so a longer line is cut to the 255
    // characters that fit in the buffer and is never read past its end.
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (n > 0)
        out.append(line, std::min(size_t(n), sizeof line - 1));
}

// One directory entry as the file states it; nothing here says that the range lies inside the
// file.
struct Table {
    uint32_t checksum = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// A checked big-endian view on a range of the file.
struct View {
    const Bytes* file = nullptr;
    uint64_t start = 0;
    uint64_t length = 0;
    // The test is written as n <= length - at, not at + n <= length, so a huge at or n cannot wrap
    // around. With length 10 and at 8, n 2 passes and n 3 fails.
    bool has(uint64_t at, uint64_t n) const { return at <= length && n <= length - at; }
    bool u16(uint64_t at, uint32_t& v) const {
        if (!has(at, 2))
            return false;
        const Bytes& b = *file;
        // start + at indexes the whole file. This is in range because every View is built either
        // over the whole file or through sub, which never reaches past its parent.
        v = uint32_t(b[start + at]) << 8 | b[start + at + 1];
        return true;
    }
    bool s16(uint64_t at, int32_t& v) const {
        uint32_t raw = 0;
        if (!u16(at, raw))
            return false;
        // Goes through int16_t to get the sign, so the raw word 0xFFFF reads as -1.
        v = int32_t(int16_t(uint16_t(raw)));
        return true;
    }
    bool u32(uint64_t at, uint32_t& v) const {
        uint32_t high = 0, low = 0;
        if (!u16(at, high) || !u16(at + 2, low))
            return false;
        v = high << 16 | low;
        return true;
    }
    // An at past the end gives an empty view rather than a failure, and n is clamped to what
    // remains. sub(offset) with no n therefore runs to the end of the parent view.
    View sub(uint64_t at, uint64_t n = UINT64_MAX) const {
        if (at > length)
            return View{file, start + length, 0};
        return View{file, start + at, std::min(n, length - at)};
    }
};

struct Font {
    explicit Font(const Bytes& file) : bytes(file) {}
    // Only a reference, so the byte vector must outlive the Font and the Reader that owns it.
    const Bytes& bytes;
    uint32_t version = 0;
    // Every entry in file order, with duplicates and out-of-range entries kept. tables holds a
    // view for the first entry of each tag that lies inside the file.
    std::vector<std::pair<std::string, Table>> directory;
    std::map<std::string, View> tables;
    View table(const std::string& tag) const {
        const auto found = tables.find(tag);
        // A missing tag gives an empty view, so each later read from it fails and the caller
        // treats the value as absent.
        return found != tables.end() ? found->second : View{&bytes, 0, 0};
    }
};

// Packs four characters the way the file's first word reads big-endian, so kTag("true") can be
// compared with the version read at offset 0.
constexpr uint32_t kTag(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
           uint32_t(uint8_t(tag[2])) << 8 | uint8_t(tag[3]);
}

// The tables without which the driver takes no font, in the order it tests them.
const char* const kRequired[] = {"cmap", "glyf", "head", "hhea", "hmtx",
                                 "loca", "maxp", "name", "post", "OS/2"};

// The sum of the big-endian 32-bit words of n bytes at `at`, the last word padded with zeros;
// the four bytes at `skip` (the checksum adjustment of "head") count as zeros.
uint32_t checksumOf(const Bytes& b, uint64_t at, uint64_t n, uint64_t skip = UINT64_MAX) {
    // The sum wraps modulo 2^32. With n = 5, the second word is byte 4 followed by three zero
    // bytes. skip is measured from at, like i + k.
    uint32_t sum = 0;
    for (uint64_t i = 0; i < n; i += 4) {
        uint32_t word = 0;
        for (uint64_t k = 0; k < 4; ++k)
            word =
                word << 8 | (i + k < n && (i + k < skip || i + k >= skip + 4) ? b[at + i + k] : 0u);
        sum += word;
    }
    return sum;
}

std::string quoted(const std::string& tag) { return "'" + tag + "'"; }

class Reader {
public:
    Reader(const Bytes& bytes, TrueTypeText& out) : font_(bytes), out_(out) {}

    // Reads the table directory; false when there is none to go on with.
    bool directory();
    void checkTables();
    void describe(const TrueTypeQuery& query);

private:
    void checkWholeFile();
    void checkRequired();
    void checkHead();
    void checkMetrics();
    void checkLocations();
    void checkCmap();
    void describeGlyph(uint32_t g);
    // damage is for a file that breaks the format; problem is for a readable file the driver
    // refuses, or for a request the font cannot answer.
    void damage(const std::string& sentence) { out_.damage.push_back(sentence); }
    void problem(const std::string& sentence) { out_.problems.push_back(sentence); }

    Font font_;
    TrueTypeText& out_;
    // Set by checkTables; true only when every table lies inside the file and matches its
    // checksum.
    bool tablesSound_ = true;
    // The glyph count from 'maxp', the horizontal metric count from 'hhea' and the location format
    // from 'head'. Each of the has flags below says whether its read succeeded, because 0 alone
    // cannot tell a missing table from a real zero.
    uint32_t glyphs_ = 0, hMetrics_ = 0, locaFormat_ = 0;
    bool hasGlyphs_ = false, hasH_ = false, hasLocaFormat_ = false;
};

bool Reader::directory() {
    const Bytes& b = font_.bytes;
    const View file{&b, 0, b.size()};
    uint32_t count = 0;
    // The font starts with a 32-bit version, then a 16-bit table count at offset 4; the directory
    // entries begin at 12.
    if (!file.u32(0, font_.version) || !file.u16(4, count)) {
        damage("it holds " + std::to_string(b.size()) +
               " bytes, fewer than the 12 of a TrueType font's first words");
        return false;
    }
    // Collections and PostScript-outline fonts are reported as problems, not damage, since the
    // file itself may be well formed.
    if (font_.version == kTag("ttcf")) {
        problem("it is a font collection, which the driver does not read");
        return false;
    }
    if (font_.version == kTag("OTTO")) {
        problem("its glyphs are PostScript outlines (OTTO), which the driver does not read");
        return false;
    }
    if (font_.version != 0x00010000 && font_.version != kTag("true")) {
        char version[16];
        std::snprintf(version, sizeof version, "0x%08X", font_.version);
        damage(std::string("it does not begin as a TrueType font does (") + version + ")");
        return false;
    }
    // Each entry takes 16 bytes after the 12-byte header, so a count of 3 needs 60 bytes.
    if (count == 0 || !file.has(12, 16 * uint64_t(count))) {
        damage("its table directory of " + std::to_string(count) +
               " tables does not fit the file (" + std::to_string(b.size()) + " bytes)");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = 12 + 16 * uint64_t(i);
        std::string tag;
        for (uint64_t k = 0; k < 4; ++k) {
            const uint8_t c = b[at + k];
            // A byte outside printable ASCII shows as '?', so two unreadable tags can come out the
            // same.
            tag += c >= 0x20 && c < 0x7F ? char(c) : '?';
        }
        Table table;
        // These reads need no test because has covered the whole 16-byte entry above.
        file.u32(at + 4, table.checksum);
        file.u32(at + 8, table.offset);
        file.u32(at + 12, table.length);
        font_.directory.push_back({tag, table});
        // An entry whose range does not fit the file stays out of tables; describe marks it
        // "(outside the file)" and every check treats it as missing.
        if (file.has(table.offset, table.length) && !font_.tables.count(tag))
            font_.tables[tag] = file.sub(table.offset, table.length);
    }
    return true;
}

// The tags as a list in a sentence: 'glyf', 'head' and 'loca'.
std::string listed(const std::vector<std::string>& tags) {
    std::string text;
    for (size_t i = 0; i < tags.size(); ++i)
        text += (i == 0 ? "" : i + 1 == tags.size() ? " and " : ", ") + quoted(tags[i]);
    return text;
}

void Reader::checkTables() {
    const Bytes& b = font_.bytes;
    std::vector<std::string> outside, unmatched;
    for (const auto& [tag, table] : font_.directory) {
        if (!View{&b, 0, b.size()}.has(table.offset, table.length)) {
            outside.push_back(tag);
            continue;
        }
        // Offset 8 of 'head' holds the adjustment, which is left out of that table's own sum.
        const uint64_t skip = tag == "head" ? 8 : UINT64_MAX;
        if (checksumOf(b, table.offset, table.length, skip) != table.checksum)
            unmatched.push_back(tag);
    }
    if (!outside.empty())
        damage((outside.size() == 1 ? "table " : "tables ") + listed(outside) +
               (outside.size() == 1 ? " lies" : " lie") + " outside the file");
    if (!unmatched.empty())
        damage((unmatched.size() == 1 ? "table " : "tables ") + listed(unmatched) +
               (unmatched.size() == 1 ? " does not match its checksum"
                                      : " do not match their checksums"));
    // The whole-file sum covers every table's bytes, so it is only tested once each table has been
    // found inside the file and matching its own checksum.
    tablesSound_ = outside.empty() && unmatched.empty();
    if (tablesSound_)
        checkWholeFile();
    // checkHead and checkMetrics must come before checkLocations, which needs the location format
    // and the glyph count they record.
    checkRequired();
    checkHead();
    checkMetrics();
    checkLocations();
    checkCmap();
}

// The checksum adjustment of "head" makes the whole file sum to a fixed number: it covers the
// table directory and the padding, which no table's checksum does.
void Reader::checkWholeFile() {
    const View head = font_.table("head");
    uint32_t adjustment = 0;
    if (!head.u32(8, adjustment))
        return;
    const Bytes& b = font_.bytes;
    // Here at is 0, so the skip offset is the absolute position of the adjustment within the file.
    if (0xB1B0AFBAu - checksumOf(b, 0, b.size(), head.start + 8) != adjustment)
        damage("the file does not match the checksum its 'head' table gives");
}

void Reader::checkRequired() {
    std::string missing;
    for (const char* tag : kRequired) {
        // Looks in the directory, not in tables, so an entry that lies outside the file still
        // counts as present here. A zero length counts as missing, and only the first entry of a
        // duplicated tag is tested.
        const auto found = std::find_if(font_.directory.begin(), font_.directory.end(),
                                        [tag](const auto& entry) { return entry.first == tag; });
        if (found == font_.directory.end() || found->second.length == 0)
            missing += std::string(missing.empty() ? "" : ", ") + quoted(tag);
    }
    if (!missing.empty())
        problem("it lacks tables the driver requires of every font: " + missing);
}

void Reader::checkHead() {
    const View head = font_.table("head");
    if (head.length == 0)
        return;
    uint32_t magic = 0;
    // A short 'head' is reported, but the format word at 50 is still read if the table reaches 52
    // bytes.
    if (head.length < 54)
        damage("its 'head' table holds " + std::to_string(head.length) + " bytes, fewer than 54");
    else if (!head.u32(12, magic) || magic != 0x5F0F3CF5)
        damage("its 'head' table lacks the magic number 0x5F0F3CF5");
    hasLocaFormat_ = head.u16(50, locaFormat_);
    if (hasLocaFormat_ && locaFormat_ > 1)
        damage("its 'head' table gives index-to-location format " + std::to_string(locaFormat_) +
               ", which is neither 0 nor 1");
}

void Reader::checkMetrics() {
    const View maxp = font_.table("maxp"), hhea = font_.table("hhea"), hmtx = font_.table("hmtx");
    // The glyph count is the word at 4 of 'maxp' and the metric count the word at 34 of 'hhea'.
    // When a table is absent, its flag is false and nothing is reported here, since checkRequired
    // already names it.
    hasGlyphs_ = maxp.u16(4, glyphs_);
    hasH_ = hhea.u16(34, hMetrics_);
    if (maxp.length > 0 && !hasGlyphs_)
        damage("its 'maxp' table holds " + std::to_string(maxp.length) + " bytes, fewer than 6");
    if (hhea.length > 0 && hhea.length < 36)
        damage("its 'hhea' table holds " + std::to_string(hhea.length) + " bytes, fewer than 36");
    if (!hasGlyphs_ || !hasH_)
        return;
    if (hMetrics_ == 0 || hMetrics_ > glyphs_) {
        damage("its 'hhea' table gives " + std::to_string(hMetrics_) + " horizontal metrics for " +
               std::to_string(glyphs_) + " glyphs");
        return;
    }
    // Each full metric takes 4 bytes and each later glyph only a 2-byte bearing: 10 glyphs with 4
    // metrics need 16 + 12 = 28 bytes.
    const uint64_t needed = 4 * uint64_t(hMetrics_) + 2 * uint64_t(glyphs_ - hMetrics_);
    if (hmtx.length > 0 && hmtx.length < needed)
        damage("its 'hmtx' table holds " + std::to_string(hmtx.length) + " bytes, fewer than the " +
               std::to_string(needed) + " its metrics take");
}

void Reader::checkLocations() {
    const View loca = font_.table("loca"), glyf = font_.table("glyf");
    if (loca.length == 0 || !hasGlyphs_ || !hasLocaFormat_ || locaFormat_ > 1)
        return;
    // The short format stores each offset halved in 2 bytes; the long format stores it whole in 4
    // bytes.
    const uint64_t unit = locaFormat_ == 0 ? 2 : 4;
    // There is one entry per glyph plus one closing entry, so 3 glyphs in the short format need 8
    // bytes.
    if (loca.length < (uint64_t(glyphs_) + 1) * unit) {
        damage("its 'loca' table holds " + std::to_string(loca.length) + " bytes, fewer than its " +
               std::to_string(glyphs_) + " glyphs take");
        return;
    }
    uint32_t past = 0, backwards = 0;
    uint64_t previous = 0;
    for (uint64_t g = 0; g <= glyphs_; ++g) {
        uint32_t entry = 0;
        if (unit == 2)
            loca.u16(2 * g, entry);
        else
            loca.u32(4 * g, entry);
        const uint64_t offset = unit == 2 ? 2 * uint64_t(entry) : entry;
        // An offset equal to the length of 'glyf' is allowed, since it is where the last glyph
        // ends. Offending entries are counted, not named.
        if (offset > glyf.length)
            ++past;
        if (g > 0 && offset < previous)
            ++backwards;
        previous = offset;
    }
    if (past)
        damage(std::to_string(past) + " glyph locations of 'loca' lie past the end of 'glyf'");
    if (backwards)
        damage(std::to_string(backwards) + " glyph locations of 'loca' run backwards");
}

void Reader::checkCmap() {
    const View cmap = font_.table("cmap");
    if (cmap.length == 0)
        return;
    uint32_t count = 0;
    // Records of 8 bytes start at offset 4: platform, encoding and a 32-bit offset counted from
    // the start of 'cmap'. A table too short to hold the count is reported as having 0 encodings.
    if (!cmap.u16(2, count) || !cmap.has(4, 8 * uint64_t(count))) {
        damage("its 'cmap' table's " + std::to_string(count) + " encodings do not fit the table");
        return;
    }
    uint32_t broken = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, format = 0, length = 0;
        cmap.u32(8 + 8 * uint64_t(i), offset);
        bool sound = cmap.u16(offset, format);
        // Formats up to 6 give a 16-bit length after the format; 8 to 13 a 32-bit one after a
        // reserved word; 14 a 32-bit one at once. No other format exists.
        if (sound && format <= 6 && format % 2 == 0)
            sound = cmap.u16(offset + 2, length);
        else if (sound && (format == 8 || format == 10 || format == 12 || format == 13))
            sound = cmap.u32(offset + 4, length);
        else if (sound && format == 14)
            sound = cmap.u32(offset + 2, length);
        else
            sound = false;
        // A subtable must lie entirely inside 'cmap'; any odd format, or any format above 14,
        // counts as broken.
        if (!sound || !cmap.has(offset, length))
            ++broken;
    }
    if (broken)
        damage(std::to_string(broken) + " subtables of 'cmap' are of no format or run past the "
                                        "table");
}

// For one code kind, the platform-3 encodings in order of preference, and how many of them there
// are.
struct Row {
    uint32_t encodings[2];
    int count;
};
Row rowOf(long kind) {
    switch (kind) {
    case 3:
        return {{0, 0}, 1};
    case 17:
        return {{2, 1}, 2};
    case 18:
    case 19:
        return {{3, 1}, 2};
    case 20:
    case 21:
        return {{5, 1}, 2};
    case 22:
        return {{6, 1}, 2};
    case 23:
        return {{4, 1}, 2};
    default:
        // Every kind not listed, 16 among them, takes encoding 1 only.
        return {{1, 0}, 1};
    }
}

struct Subtable {
    bool found = false;
    uint32_t encoding = 0, format = 0, offset = 0;
};

// Only platform-3 records count. An encoding not in the row still ranks, last of all, so it is
// chosen when nothing better appears. A later record replaces the chosen one only if it ranks
// strictly higher, and rank 0 ends the search. For kind 17 with records (3,1) then (3,2), (3,1) is
// taken first, then (3,2) replaces it and stops the loop. A record that does not fit ends the
// loop; one whose format cannot be read is skipped.
Subtable chooseSubtable(const View& cmap, long kind) {
    const Row row = rowOf(kind);
    auto rank = [&row](uint32_t encoding) {
        for (int i = 0; i < row.count; ++i)
            if (row.encodings[i] == encoding)
                return i;
        return row.count;
    };
    Subtable chosen;
    uint32_t count = 0;
    cmap.u16(2, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t platform = 0, encoding = 0, offset = 0, format = 0;
        if (!cmap.u16(4 + 8 * uint64_t(i), platform) || !cmap.u16(6 + 8 * uint64_t(i), encoding) ||
            !cmap.u32(8 + 8 * uint64_t(i), offset))
            break;
        if (platform != 3 || (chosen.found && rank(encoding) >= rank(chosen.encoding)) ||
            !cmap.u16(offset, format))
            continue;
        chosen = {true, encoding, format, offset};
        if (rank(encoding) == 0)
            break;
    }
    return chosen;
}

uint32_t format4(const View& t, uint32_t code) {
    uint32_t segX2 = 0;
    // The segment count times two is at 6. The arrays follow: end codes at 14, start codes at 16 +
    // segX2, deltas at 16 + 2·segX2 and range offsets at 16 + 3·segX2. The test makes sure the
    // last array fits, so the unchecked reads in the loop stay in range.
    if (code > 0xFFFF || !t.u16(6, segX2) || segX2 < 2 || !t.has(16 + 3 * uint64_t(segX2), segX2))
        return 0;
    for (uint32_t i = 0; i < segX2 / 2; ++i) {
        uint32_t end = 0, start = 0, delta = 0, range = 0;
        t.u16(14 + 2 * uint64_t(i), end);
        // The first segment whose end is at least the code is taken, which assumes the segments
        // are sorted by end code.
        if (end < code)
            continue;
        t.u16(16 + segX2 + 2 * uint64_t(i), start);
        t.u16(16 + 2 * uint64_t(segX2) + 2 * uint64_t{i}, delta);
        const uint64_t rangeAt = 16 + 3 * uint64_t(segX2) + 2 * uint64_t{i};
        t.u16(rangeAt, range);
        if (start > code)
            return 0;
        if (range == 0)
            return (code + delta) & 0xFFFF;
        uint32_t glyph = 0;
        // A range offset counts from the position of its own word, so the glyph sits range +
        // 2·(code - start) bytes past rangeAt. Glyph 0 stays 0 and gets no delta added.
        if (!t.u16(rangeAt + range + 2 * uint64_t(code - start), glyph) || glyph == 0)
            return 0;
        return (glyph + delta) & 0xFFFF;
    }
    return 0;
}

uint32_t format2(const View& t, uint32_t code) {
    // 256 subheader keys follow at offset 6. A one-byte code indexes them by itself; a two-byte
    // code such as 0x8140 uses its high byte, 0x81, with 0x40 as its low byte.
    const uint32_t high = code > 0xFF ? code >> 8 : code;
    uint32_t key = 0;
    // Only a zero key marks a one-byte code, so a code above 0xFF with key 0, or a code up to 0xFF
    // with a nonzero key, has no glyph.
    if (code > 0xFFFF || !t.u16(6 + 2 * uint64_t(high), key) || (code > 0xFF) != (key != 0))
        return 0;
    const uint32_t low = code & 0xFF;
    // Subheaders begin after the 512 key bytes, at 518, and a key is already a byte offset into
    // them, so key 8 names the subheader at 526.
    const uint64_t at = 518 + uint64_t(key);
    uint32_t first = 0, count = 0, delta = 0, range = 0, glyph = 0;
    if (!t.u16(at, first) || !t.u16(at + 2, count) || !t.u16(at + 4, delta) ||
        !t.u16(at + 6, range) || low < first || low >= first + count ||
        !t.u16(at + 6 + range + 2 * uint64_t(low - first), glyph) || glyph == 0)
        return 0;
    return (glyph + delta) & 0xFFFF;
}

// The code page of a subtable's encoding; 0 for those of UTF-16 codes.
UINT codePageOf(uint32_t encoding) {
    const UINT pages[] = {0, 0, 932, 936, 950, 949, 0};
    return encoding < 7 ? pages[encoding] : 0;
}

// The code of a wide character in the encoding of a subtable, through the platform's code
// pages (0 when it has none there).
uint32_t fromWide(uint32_t code, uint32_t encoding) {
    // For a code page, a character with no exact code there gives 0, because WC_NO_BEST_FIT_CHARS
    // and usedDefault rule out look-alike and default characters. Results longer than two bytes
    // give 0 as well.
    const UINT page = codePageOf(encoding);
    if (!page)
        return code;
    const char16_t wide = char16_t(code);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, out, 4, nullptr, &usedDefault);
    if (n <= 0 || n > 2 || usedDefault)
        return 0;
    // A two-byte result puts the lead byte high, so the bytes 0x81 0x40 give 0x8140.
    return n == 1 ? uint8_t(out[0]) : uint32_t(uint8_t(out[0])) << 8 | uint8_t(out[1]);
}

void Reader::describe(const TrueTypeQuery& query) {
    std::string& out = out_.text;
    add(out, "tables: %zu\n", font_.directory.size());
    for (const auto& [tag, table] : font_.directory)
        add(out, "  %-4s offset %10u length %10u%s\n", tag.c_str(), table.offset, table.length,
            font_.tables.count(tag) ? "" : "  (outside the file)");
    const View head = font_.table("head"), vhea = font_.table("vhea");
    uint32_t vMetrics = 0;
    // The count sits at 34 of 'vhea'; without that table it prints as none.
    const bool hasV = vhea.u16(34, vMetrics);
    add(out, "glyphs: %s\n", hasGlyphs_ ? std::to_string(glyphs_).c_str() : "(no maxp)");
    add(out, "horizontal metrics: %s\n", hasH_ ? std::to_string(hMetrics_).c_str() : "(no hhea)");
    add(out, "vertical metrics: %s\n", hasV ? std::to_string(vMetrics).c_str() : "none");
    int32_t box[4] = {};
    // The four signed words at 36 to 42 of 'head' print as the font box, only when the location
    // format was read too.
    if (hasLocaFormat_ && head.s16(36, box[0]) && head.s16(38, box[1]) && head.s16(40, box[2]) &&
        head.s16(42, box[3])) {
        add(out, "index to location: %s\n", locaFormat_ ? "long" : "short");
        add(out, "font box: %d %d %d %d\n", box[0], box[1], box[2], box[3]);
    }
    const View cmap = font_.table("cmap");
    const Subtable subtable = chooseSubtable(cmap, query.kind);
    if (subtable.found)
        add(out, "subtable for code kind %ld: platform 3 encoding %u format %u at %u\n", query.kind,
            subtable.encoding, subtable.format, subtable.offset);
    else
        add(out, "subtable for code kind %ld: none\n", query.kind);

    long glyph = query.glyph;
    if (query.character >= 0) {
        uint32_t code = uint32_t(query.character);
        // Only kind 16 converts the character into the subtable's code page, and only for
        // encodings from 2 on. Other kinds look the number up as given.
        const bool converted = subtable.found && query.kind == 16 && subtable.encoding >= 2;
        const UINT page = converted ? codePageOf(subtable.encoding) : 0;
        if (page && !IsValidCodePage(page)) {
            // Looked up as "no code there", the character would show as having no glyph.
            add(out,
                "char U+%04lX: not looked up: the code page %u of the subtable cannot be "
                "converted (the system has no converter for it)\n",
                query.character, page);
        } else {
            if (converted)
                code = fromWide(code, subtable.encoding);
            const View t = cmap.sub(subtable.offset);
            // Formats other than 4 and 2 report glyph 0, just as a character with no mapping does.
            const uint32_t found = !subtable.found        ? 0
                                   : subtable.format == 4 ? format4(t, code)
                                   : subtable.format == 2 ? format2(t, code)
                                                          : 0;
            add(out, "char U+%04lX: glyph %u\n", query.character, found);
            // The character's glyph is described only when no glyph number was given; a glyph 0
            // found this way is still described.
            if (glyph < 0)
                glyph = found;
        }
    }
    if (glyph >= 0)
        describeGlyph(uint32_t(glyph));
}

void Reader::describeGlyph(uint32_t g) {
    std::string& out = out_.text;
    const View hmtx = font_.table("hmtx"), loca = font_.table("loca"), glyf = font_.table("glyf");
    uint32_t advance = 0;
    int32_t bearing = 0;
    // A glyph below the metric count has its own 4-byte record. A later glyph takes the last
    // record's advance, and its bearing comes from the trailing array at 4·h + 2·(g - h), which
    // equals 2·(g + h): with h = 4 and g = 6, the advance is at 12 and the bearing at 20.
    if (hasH_ && hMetrics_ > 0 &&
        hmtx.u16(g < hMetrics_ ? 4 * uint64_t(g) : 4 * uint64_t(hMetrics_) - 4, advance) &&
        hmtx.s16(g < hMetrics_ ? 4 * uint64_t(g) + 2 : 2 * (uint64_t(g) + hMetrics_), bearing))
        add(out, "glyph %u: advance %u, side bearing %d\n", g, advance, bearing);
    else
        add(out, "glyph %u: no horizontal metrics\n", g);
    uint32_t first = 0, second = 0;
    // The location of glyph g is its entry and the next one, so g must be below the glyph count.
    // Short entries are doubled, as checkLocations does.
    bool located = hasGlyphs_ && g < glyphs_;
    if (located && locaFormat_ == 0) {
        located = loca.u16(2 * uint64_t(g), first) && loca.u16(2 * uint64_t(g) + 2, second);
        first *= 2;
        second *= 2;
    } else if (located) {
        located = loca.u32(4 * uint64_t(g), first) && loca.u32(4 * uint64_t(g) + 4, second);
    }
    // An end at or before the start is an empty glyph with length 0, and it is not checked against
    // 'glyf'.
    if (!located || (second > first && !glyf.has(first, second - first))) {
        add(out, "  no description (past the glyph count, loca or glyf)\n");
        // A number past the glyph count is the request's problem; otherwise the font's own tables
        // fail, which is damage.
        if (hasGlyphs_ && g >= glyphs_)
            problem("glyph " + std::to_string(g) + " is past the font's " +
                    std::to_string(glyphs_) + " glyphs");
        else
            damage("glyph " + std::to_string(g) + " has no description in 'loca' and 'glyf'");
        return;
    }
    const uint32_t length = second > first ? second - first : 0;
    int32_t contours = 0;
    add(out, "  description at %u, %u bytes", first, length);
    // A glyph header takes 10 bytes and starts with the signed contour count; a negative count
    // marks a composite glyph.
    if (length >= 10 && glyf.s16(first, contours))
        add(out, contours < 0 ? ", composite\n" : ", %d contours\n", contours);
    else
        add(out, ", empty\n");
}

} // namespace

TrueTypeText describeTrueTypeFont(const std::vector<uint8_t>& bytes, const TrueTypeQuery& query) {
    TrueTypeText out;
    Reader reader(bytes, out);
    // The reason is already in damage or problems; no other check runs without a directory.
    if (!reader.directory()) {
        out.text = "no table directory (a font collection or a damaged file)\n";
        return out;
    }
    reader.checkTables();
    reader.describe(query);
    // Each fault once: a glyph's own sentence may repeat what the file's checks found.
    std::vector<std::string> unique;
    // The first of each repeated sentence is kept in its place, so the order of the sentences
    // stays as found.
    for (const std::string& sentence : out.damage)
        if (std::find(unique.begin(), unique.end(), sentence) == unique.end())
            unique.push_back(sentence);
    out.damage.swap(unique);
    return out;
}
