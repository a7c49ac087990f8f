// Restoring the value classes of the model from outside data (a stored model, the text form
// of a settings record) ends in errors and default or partial values, never in a crash or
// in memory sized by a stored count beyond the input; and whatever was restored saves again
// with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the stream kind (bits 0-1: text, plain binary, endian-tagged
// binary) and the class read (bits 2-4), then the object's fields.
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "model/GLocaleInfo.h"
#include "model/GWBLDescriptor.h"
#include "persist/GBinaryData.h"
#include "persist/GDynamicLibrary.h"
#include "persist/GPersistableLong.h"
#include "persist/GSelectionString.h"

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

// One scratch file for the process, for the file form that storedByteCount measures.
const std::string& scratchFile() {
    static const std::string name = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-values-XXXXXX").string();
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
        return std::make_unique<GBinaryData>();
    case 1:
        return std::make_unique<GSelectionString>();
    case 2:
        return std::make_unique<GPersistableLong>();
    case 3:
        return std::make_unique<GPersistableULong>();
    case 4:
        return std::make_unique<GDynamicLibrary>();
    case 5:
        return std::make_unique<GLocaleInfo>();
    default:
        return std::make_unique<GWBLDescriptor>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(ignoreErrors), true);
    (void)ready;
    if (size == 0)
        return 0;

    std::unique_ptr<MPersistentObject> object = objectOfKind((data[0] >> 2) & 7);
    std::istringstream source(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    switch (data[0] & 3) {
    case 0: {
        KvAsciiInputStream in(source);
        object->readFieldsFromStream(in);
        break;
    }
    case 2: {
        KvEndianInputStream in(source);
        object->readFieldsFromStream(in);
        break;
    }
    default: {
        KvBinaryInputStream in(source);
        object->readFieldsFromStream(in);
    }
    }

    const uint32_t promised = object->storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object->writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
