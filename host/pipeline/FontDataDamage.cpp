// Whether a font data file is damaged, for the fonts command: the font storage's own
// judgement, which only this layer of the host sees (host/FontDataText.h declares it).
#include "fonts/storage/FontDataDamage.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> fontDataDamage(const std::vector<uint8_t>& bytes) {
    return FontDataFileDamage(bytes.data(), bytes.size());
}
