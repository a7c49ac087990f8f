/*
 * Reads the resources a library carries as an ELF note, either from a loaded module through its
 * program headers or from a file on disk, and parses those bytes in place into entries that answer
 * the Windows resource calls. FindResourceExW turns type and name into ResourceKeys, takes the
 * module's image from a process-wide cache and picks the entry whose language ranks best. The
 * HRSRC it returns is that entry's header address, which LoadResource and SizeofResource map back
 * to the entry with at() on the same module's image. The cache is keyed by module handle and
 * emptied whenever ModuleInfo::unloads() changes, because entries point into the module's mapped
 * bytes.
 */
#include "platform/kernel/ResourceImage.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/Unicode.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <istream>
#include <link.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// memcpy allows a read at any alignment; the value is in host byte order.
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A type or name field of an entry header: 0xFFFF and a number, or a terminated text.
// Answers the offset after it, or 0 when it runs past `end`.
size_t readKey(const uint8_t* base, size_t offset, size_t end, ResourceKey& key) {
    // Returning 0 can signal failure because callers start at offset + 8 or later, so a key never
    // ends at 0.
    if (offset + 2 > end)
        return 0;
    // For example, the bytes FF FF 05 00 give number 5 and the offset 4 bytes further on.
    if (read16(base + offset) == 0xFFFF) {
        if (offset + 4 > end)
            return 0;
        key.isNumber = true;
        key.number = read16(base + offset + 2);
        return offset + 4;
    }
    key.isNumber = false;
    key.text.clear();
    // Text is read one 16-bit unit at a time up to a zero unit: "AB" takes 6 bytes with its
    // terminator.
    for (;; offset += 2) {
        if (offset + 2 > end)
            return 0;
        char16_t c = read16(base + offset);
        if (c == 0)
            return offset + 2;
        key.text.push_back(c);
    }
}

// Walks the notes of one note segment and hands the resource note's bytes to `found`.
template <class Found>
void walkNotes(const uint8_t* notes, size_t size, size_t alignment, Found found) {
    // Alignments below 4, such as 0 or 1, are raised to 4; the mask only works for a power of two.
    // With 4, align(5) is 8, so the 5-byte name "Tarn" plus terminator puts the descriptor at
    // offset + 20.
    if (alignment < 4)
        alignment = 4;
    auto align = [alignment](size_t n) { return (n + alignment - 1) & ~(alignment - 1); };
    size_t offset = 0;
    while (offset + 12 <= size) {
        uint32_t nameSize = read32(notes + offset);
        uint32_t descSize = read32(notes + offset + 4);
        uint32_t type = read32(notes + offset + 8);
        size_t name = offset + 12;
        size_t desc = name + align(nameSize);
        // Because desc <= size is tested first, size - desc cannot wrap, and descSize is never
        // added to an offset where it could overflow.
        if (desc > size || descSize > size - desc)
            return;
        // sizeof counts the terminator, so only a name size of 5 matches.
        if (type == kResourceNoteType && nameSize == sizeof kResourceNoteName &&
            std::memcmp(notes + name, kResourceNoteName, sizeof kResourceNoteName) == 0)
            found(notes + desc, descSize);
        offset = desc + align(descSize);
    }
}

// The type number of version resources (RT_VERSION).
constexpr WORD kVersionType = 16;

} // namespace

// The block is copied because the image's entries point into `bytes`, which is freed on return.
bool ResourceImage::versionBlockOf(const std::string& posixPath, std::vector<uint8_t>& block) {
    std::vector<uint8_t> bytes = ResourceImage::readFile(posixPath);
    ResourceImage image(bytes.data(), bytes.size());
    for (const ResourceEntry& entry : image.entries())
        if (entry.type.isNumber && entry.type.number == kVersionType) {
            block.assign(entry.data, entry.data + entry.size);
            return true;
        }
    return false;
}

ResourceKey ResourceKey::from(LPCWSTR value) {
    ResourceKey key;
    // Integer form: the default isNumber of true already holds, so only the number is set.
    if (IS_INTRESOURCE(value)) {
        key.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return key;
    }
    std::u16string_view text(value);
    // "#123" becomes number 123; "#" alone, "#12a" or "#70000" stays text with its '#'.
    if (text.size() > 1 && text[0] == u'#') {
        unsigned number = 0;
        bool digits = true;
        for (char16_t c : text.substr(1)) {
            digits = digits && c >= u'0' && c <= u'9';
            // The number is built even after a non-digit but is only used when every character was
            // a digit.
            number = number * 10 + (c - u'0');
        }
        if (digits && number <= 0xFFFF) {
            key.number = static_cast<WORD>(number);
            return key;
        }
    }
    key.isNumber = false;
    key.text = text;
    return key;
}

// A number never equals a text; from() has already turned "#5" into number 5, so it matches
// MAKEINTRESOURCE(5).
bool ResourceKey::operator==(const ResourceKey& other) const {
    if (isNumber != other.isNumber)
        return false;
    return isNumber ? number == other.number : Unicode::equalIgnoreCase(text, other.text);
}

