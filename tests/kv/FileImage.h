// The bytes of a small file, read whole, looked at and patched as 4-byte words, and
// written back: how the tests inspect and damage the files of the allocator and the
// disk B-tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class FileImage {
public:
    explicit FileImage(std::string path) : path_(std::move(path)) { reload(); }

    void reload() {
        std::ifstream in(path_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void save() const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    uint32_t word(size_t offset) const {
        uint32_t value = 0;
        if (offset + 4 <= bytes_.size())
            std::memcpy(&value, bytes_.data() + offset, 4);
        return value;
    }
    uint16_t half(size_t offset) const {
        uint16_t value = 0;
        if (offset + 2 <= bytes_.size())
            std::memcpy(&value, bytes_.data() + offset, 2);
        return value;
    }
    void setWord(size_t offset, uint32_t value) {
        if (offset + 4 > bytes_.size())
            bytes_.resize(offset + 4);
        std::memcpy(bytes_.data() + offset, &value, 4);
    }

    // Patches one word of the file on disk.
    static void patch(const std::string& path, size_t offset, uint32_t value) {
        FileImage image(path);
        image.setWord(offset, value);
        image.save();
    }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
};
