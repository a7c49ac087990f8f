/*
 * Turns drawing and font calls into PostScript text in a fixed-size buffer, and hands the buffer
 * to the sink whenever a write would not fit. Numbers are formatted by hand from digit-pair
 * tables. Data blocks go out as hex, as ASCII85 whose partial groups carry across calls, or, under
 * the binary protocol, as raw bytes with reserved bytes quoted. Every write returns kOk or the
 * first failure code, and each caller stops on the first non-zero result. Procedure sets are
 * downloaded once each, tracked in bit masks, and begun and ended in stack order; Reset clears
 * that state.
 */
#include "output/postscript/GPSWriter.h"

#include "output/postscript/GPSProcSets.h"

#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Every line end the writer emits is CR LF; the two-byte copies below depend on that length.
constexpr char kLineEnd[] = "\r\n";

// "00".."FF", two characters per byte.
struct HexPairs {
    // Byte b's two digits sit at offset 2*b, high nibble first: 0xA7 (167) reads "A7" at offset
    // 334.
    char pairs[512];
    constexpr HexPairs() : pairs() {
        constexpr char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            pairs[2 * size_t(i)] = digits[i >> 4];
            pairs[2 * size_t(i) + 1] = digits[i & 15];
        }
    }
};
constexpr HexPairs kHex;

// The hex digits of n bytes, two characters each: sixteen bytes at a time where the
// processor has SSE2, else four.
void HexDigits(const uint8_t* data, size_t n, char* out) {
    size_t i = 0;
#ifdef __SSE2__
    // Per byte, the digit is the nibble plus '0', and nibbles above 9 also get 'A' - '0' - 10 = 7
    // added. Nibble 10 therefore becomes '0' + 10 + 7 = 'A'.
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i letters = _mm_set1_epi8('A' - '0' - 10);
    for (; i + 16 <= n; i += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // The 16-bit shift pulls bits across neighbouring bytes; masking each byte with 0x0F keeps
        // only that byte's own high nibble.
        const __m128i high = _mm_and_si128(_mm_srli_epi16(in, 4), low);
        const __m128i lows = _mm_and_si128(in, low);
        for (int half = 0; half < 2; ++half) {
            // Interleaving high and low nibbles puts each byte's two digits side by side in order.
            // The first eight input bytes fill output characters 0 to 15, and the last eight fill
            // 16 to 31.
            const __m128i nibbles =
                half ? _mm_unpackhi_epi8(high, lows) : _mm_unpacklo_epi8(high, lows);
            // A signed compare is correct here because every nibble is between 0 and 15.
            const __m128i above = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letters);
            const __m128i chars = _mm_add_epi8(_mm_add_epi8(nibbles, zero), above);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * size_t(i) + 16 * size_t(half)),
                             chars);
        }
    }
#endif
    // Builds eight characters from four table lookups and stores them with one copy; the final
    // loop covers the last 0 to 3 bytes.
    for (; i + 4 <= n; i += 4) {
        char eight[8];
        std::memcpy(eight, kHex.pairs + 2 * size_t{data[i]}, 2);
        std::memcpy(eight + 2, kHex.pairs + 2 * size_t{data[i + 1]}, 2);
        std::memcpy(eight + 4, kHex.pairs + 2 * size_t{data[i + 2]}, 2);
        std::memcpy(eight + 6, kHex.pairs + 2 * size_t{data[i + 3]}, 2);
        std::memcpy(out + 2 * i, eight, 8);
    }
    for (; i < n; ++i)
        std::memcpy(out + 2 * i, kHex.pairs + 2 * size_t{data[i]}, 2);
}

// "00".."99", for two decimal digits at a time.
struct DecimalPairs {
    // The digits of n, for n from 0 to 99, sit at 2*n, tens first: 7 reads "07".
    char pairs[200];
    constexpr DecimalPairs() : pairs() {
        for (int i = 0; i < 100; ++i) {
            pairs[2 * size_t(i)] = char('0' + i / 10);
            pairs[2 * size_t(i) + 1] = char('0' + i % 10);
        }
    }
};
constexpr DecimalPairs kDecimal;

// The bytes the binary protocol reserves for itself.
struct QuotedBytes {
    // A byte marked here cannot go out raw under the binary protocol; WriteQuotedBytes looks each
    // byte up in this table.
    bool quoted[256];
    constexpr QuotedBytes() : quoted() {
        for (int b : {0x01, 0x03, 0x04, 0x05, 0x11, 0x13, 0x14, 0x1B, 0x1C})
            quoted[b] = true;
    }
};
constexpr QuotedBytes kQuoted;

