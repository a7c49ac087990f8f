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
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "model/GCapabilities.h"
#include "model/GConfiguration.h"
#include "model/GEnumAttribute.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void ignoreErrors(const KvError&) {}

// The class library's collections never own what they hold, so a restored one leaves its
// elements to its caller: they stay out, and the fuzzer spends its time on the model.
void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

// One scratch file for the process: the file form read, and the one storedByteCount
// measures.
const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-settings-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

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
        auto* state = new GState(GState::kKey);
        state->AddChild(new GValueAttribute(1, 10));
        state->AddChild(twoOptions(new GEnumAttribute(40)));
        return state;
    }
    case 2: {
        auto* configuration = new GConfiguration(GConfiguration::kKey);
        configuration->AddChild(new GCapabilities(GCapabilities::kKey, 8, 3));
        return configuration;
    }
    case 3:
        return new GCapabilities(GCapabilities::kKey, 16, 9);
    case 4:
        return new GResourceMapping(5001, 257, 1);
    default: {
        auto* list = new GResourceMappingList(194);
        list->AddMapping(new GResourceMapping(5001, 257, 1));
        return list;
    }
    }
}

void restoreFrom(MPersistentObject& object, uint8_t form, const std::string& data) {
    std::istringstream source(data);
    switch (form) {
    case 0: {
        KvAsciiInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    case 1: {
        KvBinaryInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    case 2: {
        KvEndianInputStream in(source);
        object.readFieldsFromStream(in);
        break;
    }
    default: {
        {
            KvBinaryFile out(scratchFile().c_str(), "wb");
            out.writeChars(data.data(), uint32_t(data.size()));
        }
        KvBinaryFile in(scratchFile().c_str(), "rb");
        object.readFieldsFromFile(in);
        break;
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
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
    (void)ready;
    if (size == 0)
        return 0;

    const GCountedPtr object(objectOfKind(uint8_t((data[0] >> 2) & 7)));
    restoreFrom(*object, data[0] & 3,
                std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    const uint32_t promised = object->storedByteCount();
    {
        KvBinaryFile file(scratchFile().c_str(), "wb+");
        object->writeFieldsToFile(file);
        file.flush();
        if (file.hasError() || file.position() != int64_t(promised))
            __builtin_trap();
    }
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
