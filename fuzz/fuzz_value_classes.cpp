// Restoring the value classes of the model from outside data (a stored model, the text form
// of a settings record) ends in errors and default or partial values, never in a crash or
// in memory sized by a stored count beyond the input; and whatever was restored saves again
// with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the stream kind (bits 0-1: text, plain binary, endian-tagged
// binary) and the class read (bits 2-4), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "model/GLocaleInfo.h"
#include "model/GWBLDescriptor.h"
#include "persist/GBinaryData.h"
#include "persist/GDynamicLibrary.h"
#include "persist/GPersistableLong.h"
#include "persist/GSelectionString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<MPersistentObject> objectOfKind(uint8_t kind) {
    switch (kind) {
    case 0:
        return std::make_unique<GBinaryData>();
    case 1:
        return std::make_unique<GSelectionString>();
    case 2:
        return std::make_unique<GPersistableLong>();
    case 3:
        return std::make_unique<GPersistableULong>();
    case 4:
        return std::make_unique<GDynamicLibrary>();
    case 5:
        return std::make_unique<GLocaleInfo>();
    default:
        return std::make_unique<GWBLDescriptor>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind((data[0] >> 2) & 7);
    // Streams only: 3 reads the plain binary form, as 1 does.
    const uint8_t form = (data[0] & 3) == 3 ? 1 : data[0] & 3;
    fuzzfields::restoreFields(*object, form, fuzzfields::afterFirstByte(data, size));
    fuzzfields::checkCountMatchesSave(*object);
    return 0;
}
