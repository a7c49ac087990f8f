// A font data file (".tnd") as a person reads it: the header, title, creator and every font
// record decoded, each offset, length and count checked against the file, since a person may
// point the host at any file. What does not fit is shown where it is found and also named
// as damage, so that the command can say the file is damaged instead of ending as if the
// file were sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontDataText {
    std::string text; // the lines, each ending with a line feed
    // One sentence for each fault of the file ("font 1 lies outside the file"); empty for a
    // sound file.
    std::vector<std::string> damage;
};

// indent starts every line; header adds the fields a storage location's listing leaves out
// (reserved word, directory length, format word, trailer).
FontDataText describeFontDataFile(const std::vector<uint8_t>& bytes, const std::string& indent,
                                  bool header);
