#include "fonts/GCharCodeMap.h"

GCharCodeMap::~GCharCodeMap() = default;

uint16_t& GCharCodeMap::Entry(uint16_t code) {
    if (!pages_)
        pages_ = std::make_unique<std::unique_ptr<Page>[]>(kPageCount);
    std::unique_ptr<Page>& page = pages_[size_t(code - 256) >> 8];
    if (!page)
        page = std::make_unique<Page>(Page{});
    return (*page)[code & 0xFF];
}

uint16_t GCharCodeMap::Map(uint16_t code) {
    if (code < 256 || code >= 0xFF00 || (code >= 0x2000 && code <= 0x20FF))
        return code;
    uint16_t& entry = Entry(code);
    if (entry != 0)
        return entry;
    // The codes of the pass-through range are skipped; a next code that wrapped below 256
    // or reached 0xFF00 means the codes are used up.
    if (nextCode_ >= 0x2000 && nextCode_ <= 0x20FF)
        nextCode_ = 0x2100;
    if (nextCode_ < 256 || nextCode_ >= 0xFF00)
        return 0;
    entry = nextCode_;
    Advance();
    return entry;
}

void GCharCodeMap::Clear() {
    pages_.reset();
    nextCode_ = kFirstCode;
}
