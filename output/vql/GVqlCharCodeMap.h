// The VQL 5 driver's download codes for characters above the directly printable range. In
// mode 1 every code from 0x80 up is mapped, the first met to 0x8000, the next to 0x8001 and
// so on; in mode 0 codes from 0x100 up are mapped, the first met to 256. A code keeps the
// code it was given. Codes are 16 bits: once they are used up (32,768 codes in mode 1) no
// further code is given, and such characters are answered 0, no code, and are not drawn.
#pragma once

#include "fonts/GCharCodeMap.h"
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class GVqlCharCodeMap : public GCharCodeMap {
public:
    GVqlCharCodeMap() = default;
    ~GVqlCharCodeMap() override;

    // The code of a character: the code itself below the first mapped code, else the code
    // it was given on first use; 0 when none is left to give.
    uint16_t MapCode(uint16_t code);
    uint16_t Map(uint16_t code) override { return MapCode(code); }
    // Forgets every code given; the next code is 256 again.
    void Clear() override;
    uint16_t Advance() override;
    // Mode 1 maps from 0x80 up, any other from 0x100 up.
    void SetMode(LONG mode);
    LONG Mode() const { return mode_; }
    uint16_t FirstMappedCode() const { return firstCode_; }

private:
    using Table = std::array<uint16_t, 256>;
    // The next code would leave 16 bits (mode 1: next + 0x7F00; mode 0: next + first - 0x100).
    bool Exhausted() const;

    LONG mode_ = 1;
    uint16_t firstCode_ = 0x80;
    bool exhausted_ = false;
    std::array<std::unique_ptr<Table>, 256> pages_;
};
