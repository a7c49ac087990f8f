/*
 * Reads and writes plain binary values over a stream buffer that the caller keeps. Each fixed-size
 * value or array goes through readRaw or writeRaw as n * sizeof(T) raw host bytes, and a string is
 * a 4-byte length followed by its bytes. Every read ends in takeBytes; a short count sets end of
 * data and failure through takeAll or takeByte, so callers check the stream state rather than a
 * result. Every write except flush ends in putBytes, and putString refuses a length too large for
 * its 32-bit field before writing anything.
 */
#include "kv/KvBinaryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

// A host whose types have other sizes fails to compile here rather than writing a different
// layout.
static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

// Only the istream's buffer is taken, so the istream's own state and flags play no part, and the
// buffer must stay alive while this object reads from it.
KvBinaryInputStream::KvBinaryInputStream(std::istream& stream) : KvStandardStream(stream.rdbuf()) {}

KvBinaryInputStream::KvBinaryInputStream(std::streambuf* buffer) : KvStandardStream(buffer) {}

template <typename T>
KvVirtualInputStream& KvBinaryInputStream::readRaw(T* values, size_t n) {
    // The result of takeAll is dropped, so a short read shows only in the stream state; for
    // example, readDoubles with n = 3 asks for 24 bytes.
    takeAll(values, n * sizeof(T));
    return *this;
}

bool KvBinaryInputStream::takeAll(void* to, size_t n) {
    if (takeBytes(to, n) == n)
        return true;
    setstate(kEof | kFail);
    return false;
}

void KvBinaryInputStream::takeByte(unsigned char& value) {
    if (takeBytes(&value, 1) == 1)
        return;
    // 0xFF alone could be a stored byte; the state tells the caller it is not.
    value = 0xFF;
    setstate(kEof | kFail);
}

void KvBinaryInputStream::readStringBody(char* buffer, size_t capacity, uint32_t length) {
    // With capacity 0 nothing is stored. With capacity 10 and length 25, n is 9: nine bytes are
    // stored, and the discard loop below consumes the other 16.
    size_t n = capacity == 0 ? 0 : std::min<size_t>(capacity - 1, length);
    size_t got = takeBytes(buffer, n);
    // This records the bytes actually stored, not the length written in the data.
    setLastStringLength(got);
    if (got < n)
        setstate(kEof | kFail);
    // The loop stops early at a short read (takeAll sets end of data and failure) or once the
    // stream is no longer good.
    if (length > n) {
        uint64_t rest = length - n;
        char scratch[256];
        while (rest > 0 && good()) {
            size_t chunk = static_cast<size_t>(std::min<uint64_t>(rest, sizeof scratch));
            if (!takeAll(scratch, chunk))
                break;
            rest -= chunk;
        }
        // Failure is set even when the rest of the string was consumed fully, so the caller always
        // learns that the string was cut short.
        setstate(kFail);
    }
    // The terminator goes at got, not n, so a short read ends the string after the bytes that
    // arrived; got is at most capacity - 1, so it fits.
    if (capacity > 0)
        buffer[got] = 0;
}

