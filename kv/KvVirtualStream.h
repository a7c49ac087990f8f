// The two abstract stream interfaces that object contents are written to and read
// from. Three kinds implement them: 0 portable text (KvAsciiInputStream and
// KvAsciiOutputStream), 1 plain binary (KvBinaryInputStream, KvBinaryOutputStream) and
// 2 endian-tagged binary (KvEndianInputStream, KvEndianOutputStream).
//
// A "long" of these streams is 4 bytes, as on the original platform; the long forms are
// named readLong/readULong/writeLong/writeULong because LONG and int are one C++ type.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

class KvStreamState {
public:
    enum : int { kEof = 1, kFail = 2, kBad = 4 };

    KvStreamState() = default;
    virtual ~KvStreamState() = default;
    virtual bool eof() const;
    virtual bool fail() const;
    virtual bool bad() const;
    virtual bool good() const;
    virtual int rdstate() const;
    // Replaces the whole state word.
    virtual void clear(int state = 0);

    // Adds bits to the state word (through clear, so concrete kinds keep theirs).
    void setstate(int bits) { clear(rdstate() | bits); }

private:
    int state_ = 0;
};

class KvVirtualInputStream : public virtual KvStreamState {
public:
    KvVirtualInputStream() = default;

    virtual KvVirtualInputStream& readULongs(ULONG* values, size_t n) = 0;
    virtual KvVirtualInputStream& readUInts(unsigned int* values, size_t n) = 0;
    virtual KvVirtualInputStream& readUShorts(unsigned short* values, size_t n) = 0;
    virtual KvVirtualInputStream& readUChars(unsigned char* values, size_t n) = 0;
    virtual KvVirtualInputStream& readShorts(short* values, size_t n) = 0;
    virtual KvVirtualInputStream& readLongs(LONG* values, size_t n) = 0;
    virtual KvVirtualInputStream& readInts(int* values, size_t n) = 0;
    virtual KvVirtualInputStream& readFloats(float* values, size_t n) = 0;
    virtual KvVirtualInputStream& readDoubles(double* values, size_t n) = 0;
    virtual KvVirtualInputStream& readChars(char* values, size_t n) = 0;
    virtual KvVirtualInputStream& getUCharNumber(unsigned char& value) = 0;
    virtual KvVirtualInputStream& getCharNumber(char& value) = 0;
    virtual int get() = 0;
    // Stores at most capacity - 1 characters and a terminator; with capacity 0 it
    // stores nothing.
    virtual KvVirtualInputStream& getString(char* buffer, size_t capacity) = 0;
    virtual KvVirtualInputStream& readULong(ULONG& value) = 0;
    virtual KvVirtualInputStream& read(unsigned int& value) = 0;
    virtual KvVirtualInputStream& read(unsigned short& value) = 0;
    virtual KvVirtualInputStream& read(unsigned char& value) = 0;
    virtual KvVirtualInputStream& read(short& value) = 0;
    virtual KvVirtualInputStream& readLong(LONG& value) = 0;
    virtual KvVirtualInputStream& read(int& value) = 0;
    virtual KvVirtualInputStream& read(float& value) = 0;
    virtual KvVirtualInputStream& read(double& value) = 0;
    virtual KvVirtualInputStream& read(char& value) = 0;

    // Consulted by the strings; set by every constructor.
    bool stringForm() const { return stringForm_; }
    // How many characters the last getString stored before its terminator: a string whose
    // stored text is shorter than the length stored before it is damaged.
    size_t lastStringLength() const { return lastStringLength_; }

protected:
    void setLastStringLength(size_t n) { lastStringLength_ = n; }

private:
    bool stringForm_ = true;
    size_t lastStringLength_ = 0;
};

class KvVirtualOutputStream : public virtual KvStreamState {
public:
    KvVirtualOutputStream() = default;

    virtual KvVirtualOutputStream& putString(const char* text, size_t n) = 0;
    virtual KvVirtualOutputStream& write(unsigned short value) = 0;
    virtual KvVirtualOutputStream& write(short value) = 0;
    virtual KvVirtualOutputStream& writeULong(ULONG value) = 0;
    virtual KvVirtualOutputStream& writeLong(LONG value) = 0;
    virtual KvVirtualOutputStream& write(unsigned int value) = 0;
    virtual KvVirtualOutputStream& write(int value) = 0;
    virtual KvVirtualOutputStream& write(float value) = 0;
    virtual KvVirtualOutputStream& write(double value) = 0;
    virtual KvVirtualOutputStream& write(unsigned char value) = 0;
    virtual KvVirtualOutputStream& write(char value) = 0;
    virtual KvVirtualOutputStream& putCString(const char* text) = 0;
    virtual KvVirtualOutputStream& flush() = 0;
    virtual KvVirtualOutputStream& writeDoubles(const double* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeFloats(const float* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeULongs(const ULONG* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeLongs(const LONG* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeUInts(const unsigned int* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeInts(const int* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeUShorts(const unsigned short* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeShorts(const short* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeUChars(const unsigned char* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeUCharNumber(unsigned char value) = 0;
    virtual KvVirtualOutputStream& writeChars(const char* values, size_t n) = 0;
    virtual KvVirtualOutputStream& writeCharNumber(char value) = 0;

    bool stringForm() const { return stringForm_; }

private:
    bool stringForm_ = true;
};

// Allocating extraction: a new value on the heap read with the matching read; the
// caller owns it. (long shares the int forms.)
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, char*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned char*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, short*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned short*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, int*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, unsigned int*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, float*& value);
KvVirtualInputStream& operator>>(KvVirtualInputStream& stream, double*& value);
