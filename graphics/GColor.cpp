/*
 * Implements the stored forms of the colours and the RGB arithmetic. The abstract colour stores
 * only a version word, and the RGB colour adds its four bytes after it. Every arithmetic operator
 * goes through Combined, which applies one byte operation to each channel and builds a new colour
 * whose fourth byte is 255. The compound forms write that result back through Set, and a single
 * byte operand is first spread to all three channels by Uniform.
 */
#include "graphics/GColor.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GRGBColor);

// --- GColor ---------------------------------------------------------------------------------

GColor::~GColor() = default;

void GColor::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion);
}

void GColor::Restore(MFieldReader in) {
    ULONG version = 0;
    in.ReadBase<MPersistentObject>(*this).GetULong(version);
}

// --- GRGBColor ------------------------------------------------------------------------------

namespace {

// The BYTE cast wraps modulo 256: 200 + 100 gives 44.
struct Add {
    BYTE operator()(BYTE a, BYTE b) const { return BYTE(a + b); }
};
// The BYTE cast wraps: 10 - 20 gives 246.
struct Subtract {
    BYTE operator()(BYTE a, BYTE b) const { return BYTE(a - b); }
};
// The product is taken as unsigned and then cut to a byte: 16 * 20 = 320 gives 64.
struct Multiply {
    BYTE operator()(BYTE a, BYTE b) const { return BYTE(unsigned(a) * unsigned(b)); }
};
// Integer quotient, so 200 / 3 gives 66; a zero divisor gives 0 instead of dividing.
struct Divide {
    BYTE operator()(BYTE a, BYTE b) const { return b == 0 ? BYTE(0) : BYTE(a / b); }
};

// The fourth bytes of the operands take no part in the result.
template <class Op>
GRGBColor Combined(const GRGBTriple& a, const GRGBTriple& b, Op op) {
    return GRGBColor(op(a.GetRed(), b.GetRed()), op(a.GetGreen(), b.GetGreen()),
                     op(a.GetBlue(), b.GetBlue()), 255);
}

GRGBTriple Uniform(BYTE value) { return {value, value, value}; }

} // namespace

GRGBColor::GRGBColor(BYTE red, BYTE green, BYTE blue, BYTE fourth)
    : red_(red), green_(green), blue_(blue), fourth_(fourth) {}

GRGBColor::GRGBColor(const GRGBTriple& channels, BYTE fourth)
    : GRGBColor(channels.GetRed(), channels.GetGreen(), channels.GetBlue(), fourth) {}

GRGBColor& GRGBColor::operator=(const GRGBColor& other) {
    if (&other == this)
        return *this;
    MPersistentObject::operator=(other);
    red_ = other.red_;
    green_ = other.green_;
    blue_ = other.blue_;
    fourth_ = other.fourth_;
    return *this;
}

GRGBColor::~GRGBColor() = default;

void GRGBColor::Save(MFieldWriter out) const {
    out.WriteBase<GColor>(*this)
        .Version(kVersion)
        .PutUChar(red_)
        .PutUChar(green_)
        .PutUChar(blue_)
        .PutUChar(fourth_);
}

void GRGBColor::Restore(MFieldReader in) {
    if (!in.ReadBase<GColor>(*this).Version(kVersion))
        return;
    // Whole or not at all: a colour cut short keeps the one held.
    BYTE red = 0, green = 0, blue = 0, fourth = 0;
    // Set passes the fourth byte through the virtual SetFourthByte.
    if (in.GetUChar(red) && in.GetUChar(green) && in.GetUChar(blue) && in.GetUChar(fourth))
        Set(red, green, blue, fourth);
}

bool GRGBColor::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GRGBColor* same = SameClass(*this, other);
    return same && same->red_ == red_ && same->green_ == green_ && same->blue_ == blue_ &&
           same->fourth_ == fourth_;
}

BYTE GRGBColor::SetFourthByte(BYTE fourth) {
    fourth_ = fourth;
    return fourth_;
}

