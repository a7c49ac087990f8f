// Stream kind 0, portable text: numbers in decimal, one per line; characters and
// strings escaped into printable bytes, strings between double quotes, with line feeds
// inserted so that no run of string text passes 80 columns. The reader skips white
// space between values and drops line feeds inside strings.
#pragma once

#include "kv/KvStandardStream.h"

#include <istream>
#include <ostream>

class KvAsciiInputStream : public KvStandardStream<KvVirtualInputStream, std::istream> {
public:
    explicit KvAsciiInputStream(std::istream& stream);
    explicit KvAsciiInputStream(std::streambuf* buffer);

    KvVirtualInputStream& readULongs(ULONG* values, size_t n) override;
    KvVirtualInputStream& readUInts(unsigned int* values, size_t n) override;
    KvVirtualInputStream& readUShorts(unsigned short* values, size_t n) override;
    // Numbers, each kept as its low byte.
    KvVirtualInputStream& readUChars(unsigned char* values, size_t n) override;
    KvVirtualInputStream& readShorts(short* values, size_t n) override;
    KvVirtualInputStream& readLongs(LONG* values, size_t n) override;
    KvVirtualInputStream& readInts(int* values, size_t n) override;
    KvVirtualInputStream& readFloats(float* values, size_t n) override;
    KvVirtualInputStream& readDoubles(double* values, size_t n) override;
    // Numbers, each kept as its low byte.
    KvVirtualInputStream& readChars(char* values, size_t n) override;
    KvVirtualInputStream& getUCharNumber(unsigned char& value) override;
    KvVirtualInputStream& getCharNumber(char& value) override;
    // One number, or -1 when none could be read.
    int get() override;
    // A quoted string. Text that does not start with a double quote raises "[SYNSTREAM]
    // Syntax error in input stream: expected ", got ..." and sets failure; a string longer
    // than capacity - 1 keeps what fits, is consumed to its closing quote and sets
    // failure.
    KvVirtualInputStream& getString(char* buffer, size_t capacity) override;
    KvVirtualInputStream& readULong(ULONG& value) override;
    KvVirtualInputStream& read(unsigned int& value) override;
    KvVirtualInputStream& read(unsigned short& value) override;
    // One escaped character.
    KvVirtualInputStream& read(unsigned char& value) override;
    KvVirtualInputStream& read(short& value) override;
    KvVirtualInputStream& readLong(LONG& value) override;
    KvVirtualInputStream& read(int& value) override;
    KvVirtualInputStream& read(float& value) override;
    KvVirtualInputStream& read(double& value) override;
    // One escaped character.
    KvVirtualInputStream& read(char& value) override;

private:
    template <typename T>
    KvVirtualInputStream& readNumbers(T* values, size_t n);
    template <typename T>
    KvVirtualInputStream& readLowBytes(T* values, size_t n);
    // Whether the stream is good enough to start reading characters; sets failure if not.
    bool ready();
    // The next raw character, or -1 with end of data and failure set.
    int take();
    // Skips white space; false at the end of the data (end of data set).
    bool skipWhiteSpace();
    // One escaped character whose first raw character is `first`, or -1 on failure.
    int decode(int first);
    // One escaped character, line feeds before it dropped, or -1 on failure.
    int readEscaped();
    int readHexEscape();
};

class KvAsciiOutputStream : public KvStandardStream<KvVirtualOutputStream, std::ostream> {
public:
    // String text wraps once the column passes this.
    static constexpr unsigned kLineWidth = 80;

    explicit KvAsciiOutputStream(std::ostream& stream);
    explicit KvAsciiOutputStream(std::streambuf* buffer);

    // The column that string and character text has reached on the current line.
    unsigned column() const { return column_; }

    KvVirtualOutputStream& putString(const char* text, size_t n) override;
    KvVirtualOutputStream& write(unsigned short value) override;
    KvVirtualOutputStream& write(short value) override;
    KvVirtualOutputStream& writeULong(ULONG value) override;
    KvVirtualOutputStream& writeLong(LONG value) override;
    KvVirtualOutputStream& write(unsigned int value) override;
    KvVirtualOutputStream& write(int value) override;
    // As the double of the same value.
    KvVirtualOutputStream& write(float value) override;
    // Scientific notation with 16 digits after the point.
    KvVirtualOutputStream& write(double value) override;
    // One escaped character, no quotes.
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
    // Numbers 0 to 255.
    KvVirtualOutputStream& writeUChars(const unsigned char* values, size_t n) override;
    KvVirtualOutputStream& writeUCharNumber(unsigned char value) override;
    // Numbers -128 to 127.
    KvVirtualOutputStream& writeChars(const char* values, size_t n) override;
    KvVirtualOutputStream& writeCharNumber(char value) override;

private:
    template <typename T>
    KvVirtualOutputStream& writeNumbers(const T* values, size_t n);
    // Appends the escape of one byte to `out`, preceded by a line feed when it would pass
    // the line width; returns the count of characters (at most kMaxEscaped).
    size_t escapeWrapped(unsigned char byte, char* out);
    static constexpr size_t kMaxEscaped = 5;

    unsigned column_ = 0;
};