// Each entry is DataSize, HeaderSize, the type and name keys, padding to four bytes and then fixed
// fields. The first malformed entry ends the walk and keeps those read before it.
ResourceImage::ResourceImage(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {
    size_t offset = 0;
    while (offset + 8 <= size) {
        uint32_t dataSize = read32(bytes + offset);
        uint32_t headerSize = read32(bytes + offset + 4);
        // A header shorter than 8 could not hold the two sizes; the comparisons subtract rather
        // than add, so they cannot overflow.
        if (headerSize < 8 || headerSize > size - offset || dataSize > size - offset - headerSize)
            return;
        size_t headerEnd = offset + headerSize;
        ResourceEntry entry;
        entry.header = bytes + offset;
        size_t at = readKey(bytes, offset + 8, headerEnd, entry.type);
        if (at)
            at = readKey(bytes, at, headerEnd, entry.name);
        if (!at)
            return;
        // Fields after the keys start on a four-byte boundary: an offset of 0x2A becomes 0x2C.
        at = (at + 3) & ~size_t(3);
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version (4), Characteristics (4)
        if (at + 16 > headerEnd)
            return;
        // The language follows DataVersion (4) and MemoryFlags (2).
        entry.language = read16(bytes + at + 6);
        entry.data = bytes + headerEnd;
        entry.size = dataSize;
        // The first entry of a file is empty and names no resource.
        if (!(entry.type.isNumber && entry.type.number == 0 && dataSize == 0))
            entries_.push_back(std::move(entry));
        // Data is padded to four bytes: a header ending at 0x40 with 6 data bytes puts the next
        // entry at 0x48.
        offset = (headerEnd + dataSize + 3) & ~size_t(3);
    }
}

ResourceImage ResourceImage::readModule(HMODULE module) {
    // Only a module the loader knows is looked into: the system loader does not check
    // the handles it is given.
    WCHAR probe[8];
    // Only whether the call answers 0 matters, so 8 characters of the name are enough.
    if (module && GetModuleFileNameW(module, probe, 8) == 0)
        return {};
    void* handle = module;
    void* self = nullptr;
    // A null module means the executable, whose handle dlopen(nullptr) gives.
    if (!handle)
        handle = self = dlopen(nullptr, RTLD_NOW);
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        if (self)
            dlclose(self);
        return {};
    }
    if (self)
        dlclose(self);
    // Carries the link map to match into the callback and brings the note found back out.
    struct Search {
        link_map* map;
        const uint8_t* bytes = nullptr;
        size_t size = 0;
    } search{map};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            const char* wanted = s->map->l_name ? s->map->l_name : "";
            // dl_iterate_phdr lists objects, not handles, so the module is recognized by its load
            // address and name together; returning 1 ends the walk after it.
            if (info->dlpi_addr != s->map->l_addr || std::strcmp(name, wanted) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_NOTE)
                    continue;
                // In memory a note lies at the load base plus the segment's virtual address, and
                // its mapped length is p_memsz.
                walkNotes(reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr),
                          segment.p_memsz, segment.p_align, [s](const uint8_t* b, size_t n) {
                              s->bytes = b;
                              s->size = n;
                          });
            }
            return 1;
        },
        &search);
    return search.bytes ? ResourceImage(search.bytes, search.size) : ResourceImage();
}

namespace {

// The images read, by module, as long as no module has been unloaded since.
struct ModuleImages {
    std::mutex lock;
    uint64_t unloads = 0;
    std::unordered_map<HMODULE, std::shared_ptr<const ResourceImage>> images;
};

ModuleImages& moduleImages() {
    // Never destroyed, so calls made from static destructors still find it.
    static auto* images = new ModuleImages; // resources are read from static destructors too
    return *images;
}

} // namespace

std::shared_ptr<const ResourceImage> ResourceImage::ofModule(HMODULE module) {
    ModuleImages& kept = moduleImages();
    // The count is read before the image is, so an unload during readModule leaves it unequal at
    // the second lock and the result is not stored.
    const uint64_t unloads = ModuleInfo::unloads();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.unloads != unloads) {
            kept.images.clear();
            kept.unloads = unloads;
        }
        auto found = kept.images.find(module);
        if (found != kept.images.end())
            return found->second;
    }
    // Reading happens outside the lock, so two threads may read one module at once; emplace keeps
    // the first, and each thread returns its own.
    auto image = std::make_shared<const ResourceImage>(readModule(module));
    // A handle that names no module is asked again next time: it may name one by then.
    if (image->entries().empty())
        return image;
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.unloads == unloads)
        kept.images.emplace(module, image);
    return image;
}

bool ResourceImage::holdsLoaded(const void* bytes, size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    ModuleImages& kept = moduleImages();
    std::lock_guard<std::mutex> guard(kept.lock);
    // A changed count means the map may describe unloaded modules, so nothing is vouched for.
    if (!bytes || kept.unloads != ModuleInfo::unloads())
        return false;
    for (const auto& [module, image] : kept.images) {
        const auto from = reinterpret_cast<uintptr_t>(image->bytes_);
        // With an image at 0x1000 of size 0x100, bytes at 0x10F0 fit up to size 0x10; 0x11 reaches
        // past the end.
        if (at >= from && at - from <= image->size_ && size <= image->size_ - (at - from))
            return true;
    }
    return false;
}

