// Restoring the attributes of the settings model from outside data (a stored printer model,
// the text form of a settings record) ends in errors and partial objects, never in a crash;
// and whatever was restored saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-5), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "model/GAttributeComposite.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GDisplayString.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<MPersistentObject> objectOfKind(uint8_t kind) {
    switch (kind % 10) {
    case 0:
        return std::make_unique<GAttributeComposite>();
    case 1:
        return std::make_unique<GValueAttribute>();
    case 2:
        return std::make_unique<GValue32Attribute>();
    case 3:
        return std::make_unique<GStringAttribute>();
    case 4:
        return std::make_unique<GRangeAttribute>();
    case 5:
        return std::make_unique<GDisplayString>();
    case 6:
        return std::make_unique<GDisplayStringAttribute>();
    case 7:
        return std::make_unique<GTintaraAttribute>();
    case 8:
        return std::make_unique<GHalftone>();
    default:
        return std::make_unique<GColorMap>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind(uint8_t(data[0] >> 2));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size));
    fuzzfields::checkCountMatchesSave(*object);
    return 0;
}
