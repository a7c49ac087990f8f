/*
 * Gives characters at or above the first mapped code a printer code on first use and keeps it in a
 * table of 256 pages of 256 entries, made when first needed and indexed by the code's offset from
 * the first mapped code. An entry of 0 marks a code not yet given. The base class's counter
 * supplies the next code; MapCode turns it into the given code by mode, then advances it. Changing
 * the mode does not clear the table.
 */
#include "output/vql/GVqlCharCodeMap.h"

GVqlCharCodeMap::~GVqlCharCodeMap() = default;

bool GVqlCharCodeMap::Exhausted() const {
    const uint32_t next = NextCode();
    // Example: in mode 1 a counter of 0x100 gives 0x8000; in mode 0 the given code equals the
    // counter.
    const uint32_t given = mode_ == 1 ? next + 0x7F00u : next + firstCode_ - 0x100u;
    return exhausted_ || given > 0xFFFFu;
}

uint16_t GVqlCharCodeMap::MapCode(uint16_t code) {
    if (code < firstCode_)
        return code;
    const uint32_t index = uint32_t(code) - firstCode_;
    std::unique_ptr<Table>& page = pages_[index >> 8];
    if (!page)
        page = std::make_unique<Table>(Table{});
    uint16_t& entry = (*page)[index & 0xFF];
    if (entry != 0)
        return entry;
    if (Exhausted())
        return 0;
    const uint32_t next = NextCode();
    entry = uint16_t(mode_ == 1 ? next + 0x7F00u : next + firstCode_ - 0x100u);
    // The counter wraps to 0 after 0xFFFF: nothing more is given then.
    if (next == 0xFFFF)
        exhausted_ = true;
    Advance();
    return entry;
}

void GVqlCharCodeMap::Clear() {
    GCharCodeMap::Clear();
    for (std::unique_ptr<Table>& page : pages_)
        page.reset();
    exhausted_ = false;
}

uint16_t GVqlCharCodeMap::Advance() {
    SetNextCode(uint16_t(NextCode() + 1));
    return NextCode();
}

void GVqlCharCodeMap::SetMode(LONG mode) {
    mode_ = mode;
    firstCode_ = mode == 1 ? 0x80 : 0x100;
}
