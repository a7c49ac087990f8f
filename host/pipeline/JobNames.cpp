// The names the dump command shows a job's items with, from the tables of the XL stream
// library, which only this layer of the host sees (host/Commands.h declares them).
#include "output/xl/stream/XLNames.h"

#include <cstdint>

const char* xlOperatorName(uint8_t code) { return XLOperatorName(code); }

const char* xlAttributeName(uint8_t id) { return XLAttributeName(id); }
