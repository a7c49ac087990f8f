// The CRC-32 of the record store's checksums and the undo journal (the polynomial and the
// values of zlib's crc32, which wrote the files before). Most runs checksummed are a stored
// object of a few dozen bytes, where zlib's set-up costs more than the bytes: those go
// through tables eight bytes at a time. Longer runs are folded by carry-less multiplication
// where the processor has it (several times zlib's speed, for a spooled page's bitmaps), on
// 512-bit registers where it multiplies those, else go through zlib.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of n bytes at data, continuing from crc (0 to start).
uint32_t KvCrc32(const void* data, size_t n, uint32_t crc = 0);
