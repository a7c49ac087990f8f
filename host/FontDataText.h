// A font data file (".tnd") as a person reads it: the header, title, creator and every font
// record decoded, each offset, length and count checked against the file, since a person may
// point the host at any file. What does not fit is shown where it is found; whether the file
// is damaged is the module's judgement (fontDataDamage), which the font DIMM dialogs make too.
// Both come from the host's pipeline layer (host/pipeline/FontDataText.cpp), which reads each
// field where the font storage names it: the rest of the host uses only the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lines, each ending with a line feed. indent starts every line; header adds the fields a
// storage location's listing leaves out (reserved word, directory length, format word,
// trailer).
std::string describeFontDataFile(const std::vector<uint8_t>& bytes, const std::string& indent,
                                 bool header);

// One sentence for each fault of the file ("font 1 lies outside the file"), empty for a
// sound one: the font storage's own judgement, which the host's pipeline layer reaches.
std::vector<std::string> fontDataDamage(const std::vector<uint8_t>& bytes);
