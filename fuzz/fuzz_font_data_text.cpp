// The host's decoder of font data files, on any bytes a person may hand `tarnhost fonts dump`
// or a printer's storage location may name, with the font storage's judgement of them:
// nothing is read outside the file, and whatever the listing shows as out of place the
// judgement names as damage, so that neither the command nor the font DIMM dialog takes a
// damaged file for a sound one.
//
// Input: the file's bytes.
#include "fonts/storage/FontDataDamage.h"
#include "host/FontDataText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The listing without the file's own texts, which are quoted (a quote inside one is escaped)
// and may say anything.
std::string WithoutTexts(const std::string& text) {
    std::string out;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const bool damaged = !FontDataFileDamage(data, size).empty();
    for (const bool header : {true, false}) {
        const std::string text = describeFontDataFile(bytes, "  ", header);
        const std::string shown = WithoutTexts(text);
        const bool shownOutOfPlace = shown.find("outside the file") != std::string::npos ||
                                     shown.find("does not fit") != std::string::npos ||
                                     shown.find("shorter than 36") != std::string::npos ||
                                     shown.find("trailer: missing") != std::string::npos;
        if (shownOutOfPlace && !damaged) {
            std::fprintf(stderr, "shown out of place, yet no damage named:\n%s\n", text.c_str());
            std::abort();
        }
    }
    return 0;
}