// The digits of an unsigned value, written backwards from `end`; answers the first.
char* FormatUnsigned(uint64_t value, char* end) {
    // Needs up to 20 characters before end, enough for the largest 64-bit value. Tracing 1234: the
    // pair 34 is written, 12 remains, and the two-digit branch writes "12", giving "1234".
    char* p = end;
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        p -= 2;
        std::memcpy(p, kDecimal.pairs + 2 * size_t(pair), 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, kDecimal.pairs + 2 * value, 2);
    } else {
        *--p = char('0' + value);
    }
    return p;
}

// "%d" of a signed value, backwards from `end`.
char* FormatSigned(int64_t value, char* end) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the most negative value exact: its magnitude, 2^63,
    // fits in uint64_t where it would overflow int64_t.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : uint64_t(value);
    char* p = FormatUnsigned(magnitude, end);
    if (negative)
        *--p = '-';
    return p;
}

// A float split as the writers print it: the sign (negative zero counts as positive), the
// integer part and four truncated fraction digits, the product taken in double precision.
// Magnitudes beyond 64 bits are whole numbers and keep their digits through to_chars.
struct RealParts {
    bool finite = true;
    bool negative = false;
    bool huge = false;
    uint64_t integer = 0;
    uint32_t fraction = 0;
    double magnitude = 0;
};

RealParts SplitReal(float value) {
    RealParts parts;
    if (!std::isfinite(value)) {
        parts.finite = false;
        return parts;
    }
    // A negative zero yields no minus sign, but -0.00001 does: it prints as "-0 " in token style.
    parts.negative = std::signbit(value) && value != 0.0f;
    const double magnitude = std::fabs(static_cast<double>(value));
    parts.magnitude = magnitude;
    // At 2^64 and above the cast to uint64_t would overflow. Every float that large is a whole
    // number, so to_chars with zero precision writes its digits exactly.
    if (magnitude >= 18446744073709551616.0) {
        parts.huge = true;
        return parts;
    }
    parts.integer = static_cast<uint64_t>(magnitude);
    // Fractions are truncated, not rounded. -1.23456f is about 1.2345600128 in double, so its
    // integer part is 1 and its fraction is 2345.
    const double fraction = (magnitude - static_cast<double>(parts.integer)) * 10000.0;
    parts.fraction = static_cast<uint32_t>(fraction);
    return parts;
}

// The integer part's digits (written forwards at `out`); answers the end, null on failure.
char* WriteIntegerPart(const RealParts& parts, char* out, char* limit) {
    if (parts.huge) {
        // The callers pass a limit 8 bytes short of their buffer, which leaves room for the '.',
        // four fraction digits and the trailing blank.
        const auto result = std::to_chars(out, limit, parts.magnitude, std::chars_format::fixed, 0);
        return result.ec == std::errc() ? result.ptr : nullptr;
    }
    // Twenty-four characters hold the 20 digits of the largest uint64_t.
    char digits[24];
    char* first = FormatUnsigned(parts.integer, digits + sizeof digits);
    const size_t n = static_cast<size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, n);
    return out + n;
}

// "." and the four fraction digits, leading zeros kept.
char* WriteFraction(uint32_t fraction, char* out) {
    *out++ = '.';
    // The fraction is always 0 to 9999 and keeps its leading zeros: 305 writes "03" and then "05",
    // giving ".0305".
    std::memcpy(out, kDecimal.pairs + 2 * size_t{fraction / 100}, 2);
    std::memcpy(out + 2, kDecimal.pairs + 2 * size_t{fraction % 100}, 2);
    return out + 4;
}

} // namespace

// The sink may be null; every flush then returns kNoSink.
GPSWriter::GPSWriter(GPSWriterSink* sink) : buffer_(new uint8_t[kBufferSize]), sink_(sink) {}

GPSWriter::~GPSWriter() = default;

// Only the job state is cleared: fill_ is untouched, so any bytes already buffered still go out on
// the next flush.
void GPSWriter::Reset() {
    downloaded_ = 0;
    begun_ = 0;
    beginStack_.fill(0);
    beginDepth_ = 0;
    dataLength_ = 0;
    binaryProtocol_ = 0;
    bareResources_ = 0;
    ascii85_ = 0;
    hexColumn_ = 0;
    inImageData_ = 0;
    a85Count_ = 0;
    a85Accumulator_ = 0;
}

