// Any bytes through the PostScript writer's data block in each encoding (hex, ASCII85, the
// binary protocol's quoting), cut into any calls with flushes between them, decoded back by
// decoders written from the encodings' rules: the bytes come back unchanged, hex data holds
// no line break, ASCII85 breaks lines only after whole groups, and no flush splits a quoted
// pair.
//
// Input: one byte of mode (its value modulo 3: hex, ASCII85, binary), then pieces, each a
// byte of length (its top bit: flush after the piece) followed by that many data bytes.
#include "output/postscript/GPSWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Collector final : public GPSWriterSink {
public:
    DWORD GetSinkStatus() override { return 0; }
    void WriteToChannel(const uint8_t* data, DWORD count) override {
        if (count > GPSWriter::kBufferSize)
            std::abort();
        if (quoting && count > 0 && data[count - 1] == 0x01)
            std::abort(); // a quoted pair split across flushes
        bytes.append(reinterpret_cast<const char*>(data), count);
    }
    bool quoting = false;
    std::string bytes;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    std::abort();
}

std::string DecodeHex(const std::string& block) {
    if (block.size() < 2 || block.front() != '<' || block.back() != '>' || block.size() % 2)
        std::abort();
    std::string out;
    for (size_t i = 1; i + 1 < block.size(); i += 2)
        out += static_cast<char>(HexValue(block[i]) << 4 | HexValue(block[i + 1]));
    return out;
}

std::string DecodeAscii85(const std::string& block) {
    if (block.size() < 4 || block.compare(0, 2, "<~") != 0 ||
        block.compare(block.size() - 2, 2, "~>") != 0)
        std::abort();
    std::string out;
    uint64_t word = 0;
    int count = 0;
    for (size_t i = 2; i + 2 < block.size(); ++i) {
        const char c = block[i];
        if (c == '\r') {
            // A line end follows a whole group only.
            if (count != 0 || block[i + 1] != '\n')
                std::abort();
            ++i;
            continue;
        }
        if (c == 'z') {
            if (count != 0)
                std::abort();
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            std::abort();
        word = word * 85 + uint64_t(c - '!');
        if (++count == 5) {
            if (word > 0xFFFFFFFFu)
                std::abort();
            for (int shift = 24; shift >= 0; shift -= 8)
                out += static_cast<char>(word >> shift);
            word = 0;
            count = 0;
        }
    }
    if (count == 1)
        std::abort();
    if (count > 1) {
        // A last group of n + 1 characters carries n bytes.
        for (int i = count; i < 5; ++i)
            word = word * 85 + 84;
        for (int i = 0; i < count - 1; ++i)
            out += static_cast<char>(word >> (24 - 8 * i));
    }
    return out;
}

std::string Unquote(const std::string& block) {
    std::string out;
    for (size_t i = 0; i < block.size(); ++i) {
        const auto b = static_cast<uint8_t>(block[i]);
        if (b == 0x01) {
            if (i + 1 == block.size())
                std::abort();
            const auto quoted = static_cast<uint8_t>(block[++i] ^ 0x40);
            switch (quoted) {
            case 0x01:
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x11:
            case 0x13:
            case 0x14:
            case 0x1B:
            case 0x1C:
                out += static_cast<char>(quoted);
                break;
            default:
                std::abort();
            }
        } else {
            switch (b) {
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x11:
            case 0x13:
            case 0x14:
            case 0x1B:
            case 0x1C:
                std::abort(); // a control byte left unquoted
            default:
                out += static_cast<char>(b);
            }
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    Collector collector;
    collector.quoting = mode == 2;
    GPSWriter writer(&collector);
    writer.SetAscii85(mode == 1);
    writer.SetBinaryProtocol(mode == 2);
    if (writer.BeginData(0, 1) != 0)
        std::abort();
    std::string given;
    for (size_t at = 1; at < size;) {
        const size_t length = std::min<size_t>(data[at] & 0x7F, size - at - 1);
        const bool flush = (data[at] & 0x80) != 0;
        ++at;
        if (writer.PutData(data + at, length) != 0)
            std::abort();
        given.append(reinterpret_cast<const char*>(data + at), length);
        at += length;
        if (flush && writer.Flush() != 0)
            std::abort();
    }
    if (writer.EndData(0, 1) != 0 || writer.Flush() != 0)
        std::abort();
    const std::string& out = collector.bytes;
    std::string decoded;
    if (mode == 2) {
        if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
            std::abort();
        decoded = Unquote(out.substr(0, out.size() - 2));
    } else {
        if (out.size() < 4 || out.compare(0, 2, "\r\n") != 0 ||
            out.compare(out.size() - 2, 2, "\r\n") != 0)
            std::abort();
        const std::string block = out.substr(2, out.size() - 4);
        decoded = mode == 1 ? DecodeAscii85(block) : DecodeHex(block);
    }
    if (decoded != given)
        std::abort();
    return 0;
}
