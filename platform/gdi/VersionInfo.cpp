/*
 * Finds the version block of a file and answers path queries into it. blockOf first asks the
 * resource source (by default the resources embedded in a library file) and, when that yields
 * nothing, reads the file and parses it as a compiled resource file. GetFileVersionInfoSizeW and
 * GetFileVersionInfoW each look the block up again on their own, so a caller's size comes from one
 * lookup and its copy from another. VerQueryValueW reads only the caller's copy: it walks the node
 * tree from the root, bounded by the root's own length word. VerLanguageNameW answers from a fixed
 * table of language ids.
 */
#include "platform/gdi/Version.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/ResourceImage.h"
#include "platform/kernel/Unicode.h"
#include "platform/kernel/WinPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform::version {

namespace {

// Atomic so that setResourceSource may swap the source while other threads look up blocks; a null
// source leaves only the compiled resource file fallback.
std::atomic<ResourceSource> source{&ResourceImage::versionBlockOf};

// Little-endian reads byte by byte, so neither the host's byte order nor the pointer's alignment
// matters.
WORD word(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD dword(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// A name or id field of a resource header; false when it runs past `end`.
bool skipNameOrId(const uint8_t* data, size_t& at, size_t end, int& id) {
    if (at + 2 > end)
        return false;
    // A 0xFFFF word marks a numeric id held in the next word, four bytes in all.
    if (word(data + at) == 0xFFFF) {
        if (at + 4 > end)
            return false;
        id = word(data + at + 2);
        at += 4;
        return true;
    }
    // Otherwise the field is a zero-terminated UTF-16 name, reported as id -1; without a
    // terminator before `end` the header is damaged.
    id = -1;
    while (at + 2 <= end) {
        WORD c = word(data + at);
        at += 2;
        if (c == 0)
            return true;
    }
    return false;
}

// One node of a version block (wide layout), bounded by its parent.
struct Node {
    // Every offset here is from the start of the block, not from the node.
    size_t start = 0, end = 0; // the node's bytes
    std::u16string key;
    size_t value = 0;     // where the value starts
    WORD valueLength = 0; // bytes, or characters for a text value
    WORD type = 0;
    size_t children = 0; // where the first child starts
};

// A node opens with three words (total length, value length, type), then its zero-terminated key;
// the value starts at the next multiple of 4 and the children at the next multiple of 4 after the
// value. For example, a root at 0 keyed "VS_VERSION_INFO" (15 characters plus terminator, 32
// bytes) ends its key at 38, so the value starts at 40, and a 52-byte fixed value puts the first
// child at 92.
bool readNode(const uint8_t* block, size_t at, size_t limit, Node& node) {
    if (at + 6 > limit)
        return false;
    WORD length = word(block + at);
    // The length must cover at least the header and stay within the parent, so no read of this
    // node leaves its parent's bytes.
    if (length < 6 || at + length > limit)
        return false;
    node.start = at;
    node.end = at + length;
    node.valueLength = word(block + at + 2);
    node.type = word(block + at + 4);
    node.key.clear();
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > node.end)
            return false;
        WORD c = word(block + p);
        p += 2;
        if (c == 0)
            break;
        node.key += static_cast<char16_t>(c);
    }
    node.value = align4(p);
    // Type 1 marks a text, whose value length counts two-byte characters.
    size_t valueBytes = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
    if (node.value + valueBytes > node.end) {
        // A text's length counts characters; a writer that counted bytes is read as far as
        // the node goes.
        if (node.value > node.end)
            return false;
        valueBytes = node.end - node.value;
        node.valueLength = static_cast<WORD>(node.type == 1 ? valueBytes / 2 : valueBytes);
    }
    node.children = align4(node.value + valueBytes);
    return true;
}

// A regular file only: the name may be any the registry holds.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const std::unique_ptr<std::filebuf> file =
        openRegularFileBuffer(path, std::ios::in | std::ios::binary);
    if (!file || !file->is_open())
        return false;
    // Reads the whole file into memory.
    bytes.assign(std::istreambuf_iterator<char>(file.get()), std::istreambuf_iterator<char>());
    // A read the disk failed ends the bytes early: they are not the file's.
    return readFailureOf(file.get()) == 0;
}

