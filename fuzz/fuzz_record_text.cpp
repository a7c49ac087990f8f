// The host's decoder and checker of settings records and settings trees, on any bytes a
// person may hand `tarnhost record --in` or `printer add --devmode`, or the driver may have
// stored: it reads nothing outside the bytes and the sizes the record states, and follows no
// length out of its composite.
#include "host/RecordText.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    (void)describeRecord(bytes);
    bool damaged = false;
    (void)describeSettingsTree(data, size, nullptr, &damaged);
    bool foreign = false;
    (void)recordDamage(bytes, foreign);
    (void)recordSettingsDamage(bytes);
    std::string problem;
    std::vector<uint8_t> record = bytes;
    if (checkRecord(record, problem) && record.size() >= kRecordPublicSize)
        (void)setRecordField(record, "copies=7", problem);
    return 0;
}
