#include "graphics/GJobCommandBuilder.h"

#include <atomic>

namespace {

std::atomic<GJobCommandBuilder::Lookup> gLookup{nullptr};

} // namespace

GJobCommandBuilder::~GJobCommandBuilder() = default;

GJobCommandBuilder::Lookup GJobCommandBuilder::InstallLookup(Lookup lookup) {
    return gLookup.exchange(lookup);
}

GJobCommandBuilder* GJobCommandBuilder::FindById(DWORD id) {
    const Lookup lookup = gLookup.load();
    return lookup ? lookup(id) : nullptr;
}
