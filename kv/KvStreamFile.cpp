#include "kv/KvStreamFile.h"

#include <cstdio>
#include <sys/types.h>

namespace {

ssize_t readBytes(void* cookie, char* to, size_t n) {
    return static_cast<ssize_t>(
        static_cast<std::streambuf*>(cookie)->sgetn(to, std::streamsize(n)));
}

ssize_t writeBytes(void* cookie, const char* from, size_t n) {
    return static_cast<ssize_t>(
        static_cast<std::streambuf*>(cookie)->sputn(from, std::streamsize(n)));
}

FILE* open(std::streambuf& bytes, const char* mode) {
    cookie_io_functions_t functions{readBytes, writeBytes, nullptr, nullptr};
    FILE* file = fopencookie(&bytes, mode, functions);
    // A buffered file would read ahead of what its reads return.
    if (file && std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

} // namespace

KvStreamFile::KvStreamFile(std::streambuf& bytes, const char* mode)
    : KvBinaryFile(open(bytes, mode), "", mode) {}
