// What the fuzz targets that restore stored data share: errors ignored, the classes the data
// may not name taken out of the factory, a scratch file, the three stream kinds over the
// fuzzer's bytes, an object's fields restored in one of the four forms (text, binary and
// endian-tagged stream, binary file), and the check that whatever was restored saves with
// exactly the bytes its storedByteCount promises.
#pragma once

#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectable.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "persist/MPersistentCompositeOnDisk.h"
#include "persist/MPersistentCompositeOnDiskImp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fuzzfields {

// Damaged input is expected to raise the library's errors; the target goes on.
inline void ignoreErrors(const KvError&) {}

// The class library's collections never own what they hold, so a restored one leaves its
// elements to its caller: they stay out, and the fuzzer spends its time on the classes
// under test.
inline void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

// A store handle or its implementation read from the data would open (and might delete) any
// file the data names, in the directory the fuzzer runs in: no target may make them.
inline void unregisterFileStores() {
    KvUnregisterClassId(MPersistentCompositeOnDisk::kClassId);
    KvUnregisterClassId(MPersistentCompositeOnDiskImp::kClassId);
}

// Once per process: errors ignored, the collections and the file stores kept out.
inline void ignoreErrorsAndCollections() {
    static const bool ready =
        (KvSetErrorHandler(ignoreErrors), unregisterCollections(), unregisterFileStores(), true);
    (void)ready;
}

// Only the records and persistent objects: the class library's collections own nothing they
// hold, and a store handle read from the data would open (and might delete) any file it
// names.
inline bool keepPersistentObjectsOnly() {
    const KvFactory* factory = KvTheFactory();
    for (uint32_t id = 0x8000; id < 0x10000; ++id) {
        if (factory->getCreateFunction(KvClassId(id)))
            KvUnregisterClassId(KvClassId(id));
    }
    unregisterFileStores();
    return true;
}

// One scratch file for the process. Its name is unlinked as soon as it is made and the file
// is reached through the descriptor kept open, so nothing is left behind however the fuzzer
// ends (it leaves with _Exit, which runs no exit handlers).
inline const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-fields-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        unlink(pattern.c_str());
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return name;
}

// The fuzzer's bytes after the first, which chose what to do with them.
inline std::string afterFirstByte(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
}

// kind % 3: 0 text stream, 1 binary stream, 2 endian-tagged stream.
inline std::unique_ptr<KvVirtualInputStream> openStream(uint8_t kind, std::streambuf* buffer) {
    switch (kind % 3) {
    case 0:
        return std::make_unique<KvAsciiInputStream>(buffer);
    case 1:
        return std::make_unique<KvBinaryInputStream>(buffer);
    default:
        return std::make_unique<KvEndianInputStream>(buffer);
    }
}

// form: 0 text stream, 1 binary stream, 2 endian-tagged stream, 3 binary file.
inline void restoreFields(KvCollectable& object, uint8_t form, const std::string& data) {
    if ((form & 3) != 3) {
        std::istringstream source(data);
        object.readFieldsFromStream(*openStream(form & 3, source.rdbuf()));
        return;
    }
    {
        KvBinaryFile out(scratchFile().c_str(), "wb");
        out.writeChars(data.data(), uint32_t(data.size()));
    }
    KvBinaryFile in(scratchFile().c_str(), "rb");
    object.readFieldsFromFile(in);
}

// Traps unless the object's save writes exactly storedByteCount bytes.
inline void checkCountMatchesSave(const KvCollectable& object) {
    const uint32_t promised = object.storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object.writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
}

} // namespace fuzzfields
