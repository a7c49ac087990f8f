/*
 * Checks the byte image of a font data file against its own header, directory and font records,
 * gathering one sentence per fault instead of stopping at the first. A header too short, or a
 * directory that does not fit, ends the check, since later offsets could not be read.
 * FontDataFileDamageAt reads the file first and keeps three outcomes apart: a system read failure
 * (told, no faults), another read problem (its text as the one fault), or the faults of the image.
 */
#include "fonts/storage/FontDataDamage.h"
#include "fonts/storage/FontBytes.h"
#include "fonts/storage/FontPaths.h"
#include "fonts/storage/FontReadFailure.h"
#include "fonts/storage/GDeviceFontFile.h"

#include "platform/kernel/OutsideFile.h"

#include <optional>

namespace {

using File = GDeviceFontFile;

std::string FontName(uint32_t index) { return "font " + std::to_string(index); }

// A text of the directory (title or creator): it must lie inside the directory, where the
// readers look for it.
void CheckText(const uint8_t* bytes, size_t size, uint32_t directory, size_t lengthAt,
               size_t offsetAt, const char* what, std::vector<std::string>& damage) {
    // The file bound is checked before the directory bound, so a text past the end is reported as
    // outside the file rather than outside its directory.
    const uint32_t length = FontWordAt(bytes, lengthAt), at = FontDwordAt(bytes, offsetAt);
    if (!FontBytesInside(size, at, length))
        damage.push_back(std::string("its ") + what + " lies outside the file");
    else if (!FontBytesInside(directory, at, length))
        damage.push_back(std::string("its ") + what + " lies outside its directory");
}

void CheckRecord(const uint8_t* bytes, size_t size, uint32_t index, uint32_t at, uint32_t directory,
                 std::vector<std::string>& damage) {
    // Only a record's fixed part (the length of a record with one code) is checked before its
    // fields are read; without the early return those reads would run past the image.
    if (!FontBytesInside(size, at, File::RecordLength(1))) {
        damage.push_back(FontName(index) + " lies outside the file");
        return;
    }
    // Not fatal: the record's fields are still checked.
    if (at < directory)
        damage.push_back(FontName(index) + " starts inside the directory, before the first font");
    const uint32_t codes = FontWordAt(bytes, at + File::kCodeCountAt);
    // Offsets count from the record start and are summed in 64 bits. Example: at 100 plus offset
    // 0xFFFFFFF0 gives 0x100000054, reported as outside instead of wrapping to 0x54.
    const uint64_t nameAt = uint64_t(at) + FontDwordAt(bytes, at + File::kNameOffsetAt);
    const uint64_t selectionAt = uint64_t(at) + FontDwordAt(bytes, at + File::kSelectionOffsetAt);
    auto inside = [size](uint64_t from, uint64_t n) { return from <= size && n <= size - from; };
    if (!inside(nameAt, FontWordAt(bytes, at + File::kNameLengthAt)))
        damage.push_back(FontName(index) + "'s name lies outside the file");
    if (!inside(at, File::RecordLength(codes)))
        damage.push_back(FontName(index) + "'s " + std::to_string(codes) +
                         " codes run past the end of the file");
    if (!inside(selectionAt, FontWordAt(bytes, at + File::kSelectionLengthAt)))
        damage.push_back(FontName(index) + "'s selection text lies outside the file");
}

} // namespace

std::vector<std::string> FontDataFileDamage(const uint8_t* bytes, size_t size) {
    std::vector<std::string> damage;
    // Every later read of a header field relies on this minimum.
    if (size < GFontStorageFile::kMinimumFileSize) {
        damage.push_back("it holds " + std::to_string(size) +
                         " bytes, fewer than the 36 of a font data file's header");
        return damage;
    }
    const uint32_t directory = FontDwordAt(bytes, GFontStorageFile::kDirectoryLengthAt);
    const uint32_t count = FontDwordAt(bytes, GFontStorageFile::kCountAt);
    // The count is multiplied in 64 bits so a huge count cannot wrap; count 0x40000000 times 4 is
    // 0x100000000. Returning here keeps the offset table from being read past the image.
    if (GFontStorageFile::kOffsetsAt + 4 * uint64_t(count) > directory || directory > size) {
        damage.push_back("its directory of " + std::to_string(directory) + " bytes for " +
                         std::to_string(count) + " fonts does not fit the file (" +
                         std::to_string(size) + " bytes)");
        return damage;
    }
    CheckText(bytes, size, directory, GFontStorageFile::kTitleLengthAt,
              GFontStorageFile::kTitleOffsetAt, "title", damage);
    CheckText(bytes, size, directory, GFontStorageFile::kCreatorLengthAt,
              GFontStorageFile::kCreatorOffsetAt, "creator", damage);
    // Each offset is read from the table that begins at kOffsetsAt, four bytes apiece, which the
    // directory check above keeps inside the image.
    for (uint32_t i = 0; i < count; ++i)
        CheckRecord(bytes, size, i,
                    FontDwordAt(bytes, GFontStorageFile::kOffsetsAt + 4 * size_t(i)), directory,
                    damage);
    // Size is at least the header minimum here, so the last three bytes exist.
    if (bytes[size - 3] != 'T' || bytes[size - 2] != 'N' || bytes[size - 1] != 'D')
        damage.push_back("it does not end with \"TND\" (cut short?)");
    return damage;
}

std::vector<std::string> FontDataFileDamageAt(const KvWString& path, std::string& readFailure) {
    readFailure.clear();
    std::string problem;
    int systemError = 0;
    const std::string posix = PosixPath(path);
    const std::optional<std::vector<uint8_t>> bytes =
        readOutsideFile(posix, OutsideKind::kFontDataFile, problem, &systemError);
    // No faults come back in this case, so a caller must look at readFailure to tell a sound file
    // from an unread one.
    if (!bytes && IsFontFileReadFailure(systemError)) {
        readFailure = NoteFontFileReadFailure(posix, systemError);
        return {};
    }
    // Any other read failure becomes the single fault, worded by the reader.
    if (!bytes)
        return {problem};
    return FontDataFileDamage(bytes->data(), bytes->size());
}
