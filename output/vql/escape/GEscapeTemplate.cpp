#include "output/vql/escape/GEscapeTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

constexpr int kNumberDigits = 7;
constexpr int kLiteralDigits = 11;
constexpr float kPowersOfTen[kNumberDigits + 1] = {1.0f,     10.0f,     100.0f,     1000.0f,
                                                   10000.0f, 100000.0f, 1000000.0f, 10000000.0f};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Toward zero; a value no 32-bit integer holds stops at the nearest end, and NaN is 0.
int32_t TruncateToInt32(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Only counts: the first pass, which finds out whether the template stays in the language
// and how many bytes it makes, before anything is written.
struct CountingOut {
    uint32_t count = 0;
    void Put(uint8_t) { ++count; }
};

struct RecordOut {
    GOutputRecord* record;
    uint32_t count = 0;
    void Put(uint8_t byte) {
        OutputRecordPutByte(record, byte);
        ++count;
    }
};

struct BufferOut {
    uint8_t* bytes;
    uint32_t count = 0;
    void Put(uint8_t byte) { bytes[count++] = byte; }
};

template <class Out>
void PutDecimal(Out& out, int64_t value, int width) {
    char text[24];
    int length = 0;
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        text[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text[length++] = '-';
    // The zeros go in front of the sign: the printer reads them so.
    for (int pad = length; pad < width; ++pad)
        out.Put('0');
    while (length > 0)
        out.Put(uint8_t(text[--length]));
}

template <class Out>
void PutFixed(Out& out, float value, int32_t whole, int decimals) {
    if (whole == 0 && value < 0.0f)
        out.Put('-');
    PutDecimal(out, whole, 0);
    out.Put('.');
    int32_t fraction = TruncateToInt32(std::fabs(value - float(whole)) * 10000.0f);
    // Only a value past the 32-bit range leaves more than four digits here.
    if (fraction > 9999)
        fraction = 9999;
    const char digits[4] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                            char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
    for (int i = 0; i < decimals && i < 4; ++i)
        out.Put(uint8_t(digits[i]));
}

template <class Out>
void PutPolyline(Out& out, int64_t value, bool sevenBit) {
    // The sign goes into the lowest bit.
    uint64_t code = value >= 0 ? uint64_t(value) * 2 : (0 - uint64_t(value)) * 2 + 1;
    const unsigned shift = sevenBit ? 5 : 6;
    const uint64_t base = uint64_t(1) << shift;
    while (code >= base) {
        out.Put(uint8_t(code % base + 63));
        code >>= shift;
    }
    out.Put(uint8_t(code + (sevenBit ? 95 : 191)));
}

template <class Out>
void PutBinary(Out& out, int64_t value, int count, bool mostSignificantFirst) {
    const int bytes = count == 0 || count == 4 ? 4 : (count >= 1 && count <= 3 ? count : 0);
    const auto bits = uint64_t(value);
    for (int i = 0; i < bytes; ++i) {
        const int index = mostSignificantFirst ? bytes - 1 - i : i;
        out.Put(uint8_t(bits >> (8 * index)));
    }
}

// The evaluation stack of one run.
class Stack {
public:
    bool Push(float value) {
        if (depth_ == GEscapeTemplate::kStackSize)
            return false;
        values_[depth_++] = value;
        return true;
    }
    bool Pop(float& value) {
        if (depth_ == 0)
            return false;
        value = values_[--depth_];
        return true;
    }
    float* Top() { return depth_ == 0 ? nullptr : &values_[depth_ - 1]; }

private:
    float values_[GEscapeTemplate::kStackSize];
    int depth_ = 0;
};

float Combine(char op, float x, float y) {
    switch (op) {
    case '+':
        return x + y;
    case '-':
        return x - y;
    case '*':
        return x * y;
    case '/':
        return x / y;
    case '>':
        return x > y ? 1.0f : 0.0f;
    case '=':
        return x == y ? 1.0f : 0.0f;
    default:
        return x < y ? 1.0f : 0.0f;
    }
}

bool IsOperator(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '>' || c == '=' || c == '<';
}

// Reads an expression up to and past its closing "%" and pops its value.
bool Evaluate(const char*& at, Stack& stack, const int32_t* arguments, float& value) {
    const char* p = at;
    for (;;) {
        const char c = *p;
        if (c == '\0')
            return false;
        if (c == '%') {
            ++p;
            break;
        }
        if (c >= 'A' && c <= 'H') {
            if (!stack.Push(float(arguments[c - 'A'])))
                return false;
            ++p;
        } else if (IsDigit(c)) {
            int digits = 0;
            int decimals = 0;
            bool point = false;
            int32_t number = 0;
            for (; IsDigit(*p) || *p == '.'; ++p) {
                if (*p == '.') {
                    point = true;
                    continue;
                }
                if (++digits > kNumberDigits)
                    return false;
                number = number * 10 + (*p - '0');
                if (point)
                    ++decimals;
            }
            if (!stack.Push(float(number) / kPowersOfTen[decimals]))
                return false;
        } else if (IsOperator(c)) {
            float x = 0.0f;
            float y = 0.0f;
            if (!stack.Pop(y) || !stack.Pop(x))
                return false;
            stack.Push(Combine(c, x, y));
            ++p;
        } else if (c == '!' || c == 'i') {
            float* top = stack.Top();
            if (top == nullptr)
                return false;
            *top = c == '!' ? (*top == 0.0f ? 1.0f : 0.0f) : std::trunc(*top);
            ++p;
        } else {
            ++p;
        }
    }
    at = p;
    return stack.Pop(value);
}

// Writes a value in the format at `at` and moves past the format and its count. A literal or
// an argument written directly has no fraction to speak of: fixed point and polyline form are
// refused for it.
template <class Out>
bool Format(Out& out, const char*& at, float value, int64_t whole, bool direct, bool sevenBit) {
    const char format = at[0];
    if (format == '\0')
        return false;
    if (format == 's') {
        at += 1;
        return true;
    }
    const char countChar = at[1];
    if (countChar == '\0')
        return false;
    at += 2;
    const int count = IsDigit(countChar) ? countChar - '0' : -1;
    switch (format) {
    case 'A':
        if (count >= 0 && count <= 7)
            PutDecimal(out, whole, count);
        return true;
    case 'F':
        if (direct)
            return false;
        if (count >= 0)
            PutFixed(out, value, int32_t(whole), count);
        return true;
    case 'G':
        if (direct)
            return false;
        if (count >= 0)
            PutPolyline(out, count == 0 ? whole : TruncateToInt32(value * float(1 << count)),
                        sevenBit);
        return true;
    case 'I':
        PutBinary(out, whole, count, true);
        return true;
    default:
        PutBinary(out, whole, count, false);
        return true;
    }
}

// Moves past the "%e" or "%E" (`closing`) that ends the part at `p`, stepping over nested
// conditionals; at the end of the template when there is none. The other of the two at the
// same depth does not stop the scan.
const char* SkipPart(const char* p, char closing) {
    int depth = 0;
    while (*p != '\0') {
        if (*p != '%') {
            ++p;
            continue;
        }
        const char next = p[1];
        if (next == '\0')
            return p + 1;
        p += 2;
        if (next == 'i') {
            ++depth;
        } else if (next == 'E' && depth > 0) {
            --depth;
        } else if (next == closing && depth == 0) {
            return p;
        }
    }
    return p;
}

// The byte of "#hh" at `p`, and past it; false when the template ends inside it.
template <class Out>
bool PutHexByte(Out& out, const char*& p) {
    if (p[1] == '\0' || p[2] == '\0')
        return false;
    out.Put(uint8_t(HexValue(p[1]) * 16 + HexValue(p[2])));
    p += 3;
    return true;
}

// An expression "%f" or "%i" at `p` and its format. A conditional whose value is 0 skips its
// part up to its "%e".
template <class Out>
bool PutExpression(Out& out, const char*& p, Stack& stack, const int32_t* arguments,
                   bool sevenBit) {
    const char kind = p[1];
    p += 2;
    float value = 0.0f;
    if (!Evaluate(p, stack, arguments, value))
        return false;
    const int32_t whole = TruncateToInt32(value);
    if (!Format(out, p, value, whole, false, sevenBit))
        return false;
    if (kind == 'i' && whole == 0)
        p = SkipPart(p, 'e');
    return true;
}

// A literal number "%n...%" at `p` and its format.
template <class Out>
bool PutLiteral(Out& out, const char*& p, bool sevenBit) {
    int64_t number = 0;
    int digits = 0;
    for (++p; IsDigit(*p); ++p) {
        if (++digits > kLiteralDigits)
            return false;
        number = number * 10 + (*p - '0');
    }
    if (*p != '%')
        return false;
    ++p;
    return Format(out, p, float(number), number, true, sevenBit);
}

// An argument "%A%" to "%H%" at `p` and its format.
template <class Out>
bool PutArgument(Out& out, const char*& p, const int32_t* arguments, bool sevenBit) {
    const char kind = p[1];
    if (p[2] != '%')
        return false;
    p += 3;
    const int32_t argument = arguments[kind - 'A'];
    return Format(out, p, float(argument), argument, true, sevenBit);
}

// What follows a '%' at `p`: an escaped '%' or NUL, an expression, the end of a conditional's
// part, a literal or an argument; false for anything else.
template <class Out>
bool PutDirective(Out& out, const char*& p, Stack& stack, const int32_t* arguments, bool sevenBit) {
    const char kind = p[1];
    if (kind == '%' || kind == '0') {
        out.Put(kind == '%' ? uint8_t('%') : uint8_t(0));
        p += 2;
        return true;
    }
    if (kind == 'f' || kind == 'i')
        return PutExpression(out, p, stack, arguments, sevenBit);
    if (kind == 'e') {
        p = SkipPart(p + 2, 'E');
        return true;
    }
    if (kind == 'E') {
        p += 2;
        return true;
    }
    if (kind >= '1' && kind <= '9')
        return PutLiteral(out, p, sevenBit);
    if (kind >= 'A' && kind <= 'H')
        return PutArgument(out, p, arguments, sevenBit);
    return false;
}

} // namespace

void GEscapeTemplate::SetArgument(char letter, int32_t value) {
    if (letter >= 'A' && letter <= 'H')
        arguments_[letter - 'A'] = value;
}

int32_t GEscapeTemplate::GetArgument(char letter) const {
    return letter >= 'A' && letter <= 'H' ? arguments_[letter - 'A'] : 0;
}

template <class Out>
bool GEscapeTemplate::Interpret(Out& out) {
    const char* p = template_;
    if (p == nullptr)
        return true;
    Stack stack;
    while (*p != '\0') {
        const char c = *p;
        if (c == '#') {
            if (!PutHexByte(out, p))
                return false;
        } else if (c == '%') {
            if (!PutDirective(out, p, stack, arguments_, sevenBit_))
                return false;
        } else {
            out.Put(uint8_t(c));
            ++p;
        }
    }
    return true;
}

int32_t GEscapeTemplate::Run() {
    CountingOut counting;
    if (!Interpret(counting))
        return kFailed;
    // Bytes that fit in the record's free room need no hand-over between them: they are made
    // there and taken at once instead of stored one by one.
    if (record_ != nullptr && record_->errorCode == 0 && counting.count > 0 &&
        counting.count <= uint32_t(std::max<int32_t>(record_->bytesFree, 0))) {
        BufferOut placed{record_->writePosition};
        Interpret(placed);
        OutputRecordCommit(record_, placed.count);
        return int32_t(placed.count);
    }
    RecordOut out{record_};
    Interpret(out);
    return int32_t(out.count);
}

int32_t GEscapeTemplate::RunInto(uint8_t* bytes, uint32_t capacity) {
    CountingOut counting;
    if (!Interpret(counting) || counting.count > capacity || counting.count > INT32_MAX)
        return kFailed;
    if (counting.count == 0)
        return 0;
    BufferOut out{bytes};
    Interpret(out);
    return int32_t(out.count);
}
