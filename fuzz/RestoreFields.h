// What the fuzz targets of persistent classes share: an object's fields restored from the
// fuzzer's data in one of the four forms (text, binary and endian-tagged stream, binary
// file), and the check that whatever was restored saves with exactly the bytes its
// storedByteCount promises.
#pragma once

#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectable.h"
#include "kv/KvCollectableAssociation.h"
#include "kv/KvEndianStream.h"
#include "kv/KvFactory.h"
#include "kv/KvHashTable.h"
#include "kv/KvIdentitySet.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fuzzfields {

// The class library's collections never own what they hold, so a restored one leaves its
// elements to its caller: they stay out, and the fuzzer spends its time on the classes
// under test.
inline void unregisterCollections() {
    for (KvClassId id : {KvSlistCollectables::kClassId, KvSlistCollectablesStack::kClassId,
                         KvSet::kClassId, KvIdentitySet::kClassId, KvHashTable::kClassId,
                         KvCollectableAssociation::kClassId, KvCollectableIDAssociation::kClassId})
        KvUnregisterClassId(id);
}

// One scratch file for the process, removed at exit.
inline const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-fields-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

// form: 0 text stream, 1 binary stream, 2 endian-tagged stream, 3 binary file.
inline void restoreFields(KvCollectable& object, uint8_t form, const std::string& data) {
    std::istringstream source(data);
    switch (form & 3) {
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
