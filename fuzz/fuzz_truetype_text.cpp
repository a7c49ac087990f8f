// The host's reader of TrueType fonts, on any bytes a person may hand `tarnhost ttf`: every
// offset is checked against its table and every table against the file, so nothing is read
// outside the file; a table the listing shows outside the file is also named as damage, and
// a glyph asked for that has no description fails the command one way or the other.
//
// Input: a glyph index (16 bits, big-endian), a character (16 bits) and a code kind (8 bits),
// then the font's bytes.
#include "host/TrueTypeText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    TrueTypeQuery query;
    query.glyph = long(data[0] << 8 | data[1]);
    query.character = long(data[2] << 8 | data[3]);
    query.kind = data[4] % 24;
    const std::vector<uint8_t> bytes(data + 5, data + size);
    const TrueTypeText font = describeTrueTypeFont(bytes, query);
    const bool failed = !font.damage.empty() || !font.problems.empty();
    if ((font.text.find("(outside the file)") != std::string::npos && font.damage.empty()) ||
        (font.text.find("no description") != std::string::npos && !failed)) {
        std::fprintf(stderr, "a fault shown but not named:\n%s\n", font.text.c_str());
        std::abort();
    }
    return 0;
}
