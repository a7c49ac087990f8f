// Drives a virtual input stream through a script of reads taken from the fuzzer's input.
// Every destination is a heap block of exactly the size the read may fill, so a write
// past it is caught.
#pragma once

#include "kv/KvError.h"
#include "kv/KvVirtualStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace fuzzreads {

inline void ignoreErrors(const KvError&) {}

// The input is: a script length L, L script bytes, then the stream's data.
struct Split {
    const uint8_t* script;
    size_t scriptSize;
    const uint8_t* data;
    size_t dataSize;
};

inline Split split(const uint8_t* input, size_t size) {
    if (size == 0)
        return {input, 0, input, 0};
    size_t length = input[0] % 32;
    if (length > size - 1)
        length = size - 1;
    return {input + 1, length, input + 1 + length, size - 1 - length};
}

template <typename T>
void readArray(KvVirtualInputStream& in,
               KvVirtualInputStream& (KvVirtualInputStream::*read)(T*, size_t), size_t n) {
    std::unique_ptr<T[]> values(new T[n]);
    (in.*read)(values.get(), n);
}

template <typename T>
void readOne(KvVirtualInputStream& in) {
    std::unique_ptr<T> value(new T());
    in.read(*value);
}

inline void exercise(KvVirtualInputStream& in, const uint8_t* script, size_t size) {
    if (size == 0)
        return;
    for (size_t step = 0; step < 512 && !in.eof(); ++step) {
        uint8_t op = script[step % size];
        size_t n = (op >> 5) + 1; // 1 to 8 elements, or capacity 0 to 7
        switch (op % 25) {
        case 0:
            readArray(in, &KvVirtualInputStream::readULongs, n);
            break;
        case 1:
            readArray(in, &KvVirtualInputStream::readUInts, n);
            break;
        case 2:
            readArray(in, &KvVirtualInputStream::readUShorts, n);
            break;
        case 3:
            readArray(in, &KvVirtualInputStream::readUChars, n);
            break;
        case 4:
            readArray(in, &KvVirtualInputStream::readShorts, n);
            break;
        case 5:
            readArray(in, &KvVirtualInputStream::readLongs, n);
            break;
        case 6:
            readArray(in, &KvVirtualInputStream::readInts, n);
            break;
        case 7:
            readArray(in, &KvVirtualInputStream::readFloats, n);
            break;
        case 8:
            readArray(in, &KvVirtualInputStream::readDoubles, n);
            break;
        case 9:
            readArray(in, &KvVirtualInputStream::readChars, n);
            break;
        case 10: {
            std::unique_ptr<unsigned char> value(new unsigned char());
            in.getUCharNumber(*value);
            break;
        }
        case 11: {
            std::unique_ptr<char> value(new char());
            in.getCharNumber(*value);
            break;
        }
        case 12:
            in.get();
            break;
        case 13: {
            // Capacity 0 gets no buffer at all: any write through it faults.
            size_t capacity = n - 1;
            char* buffer = capacity ? static_cast<char*>(std::malloc(capacity)) : nullptr;
            in.getString(buffer, capacity);
            std::free(buffer);
            break;
        }
        case 14: {
            std::unique_ptr<ULONG> value(new ULONG());
            in.readULong(*value);
            break;
        }
        case 15:
            readOne<unsigned int>(in);
            break;
        case 16:
            readOne<unsigned short>(in);
            break;
        case 17:
            readOne<unsigned char>(in);
            break;
        case 18:
            readOne<short>(in);
            break;
        case 19: {
            std::unique_ptr<LONG> value(new LONG());
            in.readLong(*value);
            break;
        }
        case 20:
            readOne<int>(in);
            break;
        case 21:
            readOne<float>(in);
            break;
        case 22:
            readOne<double>(in);
            break;
        case 23:
            readOne<char>(in);
            break;
        default:
            in.clear();
            break;
        }
    }
}

// What every stream target does first: errors ignored, the input split, and the data part
// read through a Stream as the script says. The split is handed back for what the target
// checks next.
template <class Stream>
Split readThrough(const uint8_t* input, size_t size) {
    KvSetErrorHandler(ignoreErrors);
    const Split parts = split(input, size);
    std::istringstream source(
        std::string(reinterpret_cast<const char*>(parts.data), parts.dataSize));
    Stream in(source);
    exercise(in, parts.script, parts.scriptSize);
    return parts;
}

} // namespace fuzzreads
