// Restoring persistent objects from outside data (a stored model, the text form of a
// settings record) ends in errors and partial trees, never in a crash, a tree that holds
// itself or an object with two owners; and whatever was restored saves again with exactly
// the bytes its storedByteCount promises.
//
// Input: one byte choosing the stream kind (bit 0: text, else plain binary) and the object
// read (bits 1-2: composite, association list, association), then the object's fields.
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "persist/MPersistentComposite.h"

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
// elements to its caller: they stay out, and the fuzzer spends its time on persistent trees.
void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

// One scratch file for the process, for the file form that storedByteCount measures.
const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-persistent-XXXXXX").string();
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
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
    (void)ready;
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind((data[0] >> 1) & 3);
    std::istringstream source(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] & 1) {
        KvAsciiInputStream in(source);
        object->readFieldsFromStream(in);
    } else {
        KvBinaryInputStream in(source);
        object->readFieldsFromStream(in);
    }

    const uint32_t promised = object->storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object->writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
