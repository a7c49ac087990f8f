/*
 * Computes one gray byte from red, green and blue in three ways. One is a weighted sum with a
 * shift, one is a fixed luminance formula, and one is a table lookup blended by how coloured the
 * input is. The weighted and table results depend on the parameters set through SetGrayWeights and
 * LoadGrayTables; until then every one of those parameters is 0.
 */
#include "graphics/GGrayConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void GGrayConversion::SetGrayWeights(BYTE shift, BYTE redWeight, BYTE greenWeight,
                                     BYTE blueWeight) {
    shift_ = shift;
    redWeight_ = redWeight;
    greenWeight_ = greenWeight;
    blueWeight_ = blueWeight;
}

BYTE GGrayConversion::GrayByWeights(BYTE red, BYTE green, BYTE blue) const {
    const uint32_t sum =
        uint32_t(red) * redWeight_ + uint32_t(green) * greenWeight_ + uint32_t(blue) * blueWeight_;
    // The sum has at most 18 bits: any larger shift leaves 0.
    const uint32_t gray = shift_ < 32 ? sum >> shift_ : 0;
    // For example, weights 77, 150 and 29 with shift 8 turn white into 255 × 256 = 65280, shifted
    // to 255; weights whose sum is above 256 can exceed 255, and the result is then clamped.
    return BYTE(std::min<uint32_t>(gray, 255));
}

BYTE GGrayConversion::GrayByLuminance(BYTE red, BYTE green, BYTE blue) {
    // The coefficients sum to 255 and the +255 rounds up. White gives (255 × 255 + 255) >> 8 =
    // 255, and black gives 255 >> 8 = 0.
    return BYTE((76u * red + 151u * green + 28u * blue + 255u) >> 8);
}

BOOL GGrayConversion::LoadGrayTables(const BYTE* block, uint32_t length) {
    if (!block || length < kTablesSize)
        return 0;
    // The tables are filled in this order from consecutive runs of 256 bytes; any bytes past
    // kTablesSize are ignored.
    for (Table* table : {&red_, &green_, &blue_, &tone_, &chroma_}) {
        std::memcpy(table->data(), block, table->size());
        block += table->size();
    }
    return 1;
}

BYTE GGrayConversion::GrayByTables(BYTE red, BYTE green, BYTE blue) const {
    const unsigned c = (red_[red] + green_[green] + blue_[blue]) & 0xFF;
    const int r = red, g = green, b = blue;
    // Half the sum of the three pairwise differences equals max minus min. For example, (200, 100,
    // 50) gives (50 + 150 + 100) / 2 = 150, which always stays within 0..255 as an index.
    const unsigned spread = unsigned(std::abs(g - b) + std::abs(b - r) + std::abs(r - g)) >> 1;
    const unsigned s = chroma_[spread];
    // With s = 0 the result is (255c + 255) >> 8 = c for every c from 0 to 255; with s = 255 it is
    // tone[c] by the same arithmetic.
    return BYTE((tone_[c] * s + c * (255 - s) + 255) >> 8);
}