// The version block of a file, with the error when there is none.
bool blockOf(LPCWSTR file, std::vector<uint8_t>& block, DWORD& error) {
    // A null or empty name fails before any source is asked.
    if (!file || !*file) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    std::string path = WinPath::toPosix(file);
    ResourceSource from = source.load();
    // An empty block from the source counts as none, so the file is then read directly.
    if (from && from(path, block) && !block.empty())
        return true;
    std::vector<uint8_t> bytes;
    // Any failure to open or read the file is reported as ERROR_FILE_NOT_FOUND.
    if (!readFile(path, bytes)) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (versionFromResourceFile(bytes.data(), bytes.size(), block))
        return true;
    error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return false;
}

} // namespace

// Takes effect for lookups that start after it; null disables the first source.
void setResourceSource(ResourceSource s) { source.store(s); }

// Each entry has a header (data size, header size, type, name) followed by its data. The walk
// starts at offset 0, with the empty leading entry, whose data size of 0 passes it over.
bool versionFromResourceFile(const uint8_t* data, size_t size, std::vector<uint8_t>& block) {
    // A compiled resource file opens with an empty entry of 32 bytes.
    if (!data || size < 32 || dword(data) != 0 || dword(data + 4) != 32)
        return false;
    size_t at = 0;
    while (at + 8 <= size) {
        DWORD dataSize = dword(data + at), headerSize = dword(data + at + 4);
        // The bounds are checked by subtracting from the remaining size rather than adding
        // offsets, so large sizes cannot wrap around.
        if (headerSize < 16 || headerSize > size - at || dataSize > size - at - headerSize)
            return false;
        size_t p = at + 8, headerEnd = at + headerSize;
        int type = -1, name = -1;
        if (!skipNameOrId(data, p, headerEnd, type) || !skipNameOrId(data, p, headerEnd, name))
            return false;
        // Only the first version entry with data is taken; later ones are ignored.
        if (type == RT_VERSION_ID && dataSize > 0) {
            block.assign(data + headerEnd, data + headerEnd + dataSize);
            return true;
        }
        // Entries follow each other on 4-byte boundaries.
        at = align4(headerEnd + dataSize);
    }
    return false;
}

} // namespace platform::version

using namespace platform::version;

