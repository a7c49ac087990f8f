// Writes version blocks in the standard binary layout, and compiled resource files that
// hold them, for the tests of the version functions and the seeds of their fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace version_block {

struct Node {
    std::u16string key;
    std::vector<uint8_t> value;
    bool text = false;
    std::vector<Node> children;
};

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
inline void pad(std::vector<uint8_t>& out) {
    while (out.size() % 4)
        out.push_back(0);
}

inline std::vector<uint8_t> write(const Node& node) {
    std::vector<uint8_t> out(6, 0);
    for (char16_t c : node.key)
        put16(out, c);
    put16(out, 0);
    pad(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        pad(out);
        std::vector<uint8_t> bytes = write(child);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    uint16_t valueLength =
        static_cast<uint16_t>(node.text ? node.value.size() / 2 : node.value.size());
    out[0] = static_cast<uint8_t>(out.size());
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    out[2] = static_cast<uint8_t>(valueLength);
    out[3] = static_cast<uint8_t>(valueLength >> 8);
    out[4] = node.text ? 1 : 0;
    return out;
}

inline Node text(std::u16string key, std::u16string value) {
    Node n{std::move(key), {}, true, {}};
    for (char16_t c : value)
        put16(n.value, c);
    put16(n.value, 0);
    return n;
}

// A library's version: 4.3.2.207, Russian with code page 1251, and a few strings.
inline std::vector<uint8_t> sample() {
    Node fixed{u"VS_VERSION_INFO", {}, false, {}};
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, 0x00040003u, 0x000200CFu, 0x00040003u, 0x000200CFu,
                       0x3Fu, 0u, 0x40004u, 2u, 0u, 0u, 0u})
        put32(fixed.value, v);
    Node table{u"041904E3", {}, true, {}};
    table.children = {text(u"CompanyName", u"Марровинд"), text(u"FileVersion", u"4.3.2.207"),
                      text(u"Comments", u"")};
    Node strings{u"StringFileInfo", {}, true, {table}};
    Node translation{u"Translation", {}, false, {}};
    put16(translation.value, 0x0419);
    put16(translation.value, 1251);
    Node var{u"VarFileInfo", {}, true, {translation}};
    fixed.children = {strings, var};
    return write(fixed);
}

// A compiled resource file: the empty opening entry, then the block as resource type 16,
// name 1.
inline std::vector<uint8_t> resourceFile(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out;
    put32(out, 0);
    put32(out, 32);
    put16(out, 0xFFFF);
    put16(out, 0);
    put16(out, 0xFFFF);
    put16(out, 0);
    out.resize(32, 0);
    put32(out, static_cast<uint32_t>(block.size()));
    put32(out, 32);
    put16(out, 0xFFFF);
    put16(out, 16);
    put16(out, 0xFFFF);
    put16(out, 1);
    put32(out, 0);      // data version
    put16(out, 0x30);   // memory flags
    put16(out, 0x0419); // language
    put32(out, 0);      // version
    put32(out, 0);      // characteristics
    out.insert(out.end(), block.begin(), block.end());
    pad(out);
    return out;
}

} // namespace version_block