// --- Buffer and bytes ---------------------------------------------------------------------------

DWORD GPSWriter::Flush() {
    // Without a sink, fill_ stays as it is, so every later write that needs room fails the same
    // way.
    if (!sink_)
        return kNoSink;
    sink_->WriteToChannel(buffer_.get(), fill_);
    fill_ = 0;
    return kOk;
}

// Flushes only when n bytes do not fit. Put writes without a bounds check, so it may run only
// after a successful Reserve with n at most kBufferSize.
DWORD GPSWriter::Reserve(size_t n) {
    if (kBufferSize - fill_ >= n)
        return kOk;
    return Flush();
}

void GPSWriter::Put(const char* text, size_t n) {
    std::memcpy(buffer_.get() + fill_, text, n);
    fill_ += static_cast<DWORD>(n);
}

// A text that fits the buffer is kept whole in one flush. A longer one goes through WriteBytes,
// which splits it across as many flushes as it needs.
DWORD GPSWriter::PutChars(const char* text, size_t n) {
    if (n > kBufferSize)
        return WriteBytes(text, n);
    if (DWORD result = Reserve(n))
        return result;
    Put(text, n);
    return kOk;
}

DWORD GPSWriter::WriteString(const char* text) { return PutChars(text, std::strlen(text)); }

DWORD GPSWriter::WriteString(const KvCString& text) { return PutChars(text.data(), text.length()); }

DWORD GPSWriter::WriteOwnedString(KvCString text) { return WriteString(text); }

// Flushes only when the buffer is completely full, so each flush but the last carries kBufferSize
// bytes. A count of zero writes nothing.
DWORD GPSWriter::WriteBytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        if (fill_ == kBufferSize) {
            if (DWORD result = Flush())
                return result;
        }
        const size_t n = std::min<size_t>(count, kBufferSize - fill_);
        std::memcpy(buffer_.get() + fill_, bytes, n);
        fill_ += static_cast<DWORD>(n);
        bytes += n;
        count -= n;
    }
    return kOk;
}

DWORD GPSWriter::WriteByte(uint8_t byte) {
    if (fill_ == kBufferSize) {
        if (DWORD result = Flush())
            return result;
    }
    buffer_[fill_++] = byte;
    return kOk;
}

// A reserved byte becomes 0x01 followed by the byte XOR 0x40: 0x04 goes out as 0x01 0x44. Every
// other byte goes out as itself.
DWORD GPSWriter::WriteQuotedBytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto* end = bytes + count;
    while (bytes < end) {
        // At most one byte free: flush, so that a pair always fits.
        if (kBufferSize - fill_ <= 1) {
            if (DWORD result = Flush())
                return result;
        }
        // Room for every byte doubled, one short of the end: the loop needs no test per byte.
        uint8_t* out = buffer_.get() + fill_;
        // With 10 bytes free, room is (10 - 1) / 2 + 1 = 5. Five quoted bytes then fill all 10,
        // and unquoted ones use fewer.
        const size_t room = (kBufferSize - fill_ - 1) / 2 + 1;
        const uint8_t* stop = bytes + std::min<size_t>(room, static_cast<size_t>(end - bytes));
        // Stopping while out is below the last byte keeps the two-byte store inside the buffer,
        // even for an unquoted byte whose second byte is later overwritten.
        uint8_t* const limit = buffer_.get() + kBufferSize - 1;
        while (bytes < stop && out < limit) {
            // Both bytes of a pair are stored; the second stays only for a quoted byte.
            const uint8_t b = *bytes++;
            const bool quoted = kQuoted.quoted[b];
            out[0] = quoted ? uint8_t{0x01} : b;
            out[1] = static_cast<uint8_t>(b ^ 0x40);
            out += quoted ? 2 : 1;
        }
        // The fill counts only the bytes kept, not the spare second byte stored for an unquoted
        // input.
        fill_ = static_cast<DWORD>(out - buffer_.get());
    }
    return kOk;
}

DWORD GPSWriter::WriteDataBytes(const void* data, size_t count) {
    return binaryProtocol_ ? WriteQuotedBytes(data, count) : WriteBytes(data, count);
}

// --- Text style --------------------------------------------------------------------------------