GRGBColor& GRGBColor::CopyTo(GRGBColor& out) const {
    out = *this;
    return out;
}

void GRGBColor::Set(BYTE red, BYTE green, BYTE blue, BYTE fourth) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    SetFourthByte(fourth);
}

// The subtraction is done in int before the cast: 0 gives 256 and then 0, 1 gives 255, and 200
// gives 56.
GRGBTriple GRGBColor::Negated() const {
    return {BYTE(256 - red_), BYTE(256 - green_), BYTE(256 - blue_)};
}

namespace {

template <class Op>
GRGBColor& CombineInto(GRGBColor& self, const GRGBTriple& other, Op op) {
    // The result is computed from the current triple before anything is written, so c += c reads
    // the original channels.
    const GRGBColor result = Combined(self.GetTriple(), other, op);
    self.Set(result.GetRed(), result.GetGreen(), result.GetBlue(), 255);
    return self;
}

} // namespace

GRGBColor& GRGBColor::operator+=(const GRGBColor& other) {
    return CombineInto(*this, other.GetTriple(), Add{});
}
GRGBColor& GRGBColor::operator-=(const GRGBColor& other) {
    return CombineInto(*this, other.GetTriple(), Subtract{});
}
GRGBColor& GRGBColor::operator*=(const GRGBColor& other) {
    return CombineInto(*this, other.GetTriple(), Multiply{});
}
GRGBColor& GRGBColor::operator/=(const GRGBColor& other) {
    return CombineInto(*this, other.GetTriple(), Divide{});
}
GRGBColor& GRGBColor::operator+=(BYTE value) { return CombineInto(*this, Uniform(value), Add{}); }
GRGBColor& GRGBColor::operator-=(BYTE value) {
    return CombineInto(*this, Uniform(value), Subtract{});
}
GRGBColor& GRGBColor::operator*=(BYTE value) {
    return CombineInto(*this, Uniform(value), Multiply{});
}
GRGBColor& GRGBColor::operator/=(BYTE value) {
    return CombineInto(*this, Uniform(value), Divide{});
}

GRGBColor operator+(const GRGBColor& a, const GRGBColor& b) {
    return Combined(a.GetTriple(), b.GetTriple(), Add{});
}
GRGBColor operator-(const GRGBColor& a, const GRGBColor& b) {
    return Combined(a.GetTriple(), b.GetTriple(), Subtract{});
}
GRGBColor operator*(const GRGBColor& a, const GRGBColor& b) {
    return Combined(a.GetTriple(), b.GetTriple(), Multiply{});
}
GRGBColor operator/(const GRGBColor& a, const GRGBColor& b) {
    return Combined(a.GetTriple(), b.GetTriple(), Divide{});
}
GRGBColor operator+(const GRGBColor& a, BYTE b) {
    return Combined(a.GetTriple(), Uniform(b), Add{});
}
GRGBColor operator-(const GRGBColor& a, BYTE b) {
    return Combined(a.GetTriple(), Uniform(b), Subtract{});
}
GRGBColor operator*(const GRGBColor& a, BYTE b) {
    return Combined(a.GetTriple(), Uniform(b), Multiply{});
}
GRGBColor operator/(const GRGBColor& a, BYTE b) {
    return Combined(a.GetTriple(), Uniform(b), Divide{});
}
// With the byte on the left, 10 - c with a red channel of 20 gives red 246, while c - 10 gives red
// 10.
GRGBColor operator+(BYTE a, const GRGBColor& b) {
    return Combined(Uniform(a), b.GetTriple(), Add{});
}
GRGBColor operator-(BYTE a, const GRGBColor& b) {
    return Combined(Uniform(a), b.GetTriple(), Subtract{});
}
GRGBColor operator*(BYTE a, const GRGBColor& b) {
    return Combined(Uniform(a), b.GetTriple(), Multiply{});
}
GRGBColor operator/(BYTE a, const GRGBColor& b) {
    return Combined(Uniform(a), b.GetTriple(), Divide{});
}
