// Gives wide character codes the download codes of an output driver, each on first use, in
// a two-level table: an index of 255 pages of 256 16-bit codes (0: no code yet), both made
// on first use. Each output language derives its own map and moves the next code on in its
// own way (Advance).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class GCharCodeMap {
public:
    static constexpr uint16_t kFirstCode = 256;

    GCharCodeMap() = default;
    GCharCodeMap(const GCharCodeMap&) = delete;
    GCharCodeMap& operator=(const GCharCodeMap&) = delete;
    virtual ~GCharCodeMap();

    // Codes below 256, from 0xFF00 up and from 0x2000 to 0x20FF are their own codes; any
    // other code gets the next code on first use and keeps it. A map never hands out a code
    // of those ranges, and answers 0 (no code) once its codes are used up.
    virtual uint16_t Map(uint16_t code);
    // Forgets every code given; the next code is 256 again.
    virtual void Clear();
    // Moves the next code on after one was taken.
    virtual uint16_t Advance() = 0;

    uint16_t NextCode() const { return nextCode_; }

protected:
    using Page = std::array<uint16_t, 256>;
    static constexpr size_t kPageCount = 255;

    // The entry of a code of 256 or more, its page made when missing.
    uint16_t& Entry(uint16_t code);
    void SetNextCode(uint16_t code) { nextCode_ = code; }

private:
    std::unique_ptr<std::unique_ptr<Page>[]> pages_;
    uint16_t nextCode_ = kFirstCode;
};
