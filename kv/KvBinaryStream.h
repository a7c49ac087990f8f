// Stream kind 1, plain binary: the host's bytes in host order with the Windows sizes
// (char 1, short 2, int and long 4, float 4, double 8), one value after the other with
// no header, separators or alignment. A string is a 4-byte length and its bytes.
#pragma once

#include "kv/KvStandardStream.h"

#include <cstdint>
#include <istream>
#include <ostream>

class KvBinaryInputStream : public KvStandardStream<KvVirtualInputStream, std::istream> {
public:
    // Both share the buffer and never own it.
    explicit KvBinaryInputStream(std::istream& stream);
    explicit KvBinaryInputStream(std::streambuf* buffer);

    KvVirtualInputStream& readULongs(ULONG* values, size_t n) override;
    KvVirtualInputStream& readUInts(unsigned int* values, size_t n) override;
    KvVirtualInputStream& readUShorts(unsigned short* values, size_t n) override;
    KvVirtualInputStream& readUChars(unsigned char* values, size_t n) override;
    KvVirtualInputStream& readShorts(short* values, size_t n) override;
    KvVirtualInputStream& readLongs(LONG* values, size_t n) override;
    KvVirtualInputStream& readInts(int* values, size_t n) override;
    KvVirtualInputStream& readFloats(float* values, size_t n) override;
    KvVirtualInputStream& readDoubles(double* values, size_t n) override;
    KvVirtualInputStream& readChars(char* values, size_t n) override;
    KvVirtualInputStream& getUCharNumber(unsigned char& value) override;
    KvVirtualInputStream& getCharNumber(char& value) override;
    // The next byte 0-255, or -1 at the end of the data.
    int get() override;
    // A stored length beyond capacity - 1 keeps what fits, drops the rest of the string
    // and sets failure.
    KvVirtualInputStream& getString(char* buffer, size_t capacity) override;
    KvVirtualInputStream& readULong(ULONG& value) override;
    KvVirtualInputStream& read(unsigned int& value) override;
    KvVirtualInputStream& read(unsigned short& value) override;
    KvVirtualInputStream& read(unsigned char& value) override;
    KvVirtualInputStream& read(short& value) override;
    KvVirtualInputStream& readLong(LONG& value) override;
    KvVirtualInputStream& read(int& value) override;
    KvVirtualInputStream& read(float& value) override;
    KvVirtualInputStream& read(double& value) override;
    KvVirtualInputStream& read(char& value) override;

protected:
    // Reads exactly n bytes; a short read sets end of data and failure.
    bool takeAll(void* to, size_t n);
    // Reads a single byte, or stores 0xFF and sets end of data and failure at the end.
    void takeByte(unsigned char& value);
    // The characters of a string whose length has been read: what fits in capacity - 1
    // and a terminator; the rest of the string is consumed and sets failure.
    void readStringBody(char* buffer, size_t capacity, uint32_t length);

private:
    // n values of T as raw host bytes.
    template <typename T>
    KvVirtualInputStream& readRaw(T* values, size_t n);
};

class KvBinaryOutputStream : public KvStandardStream<KvVirtualOutputStream, std::ostream> {
public:
    explicit KvBinaryOutputStream(std::ostream& stream);
    explicit KvBinaryOutputStream(std::streambuf* buffer);

    KvVirtualOutputStream& putString(const char* text, size_t n) override;
    KvVirtualOutputStream& write(unsigned short value) override;
    KvVirtualOutputStream& write(short value) override;
    KvVirtualOutputStream& writeULong(ULONG value) override;
    KvVirtualOutputStream& writeLong(LONG value) override;
    KvVirtualOutputStream& write(unsigned int value) override;
    KvVirtualOutputStream& write(int value) override;
    KvVirtualOutputStream& write(float value) override;
    KvVirtualOutputStream& write(double value) override;
    KvVirtualOutputStream& write(unsigned char value) override;
    KvVirtualOutputStream& write(char value) override;
    KvVirtualOutputStream& putCString(const char* text) override;
    KvVirtualOutputStream& flush() override;
    KvVirtualOutputStream& writeDoubles(const double* values, size_t n) override;
    KvVirtualOutputStream& writeFloats(const float* values, size_t n) override;
    KvVirtualOutputStream& writeULongs(const ULONG* values, size_t n) override;
    KvVirtualOutputStream& writeLongs(const LONG* values, size_t n) override;
    KvVirtualOutputStream& writeUInts(const unsigned int* values, size_t n) override;
    KvVirtualOutputStream& writeInts(const int* values, size_t n) override;
    KvVirtualOutputStream& writeUShorts(const unsigned short* values, size_t n) override;
    KvVirtualOutputStream& writeShorts(const short* values, size_t n) override;
    KvVirtualOutputStream& writeUChars(const unsigned char* values, size_t n) override;
    KvVirtualOutputStream& writeUCharNumber(unsigned char value) override;
    KvVirtualOutputStream& writeChars(const char* values, size_t n) override;
    KvVirtualOutputStream& writeCharNumber(char value) override;

protected:
    // A length that does not fit the 4-byte length field sets failure and writes nothing.
    bool lengthFits(size_t n);

private:
    template <typename T>
    KvVirtualOutputStream& writeRaw(const T* values, size_t n);
};
