/*
 * Converts numbers, characters and strings to and from a line-oriented text form over a stream
 * buffer. On output, each number is written as decimal text ending in a line feed, and characters
 * and strings become escaped printable ASCII. Strings are quoted, and the output wraps at a line
 * width tracked in column_, which persists across calls. On input, numbers are parsed with the
 * standard extraction operators, and escaped characters and strings are decoded, skipping the wrap
 * line feeds. Each read stops once the stream has failed, so one bad value causes every later read
 * to do nothing until the state is cleared.
 */
#include "kv/KvAsciiStream.h"

#include "kv/KvError.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr char kLineFeed = '\n';

// Room for the longest number: a double in scientific form with 16 digits after the
// point ("-1.2345678901234567e-308") and its line feed.
constexpr size_t kNumberRoom = 32;

// The escape of one byte, at most four characters.
size_t escapeByte(unsigned char byte, char* out) {
    // Braces get named escapes ("\[" and "\]") like quote and backslash. A space (0x20) lies
    // outside the printable range below, so it is written as "\x20".
    char named = 0;
    switch (byte) {
    case 0x08:
        named = 'b';
        break;
    case 0x09:
        named = 't';
        break;
    case 0x0A:
        named = 'n';
        break;
    case 0x0C:
        named = 'f';
        break;
    case 0x0D:
        named = 'r';
        break;
    case 0x22:
        named = '"';
        break;
    case 0x5C:
        named = '\\';
        break;
    case 0x7B:
        named = '[';
        break;
    case 0x7D:
        named = ']';
        break;
    default:
        break;
    }
    if (named) {
        out[0] = kBackslash;
        out[1] = named;
        return 2;
    }
    if (byte >= 0x21 && byte <= 0x7E) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    // Any other byte becomes four characters, for example 0x7F gives "\x7f" and 0x00 gives "\x00".
    static constexpr char kHex[] = "0123456789abcdef";
    out[0] = kBackslash;
    out[1] = 'x';
    out[2] = kHex[byte >> 4];
    out[3] = kHex[byte & 0x0F];
    return 4;
}

// Returns the digit's value, or -1 when the character is not a hex digit. Either case is accepted,
// though escapeByte writes only lowercase.
int hexDigit(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number as the text form writes it, followed by a line feed; returns the length.
template <typename T>
size_t formatNumber(T value, char* out) {
    std::to_chars_result result;
    // Precision 16 in scientific form gives 17 significant digits, which is enough for a double to
    // read back unchanged. A float is widened to double first. Each call passes kNumberRoom - 1 as
    // the limit, keeping one byte free for the line feed; for example, int 42 becomes "42\n" and
    // returns 3.
    if constexpr (std::is_floating_point_v<T>) {
        result = std::to_chars(out, out + kNumberRoom - 1, static_cast<double>(value),
                               std::chars_format::scientific, 16);
    } else if constexpr (std::is_same_v<T, char>) {
        // Characters as numbers are signed whatever the compiler makes of char.
        result = std::to_chars(out, out + kNumberRoom - 1,
                               static_cast<int>(static_cast<signed char>(value)));
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        // Printed as a number from 0 to 255, so 255 gives "255\n", while a char holding the same
        // bits gives "-1\n".
        result = std::to_chars(out, out + kNumberRoom - 1, static_cast<unsigned>(value));
    } else {
        result = std::to_chars(out, out + kNumberRoom - 1, value);
    }
    *result.ptr = kLineFeed;
    return static_cast<size_t>(result.ptr - out) + 1;
}

} // namespace

KvAsciiInputStream::KvAsciiInputStream(std::istream& stream) : KvStandardStream(stream.rdbuf()) {}

KvAsciiInputStream::KvAsciiInputStream(std::streambuf* buffer) : KvStandardStream(buffer) {}

// operator>> skips leading white space, so the line feeds written after each number separate the
// values. Entries after the first failure are left unchanged.
template <typename T>
KvVirtualInputStream& KvAsciiInputStream::readNumbers(T* values, size_t n) {
    for (size_t i = 0; i < n && !fail(); ++i)
        standard() >> values[i];
    return *this;
}

