/*
 * Reads and writes binary values that follow a 9-byte header holding a mark, a version, a byte
 * order and integer sizes. The output stream writes that header once, when it is built. After that
 * it writes each value at the host's width, reversing bytes in a scratch buffer when the chosen
 * order differs from the host's. The input stream parses the header in its constructor and keeps
 * the order and sizes. Each later integer read checks the recorded size: a match takes a bulk
 * path, any other size is widened or narrowed byte by byte, and floats and doubles are always read
 * at host width.
 */
#include "kv/KvEndianStream.h"

#include "kv/KvError.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

constexpr unsigned char kMark0 = 'e';
constexpr unsigned char kMark1 = 's';
constexpr unsigned char kVersion = 1;
// The sizes this writer records: short, int, long, the fourth size, string length.
constexpr unsigned char kWrittenSizes[5] = {2, 4, 4, 2, 4};

// Swaps byte order through a byte array, so it works for floats and doubles as well as integers;
// for example a 2-byte 0x1234 becomes 0x3412.
template <typename T>
T reversed(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// All ones in the low `bytes` bytes (bytes at most 8).
constexpr uint64_t lowBytesMask(uint32_t bytes) {
    // The 8-byte case is split off because shifting a 64-bit value by 64 is undefined; for example
    // bytes 2 gives 0xFFFF and bytes 8 gives all ones.
    return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1;
}

// Reports through the shared raise path with this stream attached; if the installed handler
// returns, the caller continues.
void raiseBadStream(KvStreamState* stream) {
    KvFormattedMessage message(KvToolsMessages::Stream());
    KvRaiseStreamError(KvStreamError(message, stream));
}

} // namespace

KvEndianInputStream::KvEndianInputStream(std::istream& stream) : KvBinaryInputStream(stream) {
    readHeader();
}

KvEndianInputStream::KvEndianInputStream(std::streambuf* buffer) : KvBinaryInputStream(buffer) {
    readHeader();
}

void KvEndianInputStream::readHeader() {
    // Zero-filled, so a short read still leaves defined bytes for the field copies below.
    unsigned char header[kHeaderSize] = {};
    bool complete = takeAll(header, kHeaderSize);
    // Any nonzero order byte is taken as big-endian.
    byteOrder_ = header[3] == 0 ? 0 : 1;
    shortSize_ = header[4];
    intSize_ = header[5];
    longSize_ = header[6];
    fourthSize_ = header[7];
    stringLengthSize_ = header[8];
    // The fourth size is carried but never used to read, so it cannot make a read unsafe.
    bool sizesUsable = true;
    // Every size that a read consults must lie in 1..kMaxValueSize, the range readSized's scratch
    // array can hold.
    for (uint32_t size : {shortSize_, intSize_, longSize_, stringLengthSize_})
        sizesUsable = sizesUsable && size >= 1 && size <= kMaxValueSize;
    bool marked = header[0] == kMark0 && header[1] == kMark1 && header[2] == kVersion;
    // Only a complete header with a bad size sets failure here; a short header's state comes from
    // the read itself.
    if (complete && !sizesUsable)
        setstate(kFail);
    // The fields were already stored, so the accessors report what the refused header said.
    if (!complete || !marked || !sizesUsable)
        raiseBadStream(this);
}

template <typename T>
void KvEndianInputStream::readSized(T& value, uint32_t size) {
    constexpr uint32_t host = sizeof(T);
    // Same width as T: read raw and swap only when the orders differ, with no range check needed.
    if (size == host) {
        T stored;
        if (takeAll(&stored, host))
            value = byteOrder_ == kKvHostByteOrder ? stored : reversed(stored);
        return;
    }
    // This guard keeps a bad size from overrunning the 8-byte scratch array below.
    if (size == 0 || size > kMaxValueSize) {
        setstate(kFail);
        return;
    }
    unsigned char data[kMaxValueSize];
    if (!takeAll(data, size))
        return;
    // Assemble from the least significant byte up, whatever the data's order.
    uint64_t bits = 0;
    for (uint32_t i = 0; i < size; ++i)
        bits |= uint64_t(data[byteOrder_ == 0 ? i : size - 1 - i]) << (8 * i);
    if (size < host) {
        // Sign-extend only signed T: for an int read from 0xFFFE, bit 15 is set, all higher bits
        // are filled, and the cast yields -2; an unsigned T keeps 65534.
        bool negative = std::is_signed_v<T> && ((bits >> (8 * size - 1)) & 1);
        if (negative)
            bits |= ~lowBytesMask(size);
    } else {
        // Narrowing, e.g. short from 4 bytes: 0xFFFFFFFF keeps 0xFFFF, which is negative, and the
        // upper 0xFFFF matches the fill, giving -1. Stored 0x00010000 keeps 0, but its upper 1
        // differs from fill 0, so failure is set.
        uint64_t kept = bits & lowBytesMask(host);
        bool negative = std::is_signed_v<T> && ((kept >> (8 * host - 1)) & 1);
        uint64_t fill = negative ? lowBytesMask(size - host) : 0;
        if ((bits >> (8 * host)) != fill)
            setstate(kFail);
        bits = kept;
    }
    value = static_cast<T>(bits);
}

