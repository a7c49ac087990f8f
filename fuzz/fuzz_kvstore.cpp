// Restoring object graphs from stored data of any kind (a binary file or one of the three
// stream kinds) never reads outside the restore table, never uses an entry as the other
// kind, never recurses without bound and never loops on a failed read; every object it
// makes can be deleted afterwards. The library's own collections and pairs are the
// classes the data may name.
#include "fuzz/RestoreFields.h"
#include "kv/KvBTree.h"
#include "kv/KvBinaryFile.h"
#include "kv/kvstore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The program's own classes (ids below 0x8000) are linked in too, and some of them own what
// they hold, which the clean-up below would delete twice: the data may name library classes
// only.
bool libraryClass(KvClassId id) { return id >= 0x8000; }

// Restores graphs until one fails, inside one restore of its own, then deletes every
// object that restore made: the table deletes those nobody holds (refused elements and
// what only they held), and the rest go here, each exactly once, as collections own
// nothing.
template <class Restore>
void restoreAll(Restore restore) {
    KvRestoreTableScope scope;
    for (int i = 0; i < 8; ++i) {
        KvCollectable* object = nullptr;
        if (!restore(object))
            break;
    }
    scope.table().dropUnowned();
    KvCollectable* object;
    // A B-tree dictionary owns its pairs, which are objects of the restore as well: it
    // lets go of them first (the tree's own removeAll frees only its nodes).
    for (uint32_t n = 1; n < scope.table().count(); ++n) {
        if (scope.table().objectAt(n, object)) {
            if (auto* dictionary = dynamic_cast<KvBTreeDictionary*>(object))
                dictionary->KvBTree::removeAll();
        }
    }
    for (uint32_t n = 1; n < scope.table().count(); ++n) {
        if (scope.table().objectAt(n, object))
            delete object;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    KvRestoreClassFilter classes(libraryClass);
    if (size < 1)
        return 0;
    std::string bytes = fuzzfields::afterFirstByte(data, size);
    if (data[0] & 0x80) {
        if (FILE* out = std::fopen(fuzzfields::scratchFile().c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        KvBinaryFile file(fuzzfields::scratchFile().c_str(), "rb");
        LONG magic;
        if (file.readLong(magic)) // the magic of the outermost restore
            restoreAll(
                [&](KvCollectable*& object) { return KvRestoreObjectFromFile(file, object); });
    } else {
        std::stringbuf buffer(bytes);
        auto in = fuzzfields::openStream(data[0], &buffer);
        restoreAll([&](KvCollectable*& object) { return KvRestoreObjectFromStream(*in, object); });
    }
    return 0;
}
