// A random-access file of raw values in host byte order with the Windows sizes: char 1,
// short 2, int and long 4, float 4, double 8 bytes. Wraps one buffered stdio file.
// Nothing here raises: failures are false results, a null handle, or the stdio
// indicators that isEndOfFile and hasError report.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class KvBinaryFile {
public:
    // mode null: "rb+" (existing file), else "wb+" (created or truncated).
    KvBinaryFile(const char* name, const char* mode = nullptr);
    ~KvBinaryFile();
    KvBinaryFile(const KvBinaryFile&) = delete;
    KvBinaryFile& operator=(const KvBinaryFile&) = delete;

    const char* name() const;
    // The open mode kept at opening ("rb+", "wb+" or the mode given, at most 8 chars).
    const char* mode() const;
    bool isOpen() const { return file_ != nullptr; }

    bool exists() const;
    static bool exists(const char* name);
    static bool exists(const char* name, int accessMode);
    bool isEmpty() const;
    bool erase();

    bool readChar(char& value);
    bool readUChar(unsigned char& value);
    bool readShort(short& value);
    bool readUShort(unsigned short& value);
    bool readInt(int& value);
    bool readUInt(unsigned int& value);
    bool readLong(LONG& value);
    bool readULong(ULONG& value);
    bool readFloat(float& value);
    bool readDouble(double& value);
    bool readChars(char* values, size_t n);
    bool readShorts(short* values, size_t n);
    bool readInts(int* values, size_t n);
    bool readLongs(LONG* values, size_t n);
    bool readFloats(float* values, size_t n);
    bool readDoubles(double* values, size_t n);
    // Reads up to and including a zero byte, or to the end of the file, storing at most
    // capacity - 1 bytes and a terminator (nothing when capacity is 0); the bytes that do
    // not fit are read and dropped.
    bool readCString(char* buffer, size_t capacity);

    bool writeChar(char value);
    bool writeUChar(unsigned char value);
    bool writeShort(short value);
    bool writeUShort(unsigned short value);
    bool writeInt(int value);
    bool writeUInt(unsigned int value);
    bool writeLong(LONG value);
    bool writeULong(ULONG value);
    bool writeFloat(float value);
    bool writeDouble(double value);
    bool writeChars(const char* values, size_t n);
    bool writeShorts(const short* values, size_t n);
    bool writeInts(const int* values, size_t n);
    bool writeLongs(const LONG* values, size_t n);
    bool writeFloats(const float* values, size_t n);
    bool writeDoubles(const double* values, size_t n);
    bool writeCString(const char* text);

    int64_t position() const;
    bool moveTo(int64_t offset);
    bool moveToEnd();
    bool flush();
    bool isEndOfFile() const;
    bool hasError() const;
    void clearError();

protected:
    // Takes over a stdio stream opened elsewhere (null: no file), which it closes at the
    // end; name and mode are only kept.
    KvBinaryFile(FILE* adopted, const char* name, const char* mode);

    FILE* handle() const { return file_; }

private:
    char* nameAndMode_; // the name, then the mode in the 8 bytes after its terminator
    FILE* file_;
};

// Allocating extraction: a new value on the heap, read with the matching read; the
// caller owns it. (long and int are both 4 bytes here and share the int forms.)
KvBinaryFile& operator>>(KvBinaryFile& file, char*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned char*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, short*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned short*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, int*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, unsigned int*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, float*& value);
KvBinaryFile& operator>>(KvBinaryFile& file, double*& value);
