/*
 * Hands the memory block and its size to KvBinaryFile.
 */
#include "kv/KvMemoryFile.h"

KvMemoryFile::KvMemoryFile(const void* bytes, size_t n) : KvBinaryFile(bytes, n) {}
