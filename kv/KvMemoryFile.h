// A binary file that reads a block of memory: what was read from a file once (a stored
// object's region, checked against its checksum) is restored from memory rather than read
// a second time. Its position is known and it seeks within the block; it cannot be written.
// The block must outlive the file.
#pragma once

#include "kv/KvBinaryFile.h"

#include <cstddef>

class KvMemoryFile : public KvBinaryFile {
public:
    KvMemoryFile(const void* bytes, size_t n);
};