DWORD GPSWriter::WriteNumberError() {
    // kFormatFailed is returned even when the error text was written, so the caller stops at this
    // number all the same.
    if (DWORD result = WriteString("\r\n%% PSLIB error in converting GReal to asc\r\n"))
        return result;
    return kFormatFailed;
}

DWORD GPSWriter::WriteInt(int32_t value) { return PutInt(value); }

DWORD GPSWriter::WriteInt(int16_t value) { return PutInt(value); }

DWORD GPSWriter::WriteInt(uint16_t value) { return PutInt(value); }

// Text style always gives the sign one column, a blank when positive. 3.0 prints " 3 ", 0.5 prints
// " .5000 ", and a value that is not finite prints " 0 ".
DWORD GPSWriter::WriteFixedReal(float value) {
    const RealParts parts = SplitReal(value);
    if (!parts.finite)
        return PutChars(" 0 ", 3);
    char text[64];
    char* p = text;
    *p++ = parts.negative ? '-' : ' ';
    // The integer part is left out only when it is zero and a fraction follows; a value that
    // truncates to 0 still prints "0".
    if (parts.integer != 0 || parts.huge || parts.fraction == 0) {
        p = WriteIntegerPart(parts, p, text + sizeof text - 8);
        if (!p)
            return WriteNumberError();
    }
    if (parts.fraction != 0)
        p = WriteFraction(parts.fraction, p);
    *p++ = ' ';
    return PutChars(text, static_cast<size_t>(p - text));
}

// column is the number of digits already on the current line; callers pass either a local or
// hexColumn_, which lives across calls.
DWORD GPSWriter::WriteHexLines(const uint8_t* data, size_t count, DWORD& column) {
    // Bytes up to the next line end go out in one piece: one line is at most 78 digits and
    // the line end.
    while (count > 0) {
        // At column 0, 39 bytes fill 78 digits and end the line. At column 76, one byte reaches 78
        // and ends it. At 77 or beyond, one byte goes out and then the line end.
        const DWORD toBreak = column >= 77 ? 1 : (77 - column + 1) / 2;
        const size_t n = std::min<size_t>(count, toBreak);
        const bool breaks = column + 2 * n >= 77;
        const size_t bytesOut = 2 * n + (breaks ? 2 : 0);
        // The piece is reserved whole because HexDigits writes straight into the buffer without
        // checking room.
        if (DWORD result = Reserve(bytesOut))
            return result;
        char* out = reinterpret_cast<char*>(buffer_.get() + fill_);
        HexDigits(data, n, out);
        if (breaks) {
            std::memcpy(out + 2 * n, kLineEnd, 2);
            column = 0;
        } else {
            column += static_cast<DWORD>(2 * n);
        }
        fill_ += static_cast<DWORD>(bytesOut);
        data += n;
        count -= n;
    }
    return kOk;
}

// Counts columns from zero for this block only; nothing is carried to the next call.
DWORD GPSWriter::WriteHexBlock(const void* data, size_t count) {
    DWORD column = 0;
    return WriteHexLines(static_cast<const uint8_t*>(data), count, column);
}

// Carries the column in hexColumn_, so hex data split over several calls keeps its line lengths;
// InsertGlyph and Reset set it back to zero.
DWORD GPSWriter::WriteHexBlockContinued(const void* data, size_t count) {
    return WriteHexLines(static_cast<const uint8_t*>(data), count, hexColumn_);
}

DWORD GPSWriter::WriteHexString(const void* data, size_t count) {
    if (DWORD result = PutChars("<", 1))
        return result;
    if (DWORD result = WriteHexBlock(data, count))
        return result;
    return PutChars("> ", 2);
}

// Each value gives four digits, high byte first. The line ends once the column reaches 75, which
// it first does at 76, so each full line holds 19 values.
DWORD GPSWriter::WriteHexString16(const uint16_t* values, size_t count) {
    if (DWORD result = PutChars("<", 1))
        return result;
    DWORD column = 0;
    for (size_t i = 0; i < count; ++i) {
        char digits[6];
        std::memcpy(digits, kHex.pairs + 2 * size_t(values[i] >> 8), 2);
        std::memcpy(digits + 2, kHex.pairs + 2 * size_t(values[i] & 0xFF), 2);
        size_t n = 4;
        column += 4;
        if (column >= 75) {
            std::memcpy(digits + 4, kLineEnd, 2);
            n = 6;
            column = 0;
        }
        if (DWORD result = PutChars(digits, n))
            return result;
    }
    return PutChars("> ", 2);
}

