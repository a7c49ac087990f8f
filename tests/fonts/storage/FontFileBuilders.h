// Byte builders of the font files the tests read: font data files (".tnd"), PFM files and
// PCM cartridges, laid out as the driver and the font tools write them, with every field a
// test may change or damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline uint32_t Get16(const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
inline uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline void PutText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// One font record of a font data file.
struct TndFont {
    std::string name = "Courier";
    std::string selection = "\x1B(s0p10h12v0s0b3T";
    uint16_t weight = 400;
    uint16_t italic = 0;
    uint8_t attribute = 0x11;
    uint8_t kind = 2;
    uint16_t height = 0;
    std::vector<uint16_t> codes{101};
};

// A font data file: its header, title and creator, records each followed by its name and
// selection text, and "TND".
struct TndFile {
    uint32_t reserved = 0;
    uint32_t revision = 1;
    uint32_t format = 0x10000;
    std::string title = "Cartridge";
    std::string creator = "Font Tools";
    std::vector<TndFont> fonts;

    size_t HeaderLength() const { return fonts.size() > 1 ? 32 + 4 * fonts.size() : 36; }

    Bytes Build() const {
        const size_t header = HeaderLength();
        Bytes b(header, 0);
        Put32(b, 0, reserved);
        Put32(b, 4, uint32_t(header + title.size() + 1 + creator.size() + 1));
        Put32(b, 8, revision);
        Put16(b, 12, uint32_t(title.size() + 1));
        Put32(b, 14, uint32_t(header));
        Put16(b, 18, uint32_t(creator.size() + 1));
        Put32(b, 20, uint32_t(header + title.size() + 1));
        Put32(b, 24, format);
        Put32(b, 28, uint32_t(fonts.size()));
        PutText(b, title);
        PutText(b, creator);
        for (size_t i = 0; i < fonts.size(); ++i) {
            const TndFont& f = fonts[i];
            const size_t at = b.size(), fixed = 26 + 2 * f.codes.size();
            Put32(b, 32 + 4 * i, uint32_t(at));
            b.resize(at + fixed, 0);
            Put32(b, at, uint32_t(fixed));
            Put16(b, at + 4, uint32_t(f.name.size() + 1));
            Put32(b, at + 6, uint32_t(fixed));
            Put16(b, at + 10, uint32_t(f.selection.size() + 1));
            Put32(b, at + 12, uint32_t(fixed + f.name.size() + 1));
            Put16(b, at + 16, f.weight);
            Put16(b, at + 18, f.italic);
            b[at + 20] = f.attribute;
            b[at + 21] = f.kind;
            Put16(b, at + 22, f.height);
            Put16(b, at + 24, uint32_t(f.codes.size()));
            for (size_t c = 0; c < f.codes.size(); ++c)
                Put16(b, at + 26 + 2 * c, f.codes[c]);
            PutText(b, f.name);
            PutText(b, f.selection);
        }
        b.insert(b.end(), {'T', 'N', 'D'});
        return b;
    }
};

// A PFM file: the header fields the import reads, the extension (after a width table for a
// variable-pitch font of a device other than PostScript), device and face names, the driver
// information and the selection command, optionally followed by "~XL~" and a second one.
struct PfmFile {
    uint8_t italic = 0;
    uint16_t weight = 400;
    uint8_t charSet = 0;
    uint16_t pixHeight = 50;
    uint16_t points = 12;
    uint8_t pitchAndFamily = 0x30;
    uint8_t firstChar = 32;
    uint8_t lastChar = 126;
    std::string device = "Tarn ColorLaser VQL";
    std::string face = "Courier";
    std::string selection = "\x1B(10U\x1B(s0p10h12v0s0b3T";
    std::string xlSelection; // after "~XL~" when not empty

    size_t ExtensionAt() const {
        return (pitchAndFamily & 1) && device != "PostScript"
                   ? 121 + 2 * size_t(lastChar - firstChar)
                   : 117;
    }

    Bytes Build() const {
        Bytes b(ExtensionAt(), 0);
        Put16(b, 0, 0x100);
        Put16(b, 66, 300);
        Put16(b, 68, points);
        b[80] = italic;
        Put16(b, 83, weight);
        b[85] = charSet;
        Put16(b, 88, pixHeight);
        b[90] = pitchAndFamily;
        b[95] = firstChar;
        b[96] = lastChar;
        const size_t extension = b.size();
        b.resize(extension + 30, 0);
        Put16(b, extension, 30);
        Put32(b, 101, uint32_t(b.size()));
        PutText(b, device);
        Put32(b, 105, uint32_t(b.size()));
        PutText(b, face);
        const size_t driverInfo = b.size();
        Put32(b, extension + 22, uint32_t(driverInfo));
        b.resize(driverInfo + 16, 0);
        Put32(b, driverInfo + 8, uint32_t(b.size()));
        PutText(b, selection);
        if (!xlSelection.empty()) {
            b.insert(b.end(), {'~', 'X', 'L', '~'});
            PutText(b, xlSelection);
        }
        Put32(b, 2, uint32_t(b.size())); // dfSize
        return b;
    }
};

// A PCM cartridge: a 16-byte header, the PFMs one after the other, then the title.
struct PcmFile {
    std::string title = "Office Cartridge";
    std::vector<Bytes> pfms;

    Bytes Build() const {
        Bytes b(16, 0);
        Put32(b, 0, 0x4D4350); // "PCM"
        Put32(b, 12, 16);
        for (const Bytes& pfm : pfms)
            b.insert(b.end(), pfm.begin(), pfm.end());
        Put32(b, 4, uint32_t(b.size()));
        Put32(b, 8, uint32_t(b.size()));
        PutText(b, title);
        return b;
    }
};
