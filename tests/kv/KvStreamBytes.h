// Byte strings for the stream tests: built from a list of byte values, shown as hex.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <streambuf>
#include <string>

inline std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

inline std::string hexOf(const std::string& data) {
    std::string out;
    char digits[4];
    for (unsigned char c : data) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", c);
        out += digits;
    }
    return out;
}

// A buffer that refuses every byte written to it (a full disk, a closed pipe).
class RefusingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    int sync() override { return -1; }
};
