// The three ways an RGB colour becomes one gray byte for monochrome output, with the
// parameters they read: a shift and three weights for the weighted sum, and five tables of
// 256 bytes (the red, green and blue contributions, a tone curve and the chroma weights)
// for the table conversion. Each job command builder owns one and loads it from its job's
// settings, so jobs running at the same time never convert with each other's parameters.
// A new object has every parameter 0.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>

class GGrayConversion {
public:
    // The bytes LoadGrayTables takes: the five tables one after the other.
    static constexpr uint32_t kTablesSize = 5 * 256;

    void SetGrayWeights(BYTE shift, BYTE redWeight, BYTE greenWeight, BYTE blueWeight);
    // (r × red weight + g × green weight + b × blue weight) shifted right by the shift,
    // at most 255.
    BYTE GrayByWeights(BYTE red, BYTE green, BYTE blue) const;
    // (76 × r + 151 × g + 28 × b + 255) shifted right by 8.
    static BYTE GrayByLuminance(BYTE red, BYTE green, BYTE blue);
    // Copies the red, green and blue contributions, the tone curve and the chroma weights
    // from the kTablesSize bytes of block. A null block or one of fewer bytes changes nothing
    // and answers 0; else 1.
    BOOL LoadGrayTables(const BYTE* block, uint32_t length);
    // c = the three contributions added modulo 256; s = the chroma weight of the colour's
    // spread (max - min of the channels); gray = (tone[c] × s + c × (255 - s) + 255) >> 8. A
    // gray colour keeps c, a strongly coloured one takes the tone curve's value.
    BYTE GrayByTables(BYTE red, BYTE green, BYTE blue) const;

private:
    using Table = std::array<BYTE, 256>;

    BYTE shift_ = 0;
    BYTE redWeight_ = 0;
    BYTE greenWeight_ = 0;
    BYTE blueWeight_ = 0;
    Table red_{};
    Table green_{};
    Table blue_{};
    Table tone_{};
    Table chroma_{};
};
