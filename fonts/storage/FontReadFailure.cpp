#include "fonts/storage/FontReadFailure.h"

#include "platform/gdi/FontFailure.h"

#include <cerrno>
#include <cstring>

bool IsFontFileReadFailure(int systemError) {
    return systemError != 0 && systemError != ENOENT && systemError != ENOTDIR;
}

std::string NoteFontFileReadFailure(const std::string& path, int systemError) {
    platform::noteFontFileReadFailure(path, systemError);
    return "cannot read '" + path + "': " + std::strerror(systemError);
}

void NoteFontFileReadFailure(const KvFileFailure& failure) {
    if (failure.reading && IsFontFileReadFailure(failure.systemError))
        platform::noteFontFileReadFailure(failure.file, failure.systemError);
}
