// Little-endian numbers inside the byte images of font files (font data files, PFM and PCM
// files): the caller has checked that the bytes lie inside the image.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstring>

inline WORD FontWordAt(const BYTE* bytes, size_t offset) {
    return WORD(bytes[offset] | bytes[offset + 1] << 8);
}

inline DWORD FontDwordAt(const BYTE* bytes, size_t offset) {
    return DWORD(bytes[offset]) | DWORD(bytes[offset + 1]) << 8 | DWORD(bytes[offset + 2]) << 16 |
           DWORD(bytes[offset + 3]) << 24;
}

inline void PutFontWord(BYTE* bytes, size_t offset, WORD value) {
    bytes[offset] = BYTE(value);
    bytes[offset + 1] = BYTE(value >> 8);
}

inline void PutFontDword(BYTE* bytes, size_t offset, DWORD value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = BYTE(value >> (8 * i));
}

// Whether [offset, offset + length) lies inside an image of size bytes (no overflow).
inline bool FontBytesInside(size_t size, size_t offset, size_t length) {
    return offset <= size && length <= size - offset;
}