// --- Token style -------------------------------------------------------------------------------

DWORD GPSWriter::PutInt(int32_t value) {
    // The digits are formatted backwards from the blank at text[15], so -42 gives "-42 " with no
    // leading blank. WriteInt formats through here too.
    char text[16];
    text[15] = ' ';
    char* first = FormatSigned(value, text + 15);
    return PutChars(first, static_cast<size_t>(text + 16 - first));
}

// Token style leaves out the blank before a positive number: 0.5 prints ".5000 " and -2.25 prints
// "-2.2500 ".
DWORD GPSWriter::PutReal(float value) {
    const RealParts parts = SplitReal(value);
    if (!parts.finite)
        return PutChars("0 ", 2);
    char text[64];
    char* p = text;
    if (parts.negative)
        *p++ = '-';
    if (parts.integer != 0 || parts.huge) {
        p = WriteIntegerPart(parts, p, text + sizeof text - 8);
        if (!p)
            return WriteNumberError();
    }
    if (parts.fraction != 0)
        p = WriteFraction(parts.fraction, p);
    // A magnitude whose integer part and four fraction digits are all zero prints "0": 0.00004
    // gives "0 ".
    if (parts.integer == 0 && !parts.huge && parts.fraction == 0)
        *p++ = '0';
    *p++ = ' ';
    return PutChars(text, static_cast<size_t>(p - text));
}

// An operator packs up to four characters with the first in the lowest byte: 'A' | 'B' << 8 writes
// "AB". The length comes from the highest non-zero byte, so 0 writes a single zero byte.
DWORD GPSWriter::WriteOperatorChars(uint32_t op) {
    char name[4];
    size_t n = 1;
    if (op >> 24)
        n = 4;
    else if (op >> 16)
        n = 3;
    else if (op >> 8)
        n = 2;
    for (size_t i = 0; i < n; ++i)
        name[i] = static_cast<char>(op >> (8 * i));
    return PutChars(name, n);
}

// Writes nothing at all for operator 0, where PutOperator writes a zero byte and a line end.
DWORD GPSWriter::PutOperatorInline(uint32_t op) {
    if (op == 0)
        return kOk;
    if (DWORD result = WriteOperatorChars(op))
        return result;
    return PutChars(" ", 1);
}

DWORD GPSWriter::PutOperator(uint32_t op) {
    // Operator 0 is the empty operator: a zero byte, which PostScript reads as a blank.
    if (DWORD result = WriteOperatorChars(op))
        return result;
    return PutChars(kLineEnd, 2);
}

DWORD GPSWriter::PutIntOp(int32_t value, uint32_t op) {
    if (DWORD result = PutInt(value))
        return result;
    return PutOperatorInline(op);
}

DWORD GPSWriter::PutRealOp(float value, uint32_t op) {
    if (DWORD result = PutReal(value))
        return result;
    return PutOperatorInline(op);
}

DWORD GPSWriter::PutIntIntOp(int32_t a, int32_t b, uint32_t op) {
    if (DWORD result = PutInt(a))
        return result;
    return PutIntOp(b, op);
}

DWORD GPSWriter::PutRealRealOp(float a, float b, uint32_t op) {
    if (DWORD result = PutReal(a))
        return result;
    return PutRealOp(b, op);
}

DWORD GPSWriter::PutFourIntsOp(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t op) {
    for (int32_t value : {a, b, c}) {
        if (DWORD result = PutInt(value))
            return result;
    }
    return PutIntOp(d, op);
}

// Each element is followed by its own blank. Values {1, 2} with operator "V" give "[1 2 ] V ", and
// operator 0 stops after "]".
DWORD GPSWriter::PutIntArrayOp(const int32_t* values, size_t count, uint32_t op) {
    if (DWORD result = PutChars("[", 1))
        return result;
    for (size_t i = 0; i < count; ++i) {
        if (DWORD result = PutInt(values[i]))
            return result;
    }
    if (DWORD result = PutChars("]", 1))
        return result;
    if (op == 0)
        return kOk;
    if (DWORD result = PutChars(" ", 1))
        return result;
    return PutOperatorInline(op);
}

// --- Data blocks -------------------------------------------------------------------------------

