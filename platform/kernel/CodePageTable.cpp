/*
 * Turns numbered code pages into tables and converts text between them and UTF-16. find resolves
 * an alias, then builds the entry's table once for the whole process: CodePageRegistry sets the
 * lead bytes, checks that iconv can open the converter, and for single-byte pages reads every byte
 * out of iconv into lookup tables. After that the table is only read, so threads can share it.
 * decode and encode use those lookup tables for single-byte pages. For the other pages they stream
 * through an iconv descriptor kept per thread, copy ASCII runs straight across and turn each bad
 * sequence into one default character.
 */
#include "platform/kernel/CodePageTable.h"
#include "platform/kernel/CodePage.h"

#include <bit>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// The byte order matches the machine's, so iconv's UTF-16 output can be read directly as char16_t.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// iconv returns (size_t)-1 when it fails.
constexpr size_t kFailed = static_cast<size_t>(-1);
constexpr UINT kMacRoman = 10000;

struct LeadRange {
    BYTE first;
    BYTE last;
};

// The code pages the machine knows. Lead-byte ranges are those the code pages declare
// (as CPINFO does), including their user-defined areas, which iconv leaves unmapped.
struct Entry {
    UINT id;
    const char* iconvName;
    CodePageTable::Kind kind;
    char16_t unicodeDefault;
    // Up to two lead-byte ranges; a range whose last is 0 is empty, and single-byte entries leave
    // both ranges empty.
    LeadRange leads[2];
    // Guards the one build of the table; if the build fails, table stays null and find keeps
    // returning null without trying again.
    std::once_flag once;
    const CodePageTable* table;
};

using Kind = CodePageTable::Kind;
constexpr char16_t kQuestion = u'?';

