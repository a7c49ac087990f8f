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
    std::string problem;
    // The verdict of every road, for a document and for a printer's default, on what the
    // readers of record files take.
    if (checkRecord(bytes, problem))
        for (bool asDefault : {false, true}) {
            bool taken = true;
            (void)recordVerdict(bytes, "fuzz.rec", u"Tarn ColorLaser 5600 VQL", asDefault, taken);
        }
    std::vector<uint8_t> record = bytes;
    if (checkRecord(record, problem) && record.size() >= kRecordPublicSize)
        (void)setRecordField(record, "copies=7", problem);
    return 0;
}