DWORD GPSWriter::BeginData(uint32_t, BOOL filtered) {
    // A block starts its own ASCII85 groups: a partial group of an earlier block is gone.
    a85Count_ = 0;
    a85Accumulator_ = 0;
    // Under the binary protocol a block has no line end and no opener in front of it.
    inImageData_ = 1;
    if (binaryProtocol_)
        return kOk;
    if (DWORD result = PutChars(kLineEnd, 2))
        return result;
    if (!filtered)
        return kOk;
    // The standard set's reader skips everything up to and including "<", and for ASCII85 one
    // character more, before attaching its decoder; these openers must match that.
    return ascii85_ ? PutChars("<~", 2) : PutChars("<", 1);
}

// Emits unbroken hex with no line ends; ShowText sends one-byte text through here.
DWORD GPSWriter::PutHexData(const uint8_t* data, size_t count) {
    while (count > 0) {
        // Fewer than two free bytes would not hold one byte's pair, so the buffer is flushed
        // first.
        if (kBufferSize - fill_ < 2) {
            if (DWORD result = Flush())
                return result;
        }
        const size_t n = std::min<size_t>(count, (kBufferSize - fill_) / 2);
        HexDigits(data, n, reinterpret_cast<char*>(buffer_.get() + fill_));
        fill_ += static_cast<DWORD>(2 * n);
        data += n;
        count -= n;
    }
    return kOk;
}

// A group of fewer than four bytes stays in a85Count_ and a85Accumulator_ between calls, and
// EndData finishes it. BeginData discards it.
DWORD GPSWriter::PutAscii85(const uint8_t* data, size_t count) {
    // Characters of this call not yet written, with room for one more group; a line end
    // follows a group once 65 or more are pending.
    char pending[80];
    size_t n = 0;
    const uint8_t* end = data + count;
    while (data < end) {
        // Whole groups straight from the input when no partial group is carried.
        if (a85Count_ == 0 && end - data >= 4) {
            a85Accumulator_ = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                              uint32_t(data[2]) << 8 | data[3];
            data += 4;
        } else {
            a85Accumulator_ = a85Accumulator_ << 8 | *data++;
            if (++a85Count_ < 4)
                continue;
        }
        a85Count_ = 0;
        uint32_t word = a85Accumulator_;
        a85Accumulator_ = 0;
        // A group whose four bytes are all zero is written as the single character 'z'.
        if (word == 0) {
            pending[n++] = 'z';
        } else {
            // Base-85 digits are written most significant first, each offset from '!'; the word 1
            // gives "!!!!\"".
            for (int i = 4; i >= 0; --i) {
                pending[n + size_t(i)] = static_cast<char>('!' + word % 85);
                word /= 85;
            }
            n += 5;
        }
        // A line end comes only after a whole group, so lines run to 65 to 69 characters. The
        // 80-byte buffer holds 64 pending, a five-character group and CR LF. Characters left at
        // the end of a call are written without a line end.
        if (n >= 65) {
            std::memcpy(pending + n, kLineEnd, 2);
            if (DWORD result = PutChars(pending, n + 2))
                return result;
            n = 0;
        }
    }
    return n ? PutChars(pending, n) : kOk;
}

// The binary protocol takes precedence over the ASCII85 setting; hex is used when neither applies.
DWORD GPSWriter::PutData(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (binaryProtocol_)
        return WriteQuotedBytes(bytes, count);
    if (ascii85_)
        return PutAscii85(bytes, count);
    return PutHexData(bytes, count);
}

DWORD GPSWriter::EndData(uint32_t kind, BOOL filtered) {
    if (filtered) {
        // Under the binary protocol, a filtered block of any kind other than 1 ends with just a
        // line end.
        if (binaryProtocol_ && kind != 1) {
            inImageData_ = 0;
            return PutChars(kLineEnd, 2);
        }
        if (binaryProtocol_) {
            // The single 0x80 byte is what the standard set's drain procedure expects at the end
            // of such a block.
            if (DWORD result = WriteByte(0x80))
                return result;
        } else if (ascii85_) {
            char last[8];
            size_t n = 0;
            if (a85Count_ != 0) {
                // A partial group is padded with zero bytes to four and written as count + 1
                // digits: two leftover bytes give three digits before "~>".
                uint32_t word = a85Accumulator_ << (8 * (4 - a85Count_));
                char digits[5];
                for (int i = 4; i >= 0; --i) {
                    digits[i] = static_cast<char>('!' + word % 85);
                    word /= 85;
                }
                n = a85Count_ + 1;
                std::memcpy(last, digits, n);
            }
            std::memcpy(last + n, "~>", 2);
            a85Count_ = 0;
            a85Accumulator_ = 0;
            if (DWORD result = PutChars(last, n + 2))
                return result;
        } else {
            if (DWORD result = PutChars(">", 1))
                return result;
        }
    }
    // An unfiltered block gets only this line end.
    if (DWORD result = PutChars(kLineEnd, 2))
        return result;
    inImageData_ = 0;
    return kOk;
}

