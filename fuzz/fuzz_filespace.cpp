// Opening a damaged allocator file with a directory tree in it, and using both: every
// damage must end in a catalogued error, never in an overrun, a crash or an endless walk.
// The input is the file's image.
#include "kv/KvDiskBTree.h"
#include "kv/KvError.h"
#include "tests/support/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void ignore(const KvError&) {}

// A tree may ask for nodes this large only when it is empty; making one is a legitimate
// request that the fuzzer's memory limit would mistake for a fault.
constexpr uint32_t kLargestNodeToMake = 1u << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempDir dir;
    static const std::string path = dir.file("store.bin");
    KvSetErrorHandler(ignore);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    KvFileAllocator file(path.c_str());
    {
        KvDiskBTree tree(&file, 4, 0, 16, 0, KvFileAllocator::kNone, 0, 10, 10);
        KvCString key;
        uint32_t value;
        const char* names[] = {"0", "1f", "2a", "IndexOfRecords", "ffffffff", "7"};
        for (const char* name : names) {
            tree.findEntry(name, key, value);
            tree.replaceValue(name, 5, value);
            tree.removeEntry(name, key, value);
            if (tree.nodeSize() <= kLargestNodeToMake)
                tree.insertEntry(name, 3);
        }
        tree.entryCount();
        tree.forEachEntry([](const char*, uint32_t, void*) {}, nullptr);
        tree.clearAll();
    }
    uint32_t a = file.reserveSpace(40);
    uint32_t b = file.reserveSpace(300);
    file.releaseSpace(a);
    file.releaseSpace(b);
    file.releaseSpace(file.endOfSpace() - 8);
    return 0;
}