std::vector<uint8_t> ResourceImage::readFile(const std::string& posixPath) {
    // A library named by a path the registry gave is a regular file, or nothing to read.
    const std::unique_ptr<std::filebuf> bytes =
        openRegularFileBuffer(posixPath, std::ios::in | std::ios::binary);
    // A null buffer makes the first read fail, so a missing file yields an empty vector.
    std::istream file(bytes && bytes->is_open() ? bytes.get() : nullptr);
    std::vector<uint8_t> found;
    Elf64_Ehdr header{};
    // Only 64-bit ELF files whose program headers have the standard size are read.
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return found;
    // The loop stops at the first segment that produced a resource note.
    for (unsigned i = 0; i < header.e_phnum && found.empty(); ++i) {
        Elf64_Phdr segment{};
        // A failed seek shows up as the next read failing.
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment))
            return found;
        // Skipping notes over 64 MiB keeps a corrupt size from forcing a huge allocation.
        if (segment.p_type != PT_NOTE || segment.p_filesz > (64u << 20))
            continue;
        std::vector<uint8_t> notes(segment.p_filesz);
        file.seekg(static_cast<std::streamoff>(segment.p_offset));
        if (!file.read(reinterpret_cast<char*>(notes.data()),
                       static_cast<std::streamsize>(notes.size())))
            return found;
        walkNotes(notes.data(), notes.size(), segment.p_align,
                  [&found](const uint8_t* b, size_t n) { found.assign(b, b + n); });
    }
    return found;
}

const ResourceEntry* ResourceImage::find(const ResourceKey& type, const ResourceKey& name,
                                         LANGID preferred) const {
    // Ranks run from 5 for the exact language down to 1 for any language. Because the test is
    // strict, ties keep the earlier entry, and an en-GB request ranks an en-US entry 4, not 2.
    const ResourceEntry* best = nullptr;
    int bestRank = 0;
    for (const ResourceEntry& e : entries_) {
        if (!(e.type == type) || !(e.name == name))
            continue;
        int rank = 1;
        if (e.language == preferred)
            rank = 5;
        else if (PRIMARYLANGID(e.language) == PRIMARYLANGID(preferred))
            rank = 4;
        else if (PRIMARYLANGID(e.language) == LANG_NEUTRAL)
            rank = 3;
        else if (e.language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))
            rank = 2;
        if (rank > bestRank) {
            best = &e;
            bestRank = rank;
        }
    }
    return best;
}

// A linear scan by header address; a handle from another module's image matches nothing.
const ResourceEntry* ResourceImage::at(const void* header) const {
    for (const ResourceEntry& e : entries_)
        if (e.header == header)
            return &e;
    return nullptr;
}

} // namespace platform

using platform::ResourceImage;
using platform::ResourceKey;

extern "C" {

HRSRC WINAPI FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    // The WORD cast in ResourceKey::from is not reached for null, which would read as number 0.
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::shared_ptr<const ResourceImage> image = ResourceImage::ofModule(module);
    const platform::ResourceEntry* entry =
        image->find(ResourceKey::from(type), ResourceKey::from(name),
                    language ? language : GetUserDefaultLangID());
    if (!entry) {
        // A module without resources gives DATA_NOT_FOUND; any other miss, including a missing
        // type, gives NAME_NOT_FOUND.
        SetLastError(image->entries().empty() ? ERROR_RESOURCE_DATA_NOT_FOUND
                                              : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The handle is the entry's header inside the module's bytes and stays valid while that module
    // stays loaded.
    return const_cast<uint8_t*>(entry->header);
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    return FindResourceExW(module, type, name, 0);
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    // Integer forms are passed through untouched, so their widened string stays empty; wideName
    // and wideType must outlive the call because their c_str() pointers are passed on.
    auto widen = [](LPCSTR s) {
        return IS_INTRESOURCE(s) ? std::u16string() : platform::Unicode::fromAnsi(s);
    };
    std::u16string wideName = widen(name), wideType = widen(type);
    return FindResourceExW(
        module, IS_INTRESOURCE(type) ? reinterpret_cast<LPCWSTR>(type) : wideType.c_str(),
        IS_INTRESOURCE(name) ? reinterpret_cast<LPCWSTR>(name) : wideName.c_str(), 0);
}

// The image is fetched again by module, usually from the cache, and the handle must belong to that
// same module.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    const std::shared_ptr<const ResourceImage> image =
        resource ? ResourceImage::ofModule(module) : nullptr;
    const platform::ResourceEntry* entry = image ? image->at(resource) : nullptr;
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<uint8_t*>(entry->data);
}

// The data pointer is already usable, so locking returns it unchanged.
LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    const std::shared_ptr<const ResourceImage> image =
        resource ? ResourceImage::ofModule(module) : nullptr;
    const platform::ResourceEntry* entry = image ? image->at(resource) : nullptr;
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    // The size is the entry's DataSize, not counting the padding that follows.
    return entry->size;
}

// Nothing was allocated, so there is nothing to free.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

} // extern "C"