// Reads a whole int and keeps its low 8 bits, so "300" gives 44 and "-1" gives 255. This lets
// readChars and readUChars accept either signed or unsigned text.
template <typename T>
KvVirtualInputStream& KvAsciiInputStream::readLowBytes(T* values, size_t n) {
    for (size_t i = 0; i < n && !fail(); ++i) {
        int number = 0;
        standard() >> number;
        values[i] = static_cast<T>(static_cast<unsigned char>(number));
    }
    return *this;
}

// Any state other than good, including end of file alone, is turned into failure, so a read
// attempted at the end always fails.
bool KvAsciiInputStream::ready() {
    if (good())
        return true;
    setstate(kFail);
    return false;
}

// At the end it sets both eof and fail, so callers only need to test for -1.
int KvAsciiInputStream::take() {
    int c = buffer()->sbumpc();
    if (c != std::char_traits<char>::eof())
        return c;
    setstate(kEof | kFail);
    return -1;
}

// Peeks with sgetc, leaving the first non-blank character unread for take. At the end it sets only
// eof and returns false, and the callers then add fail.
bool KvAsciiInputStream::skipWhiteSpace() {
    for (;;) {
        int c = buffer()->sgetc();
        if (c == std::char_traits<char>::eof()) {
            setstate(kEof);
            return false;
        }
        if (!isWhiteSpace(c))
            return true;
        buffer()->sbumpc();
    }
}

int KvAsciiInputStream::readHexEscape() {
    // At most two digits; a line feed is never part of an escape.
    int value = 0;
    int digits = 0;
    bool more = true;
    for (int i = 0; i < 2; ++i) {
        int c = buffer()->sgetc();
        if (c == std::char_traits<char>::eof() || c == kLineFeed)
            break;
        buffer()->sbumpc();
        int digit = hexDigit(c);
        more = more && digit >= 0;
        if (more) {
            value = value * 16 + digit;
            ++digits;
        }
    }
    if (digits > 0)
        return value;
    setstate(kFail);
    return -1;
}

// Reverses escapeByte. An escape letter it does not name yields that letter itself, so "\q" gives
// 'q'. End of input after the backslash gives -1.
int KvAsciiInputStream::decode(int first) {
    if (first != kBackslash)
        return first;
    int c = take();
    switch (c) {
    case -1:
        return -1;
    case '"':
        return 0x22;
    case '[':
        return 0x7B;
    case '\\':
        return 0x5C;
    case ']':
        return 0x7D;
    case 'b':
        return 0x08;
    case 'f':
        return 0x0C;
    case 'n':
        return 0x0A;
    case 'r':
        return 0x0D;
    case 't':
        return 0x09;
    case 'x':
        return readHexEscape();
    default:
        return c;
    }
}

// Line feeds are skipped because escapeWrapped inserts them as wrap points, while a real line feed
// is always written as "\n".
int KvAsciiInputStream::readEscaped() {
    int c;
    do {
        c = take();
    } while (c == kLineFeed);
    return c < 0 ? -1 : decode(c);
}

