#include "platform/kernel/WinPath.h"
#include "platform/kernel/SystemRoot.h"
#include "platform/kernel/Unicode.h"

#include <array>
#include <cstdint>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool equalAsciiIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

// ASCII letters that some character outside ASCII upper-cases to (the dotless i to "I", the
// long s to "S"): a name holding one may equal an entry that is not one of its ASCII case
// variants. Taken from the same case tables as the comparison.
const std::array<bool, 128>& lettersReachedFromOutsideAscii() {
    static const std::array<bool, 128> letters = [] {
        std::array<bool, 128> reached{};
        for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
            const char16_t up = Unicode::upper(char16_t(c));
            if (up < 0x80) {
                reached[up] = true;
                reached[size_t(Unicode::lower(up))] = true;
            }
        }
        return reached;
    }();
    return letters;
}

// The letters of name whose ASCII case variants are probed instead of reading the whole
// folder, or nothing when the folder must be read.
constexpr size_t kMostProbedLetters = 4;

bool probeableLetters(const std::string& name, std::vector<size_t>& letters) {
    const auto& reached = lettersReachedFromOutsideAscii();
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || reached[c])
            return false;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (letters.size() == kMostProbedLetters)
                return false;
            letters.push_back(i);
        }
    }
    return true;
}

// The entry of directory that equals name ignoring case, or name itself. A folder the
// module fills (a spool folder of many pages) is searched at every new file: two ASCII
// names are compared in place. A name outside ASCII may still equal an ASCII one (its upper
// case can be ASCII), so it takes the full comparison.
std::string matchEntry(const std::string& directory, const std::string& name) {
    // A short ASCII name (a spool folder's "1a.cpg") can only equal its own case variants:
    // a few look-ups by name cost less than reading a folder of thousands of pages.
    std::vector<size_t> letters;
    if (probeableLetters(name, letters)) {
        std::string variant = name;
        const std::string prefix = directory.back() == '/' ? directory : directory + "/";
        for (uint32_t mask = 1; mask < (1u << letters.size()); ++mask) {
            for (size_t bit = 0; bit < letters.size(); ++bit) {
                const char c = name[letters[bit]];
                const char flipped = char(c >= 'a' ? c - 'a' + 'A' : c - 'A' + 'a');
                variant[letters[bit]] = mask & (1u << bit) ? flipped : c;
            }
            if (exists(prefix + variant))
                return variant;
        }
        return name;
    }
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return name;
    const bool asciiName = isAscii(name);
    std::u16string wanted = Unicode::fromUtf8(name);
    std::string found = name;
    while (dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        const bool equal = asciiName && isAscii(candidate)
                               ? equalAsciiIgnoreCase(candidate, name)
                               : Unicode::equalIgnoreCase(Unicode::fromUtf8(candidate), wanted);
        if (equal) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::u16string WinPath::fromPosix(std::string_view posixPath) {
    std::u16string path = Unicode::fromUtf8(posixPath);
    for (char16_t& c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

std::string WinPath::asWritten(std::u16string_view windowsPath) {
    // The machine's system folder is a folder of the host store's.
    std::u16string slashed;
    if (const size_t prefix = systemRootPrefix(windowsPath)) {
        const std::string root = systemRootFolder();
        // Without its folder the path leads nowhere: never to the file system's root, where
        // the rest of it would otherwise stand.
        if (root.empty())
            return {};
        slashed = fromPosix(root) + std::u16string(windowsPath.substr(prefix));
    } else {
        slashed = windowsPath;
    }
    for (char16_t& c : slashed)
        if (c == u'\\')
            c = u'/';
    return Unicode::toUtf8(slashed);
}

std::string WinPath::toPosix(std::u16string_view windowsPath) {
    std::string path = asWritten(windowsPath);
    if (path.empty() || exists(path))
        return path;
    // A file about to be made in a folder that exists as written (a spool's next page):
    // every folder above it exists as written too, so only the last name is looked for.
    if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        std::string folder = path.substr(0, slash + 1);
        if (exists(folder)) {
            const std::string part = path.substr(slash + 1);
            if (part.empty() || part == "." || part == "..")
                return path;
            return folder + matchEntry(folder, part);
        }
    }
    // Resolves component by component; result is empty or ends with '/' before each one.
    std::string result = path[0] == '/' ? "/" : "";
    bool searching = true;
    for (size_t pos = result.size(); pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (searching && !part.empty() && part != "." && part != ".." && !exists(result + part)) {
            std::string match = matchEntry(result.empty() ? "." : result, part);
            searching = match != part; // nothing exists below a missing directory
            part = match;
        }
        result += part;
        if (end < path.size())
            result += '/';
        pos = end + 1;
    }
    return result;
}

} // namespace platform