KvVirtualInputStream& KvBinaryInputStream::readULongs(ULONG* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readUInts(unsigned int* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readUShorts(unsigned short* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readUChars(unsigned char* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readShorts(short* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readLongs(LONG* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readInts(int* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readFloats(float* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readDoubles(double* values, size_t n) {
    return readRaw(values, n);
}
KvVirtualInputStream& KvBinaryInputStream::readChars(char* values, size_t n) {
    return readRaw(values, n);
}

KvVirtualInputStream& KvBinaryInputStream::getUCharNumber(unsigned char& value) {
    takeByte(value);
    return *this;
}

// In this binary kind a char number has no text form: it is the single byte that read(char) takes.
KvVirtualInputStream& KvBinaryInputStream::getCharNumber(char& value) { return read(value); }

int KvBinaryInputStream::get() {
    // At the end of the data no further read is tried.
    if (eof())
        return -1;
    unsigned char byte;
    takeByte(byte);
    // End of data after takeByte marks the stored 0xFF as a placeholder, so -1 is returned instead
    // of it.
    return eof() ? -1 : byte;
}

KvVirtualInputStream& KvBinaryInputStream::getString(char* buffer, size_t capacity) {
    uint32_t length = 0;
    // Reset first, so a failed read of the length leaves 0 as the last length.
    setLastStringLength(0);
    // The length is read as 4 raw host bytes.
    if (!takeAll(&length, sizeof length)) {
        if (capacity > 0)
            buffer[0] = 0;
        return *this;
    }
    readStringBody(buffer, capacity, length);
    return *this;
}

KvVirtualInputStream& KvBinaryInputStream::readULong(ULONG& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(unsigned int& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(unsigned short& value) {
    return readRaw(&value, 1);
}
KvVirtualInputStream& KvBinaryInputStream::read(unsigned char& value) {
    takeByte(value);
    return *this;
}
KvVirtualInputStream& KvBinaryInputStream::read(short& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::readLong(LONG& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(int& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(float& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(double& value) { return readRaw(&value, 1); }
KvVirtualInputStream& KvBinaryInputStream::read(char& value) {
    unsigned char byte;
    takeByte(byte);
    value = static_cast<char>(byte);
    return *this;
}

KvBinaryOutputStream::KvBinaryOutputStream(std::ostream& stream)
    : KvStandardStream(stream.rdbuf()) {}

KvBinaryOutputStream::KvBinaryOutputStream(std::streambuf* buffer) : KvStandardStream(buffer) {}

template <typename T>
KvVirtualOutputStream& KvBinaryOutputStream::writeRaw(const T* values, size_t n) {
    putBytes(values, n * sizeof(T));
    return *this;
}

bool KvBinaryOutputStream::lengthFits(size_t n) {
    // For example, 5,000,000,000 exceeds 4,294,967,295. The length is then refused with failure
    // set and nothing written, so the data never holds a length that disagrees with the bytes
    // after it.
    if (n <= std::numeric_limits<uint32_t>::max())
        return true;
    setstate(kFail);
    return false;
}

KvVirtualOutputStream& KvBinaryOutputStream::putString(const char* text, size_t n) {
    // A null text is written as an empty string: a zero length and no bytes.
    if (!text)
        n = 0;
    if (!lengthFits(n))
        return *this;
    // Through the virtual write so the endian kind orders the length as its data.
    write(static_cast<unsigned int>(n));
    putBytes(text, n);
    return *this;
}

KvVirtualOutputStream& KvBinaryOutputStream::putCString(const char* text) {
    return putString(text, text ? std::strlen(text) : 0);
}

KvVirtualOutputStream& KvBinaryOutputStream::flush() {
    // This pushes the bytes written so far out through the wrapped standard stream.
    standard().flush();
    return *this;
}

KvVirtualOutputStream& KvBinaryOutputStream::write(unsigned short value) {
    return writeRaw(&value, 1);
}
KvVirtualOutputStream& KvBinaryOutputStream::write(short value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::writeULong(ULONG value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::writeLong(LONG value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::write(unsigned int value) {
    return writeRaw(&value, 1);
}
KvVirtualOutputStream& KvBinaryOutputStream::write(int value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::write(float value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::write(double value) { return writeRaw(&value, 1); }
KvVirtualOutputStream& KvBinaryOutputStream::write(unsigned char value) {
    return writeRaw(&value, 1);
}
KvVirtualOutputStream& KvBinaryOutputStream::write(char value) { return writeRaw(&value, 1); }

KvVirtualOutputStream& KvBinaryOutputStream::writeDoubles(const double* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeFloats(const float* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeULongs(const ULONG* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeLongs(const LONG* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeUInts(const unsigned int* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeInts(const int* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeUShorts(const unsigned short* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeShorts(const short* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeUChars(const unsigned char* values, size_t n) {
    return writeRaw(values, n);
}
// The byte is written raw, the same as write(unsigned char), which is the form getUCharNumber
// reads back.
KvVirtualOutputStream& KvBinaryOutputStream::writeUCharNumber(unsigned char value) {
    return write(value);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeChars(const char* values, size_t n) {
    return writeRaw(values, n);
}
KvVirtualOutputStream& KvBinaryOutputStream::writeCharNumber(char value) { return write(value); }