// --- Procedure sets ----------------------------------------------------------------------------

DWORD GPSWriter::GetProcSetName(DWORD index, KvCString& name) const {
    // An out-of-range index gives an empty name and kBadProcSet, never a record from the table.
    if (index >= kProcSetCount) {
        name = KvCString("");
        return kBadProcSet;
    }
    name = KvCString(GetPSProcSet(index).name);
    return kOk;
}

bool GPSWriter::IsProcSetDownloaded(DWORD index) const {
    return index < kProcSetCount && (downloaded_ >> index & 1) != 0;
}

bool GPSWriter::IsProcSetBegun(DWORD index) const {
    return index < kProcSetCount && (begun_ >> index & 1) != 0;
}

// A set other than kProcSetStandardAgain is written once per job, tracked by its bit in
// downloaded_. kProcSetStandardAgain is the standard set written again every time.
DWORD GPSWriter::DownloadProcSet(DWORD index) {
    if (index >= kProcSetCount)
        return kBadProcSet;
    if (index == kProcSetStandardAgain)
        index = kProcSetStandard;
    else if (downloaded_ >> index & 1)
        return kOk;
    const GPSProcSet& set = GetPSProcSet(index);
    // With bare resources, the set is written as "/name " and its text with no resource comments;
    // otherwise it is framed by %%BeginResource and %%EndResource.
    if (bareResources_) {
        // Among an application's own structure the set is code alone.
        for (const char* part : {"/", set.name, " "}) {
            if (DWORD result = WriteString(part))
                return result;
        }
    } else {
        for (const char* part : {"%%BeginResource: procset ", set.name, " ", set.version, " ",
                                 set.revision, "\r\n/", set.name, " "}) {
            if (DWORD result = WriteString(part))
                return result;
        }
    }
    if (DWORD result = WriteBytes(set.text, set.length))
        return result;
    // The line end keeps the next comment on a line of its own.
    if (DWORD result = WriteString(bareResources_ ? "\r\n" : "%%EndResource\r\n"))
        return result;
    downloaded_ |= 1u << index;
    return kOk;
}

