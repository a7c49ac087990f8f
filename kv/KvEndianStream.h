// Stream kind 2, endian-tagged binary: a 9-byte header that records the writer's byte
// order and type sizes, then values as on the plain binary kind in that order. The
// reader converts the byte order and widens or narrows integers to the host's sizes.
//
// Header: 'e' 's' 0x01 (format version), byte order (0 little-endian, 1 big-endian),
// then the sizes of short, int, long, a fourth size that no read consults, and the
// length that precedes a string.
#pragma once

#include "kv/KvBinaryStream.h"

#include <bit>
#include <cstdint>

// The byte order of this machine, in the header's terms.
constexpr uint32_t kKvHostByteOrder = std::endian::native == std::endian::little ? 0 : 1;

class KvEndianInputStream : public KvBinaryInputStream {
public:
    static constexpr size_t kHeaderSize = 9;
    // The widest value a header may declare; wider (or zero) sizes refuse the stream.
    static constexpr uint32_t kMaxValueSize = 8;

    // Attach and read the header. A header that is short, has another mark or version,
    // or declares a size of 0 or above kMaxValueSize raises "[STREAM] Bad input stream"
    // once; a short header or a bad size also sets failure.
    explicit KvEndianInputStream(std::istream& stream);
    explicit KvEndianInputStream(std::streambuf* buffer);

    uint32_t shortSize() const { return shortSize_; }
    uint32_t intSize() const { return intSize_; }
    uint32_t longSize() const { return longSize_; }
    uint32_t fourthSize() const { return fourthSize_; }
    uint32_t stringLengthSize() const { return stringLengthSize_; }
    uint32_t byteOrder() const { return byteOrder_; }

    KvVirtualInputStream& readULongs(ULONG* values, size_t n) override;
    KvVirtualInputStream& readUInts(unsigned int* values, size_t n) override;
    KvVirtualInputStream& readUShorts(unsigned short* values, size_t n) override;
    KvVirtualInputStream& readShorts(short* values, size_t n) override;
    KvVirtualInputStream& readLongs(LONG* values, size_t n) override;
    KvVirtualInputStream& readInts(int* values, size_t n) override;
    KvVirtualInputStream& readFloats(float* values, size_t n) override;
    KvVirtualInputStream& readDoubles(double* values, size_t n) override;
    // A length that cannot be read (or does not fit) leaves the empty text and sets
    // failure and bad.
    KvVirtualInputStream& getString(char* buffer, size_t capacity) override;
    KvVirtualInputStream& readULong(ULONG& value) override;
    KvVirtualInputStream& read(unsigned int& value) override;
    KvVirtualInputStream& read(unsigned short& value) override;
    KvVirtualInputStream& read(short& value) override;
    KvVirtualInputStream& readLong(LONG& value) override;
    KvVirtualInputStream& read(int& value) override;
    KvVirtualInputStream& read(float& value) override;
    KvVirtualInputStream& read(double& value) override;
    using KvBinaryInputStream::read;

private:
    void readHeader();
    // One integer stored with `size` bytes; a stored value that does not fit T keeps
    // its low-order part and sets failure.
    template <typename T>
    void readSized(T& value, uint32_t size);
    template <typename T>
    KvVirtualInputStream& readSizedArray(T* values, size_t n, uint32_t size);
    // Values stored with the host's size, reordered when the orders differ.
    template <typename T>
    KvVirtualInputStream& readOrdered(T* values, size_t n);

    uint32_t shortSize_ = 0;
    uint32_t intSize_ = 0;
    uint32_t longSize_ = 0;
    uint32_t fourthSize_ = 0;
    uint32_t stringLengthSize_ = 0;
    uint32_t byteOrder_ = 0;
};

class KvEndianOutputStream : public KvBinaryOutputStream {
public:
    enum : int { kLittleEndian = 0, kBigEndian = 1, kHostOrder = 2 };

    // Attach and write the header. A buffer that already holds data raises "[STREAM]
    // Bad input stream"; the header is written after that data all the same.
    KvEndianOutputStream(std::ostream& stream, int byteOrder);
    KvEndianOutputStream(std::streambuf* buffer, int byteOrder);

    // 0 little-endian or 1 big-endian.
    uint32_t byteOrder() const { return byteOrder_; }

    KvVirtualOutputStream& write(unsigned short value) override;
    KvVirtualOutputStream& write(short value) override;
    KvVirtualOutputStream& writeULong(ULONG value) override;
    KvVirtualOutputStream& writeLong(LONG value) override;
    KvVirtualOutputStream& write(unsigned int value) override;
    KvVirtualOutputStream& write(int value) override;
    KvVirtualOutputStream& write(float value) override;
    KvVirtualOutputStream& write(double value) override;
    KvVirtualOutputStream& writeDoubles(const double* values, size_t n) override;
    KvVirtualOutputStream& writeFloats(const float* values, size_t n) override;
    KvVirtualOutputStream& writeULongs(const ULONG* values, size_t n) override;
    KvVirtualOutputStream& writeLongs(const LONG* values, size_t n) override;
    KvVirtualOutputStream& writeUInts(const unsigned int* values, size_t n) override;
    KvVirtualOutputStream& writeInts(const int* values, size_t n) override;
    KvVirtualOutputStream& writeUShorts(const unsigned short* values, size_t n) override;
    KvVirtualOutputStream& writeShorts(const short* values, size_t n) override;
    using KvBinaryOutputStream::write;

private:
    void writeHeader(int byteOrder);
    template <typename T>
    KvVirtualOutputStream& writeOrdered(const T* values, size_t n);

    uint32_t byteOrder_ = kKvHostByteOrder;
};
