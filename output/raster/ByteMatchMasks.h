// Where two byte strings agree, for the row compressors: as bit masks of 64 positions to a word
// (bit k of word w: a[64 w + k] == b[64 w + k]) and as a count. Each takes the widest compare
// the processor has (64 bytes, 32 or 16 at a time, chosen once); the answers do not depend on
// the width. The strings may overlap (a row against itself one byte on). And the positions of
// the set bits of such masks, listed in order, a word at a time (with the processor's compress
// instruction where it has one).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>

// The masks of words whole words of 64 positions.
void ByteMatchMasks(const BYTE* a, const BYTE* b, size_t words, uint64_t* mask);

// The positions below count where a and b agree.
size_t ByteMatchCount(const BYTE* a, const BYTE* b, size_t count);

// Up to this many entries past the count BitPositions answers may be written.
constexpr size_t kBitPositionsSlack = 32;

// The positions of the set bits of count words (bit k of word w: position 64 w + k; count at
// most 1,024), in order, into positions; answers how many.
size_t BitPositions(const uint64_t* words, size_t count, uint16_t* positions);
// The same as processors without the compress instruction list them, for tests to compare.
size_t BitPositionsWithoutCompress(const uint64_t* words, size_t count, uint16_t* positions);
