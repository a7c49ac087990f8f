// Inputs for the compression codecs, shared by their tests and benchmarks: data shaped like a
// serialised settings tree, which compresses as the real thing does, and random bytes, which
// do not compress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Keyed records of small numbers and a few recurring names, size bytes long.
inline std::string settingsLike(size_t size) {
    static const char* const names[] = {"Letter", "A4", "Legal", "Tray 1", "Auto", "Plain"};
    std::string out;
    uint32_t key = 100;
    while (out.size() < size) {
        out.append(reinterpret_cast<const char*>(&key), sizeof key);
        out += static_cast<char>(key % 7);
        out += names[key % 6];
        out += '\0';
        key += 3;
    }
    out.resize(size);
    return out;
}

// size bytes drawn from a generator seeded with seed: the same bytes for the same seed.
inline std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}