template <typename T>
KvVirtualInputStream& KvEndianInputStream::readSizedArray(T* values, size_t n, uint32_t size) {
    // Matching width goes to the bulk path, which does not check eof first.
    if (size == sizeof(T))
        return readOrdered(values, n);
    // Once the stream reaches eof the remaining elements are left unchanged.
    for (size_t i = 0; i < n && !eof(); ++i)
        readSized(values[i], size);
    return *this;
}

template <typename T>
KvVirtualInputStream& KvEndianInputStream::readOrdered(T* values, size_t n) {
    // Bytes are reversed only after the whole block was taken.
    if (takeAll(values, n * sizeof(T)) && byteOrder_ != kKvHostByteOrder) {
        for (size_t i = 0; i < n; ++i)
            values[i] = reversed(values[i]);
    }
    return *this;
}

KvVirtualInputStream& KvEndianInputStream::readULongs(ULONG* values, size_t n) {
    return readSizedArray(values, n, longSize_);
}
KvVirtualInputStream& KvEndianInputStream::readUInts(unsigned int* values, size_t n) {
    return readSizedArray(values, n, intSize_);
}
KvVirtualInputStream& KvEndianInputStream::readUShorts(unsigned short* values, size_t n) {
    return readSizedArray(values, n, shortSize_);
}
KvVirtualInputStream& KvEndianInputStream::readShorts(short* values, size_t n) {
    return readSizedArray(values, n, shortSize_);
}
KvVirtualInputStream& KvEndianInputStream::readLongs(LONG* values, size_t n) {
    return readSizedArray(values, n, longSize_);
}
KvVirtualInputStream& KvEndianInputStream::readInts(int* values, size_t n) {
    return readSizedArray(values, n, intSize_);
}
// Floats and doubles have no size in the header, so they are always read at host width.
KvVirtualInputStream& KvEndianInputStream::readFloats(float* values, size_t n) {
    return readOrdered(values, n);
}
KvVirtualInputStream& KvEndianInputStream::readDoubles(double* values, size_t n) {
    return readOrdered(values, n);
}

KvVirtualInputStream& KvEndianInputStream::getString(char* buffer, size_t capacity) {
    uint32_t length = 0;
    // Reset first, so a failed length read reports a length of zero.
    setLastStringLength(0);
    readSized(length, stringLengthSize_);
    // A length that failed to read, or did not fit uint32_t, stops before any text is consumed.
    if (!good()) {
        // With capacity 0 nothing is written to the buffer.
        if (capacity > 0)
            buffer[0] = 0;
        setstate(kFail | kBad);
        return *this;
    }
    readStringBody(buffer, capacity, length);
    return *this;
}

// Single-value reads reuse the array path with a count of 1, so they follow the same width rules.
KvVirtualInputStream& KvEndianInputStream::readULong(ULONG& value) {
    return readSizedArray(&value, 1, longSize_);
}
KvVirtualInputStream& KvEndianInputStream::read(unsigned int& value) {
    return readSizedArray(&value, 1, intSize_);
}
KvVirtualInputStream& KvEndianInputStream::read(unsigned short& value) {
    return readSizedArray(&value, 1, shortSize_);
}
KvVirtualInputStream& KvEndianInputStream::read(short& value) {
    return readSizedArray(&value, 1, shortSize_);
}
KvVirtualInputStream& KvEndianInputStream::readLong(LONG& value) {
    return readSizedArray(&value, 1, longSize_);
}
KvVirtualInputStream& KvEndianInputStream::read(int& value) {
    return readSizedArray(&value, 1, intSize_);
}
KvVirtualInputStream& KvEndianInputStream::read(float& value) { return readOrdered(&value, 1); }
KvVirtualInputStream& KvEndianInputStream::read(double& value) { return readOrdered(&value, 1); }

