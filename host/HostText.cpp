/*
 * Converts between the host's UTF-8 text and the platform's UTF-16, checks and escapes raw bytes,
 * and turns registry values to and from the text a person types. The kTypes table is the single
 * list of type names. parseValueType reads it, valueTypeName prints it in capitals, and parseValue
 * and formatValue use those names in their messages and pick their byte layouts by type.
 * listedValue builds on formatValue for listings, and listRegistryNames collects subkey or value
 * names through the platform's registry calls.
 */
#include "host/HostText.h"
#include "platform/kernel/Unicode.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

std::u16string fromUtf8(const std::string& text) { return platform::Unicode::fromUtf8(text); }

std::string toUtf8(const std::u16string& text) { return platform::Unicode::toUtf8(text); }

bool isUtf8(const std::string& text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned lead = b[i];
        size_t length = 0;
        uint32_t code = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 are left out because they could only start an overlong two-byte form, and F5
        // and above would go past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // A lead byte that promises more bytes than remain, as E2 82 at the end of the text, fails
        // here before any continuation byte is read.
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (b[i + k] & 0x3Fu);
        }
        // Worked cases: E0 80 80 gives 0, below 0x800, so it is overlong; ED A0 80 gives 0xD800, a
        // surrogate; F4 90 80 80 gives 0x110000, which is too high.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string escapedBytes(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab becomes \x09 and DEL becomes \x7F.
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned{byte});
            shown += escape;
        }
    }
    return shown;
}

namespace {

// The names without their REG_ prefix and in lower case: parseValueType compares them without
// regard to case, and valueTypeName prints them in capitals.
const struct {
    const char* name;
    DWORD type;
} kTypes[] = {{"sz", REG_SZ},       {"expand_sz", REG_EXPAND_SZ}, {"multi_sz", REG_MULTI_SZ},
              {"dword", REG_DWORD}, {"binary", REG_BINARY},       {"none", REG_NONE}};

// UTF-16 units in host byte order, followed by one zero unit: "ab" gives 6 bytes.
std::vector<uint8_t> stringBytes(const std::u16string& text) {
    std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

} // namespace

std::optional<DWORD> parseValueType(const std::string& name) {
    // The REG_ prefix is optional and any case is accepted: "reg_dword", "DWORD" and "dword" all
    // give REG_DWORD.
    std::string bare = strncasecmp(name.c_str(), "REG_", 4) == 0 ? name.substr(4) : name;
    for (const auto& t : kTypes)
        if (strcasecmp(bare.c_str(), t.name) == 0)
            return t.type;
    return std::nullopt;
}

std::string valueTypeName(DWORD type) {
    for (const auto& t : kTypes) {
        if (t.type == type) {
            std::string name = "REG_";
            for (const char* c = t.name; *c; ++c)
                name.push_back(static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c));
            return name;
        }
    }
    // A type outside the table, such as 11, is shown as "type 11".
    return "type " + std::to_string(type);
}

