// What the fuzz targets that restore stored data share: errors ignored, the classes outside
// data may make, a scratch file, the three stream kinds over the
// fuzzer's bytes, an object's fields restored in one of the four forms (text, binary and
// endian-tagged stream, binary file) and checked for damage as a driver data file's model
// is, and the check that whatever was restored saves with exactly the bytes its
// storedByteCount promises.
#pragma once

#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvCollectable.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/kvstore.h"
#include "persist/GRecord.h"
#include "persist/GRecordComposite.h"
#include "persist/GRecordProxy.h"
#include "persist/MPersistentObject.h"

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

// Once per process: errors ignored.
inline void ignoreErrorsOnce() {
    static const KvErrorHandler previous = KvSetErrorHandler(ignoreErrors);
    (void)previous;
}

// What the store's own index may make beside the data classes: its records.
inline bool dataClassOrRecord(KvClassId id) {
    return KvIsDataClass(id) || id == GRecord::kClassId || id == GRecordComposite::kClassId ||
           id == GRecordProxy::kClassId;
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
// Outside data makes data classes only (kv/KvClassTraits.h): nothing that opens, deletes or
// loads files, and nothing that holds objects it does not own; a target that reads classes
// of its own beside them names a predicate that adds them.
inline void restoreFields(KvCollectable& object, uint8_t form, const std::string& data,
                          KvRestoreClassFilter::Predicate classes = KvIsDataClass) {
    {
        KvRestoreClassFilter allowed(classes);
        if ((form & 3) != 3) {
            std::istringstream source(data);
            object.readFieldsFromStream(*openStream(form & 3, source.rdbuf()));
        } else {
            {
                KvBinaryFile out(scratchFile().c_str(), "wb");
                out.writeChars(data.data(), uint32_t(data.size()));
            }
            KvBinaryFile in(scratchFile().c_str(), "rb");
            object.readFieldsFromFile(in);
        }
    }
    // The checks a driver data file's model passes before the driver serves it, on whatever
    // the restore left.
    if (auto* persistent = dynamic_cast<MPersistentObject*>(&object))
        (void)FindDamage(*persistent);
}

// Traps unless the object's save writes exactly storedByteCount bytes.
inline void checkCountMatchesSave(const KvCollectable& object) {
    const uint32_t promised = object.storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object.writeFieldsToFile(file);
    if (!file.flush() || file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
}

} // namespace fuzzfields
