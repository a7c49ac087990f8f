#include "persist/GStreamCompressor.h"

#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string>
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

// One deflate stream for each thread, reset between records: its state, a quarter of a
// megabyte, is taken once instead of being allocated, cleared and handed back to the system
// for every record, which cost more than compressing the record itself. The parameters are
// compress()'s, and so are the bytes. A record loaded is stored again at once, and records
// pass back and forth between an application and the driver with the same settings: the
// last two inputs and their bytes are kept, and the same input is answered with them.
class Deflater {
public:
    Deflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (ready_)
            deflateEnd(&stream_);
    }

    // What compress() answers, and the same bytes.
    int Compress(Bytef* packed, uLongf* packedSize, const Bytef* source, uLong sourceSize) {
        for (const Kept& kept : kept_) {
            if (kept.Holds(source, sourceSize) && kept.output.size() <= *packedSize) {
                std::memcpy(packed, kept.output.data(), kept.output.size());
                *packedSize = uLongf(kept.output.size());
                return Z_OK;
            }
        }
        const int result = Deflate(packed, packedSize, source, sourceSize);
        if (result == Z_OK && sourceSize <= kKeptInput) {
            Kept& kept = kept_[next_];
            next_ = (next_ + 1) % std::size(kept_);
            kept.input.assign(reinterpret_cast<const char*>(source), sourceSize);
            kept.output.assign(reinterpret_cast<const char*>(packed), *packedSize);
        }
        return result;
    }

private:
    static constexpr uLong kMaxChunk = uInt(-1);
    // Settings trees are at most a few kilobytes; larger inputs are not kept.
    static constexpr uLong kKeptInput = 1 << 16;

    struct Kept {
        std::string input;
        std::string output;

        bool Holds(const Bytef* source, uLong sourceSize) const {
            return !input.empty() && input.size() == sourceSize &&
                   std::memcmp(input.data(), source, sourceSize) == 0;
        }
    };

    int Deflate(Bytef* packed, uLongf* packedSize, const Bytef* source, uLong sourceSize) {
        // A stream that could not be set up, or sizes beyond one call of deflate, go the
        // plain way.
        if (!ready_ || sourceSize > kMaxChunk || *packedSize > kMaxChunk ||
            deflateReset(&stream_) != Z_OK)
            return compress(packed, packedSize, source, sourceSize);
        stream_.next_in = const_cast<Bytef*>(source);
        stream_.avail_in = uInt(sourceSize);
        stream_.next_out = packed;
        stream_.avail_out = uInt(*packedSize);
        const int result = deflate(&stream_, Z_FINISH);
        *packedSize = stream_.total_out;
        if (result == Z_STREAM_END)
            return Z_OK;
        // Out of room, as compress() says it.
        return result == Z_OK || result == Z_BUF_ERROR ? Z_BUF_ERROR : result;
    }

    z_stream stream_{};
    bool ready_ = false;
    Kept kept_[2];
    size_t next_ = 0;
};

// One inflate stream for each thread, reset between records, as the deflate stream is: a
// fresh stream takes its state and a window of 32 KiB on every record. What it answers,
// and the bytes, are uncompress()'s.
class Inflater {
public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (ready_)
            inflateEnd(&stream_);
    }

    // consumed, when given, receives how many of the source's bytes were read: up to the
    // end of the compressed data when it inflated whole.
    int Uncompress(Bytef* inflated, uLongf* inflatedSize, const Bytef* source, uLong sourceSize,
                   uLong* consumed = nullptr) {
        // No room at all, sizes beyond one call of inflate, or a stream that could not be
        // set up go the plain way.
        if (!ready_ || *inflatedSize == 0 || *inflatedSize > kMaxChunk || sourceSize > kMaxChunk ||
            inflateReset(&stream_) != Z_OK) {
            uLong read = sourceSize;
            const int result = uncompress2(inflated, inflatedSize, source, &read);
            if (consumed)
                *consumed = read;
            return result;
        }
        stream_.next_in = const_cast<Bytef*>(source);
        stream_.avail_in = uInt(sourceSize);
        stream_.next_out = inflated;
        stream_.avail_out = uInt(*inflatedSize);
        int result = Z_OK;
        do {
            result = inflate(&stream_, Z_NO_FLUSH);
        } while (result == Z_OK);
        *inflatedSize = stream_.total_out;
        if (consumed)
            *consumed = stream_.total_in;
        // As uncompress() tells them: input cut short (room left over) is bad data.
        if (result == Z_STREAM_END)
            return Z_OK;
        if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && stream_.avail_out != 0))
            return Z_DATA_ERROR;
        return result;
    }

private:
    static constexpr uLong kMaxChunk = uInt(-1);

    z_stream stream_{};
    bool ready_ = false;
};

// The thread's streams, which both forms of each operation share.
Deflater& ThreadDeflater() {
    thread_local Deflater deflater;
    return deflater;
}

Inflater& ThreadInflater() {
    thread_local Inflater inflater;
    return inflater;
}

} // namespace

size_t GStreamCompressor::CompressBytes(const void* input, size_t size, void* output, size_t room) {
    if (!input || !output)
        return 0;
    // Room for what may be kept: no more than the input, as Compress allows.
    Bytes packed;
    if (!packed.allocate(uLong(size)))
        return 0;
    uLongf packedSize = packed.size;
    if (ThreadDeflater().Compress(packed.data.get(), &packedSize, static_cast<const Bytef*>(input),
                                  uLong(size)) != Z_OK ||
        packedSize > room)
        return 0;
    std::memcpy(output, packed.data.get(), packedSize);
    return size_t(packedSize);
}

bool GStreamCompressor::UncompressBytes(const void* input, size_t size, void* output, size_t room,
                                        size_t& length) {
    size_t consumed = 0;
    return UncompressBytes(input, size, output, room, length, consumed);
}

bool GStreamCompressor::UncompressBytes(const void* input, size_t size, void* output, size_t room,
                                        size_t& length, size_t& consumed) {
    length = 0;
    consumed = 0;
    if (!input || !output)
        return false;
    uLongf inflatedSize = uLongf(room);
    uLong read = 0;
    const int result =
        ThreadInflater().Uncompress(static_cast<Bytef*>(output), &inflatedSize,
                                    static_cast<const Bytef*>(input), uLong(size), &read);
    length = size_t(inflatedSize);
    consumed = size_t(read);
    return result == Z_OK;
}

bool GStreamCompressor::Compress(std::istream& input, std::ostream& output) {
    Bytes source;
    Bytes packed;
    if (!readWhole(input, source) || !packed.allocate(source.size))
        return false;
    uLongf packedSize = packed.size;
    if (ThreadDeflater().Compress(packed.data.get(), &packedSize, source.data.get(), source.size) !=
        Z_OK)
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
    const int result = ThreadInflater().Uncompress(inflated.data.get(), &inflatedSize,
                                                   source.data.get(), source.size);
    // zlib leaves in inflatedSize what it produced, also when it fails.
    bool written = inflatedSize == 0 || write(output, inflated, inflatedSize);
    return result == Z_OK && written;
}
