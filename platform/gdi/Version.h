// File version information: the version resource of a file in its standard binary layout
// (a tree of nodes: length, value length, type, key, value, children), read whole and
// queried by path.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define RT_VERSION_ID 16

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

extern "C" {
// The size of the file's version block; 0 (ERROR_RESOURCE_TYPE_NOT_FOUND, or the file's
// error) when it has none.
TARN_PLATFORM_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
TARN_PLATFORM_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size,
                                                  LPVOID data);
// "\" the fixed information, "\VarFileInfo\Translation" the language and code page pairs,
// "\StringFileInfo\<language><code page>\<name>" a text (its length in characters with
// the terminating zero); keys compare without regard to case.
TARN_PLATFORM_API BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer,
                                             UINT* length);
TARN_PLATFORM_API DWORD WINAPI VerLanguageNameW(DWORD language, LPWSTR name, DWORD size);
}

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L

namespace platform::version {

// Where a file's version resource comes from: the resources embedded in a library file
// (ResourceImage::versionBlockOf) unless another source is set; without one (or when it finds
// none) a file that is itself a compiled resource file (.res) is read directly.
using ResourceSource = bool (*)(const std::string& posixPath, std::vector<uint8_t>& block);
TARN_PLATFORM_API void setResourceSource(ResourceSource source);

// The first version resource (type 16) of a compiled resource file; false when there is
// none or the file is damaged.
TARN_PLATFORM_API bool versionFromResourceFile(const uint8_t* data, size_t size,
                                               std::vector<uint8_t>& block);

} // namespace platform::version
