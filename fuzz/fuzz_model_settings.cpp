// Restoring the settings model's enumerations, states, configurations, capabilities and
// resource mappings from outside data (a stored printer model, the text form of a settings
// record) ends in errors and partial objects, never in a crash or in memory sized by a
// stored count beyond the input; an enumeration's selection is always one of its options or
// nothing; and whatever was restored saves again with exactly the bytes its storedByteCount
// promises.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-4), then the object's fields. The
// object read into holds children and a selection already, which the restore replaces.
#include "fuzz/RestoreFields.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GEnumAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

GEnumAttribute* twoOptions(GEnumAttribute* enumeration) {
    enumeration->AddChild(new GValueAttribute(1, 41));
    enumeration->AddChild(new GValueAttribute(2, 41));
    enumeration->SelectNext();
    return enumeration;
}

MPersistentObject* objectOfKind(uint8_t kind) {
    switch (kind) {
    case 0:
        return twoOptions(new GEnumAttribute(40));
    case 1: {
        auto* state = new GState(keys::kElementState);
        state->AddChild(new GValueAttribute(1, 10));
        state->AddChild(twoOptions(new GEnumAttribute(40)));
        return state;
    }
    case 2: {
        auto* configuration = new GConfiguration(keys::kConfiguration);
        configuration->AddChild(new GCapabilities(keys::kDeviceCapabilities, 8, 3));
        return configuration;
    }
    case 3:
        return new GCapabilities(keys::kDeviceCapabilities, 16, 9);
    case 4:
        return new GResourceMapping(5001, 257, 1);
    default: {
        auto* list = new GResourceMappingList(194);
        list->AddMapping(std::make_unique<GResourceMapping>(5001, 257, 1));
        return list;
    }
    }
}

// The selection of every enumeration among the children is one of its options or nothing;
// moving it and taking it out keeps it so.
void checkEnumerations(MPersistentObject& object) {
    auto* enumeration = dynamic_cast<GEnumAttribute*>(&object);
    if (enumeration) {
        auto isOption = [enumeration](const MPersistentObject* selected) {
            for (uint32_t i = 0; i < enumeration->ChildCount(); ++i) {
                if (enumeration->ChildAt(i) == selected)
                    return true;
            }
            return selected == nullptr;
        };
        if (!isOption(enumeration->GetSelected()))
            __builtin_trap();
        enumeration->SelectNext();
        delete enumeration->RemoveChild(enumeration->GetSelected());
        if (!isOption(enumeration->GetSelected()))
            __builtin_trap();
    }
    auto* composite = dynamic_cast<GAttributeComposite*>(&object);
    if (!composite)
        return;
    for (uint32_t i = 0; i < composite->ChildCount(); ++i) {
        if (MPersistentObject* child = composite->ChildAt(i))
            checkEnumerations(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    if (size == 0)
        return 0;

    const GCountedPtr object(objectOfKind(uint8_t((data[0] >> 2) & 7)));
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size));
    fuzzfields::checkCountMatchesSave(*object);
    // A restored state merges into another and takes single attributes.
    if (auto* state = dynamic_cast<GState*>(object.Get())) {
        GState merged(state->Key());
        merged.AddChild(new GValueAttribute(5, 10));
        merged.AssignIfChanged(state);
        merged.AssignIfChanged(state);
    }
    checkEnumerations(*object);
    return 0;
}
