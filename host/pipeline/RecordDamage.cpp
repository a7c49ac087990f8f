#include "host/pipeline/RecordDamage.h"

#include "persist/GStreamCompressor.h"
#include "winnt40/GDevModeBase.h"

#include <cstdio>
#include <cstring>

namespace hostjob {
namespace {

uint16_t Word(const std::vector<uint8_t>& record, size_t at) {
    return uint16_t(record[at] | record[at + 1] << 8);
}

} // namespace

std::string SettingsDamage(const std::vector<uint8_t>& record) {
    constexpr size_t kDataOffset = GDevModeBase::kDataOffset;
    if (record.size() < kDataOffset)
        return {};
    const size_t size = Word(record, offsetof(DEVMODEW, dmSize));
    const size_t extra = Word(record, offsetof(DEVMODEW, dmDriverExtra));
    if (size != GDevModeBase::kPublicSize || size + extra < kDataOffset ||
        size + extra > record.size() || std::memcmp(record.data() + size, "QTQT", 4) == 0)
        return {};
    const size_t length = Word(record, GDevModeBase::kLengthOffset);
    if (length == 0)
        return {};
    if (kDataOffset + length > size + extra)
        return "its settings (" + std::to_string(length) + " bytes) run past the record's end";
    std::vector<uint8_t> inflated(GDevModeBase::kModelBufferSize);
    size_t inflatedLength = 0;
    if (!GStreamCompressor::UncompressBytes(record.data() + kDataOffset, length, inflated.data(),
                                            inflated.size(), inflatedLength))
        return "its settings do not inflate";
    return {};
}

void NoteDamagedSettings(const char* command, const std::string& file,
                         const std::vector<uint8_t>& record) {
    const std::string damage = SettingsDamage(record);
    if (!damage.empty())
        std::fprintf(stderr,
                     "tarnhost %s: '%s': the record's private part is damaged (%s); the driver "
                     "reads only its public fields, and the other settings are the printer's\n",
                     command, file.c_str(), damage.c_str());
}

} // namespace hostjob