// Not const because once and table are filled in on first use; find scans the array in order.
Entry gEntries[] = {
    {874, "CP874", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1250, "CP1250", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1251, "CP1251", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1252, "CP1252", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1253, "CP1253", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1254, "CP1254", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1255, "CP1255", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1256, "CP1256", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1257, "CP1257", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {1258, "CP1258", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {932, "CP932", Kind::DoubleByte, u'\u30FB', {{0x81, 0x9F}, {0xE0, 0xFC}}, {}, nullptr},
    {936, "CP936", Kind::DoubleByte, kQuestion, {{0x81, 0xFE}, {}}, {}, nullptr},
    {949, "CP949", Kind::DoubleByte, kQuestion, {{0x81, 0xFE}, {}}, {}, nullptr},
    {950, "CP950", Kind::DoubleByte, kQuestion, {{0x81, 0xFE}, {}}, {}, nullptr},
    // The OEM code pages that go with the ANSI ones, and the Macintosh code page.
    {437, "CP437", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {737, "CP737", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {775, "CP775", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {850, "CP850", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {852, "CP852", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {857, "CP857", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {862, "CP862", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {866, "CP866", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {kMacRoman, "MACINTOSH", Kind::SingleByte, kQuestion, {}, {}, nullptr},
    {CP_UTF8, "UTF-8", Kind::Utf8, u'\uFFFD', {}, {}, nullptr},
};

// The stream paths copy units that pass this straight through without calling iconv.
bool isAscii(unsigned c) { return c < 0x80; }

// The iconv descriptors of the calling thread (a descriptor is not shared between
// threads), opened on first use and closed when the thread ends.
class DescriptorCache {
public:
    // Runs when the thread ends, because the cache is thread_local.
    ~DescriptorCache() {
        for (const Item& item : items_)
            iconv_close(item.cd);
    }
    // Looks up by page and direction. A failed open is not stored, so the (iconv_t)-1 goes back to
    // the caller and the next call tries to open it again.
    iconv_t get(const CodePageTable* page, const char* iconvName, bool toUnicode) {
        for (const Item& item : items_)
            if (item.page == page && item.toUnicode == toUnicode)
                return item.cd;
        iconv_t cd = toUnicode ? iconv_open(kUtf16, iconvName) : iconv_open(iconvName, kUtf16);
        if (cd != reinterpret_cast<iconv_t>(-1))
            items_.push_back({page, toUnicode, cd});
        return cd;
    }

private:
    struct Item {
        const CodePageTable* page;
        bool toUnicode;
        iconv_t cd;
    };
    std::vector<Item> items_;
};

iconv_t descriptor(const CodePageTable* page, const char* iconvName, bool toUnicode) {
    thread_local DescriptorCache cache;
    iconv_t cd = cache.get(page, iconvName, toUnicode);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    return cd;
}

// The bytes of an invalid UTF-8 sequence that one replacement character stands for: the
// longest prefix of a well-formed sequence, at least one byte.
size_t invalidUtf8Length(const unsigned char* s, size_t n) {
    unsigned c = s[0];
    size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 1;
    if (length == 1 || n < 2)
        return 1;
    // The tighter second-byte ranges after E0, F0, ED and F4 reject overlong forms, surrogates and
    // values above U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (c == 0xE0)
        low = 0xA0;
    else if (c == 0xED)
        high = 0x9F;
    else if (c == 0xF0)
        low = 0x90;
    else if (c == 0xF4)
        high = 0x8F;
    size_t taken = 1;
    for (; taken < length && taken < n; ++taken) {
        unsigned t = s[taken];
        if (t < (taken == 1 ? low : 0x80) || t > (taken == 1 ? high : 0xBF))
            break;
    }
    return taken;
}

} // namespace

// A friend of CodePageTable, so it can fill in leadBytes_ and call buildSingleByteTables.
struct CodePageRegistry {
    static const CodePageTable* build(const Entry& e) {
        auto table = std::make_unique<CodePageTable>(e.id, e.iconvName, e.kind, e.unicodeDefault);
        // The range.last test skips empty ranges. For 932, the range {0x81, 0x9F} marks 31 bytes.
        for (const LeadRange& range : e.leads)
            for (unsigned b = range.first; range.last && b <= range.last; ++b)
                table->leadBytes_[b] = true;
        // Without a converter the page counts as unknown; unique_ptr frees the partly built table
        // on each null return.
        iconv_t probe = iconv_open(kUtf16, e.iconvName);
        if (probe == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        iconv_close(probe);
        if (e.kind == Kind::SingleByte && !table->buildSingleByteTables())
            return nullptr;
        return table.release(); // lives as long as the process
    }
};

CodePageTable::CodePageTable(UINT id, const char* iconvName, Kind kind, char16_t unicodeDefault)
    : id_(id), iconvName_(iconvName), kind_(kind), unicodeDefault_(unicodeDefault) {}

// CP_THREAD_ACP gets the same answer as CP_ACP.
UINT CodePageTable::resolve(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case CP_MACCP:
        return kMacRoman;
    default:
        return codePage;
    }
}

// An unknown number returns null without building anything; concurrent first lookups wait in
// call_once until a single build ends.
const CodePageTable* CodePageTable::find(UINT codePage) {
    codePage = resolve(codePage);
    for (Entry& e : gEntries) {
        if (e.id == codePage) {
            std::call_once(e.once, [&e] { e.table = CodePageRegistry::build(e); });
            return e.table;
        }
    }
    return nullptr;
}

int CodePageTable::maxCharSize() const {
    switch (kind_) {
    case Kind::SingleByte:
        return 1;
    case Kind::DoubleByte:
        return 2;
    case Kind::Utf8:
        break;
    }
    return 4;
}

// For UTF-8, bytes C0, C1, F5-FF and continuation bytes count as 1; the following bytes are not
// checked here.
size_t CodePageTable::charLength(const char* s) const {
    auto c = static_cast<unsigned char>(*s);
    switch (kind_) {
    case Kind::SingleByte:
        return 1;
    case Kind::DoubleByte:
        return leadBytes_[c] ? 2 : 1;
    case Kind::Utf8:
        break;
    }
    return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
}

bool CodePageTable::buildSingleByteTables() {
    iconv_t cd = iconv_open(kUtf16, iconvName_);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // 65536 entries, one per UTF-16 unit; -1 means the unit has no byte.
    fromUnicode_.assign(0x10000, -1);
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char16_t out[4];
        char* ip = &in;
        auto* op = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter before each byte so no state carries over from the previous byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The second call flushes anything the converter holds back, such as a base letter waiting
        // for a combining mark.
        bool ok = iconv(cd, &ip, &inLeft, &op, &outLeft) != kFailed &&
                  iconv(cd, nullptr, nullptr, &op, &outLeft) != kFailed;
        // Only a byte that gives exactly one UTF-16 unit is defined; bytes that give none or
        // several stay undefined unless the C1 rule below applies.
        if (ok && outLeft == sizeof out - sizeof(char16_t)) {
            toUnicode_[b] = out[0];
            defined_[b] = true;
        } else if (b >= 0x80 && b <= 0x9F) {
            // Windows maps the C1 bytes that a code page leaves free to the C1 controls.
            toUnicode_[b] = static_cast<char16_t>(b);
            defined_[b] = true;
        }
        // The first byte to claim a unit keeps it, so when two bytes map to one unit, encoding
        // writes the lower byte.
        if (defined_[b] && fromUnicode_[toUnicode_[b]] < 0)
            fromUnicode_[toUnicode_[b]] = static_cast<int16_t>(b);
    }
    iconv_close(cd);
    return true;
}

// For single-byte pages each byte converts on its own; an undefined byte fails a strict call or
// becomes unicodeDefault_.
bool CodePageTable::decode(const char* s, size_t n, bool strict, std::u16string& out) const {
    if (kind_ != Kind::SingleByte)
        return streamDecode(s, n, strict, out);
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (defined_[b])
            out.push_back(toUnicode_[b]);
        else if (strict)
            return false;
        else
            out.push_back(unicodeDefault_);
    }
    return true;
}

// usedDefault is only ever set, never cleared, so the caller must start it at false. On
// single-byte pages each unit is looked up alone, so a surrogate pair gives defaultChar twice;
// strict has no effect here.
bool CodePageTable::encode(const char16_t* s, size_t n, std::string_view defaultChar, bool strict,
                           std::string& out, bool& usedDefault) const {
    if (defaultChar.empty())
        defaultChar = "?";
    if (kind_ != Kind::SingleByte)
        return streamEncode(s, n, defaultChar, strict, out, usedDefault);
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        int16_t b = fromUnicode_[s[i]];
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
        } else {
            out.append(defaultChar);
            usedDefault = true;
        }
    }
    return true;
}

bool CodePageTable::streamDecode(const char* s, size_t n, bool strict, std::u16string& out) const {
    iconv_t cd = descriptor(this, iconvName_, true);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    char16_t buffer[256];
    while (inLeft > 0) {
        // An ASCII run goes out without iconv; iconv then gets the rest, starting at the first
        // non-ASCII byte.
        for (; inLeft > 0 && isAscii(static_cast<unsigned char>(*in)); ++in, --inLeft)
            out.push_back(static_cast<char16_t>(*in));
        if (inLeft == 0)
            break;
        auto* op = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &in, &inLeft, &op, &outLeft);
        // errno is saved at once, before out.append runs.
        int error = errno;
        // Whatever iconv wrote is kept even when it stopped early; E2BIG only means the 256-unit
        // buffer filled, and the loop goes on from in.
        out.append(buffer, (sizeof buffer - outLeft) / sizeof(char16_t));
        if (result != kFailed || error == E2BIG)
            continue;
        // An invalid sequence (EILSEQ) or one cut off by the end of the input (EINVAL).
        if (strict)
            return false;
        // Some converters take in the whole cut-off sequence before they report it.
        if (inLeft == 0) {
            out.push_back(unicodeDefault_);
            break;
        }
        // The bad sequence gets one default character. UTF-8 skips its longest valid prefix, and a
        // lead byte plus a non-zero byte skips both. A zero byte is never taken as a trail, so a
        // terminator survives.
        auto* bad = reinterpret_cast<const unsigned char*>(in);
        size_t skip = 1;
        if (kind_ == Kind::Utf8)
            skip = invalidUtf8Length(bad, inLeft);
        else if (leadBytes_[bad[0]] && inLeft >= 2 && bad[1] != 0)
            skip = 2; // a pair without a character is one unknown character
        out.push_back(unicodeDefault_);
        in += skip;
        inLeft -= skip;
        // Resets the converter after the skip so no half-read state spoils the next sequence.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

bool CodePageTable::streamEncode(const char16_t* s, size_t n, std::string_view defaultChar,
                                 bool strict, std::string& out, bool& usedDefault) const {
    iconv_t cd = descriptor(this, iconvName_, false);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const char16_t* unit = s;
    const char16_t* end = s + n;
    char buffer[512];
    while (unit < end) {
        for (; unit < end && isAscii(*unit); ++unit)
            out.push_back(static_cast<char>(*unit));
        if (unit == end)
            break;
        auto* in = reinterpret_cast<char*>(const_cast<char16_t*>(unit));
        // iconv counts in bytes, so the remaining units are doubled.
        size_t inLeft = static_cast<size_t>(end - unit) * sizeof(char16_t);
        char* op = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &in, &inLeft, &op, &outLeft);
        int error = errno;
        out.append(buffer, sizeof buffer - outLeft);
        // iconv moved in forward by whole characters, so in still falls on a unit boundary.
        unit = reinterpret_cast<const char16_t*>(in);
        if (result != kFailed || error == E2BIG)
            continue;
        // A lone surrogate, or (not UTF-8) a unit the code page cannot show.
        if (kind_ == Kind::Utf8) {
            if (strict)
                return false;
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(defaultChar);
            usedDefault = true;
        }
        // Only the failing unit is skipped. On a non-UTF-8 page a pair with no mapping fails on
        // its first unit, is retried from its second unit and fails again, so it gives defaultChar
        // twice.
        ++unit;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

} // namespace platform
