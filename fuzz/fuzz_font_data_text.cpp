// The host's decoder of font data files, on any bytes a person may hand `tarnhost fonts dump`
// or a printer's storage location may name: nothing is read outside the file, and whatever
// the listing shows as out of place is also named as damage, so that the command never ends
// as if a damaged file were sound.
//
// Input: the file's bytes.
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
    for (const bool header : {true, false}) {
        const FontDataText decoded = describeFontDataFile(bytes, "  ", header);
        const std::string shown = WithoutTexts(decoded.text);
        const bool shownOutOfPlace = shown.find("outside the file") != std::string::npos ||
                                     shown.find("does not fit") != std::string::npos ||
                                     shown.find("trailer: missing") != std::string::npos;
        if (shownOutOfPlace && decoded.damage.empty()) {
            std::fprintf(stderr, "shown out of place, yet no damage named:\n%s\n",
                         decoded.text.c_str());
            std::abort();
        }
    }
    return 0;
}