extern "C" {

// The handle is always answered as 0. Any exception, such as a failed allocation, ends in
// ERROR_NOT_ENOUGH_MEMORY.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
    try {
        if (handle)
            *handle = 0;
        std::vector<uint8_t> block;
        DWORD error = 0;
        if (!blockOf(file, block, error)) {
            SetLastError(error);
            return 0;
        }
        return static_cast<DWORD>(block.size());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

// The handle argument is not used; the block is looked up again from the file name.
BOOL WINAPI GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
    try {
        if (!data || size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::vector<uint8_t> block;
        DWORD error = 0;
        if (!blockOf(file, block, error)) {
            SetLastError(error);
            return FALSE;
        }
        size_t n = std::min<size_t>(size, block.size());
        std::memcpy(data, block.data(), n);
        // A block cut short says so in its own length, so that no query reads past the
        // caller's buffer.
        if (n < block.size() && n >= 2) {
            // The first word of the copy is overwritten with the copied size, capped at 0xFFFF.
            // For example, a 300-byte block copied into 100 bytes has a root length of 100, so
            // VerQueryValueW stays within those 100 bytes. Fewer than 2 bytes leave no room for
            // the word.
            WORD length = static_cast<WORD>(std::min<size_t>(n, 0xFFFF));
            std::memcpy(data, &length, sizeof(length));
        }
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL WINAPI VerQueryValueW(LPCVOID data, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
    if (!data || !subBlock || !buffer)
        return FALSE;
    try {
        auto* block = static_cast<const uint8_t*>(data);
        // The root's own length bounds every read, which is why a cut-short copy must carry its
        // cut length.
        size_t limit = word(block);
        Node node;
        if (!readNode(block, 0, limit, node))
            return FALSE;
        std::u16string_view path(subBlock);
        size_t at = 0;
        // The path is split at backslashes; repeated backslashes are skipped, so "\" or an empty
        // path leaves the query at the root.
        while (at < path.size()) {
            if (path[at] == u'\\') {
                ++at;
                continue;
            }
            size_t next = path.find(u'\\', at);
            if (next == std::u16string_view::npos)
                next = path.size();
            std::u16string_view key = path.substr(at, next - at);
            at = next;
            bool found = false;
            Node child;
            // Siblings follow each other on 4-byte boundaries; a child that cannot be read ends
            // the search as not found.
            for (size_t c = node.children; c + 6 <= node.end;) {
                if (!readNode(block, c, node.end, child))
                    break;
                if (platform::Unicode::equalIgnoreCase(child.key, key)) {
                    found = true;
                    break;
                }
                c = align4(child.end);
            }
            if (!found) {
                SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
                return FALSE;
            }
            node = child;
        }
        // A root query fails, without setting a last error, when the root has no fixed
        // information.
        if (node.start == 0 && node.valueLength == 0)
            return FALSE; // the root without fixed information
        *buffer = const_cast<uint8_t*>(block + node.value);
        if (length)
            *length = node.valueLength;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// An unknown id falls back to the first entry, "Language Neutral".
DWORD WINAPI VerLanguageNameW(DWORD language, LPWSTR name, DWORD size) {
    struct Entry {
        WORD id;
        const char16_t* name;
    };
    static const Entry names[] = {
        {0x0000, u"Language Neutral"},
        {0x0400, u"Process Default Language"},
        {0x0401, u"Arabic (Saudi Arabia)"},
        {0x0402, u"Bulgarian"},
        {0x0404, u"Chinese (Taiwan)"},
        {0x0405, u"Czech"},
        {0x0406, u"Danish"},
        {0x0407, u"German (Germany)"},
        {0x0408, u"Greek"},
        {0x0409, u"English (United States)"},
        {0x040A, u"Spanish (Traditional Sort)"},
        {0x040B, u"Finnish"},
        {0x040C, u"French (France)"},
        {0x040D, u"Hebrew"},
        {0x040E, u"Hungarian"},
        {0x0410, u"Italian (Italy)"},
        {0x0411, u"Japanese"},
        {0x0412, u"Korean"},
        {0x0413, u"Dutch (Netherlands)"},
        {0x0414, u"Norwegian (Bokmal)"},
        {0x0415, u"Polish"},
        {0x0416, u"Portuguese (Brazil)"},
        {0x0419, u"Russian"},
        {0x041D, u"Swedish"},
        {0x041E, u"Thai"},
        {0x041F, u"Turkish"},
        {0x0422, u"Ukrainian"},
        {0x0423, u"Belarusian"},
        {0x0804, u"Chinese (PRC)"},
        {0x0809, u"English (United Kingdom)"},
        {0x0816, u"Portuguese (Portugal)"},
        {0x0C0A, u"Spanish (Spain)"},
    };
    std::u16string_view text = names[0].name;
    for (const Entry& e : names)
        if (e.id == language)
            text = e.name;
    // Without a buffer the answer is the name's length, not counting the terminator.
    if (!name || size == 0)
        return static_cast<DWORD>(text.size());
    // The name is cut short to leave room for the terminator: "Bulgarian" with a size of 5 gives
    // "Bulg" and answers 4.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(name, text.data(), n * sizeof(WCHAR));
    name[n] = 0;
    return static_cast<DWORD>(n);
}

} // extern "C"
