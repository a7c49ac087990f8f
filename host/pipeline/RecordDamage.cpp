#include "host/pipeline/RecordDamage.h"

#include "winnt40/GDevMode.h"

#include <cstddef>
#include <cstdio>

namespace {

// The record as the driver's view reads it: only when the bytes hold its size fields and as
// many bytes as those say, else null.
const DEVMODEW* Whole(const std::vector<uint8_t>& record) {
    constexpr size_t kSizeFieldsEnd = offsetof(DEVMODEW, dmFields);
    if (record.size() < kSizeFieldsEnd)
        return nullptr;
    const auto word = [&record](size_t at) { return size_t(record[at] | record[at + 1] << 8); };
    if (word(offsetof(DEVMODEW, dmSize)) + word(offsetof(DEVMODEW, dmDriverExtra)) > record.size())
        return nullptr;
    return reinterpret_cast<const DEVMODEW*>(record.data());
}

} // namespace

std::string recordDefaultRefusal(const std::vector<uint8_t>& record, bool& foreign) {
    foreign = false;
    const DEVMODEW* whole = Whole(record);
    if (!whole)
        return {};
    // The driver's check reads the public part as a whole DEVMODEW: a shorter one is copied
    // into a cleared one first.
    if (record.size() < sizeof(DEVMODEW)) {
        std::vector<uint8_t> padded(record);
        padded.resize(sizeof(DEVMODEW), 0);
        return GDevMode::DefaultRecordRefusal(*reinterpret_cast<const DEVMODEW*>(padded.data()),
                                              foreign);
    }
    return GDevMode::DefaultRecordRefusal(*whole, foreign);
}

std::string recordSettingsDamage(const std::vector<uint8_t>& record) {
    const DEVMODEW* whole = Whole(record);
    return whole ? GDevModeBase::SettingsDamage(whole) : std::string();
}

void noteDamagedSettings(const std::string& command, const std::string& file,
                         const std::vector<uint8_t>& record) {
    const std::string damage = recordSettingsDamage(record);
    if (!damage.empty())
        std::fprintf(stderr,
                     "tarnhost %s: '%s': the record's private part is damaged (%s); the driver "
                     "reads only its public fields, and the other settings are the printer's\n",
                     command.c_str(), file.c_str(), damage.c_str());
}
