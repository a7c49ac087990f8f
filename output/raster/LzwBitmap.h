// The pixels of a bitmap whose data are stored LZW-coded, as every output driver prints them:
// the data begin with the 32-bit little-endian size of the decoded pixels, the rest is the
// code stream of GLzwCodec. The decoded bitmap keeps what the coded one says of its pixels'
// layout (rectangle, bits per sample and samples per pixel, component order, colour masks,
// row alignment, bottom-up rows, a copy of the palette), so that its rows are read exactly
// where the coder found them.
#pragma once

#include "graphics/GBitmap.h"

// The decoded bitmap, owning its pixels; empty when the data do not decode to the size they
// state, or decode to fewer pixels than the rectangle's rows need (rows that would be read
// past the data are never drawn).
GBitmap DecodeLzwBitmap(const GBitmap& bitmap);