// Downloads first, which does nothing for a set already sent, and then writes "name begin" at most
// once while the set is begun.
DWORD GPSWriter::BeginProcSet(DWORD index) {
    if (DWORD result = DownloadProcSet(index))
        return result;
    if (index == kProcSetStandardAgain)
        index = kProcSetStandard;
    if (begun_ >> index & 1)
        return kOk;
    // The stack has a fixed depth; beginning one set more than it holds fails without writing
    // anything.
    if (beginDepth_ == beginStack_.size())
        return kBadProcSet;
    for (const char* part : {GetPSProcSet(index).name, " begin\r\n"}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    begun_ |= 1u << index;
    beginStack_[beginDepth_++] = index;
    return kOk;
}

// Only the most recently begun set is ended. Ending any other set writes nothing and still returns
// kOk, so the dictionary stack in the job always matches beginStack_.
DWORD GPSWriter::EndProcSet(DWORD index) {
    if (index >= kProcSetCount)
        return kBadProcSet;
    if (index == kProcSetStandardAgain)
        index = kProcSetStandard;
    if (!(begun_ >> index & 1) || beginDepth_ == 0 || beginStack_[beginDepth_ - 1] != index)
        return kOk;
    if (DWORD result = WriteString("end\r\n"))
        return result;
    begun_ &= ~(1u << index);
    --beginDepth_;
    return kOk;
}

// --- Fixed texts -------------------------------------------------------------------------------

DWORD GPSWriter::CommentDownloadChar(int32_t code) {
    if (DWORD result = WriteString("%****Download font char: "))
        return result;
    if (DWORD result = WriteInt(code))
        return result;
    return PutChars(kLineEnd, 2);
}

// Writes a comment line, then " /name undefinefont " on a line of its own.
DWORD GPSWriter::RemoveFont(const char* name) {
    for (const char* part :
         {"%****Remove Font /", name, kLineEnd, " /", name, " undefinefont ", kLineEnd}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    return kOk;
}

// --- Fonts and text ----------------------------------------------------------------------------

DWORD GPSWriter::ShowText(const void* chars, size_t count, int charSize, const int16_t* xAdvances,
                          const int16_t* yAdvances, int32_t boldOffset) {
    // Two-byte characters become four hex digits each, with line breaks. One-byte characters go
    // through PutHexData, with no line breaks.
    if (DWORD result = PutChars(kLineEnd, 2))
        return result;
    if (charSize == 2) {
        if (DWORD result = WriteHexString16(static_cast<const uint16_t*>(chars), count))
            return result;
    } else {
        if (DWORD result = PutChars("<", 1))
            return result;
        if (DWORD result = PutHexData(static_cast<const uint8_t*>(chars), count))
            return result;
        if (DWORD result = PutChars("> ", 2))
            return result;
    }
    const char* show = "SH";
    // Advances are sent only for two or more characters; a single character always uses SH. For
    // XYS the array interleaves x and y per character: x {10, 12} with y {0, 1} gives "[10 0 12 1
    // ]".
    if ((xAdvances || yAdvances) && count >= 2) {
        show = xAdvances && yAdvances ? "XYS" : xAdvances ? "XS" : "YS";
        if (DWORD result = PutChars("[", 1))
            return result;
        for (size_t i = 0; i < count; ++i) {
            if (xAdvances) {
                if (DWORD result = PutInt(xAdvances[i]))
                    return result;
            }
            if (yAdvances) {
                if (DWORD result = PutInt(yAdvances[i]))
                    return result;
            }
        }
        if (DWORD result = PutChars("]", 1))
            return result;
    }
    if (DWORD result = PutChars(" ", 1))
        return result;
    // The bold offset is written without a trailing blank, because the blank before the show name
    // follows it.
    char number[16];
    char* first = FormatSigned(boldOffset, number + sizeof number);
    if (DWORD result = PutChars(first, static_cast<size_t>(number + sizeof number - first)))
        return result;
    for (const char* part : {" ", show, kLineEnd}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    return kOk;
}

// Writes "[ m0 m1 m2 m3  0 0 ] rotation name DF ". The standard set's SF uses the matrix alone for
// a Type 3 font, and adds the rotation for any other font type.
DWORD GPSWriter::DefineFont(const char* name, float m0, float m1, float m2, float m3,
                            float rotation) {
    if (DWORD result = WriteString("[ "))
        return result;
    for (float value : {m0, m1, m2, m3}) {
        if (DWORD result = PutReal(value))
            return result;
    }
    if (DWORD result = WriteString(" 0 0 ] "))
        return result;
    if (DWORD result = PutReal(rotation))
        return result;
    for (const char* part : {" ", name, " DF "}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    return kOk;
}

// Opens the glyph's hex data with "<"; InsertGlyph writes the matching ">".
DWORD GPSWriter::BeginGlyph(int32_t comment, int32_t glyphId, const char* fontName) {
    char number[16];
    if (DWORD result = WriteString("%****begin Gylph "))
        return result;
    char* first = FormatSigned(comment, number + sizeof number);
    if (DWORD result = PutChars(first, static_cast<size_t>(number + sizeof number - first)))
        return result;
    if (DWORD result = WriteString("\r\n1 "))
        return result;
    first = FormatSigned(glyphId, number + sizeof number);
    if (DWORD result = PutChars(first, static_cast<size_t>(number + sizeof number - first)))
        return result;
    for (const char* part : {" /", fontName, " FindGlyphIDAddress\r\n<"}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    return kOk;
}

DWORD GPSWriter::InsertGlyph(const char* fontName, int32_t glyphId, int32_t code, int32_t width) {
    for (const char* part : {">\r\n /", fontName, " InsertGlyphIntoFont\r\n"}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    // The code is reduced modulo 256, so 0x141 is written as 65; each value is followed by a
    // blank.
    for (int32_t value : {glyphId, code % 256, width}) {
        if (DWORD result = WriteInt(value))
            return result;
    }
    for (const char* part : {" /", fontName, " InsertGlyphIDIntoFont\r\n"}) {
        if (DWORD result = WriteString(part))
            return result;
    }
    // Starts the column count of WriteHexBlockContinued again, so the next glyph's data begins as
    // a fresh line.
    hexColumn_ = 0;
    return kOk;
}
