// The index of an on-disk store, read from outside data: whatever the bytes, restoring it
// into the store's composite record ends in errors and missing members, never in a crash,
// records that hold themselves or a leak; look-ups over what was read run without harm;
// and what was read saves again with exactly the bytes its storedByteCount promises.
//
// Input: one byte choosing the form (0 a binary file, 1 text, 2 plain binary, 3
// endian-tagged stream), then the index as that form holds it.
#include "fuzz/RestoreFields.h"
#include "kv/KvBinaryFile.h"
#include "kv/kvstore.h"
#include "persist/GRecordComposite.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// A store in which every other record's object is present, and every object is nothing.
class NoStore final : public GRecordStore {
public:
    GCountedPtr& TakeObject(GCountedPtr& out, const GRecord&) override { return out; }
    GCountedPtr& FetchObject(GCountedPtr& out, const GRecord&) override { return out; }
    bool ReplaceObject(const GRecord& record, const GCountedPtr&, GRecordPtr&) override {
        return record.SerialNumber() % 2 == 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    const std::string& path = fuzzfields::scratchFile();
    if (size == 0)
        return 0;
    KvRestoreClassFilter classes(fuzzfields::dataClassOrRecord);

    const uint8_t kind = data[0] & 3;
    const std::string bytes = fuzzfields::afterFirstByte(data, size);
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
        KvRestoreIntoFromStream(*fuzzfields::openStream(kind - 1, source.rdbuf()), &index);
    }

    NoStore store;
    GCountedPtr out;
    index.ObjectCount();
    index.TakeMember(out, GRecordQuery::Key(1), store);
    index.FetchMember(out, GRecordQuery::ClassId(0x7F01), store);
    index.ReplaceMember(GRecordQuery::Key(0), out, store);
    fuzzfields::checkCountMatchesSave(index);
    return 0;
}
