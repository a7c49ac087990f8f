/*
 * Tracks which sub-fonts of each downloaded font id are already defined in the printer, as a
 * zero-filled bit table with one row per tracked id. The font code asks IsSubFontDefined before
 * writing a definition and calls MarkSubFontDefined after it. DeleteFontFamily writes a deletion
 * line for each defined sub-font of an id, then clears that id's row so its next use defines them
 * again. Ids or sub-fonts out of range are reported as undefined and are never marked.
 */
#include "output/postscript/GPostScript.h"

#include <cstdio>
#include <cstring>

namespace {

// A row holds one bit per sub-font.
constexpr size_t kRowBytes = GPostScript::kSubFonts / 8;

} // namespace

DWORD GPostScript::ReserveDeviceMemory(DWORD bytes) {
    return GPdlPeripheral::ReserveDeviceMemory(bytes);
}

DWORD GPostScript::ReleaseDeviceMemory(DWORD bytes) {
    return GPdlPeripheral::ReleaseDeviceMemory(bytes);
}

void GPostScript::DeleteFontByName(const KvCString&) {}

bool GPostScript::AllocDefinedFontTable() {
    if (definedFonts_)
        return true;
    // The trailing () zero-fills the table, so every sub-font starts undefined; on allocation
    // failure the pointer stays null and the call returns false.
    definedFonts_.reset(new (std::nothrow) uint8_t[size_t(kTrackedFontIds) * kRowBytes]());
    highestFontId_ = -1;
    return definedFonts_ != nullptr;
}

void GPostScript::FreeDefinedFontTable() {
    definedFonts_.reset();
    highestFontId_ = -1;
}

bool GPostScript::IsSubFontDefined(LONG fontId, LONG subFont) const {
    if (!definedFonts_ || fontId < 0 || fontId >= kTrackedFontIds || subFont < 0 ||
        subFont >= kSubFonts)
        return false;
    // Bit subFont % 8 of byte subFont / 8 in the id's row: for id 3 and sub-font 10 that is byte 3
    // * kRowBytes + 1, bit 2.
    return (definedFonts_[size_t(fontId) * kRowBytes + size_t(subFont) / 8] >> (subFont % 8) & 1) !=
           0;
}

void GPostScript::MarkSubFontDefined(LONG fontId, LONG subFont) {
    if (!definedFonts_ || fontId < 0 || fontId >= kTrackedFontIds || subFont < 0 ||
        subFont >= kSubFonts)
        return;
    definedFonts_[size_t(fontId) * kRowBytes + size_t(subFont) / 8] |= uint8_t(1u << (subFont % 8));
    // Only raised here; clearing a row does not lower it, and only allocating or freeing the table
    // resets it to -1.
    if (fontId > highestFontId_)
        highestFontId_ = fontId;
}

void GPostScript::ClearFontRow(LONG fontId) {
    if (definedFonts_ && fontId >= 0 && fontId < kTrackedFontIds)
        std::memset(&definedFonts_[size_t(fontId) * kRowBytes], 0, kRowBytes);
}

void GPostScript::DeleteFontFamily(LONG fontId, LONG kind) {
    for (LONG sub = 0; sub < kSubFonts; ++sub) {
        if (!IsSubFontDefined(fontId, sub))
            continue;
        // The names hold three digits of each number, as the definitions wrote them.
        char line[160];
        // The Type 3 deletion line passes 100 for both sizes in place of the font's height.
        if (kind == GPSDownloadedFont::kType3)
            std::snprintf(line, sizeof line,
                          "%d %d %d %d DefineNewFont /F%03d%03d /DDL%03d%03d t3mF %%Font Delete "
                          "\r\n\r\n",
                          int(fontId), int(sub), 100, 100, int(fontId), int(sub), int(fontId),
                          int(sub));
        else if (kind == GPSDownloadedFont::kType42)
            std::snprintf(line, sizeof line,
                          "/F%03d%03d t42newfontname t42mF %%Font Delete \r\n\r\n", int(fontId),
                          int(sub));
        else
            std::snprintf(line, sizeof line, "/F%03d%03d /DDL%03d%03d t1mF %%Font Delete \r\n\r\n",
                          int(fontId), int(sub), int(fontId), int(sub));
        writer_->WriteString(line);
    }
    ClearFontRow(fontId);
}
