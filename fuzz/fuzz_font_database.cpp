// A font database file of any bytes: LoadFromFile ends in a failed read or in entries, never
// in a crash, a leak, the end of the process or a store opened outside the file's folder; what
// it read is found, released and written again.
#include "fonts/ftdtabse.h"
#include "fuzz/FuzzFontEntry.h"
#include "fuzz/RestoreFields.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <string>

KV_REGISTER_CLASS(FuzzFontEntry);

namespace {

// The data classes, and the stores an entry might name.
bool dataClassOrStore(KvClassId id) {
    return KvIsDataClass(id) || id == MPersistentCompositeOnDisk::kClassId;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("job.fnt");
    static const std::string again = dir.file("again.fnt");
    KvRestoreClassFilter classes(dataClassOrStore);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    GFontDatabase database(nullptr);
    database.LoadFromFile(KvWString(path.c_str()));
    for (DWORD id = 0; id < 4; ++id)
        database.FindEntry(id, 0);
    database.ReleaseEntry(0);
    // Written again, what was read reads back.
    GFontDatabase copy(nullptr);
    if (database.AddFontFile(KvWString(again.c_str())))
        copy.LoadFromFile(KvWString(again.c_str()));
    database.ReleaseAll();
    return 0;
}
