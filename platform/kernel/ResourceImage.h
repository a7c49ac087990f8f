// Where a library keeps its resources. The build compiles the library's resource script
// into the standard binary resource format (a sequence of entries, each a header naming
// type, name and language, then the data, aligned to four bytes) and embeds those bytes in
// the library as an ELF note (ResourceNote.h): notes are loaded with the image and listed
// in its program headers, so the platform finds them from the module handle alone, and
// reads them from a file that is not loaded just as well.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The note that carries a library's resources.
inline constexpr char kResourceNoteName[] = "Tarn";
inline constexpr uint32_t kResourceNoteType = 0x52535243;

// A resource type or name: a number, or a text compared without regard to case.
struct TARN_PLATFORM_API ResourceKey {
    bool isNumber = true;
    WORD number = 0;
    std::u16string text;

    // From the Windows form: MAKEINTRESOURCE, "#123" or a name.
    static ResourceKey from(LPCWSTR value);
    bool operator==(const ResourceKey& other) const;
};

// One entry of a resource image; `header` is its place in the image, what an HRSRC names.
struct ResourceEntry {
    const uint8_t* header = nullptr;
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

class TARN_PLATFORM_API ResourceImage {
public:
    ResourceImage() = default;
    // Bytes in the binary resource format; the image reads them in place. An entry that
    // runs past the end ends the image there.
    ResourceImage(const uint8_t* bytes, size_t size);
    // The resources embedded in a loaded module (null: the executable); empty when none.
    // Read once and kept until a module is unloaded (another may then be loaded where it
    // was): finding, loading and sizing one resource asked for the whole image three times.
    static std::shared_ptr<const ResourceImage> ofModule(HMODULE module);
    // Whether the bytes lie inside the resources of a module read by ofModule and not
    // unloaded since: such bytes stay where they are, unchanged, until a module is unloaded
    // (ModuleInfo::unloads()), so what was made of them may be kept until then.
    static bool holdsLoaded(const void* bytes, size_t size);
    // The resource bytes embedded in an ELF file on disk; empty when it carries none or is
    // no ELF file.
    static std::vector<uint8_t> readFile(const std::string& posixPath);
    // The first version resource (type 16) embedded in the library file at the path: the
    // version information of files reads a library's from here. False when it has none.
    static bool versionBlockOf(const std::string& posixPath, std::vector<uint8_t>& block);

    const std::vector<ResourceEntry>& entries() const { return entries_; }
    // The entry of a type and name in the preferred language: the exact language, then
    // the same primary language, then neutral, then English (US), then the first there is.
    const ResourceEntry* find(const ResourceKey& type, const ResourceKey& name,
                              LANGID preferred) const;
    // The entry an HRSRC names, or null.
    const ResourceEntry* at(const void* header) const;

private:
    static ResourceImage readModule(HMODULE module);

    std::vector<ResourceEntry> entries_;
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

} // namespace platform
