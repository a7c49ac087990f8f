// Restoring the paper-handling classes (trays with their media, bins, and devices with
// their models) from a stored printer model ends in errors and partial objects, never in a
// crash or a leak; whatever was restored saves with exactly the bytes its storedByteCount
// promises, restores from that save as the same object, and survives the device's table
// operations.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-3), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GTray.h"
#include "persist/MChildIterator.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::unique_ptr<MPersistentObject> objectOfKind(uint8_t kind) {
    switch (kind % 3) {
    case 0:
        return std::make_unique<GTray>();
    case 1:
        return std::make_unique<GBin>();
    default:
        return std::make_unique<GPaperHandlingDevice>();
    }
}

// Saved on a binary stream and read back into a new object of the same class.
bool restoresAsItself(const MPersistentObject& object) {
    std::stringstream bytes;
    {
        KvBinaryOutputStream out(bytes);
        object.writeFieldsToStream(out);
    }
    std::unique_ptr<MPersistentObject> again(object.createSameKind());
    KvBinaryInputStream in(bytes);
    again->readFieldsFromStream(in);
    return again->IsSameContents(&object);
}

void exerciseTable(GPaperHandlingDevice& device) {
    std::unique_ptr<MChildIterator> children(device.NewChildIterator());
    while (children && children->Advance())
        (void)children->Current()->Key();
    (void)device.GetMinChildCount();
    (void)device.GetMaxChildCount();
    (void)device.SelectedModelChildCount();
    std::vector<WORD> ids;
    device.ListModels(ids);
    if (ids.size() != device.GetModelCount())
        __builtin_trap();
    for (WORD id : ids) {
        const bool selected = id == device.GetSelectedModel();
        delete device.RemoveModel(id);
        // The first model left takes the selection.
        if (selected && device.GetModelCount() != 0 && !device.HasModel(device.GetSelectedModel()))
            __builtin_trap();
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
    if (!restoresAsItself(*object))
        __builtin_trap();
    if (auto* device = dynamic_cast<GPaperHandlingDevice*>(object.get()))
        exerciseTable(*device);
    return 0;
}
