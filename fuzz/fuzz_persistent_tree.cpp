// Restoring persistent objects from outside data (a stored model, the text form of a
// settings record) ends in errors and partial trees, never in a crash, a tree that holds
// itself or an object with two owners; and whatever was restored saves again with exactly
// the bytes its storedByteCount promises.
//
// Input: one byte choosing the stream kind (bit 0: text, else plain binary) and the object
// read (bits 1-2: composite, association list, association), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<MPersistentObject> objectOfKind(uint8_t kind) {
    switch (kind) {
    case 0:
        return std::make_unique<MPersistentComposite>();
    case 1:
        return std::make_unique<MAssociationList>();
    default:
        return std::make_unique<MPersistentAssociation>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind((data[0] >> 1) & 3);
    // Bit 0 set: the text form (0), else the plain binary one (1).
    fuzzfields::restoreFields(*object, (data[0] & 1) ? 0 : 1,
                              fuzzfields::afterFirstByte(data, size));
    fuzzfields::checkCountMatchesSave(*object);
    return 0;
}
