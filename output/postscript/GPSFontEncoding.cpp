#include "output/postscript/GPSFontEncoding.h"

WORD SymbolSetOfKind(LONG kind) {
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 621;
    case 4:
        return 629;
    case 5:
        return 293;
    case 6:
        return 180;
    case 7:
        return 295;
    case 8:
        return 296;
    case 9:
        return 310;
    case 12:
        return 620;
    case 14:
        return 306;
    case 15:
        return 628;
    case 16:
        return 590;
    case 17:
        return 619;
    case 18:
        return 579;
    case 19:
        return 643;
    case 20:
        return 616;
    case 22:
        return 584;
    case 23:
        return 596;
    default:
        return 0;
    }
}

LONG NormaliseCharKind(LONG kind) { return kind == 1 || (kind >= 16 && kind <= 23) ? 2 : kind; }

bool IsConvertibleKind(LONG kind) {
    return (kind >= 4 && kind <= 9) || kind == 12 || kind == 14 || kind == 15;
}

int EncodingVectorOf(WORD symbolSet, LONG kind) {
    switch (symbolSet) {
    case 293:
        return 1;
    case 180:
        return 2;
    case 620:
        return 3;
    case 621:
        return 4;
    default:
        return kind >= 53 && kind <= 55 ? 5 : 0;
    }
}

size_t EncodeType1Number(int32_t value, uint8_t* out) {
    if (value >= -107 && value <= 107) {
        out[0] = uint8_t(value + 139);
        return 1;
    }
    if (value >= 108 && value <= 1131) {
        const int32_t v = value - 108;
        out[0] = uint8_t(v / 256 + 247);
        out[1] = uint8_t(v % 256);
        return 2;
    }
    if (value >= -1131 && value <= -108) {
        const int32_t v = -value - 108;
        out[0] = uint8_t(v / 256 + 251);
        out[1] = uint8_t(v % 256);
        return 2;
    }
    const auto bits = uint32_t(value);
    out[0] = 255;
    out[1] = uint8_t(bits >> 24);
    out[2] = uint8_t(bits >> 16);
    out[3] = uint8_t(bits >> 8);
    out[4] = uint8_t(bits);
    return 5;
}

void Type1Encrypt(uint16_t key, const uint8_t* data, size_t count, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Type1Cipher cipher(key);
    const bool hex = key == Type1Cipher::kEexecKey;
    out.reserve(out.size() + (hex ? 2 * count : count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = cipher.Encrypt(data[i]);
        if (hex) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
}

uint32_t TrueTypeChecksum(const uint8_t* data, size_t count) {
    uint32_t sum = 0;
    for (size_t at = 0; at < count; at += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (at + k < count ? data[at + k] : 0u);
        sum += word;
    }
    return sum;
}

SfntSearch SfntSearchOf(uint16_t tables) {
    uint16_t power = 1;
    uint16_t log = 0;
    while (tables > 0 && uint32_t(power) * 2 <= tables) {
        power = uint16_t(power * 2);
        ++log;
    }
    const auto range = uint16_t(power * 16);
    return {range, log, uint16_t(tables * 16 - range)};
}
