// The index of an on-disk store, read from outside data: whatever the bytes, restoring it
// into the store's composite record ends in errors and missing members, never in a crash,
// records that hold themselves or a leak; look-ups over what was read run without harm;
// and what was read saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form (0 a binary file, 1 text, 2 plain binary, 3
// endian-tagged stream), then the index as that form holds it.
#include "kv/KvAsciiStream.h"
#include "kv/KvBinaryFile.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvEndianStream.h"
#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/kvstore.h"
#include "persist/GRecordComposite.h"
#include "persist/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

void ignoreErrors(const KvError&) {}

// Only the records and persistent objects: the class library's collections own nothing
// they hold, and a restored store handle would open (and might delete) any file it names.
bool keepRecordsAndObjects() {
    const KvFactory* factory = KvTheFactory();
    for (uint32_t id = 0x8000; id < 0x10000; ++id) {
        if (factory->getCreateFunction(KvClassId(id)))
            KvUnregisterClassId(KvClassId(id));
    }
    KvUnregisterClassId(MPersistentCompositeOnDisk::kClassId);
    return true;
}

// A store in which every other record's object is present, and every object is nothing.
class NoStore : public GRecordStore {
public:
    GCountedPtr& TakeObject(GCountedPtr& out, const GRecord&) override { return out; }
    GCountedPtr& FetchObject(GCountedPtr& out, const GRecord&) override { return out; }
    bool ReplaceObject(const GRecord& record, const GCountedPtr&, GRecordPtr&) override {
        return record.SerialNumber() % 2 == 0;
    }
};

std::unique_ptr<KvVirtualInputStream> open(uint8_t kind, std::istream& source) {
    switch (kind) {
    case 1:
        return std::make_unique<KvAsciiInputStream>(source);
    case 2:
        return std::make_unique<KvBinaryInputStream>(source);
    default:
        return std::make_unique<KvEndianInputStream>(source);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (KvSetErrorHandler(ignoreErrors), keepRecordsAndObjects());
    static const TempDir dir;
    static const std::string path = dir.file("index.bin");
    (void)ready;
    if (size == 0)
        return 0;

    const uint8_t kind = data[0] & 3;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    GRecordComposite index;
    if (kind == 0) {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        KvBinaryFile file(path.c_str(), "rb");
        KvRestoreIntoFromFile(file, &index);
    } else {
        std::istringstream source(bytes);
        KvRestoreIntoFromStream(*open(kind, source), &index);
    }

    NoStore store;
    GCountedPtr out;
    index.ObjectCount();
    index.TakeMember(out, GRecordQuery::Key(1), store);
    index.FetchMember(out, GRecordQuery::ClassId(0x7F01), store);
    index.ReplaceMember(GRecordQuery::Key(0), out, store);

    const uint32_t promised = index.storedByteCount();
    KvBinaryFile file(path.c_str(), "wb+");
    index.writeFieldsToFile(file);
    file.flush();
    if (file.hasError() || file.position() != int64_t(promised))
        __builtin_trap();
    return 0;
}
