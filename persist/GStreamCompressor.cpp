#include "persist/GStreamCompressor.h"

#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <zlib.h>

namespace {

struct Bytes {
    std::unique_ptr<Bytef[]> data;
    uLong size = 0;

    // Allocation failures are results, not exceptions.
    bool allocate(uLong n) {
        data.reset(new (std::nothrow) Bytef[n == 0 ? 1 : n]);
        size = n;
        return data != nullptr;
    }
};

// The size of a whole stream, found at its end; the read position is back at 0.
bool measure(std::istream& stream, std::streamoff& size) {
    if (!stream.seekg(0, std::ios::end))
        return false;
    size = stream.tellg();
    return size >= 0 && stream.seekg(0, std::ios::beg);
}

bool measure(std::ostream& stream, std::streamoff& size) {
    if (!stream.seekp(0, std::ios::end))
        return false;
    size = stream.tellp();
    return size >= 0 && stream.seekp(0, std::ios::beg);
}

bool readWhole(std::istream& input, Bytes& bytes) {
    std::streamoff size = 0;
    if (!measure(input, size) || !bytes.allocate(static_cast<uLong>(size)))
        return false;
    return input.read(reinterpret_cast<char*>(bytes.data.get()), size).gcount() == size;
}

bool write(std::ostream& output, const Bytes& bytes, uLong n) {
    return static_cast<bool>(output.write(reinterpret_cast<const char*>(bytes.data.get()),
                                          static_cast<std::streamsize>(n)));
}

} // namespace

bool GStreamCompressor::Compress(std::istream& input, std::ostream& output) {
    Bytes source;
    Bytes packed;
    if (!readWhole(input, source) || !packed.allocate(source.size))
        return false;
    uLongf packedSize = packed.size;
    if (compress(packed.data.get(), &packedSize, source.data.get(), source.size) != Z_OK)
        return false;
    std::streamoff room = 0;
    if (!measure(output, room) || static_cast<uLong>(room) < packedSize)
        return false;
    return write(output, packed, packedSize);
}

bool GStreamCompressor::Uncompress(std::istream& input, std::ostream& output) {
    Bytes source;
    Bytes inflated;
    if (!readWhole(input, source) || !inflated.allocate(kMaxInflatedSize))
        return false;
    uLongf inflatedSize = inflated.size;
    int result = uncompress(inflated.data.get(), &inflatedSize, source.data.get(), source.size);
    // zlib leaves in inflatedSize what it produced, also when it fails.
    bool written = inflatedSize == 0 || write(output, inflated, inflatedSize);
    return result == Z_OK && written;
}
