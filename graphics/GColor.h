// The colour model of the graphics: the abstract colour, and the RGB colour that is its only
// kind, with a fourth byte that every colour the system builds sets to 255 (palette entries,
// paints, the results of colour arithmetic) and that is stored and compared like the
// channels.
//
// Colour arithmetic works channel by channel modulo 256 (a division is the integer quotient,
// and a division by a zero channel or byte gives 0 for that channel); the fourth byte of
// every result is 255.
//
// Stored forms after the object base's part: the colour's version word 1; the RGB colour then
// its own version word 1 and red, green, blue and the fourth byte, one byte each.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GRGBColor;

class GColor : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 51);
    M_STORED_FORM(GColor);

public:
    static constexpr uint32_t kVersion = 1;

    ~GColor() override;

    // Stores the byte and answers it.
    virtual BYTE SetFourthByte(BYTE fourth) = 0;
    virtual BYTE GetFourthByte() const = 0;
    // Makes out a copy of this colour and answers it.
    virtual GRGBColor& CopyTo(GRGBColor& out) const = 0;

protected:
    GColor() = default;
    GColor(const GColor& other) = default;
    GColor& operator=(const GColor& other) = default;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};

// Three channels as a plain value.
class GRGBTriple {
public:
    GRGBTriple() = default;
    GRGBTriple(BYTE red, BYTE green, BYTE blue) : red_(red), green_(green), blue_(blue) {}
    BYTE GetRed() const { return red_; }
    BYTE GetGreen() const { return green_; }
    BYTE GetBlue() const { return blue_; }
    bool operator==(const GRGBTriple&) const = default;

private:
    BYTE red_ = 0;
    BYTE green_ = 0;
    BYTE blue_ = 0;
};

class GRGBColor : public GColor {
    M_CLASS(GRGBColor, GColor, 53, Data);
    M_STORED_FORM(GRGBColor);

public:
    static constexpr uint32_t kVersion = 1;

    // All four bytes 0, key 0.
    GRGBColor() = default;
    GRGBColor(BYTE red, BYTE green, BYTE blue, BYTE fourth);
    GRGBColor(const GRGBTriple& channels, BYTE fourth);
    // The object base (key and serial number) and the four bytes.
    GRGBColor(const GRGBColor& other) = default;
    // The same; nothing when other is this colour.
    GRGBColor& operator=(const GRGBColor& other);

    ~GRGBColor() override;
    // The same class and all four bytes equal; the keys take no part.
    bool IsSameContents(const MPersistentObject* other) const override;

    BYTE SetFourthByte(BYTE fourth) override;
    BYTE GetFourthByte() const override { return fourth_; }
    GRGBColor& CopyTo(GRGBColor& out) const override;

    BYTE GetRed() const { return red_; }
    BYTE GetGreen() const { return green_; }
    BYTE GetBlue() const { return blue_; }
    void SetRed(BYTE red) { red_ = red; }
    void SetGreen(BYTE green) { green_ = green; }
    void SetBlue(BYTE blue) { blue_ = blue; }
    // The three channels, then SetFourthByte.
    void Set(BYTE red, BYTE green, BYTE blue, BYTE fourth);
    GRGBTriple GetTriple() const { return {red_, green_, blue_}; }
    // The four bytes in one word, equal exactly when all four are: for comparing many colours.
    uint32_t GetFourBytes() const {
        return uint32_t(red_) | uint32_t(green_) << 8 | uint32_t(blue_) << 16 |
               uint32_t(fourth_) << 24;
    }
    // Each channel (256 - channel) modulo 256.
    GRGBTriple Negated() const;

    // Channel by channel with another colour or with one byte for every channel; then the
    // fourth byte 255.
    GRGBColor& operator+=(const GRGBColor& other);
    GRGBColor& operator-=(const GRGBColor& other);
    GRGBColor& operator*=(const GRGBColor& other);
    GRGBColor& operator/=(const GRGBColor& other);
    GRGBColor& operator+=(BYTE value);
    GRGBColor& operator-=(BYTE value);
    GRGBColor& operator*=(BYTE value);
    GRGBColor& operator/=(BYTE value);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    BYTE red_ = 0;
    BYTE green_ = 0;
    BYTE blue_ = 0;
    BYTE fourth_ = 0;
};

// New colours (key 0, fourth byte 255). With a byte on the left, the byte is the left operand
// of each channel's operation.
GRGBColor operator+(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator-(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator*(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator/(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator+(const GRGBColor& a, BYTE b);
GRGBColor operator-(const GRGBColor& a, BYTE b);
GRGBColor operator*(const GRGBColor& a, BYTE b);
GRGBColor operator/(const GRGBColor& a, BYTE b);
GRGBColor operator+(BYTE a, const GRGBColor& b);
GRGBColor operator-(BYTE a, const GRGBColor& b);
GRGBColor operator*(BYTE a, const GRGBColor& b);
GRGBColor operator/(BYTE a, const GRGBColor& b);
