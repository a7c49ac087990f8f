// A font storage location's data file (".tnd") built byte by byte as the driver writes one,
// for the tests that hand one to the driver or the host program. Little-endian: the directory
// (a reserved word, its length, the revision, the title's and the creator's length with its zero
// byte and offset, the format word, the font count and one record offset per font, room for one
// at least), the title, the creator, then each font's record (its fixed part: length, name and
// selection lengths and offsets, one symbol-set code; then its name and selection text) and
// "TND".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontdatafile {

struct Font {
    std::string name;
    std::string selection = "\x1B(3T";
    // Where its record lies: 0 right after what comes before, else that far into the file
    // (the bytes between belong to no font).
    uint32_t at = 0;
};

// The whole file.
inline std::string Build(const std::string& title, const std::string& creator,
                         const std::vector<Font>& fonts, uint32_t revision) {
    const auto put = [](std::string& into, size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            into[at + size_t(i)] = char(value >> (8 * i));
    };
    const size_t count = fonts.size();
    std::string file(32 + 4 * (count > 0 ? count : 1), '\0');
    const auto titleAt = uint32_t(file.size());
    const auto creatorAt = uint32_t(titleAt + title.size() + 1);
    put(file, 4, uint32_t(creatorAt + creator.size() + 1), 4);
    put(file, 8, revision, 4);
    put(file, 12, uint32_t(title.size() + 1), 2);
    put(file, 14, titleAt, 4);
    put(file, 18, uint32_t(creator.size() + 1), 2);
    put(file, 20, creatorAt, 4);
    put(file, 24, 0x10000, 4);
    put(file, 28, uint32_t(count), 4);
    file += title + '\0' + creator + '\0';
    for (size_t i = 0; i < count; ++i) {
        const Font& font = fonts[i];
        if (font.at > file.size())
            file.resize(font.at, '\0');
        put(file, 32 + 4 * i, uint32_t(file.size()), 4);
        // The fixed part of 26 bytes and one symbol-set code (101).
        std::string record(28, '\0');
        put(record, 0, 28, 4);
        put(record, 4, uint32_t(font.name.size() + 1), 2);
        put(record, 6, 28, 4);
        put(record, 10, uint32_t(font.selection.size() + 1), 2);
        put(record, 12, uint32_t(28 + font.name.size() + 1), 4);
        put(record, 24, 1, 2);
        put(record, 26, 101, 2);
        file += record + font.name + '\0' + font.selection + '\0';
    }
    return file + "TND";
}

} // namespace fontdatafile
