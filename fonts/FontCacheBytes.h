// Reading a run of bytes whose length a stored form gives: the buffer grows with what the
// input really holds, so that a damaged length ends the read at the end of the input
// instead of asking for memory the input cannot fill.
#pragma once

#include "persist/MFieldIO.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

// The length's bytes into a new array (null for 0); false, with data null, when the input
// ends first or memory is short.
bool ReadCachedBytes(MFieldReader& in, uint32_t length, std::unique_ptr<BYTE[]>& data);
