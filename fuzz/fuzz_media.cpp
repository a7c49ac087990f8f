// Restoring the paper model (custom sizes, media, media pools, margin pools) from outside
// data ends in errors and partial objects, never in a crash; whatever was restored saves
// again with exactly the bytes its storedByteCount promises, and the look-ups and the
// custom-size media built from it stay within their objects.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-3), then the object's fields.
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
#include "model/GConfiguration.h"
#include "model/GCustomMediaSize.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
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
// elements to its caller: they stay out, and the fuzzer spends its time on the media.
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
            (std::filesystem::temp_directory_path() / "fuzz-media-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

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
            KvBinaryFile out(scratchFile().c_str(), "wb+");
            out.writeChars(data.data(), uint32_t(data.size()));
        }
        KvBinaryFile in(scratchFile().c_str(), "rb");
        object.readFieldsFromFile(in);
        break;
    }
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
    static const bool ready = (KvSetErrorHandler(ignoreErrors), unregisterCollections(), true);
    (void)ready;
    if (size == 0)
        return 0;

    // Held as the model holds it: composites' children belong to counted references.
    GCountedPtr held(objectOfKind(uint8_t(data[0] >> 2)));
    MPersistentObject& object = *held.Get();
    restoreFrom(object, data[0] & 3,
                std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    exercise(object);

    const uint32_t promised = object.storedByteCount();
    KvBinaryFile file(scratchFile().c_str(), "wb+");
    object.writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