std::optional<std::vector<uint8_t>> parseValue(DWORD type, const std::vector<std::string>& texts,
                                               std::string& problem) {
    // The general message is set first so that every early return carries one, and the DWORD and
    // byte branches quote it in their own messages.
    problem = "malformed " + valueTypeName(type) + " value";
    if (type == REG_MULTI_SZ) {
        std::u16string all;
        for (const std::string& t : texts) {
            all += fromUtf8(t);
            // Each text gets its own zero and stringBytes adds the last one: {"a", "b"} gives a,
            // zero, b, zero, zero, which is 10 bytes. With no texts, only the final zero remains.
            all.push_back(u'\0');
        }
        return stringBytes(all); // the list ends with one more zero
    }
    if (texts.size() != 1) {
        // The shell split a value with spaces into words.
        std::string joined;
        for (const std::string& t : texts)
            joined += (joined.empty() ? "" : " ") + t;
        problem = "a " + valueTypeName(type) + " value is one argument: quote the value, as in '" +
                  joined + "'";
        return std::nullopt;
    }
    const std::string& text = texts[0];
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return stringBytes(fromUtf8(text));
    const std::string given = problem + " '" + text + "'";
    if (type == REG_DWORD) {
        constexpr const char* kTakes =
            "a REG_DWORD takes a number from 0 to 4294967295 (0xFFFFFFFF), decimal or 0x hex";
        std::optional<long long> n = hostjob::ParseNumber(text);
        // Accepted from 0 to 0xFFFFFFFF; -1 and 4294967296 each get their own message.
        if (!n || *n < 0 || *n > 0xFFFFFFFFll) {
            problem = !n       ? given + ": " + kTakes
                      : *n < 0 ? "REG_DWORD value '" + text + "' is below 0: " + kTakes
                               : "REG_DWORD value '" + text + "' exceeds 32 bits: " + kTakes;
            return std::nullopt;
        }
        auto value = static_cast<DWORD>(*n);
        std::vector<uint8_t> bytes(4);
        // Stored in host byte order.
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }
    const std::string takes = "a " + valueTypeName(type) +
                              " value is bytes of two hexadecimal digits each, spaces or commas "
                              "between them allowed, as in '0a 1b ff'";
    // Every other type, including REG_BINARY, REG_NONE and any type outside the table, is read as
    // hexadecimal byte pairs.
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ',')
            digits.push_back(c);
    // Separators are removed before pairing, so "0a,1b ff" reads as 0a 1b ff and an empty text
    // gives no bytes. "abc" leaves c on its own and fails as a one-digit byte.
    for (size_t i = 0; i < digits.size(); i += 2) {
        const std::string pair = digits.substr(i, 2);
        if (pair.size() < 2 || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
            problem = given + ": " +
                      (pair.size() < 2 ? "its last byte has one digit only"
                                       : "'" + pair + "' is no hexadecimal byte") +
                      "; " + takes;
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16)));
    }
    return bytes;
}

std::string formatValue(DWORD type, const std::vector<uint8_t>& data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Halving drops an odd trailing byte.
        std::u16string units(data.size() / 2, u'\0');
        std::memcpy(units.data(), data.data(), units.size() * 2);
        if (type != REG_MULTI_SZ)
            return toUtf8(units.substr(0, units.find(u'\0')));
        std::string out;
        for (size_t start = 0; start < units.size();) {
            size_t end = units.find(u'\0', start);
            if (end == std::u16string::npos)
                end = units.size();
            // An empty string ends the list, as the double zero at its end does, so no strings
            // after an empty one are shown.
            if (end == start)
                break;
            if (!out.empty())
                out += '\n';
            out += toUtf8(units.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    // A REG_DWORD of any length other than 4 falls through to hexadecimal bytes. The value 16
    // shows as "16 (0x00000010)".
    if (type == REG_DWORD && data.size() == 4) {
        DWORD value;
        std::memcpy(&value, data.data(), 4);
        char text[32];
        std::snprintf(text, sizeof text, "%u (0x%08x)", value, value);
        return text;
    }
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", data[i]);
        out += hex;
    }
    return out;
}

std::string listedValue(DWORD type, const std::vector<uint8_t>& data, const std::string& indent) {
    std::string out;
    if (type != REG_MULTI_SZ) {
        out = '\t';
        out += formatValue(type, data);
        return out;
    }
    std::string lines = formatValue(type, data);
    for (size_t start = 0; start < lines.size();) {
        // find gives npos for the last line, which min turns into the end of the text; an empty
        // list gives an empty result.
        size_t end = std::min(lines.find('\n', start), lines.size());
        out += "\n" + indent + lines.substr(start, end - start);
        start = end + 1;
    }
    return out;
}

LONG listRegistryNames(HKEY key, bool values, std::vector<std::u16string>& names) {
    names.clear();
    DWORD longest = 0;
    LONG error = values ? RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &longest, nullptr, nullptr, nullptr)
                        : RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longest,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // The query gives the longest name in characters without its terminating zero, hence the one
    // more.
    std::vector<char16_t> name(size_t{longest} + 1);
    // i only advances after a name is taken, so a retry with a larger buffer asks for the same
    // index again.
    for (DWORD i = 0;;) {
        // On entry this is the buffer's size in characters, zero included; on return it is the
        // name's length without the zero.
        DWORD length = static_cast<DWORD>(name.size());
        error =
            values
                ? RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        // Doubling stops once the buffer reaches 0x10000 characters; after that, ERROR_MORE_DATA
        // is returned as the error.
        if (error == ERROR_MORE_DATA && name.size() < 0x10000) {
            // Another process added a longer name since the key was asked.
            name.resize(name.size() * 2);
            continue;
        }
        if (error != ERROR_SUCCESS)
            return error;
        names.emplace_back(name.data(), length);
        ++i;
    }
}
