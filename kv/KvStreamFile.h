// A binary file whose bytes come from or go to a stream buffer instead of a file on disk,
// so that the file form of an object graph (with its magic) can ride inside another stream.
// It is unbuffered: a read takes from the buffer exactly the bytes it returns, so after a
// restore the buffer stands right after the object. It cannot seek, and its position is
// unknown (-1).
#pragma once

#include "kv/KvBinaryFile.h"

#include <streambuf>

class KvStreamFile : public KvBinaryFile {
public:
    // mode "rb" reads the bytes, "wb" writes them; the buffer must outlive the file.
    KvStreamFile(std::streambuf& bytes, const char* mode);
};
