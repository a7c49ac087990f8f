// Restoring the attributes of the settings model from outside data (a stored printer model,
// the text form of a settings record) ends in errors and partial objects, never in a crash;
// and whatever was restored saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-5), then the object's fields.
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
#include "model/GAttributeComposite.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GDisplayString.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"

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
// elements to its caller: they stay out, and the fuzzer spends its time on the attributes.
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
            (std::filesystem::temp_directory_path() / "fuzz-attributes-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
    (void)ready;
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind(uint8_t(data[0] >> 2));
    restoreFrom(*object, data[0] & 3,
                std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    const uint32_t promised = object->storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object->writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