KvEndianOutputStream::KvEndianOutputStream(std::ostream& stream, int byteOrder)
    : KvBinaryOutputStream(stream) {
    writeHeader(byteOrder);
}

KvEndianOutputStream::KvEndianOutputStream(std::streambuf* buffer, int byteOrder)
    : KvBinaryOutputStream(buffer) {
    writeHeader(byteOrder);
}

void KvEndianOutputStream::writeHeader(int byteOrder) {
    // kHostOrder maps to this machine's order, 0 to little-endian, and any other value to
    // big-endian.
    byteOrder_ = byteOrder == kHostOrder ? kKvHostByteOrder : byteOrder == kLittleEndian ? 0 : 1;
    if (std::streambuf* sink = buffer()) {
        // A buffer that cannot tell its end (a pipe) is taken as empty.
        std::streambuf::pos_type end = sink->pubseekoff(0, std::ios_base::end, std::ios_base::out);
        // A position of -1 means the end is unknown. Any other nonzero end is reported, and the
        // header is then written after the existing data.
        if (end != std::streambuf::pos_type(std::streambuf::off_type(-1)) && end != 0)
            raiseBadStream(this);
    }
    // Records this writer's mark, version, order and fixed sizes in the layout readHeader expects.
    const unsigned char header[KvEndianInputStream::kHeaderSize] = {
        kMark0,           kMark1,
        kVersion,         static_cast<unsigned char>(byteOrder_),
        kWrittenSizes[0], kWrittenSizes[1],
        kWrittenSizes[2], kWrittenSizes[3],
        kWrittenSizes[4]};
    putBytes(header, sizeof header);
}

template <typename T>
KvVirtualOutputStream& KvEndianOutputStream::writeOrdered(const T* values, size_t n) {
    if (byteOrder_ == kKvHostByteOrder) {
        putBytes(values, n * sizeof(T));
        return *this;
    }
    // Reversed copies go into a local block, so the caller's array is never modified.
    T chunk[64];
    // Stops at the first error. For example, 150 values go out as blocks of 64, 64 and 22.
    while (n > 0 && good()) {
        size_t count = std::min(n, std::size(chunk));
        for (size_t i = 0; i < count; ++i)
            chunk[i] = reversed(values[i]);
        putBytes(chunk, count * sizeof(T));
        values += count;
        n -= count;
    }
    return *this;
}

KvVirtualOutputStream& KvEndianOutputStream::write(unsigned short value) {
    return writeOrdered(&value, 1);
}
KvVirtualOutputStream& KvEndianOutputStream::write(short value) { return writeOrdered(&value, 1); }
KvVirtualOutputStream& KvEndianOutputStream::writeULong(ULONG value) {
    return writeOrdered(&value, 1);
}
KvVirtualOutputStream& KvEndianOutputStream::writeLong(LONG value) {
    return writeOrdered(&value, 1);
}
KvVirtualOutputStream& KvEndianOutputStream::write(unsigned int value) {
    return writeOrdered(&value, 1);
}
KvVirtualOutputStream& KvEndianOutputStream::write(int value) { return writeOrdered(&value, 1); }
KvVirtualOutputStream& KvEndianOutputStream::write(float value) { return writeOrdered(&value, 1); }
KvVirtualOutputStream& KvEndianOutputStream::write(double value) { return writeOrdered(&value, 1); }
KvVirtualOutputStream& KvEndianOutputStream::writeDoubles(const double* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeFloats(const float* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeULongs(const ULONG* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeLongs(const LONG* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeUInts(const unsigned int* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeInts(const int* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeUShorts(const unsigned short* values, size_t n) {
    return writeOrdered(values, n);
}
KvVirtualOutputStream& KvEndianOutputStream::writeShorts(const short* values, size_t n) {
    return writeOrdered(values, n);
}