KvVirtualInputStream& KvAsciiInputStream::readULongs(ULONG* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readUInts(unsigned int* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readUShorts(unsigned short* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readUChars(unsigned char* values, size_t n) {
    return readLowBytes(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readShorts(short* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readLongs(LONG* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readInts(int* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readFloats(float* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readDoubles(double* values, size_t n) {
    return readNumbers(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::readChars(char* values, size_t n) {
    return readLowBytes(values, n);
}
KvVirtualInputStream& KvAsciiInputStream::getUCharNumber(unsigned char& value) {
    return readLowBytes(&value, 1);
}
KvVirtualInputStream& KvAsciiInputStream::getCharNumber(char& value) {
    return readLowBytes(&value, 1);
}

// Reads a decimal number, not a raw byte, and returns -1 when parsing fails.
int KvAsciiInputStream::get() {
    int number = 0;
    standard() >> number;
    return fail() ? -1 : number;
}

// Leading white space is skipped, but end of input before the opening quote counts as failure. The
// decoded length is recorded through setLastStringLength, and it is 0 on every early return.
KvVirtualInputStream& KvAsciiInputStream::getString(char* buffer, size_t capacity) {
    setLastStringLength(0);
    if (!ready())
        return *this;
    if (!skipWhiteSpace()) {
        setstate(kFail);
        return *this;
    }
    int first = take();
    if (first < 0)
        return *this;
    // When the first character is not a quote, an error naming the expected quote and the
    // character found is raised. The stream also fails, and the buffer is left empty.
    if (first != kQuote) {
        const char found[2] = {static_cast<char>(first), 0};
        KvFormattedMessage message(KvCoreMessages::SynStream(), "\"", found);
        KvRaiseExternalError(KvExternalError(message));
        // Reading on as if a string had begun would take the text that follows for one.
        setstate(kFail);
        if (capacity > 0)
            buffer[0] = 0;
        return *this;
    }
    // The test stored + 1 < capacity keeps one byte for the terminator. With capacity 4 and
    // "abcde", it stores "abc" and fails, but still reads up to the closing quote so the next
    // value starts after it.
    size_t stored = 0;
    bool overflow = false;
    for (;;) {
        int c = take();
        if (c < 0 || c == kQuote)
            break;
        // A raw line feed inside quotes is a wrap point from escapeWrapped, never part of the
        // text.
        if (c == kLineFeed)
            continue;
        // Decoded, so that an escaped quote among the dropped text does not end it.
        c = decode(c);
        if (c < 0)
            break;
        if (stored + 1 < capacity)
            buffer[stored++] = static_cast<char>(c);
        else
            overflow = true;
    }
    if (overflow)
        setstate(kFail);
    // With capacity 0 nothing is written, not even the terminator.
    if (capacity > 0)
        buffer[stored] = 0;
    setLastStringLength(stored);
    return *this;
}

KvVirtualInputStream& KvAsciiInputStream::readULong(ULONG& value) { return readNumbers(&value, 1); }
KvVirtualInputStream& KvAsciiInputStream::read(unsigned int& value) {
    return readNumbers(&value, 1);
}
KvVirtualInputStream& KvAsciiInputStream::read(unsigned short& value) {
    return readNumbers(&value, 1);
}
// Reads an escaped character, as read(char) does, whereas getUCharNumber reads a number.
KvVirtualInputStream& KvAsciiInputStream::read(unsigned char& value) {
    char c = 0;
    read(c);
    if (!fail())
        value = static_cast<unsigned char>(c);
    return *this;
}
KvVirtualInputStream& KvAsciiInputStream::read(short& value) { return readNumbers(&value, 1); }
KvVirtualInputStream& KvAsciiInputStream::readLong(LONG& value) { return readNumbers(&value, 1); }
KvVirtualInputStream& KvAsciiInputStream::read(int& value) { return readNumbers(&value, 1); }
KvVirtualInputStream& KvAsciiInputStream::read(float& value) { return readNumbers(&value, 1); }
KvVirtualInputStream& KvAsciiInputStream::read(double& value) { return readNumbers(&value, 1); }
// Reads one escaped character after any white space, which pairs with write(char) and
// write(unsigned char).
KvVirtualInputStream& KvAsciiInputStream::read(char& value) {
    if (!ready())
        return *this;
    if (!skipWhiteSpace()) {
        setstate(kFail);
        return *this;
    }
    int c = readEscaped();
    if (c >= 0)
        value = static_cast<char>(c);
    return *this;
}

KvAsciiOutputStream::KvAsciiOutputStream(std::ostream& stream) : KvStandardStream(stream.rdbuf()) {}

KvAsciiOutputStream::KvAsciiOutputStream(std::streambuf* buffer) : KvStandardStream(buffer) {}

// column_ counts characters since the last wrap and is shared by putString and the
// single-character writes. The line feed goes before the escape that would pass kLineWidth, so an
// escape is never split and a line holds at most kLineWidth characters. At most five bytes are
// written to out.
size_t KvAsciiOutputStream::escapeWrapped(unsigned char byte, char* out) {
    char escaped[4];
    size_t length = escapeByte(byte, escaped);
    size_t used = 0;
    column_ += static_cast<unsigned>(length);
    if (column_ > kLineWidth) {
        out[used++] = kLineFeed;
        column_ = static_cast<unsigned>(length);
    }
    std::memcpy(out + used, escaped, length);
    return used + length;
}

template <typename T>
KvVirtualOutputStream& KvAsciiOutputStream::writeNumbers(const T* values, size_t n) {
    // 8 * kNumberRoom bytes hold at least eight numbers. The buffer is handed to putBytes whenever
    // one more number of the maximum size might not fit. If putBytes fails, the rest are dropped.
    char text[8 * kNumberRoom];
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        if (used + kNumberRoom > sizeof text) {
            if (!putBytes(text, used))
                return *this;
            used = 0;
        }
        used += formatNumber(values[i], text + used);
    }
    putBytes(text, used);
    return *this;
}

KvVirtualOutputStream& KvAsciiOutputStream::putString(const char* text, size_t n) {
    // A null pointer is written as the empty string "".
    if (!text)
        n = 0;
    char out[256];
    size_t used = 0;
    out[used++] = kQuote;
    for (size_t i = 0; i < n; ++i) {
        // Flushing before each byte guarantees room for the longest result of escapeWrapped,
        // including its wrap line feed.
        if (used + kMaxEscaped > sizeof out) {
            if (!putBytes(out, used))
                return *this;
            used = 0;
        }
        used += escapeWrapped(static_cast<unsigned char>(text[i]), out + used);
    }
    // A full buffer is flushed so the closing quote always fits.
    if (used == sizeof out) {
        if (!putBytes(out, used))
            return *this;
        used = 0;
    }
    out[used++] = kQuote;
    putBytes(out, used);
    return *this;
}

KvVirtualOutputStream& KvAsciiOutputStream::putCString(const char* text) {
    return putString(text, text ? std::strlen(text) : 0);
}

// Writes one escaped character with no quotes and no line feed, to be read back by read(char) or
// read(unsigned char).
KvVirtualOutputStream& KvAsciiOutputStream::write(unsigned char value) {
    char out[kMaxEscaped];
    putBytes(out, escapeWrapped(value, out));
    return *this;
}

KvVirtualOutputStream& KvAsciiOutputStream::write(char value) {
    return write(static_cast<unsigned char>(value));
}

// Flushes the underlying stream, not just this object's buffered text.
KvVirtualOutputStream& KvAsciiOutputStream::flush() {
    standard().flush();
    return *this;
}

KvVirtualOutputStream& KvAsciiOutputStream::write(unsigned short value) {
    return writeNumbers(&value, 1);
}
KvVirtualOutputStream& KvAsciiOutputStream::write(short value) { return writeNumbers(&value, 1); }
KvVirtualOutputStream& KvAsciiOutputStream::writeULong(ULONG value) {
    return writeNumbers(&value, 1);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeLong(LONG value) {
    return writeNumbers(&value, 1);
}
KvVirtualOutputStream& KvAsciiOutputStream::write(unsigned int value) {
    return writeNumbers(&value, 1);
}
KvVirtualOutputStream& KvAsciiOutputStream::write(int value) { return writeNumbers(&value, 1); }
KvVirtualOutputStream& KvAsciiOutputStream::write(float value) { return writeNumbers(&value, 1); }
KvVirtualOutputStream& KvAsciiOutputStream::write(double value) { return writeNumbers(&value, 1); }
KvVirtualOutputStream& KvAsciiOutputStream::writeDoubles(const double* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeFloats(const float* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeULongs(const ULONG* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeLongs(const LONG* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeUInts(const unsigned int* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeInts(const int* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeUShorts(const unsigned short* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeShorts(const short* values, size_t n) {
    return writeNumbers(values, n);
}
// These write decimal numbers, not escapes, and are read back with readUChars, which keeps the low
// 8 bits.
KvVirtualOutputStream& KvAsciiOutputStream::writeUChars(const unsigned char* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeUCharNumber(unsigned char value) {
    return writeNumbers(&value, 1);
}
// A char is written signed whatever the compiler makes of char, so 0xFF gives "-1". readChars
// turns that back into the same bits.
KvVirtualOutputStream& KvAsciiOutputStream::writeChars(const char* values, size_t n) {
    return writeNumbers(values, n);
}
KvVirtualOutputStream& KvAsciiOutputStream::writeCharNumber(char value) {
    return writeNumbers(&value, 1);
}
