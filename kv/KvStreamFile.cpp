/*
 * Passes the stream buffer and mode straight to the binary file base.
 */
#include "kv/KvStreamFile.h"

KvStreamFile::KvStreamFile(std::streambuf& bytes, const char* mode) : KvBinaryFile(bytes, mode) {}
