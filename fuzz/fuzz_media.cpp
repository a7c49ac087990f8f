// Restoring the paper model (custom sizes, media, media pools, margin pools) from outside
// data ends in errors and partial objects, never in a crash; whatever was restored saves
// again with exactly the bytes its storedByteCount promises, and the look-ups and the
// custom-size media built from it stay within their objects.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-3), then the object's fields.
#include "fuzz/RestoreFields.h"
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

MPersistentObject* objectOfKind(uint8_t kind) {
    switch (kind & 3) {
    case 0:
        return new GCustomMediaSize;
    case 1:
        return new GMedia;
    case 2:
        return new GMediaPool;
    default:
        return new GMarginPool;
    }
}

// Uses what was restored the way the driver does.
void exercise(MPersistentObject& object) {
    if (auto* size = dynamic_cast<GCustomMediaSize*>(&object)) {
        for (LONG unit = 0; unit < 5; ++unit)
            (void)size->GetSizeIn(unit);
        (void)size->GetSizeInDots(1200, 65535);
        delete GCustomMediaSize::MakeMedia(*size, nullptr, 600, 600, 90);
    } else if (auto* media = dynamic_cast<GMedia*>(&object)) {
        (void)media->GetPrintableRect();
        (void)media->GetTrailingMargins();
        (void)NormalizeAngle(media->GetRotation());
    } else if (auto* pool = dynamic_cast<GMediaPool*>(&object)) {
        (void)pool->FindMedia(2, 0, 600);
        std::unique_ptr<GMediaIterator> all(
            pool->CreateMediaIterator(0, 600, {0, 0}, {32767, 32767}));
        while (all->Advance())
            (void)all->CurrentMedia()->GetMediaId();
    } else if (auto* margins = dynamic_cast<GMarginPool*>(&object)) {
        GConfiguration configuration(198);
        configuration.AddChild(margins->duplicate());
        const GCustomMediaSize letter(1, "Letter", 0, 850, 1100, 0);
        for (LONG rotation : {0, 90, 180, 270, 45})
            delete GCustomMediaSize::MakeMedia(letter, &configuration, 600, 600, rotation);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    // Held as the model holds it: composites' children belong to counted references.
    GCountedPtr held(objectOfKind(uint8_t(data[0] >> 2)));
    MPersistentObject& object = *held.Get();
    fuzzfields::restoreFields(object, data[0], fuzzfields::afterFirstByte(data, size));
    exercise(object);
    fuzzfields::checkCountMatchesSave(object);
    return 0;
}
