// A small TrueType writer for the tests, the benchmarks and the fuzz seeds: a table
// directory and the raw tables given, and a font made of the tables a reader requires, whose
// parts each test changes to show one fault.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ttwriter {

using Bytes = std::string;

inline void PutU16(Bytes& out, uint32_t value) {
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}
inline void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}
inline void SetU16(Bytes& out, size_t at, uint32_t value) {
    out[at] = char(value >> 8);
    out[at + 1] = char(value);
}
inline void SetU32(Bytes& out, size_t at, uint32_t value) {
    SetU16(out, at, value >> 16);
    SetU16(out, at + 2, value & 0xFFFF);
}
inline Bytes U16s(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t value : values)
        PutU16(out, value);
    return out;
}

// The font file: the table directory (tags in the order given) and the tables, each on a
// four-byte boundary.
inline Bytes FontFile(const std::vector<std::pair<std::string, Bytes>>& tables,
                      uint32_t version = 0x00010000) {
    Bytes out;
    PutU32(out, version);
    PutU16(out, uint32_t(tables.size()));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    Bytes data;
    for (const auto& [tag, bytes] : tables) {
        out.append(tag.substr(0, 4));
        PutU32(out, 0);
        PutU32(out, offset + uint32_t(data.size()));
        PutU32(out, uint32_t(bytes.size()));
        data.append(bytes);
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    return out + data;
}

// A simple glyph description: one contour, its box, then filler bytes.
inline Bytes SimpleGlyph(uint32_t filler) {
    Bytes out = U16s({1, 0, 0, 100, 100});
    out.append(filler, 'g');
    return out;
}

// A composite glyph naming the components (argument words, no scale).
inline Bytes CompositeGlyph(const std::vector<uint32_t>& components) {
    Bytes out = U16s({0xFFFF, 0, 0, 100, 100});
    for (size_t i = 0; i < components.size(); ++i) {
        const bool more = i + 1 < components.size();
        PutU16(out, 0x0001 | (more ? 0x0020 : 0));
        PutU16(out, components[i]);
        PutU16(out, 0);
        PutU16(out, 0);
    }
    return out;
}

// One format 4 subtable mapping each segment [start, end] to start + delta onwards.
struct Segment {
    uint32_t start, end;
    int32_t delta;
};
inline Bytes Format4(std::vector<Segment> segments) {
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const uint32_t n = uint32_t(segments.size());
    Bytes out = U16s({4, 0, 0, 2 * n, 0, 0, 0});
    for (const Segment& s : segments)
        PutU16(out, s.end);
    PutU16(out, 0);
    for (const Segment& s : segments)
        PutU16(out, s.start);
    for (const Segment& s : segments)
        PutU16(out, uint32_t(s.delta) & 0xFFFF);
    for (size_t i = 0; i < segments.size(); ++i)
        PutU16(out, 0);
    SetU16(out, 2, uint32_t(out.size()));
    return out;
}

// A "cmap" of the (platform, encoding, subtable) records given.
struct CmapRecord {
    uint32_t platform, encoding;
    Bytes subtable;
};
inline Bytes Cmap(const std::vector<CmapRecord>& records) {
    Bytes out = U16s({0, uint32_t(records.size())});
    uint32_t offset = uint32_t(4 + 8 * records.size());
    Bytes data;
    for (const CmapRecord& r : records) {
        PutU16(out, r.platform);
        PutU16(out, r.encoding);
        PutU32(out, offset + uint32_t(data.size()));
        data.append(r.subtable);
    }
    return out + data;
}

// The parts of a font a test changes before writing it.
struct Font {
    uint32_t glyphCount = 8;
    uint32_t locaFormat = 0;
    uint32_t hMetrics = 8;
    uint32_t componentDepth = 2;
    uint32_t firstChar = 0x0020;
    uint32_t lastChar = 0x007E;
    uint32_t checksum = 0x12345678;
    std::vector<Bytes> glyphs;
    Bytes cmap;
    // Extra or replacing tables by tag; an empty text removes the table.
    std::map<std::string, Bytes> tables;

    Font() {
        for (uint32_t g = 0; g < glyphCount; ++g)
            glyphs.push_back(g == 3 ? Bytes() : SimpleGlyph(2 + g));
        cmap = Cmap({{3, 1, Format4({{0x41, 0x45, -0x41 + 1}})}}); // "A".."E": glyphs 1-5
    }

    Bytes Head() const {
        Bytes out(54, '\0');
        SetU32(out, 0, 0x00010000);
        SetU32(out, 8, checksum);
        SetU32(out, 12, 0x5F0F3CF5);
        SetU16(out, 18, 2048);
        SetU16(out, 36, uint32_t(-10) & 0xFFFF);
        SetU16(out, 38, uint32_t(-20) & 0xFFFF);
        SetU16(out, 40, 1000);
        SetU16(out, 42, 900);
        SetU16(out, 50, locaFormat);
        return out;
    }
    Bytes Hhea() const {
        Bytes out(36, '\0');
        SetU32(out, 0, 0x00010000);
        SetU16(out, 34, hMetrics);
        return out;
    }
    Bytes Maxp() const {
        Bytes out(32, '\0');
        SetU32(out, 0, 0x00010000);
        SetU16(out, 4, glyphCount);
        SetU16(out, 30, componentDepth);
        return out;
    }
    Bytes OS2() const {
        Bytes out(78, '\0');
        SetU16(out, 64, firstChar);
        SetU16(out, 66, lastChar);
        SetU16(out, 70, 777);
        return out;
    }
    // Advances 500 + g for the long metrics, side bearings 10 + g throughout.
    Bytes Hmtx() const {
        Bytes out;
        for (uint32_t g = 0; g < glyphCount; ++g) {
            if (g < hMetrics)
                PutU16(out, 500 + g);
            PutU16(out, 10 + g);
        }
        return out;
    }
    std::pair<Bytes, Bytes> LocaGlyf() const {
        Bytes loca, glyf;
        auto entry = [&](uint32_t offset) {
            if (locaFormat == 0)
                PutU16(loca, offset / 2);
            else
                PutU32(loca, offset);
        };
        for (const Bytes& glyph : glyphs) {
            entry(uint32_t(glyf.size()));
            glyf.append(glyph);
            glyf.append(glyf.size() % 2, '\0');
        }
        entry(uint32_t(glyf.size()));
        return {loca, glyf};
    }

    Bytes File() const {
        const auto [loca, glyf] = LocaGlyf();
        std::map<std::string, Bytes> all = {
            {"OS/2", OS2()},          {"cmap", cmap},           {"glyf", glyf}, {"head", Head()},
            {"hhea", Hhea()},         {"hmtx", Hmtx()},         {"loca", loca}, {"maxp", Maxp()},
            {"name", Bytes(20, 'n')}, {"post", Bytes(32, 'p')},
        };
        for (const auto& [tag, bytes] : tables)
            all[tag] = bytes;
        std::vector<std::pair<std::string, Bytes>> list;
        for (const auto& [tag, bytes] : all) {
            if (!bytes.empty())
                list.push_back({tag, bytes});
        }
        return FontFile(list);
    }
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace ttwriter
