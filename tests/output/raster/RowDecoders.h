// Decoders of the raster row formats, written from the formats themselves (never from the
// encoders), so that a test can check that what an encoder wrote gives back the rows:
// - method 0: the row bytes as they are;
// - method 2 (runs): control 0 to 127 copies control + 1 bytes, 129 to 255 repeats the next
//   byte 257 - control times; 128 is never written and is refused here;
// - method 3 (delta row): command byte (count - 1) x 32 + offset; an offset of 31 continues
//   in the following bytes, each 255 adding 255 and the first other byte adding itself; the
//   offset skips unchanged bytes of the seed row, then count bytes replace seed bytes;
// - adaptive blocks: method byte, big-endian 16-bit data length, data; method 5 repeats the
//   row before it (its length field) further times with no data. Every row becomes the seed
//   of the next.
// Each decoder answers false with a reason for input that breaks its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace raster_test {

using Bytes = std::vector<uint8_t>;

// Decodes the whole of a method-2 encoding into out.
inline bool DecodeRunLength(const uint8_t* data, size_t size, Bytes& out, std::string* why) {
    out.clear();
    size_t i = 0;
    while (i < size) {
        const unsigned control = data[i++];
        if (control == 128) {
            if (why)
                *why = "control 128 at " + std::to_string(i - 1);
            return false;
        }
        if (control < 128) {
            const size_t count = control + 1;
            if (size - i < count) {
                if (why)
                    *why = "literal cut short at " + std::to_string(i - 1);
                return false;
            }
            out.insert(out.end(), data + i, data + i + count);
            i += count;
        } else {
            if (i >= size) {
                if (why)
                    *why = "repeat without its byte";
                return false;
            }
            out.insert(out.end(), 257 - control, data[i++]);
        }
    }
    return true;
}

// Applies a method-3 encoding to seed, which becomes the decoded row.
inline bool DecodeDeltaRow(const uint8_t* data, size_t size, Bytes& seed, std::string* why) {
    size_t i = 0;
    size_t position = 0;
    while (i < size) {
        const unsigned command = data[i++];
        const size_t count = (command >> 5) + 1;
        size_t offset = command & 31;
        if (offset == 31) {
            for (;;) {
                if (i >= size) {
                    if (why)
                        *why = "offset cut short";
                    return false;
                }
                const unsigned more = data[i++];
                offset += more;
                if (more != 255)
                    break;
            }
        }
        position += offset;
        if (position + count > seed.size() || size - i < count) {
            if (why)
                *why = "replacement beyond the row or the data at " + std::to_string(i);
            return false;
        }
        for (size_t k = 0; k < count; ++k)
            seed[position + k] = data[i++];
        position += count;
    }
    return true;
}

// Decodes adaptive blocks for rows of rowBytes bytes. The seed carries over between calls
// until Reset.
class AdaptiveDecoder {
public:
    explicit AdaptiveDecoder(size_t rowBytes) : rowBytes_(rowBytes), seed_(rowBytes, 0) {}

    void Reset() { seed_.assign(rowBytes_, 0); }

    // Appends the rows the blocks stand for to rows.
    bool Decode(const uint8_t* data, size_t size, std::vector<Bytes>& rows, std::string* why) {
        size_t i = 0;
        while (i < size) {
            if (size - i < 3) {
                if (why)
                    *why = "block header cut short at " + std::to_string(i);
                return false;
            }
            const unsigned method = data[i];
            const size_t length = size_t(data[i + 1]) << 8 | data[i + 2];
            i += 3;
            if (method == 5) {
                if (rows.empty()) {
                    if (why)
                        *why = "repeat before any row";
                    return false;
                }
                for (size_t k = 0; k < length; ++k)
                    rows.push_back(rows.back());
                continue;
            }
            if (size - i < length) {
                if (why)
                    *why = "block data cut short at " + std::to_string(i);
                return false;
            }
            const uint8_t* block = data + i;
            i += length;
            if (method == 0 || method == 2) {
                Bytes row;
                if (method == 0)
                    row.assign(block, block + length);
                else if (!DecodeRunLength(block, length, row, why))
                    return false;
                if (row.size() < rowBytes_) {
                    if (why)
                        *why = "row shorter than " + std::to_string(rowBytes_);
                    return false;
                }
                row.resize(rowBytes_);
                seed_ = row;
            } else if (method == 3) {
                if (!DecodeDeltaRow(block, length, seed_, why))
                    return false;
            } else {
                if (why)
                    *why = "unknown method " + std::to_string(method);
                return false;
            }
            rows.push_back(seed_);
        }
        return true;
    }

private:
    size_t rowBytes_;
    Bytes seed_;
};

} // namespace raster_test
