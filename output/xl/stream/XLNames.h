// The names of the XL operators and attributes, beside their codes, for whoever shows a job to
// a person (a job dump): the operators by the names of their functions (0x43 "PageBegin"),
// the attributes by what they hold, in words joined by hyphens (0x25 "media-size").
#pragma once

#include <cstdint>

// The operator's name, or null for a code that has none (undefined codes, and the defined
// codes no function writes: 0x4C, 0x82, 0xAA, 0xBF).
const char* XLOperatorName(uint16_t code);
// The attribute's name, or null for an id that has none (undefined ids, and the defined ids no
// function writes).
const char* XLAttributeName(uint16_t id);
