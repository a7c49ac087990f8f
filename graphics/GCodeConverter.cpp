/*
 * Keeps the installed source in an atomic pointer, so installing it and fetching the converter
 * need no lock.
 */
#include "graphics/GCodeConverter.h"

#include <atomic>

namespace {

std::atomic<GCodeConverterSource> gSource{nullptr};

} // namespace

GCodeConverterSource InstallCodeConverterSource(GCodeConverterSource source) {
    return gSource.exchange(source);
}

GCodeConverter* GetCodeConverter() {
    const GCodeConverterSource source = gSource.load();
    return source ? source() : nullptr;
}
